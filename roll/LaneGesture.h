#pragma once

// One expression lane's drag (LaneGestures.cpp): the roll keeps one per lane.
struct LaneDrag
{
    bool dragging = false;
    int noteId = -1;
    int pointIndex = -1;
    bool erasing = false;
    bool eraseSnapshotTaken = false;

    void clear() noexcept { *this = {}; }
};
