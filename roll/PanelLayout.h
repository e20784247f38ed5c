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
};

// Gap kept between two panels, and between a panel and a fixed control.
constexpr float rollPanelGap = 8.0f;

std::vector<juce::Rectangle<float>> rollFixedControls (const RollPanelLayoutInput&);
RollPanelLayout layoutRollPanels (const RollPanelLayoutInput&);

// Where a tool dialog of w x h goes in a roll so the notes it edits (their
// on-screen rectangle) stay in sight (roll/RollToolDialogs.cpp).
juce::Rectangle<int> placeDialogBeside (juce::Rectangle<float> notes, int w, int h, juce::Rectangle<int> roll);
