// Right-button gestures: the note menus, erasing by dragging over notes, and
// ghost painting with a right double-click drag.
#include "PianoRollEditor.h"

#include "core/NoteStore.h"

// Starting a ghost stroke cancels any note menu waiting for release. With a store present, it
// refreshes the cache, takes a single undo snapshot for the whole stroke, and paints the note
// under the start point.
void PianoRollEditor::startGhostPainting (float x, float y)
{
    rightButton.ghostPainting = true;
    rightButton.ghostPaintedIds.clear();
    rightButton.pendingNoteMenu = false;
    rightButton.pendingNoteMenuId = -1;

    if (noteStore != nullptr)
    {
        refreshNotesFromStore();
        noteStore->pushUndoSnapshot();
        // Cleared so that the first note touched sets the value for the whole stroke.
        rightButton.ghostPaintValueSet = false;
        ghostPaintNoteAt (x, y);
    }

    setMouseCursor (images.eraseCursor);
    repaint();
}

void PianoRollEditor::ghostPaintNoteAt (float x, float y)
{
    const auto* note = findCachedNote (hitTestNote (x, y));

    // Skipping notes already in ghostPaintedIds means dragging back and forth over a note leaves
    // it as the first pass set it.
    if (note == nullptr || rightButton.ghostPaintedIds.count (note->id) > 0)
        return;

    // The first note touched decides whether the stroke ghosts or unghosts.
    if (! rightButton.ghostPaintValueSet)
    {
        rightButton.ghostPaintValue = ! note->ghost;
        rightButton.ghostPaintValueSet = true;
    }

    const int id = note->id;
    noteStore->setNoteGhost (id, rightButton.ghostPaintValue);
    rightButton.ghostPaintedIds.insert (id);
    refreshNotesFromStore();
    repaint();
}

bool PianoRollEditor::rightButtonPress (const juce::MouseEvent& e)
{
    const float x = e.position.x, y = e.position.y;

    // Right presses are handled only with tool 0, lane 0 and inside the edit grid. Otherwise this
    // returns false and changes nothing.
    if (noteStore == nullptr || currentTool != 0 || view.activeLane != 0 || ! isInEditGrid (x, y))
        return false;

    refreshNotesFromStore();
    const int noteId = hitTestNote (x, y);

    if (noteId >= 0)
    {
        // Right-clicking an unselected note makes it the only selection. Clicking one already
        // selected keeps the whole selection for the menu.
        if (selectedNoteIds.count (noteId) == 0)
        {
            selectedNoteIds = { noteId };
            currentNoteId = noteId;
        }

        // The menu is not opened on press. It waits for rightButtonUp, and a drag of more than 4
        // pixels cancels it.
        rightButton.pendingNoteMenu = true;
        rightButton.pendingNoteMenuId = noteId;
        rightButton.pendingNoteMenuX = x;
        return true;
    }

    // With points selected, pointRightPress has already opened the point menu.
    currentNoteId = -1;
    selectedNoteIds.clear();
    selectedPoints.clear();
    rightButton.pendingNoteMenu = false;
    rightButton.pendingNoteMenuId = -1;
    // A press on empty grid clears the selection and arms erasing, so the following drag deletes
    // each note it passes over.
    rightButton.eraseArmed = true;
    return true;
}

bool PianoRollEditor::rightButtonDrag (const juce::MouseEvent& e)
{
    if (rightButton.pendingNoteMenu && e.getDistanceFromDragStart() > 4)
    {
        // A right-drag that starts on a note does nothing further.
        rightButton.pendingNoteMenu = false;
        rightButton.pendingNoteMenuId = -1;
        return true;
    }

    // Without a store, nothing is edited, but a gesture already under way still reports the event
    // as handled.
    if (noteStore == nullptr)
        return rightButton.ghostPainting || rightButton.eraseArmed;

    if (rightButton.ghostPainting)
    {
        ghostPaintNoteAt (e.position.x, e.position.y);
        return true;
    }

    if (rightButton.eraseArmed)
    {
        if (const int id = hitTestNote (e.position.x, e.position.y); id >= 0)
        {
            noteStore->pushUndoSnapshot(); // each erased note is its own undo step
            noteStore->deleteNote (id);

            if (currentNoteId == id)
                currentNoteId = -1;

            selectedNoteIds.erase (id);
            selectedPoints.clear();
            refreshNotesFromStore();
            repaint();
        }

        return true;
    }

    return false;
}

bool PianoRollEditor::rightButtonUp (const juce::MouseEvent& e)
{
    if (rightButton.ghostPainting)
    {
        rightButton.ghostPainting = false;
        rightButton.ghostPaintedIds.clear();
        rightButton.pendingNoteMenu = false;
        rightButton.pendingNoteMenuId = -1;
        setMouseCursor (getCursorForTool());
        repaint();
        return true;
    }

    if (rightButton.pendingNoteMenu)
    {
        const int id = rightButton.pendingNoteMenuId;
        rightButton.pendingNoteMenu = false;
        rightButton.pendingNoteMenuId = -1;

        // The note may have gone between press and release. In that case no menu opens, and
        // control falls through to the erase check.
        if (findCachedNote (id) != nullptr)
        {
            // The menu uses the press x together with the release position.
            openNoteMenu (id, rightButton.pendingNoteMenuX, e.position);
            return true;
        }
    }

    if (rightButton.eraseArmed)
    {
        rightButton.eraseArmed = false;
        return true;
    }

    return false;
}
