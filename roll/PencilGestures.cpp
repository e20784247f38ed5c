// (in progress) Pencil tool: drawing, moving, copying and resizing notes.
#include "PianoRollEditor.h"

void PianoRollEditor::pencilPress (const juce::MouseEvent&) {}
