#pragma once

// Starting an audio scan: the confirmation box and what its "Scan" button does,
// for the File menu's chooser and for audio files dropped on the roll.
#include <juce_gui_basics/juce_gui_basics.h>

class PianoRollEditor;

namespace scanactions
{
// The confirmation's text for a file (its name only, no folder).
juce::String confirmationMessage (const juce::File& file);

// The asynchronous OK/Cancel box, attached to a component; onResult gets 1 for
// "Scan" and 0 for "Cancel".
void showConfirmation (juce::Component* attachTo, const juce::File& file, std::function<void (int)> onResult);

// The tempo a scan is given: the host's when it has one, else 120.
double scanBpm (double hostBpm);

// Starts the roll's scan of the file: the analysis, the roll's repaint timer, a repaint.
void startScanInRoll (PianoRollEditor& roll, const juce::File& file, double bpm);

// The drop's "Scan" answer: nothing unless the result is 1 and the roll still
// exists with a scan.
void startScanFromDrop (int result, juce::Component::SafePointer<PianoRollEditor> roll, const juce::File& file, double bpm);
} // namespace scanactions
