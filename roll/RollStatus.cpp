// Status-bar hints, the fading two-line messages, the hold time-out and adding a first pitch point.
#include "PianoRollEditor.h"

#include "core/NoteStore.h"

#include <algorithm>

juce::Image* PianoRollEditor::getStatusHint (juce::String& text)
{
    if (hoverHint.isNotEmpty())
    {
        text = hoverHint;
        return nullptr;
    }

    switch (currentTool)
    {
        case 1:
            text = "Click note: Add pt  |  Click pt: Bezier  |  RClick: Delete  |  Ctrl: Free pitch  |  Alt: Free time";
            return &images.pointIcon;
        case 2:
            text = "Drag: Select  |  Shift: Add  |  Ctrl+A: All  |  Del: Delete";
            return &images.selectIcon;
        case 3:
            text = "Drag: Slice  |  Shift: Snap  |  Alt: Free";
            return &images.razorIcon;
        default:
            text = "LClick: Draw  |  Shift+Click: Place Pts  |  Hold: Lift  |  RDrag: Erase  |  Scroll: Pan  |  Ctrl+Scroll: Zoom";
            return &images.pencilIcon;
    }
}

namespace
{
void showMessage (PianoRollEditor& roll, const char* title, const char* detail)
{
    roll.statusMessage.title = title;
    roll.statusMessage.detail = detail;
    roll.statusMessage.visible = true;
    roll.statusMessage.alpha = 1.0f;
    roll.statusMessage.pulse = 0.0f;
    roll.repaint();
}
} // namespace

void PianoRollEditor::showPolyphonyWarning()
{
    showMessage (*this, "Max polyphony reached (15 voices)",
                 "Some notes may be cut off -- reduce overlapping notes at the playhead");
}

void PianoRollEditor::showOutputDisabledMessage()
{
    showMessage (*this, "Output is disabled", "Right-click the loop bar to re-enable output");
}

void PianoRollEditor::showDawPlayingMessage()
{
    showMessage (*this, "Pause the DAW to use plugin playback", "Drag the playhead to set a start location");
}

void PianoRollEditor::updateStatusFade()
{
    if (! statusMessage.visible)
        return;

    statusMessage.pulse += 0.4f;
    statusMessage.alpha -= 0.0055f;

    if (statusMessage.alpha <= 0.0f)
    {
        statusMessage.alpha = 0.0f;
        statusMessage.visible = false;
    }

    repaint();
}

void PianoRollEditor::checkHoldTimeout()
{
    if (! hold.pending)
        return;

    // Unsigned difference: right across the counter's wrap-around.
    if (juce::Time::getMillisecondCounter() - hold.startMs >= 400)
    {
        hold.liftCommitted = true;

        if (noteStore != nullptr)
        {
            // Undo only the press's own entry. When something else (recorded
            // notes moved in by the window's timer) pushed one since, undoing
            // would drop that instead: put back just the held note.
            if (hold.undoSerial >= 0 && noteStore->getNewestUndoSerial() == hold.undoSerial)
                noteStore->undo();
            else
                noteStore->restoreNoteFromSnapshot (hold.undoSerial, hold.noteId);

            // The lift that follows is then one undoable step of its own.
            noteStore->pushUndoSnapshot();
        }

        refreshNotesFromStore();
        hold.pending = false;
        hold.noteId = -1;
        hold.segmentStart = -1;
        hold.segmentEnd = -1;
        hold.undoSerial = -1;
        setMouseCursor (images.handCursor);
    }

    repaint(); // the hold ring grows while waiting
}

void PianoRollEditor::addPitchPointWithEnds (int noteId, double time, double value)
{
    if (noteStore == nullptr)
        return;

    const auto* cached = findCachedNote (noteId);
    const bool hadNoPoints = cached == nullptr || cached->pitchPoints.empty();

    noteStore->editNoteInPlace (noteId, [&] (NoteData& note)
    {
        note.pitchPoints.push_back ({ time, value });
        sortPointsByTime (note.pitchPoints);
    });

    // A first point on a straight note also gives the curve its ends, unless it
    // lies at that end itself.
    if (hadNoPoints)
    {
        if (time > 0.01)
            noteStore->addPitchPoint (noteId, 0.0, 0.0);

        if (time < 0.99)
            noteStore->addPitchPoint (noteId, 1.0, 0.0);
    }
}
