#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Where the roll's panels lie in a roll of a given size: Playback Settings,
// Join/Scale, SCAN and IMAGE, placed so that none lies over another or over
// the roll's fixed controls (toolbar, lane buttons, help button, velocity
// header buttons), and the room left to the window's hint bar.
struct RollPanelLayoutInput
{
    float width = 0.0f, height = 0.0f;
    int lanesPanelHeight = 24;
    bool scaleOn = false, scanShown = false, imageShown = false;
};

struct RollPanelLayout
{
    // Empty when the panel is not shown (or, in a roll too small for every
    // panel, when no free place is left for it).
    juce::Rectangle<float> playback, joinScale, scan, image;
    // The hint bar grows from this room's bottom-left corner.
    juce::Rectangle<float> hintRoom;
    // The part of that room the hint keeps for itself: tool dialogs are
    // placed clear of it.
    juce::Rectangle<float> hintKept;
};

// Gap kept between two panels, and between a panel and a fixed control.
constexpr float rollPanelGap = 8.0f;

std::vector<juce::Rectangle<float>> rollFixedControls (const RollPanelLayoutInput&);
RollPanelLayout layoutRollPanels (const RollPanelLayoutInput&);

// The hint bar's room without whatever lies over it (an open dialog or
// panel): the room ends left of it, or, where too little would be left, is
// empty and the bar hides.
juce::Rectangle<float> hintRoomClearOf (juce::Rectangle<float> room, const std::vector<juce::Rectangle<float>>& covers);

// Where a tool dialog of w x h goes in a roll so the notes it edits (their
// on-screen rectangle) stay in sight, clear of keepClear where there is room
// (roll/RollToolDialogs.cpp).
juce::Rectangle<int> placeDialogBeside (juce::Rectangle<float> notes, int w, int h, juce::Rectangle<int> roll,
                                        juce::Rectangle<int> keepClear = {});

// Tool dialogs keep this far in from the roll's edges.
constexpr int dialogMargin = 10;

// The scale a dialog of w x h is drawn at in a roll of this size: 1 where it
// fits whole, else just small enough to fit.
float dialogScale (int w, int h, juce::Rectangle<int> roll) noexcept;
