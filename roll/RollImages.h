#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The tool cursors and icons, loaded once (RollImages.cpp), and the grid's
// texture (RollPaint.cpp).
struct RollImages
{
    juce::MouseCursor pencilCursor, pointCursor, selectCursor, razorCursor, eraseCursor, handCursor;
    juce::Image pencilIcon, pointIcon, selectIcon, razorIcon, loopIcon;
    juce::Image gridCache;
    std::vector<juce::Range<int>> gridInkRows; // the texture's rows that are not wholly clear
};

// Notes sounding for audition (RollKeys.cpp, PencilGestures.cpp): a clicked
// key and a note being drawn; -1 when silent.
struct Audition
{
    int keyboardNote = -1;
    int drawNote = -1;
};

// The guides shown while a modifier is held over the grid (RollHover.cpp).
struct ModifierPreview
{
    bool shown = false;
    float x = 0.0f, y = 0.0f;
};
