#pragma once

#include <atomic>

// What part of the notes the roll shows and how (RollGeometry.cpp, RollWheel.cpp):
// zoom, scroll, following, the play position and the marker, the open lanes,
// the grid's look and the help overlay. scrollX is in beats, scrollY in rows
// from the top; the view shows totalBeats / zoomX beats and 128 / zoomY rows.
struct RollView
{
    float zoomX = 2.0f;
    float zoomY = 5.12f;
    float scrollX = 0.0f;
    float scrollY = 55.0f;
    int totalBeats = 64;

    // 0 off; 3 also follows the pitch of followedNoteId.
    int followMode = 0;
    int followedNoteId = -1;

    // Written by the window's timer, read by paints on any thread.
    std::atomic<double> playPositionBeats { 0.0 };
    std::atomic<bool> isPlaying { false };
    double playheadMarkerBeat = 0.0;

    bool hasTimeRange = false;
    double timeRangeStart = 0.0;
    double timeRangeEnd = 0.0;

    // The lanes panel and its active lane: 0 pitch, 1 pan, 2 pressure, 3 slide.
    bool lanesVisible = false;
    int activeLane = 0;

    bool showGridLines = true;
    float gridOpacity = 0.75f;
    float noteThickness = 0.45f;

    bool helpVisible = false;
    int helpTab = 0;
};
