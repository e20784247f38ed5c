// (in progress) Hit tests and selection.
#include "PianoRollEditor.h"

int PianoRollEditor::hitTestNote (float, float) const { return -1; }
int PianoRollEditor::hitTestNoteStart (float, float) const { return -1; }
bool PianoRollEditor::isNoteAt (int, double) const { return false; }
std::pair<int, int> PianoRollEditor::hitTestPitchPoint (float, float) const { return { -1, -1 }; }
int PianoRollEditor::hitTestBezierHandle (int, float, float, bool&) const { return -1; }
bool PianoRollEditor::isOverPlayheadMarker (float, float) const { return false; }
PianoRollEditor::SelectionBounds PianoRollEditor::getSelectionBounds() const { return {}; }
int PianoRollEditor::hitTestSelectionHandle (float, float) const { return -1; }
void PianoRollEditor::updateBoxSelection (float, float, float, float, bool) {}
void PianoRollEditor::paintBoxSelection (juce::Graphics&) {}
void PianoRollEditor::paintSelectionBounds (juce::Graphics&) {}
