/*
 * Tests the free functions that evaluate a note's curves: pitch over its handles and segments, the
 * three 0..1 lanes, the beat-to-fraction mapping, point sorting and handle detection. Small
 * builders make points and notes. A bisection-based bezier reference and a bound built from the
 * control values check pitchAt without repeating its own arithmetic. Most tests are tables of
 * named cases, so a failure names its row. The robustness tests sweep stored lists, starts,
 * lengths and beats that a loaded file could hold, including NaN, infinities and values near the
 * double limits.
 */
#include <gtest/gtest.h>

#include "core/NoteData.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace
{
constexpr double qnan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Fields in aggregate order: time, value, in-handle x and y, out-handle x and y, then a flag left
// false. Handles default to zero, which hasHandles treats as no handles, so pt (t, v) is a plain
// linear point.
PitchPoint pt (double time, double value,
               double inX = 0.0, double inY = 0.0, double outX = 0.0, double outY = 0.0)
{
    return { time, value, inX, inY, outX, outY, false };
}

// The defaults, start 0 and length 1, make an absolute beat equal to the note fraction, so most
// cases can give positions as fractions.
NoteData noteWith (PointList pitch, double start = 0.0, double length = 1.0)
{
    NoteData n;
    n.startBeat = start;
    n.lengthBeats = length;
    n.pitchPoints = std::move (pitch);
    return n;
}

// Independent reference for one bezier segment: bisection on x(s) instead of
// Newton, so a wrong mapping of handles to control values shows up as a
// large difference while Newton's own stopping error stays well inside the
// tolerance used below.
double referenceBezier (double s0, double x1, double x2, double y0, double y1, double y2, double y3)
{
    // x(s) is the segment's bezier x with fixed ends 0 and 1 and normalised controls x1, x2; with
    // x1 = 1/3 and x2 = 2/3 it reduces to x(s) = s.
    auto x = [&] (double s)
    {
        const double i = 1.0 - s;
        return 3.0 * i * i * s * x1 + 3.0 * i * s * s * x2 + s * s * s;
    };

    double lo = 0.0, hi = 1.0;

    // Two hundred halvings go far past the 53 bits of a double, so lo and hi settle on
    // neighbouring values whatever s0 is.
    for (int k = 0; k < 200; ++k)
    {
        const double mid = 0.5 * (lo + hi);
        (x (mid) < s0 ? lo : hi) = mid;
    }

    // Evaluates the y cubic at the s found for x, which is what pitchAt is checked against.
    const double s = 0.5 * (lo + hi), i = 1.0 - s;
    return i * i * i * y0 + 3.0 * i * i * s * y1 + 3.0 * i * s * s * y2 + s * s * s * y3;
}

// Every value a curve can take lies between the smallest and largest of 0
// (the implicit start), the offsets and the offsets plus handle y.
std::pair<double, double> pitchHull (const PointList& points)
{
    // Both bounds start at 0 because the curve begins at the implicit point (0, 0) unless a point
    // replaces it.
    double lo = 0.0, hi = 0.0;

    for (const auto& p : points)
        for (double y : { p.pitchOffset, p.pitchOffset + p.handleInY, p.pitchOffset + p.handleOutY })
        {
            lo = std::min (lo, y);
            hi = std::max (hi, y);
        }

    return { lo, hi };
}

// Only y values enter the hull, so only they are checked; times and x handles may be anything
// without changing the bound.
bool allFinite (const PointList& points)
{
    return std::all_of (points.begin(), points.end(), [] (const PitchPoint& p)
    {
        return std::isfinite (p.pitchOffset) && std::isfinite (p.handleInY) && std::isfinite (p.handleOutY);
    });
}
} // namespace

//==============================================================================
struct PitchCase
{
    const char* name;
    NoteData note;
    // An absolute beat; the note's start and length turn it into a fraction before the curve is
    // read.
    double beat;
    double expected;
};

TEST (NoteDataPitch, EvaluatesCurvesAtBeats)
{
    // In a note from beat 4 to 6, beat 4.5 is fraction 0.25, halfway from the implicit (0, 0) to
    // (0.5, 2), giving 1.0; past the point the value holds at 2.
    const PointList single { pt (0.5, 2.0) };
    const PointList fromZero { pt (0.0, 3.0), pt (1.0, 5.0) };
    // At 0.3 the line from (0.2, 2) to (0.6, −2) gives 2 − 4 × 0.25 = 1; at 0.1 the ramp from (0,
    // 0) to (0.2, 2) also gives 1.
    const PointList twoLines { pt (0.2, 2.0), pt (0.6, -2.0) };

    // Handles facing away from the segment must not make it a bezier.
    const PointList outerHandles { pt (0.2, 2.0, -0.1, 5.0), pt (0.6, -2.0, 0.0, 0.0, 0.1, 5.0) };

    // x1 = 1/3 and x2 = 2/3 make x(s) = s, so the values are plain cubic
    // polynomials in s0: 0, 3, 4, 4 as control values.
    const PointList evenBezier { pt (0.2, 0.0, 0.0, 0.0, 0.2, 3.0), pt (0.8, 4.0, -0.2, 0.0) };

    // Worked values: evenBezier at s = 0.5 is 0.375 × 3 + 0.375 × 4 + 0.125 × 4 = 3.125, and at
    // 0.35 (s = 0.25) is 1.890625. For the first unsorted list, 2.75 comes from the line (0.1, −1)
    // to (0.9, 4) at 0.7, that is −1 + 5 × 0.6 / 0.8, taken in stored order rather than from the
    // nearer points 0.5 and 0.9. The two 1e-4 cases expect a point that close to the start, or to
    // its neighbour, to act as sitting on it.
    const PitchCase cases[] = {
        { "no points, inside",            noteWith ({}, 2.0, 4.0),          3.0,   0.0 },
        { "no points, before",            noteWith ({}, 2.0, 4.0),         -7.0,   0.0 },
        { "no points, after",             noteWith ({}, 2.0, 4.0),        100.0,   0.0 },
        { "single, quarter",              noteWith (single, 4.0, 2.0),      4.5,   1.0 },
        { "single, at point",             noteWith (single, 4.0, 2.0),      5.0,   2.0 },
        { "single, after point",          noteWith (single, 4.0, 2.0),      5.5,   2.0 },
        { "single, beyond end",           noteWith (single, 4.0, 2.0),      9.0,   2.0 },
        { "single, before start",         noteWith (single, 4.0, 2.0),      1.0,   0.0 },
        { "first at 0, at start",         noteWith (fromZero, 1.0, 2.0),    1.0,   3.0 },
        { "first at 0, before start",     noteWith (fromZero, 1.0, 2.0),    0.0,   3.0 },
        { "first at 0, middle",           noteWith (fromZero, 1.0, 2.0),    2.0,   4.0 },
        { "first nearly at 0",            noteWith ({ pt (0.00005, -2.0), pt (1.0, 0.0) }), 0.0, -2.0 },
        { "neighbours closer than 1e-4",  noteWith ({ pt (0.3, 1.0), pt (0.30005, 7.0), pt (1.0, 7.0) }), 0.30002, 1.0 },
        { "linear segment",               noteWith (twoLines),              0.3,   1.0 },
        { "linear segment, zero crossing", noteWith (twoLines),             0.4,   0.0 },
        { "ramp up to first point",       noteWith (twoLines),              0.1,   1.0 },
        { "after last point",             noteWith (twoLines),              0.9,  -2.0 },
        { "outer handles stay linear",    noteWith (outerHandles),          0.3,   1.0 },
        { "bezier, middle",               noteWith (evenBezier),            0.5,   3.125 },
        { "bezier, quarter",              noteWith (evenBezier),            0.35,  1.890625 },
        { "bezier in a longer note",      noteWith (evenBezier, 8.0, 4.0), 10.0,   3.125 },
        { "unsorted, first segment found", noteWith ({ pt (0.5, 2.0), pt (0.1, -1.0), pt (0.9, 4.0) }), 0.7, 2.75 },
        { "unsorted, no segment found",   noteWith ({ pt (0.1, 5.0), pt (qnan, 7.0), pt (0.9, 3.0) }), 0.5, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (pitchAt (c.note, c.beat), c.expected, 1e-9) << c.name;
}

TEST (NoteDataPitch, SegmentWithoutHandlesIsExactlyTheLinearInterpolation)
{
    struct Case { PitchPoint a, b; double u; };

    const Case cases[] = {
        { pt (0.1, 1.0 / 3.0), pt (0.7, -2.0 / 7.0), 0.33 },
        { pt (0.0, 0.1),       pt (1.0, 0.7),        0.123456789 },
        { pt (0.25, -11.3),    pt (0.2502, 48.9),    0.25013 },
    };

    for (const auto& c : cases)
    {
        // A unit note at beat 0 makes the beat the fraction itself.
        const double s0 = (c.u - c.a.time) / (c.b.time - c.a.time);
        // The expectation uses the same arithmetic a + (b − a) × s0, and EXPECT_EQ demands the
        // same bits, so a rearranged linear formula fails even where it differs only in rounding.
        const double expected = c.a.pitchOffset + (c.b.pitchOffset - c.a.pitchOffset) * s0;
        EXPECT_EQ (pitchAt (noteWith ({ c.a, c.b }), c.u), expected) << "u = " << c.u;
    }
}

TEST (NoteDataPitch, BezierSegmentsFollowTheirHandles)
{
    struct Case
    {
        const char* name;
        PointList points;
        // the segment to compare: u range, then the control values
        double u0, u1, x1, x2, y0, y1, y2, y3;
    };

    // Handles map to controls as x1 = outX / w, x2 = 1 + inX / w, y1 = yA + outY and y2 = yB +
    // inY, with w the segment width. In the first row w = 0.6, so outX 0.3 gives x1 = 0.5 and y1 =
    // 1 + 2 = 3.
    const Case cases[] = {
        // Ease out of A: x1 = 0.5, x2 = 1.
        { "out-handle only", { pt (0.2, 1.0, 0.0, 0.0, 0.3, 2.0), pt (0.8, -1.0) },
          0.2, 0.8, 0.5, 1.0, 1.0, 3.0, -1.0, -1.0 },
        // Ease into B: x1 = 0, x2 = 0.75.
        { "in-handle only", { pt (0.2, 1.0), pt (0.6, 3.0, -0.1, -1.5) },
          0.2, 0.6, 0.0, 0.75, 1.0, 1.0, 1.5, 3.0 },
        // The implicit start (0, 0) to the first point: x1 = 0, x2 = 0.5.
        { "first point's in-handle", { pt (0.5, 2.0, -0.25, 1.0) },
          0.0, 0.5, 0.0, 0.5, 0.0, 0.0, 3.0, 2.0 },
        // y handles only: x1 = 0, x2 = 1.
        { "vertical handles", { pt (0.0, 0.0, 0.0, 0.0, 0.0, -2.0), pt (1.0, 1.0, 0.0, 4.0) },
          0.0, 1.0, 0.0, 1.0, 0.0, -2.0, 5.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        const auto note = noteWith (c.points);

        // Forty-one evenly spaced fractions per segment; the 2e-3 tolerance absorbs pitchAt's
        // solver error but not a wrongly placed control value.
        for (int k = 0; k <= 40; ++k)
        {
            const double s0 = k / 40.0;
            const double u = c.u0 + s0 * (c.u1 - c.u0);
            EXPECT_NEAR (pitchAt (note, u), referenceBezier (s0, c.x1, c.x2, c.y0, c.y1, c.y2, c.y3), 2e-3)
                << c.name << ", u = " << u;
        }
    }
}

TEST (NoteDataPitch, HandlesBeyondTheSegmentAreClampedInXButKeepTheirY)
{
    // w = 0.5; an out-handle of 5 × w is cut to the next point's x, an
    // in-handle of −5 × w to the previous point's x.
    const auto overlong = noteWith ({ pt (0.25, 0.0, 0.0, 0.0, 2.5, 3.0), pt (0.75, 1.0, -2.5, -4.0) });
    const auto atLimit = noteWith ({ pt (0.25, 0.0, 0.0, 0.0, 0.5, 3.0), pt (0.75, 1.0, -0.5, -4.0) });
    const auto flatY = noteWith ({ pt (0.25, 0.0, 0.0, 0.0, 0.5, 0.0), pt (0.75, 1.0, -0.5, 0.0) });
    // The hull uses the unclamped y offsets, so clamping x must not pull values outside the range
    // those offsets span.
    const auto [lo, hi] = pitchHull (overlong.pitchPoints);

    for (int k = 0; k <= 100; ++k)
    {
        const double u = 0.25 + 0.5 * k / 100.0;
        const double v = pitchAt (overlong, u);

        // Exact equality with atLimit shows an overlong handle is cut to exactly the segment
        // width, with no other change.
        EXPECT_EQ (v, pitchAt (atLimit, u)) << "u = " << u;
        EXPECT_TRUE (std::isfinite (v) && v >= lo && v <= hi) << "u = " << u << ": " << v;
    }

    // The y offsets still bend the curve.
    EXPECT_GT (std::abs (pitchAt (overlong, 0.4) - pitchAt (flatY, 0.4)), 0.1);
}

TEST (NoteDataPitch, DegenerateControlValuesStillYieldAValueEverywhere)
{
    // x1 = 1, x2 = 0: x′(s) vanishes at s = 0.5, so Newton cannot converge there.
    const auto note = noteWith ({ pt (0.0, -3.0, 0.0, 0.0, 1.0, 8.0), pt (1.0, 3.0, -1.0, -8.0) });
    // The hull here is −11 to 11, from −3 − 8 and 3 + 8, so a diverging solver that returns a
    // stray s shows up as a value out of range.
    const auto [lo, hi] = pitchHull (note.pitchPoints);

    // A thousand and one samples across the whole note, including s = 0.5, where the derivative is
    // zero.
    for (int k = 0; k <= 1000; ++k)
    {
        const double v = pitchAt (note, k / 1000.0);
        ASSERT_TRUE (std::isfinite (v) && v >= lo && v <= hi) << "u = " << k / 1000.0 << ": " << v;
    }
}

//==============================================================================
using LaneFn = double (*) (const NoteData&, double);

// A pointer-to-member names the list each evaluator reads, so one table drives both the isolation
// test and the robustness sweep.
struct Lane
{
    const char* name;
    LaneFn fn;
    PointList NoteData::* list;
};

const Lane lanes[] = {
    { "pressure", &pressureAt, &NoteData::pressurePoints },
    { "slide",    &slideAt,    &NoteData::slidePoints },
    { "pan",      &panAt,      &NoteData::panPoints },
};

TEST (NoteDataLanes, EvaluateTheirOwnListOnly)
{
    struct Case
    {
        const char* name;
        PointList points;
        double beat; // the note starts at beat 2 and lasts 2 beats
        double expected;
    };

    // The note runs from beat 2 to 4, so beat 2.5 is fraction 0.25. Lanes hold their first point's
    // value before it (inner at 2.2 gives 0.3), not a ramp from 0 as pitch does. They clamp to
    // 0..1: the overshoot row would give 1.5 − 2 × 0.1 = 1.3 and expects 1.0. Unsorted at 3.4
    // (fraction 0.7) is read in stored order from (0.1, 0.2) to (0.9, 0.4): 0.2 + 0.2 × 0.75 =
    // 0.35.
    const PointList defaults { pt (0.0, 0.0), pt (1.0, 0.0) };
    const PointList ramp { pt (0.0, 0.0), pt (1.0, 1.0) };
    const PointList inner { pt (0.2, 0.3), pt (0.6, 0.9) };
    const PointList unsorted { pt (0.5, 0.9), pt (0.1, 0.2), pt (0.9, 0.4) };

    const Case cases[] = {
        { "empty",                     {},                         3.0, 0.0 },
        { "defaults, start",           defaults,                   2.0, 0.0 },
        { "defaults, middle",          defaults,                   3.3, 0.0 },
        { "defaults, after end",       defaults,                   9.0, 0.0 },
        { "ramp, quarter",             ramp,                       2.5, 0.25 },
        { "ramp, before start",        ramp,                       0.0, 0.0 },
        { "ramp, after end",           ramp,                       5.0, 1.0 },
        { "before first point",        inner,                      2.2, 0.3 },
        { "between points",            inner,                      2.8, 0.6 },
        { "after last point",          inner,                      3.6, 0.9 },
        { "loaded value above 1",      { pt (0.5, 1.7) },          3.0, 1.0 },
        { "loaded value below 0",      { pt (0.5, -0.3) },         3.0, 0.0 },
        { "interpolation overshoot",   { pt (0.0, 1.5), pt (1.0, -0.5) }, 2.2, 1.0 },
        { "interpolation in range",    { pt (0.0, 1.5), pt (1.0, -0.5) }, 3.0, 0.5 },
        { "neighbours closer than 1e-4", { pt (0.3, 0.2), pt (0.30005, 0.9), pt (1.0, 0.9) }, 2.60004, 0.2 },
        { "unsorted, before first",    unsorted,                   2.6, 0.9 },
        { "unsorted, first segment found", unsorted,               3.4, 0.35 },
        { "unsorted, no segment found", { pt (0.1, 0.5), pt (qnan, 0.7), pt (0.9, 0.2) }, 3.0, 0.0 },
    };

    for (const auto& lane : lanes)
        for (const auto& c : cases)
        {
            NoteData note;
            note.startBeat = 2.0;
            note.lengthBeats = 2.0;
            // The pitch list also holds 0.77, so a lane that read pitch by mistake shows up as
            // well.
            note.pitchPoints = { pt (0.0, 0.77) };

            // Other lanes hold a value no case expects.
            for (const auto& other : lanes)
                note.*other.list = { pt (0.0, 0.77), pt (1.0, 0.77) };

            // Replaces only the lane under test, after every lane was given 0.77.
            note.*lane.list = c.points;
            EXPECT_NEAR (lane.fn (note, c.beat), c.expected, 1e-9) << lane.name << ": " << c.name;
        }
}

//==============================================================================
TEST (NoteDataPosition, BeatMapsToAClampedFractionOfTheNote)
{
    struct Case { const char* name; double start, length, beat, expected; };

    const Case cases[] = {
        { "inside",              2.0, 4.0,  3.0,   0.25 },
        { "at start",            2.0, 4.0,  2.0,   0.0 },
        { "at end",              2.0, 4.0,  6.0,   1.0 },
        { "before start",        2.0, 4.0, -1.0,   0.0 },
        { "after end",           2.0, 4.0, 50.0,   1.0 },
        { "NaN beat",            2.0, 4.0,  qnan,   0.0 },
        { "beat -infinity",           2.0, 4.0, -infinity,   0.0 },
        { "beat +infinity",           2.0, 4.0,  infinity,   1.0 },
        // an endless note never leaves its start
        { "infinite length",     2.0, infinity, 1.0e9,  0.0 },
    };

    // Exact comparison: clamped ends must come out as exactly 0 and 1, with NaN and −infinity
    // mapping to 0.
    for (const auto& c : cases)
    {
        NoteData note;
        note.startBeat = c.start;
        note.lengthBeats = c.length;
        EXPECT_EQ (noteFraction (note, c.beat), c.expected) << c.name;
    }
}

//==============================================================================
// Loaded state and files may hold anything. Whatever the stored values,
// evaluation must return: lanes within 0..1, and pitch within the hull of its
// offsets whenever those are finite (times and x offsets may be garbage).
TEST (NoteDataRobustness, AnyStoredValueEvaluatesToADefinedResult)
{
    // huge sits near the largest double, so sums and differences of such times overflow to
    // infinity; tiny is subnormal, so widths built from it underflow when divided.
    const double huge = 1.0e308;
    const double tiny = 1.0e-310;

    const PointList lists[] = {
        { pt (0.1, 0.5), pt (qnan, 0.7), pt (0.9, 0.2) },
        { pt (qnan, 0.5), pt (0.5, 0.7) },
        { pt (0.5, 0.5), pt (qnan, 0.7) },
        { pt (qnan, 0.5) },
        { pt (-infinity, 0.3), pt (infinity, 0.9) },
        { pt (-infinity, 0.3, 0.0, 0.0, 1.0, 0.5), pt (infinity, 0.9, -1.0, 0.1) },
        { pt (-huge, 0.3), pt (huge, 0.9) },
        { pt (-huge, 0.3, 0.0, 0.0, 0.5, 0.2), pt (huge, 0.9, -0.5, 0.2) },
        { pt (-0.5, 0.2), pt (-0.1, 0.4), pt (2.0, 0.6) },
        { pt (0.9, 0.1), pt (0.5, 0.6), pt (0.5, 0.3), pt (0.1, 0.8), pt (0.7, 0.2) },
        { pt (0.4, 0.1, qnan, 0.5, qnan, 0.5), pt (0.6, 0.9, qnan, -0.5, qnan, 0.3) },
        { pt (0.4, 0.1, infinity, 0.5, -infinity, 0.5), pt (0.6, 0.9, -infinity, -0.5, infinity, 0.3) },
        { pt (0.4, 0.1, 0.0, 0.0, huge, 0.5), pt (0.4 + tiny, 0.9, -huge, -0.5) },
        { pt (0.3, 0.4, huge, 0.2), pt (0.6, 0.5, -huge, 0.1, huge, 0.2) },
        { pt (tiny, 0.4, -huge, 0.2), pt (2 * tiny, 0.5) },
        { pt (0.3, huge, 0.0, huge), pt (0.7, -huge, 0.0, 0.0, 0.0, -huge) },
        { pt (0.3, qnan, 0.0, 1.0), pt (0.7, 0.5, -0.1, qnan, 0.1, qnan) },
        { pt (0.3, infinity), pt (0.6, -infinity), pt (0.8, infinity) },
    };

    // 18 lists × 8 lengths × 5 starts × 16 beats give 11 520 notes, each evaluated for pitch and
    // the three lanes.
    const double lengths[] = { 1.0, 0.0, -2.0, qnan, infinity, -infinity, tiny, huge };
    const double starts[] = { 0.0, 3.0, qnan, -huge, huge };
    const double beats[] = { qnan, -infinity, infinity, -huge, huge, -1.0, 0.0, 0.05, 0.3, 0.4, 0.5, 0.6, 0.95, 1.0, 3.5, 4.0 };

    int failures = 0;

    for (size_t li = 0; li < std::size (lists); ++li)
    {
        const auto& list = lists[li];
        const auto [lo, hi] = pitchHull (list);
        // Control values that overflow have no meaningful curve: only require a return.
        const bool finite = allFinite (list) && std::isfinite (lo) && std::isfinite (hi);
        // A relative slack, so rounding at large magnitudes is not counted as leaving the hull.
        const double slack = 1.0e-12 * std::max (std::abs (lo), std::abs (hi));

        for (double length : lengths)
            for (double start : starts)
                for (double beat : beats)
                {
                    NoteData note;
                    note.startBeat = start;
                    note.lengthBeats = length;
                    note.pitchPoints = note.pressurePoints = note.slidePoints = note.panPoints = list;

                    const double pitch = pitchAt (note, beat);
                    // A NaN pitch fails both comparisons, so it counts as a failure whenever the
                    // list is finite.
                    bool ok = ! finite || (pitch >= lo - slack && pitch <= hi + slack);

                    for (const auto& lane : lanes)
                    {
                        const double v = lane.fn (note, beat);
                        // Same for lanes: NaN fails v >= 0, so a lane must return a number in 0..1
                        // for every combination.
                        ok = ok && v >= 0.0 && v <= 1.0;
                    }

                    // Every failure is counted, but only the first five are reported, to keep the
                    // output readable.
                    if (! ok && ++failures <= 5)
                        ADD_FAILURE() << "list " << li << ", start " << start << ", length " << length
                                      << ", beat " << beat << ": pitch " << pitch;
                }
    }

    EXPECT_EQ (failures, 0);
}

TEST (NoteDataRobustness, SortingToleratesNaNTimes)
{
    PointList points;

    // Sixty-four points: indices 3, 10, 17 and so on get NaN times, the others sine-spread times
    // in −2..2; the offset is the index, a distinct label.
    for (int i = 0; i < 64; ++i)
        points.push_back (pt (i % 7 == 3 ? qnan : std::sin (i * 12.9898) * 2.0, (double) i));

    auto sorted = points;
    sortPointsByTime (sorted);

    ASSERT_EQ (sorted.size(), points.size());

    // Same points, each exactly once (the offsets are distinct labels).
    std::vector<double> labels;
    for (const auto& p : sorted)
        labels.push_back (p.pitchOffset);
    std::sort (labels.begin(), labels.end());
    for (size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ (labels[i], (double) i);

    // Non-NaN times must be non-decreasing in sorted order; NaN points may sit anywhere.
    double previous = -infinity;
    for (const auto& p : sorted)
        if (! std::isnan (p.time))
        {
            EXPECT_LE (previous, p.time);
            previous = p.time;
        }
}

TEST (NoteDataPoints, HasHandlesWhenAnyOffsetIsNotExactlyZero)
{
    struct Case { const char* name; PitchPoint p; bool expected; };

    // −0.0 compares equal to 0.0, so negative zeros are not handles, while NaN compares unequal
    // and so counts as one.
    const Case cases[] = {
        { "none",          pt (0.5, 3.0),                          false },
        { "negative zero", pt (0.5, 3.0, -0.0, -0.0, -0.0, -0.0),  false },
        { "in x",          pt (0.5, 3.0, -0.1),                    true },
        { "in y",          pt (0.5, 3.0, 0.0, 1e-300),             true },
        { "out x",         pt (0.5, 3.0, 0.0, 0.0, 0.2),           true },
        { "out y",         pt (0.5, 3.0, 0.0, 0.0, 0.0, -4.0),     true },
        { "NaN",           pt (0.5, 3.0, 0.0, qnan),                true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (hasHandles (c.p), c.expected) << c.name;
}
