#pragma once

// The razor's line while it is drawn (RazorTool.cpp), in component pixels.
struct RazorStroke
{
    bool active = false;
    float startX = 0.0f, startY = 0.0f, endX = 0.0f, endY = 0.0f;
};
