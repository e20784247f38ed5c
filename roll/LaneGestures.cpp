// (in progress) Expression lanes and the velocity lane by mouse.
#include "PianoRollEditor.h"

bool PianoRollEditor::lanesPanelPress (const juce::MouseEvent&) { return false; }
bool PianoRollEditor::expressionLanePress (const juce::MouseEvent&) { return false; }
bool PianoRollEditor::laneDrag (const juce::MouseEvent&) { return false; }
bool PianoRollEditor::laneUp (const juce::MouseEvent&) { return false; }
