#pragma once

// The rubber band of the select tool (RollMouse.cpp) and of the point tool
// (PointGestures.cpp), in component pixels.
struct BoxSelection
{
    bool selecting = false;
    float startX = 0.0f, startY = 0.0f, endX = 0.0f, endY = 0.0f;
    bool ofPoints = false; // the point tool's box of points (selecting is set too, for the painter)
};
