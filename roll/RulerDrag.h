#pragma once

// Drags of the marks in the header and ruler (RollMouse.cpp): the play
// position marker, the loop end and a time range being drawn from its anchor.
struct RulerDrag
{
    bool playheadDragging = false;
    bool loopEndDragging = false;
    bool timeRangeDragging = false;
    double timeRangeAnchor = 0.0;
};
