// (in progress) Pitch points and bezier handles by mouse.
#include "PianoRollEditor.h"

void PianoRollEditor::mouseDoubleClick (const juce::MouseEvent&) {}
bool PianoRollEditor::pointOrHandlePress (const juce::MouseEvent&) { return false; }
bool PianoRollEditor::pointToolPress (const juce::MouseEvent&) { return false; }
bool PianoRollEditor::pointRightPress (const juce::MouseEvent&) { return false; }
bool PianoRollEditor::pointMiddlePress (const juce::MouseEvent&) { return false; }
bool PianoRollEditor::extendCurvePress (const juce::MouseEvent&) { return false; }
bool PianoRollEditor::pencilAndPointDrag (const juce::MouseEvent&) { return false; }
bool PianoRollEditor::pencilAndPointUp (const juce::MouseEvent&) { return false; }
