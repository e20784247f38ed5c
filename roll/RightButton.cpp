// Right-button gestures: the note menus, erasing by dragging over notes, and
// ghost painting with a right double-click drag.
#include "PianoRollEditor.h"

#include "core/NoteStore.h"

void PianoRollEditor::startGhostPainting (float x, float y)
{
    ghostPainting = true;
    ghostPaintedIds.clear();
    pendingNoteMenu = false;
    pendingNoteMenuId = -1;

    if (noteStore != nullptr)
    {
        refreshNotesFromStore();
        noteStore->pushUndoSnapshot();
        ghostPaintValueSet = false;
        ghostPaintNoteAt (x, y);
    }

    setMouseCursor (eraseCursor);
    repaint();
}

void PianoRollEditor::ghostPaintNoteAt (float x, float y)
{
    const auto* note = findCachedNote (hitTestNote (x, y));

    if (note == nullptr || ghostPaintedIds.count (note->id) > 0)
        return;

    // The first note touched decides whether the stroke ghosts or unghosts.
    if (! ghostPaintValueSet)
    {
        ghostPaintValue = ! note->ghost;
        ghostPaintValueSet = true;
    }

    const int id = note->id;
    noteStore->setNoteGhost (id, ghostPaintValue);
    ghostPaintedIds.insert (id);
    refreshNotesFromStore();
    repaint();
}

bool PianoRollEditor::rightButtonPress (const juce::MouseEvent& e)
{
    const float x = e.position.x, y = e.position.y;

    if (noteStore == nullptr || currentTool != 0 || activeLane != 0 || ! isInEditGrid (x, y))
        return false;

    refreshNotesFromStore();
    const int noteId = hitTestNote (x, y);

    if (noteId >= 0)
    {
        if (selectedNoteIds.count (noteId) == 0)
        {
            selectedNoteIds = { noteId };
            currentNoteId = noteId;
        }

        pendingNoteMenu = true;
        pendingNoteMenuId = noteId;
        pendingNoteMenuX = x;
        return true;
    }

    // With points selected, pointRightPress has already opened the point menu.
    currentNoteId = -1;
    selectedNoteIds.clear();
    selectedPoints.clear();
    pendingNoteMenu = false;
    pendingNoteMenuId = -1;
    rightEraseArmed = true;
    return true;
}

bool PianoRollEditor::rightButtonDrag (const juce::MouseEvent& e)
{
    if (pendingNoteMenu && e.getDistanceFromDragStart() > 4)
    {
        // A right-drag that starts on a note does nothing further.
        pendingNoteMenu = false;
        pendingNoteMenuId = -1;
        return true;
    }

    if (noteStore == nullptr)
        return ghostPainting || rightEraseArmed;

    if (ghostPainting)
    {
        ghostPaintNoteAt (e.position.x, e.position.y);
        return true;
    }

    if (rightEraseArmed)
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
    if (ghostPainting)
    {
        ghostPainting = false;
        ghostPaintedIds.clear();
        pendingNoteMenu = false;
        pendingNoteMenuId = -1;
        setMouseCursor (getCursorForTool());
        repaint();
        return true;
    }

    if (pendingNoteMenu)
    {
        const int id = pendingNoteMenuId;
        pendingNoteMenu = false;
        pendingNoteMenuId = -1;

        if (findCachedNote (id) != nullptr)
        {
            openNoteMenu (id, pendingNoteMenuX, e.position);
            return true;
        }
    }

    if (rightEraseArmed)
    {
        rightEraseArmed = false;
        return true;
    }

    return false;
}
