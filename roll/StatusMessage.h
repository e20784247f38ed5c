#pragma once

#include <juce_core/juce_core.h>

// The fading two-line message over the roll (RollStatus.cpp sets and fades
// it, RollOverlays.cpp paints it).
struct StatusMessage
{
    bool visible = false;
    float alpha = 0.0f;
    float pulse = 0.0f;
    juce::String title, detail;
};
