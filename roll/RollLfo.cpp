// The LFO dialog's side in the roll: opening it on a segment of one note's
// pitch curve, previewing every generated list in the store, and Apply or Cancel.
#include "PianoRollEditor.h"

#include "core/NoteStore.h"
#include "tools/LfoCurves.h"
#include "tools/LfoDialog.h"

void PianoRollEditor::openLfoDialog (int noteId, int a, int b)
{
    // Any open tool dialog is cancelled first, an LFO dialog too (its preview
    // has no undo step, so it must not stay in its note): the note is then
    // looked up in the list that Cancel gave back. The segment was picked on
    // the previewed curve of an LFO's own note, so that opens nothing.
    if (cancelToolDialogsBeforeLfo (noteId))
        return;

    const auto* note = findCachedNote (noteId);

    if (note == nullptr || noteStore == nullptr || a < 0 || b <= a || b >= (int) note->pitchPoints.size())
        return;

    lfoEdit.noteId = noteId;
    lfoEdit.pointA = a;
    lfoEdit.pointB = b;
    lfoEdit.savedPoints = note->pitchPoints;

    lfoDialog = std::make_unique<LFODialog>();
    auto& dialog = *lfoDialog;
    const auto& pa = lfoEdit.savedPoints[(size_t) a];
    const auto& pb = lfoEdit.savedPoints[(size_t) b];
    dialog.segStartTime = pa.time;
    dialog.segStartValue = pa.pitchOffset;
    dialog.segEndTime = pb.time;
    dialog.segEndValue = pb.pitchOffset;
    dialog.noteLengthBeats = note->lengthBeats;

    if (hostBpm != nullptr)
        dialog.bpm = hostBpm->load();

    dialog.updateSpeedLabel (1.0);

    const double ta = pa.time, tb = pb.time;
    dialog.onPreview = [this, ta, tb] (PointList generated) { applyLfoPoints (generated, ta, tb); };
    dialog.onApply = [this] { acceptLfo(); };
    dialog.onCancel = [this] { cancelLfo(); };
    addAndMakeVisible (dialog);

    showToolDialog (dialog, dialog.titleDrag, notesScreenBounds ({ *note }), 340, 385);

    // The first preview at once, so the note shows the wobble as the dialog appears.
    dialog.regenerate();
}

void PianoRollEditor::applyLfoPoints (const PointList& generated, double ta, double tb)
{
    if (lfoEdit.noteId < 0 || noteStore == nullptr)
        return;

    noteStore->setPitchPoints (lfoEdit.noteId, spliceLfoPoints (lfoEdit.savedPoints, generated, lfoEdit.pointA, lfoEdit.pointB, ta, tb));
    refreshNotesFromStore();
    repaint();
}

void PianoRollEditor::acceptLfo()
{
    if (lfoEdit.noteId >= 0 && noteStore != nullptr)
    {
        refreshNotesFromStore();

        // One undo step back to the curve as it was when the dialog opened
        // (none when the note was deleted meanwhile).
        if (const auto* note = findCachedNote (lfoEdit.noteId))
        {
            const auto generated = note->pitchPoints;
            noteStore->setPitchPoints (lfoEdit.noteId, lfoEdit.savedPoints);
            noteStore->pushUndoSnapshot();
            noteStore->setPitchPoints (lfoEdit.noteId, generated);
        }
    }

    lfoEdit.noteId = -1;
    currentNoteId = -1;
    selectedNoteIds.clear();
    selectedPoints.clear();
    closeLfoDialog();
}

bool PianoRollEditor::cancelToolDialogsBeforeLfo (int noteId)
{
    const bool previewedNote = lfoDialog != nullptr && lfoEdit.noteId == noteId;
    cancelOpenToolDialog();
    refreshNotesFromStore();
    return previewedNote;
}

void PianoRollEditor::cancelLfo()
{
    // Back to the points saved at opening, not an undo: the roll stayed live
    // while the dialog was open, and the history keeps whatever it gained.
    if (lfoEdit.noteId >= 0 && noteStore != nullptr)
        noteStore->setPitchPoints (lfoEdit.noteId, lfoEdit.savedPoints);

    lfoEdit.noteId = -1;
    closeLfoDialog();
}

void PianoRollEditor::closeLfoDialog()
{
    // Called from inside the dialog's own button handler: the dialog goes
    // last, and the handler touches nothing of it after this returns.
    lfoDialog.reset();
    refreshNotesFromStore();
    repaint();
    takeKeyboardBack();
}
