// (in progress) The velocity lane.
#include "PianoRollEditor.h"

void PianoRollEditor::paintVelocityLane (juce::Graphics&) {}
