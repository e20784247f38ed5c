/*
 * Builds LFO modulation as pitch-curve points. A preset shape holds one cycle over time 0..1 with
 * values -1..1. generateLfoPoints repeats it `cycles` times across a segment from (a, b) to (c, d)
 * in time and pitch. It places the cycles by a speed curve and scales them by depth and a
 * depth-envelope curve. spliceLfoPoints puts the generated points between two points of a saved
 * curve. The other helpers give icon outlines, a rate readout and a grid count.
 */
#include "LfoCurves.h"

#include <algorithm>
#include <array>
#include <cmath>

// An empty curve gives 0, and x past either end gives that end's value, so the speed and depth
// curves extend flat.
double evaluateCurve (const PointList& curve, double x) noexcept
{
    if (curve.empty())
        return 0.0;

    if (x <= curve.front().time)
        return curve.front().pitchOffset;

    if (x >= curve.back().time)
        return curve.back().pitchOffset;

    // Between the ends the pitch-curve segments are exactly these.
    return pitchAtFraction (curve, x);
}

namespace
{
PointList plainPoints (std::initializer_list<std::pair<double, double>> points)
{
    PointList list;
    for (const auto& [t, v] : points)
        list.push_back (PitchPoint { t, v });
    return list;
}
} // namespace

// Unlike the other presets, the sine's points carry handles rather than being joined by plain
// segments.
PointList makeSineShape()
{
    return {
        { 0.0, 0.0, 0.0, 0.0, 0.091, 0.524 },
        { 0.25, 1.0, -0.091, 0.0, 0.091, 0.0 },
        { 0.5, 0.0, -0.091, 0.524, 0.091, -0.524 },
        { 0.75, -1.0, -0.091, 0.0, 0.091, 0.0 },
        { 1.0, 0.0, -0.091, -0.524, 0.0, 0.0 },
    };
}

// Unknown presets fall back to the sine.
PointList lfoPresetShape (int preset)
{
    switch (preset)
    {
        case lfoTriangle: return plainPoints ({ { 0, 0 }, { 0.25, 1 }, { 0.75, -1 }, { 1, 0 } });
        // The ramp's fall and the square's edges are given a small but non-zero width rather than
        // a vertical jump.
        case lfoRamp: return plainPoints ({ { 0, 0 }, { 0.48, 1 }, { 0.52, -1 }, { 1, 0 } });
        case lfoSquare: return plainPoints ({ { 0, 1 }, { 0.245, 1 }, { 0.255, -1 }, { 0.745, -1 }, { 0.755, 1 }, { 1, 1 } });
        case lfoSine:
        default: return makeSineShape();
    }
}

// The outlines are for drawing only; an unknown preset gives an empty outline.
std::vector<juce::Point<float>> lfoPresetIcon (int preset)
{
    switch (preset)
    {
        case lfoSine:
            return { { 0.0f, 0.0f }, { 0.08f, 0.5f }, { 0.17f, 0.87f }, { 0.25f, 1.0f }, { 0.33f, 0.87f },
                     { 0.42f, 0.5f }, { 0.5f, 0.0f }, { 0.58f, -0.5f }, { 0.67f, -0.87f }, { 0.75f, -1.0f },
                     { 0.83f, -0.87f }, { 0.92f, -0.5f }, { 1.0f, 0.0f } };
        case lfoTriangle: return { { 0.0f, 0.0f }, { 0.25f, 1.0f }, { 0.5f, 0.0f }, { 0.75f, -1.0f }, { 1.0f, 0.0f } };
        case lfoRamp: return { { 0.0f, 0.0f }, { 0.48f, 1.0f }, { 0.52f, -1.0f }, { 1.0f, 0.0f } };
        case lfoSquare:
            return { { 0.0f, 1.0f }, { 0.245f, 1.0f }, { 0.255f, -1.0f }, { 0.745f, -1.0f }, { 0.755f, 1.0f }, { 1.0f, 1.0f } };
        default: return {};
    }
}

PointList flatLfoEnvelope()
{
    return plainPoints ({ { 0, 1 }, { 1, 1 } });
}

PointList generateLfoPoints (const PointList& shape, const PointList& speedCurve,
                             const PointList& depthCurve, int cycles, double depth,
                             double a, double b, double c, double d)
{
    PointList result;

    // Rejects these inputs with no points: no cycles, a reversed or empty segment, depth under
    // 0.001 or NaN, an empty shape, or non-finite ends.
    if (cycles <= 0 || ! (a < c) || ! (depth >= 0.001) || shape.empty()
        || ! std::isfinite (a) || ! std::isfinite (b) || ! std::isfinite (c) || ! std::isfinite (d)
        || ! std::isfinite (depth))
        return result;

    // The speed curve's running integral over 256 slices, normalised to run
    // from 0 to `cycles`: phase along the segment.
    std::array<double, 257> phase {};

    // Each slice is sampled at its midpoint. Speed is clamped to 0.01..4, so phase always
    // increases. At constant speed 1, phase[256] is 1 before scaling.
    for (int i = 0; i < 256; ++i)
    {
        const double s = std::clamp (evaluateCurve (speedCurve, (i + 0.5) / 256.0), 0.01, 4.0);
        phase[(size_t) i + 1] = phase[(size_t) i] + s / 256.0;
    }

    if (phase[256] < 0.001)
        return result;

    const double scale = cycles / phase[256];
    for (auto& p : phase)
        p *= scale;

    // Inverts the phase table by finding the first slice whose end reaches `ph` and interpolating
    // inside it. The 1e-12 guards the division. At constant speed with 2 cycles, ph = 1 lands at
    // position 0.5.
    auto positionOfPhase = [&] (double ph)
    {
        for (size_t k = 0; k < 256; ++k)
            if (phase[k + 1] >= ph)
                return ((ph - phase[k]) / (phase[k + 1] - phase[k] + 1e-12) + (double) k) / 256.0;

        return 1.0;
    };

    const double width = c - a;
    result.reserve ((size_t) cycles * shape.size() + 1);

    for (int i = 0; i < cycles; ++i)
    {
        // This is the cycle's length in segment time, used to scale handle X. An even share
        // replaces it when it is too small.
        double cycleLength = (positionOfPhase (i + 1) - positionOfPhase (i)) * width;
        if (cycleLength < 0.001)
            cycleLength = width / cycles;

        // Cycles after the first skip the shape's first point, which falls at the same time as the
        // previous cycle's last point; each preset starts and ends on the same value.
        for (size_t j = (i > 0 ? 1 : 0); j < shape.size(); ++j)
        {
            const auto& s = shape[j];
            const double o = positionOfPhase (i + s.time);
            const double e = std::clamp (evaluateCurve (depthCurve, o), 0.0, 1.0);

            PitchPoint p;
            p.time = a + o * width;
            // The offset is a line from b to d plus the shape scaled by depth and envelope. With b
            // = 0, d = 2, o = 0.5, depth 3, envelope 1 and shape value 1, the result is 1 + 3 = 4.
            p.pitchOffset = b + (d - b) * o + e * depth * s.pitchOffset;
            p.handleInX = cycleLength * s.handleInX;
            p.handleInY = depth * s.handleInY * e;
            p.handleOutX = cycleLength * s.handleOutX;
            p.handleOutY = depth * s.handleOutY * e;
            p.handlesBroken = s.handlesBroken;
            result.push_back (p);
        }
    }

    return result;
}

juce::String lfoSpeedLabelText (double speed, double cycles, double startTime, double endTime,
                                double noteLengthBeats, double bpm)
{
    const double segment = endTime - startTime;
    // A segment under 0.001 counts as the whole note.
    double beats = (segment < 0.001 ? 1.0 : segment) * noteLengthBeats;
    if (! (beats >= 0.001))
        beats = 1.0;

    if (! (speed > 0.001))
        return "0 Hz";

    // A missing or invalid tempo is taken as 120 bpm.
    const double tempo = bpm > 0.0 && std::isfinite (bpm) ? bpm : 120.0;
    const double hz = cycles / (beats * 60.0 / tempo) * speed;
    const double perBeat = cycles / beats * speed;
    return juce::String (hz, 2) + " Hz  (" + juce::String (perBeat, 2) + " cy/beat)";
}

int lfoShapeGridY (double depth) noexcept
{
    // Clamping before rounding keeps the int cast in range. Depth 3.4 gives 6, 0.2 gives 2, and 20
    // is capped at 24.
    const double rounded = std::isfinite (depth) ? std::round (std::clamp (depth, -1.0e6, 1.0e6)) : 0.0;
    return std::clamp (2 * std::max (1, (int) rounded), 2, 24);
}

PointList spliceLfoPoints (const PointList& saved, const PointList& generated,
                           int a, int b, double ta, double tb)
{
    // Invalid indices return the saved curve unchanged.
    if (a < 0 || b <= a || (size_t) b >= saved.size())
        return saved;

    PointList curve (saved.begin(), saved.begin() + a);

    auto start = saved[(size_t) a];
    auto end = saved[(size_t) b];

    // The kept endpoints take their outward handles from the generated ends, and are flagged
    // broken when hasHandles reports handles there.
    if (! generated.empty())
    {
        const auto& first = generated.front();
        start.handleOutX = first.handleOutX;
        start.handleOutY = first.handleOutY;
        if (hasHandles (first))
            start.handlesBroken = true;

        const auto& last = generated.back();
        end.handleInX = last.handleInX;
        end.handleInY = last.handleInY;
        if (hasHandles (last))
            end.handlesBroken = true;
    }

    curve.push_back (start);

    // Only generated points strictly inside ta..tb, with a 0.001 margin, are kept, so none
    // duplicate the kept endpoints.
    for (const auto& p : generated)
        if (p.time > ta + 0.001 && p.time < tb - 0.001)
            curve.push_back (p);

    curve.push_back (end);
    curve.insert (curve.end(), saved.begin() + b + 1, saved.end());
    return curve;
}
