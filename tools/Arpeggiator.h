#pragma once

#include "core/NoteData.h"

#include <vector>

// Note types of the arpeggiator: the step as chosen, dotted or triplet.
enum ArpNoteType : int
{
    arpNote = 0,
    arpDot = 1,
    arpTrip = 2
};

enum ArpPattern : int
{
    arpUp = 0,
    arpDown = 1,
    arpUpDown = 2,
    arpRandom = 3
};

// The Rate knob's positions: label shown and step in beats.
struct ArpRate
{
    const char* label;
    double beats;
};

constexpr int arpRateCount = 7;
constexpr ArpRate arpRates[arpRateCount] = {
    { "1 Bar", 4.0 }, { "1/2", 2.0 }, { "1/4", 1.0 }, { "1/8", 0.5 },
    { "1/16", 0.25 }, { "1/32", 0.125 }, { "1/64", 0.0625 }
};

// The knob's value truncated and clamped to the table.
int arpRateIndex (double knobValue) noexcept;

// Steps through the pitches sounding at each step of the notes' span. Pure:
// the same inputs (seed included) give the same notes on every platform.
// Pitch curves, lanes and colours of the source notes are not carried over.
std::vector<NoteData> arpeggiate (const std::vector<NoteData>& notes, double stepBeats,
                                  int noteType, double gate, int pattern, int seed);
