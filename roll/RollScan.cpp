/*
 * Asks for confirmation before an audio scan, picks the scan's tempo and starts the roll's
 * analysis. showConfirmation passes the box's result to onResult. startScanFromDrop acts only on 1
 * while the roll still exists, then startScanInRoll starts the analysis, a 100 ms timer and a
 * repaint.
 */
#include "roll/RollScan.h"

#include "roll/PianoRollEditor.h"
#include "scan/AudioScan.h"

#include <cmath>

namespace scanactions
{
juce::String confirmationMessage (const juce::File& file)
{
    return "This will analyze the audio file and visually map its frequencies onto the piano roll as a "
           "spectrogram overlay.\n\nThe scan may take a moment and could cause brief lag while processing.\n\nFile: "
           + file.getFileName();
}

void showConfirmation (juce::Component* attachTo, const juce::File& file, std::function<void (int)> onResult)
{
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::InfoIcon, "Scan Audio", confirmationMessage (file),
                                        "Scan", "Cancel", attachTo,
                                        juce::ModalCallbackFunction::create ([onResult] (int result)
                                        {
                                            // An empty std::function is skipped, so a missing
                                            // callback never throws bad_function_call.
                                            if (onResult)
                                                onResult (result);
                                        }));
}

double scanBpm (double hostBpm)
{
    // NaN, infinite, zero or negative host tempos fall back to 120, e.g. 0.0 gives 120.0.
    return std::isfinite (hostBpm) && hostBpm > 0.0 ? hostBpm : 120.0;
}

void startScanInRoll (PianoRollEditor& roll, const juce::File& file, double bpm)
{
    // Without a scan object nothing starts, not even the timer.
    if (roll.audioScan == nullptr)
        return;

    roll.audioScan->startAnalysis (file.getFullPathName(), bpm, 0.0);
    roll.startTimer (100);
    roll.repaint();
}

void startScanFromDrop (int result, juce::Component::SafePointer<PianoRollEditor> roll, const juce::File& file, double bpm)
{
    // The SafePointer turns null if the roll was deleted while the box was open; Cancel's 0 does
    // nothing.
    if (result == 1 && roll != nullptr && roll->audioScan != nullptr)
        startScanInRoll (*roll, file, bpm);
}
} // namespace scanactions
