#pragma once

#include <juce_graphics/juce_graphics.h>

// The image dropped on the roll (RollFileDrop.cpp places it, RollOverlays.cpp
// paints it, RollPanels.cpp's image panel edits it).
struct ImageOverlay
{
    juce::Image image;
    bool hasImage = false;
    float opacity = 0.5f;
    float x = 0.0f; // beats
    float y = 60.0f;
    float scaleW = 1.0f, scaleH = 1.0f;
    bool locked = true;
    // The zoom at which the image was placed.
    float refZoomX = 2.0f, refZoomY = 5.12f;
    // The image's size at the last layout that had room for the grid: a roll
    // squeezed to nothing keeps it instead of shrinking it to 0 x 0.
    juce::Point<float> lastSize;
};
