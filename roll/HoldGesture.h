#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

// The hold (PencilGestures.cpp): a press held still on a note's curve lifts
// the segment around it; RollStatus.cpp times it out, RollOverlays.cpp draws
// its ring.
struct HoldGesture
{
    bool pending = false;
    int noteId = -1;
    int segmentStart = -1;
    int segmentEnd = -1;
    juce::uint32 startMs = 0;
    // The press's own undo entry: the time-out undoes only that one.
    int undoSerial = -1;
    bool liftCommitted = false;

    // The press and the curve segment around it.
    float startX = 0.0f, startY = 0.0f;
    double pitchStart = 0.0, pitchEnd = 0.0;
    double timeStart = 0.0, timeEnd = 0.0;
    double noteStart = 0.0, noteLength = 0.0;
    std::vector<std::pair<double, double>> pointBeats; // (beat, pitchOffset) per point
};
