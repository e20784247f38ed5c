// (in progress) Status hints, fading messages and the hold time-out.
#include "PianoRollEditor.h"

juce::Image* PianoRollEditor::getStatusHint (juce::String&) { return nullptr; }
void PianoRollEditor::showPolyphonyWarning() {}
void PianoRollEditor::showOutputDisabledMessage() {}
void PianoRollEditor::showDawPlayingMessage() {}
void PianoRollEditor::updateStatusFade() {}
void PianoRollEditor::checkHoldTimeout() {}
void PianoRollEditor::addPitchPointWithEnds (int, double, double) {}
