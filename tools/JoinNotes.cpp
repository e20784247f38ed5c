/*
 * Merges several notes into one whose pitch curve follows them. joinNotes turns each start, end
 * and source pitch point into a timed event and orders them with orderEvents. It then walks them,
 * keeping a stack of sounding notes and the current pitch, adding glide points where the top
 * note's pitch changes and copying the top note's own points, rescaled to the joined span.
 * thinPoints drops crowded points. joinNotesInStore applies the result to a NoteStore inside one
 * batch. Pitches are note-number differences from the earliest note, and curve times are fractions
 * 0..1 of the span.
 */
#include "JoinNotes.h"

#include "core/NoteStore.h"

#include <algorithm>
#include <cmath>

namespace
{
// The numeric order also serves as the first tie-break of the exact-time sort.
enum JoinKind
{
    joinStart = 0,
    joinEnd = 1,
    joinPoint = 2
};

// pitch is relative to the base note number, and pointIndex is -1 for starts and ends.
struct JoinEvent
{
    double time;
    double pitch;
    int kind;
    int noteIndex;
    int pointIndex;
};

// ownPoint marks a point copied from a source note, which thinPoints prefers to a computed one.
struct JoinPoint
{
    PitchPoint point;
    bool ownPoint = false;
};

constexpr double sameTime = 0.001;

// Events are ordered by time, and events within 0.001 beat of each other count
// as simultaneous: starts first, then ends, then pitch points, except that a
// note's own points come before its own end (so its last point, at its end,
// is still taken while the note sounds). A comparator with a tolerance is no
// strict weak order, so the simultaneous groups are formed first: exact time
// order, then runs within 0.001 of the run's first event, each run ordered by
// rank.
void orderEvents (std::vector<JoinEvent>& events)
{
    // The tie-breaks on kind, note and point index make this first pass a total order, so the
    // result is the same on every run.
    std::sort (events.begin(), events.end(), [] (const JoinEvent& a, const JoinEvent& b)
    {
        if (a.time != b.time)
            return a.time < b.time;
        if (a.kind != b.kind)
            return a.kind < b.kind;
        if (a.noteIndex != b.noteIndex)
            return a.noteIndex < b.noteIndex;
        return a.pointIndex < b.pointIndex;
    });

    std::vector<int> endsHere;

    // Groups are anchored at their first event. Events at 1.0000, 1.0008 and 1.0015 split into
    // {1.0000, 1.0008} and {1.0015}, because the third is more than 0.001 from the anchor.
    for (size_t first = 0; first < events.size();)
    {
        size_t last = first + 1;
        while (last < events.size() && events[last].time - events[first].time <= sameTime)
            ++last;

        endsHere.clear();
        for (size_t i = first; i < last; ++i)
            if (events[i].kind == joinEnd)
                endsHere.push_back (events[i].noteIndex);

        // Starts rank 0, points of a note that ends in this group rank 1, ends rank 2, and all
        // other points rank 3.
        auto rank = [&] (const JoinEvent& e)
        {
            if (e.kind == joinStart)
                return 0;
            if (e.kind == joinEnd)
                return 2;
            const bool ownEnd = std::find (endsHere.begin(), endsHere.end(), e.noteIndex) != endsHere.end();
            return ownEnd ? 1 : 3;
        };

        // The sort is stable, so within one rank the exact-time order from the first pass still
        // holds.
        std::stable_sort (events.begin() + (std::ptrdiff_t) first, events.begin() + (std::ptrdiff_t) last,
                          [&] (const JoinEvent& a, const JoinEvent& b) { return rank (a) < rank (b); });
        first = last;
    }
}

// Drops points crowding one another: of two closer than 0.005, a note's own
// point wins over a computed one, else the later one stays.
PointList thinPoints (const std::vector<JoinPoint>& points)
{
    PointList kept;

    // Needs time-sorted input. Own point at 0.500 and computed point at 0.503: the own one is kept
    // and both are consumed. For two computed points, the first is dropped and the second is
    // compared with its next neighbour.
    for (size_t i = 0; i < points.size();)
    {
        const bool crowded = i + 1 < points.size() && points[i + 1].point.time - points[i].point.time < 0.005;

        if (! crowded)
        {
            kept.push_back (points[i].point);
            ++i;
        }
        else if (points[i].ownPoint && ! points[i + 1].ownPoint)
        {
            kept.push_back (points[i].point);
            i += 2;
        }
        else
        {
            ++i;
        }
    }

    return kept;
}
} // namespace

std::optional<JoinedNote> joinNotes (std::vector<NoteData> notes, double glideBeats)
{
    if (notes.size() < 2)
        return std::nullopt;

    // A note without a place in time (from a damaged file) cannot be ordered.
    for (const auto& n : notes)
        if (! std::isfinite (n.startBeat) || ! std::isfinite (n.lengthBeats))
            return std::nullopt;

    // After the sort the front is the earliest start; stability keeps the given order among equal
    // starts, and that decides which note becomes the base.
    std::stable_sort (notes.begin(), notes.end(),
                      [] (const NoteData& a, const NoteData& b) { return a.startBeat < b.startBeat; });

    const int base = notes.front().noteNumber;
    double spanStart = notes.front().startBeat;
    double spanEnd = notes.front().endBeat();

    for (const auto& n : notes)
    {
        spanStart = std::min (spanStart, n.startBeat);
        spanEnd = std::max (spanEnd, n.endBeat());
    }

    const double span = spanEnd - spanStart;

    // A span of zero, for example zero-length notes at one time, gives nothing.
    if (! (span > 0.0) || ! std::isfinite (span) || ! std::isfinite (spanStart))
        return std::nullopt;

    // A negative or NaN glide fails the test and becomes 0.
    const double glide = glideBeats >= 0.0 ? glideBeats : 0.0;
    auto d = [&] (const NoteData& n) { return (double) (n.noteNumber - base); };

    std::vector<JoinEvent> events;

    for (int i = 0; i < (int) notes.size(); ++i)
    {
        const auto& n = notes[(size_t) i];
        events.push_back ({ n.startBeat, d (n), joinStart, i, -1 });
        events.push_back ({ n.endBeat(), d (n), joinEnd, i, -1 });

        for (int j = 0; j < (int) n.pitchPoints.size(); ++j)
        {
            const auto& p = n.pitchPoints[(size_t) j];
            // A point's time is a fraction of its own note's length, so it is converted to beats
            // here.
            const double time = n.startBeat + p.time * n.lengthBeats;

            // A point without a place in time (NaN in a loaded file) cannot join a curve.
            if (std::isfinite (time) && std::isfinite (p.pitchOffset))
                events.push_back ({ time, d (n) + p.pitchOffset, joinPoint, i, j });
        }
    }

    orderEvents (events);

    auto frac = [&] (double t) { return (t - spanStart) / span; };
    // Computed points stay within 0.001..0.999, so they never land on the curve's ends.
    auto inner = [] (double x) { return x < 0.001 ? 0.001 : std::min (x, 0.999); };
    // Scans every event, so a computed point is not placed within 0.05 beat of any note's own
    // point.
    auto nearPoint = [&] (double t)
    {
        return std::any_of (events.begin(), events.end(), [t] (const JoinEvent& e)
                            { return e.kind == joinPoint && std::abs (e.time - t) < 0.05; });
    };

    std::vector<JoinPoint> points;
    auto add = [&] (double time, double pitch) { points.push_back ({ PitchPoint { time, pitch }, false }); };

    // A stack in start order. The most recently started note that still sounds sets the pitch.
    std::vector<int> active;
    double current = notes.front().pitchPoints.empty() ? 0.0 : notes.front().pitchPoints.front().pitchOffset;
    bool first = true;

    for (const auto& e : events)
    {
        const auto& n = notes[(size_t) e.noteIndex];

        if (e.kind == joinStart)
        {
            active.push_back (e.noteIndex);
            const double f = d (n);

            // The first note's pitch is 0 by construction. If that note has no points, one is
            // anchored at fraction 0; otherwise its own points supply the start.
            if (first)
            {
                if (n.pitchPoints.empty())
                {
                    add (frac (e.time), f);
                    current = f;
                }

                first = false;
            }
            else if (std::abs (f - current) > 0.01)
            {
                const double glideStart = std::max (e.time - glide, spanStart);
                const double g = frac (glideStart);

                if (g > 0.001 && g < 0.999 && ! nearPoint (glideStart))
                    add (g, current);

                // When the new note has its own first point within 0.05 beat of its start, that
                // point gives the arrival pitch instead.
                const bool ownPointHere = ! n.pitchPoints.empty()
                    && std::abs (n.startBeat + n.pitchPoints.front().time * n.lengthBeats - e.time) < 0.05;

                if (! ownPointHere)
                    add (inner (frac (e.time)), f);

                current = f;
            }
        }
        else if (e.kind == joinEnd)
        {
            // The ending note is removed wherever it sits in the stack, not only from the top.
            if (auto it = std::find (active.begin(), active.end(), e.noteIndex); it != active.end())
                active.erase (it);

            // The pitch falls back to the most recent note still sounding. In a gap the pitch
            // holds.
            const double f = active.empty() ? current : d (notes[(size_t) active.back()]);

            if (std::abs (f - current) > 0.01 && ! active.empty())
            {
                const double glideStart = std::max (e.time - glide, spanStart);

                if (! nearPoint (glideStart))
                    add (inner (frac (glideStart)), current);

                if (! nearPoint (e.time))
                    add (inner (frac (e.time)), f);

                current = f;
            }
        }
        else if (! active.empty() && active.back() == e.noteIndex)
        {
            auto p = n.pitchPoints[(size_t) e.pointIndex];
            const double scale = n.lengthBeats / span;
            p.time = std::clamp (frac (e.time), 0.0, 1.0);
            p.pitchOffset = e.pitch;
            // Handle X values go from the note's length to the span's. A 0.2 handle on a 1-beat
            // note in a 4-beat span becomes 0.05. Y is in pitch and stays unscaled.
            p.handleInX *= scale;
            p.handleOutX *= scale;
            points.push_back ({ p, true });
            current = e.pitch;
        }
    }

    // The closing point holds the last pitch to the span's end.
    add (1.0, current);

    // thinPoints compares neighbours, so it needs the points in time order.
    std::stable_sort (points.begin(), points.end(), [] (const JoinPoint& a, const JoinPoint& b)
                      { return a.point.time < b.point.time; });

    return JoinedNote { base, spanStart, span, thinPoints (points) };
}

int joinNotesInStore (NoteStore& store, const std::set<int>& ids, double glideBeats)
{
    if (ids.size() < 2)
        return -1;

    store.pushUndoSnapshot();

    std::vector<NoteData> selection;
    // Ids missing from the store are skipped, and if fewer than two notes are found, joinNotes
    // gives nothing.
    for (const auto& n : store.getNotesCopy())
        if (ids.count (n.id) != 0)
            selection.push_back (n);

    const auto joined = joinNotes (selection, glideBeats);

    if (! joined)
        return -1;

    // Playback meets the joined note and its parts' absence together.
    NoteStore::Batch batch (store);

    for (const auto& n : selection)
        store.deleteNote (n.id);

    // Only number, start, length and the pitch curve pass to the new note.
    const int id = store.createNote (joined->noteNumber, joined->startBeat, joined->lengthBeats);
    store.setPitchPoints (id, joined->pitchPoints);
    return id;
}
