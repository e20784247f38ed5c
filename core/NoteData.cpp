#include "NoteData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
inline double lerp (double a, double b, double t) noexcept { return a + (b - a) * t; }

double evalBezier (double s0, double x1, double x2,
                   double y0, double y1, double y2, double y3) noexcept
{
    double s = s0;

    for (int i = 0; i < 8; ++i)
    {
        const double inv = 1.0 - s;
        const double x = 3.0 * inv * inv * s * x1 + 3.0 * inv * s * s * x2 + s * s * s;
        const double f = x - s0;

        if (std::abs (f) < 0.0001)
            break;

        const double d = 3.0 * inv * inv * x1 + 6.0 * inv * s * (x2 - x1) + 3.0 * s * s * (1.0 - x2);

        if (std::abs (d) < 0.00001)
            break;

        s = clamp01 (s - f / d);
    }

    const double inv = 1.0 - s;
    return inv * inv * inv * y0 + 3.0 * inv * inv * s * y1 + 3.0 * inv * s * s * y2 + s * s * s * y3;
}
} // namespace

double noteFraction (const NoteData& note, double beat) noexcept
{
    // A zero, negative or NaN length (possible in loaded files) is a step at
    // the start. An infinite one needs no case: every finite beat maps to 0.
    if (! (note.lengthBeats > 0.0))
        return beat >= note.startBeat ? 1.0 : 0.0;

    return clamp01 ((beat - note.startBeat) / note.lengthBeats);
}

double laneValueAt (const PointList& points, double u) noexcept
{
    if (points.empty())
        return 0.0;

    const auto& first = points.front();
    const auto& last = points.back();

    if (u <= first.time)
        return clamp01 (first.pitchOffset);

    if (u >= last.time)
        return clamp01 (last.pitchOffset);

    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        const auto& a = points[i];
        const auto& b = points[i + 1];

        if (a.time <= u && u <= b.time)
        {
            const double w = b.time - a.time;

            if (w < 0.0001)
                return clamp01 (a.pitchOffset);

            return clamp01 (lerp (a.pitchOffset, b.pitchOffset, (u - a.time) / w));
        }
    }

    return 0.0;
}

double pitchAtFraction (const PointList& points, double u) noexcept
{
    if (points.empty())
        return 0.0;

    const auto& first = points.front();

    if (u <= first.time)
    {
        if (first.time < 0.0001)
            return first.pitchOffset;

        const double s0 = u / first.time;

        if (first.handleInX == 0.0 && first.handleInY == 0.0)
            return s0 * first.pitchOffset;

        return evalBezier (s0, 0.0, clamp01 (1.0 + first.handleInX / first.time),
                           0.0, 0.0, first.pitchOffset + first.handleInY, first.pitchOffset);
    }

    if (u >= points.back().time)
        return points.back().pitchOffset;

    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        const auto& a = points[i];
        const auto& b = points[i + 1];

        if (! (a.time <= u && u <= b.time))
            continue;

        const double w = b.time - a.time;

        if (w < 0.0001)
            return a.pitchOffset;

        // Only an infinite first time makes this NaN; the clamp leaves every
        // other s0 as it is.
        const double s0 = clamp01 ((u - a.time) / w);

        if (a.handleOutX == 0.0 && a.handleOutY == 0.0 && b.handleInX == 0.0 && b.handleInY == 0.0)
            return a.pitchOffset + (b.pitchOffset - a.pitchOffset) * s0;

        return evalBezier (s0, clamp01 (a.handleOutX / w), clamp01 (1.0 + b.handleInX / w),
                           a.pitchOffset, a.pitchOffset + a.handleOutY,
                           b.pitchOffset + b.handleInY, b.pitchOffset);
    }

    return 0.0;
}

double pitchAt (const NoteData& note, double beat) noexcept
{
    return pitchAtFraction (note.pitchPoints, noteFraction (note, beat));
}

double pressureAt (const NoteData& note, double beat) noexcept
{
    return laneValueAt (note.pressurePoints, noteFraction (note, beat));
}

double slideAt (const NoteData& note, double beat) noexcept
{
    return laneValueAt (note.slidePoints, noteFraction (note, beat));
}

double panAt (const NoteData& note, double beat) noexcept
{
    return laneValueAt (note.panPoints, noteFraction (note, beat));
}

bool hasHandles (const PitchPoint& p) noexcept
{
    // A NaN compares unequal to 0, so it counts as a handle.
    return p.handleInX != 0.0 || p.handleInY != 0.0 || p.handleOutX != 0.0 || p.handleOutY != 0.0;
}

void sortPointsByTime (PointList& points)
{
    // A strict weak order even with NaN times, which std::sort requires.
    auto key = [] (double t) { return std::isnan (t) ? -std::numeric_limits<double>::infinity() : t; };
    std::sort (points.begin(), points.end(),
               [&] (const PitchPoint& a, const PitchPoint& b) { return key (a.time) < key (b.time); });
}
