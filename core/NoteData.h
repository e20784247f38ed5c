#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// One point of a pitch curve or an expression lane. Times are fractions of the
// note's length; handle x offsets likewise, handle y offsets in semitones.
struct PitchPoint
{
    double time = 0.0;
    double pitchOffset = 0.0;
    double handleInX = 0.0;
    double handleInY = 0.0;
    double handleOutX = 0.0;
    double handleOutY = 0.0;
    bool handlesBroken = false;

    bool operator== (const PitchPoint&) const = default;
};

using PointList = std::vector<PitchPoint>;

constexpr uint32_t defaultColourA = 0xFF22C55Eu;
constexpr uint32_t defaultColourB = 0xFF16A34Au;

// A plain value type: copies share nothing, so whole lists can cross threads.
struct NoteData
{
    int noteNumber = 60;
    double startBeat = 0.0;
    double lengthBeats = 1.0;
    int velocity = 100;
    PointList pitchPoints;
    PointList pressurePoints;
    PointList slidePoints;
    PointList panPoints;
    int releaseVelocity = 64;
    int id = 0;
    bool ghost = false;
    bool hasCustomColour = false;
    uint32_t colourA = defaultColourA;
    uint32_t colourB = defaultColourB;

    double endBeat() const noexcept { return startBeat + lengthBeats; }

    bool operator== (const NoteData&) const = default;
};

using NoteList = std::vector<NoteData>;

// Clamps to 0..1; NaN-safe: a NaN lands on 0 instead of leaking through.
inline double clamp01 (double x) noexcept
{
    return x > 0.0 ? (x < 1.0 ? x : 1.0) : 0.0;
}

// Curve evaluation: pure, allocation-free, safe on the audio thread, and
// defined for any stored value (unsorted lists, NaN, huge numbers).
double pitchAt (const NoteData& note, double beat) noexcept;
double pressureAt (const NoteData& note, double beat) noexcept;
double slideAt (const NoteData& note, double beat) noexcept;
double panAt (const NoteData& note, double beat) noexcept;

// Shared helpers used by the lane functions and by editing code.
double laneValueAt (const PointList& points, double u) noexcept;
double pitchAtFraction (const PointList& points, double u) noexcept;
double noteFraction (const NoteData& note, double beat) noexcept;

bool hasHandles (const PitchPoint& p) noexcept;
void sortPointsByTime (PointList& points);

// Cutting a curve at fraction c (0 < c < 1) of its note: the points of each
// half, times rescaled to that half. The value at the cut ends the first half
// and starts the second, so the halves join where the curve was cut.
std::pair<PointList, PointList> splitPitchCurve (const PointList& points, double c);
std::pair<PointList, PointList> splitLane (const PointList& points, double c);
