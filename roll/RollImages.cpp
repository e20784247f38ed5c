// (in progress) Tool icons and cursors.
#include "PianoRollEditor.h"

void PianoRollEditor::loadImagesAndCursors() {}
