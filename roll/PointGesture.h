#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <utility>

// A pitch-point drag (PointGestures.cpp), and the Shift-click's pending point.
// The note painter reads dragging and index.
struct PointDrag
{
    bool dragging = false;
    int index = -1;
    float startX = 0.0f, startY = 0.0f;
    double origTime = 0.0, origValue = 0.0;
    std::map<std::pair<int, int>, std::pair<double, double>> origins;

    bool pendingAdd = false;
    int pendingNoteId = -1;
    double pendingTime = 0.0, pendingValue = 0.0;
};

// A Bezier handle's drag (PointGestures.cpp).
struct HandleDrag
{
    bool dragging = false;
    int noteId = -1;
    int pointIndex = -1;
    juce::uint8 side = 0; // 0 the out-handle, 1 the in-handle
    bool pullOut = false;
    float startX = 0.0f, startY = 0.0f;
};
