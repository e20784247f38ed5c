#pragma once

// A stroke over the velocity lane's stems (VelocityLane.cpp, LaneGestures.cpp).
struct VelocityDrag
{
    bool dragging = false;
    int noteId = -1;
    // A stroke that starts off every stem takes its snapshot at its first change.
    bool snapshotTaken = false;
};
