/*
 * Evaluates a note's pitch curve and its three expression lanes at a beat, and cuts those curves
 * in two when a note is split. A beat first becomes a 0..1 fraction of the note through
 * noteFraction. Lanes are read as straight lines between points, clamped to 0..1. The pitch curve
 * is read in semitones: each segment is a straight line or, where handles are set, a cubic Bézier
 * whose x runs over the segment and whose y is the pitch, and before its first point it rises from
 * an implicit origin at (0, 0). splitPitchCurve cuts the same cubics with de Casteljau's
 * construction, so both halves trace what was drawn.
 */
#include "NoteData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
inline double lerp (double a, double b, double t) noexcept { return a + (b - a) * t; }

// The curve parameter at which a segment's x (0..1, controls x1 and x2)
// reaches s0, by Newton's method.
double bezierParameter (double s0, double x1, double x2) noexcept
{
    // Starting at s = s0 is already the answer when the x controls sit at 1/3 and 2/3, where x(s)
    // = s; eight Newton steps is the cap.
    double s = s0;

    for (int i = 0; i < 8; ++i)
    {
        const double inv = 1.0 - s;
        // x(s) of a cubic whose x runs from 0 to 1, so the x0 term vanishes and the x3 term is
        // just s cubed.
        const double x = 3.0 * inv * inv * s * x1 + 3.0 * inv * s * s * x2 + s * s * s;
        const double f = x - s0;

        if (std::abs (f) < 0.0001)
            break;

        // dx/ds; a near-flat derivative stops the iteration rather than dividing by almost zero.
        const double d = 3.0 * inv * inv * x1 + 6.0 * inv * s * (x2 - x1) + 3.0 * s * s * (1.0 - x2);

        if (std::abs (d) < 0.00001)
            break;

        // The clamp keeps s on the segment when a step overshoots, and turns a NaN step into 0.
        s = clamp01 (s - f / d);
    }

    return s;
}

double evalBezier (double s0, double x1, double x2,
                   double y0, double y1, double y2, double y3) noexcept
{
    // The curve is read as y over x, not over its own parameter: first find the parameter whose x
    // is s0, then take y there.
    const double s = bezierParameter (s0, x1, x2);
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

    // Example: start 4, length 2 and beat 5 give 0.5; beats before or after the note clamp to 0 or
    // 1.
    return clamp01 ((beat - note.startBeat) / note.lengthBeats);
}

double laneValueAt (const PointList& points, double u) noexcept
{
    if (points.empty())
        return 0.0;

    const auto& first = points.front();
    const auto& last = points.back();

    // Outside its points a lane holds its end values, so a single point gives a flat lane.
    if (u <= first.time)
        return clamp01 (first.pitchOffset);

    if (u >= last.time)
        return clamp01 (last.pitchOffset);

    // Linear scan for the segment holding u. Example: points (0.2, 0.4) and (0.6, 0.8) at u = 0.4
    // give w = 0.4, t = 0.5 and a value of 0.6.
    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        const auto& a = points[i];
        const auto& b = points[i + 1];

        if (a.time <= u && u <= b.time)
        {
            const double w = b.time - a.time;

            // Points at nearly the same time would divide by almost zero, so the earlier point's
            // value is used.
            if (w < 0.0001)
                return clamp01 (a.pitchOffset);

            return clamp01 (lerp (a.pitchOffset, b.pitchOffset, (u - a.time) / w));
        }
    }

    // Reached only when no segment holds u, as with unsorted lists or a NaN u, which fails every
    // comparison above.
    return 0.0;
}

double pitchAtFraction (const PointList& points, double u) noexcept
{
    if (points.empty())
        return 0.0;

    const auto& first = points.front();

    // Before the first point the curve runs from pitch 0 at fraction 0 up to that point.
    if (u <= first.time)
    {
        // A first point at nearly time 0 leaves no lead-in to draw.
        if (first.time < 0.0001)
            return first.pitchOffset;

        const double s0 = u / first.time;

        // Example: first point at time 0.5 and pitch 2 with no in-handle; u = 0.25 gives s0 = 0.5
        // and pitch 1.
        if (first.handleInX == 0.0 && first.handleInY == 0.0)
            return s0 * first.pitchOffset;

        // The lead-in has no handle at its start, so its first control sits on the origin. The
        // in-handle's x, an offset back from the point, becomes 1 + handleInX / time in the
        // segment's frame: time 0.5 and handleInX -0.1 give 0.8.
        return evalBezier (s0, 0.0, clamp01 (1.0 + first.handleInX / first.time),
                           0.0, 0.0, first.pitchOffset + first.handleInY, first.pitchOffset);
    }

    // Pitch values are semitone offsets and are not clamped, unlike lane values.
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

        // No handle on either end of the segment gives a straight line, skipping the Newton solve.
        if (a.handleOutX == 0.0 && a.handleOutY == 0.0 && b.handleInX == 0.0 && b.handleInY == 0.0)
            return a.pitchOffset + (b.pitchOffset - a.pitchOffset) * s0;

        // The out-handle's x is measured forward from a and the in-handle's back from b, both as
        // note fractions. Dividing by w puts them in the segment's 0..1 frame, and clamping keeps
        // both x controls inside the segment.
        return evalBezier (s0, clamp01 (a.handleOutX / w), clamp01 (1.0 + b.handleInX / w),
                           a.pitchOffset, a.pitchOffset + a.handleOutY,
                           b.pitchOffset + b.handleInY, b.pitchOffset);
    }

    // As in laneValueAt, reached only when no segment holds u.
    return 0.0;
}

double pitchAt (const NoteData& note, double beat) noexcept
{
    // Each of these four readers converts the beat once and reads one list.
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
    // NaN times therefore sort to the front; std::sort is not stable, so points with equal keys
    // keep no set order.
    std::sort (points.begin(), points.end(),
               [&] (const PitchPoint& a, const PitchPoint& b) { return key (a.time) < key (b.time); });
}

namespace
{
// One cubic segment in its own frame: x runs 0..1 over the segment, y is in
// semitones. Cutting at parameter s gives two cubics that trace it exactly.
struct Cubic
{
    double x[4], y[4];
};

// De Casteljau's construction at parameter s. The three levels of lerps give the left piece's
// controls along one edge of the triangle and the right piece's along the other, and the two
// pieces meet at the curve point mid.
std::pair<Cubic, Cubic> cutCubic (const Cubic& c, double s) noexcept
{
    Cubic left {}, right {};

    auto cutOne = [s] (const double* from, double* toLeft, double* toRight)
    {
        const double q0 = lerp (from[0], from[1], s), q1 = lerp (from[1], from[2], s), q2 = lerp (from[2], from[3], s);
        const double r0 = lerp (q0, q1, s), r1 = lerp (q1, q2, s);
        const double mid = lerp (r0, r1, s);
        toLeft[0] = from[0]; toLeft[1] = q0; toLeft[2] = r0; toLeft[3] = mid;
        toRight[0] = mid; toRight[1] = r1; toRight[2] = q2; toRight[3] = from[3];
    };

    cutOne (c.x, left.x, right.x);
    cutOne (c.y, left.y, right.y);
    return { left, right };
}

// The same test pitchAtFraction uses to choose its straight-line path.
bool segmentIsCurved (const PitchPoint& a, const PitchPoint& b) noexcept
{
    return ! (a.handleOutX == 0.0 && a.handleOutY == 0.0 && b.handleInX == 0.0 && b.handleInY == 0.0);
}
} // namespace

std::pair<PointList, PointList> splitPitchCurve (const PointList& points, double c)
{
    if (points.empty())
        return {};

    // The cut gets the drawn curve's value; where a curved segment is cut, its
    // two pieces get handles that trace the original exactly, so neither half
    // changes shape.
    PitchPoint end { 1.0, pitchAtFraction (points, c) };
    // Both new ends start without handles and gain them below, either from a point at the cut or
    // from cutting a curved segment.
    PitchPoint start { 0.0, end.pitchOffset };
    // Both start as full copies, so the handles of a cut segment's neighbours can be rewritten by
    // index.
    PointList before (points), after (points); // the points as each half will see them (unscaled)
    bool pointAtCut = false;

    // Every point within 0.001 of c counts as at the cut. The first one's in-handle goes to the
    // end, and the last one's out-handle and broken flag go to the start.
    for (const auto& pt : points)
    {
        if (std::abs (pt.time - c) > 0.001)
            continue;

        // A point at the cut is dropped; the cut takes over its handles.
        if (! pointAtCut)
        {
            end.handleInX = pt.handleInX;
            end.handleInY = pt.handleInY;
        }

        start.handleOutX = pt.handleOutX;
        start.handleOutY = pt.handleOutY;
        end.handlesBroken = start.handlesBroken = pt.handlesBroken;
        pointAtCut = true;
    }

    const auto& first = points.front();

    // Here the cut falls inside a curved lead-in, which is cut at the parameter whose x is c / w.
    if (! pointAtCut && c < first.time && first.time >= 0.0001 && (first.handleInX != 0.0 || first.handleInY != 0.0))
    {
        // The lead-in from (0, 0) to the first point.
        const double w = first.time;
        const Cubic whole { { 0.0, 0.0, clamp01 (1.0 + first.handleInX / w), 1.0 },
                            { 0.0, 0.0, first.pitchOffset + first.handleInY, first.pitchOffset } };
        // Handle x values go back to note fractions by multiplying by w. The left piece's first
        // control stays on the origin (0 lerped with 0), so the first half's implicit lead-in
        // matches it with nothing stored.
        const auto [l, r] = cutCubic (whole, bezierParameter (c / w, whole.x[1], whole.x[2]));
        end.handleInX = (l.x[2] - l.x[3]) * w;
        end.handleInY = l.y[2] - l.y[3];
        start.handleOutX = (r.x[1] - r.x[0]) * w;
        start.handleOutY = r.y[1] - r.y[0];
        // after.front() is the original first point; its in-handle now describes the right piece's
        // last control.
        after.front().handleInX = (r.x[2] - 1.0) * w;
        after.front().handleInY = r.y[2] - r.y[3];
    }
    else if (! pointAtCut)
    {
        // Otherwise find the segment holding c. A straight or zero-width segment needs no new
        // handles, and a c past the last point matches no segment, leaving the flat tail.
        for (size_t i = 0; i + 1 < points.size(); ++i)
        {
            const auto& a = points[i];
            const auto& b = points[i + 1];
            const double w = b.time - a.time;

            if (! (a.time <= c && c <= b.time))
                continue;

            if (w >= 0.0001 && segmentIsCurved (a, b))
            {
                const Cubic whole { { 0.0, clamp01 (a.handleOutX / w), clamp01 (1.0 + b.handleInX / w), 1.0 },
                                    { a.pitchOffset, a.pitchOffset + a.handleOutY, b.pitchOffset + b.handleInY, b.pitchOffset } };
                const auto [l, r] = cutCubic (whole, bezierParameter (clamp01 ((c - a.time) / w), whole.x[1], whole.x[2]));
                // The left piece starts at a, so its first x control, measured from 0, becomes
                // point i's out-handle; y stays relative to a's pitch.
                before[i].handleOutX = l.x[1] * w;
                before[i].handleOutY = l.y[1] - l.y[0];
                end.handleInX = (l.x[2] - l.x[3]) * w;
                end.handleInY = l.y[2] - l.y[3];
                start.handleOutX = (r.x[1] - r.x[0]) * w;
                start.handleOutY = r.y[1] - r.y[0];
                after[i + 1].handleInX = (r.x[2] - 1.0) * w;
                after[i + 1].handleInY = r.y[2] - r.y[3];
            }

            break;
        }
    }

    PointList firstHalf, secondHalf;

    // Each kept point is rescaled into its half. Example: with c = 0.25, a point at 0.5 becomes
    // (0.5 - 0.25) / 0.75 = 1/3, and its handle x offsets are divided by 0.75. A NaN time passes
    // neither test and lands in neither half.
    for (size_t i = 0; i < points.size(); ++i)
    {
        const double t = points[i].time;

        if (t < c - 0.001)
        {
            auto pt = before[i];
            pt.time = t / c;
            pt.handleInX /= c;
            pt.handleOutX /= c;
            firstHalf.push_back (pt);
        }
        else if (t > c + 0.001)
        {
            auto pt = after[i];
            pt.time = (t - c) / (1.0 - c);
            pt.handleInX /= (1.0 - c);
            pt.handleOutX /= (1.0 - c);
            secondHalf.push_back (pt);
        }
    }

    // The cut handles were built in whole-note fractions like the others, so they need the same
    // rescaling.
    end.handleInX /= c;
    start.handleOutX /= (1.0 - c);

    // A point within 0.001 of an end would nearly coincide with the cut point added there, so it
    // is dropped.
    std::erase_if (firstHalf, [] (const PitchPoint& pt) { return pt.time >= 0.999; });
    firstHalf.push_back (end);
    std::erase_if (secondHalf, [] (const PitchPoint& pt) { return pt.time <= 0.001; });
    secondHalf.insert (secondHalf.begin(), start);
    sortPointsByTime (firstHalf);
    sortPointsByTime (secondHalf);
    return { std::move (firstHalf), std::move (secondHalf) };
}

std::pair<PointList, PointList> splitLane (const PointList& points, double c)
{
    if (points.empty())
        return {};

    // Lanes have no handles, so the lane's linear value at c simply ends the first half and starts
    // the second. Points within 0.001 of c are dropped; the rest keep their order and are rescaled
    // as in splitPitchCurve.
    const double value = laneValueAt (points, c);
    PointList firstHalf, secondHalf { PitchPoint { 0.0, value } };

    for (auto pt : points)
    {
        if (pt.time < c - 0.001)
        {
            pt.time /= c;
            firstHalf.push_back (pt);
        }
        else if (pt.time > c + 0.001)
        {
            pt.time = (pt.time - c) / (1.0 - c);
            secondHalf.push_back (pt);
        }
    }

    firstHalf.push_back (PitchPoint { 1.0, value });
    return { std::move (firstHalf), std::move (secondHalf) };
}
