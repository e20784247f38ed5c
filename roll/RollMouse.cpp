// (in progress) Press routing.
#include "PianoRollEditor.h"

void PianoRollEditor::mouseDown (const juce::MouseEvent&) {}
void PianoRollEditor::mouseDrag (const juce::MouseEvent&) {}
void PianoRollEditor::mouseUp (const juce::MouseEvent&) {}
