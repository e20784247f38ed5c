// (in progress) The note layer.
#include "PianoRollEditor.h"

void PianoRollEditor::paintNotes (juce::Graphics&) {}
void PianoRollEditor::paintNote (juce::Graphics&, const NoteData&, bool) {}
void PianoRollEditor::paintLaneCurve (juce::Graphics&, const NoteData&, bool, int) {}
void PianoRollEditor::paintPitchPoints (juce::Graphics&, const NoteData&, bool) {}
juce::String PianoRollEditor::pitchLabelText (const NoteData&, double) const { return {}; }
bool PianoRollEditor::isNoteSelected (int id) const { return id == currentNoteId || selectedNoteIds.count (id) > 0; }
bool PianoRollEditor::isPointSelected (int noteId, int pointIndex) const { return selectedPoints.count ({ noteId, pointIndex }) > 0; }
