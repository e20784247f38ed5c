#pragma once

// What the mouse is over (RollHover.cpp); the note painter marks it.
struct HoverState
{
    int noteId = -1;
    int pointNoteId = -1;
    int pointIndex = -1;
    bool endHandle = false;
};
