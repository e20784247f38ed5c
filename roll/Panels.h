#pragma once

#include <juce_graphics/juce_graphics.h>

// The SCAN panel and the analysing box's cancel button (RollOverlays.cpp):
// written by every paint, hit-tested by the press handler.
struct ScanPanel
{
    juce::Rectangle<float> bounds, cancelBounds; // bounds empty without scan data
    int sliderDrag = -1; // 0 threshold, 1 opacity, 2 brightness, 4 audio level
};

// The image panel (RollPanels.cpp).
struct ImagePanel
{
    juce::Rectangle<float> bounds; // empty while no image is shown
    int sliderIndex = -1;
};
