/*
 * Tests the LFO curve tools. evaluateCurve reads a value from a list of points joined by straight
 * or bezier segments and holds the end values outside them; the preset shapes, their icons and the
 * sine shape are built on it. generateLfoPoints repeats a one-cycle shape a number of times over a
 * segment of a note. It spaces the cycles by a speed curve, scales them by a depth and a depth
 * curve, and rides the straight line between the segment's end values. Further tests cover the
 * speed label, the shape grid derived from the depth, and spliceLfoPoints, which puts generated
 * points in place of the saved points between two indices.
 */
#include "tools/LfoCurves.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A straight two-point curve over 0..1, used below as a speed or depth curve.
PointList line (double v0, double v1)
{
    return { PitchPoint { 0.0, v0 }, PitchPoint { 1.0, v1 } };
}

// The sine shape with flat speed and depth, 4 cycles at depth 2 over the whole note (0..1), riding
// a line from 0 to 0: the baseline several tests compare against.
PointList defaultLfo()
{
    return generateLfoPoints (makeSineShape(), flatLfoEnvelope(), flatLfoEnvelope(), 4, 2.0, 0.0, 0.0, 1.0, 0.0);
}
} // namespace

TEST (LfoCurves, EvaluateCurvePerShape)
{
    // The triangle preset reads 0, 1, -1, 0 at 0, 0.25, 0.75, 1, so halfway along each slope gives
    // 0.5. Two points at one time give the first point's value, and a NaN position reads 0.
    const struct
    {
        const char* name;
        PointList curve;
        double x;
        double value;
    } cases[] = {
        { "empty", {}, 0.3, 0.0 },
        { "one point, before", { { 0.4, 0.7 } }, 0.0, 0.7 },
        { "one point, after", { { 0.4, 0.7 } }, 1.0, 0.7 },
        { "two points at one time", { { 0.5, 2.0 }, { 0.5, 5.0 } }, 0.5, 2.0 },
        { "held before the first point", lfoPresetShape (lfoSquare), -1.0, 1.0 },
        { "held after the last point", { { 0.0, 0.0 }, { 0.8, -0.5 } }, 0.9, -0.5 },
        { "triangle rising", lfoPresetShape (lfoTriangle), 0.125, 0.5 },
        { "triangle falling", lfoPresetShape (lfoTriangle), 0.375, 0.5 },
        { "triangle centre", lfoPresetShape (lfoTriangle), 0.5, 0.0 },
        { "triangle trough", lfoPresetShape (lfoTriangle), 0.75, -1.0 },
        { "ramp", lfoPresetShape (lfoRamp), 0.24, 0.5 },
        { "ramp drop", lfoPresetShape (lfoRamp), 0.5, 0.0 },
        { "square high", lfoPresetShape (lfoSquare), 0.1, 1.0 },
        { "square edge", lfoPresetShape (lfoSquare), 0.25, 0.0 },
        { "square low", lfoPresetShape (lfoSquare), 0.5, -1.0 },
        { "sine peak", makeSineShape(), 0.25, 1.0 },
        { "sine zero", makeSineShape(), 0.5, 0.0 },
        { "sine trough", makeSineShape(), 0.75, -1.0 },
        { "NaN", lfoPresetShape (lfoTriangle), std::nan (""), 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (evaluateCurve (c.curve, c.x), c.value, 1e-12) << c.name;
}

TEST (LfoCurves, SineShapeIsASmoothSymmetricWave)
{
    const auto sine = makeSineShape();

    for (double x = 0.0; x <= 1.0; x += 1.0 / 64.0)
    {
        // The sine stays within 0.03 of a true sine at every 1/64 step and is exactly mirrored
        // half a cycle on: the value at x is minus the value at x + 0.5, wrapped back into 0..1.
        EXPECT_NEAR (evaluateCurve (sine, x), std::sin (2.0 * M_PI * x), 0.03) << x;
        EXPECT_NEAR (evaluateCurve (sine, x), -evaluateCurve (sine, x + 0.5 > 1.0 ? x - 0.5 : x + 0.5), 1e-9) << x;
    }

    // A bezier segment is not the straight line between its points.
    EXPECT_GT (evaluateCurve (sine, 0.125), 0.6);
}

TEST (LfoCurves, ZeroHandlesAreLinearEvenWhenBroken)
{
    PointList curve { { 0.0, 0.0 }, { 1.0, 1.0 } };
    // Broken flags with every handle at zero still give the straight line, 0.3 at 0.3.
    curve[0].handlesBroken = curve[1].handlesBroken = true;
    EXPECT_DOUBLE_EQ (evaluateCurve (curve, 0.3), 0.3);

    // One handle is enough for a curve.
    curve[0].handleOutY = 0.5;
    EXPECT_GT (evaluateCurve (curve, 0.3), 0.35);
}

TEST (LfoCurves, PresetShapesAndIcons)
{
    // An unknown preset number, 42, falls back to the sine.
    EXPECT_EQ (lfoPresetShape (lfoSine), makeSineShape());
    EXPECT_EQ (lfoPresetShape (42), makeSineShape());
    EXPECT_EQ (lfoPresetShape (lfoSquare).size(), 6u);

    // Every preset from lfoTriangle to lfoSquare has no handles and no broken flag.
    for (int preset = lfoTriangle; preset <= lfoSquare; ++preset)
        for (const auto& p : lfoPresetShape (preset))
            EXPECT_FALSE (hasHandles (p) || p.handlesBroken) << preset;

    EXPECT_EQ (lfoPresetIcon (lfoSine).size(), 13u);
    EXPECT_EQ (lfoPresetIcon (lfoTriangle).size(), 5u);
    EXPECT_EQ (lfoPresetIcon (lfoRamp).size(), 4u);
    EXPECT_EQ (lfoPresetIcon (lfoSquare).size(), 6u);
    EXPECT_EQ (lfoPresetIcon (lfoSquare)[2], juce::Point<float> (0.255f, -1.0f));

    const auto sine = makeSineShape();
    ASSERT_EQ (sine.size(), 5u);
    // The fields here run time, offset, in-handle X and Y, then out-handle X and Y: the sine
    // leaves 0 with an out-handle of (0.091, 0.524) and reaches 1 with the mirrored in-handle.
    EXPECT_EQ (sine[0], (PitchPoint { 0.0, 0.0, 0.0, 0.0, 0.091, 0.524 }));
    EXPECT_EQ (sine[4], (PitchPoint { 1.0, 0.0, -0.091, -0.524, 0.0, 0.0 }));
}

TEST (LfoGenerator, DefaultSineOverAWholeNote)
{
    // Four cycles of the five-point sine share their joining points, 4 * 4 + 1 = 17, spaced 0.25 /
    // 4 = 0.0625 apart, with values scaled by depth 2.
    const auto points = defaultLfo();
    ASSERT_EQ (points.size(), 17u);

    const double values[] = { 0, 2, 0, -2 };

    for (size_t k = 0; k < points.size(); ++k)
    {
        SCOPED_TRACE (k);
        EXPECT_NEAR (points[k].time, 0.0625 * (double) k, 1e-9);
        EXPECT_NEAR (points[k].pitchOffset, values[k % 4], 1e-9);
    }

    // Handle X offsets scale with the cycle length, 0.25, and Y offsets with the depth, 2; the
    // first point has no in-handle and the last no out-handle.
    EXPECT_NEAR (points[0].handleInX, 0.0, 1e-12);
    EXPECT_NEAR (points[0].handleOutX, 0.25 * 0.091, 1e-9);
    EXPECT_NEAR (points[0].handleOutY, 2.0 * 0.524, 1e-9);
    EXPECT_NEAR (points[1].handleInX, -0.25 * 0.091, 1e-9);
    EXPECT_NEAR (points[1].handleOutY, 0.0, 1e-12);
    EXPECT_NEAR (points[16].handleInY, -2.0 * 0.524, 1e-9);
    EXPECT_NEAR (points[16].handleOutX, 0.0, 1e-12);
}

TEST (LfoGenerator, SpeedCurveIsNormalised)
{
    const auto base = defaultLfo();
    // A constant speed of 2 gives exactly the baseline points: with the cycle count fixed at 4,
    // the speed curve only shares the cycles out along the segment.
    const auto doubled = generateLfoPoints (makeSineShape(), line (2.0, 2.0), flatLfoEnvelope(), 4, 2.0, 0, 0, 1, 0);
    ASSERT_EQ (doubled.size(), base.size());

    for (size_t k = 0; k < base.size(); ++k)
    {
        EXPECT_NEAR (doubled[k].time, base[k].time, 1e-12);
        EXPECT_NEAR (doubled[k].pitchOffset, base[k].pitchOffset, 1e-12);
        EXPECT_NEAR (doubled[k].handleOutX, base[k].handleOutX, 1e-12);
    }
}

TEST (LfoGenerator, RisingSpeedPacksCyclesTowardsTheEnd)
{
    // Speed ~ x: the phase grows as x squared, so cycle i ends near sqrt (i / 4).
    const auto points = generateLfoPoints (lfoPresetShape (lfoTriangle), line (0.0, 1.0), flatLfoEnvelope(),
                                           4, 1.0, 0.0, 0.0, 1.0, 0.0);
    // The four-point triangle gives 3 * 4 + 1 = 13 points, so cycle i ends at index 3i + 3.
    ASSERT_EQ (points.size(), 13u);

    // sqrt (1/4) = 0.5, sqrt (2/4) is about 0.707 and sqrt (3/4) about 0.866.
    const double cycleEnds[] = { 0.5, std::sqrt (0.5), std::sqrt (0.75), 1.0 };
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (points[(size_t) (3 * i + 3)].time, cycleEnds[i], 0.01) << i;
}

TEST (LfoGenerator, DepthCurveScalesAndIsClamped)
{
    const auto fading = generateLfoPoints (lfoPresetShape (lfoTriangle), flatLfoEnvelope(), line (1.0, 0.0),
                                           4, 2.0, 0.0, 0.0, 1.0, 0.0);
    ASSERT_EQ (fading.size(), 13u);
    // Point 1 is the first peak, at 0.0625, where the depth line from 1 to 0 reads 0.9375, giving
    // 2 * 0.9375. Point 11 is the last trough, at 0.9375, where the line reads 0.0625.
    EXPECT_NEAR (fading[1].pitchOffset, 2.0 * (1.0 - 0.0625), 1e-9);
    EXPECT_NEAR (fading[11].pitchOffset, -2.0 * 0.0625, 1e-9);

    const auto flat = generateLfoPoints (lfoPresetShape (lfoTriangle), flatLfoEnvelope(), flatLfoEnvelope(),
                                         4, 2.0, 0.0, 0.0, 1.0, 0.0);
    // A depth curve above 1 acts as 1 and one below 0 acts as 0: a constant 3 matches the flat
    // curve, and a constant -1 leaves every offset at 0.
    EXPECT_EQ (generateLfoPoints (lfoPresetShape (lfoTriangle), flatLfoEnvelope(), line (3.0, 3.0),
                                  4, 2.0, 0.0, 0.0, 1.0, 0.0), flat);

    for (const auto& p : generateLfoPoints (lfoPresetShape (lfoTriangle), flatLfoEnvelope(), line (-1.0, -1.0),
                                            4, 2.0, 0.0, 0.0, 1.0, 0.0))
        EXPECT_EQ (p.pitchOffset, 0.0);
}

TEST (LfoGenerator, RidesTheLineOfTheSegment)
{
    // One cycle at depth 1 over 0.2..0.6, riding a line from 1 to 3. The triangle's 0, 1, -1, 0 at
    // 0, 0.25, 0.75, 1 land at 0.2, 0.3, 0.5, 0.6 and add to the line's 1, 1.5, 2.5, 3.
    const auto points = generateLfoPoints (lfoPresetShape (lfoTriangle), flatLfoEnvelope(), flatLfoEnvelope(),
                                           1, 1.0, 0.2, 1.0, 0.6, 3.0);
    ASSERT_EQ (points.size(), 4u);

    const double times[] = { 0.2, 0.3, 0.5, 0.6 };
    const double values[] = { 1.0, 2.5, 1.5, 3.0 };

    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_NEAR (points[k].time, times[k], 1e-9) << k;
        EXPECT_NEAR (points[k].pitchOffset, values[k], 1e-9) << k;
    }
}

TEST (LfoGenerator, NothingToGenerate)
{
    const auto sine = makeSineShape();
    const auto flat = flatLfoEnvelope();

    // Nothing is generated for zero or negative cycles, a depth of 0 or just under 0.001, a
    // segment of zero or negative length, an empty shape, or a NaN depth or start value.
    EXPECT_TRUE (generateLfoPoints (sine, flat, flat, 0, 2.0, 0, 0, 1, 0).empty());
    EXPECT_TRUE (generateLfoPoints (sine, flat, flat, -3, 2.0, 0, 0, 1, 0).empty());
    EXPECT_TRUE (generateLfoPoints (sine, flat, flat, 4, 0.0, 0, 0, 1, 0).empty());
    EXPECT_TRUE (generateLfoPoints (sine, flat, flat, 4, 0.0009, 0, 0, 1, 0).empty());
    EXPECT_TRUE (generateLfoPoints (sine, flat, flat, 4, 2.0, 0.5, 0, 0.5, 0).empty());
    EXPECT_TRUE (generateLfoPoints (sine, flat, flat, 4, 2.0, 0.7, 0, 0.2, 0).empty());
    EXPECT_TRUE (generateLfoPoints ({}, flat, flat, 4, 2.0, 0, 0, 1, 0).empty());
    EXPECT_TRUE (generateLfoPoints (sine, flat, flat, 4, std::nan (""), 0, 0, 1, 0).empty());
    EXPECT_TRUE (generateLfoPoints (sine, flat, flat, 4, 2.0, 0, std::nan (""), 1, 0).empty());
    // Empty speed and depth curves evaluate to 0: the slowest speed and no depth.
    EXPECT_EQ (generateLfoPoints (sine, {}, flat, 4, 2.0, 0, 0, 1, 0).size(), 17u);
}

TEST (LfoGenerator, SpeedLabel)
{
    const struct
    {
        // Speed, cycle count, segment start and end as fractions of the note, note length in
        // beats, and tempo.
        double speed, cycles, start, end, noteBeats, bpm;
        const char* text;
    } cases[] = {
        { 1.0, 4, 0.0, 1.0, 4.0, 120.0, "2.00 Hz  (1.00 cy/beat)" },
        { 1.0, 4, 0.0, 0.5, 4.0, 90.0, "3.00 Hz  (2.00 cy/beat)" },
        { 0.5, 4, 0.0, 0.5, 4.0, 90.0, "1.50 Hz  (1.00 cy/beat)" },
        { 1.0, 3, 0.25, 0.25, 2.0, 120.0, "3.00 Hz  (1.50 cy/beat)" }, // an empty segment counts as the note
        { 0.0, 4, 0.0, 1.0, 4.0, 120.0, "0 Hz" },
        { 0.001, 4, 0.0, 1.0, 4.0, 120.0, "0 Hz" },
    };

    // Four cycles over a 4-beat note is 1 cycle a beat, and 120 bpm is 2 beats a second, so 2 Hz.
    // Halving the segment to 2 beats doubles the cycles per beat, and 90 bpm (1.5 beats a second)
    // then gives 3 Hz. Speed 0.5 halves both, and speeds of 0 and 0.001 read just "0 Hz".
    for (const auto& c : cases)
        EXPECT_EQ (lfoSpeedLabelText (c.speed, c.cycles, c.start, c.end, c.noteBeats, c.bpm), juce::String (c.text))
            << c.text;
}

TEST (LfoGenerator, ShapeGridFollowsTheDepth)
{
    // The grid is the depth rounded up and doubled, kept within 2..24: 2.5 gives 3 * 2 = 6 and 40
    // gives 24, while negative and infinite depths give 2.
    const std::pair<double, int> cases[] = { { 0.0, 2 }, { 0.4, 2 }, { 2.0, 4 }, { 2.5, 6 }, { 5.0, 10 },
                                             { 12.0, 24 }, { 40.0, 24 }, { -3.0, 2 }, { HUGE_VAL, 2 } };

    for (const auto& [depth, grid] : cases)
        EXPECT_EQ (lfoShapeGridY (depth), grid) << depth;
}

TEST (LfoGenerator, SplicedIntoTheNote)
{
    // The saved middle point at 0.5 lies inside the range being replaced.
    const PointList saved { { 0.0, 0.0 }, { 0.5, 1.0 }, { 1.0, 0.0 } };
    const auto generated = defaultLfo();

    // Between saved indices 0 and 2 over times 0..1, the saved ends keep their time and offset but
    // take the generated ends' inward handles and are marked broken; the 15 generated inner points
    // go between them.
    const auto curve = spliceLfoPoints (saved, generated, 0, 2, 0.0, 1.0);
    ASSERT_EQ (curve.size(), 17u);

    EXPECT_EQ (curve[0].time, 0.0);
    EXPECT_EQ (curve[0].pitchOffset, 0.0);
    EXPECT_EQ (curve[0].handleOutX, generated[0].handleOutX);
    EXPECT_EQ (curve[0].handleOutY, generated[0].handleOutY);
    EXPECT_TRUE (curve[0].handlesBroken);
    EXPECT_EQ (curve[16].time, 1.0);
    EXPECT_EQ (curve[16].handleInY, generated[16].handleInY);
    EXPECT_TRUE (curve[16].handlesBroken);

    for (size_t k = 1; k < 16; ++k)
        EXPECT_EQ (curve[k], generated[k]) << k; // the saved middle point is gone
}

TEST (LfoGenerator, SplicedBetweenInnerPoints)
{
    const PointList saved { { 0.0, 0.0 }, { 0.2, 0.5 }, { 0.4, 9.0 }, { 0.8, 0.5 }, { 1.0, 0.0 } };
    // Two triangle cycles at depth 1 over 0.2..0.8 on a flat line at 0.5: 2 * 3 + 1 = 7 points.
    const auto generated = generateLfoPoints (lfoPresetShape (lfoTriangle), flatLfoEnvelope(), flatLfoEnvelope(),
                                              2, 1.0, 0.2, 0.5, 0.8, 0.5);
    ASSERT_EQ (generated.size(), 7u);

    // The saved points at indices 1 and 3 take the place of the generated first and last points,
    // the saved point at 0.4 between them is dropped, and the 5 generated inner points go between:
    // 2 + 5 + 2 = 9.
    const auto curve = spliceLfoPoints (saved, generated, 1, 3, 0.2, 0.8);
    ASSERT_EQ (curve.size(), 9u);
    EXPECT_EQ (curve[0], saved[0]);
    EXPECT_EQ (curve[1], saved[1]);  // no handles to take, not broken
    EXPECT_EQ (curve[7], saved[3]);
    EXPECT_EQ (curve[8], saved[4]);

    // Depth 0 generates nothing: only the segment's ends stay.
    EXPECT_EQ (spliceLfoPoints (saved, {}, 1, 3, 0.2, 0.8), (PointList { saved[0], saved[1], saved[3], saved[4] }));

    // A reversed, negative or out-of-range index pair returns the saved curve unchanged.
    EXPECT_EQ (spliceLfoPoints (saved, generated, 3, 1, 0.2, 0.8), saved);
    EXPECT_EQ (spliceLfoPoints (saved, generated, -1, 3, 0.2, 0.8), saved);
    EXPECT_EQ (spliceLfoPoints (saved, generated, 1, 5, 0.2, 0.8), saved);
}
