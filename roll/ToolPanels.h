#pragma once

#include "tools/NoteColours.h"

#include <juce_graphics/juce_graphics.h>

// The design panel (theme, grid opacity, note thickness; RollToolPanels.cpp).
struct DesignPanel
{
    bool open = false;
    juce::Rectangle<float> gridOpacitySliderBounds, noteThicknessSliderBounds;
    bool gridOpacityDragging = false;
    bool noteThicknessDragging = false;
};

// The note colour panel (RollToolPanels.cpp): the colours it edits live in pick.
struct ColourPanel
{
    bool open = false;
    int noteId = -1;
    NoteColourPick pick;
    bool svDragging = false;
    bool hueDragging = false;
};
