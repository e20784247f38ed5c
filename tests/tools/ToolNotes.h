#pragma once

#include "core/NoteData.h"

// A plain note for the tool tables.
inline NoteData makeNote (int pitch, double start = 0.0, double length = 1.0, PointList points = {})
{
    NoteData n;
    n.noteNumber = pitch;
    n.startBeat = start;
    n.lengthBeats = length;
    n.pitchPoints = std::move (points);
    return n;
}
