#pragma once

#include "core/NoteData.h"

#include <map>

// The selection's bounds in beats and pitches (RollHitTest.cpp).
struct SelectionBounds
{
    double startBeat = 0.0, endBeat = 0.0, lowPitch = 0.0, highPitch = 0.0;
};

// Scaling the selection by a handle of its bounds (RollMouse.cpp): every note
// is placed from where it stood at the press.
struct SelectionScale
{
    struct Origin
    {
        double startBeat = 0.0;
        double lengthBeats = 0.0;
        int noteNumber = 60;
        PointList pitchPoints;
    };

    bool active = false;
    int handle = -1;
    SelectionBounds bounds;
    std::map<int, Origin> origins;
    // Scaling is measured from the press, not from the handles' drawn positions.
    float pressY = 0.0f;
};
