#pragma once

#include <set>

// Right-button presses and drags (RightButton.cpp): the note menu waiting for
// the release, erasing, and ghost painting.
struct RightButtonGesture
{
    bool pendingNoteMenu = false;
    int pendingNoteMenuId = -1;
    float pendingNoteMenuX = 0.0f;
    bool eraseArmed = false;
    bool ghostPainting = false;
    bool ghostPaintValue = false;
    bool ghostPaintValueSet = false;
    std::set<int> ghostPaintedIds;
};
