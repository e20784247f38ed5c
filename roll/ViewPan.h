#pragma once

// The view dragged by the mouse (RollMouse.cpp): where the press and the
// scroll were when it started.
struct ViewPan
{
    bool active = false;
    float startX = 0.0f, startY = 0.0f;
    float startScrollX = 0.0f, startScrollY = 0.0f;
};
