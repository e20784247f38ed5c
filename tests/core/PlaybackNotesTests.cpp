// The audio thread's indexes answer exactly what a scan of the whole list in
// list order would, for awkward lists: equal starts, ghosts, starts and
// lengths that are not finite, one far-away note, ids out of order.
#include "core/PlaybackNotes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// inf and qnan build notes whose start or length is not finite. A NaN start fails both comparisons
// in each scan below, so such a note is never reported.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double qnan = std::numeric_limits<double>::quiet_NaN();

// Fills only id, start, length and ghost. Every other NoteData member keeps its default.
NoteData note (int id, double start, double length, bool ghost = false)
{
    NoteData n;
    n.id = id;
    n.startBeat = start;
    n.lengthBeats = length;
    n.ghost = ghost;
    return n;
}

// Reference answer for startingIn. It walks the list in order and returns list positions, not ids,
// of non-ghost notes whose start lies in [from, to). With a zero span, from == to, nothing can
// match.
std::vector<int> scanStarting (const NoteList& notes, double from, double to)
{
    std::vector<int> found;

    for (size_t i = 0; i < notes.size(); ++i)
        if (! notes[i].ghost && from <= notes[i].startBeat && notes[i].startBeat < to)
            found.push_back ((int) i);

    return found;
}

// Reference answer for soundingAt. A note sounds from its start up to, but not including, start +
// length. For example, note (3, 1.0, 0.5) sounds at 1.0 and 1.25 but not at 1.5. A negative length
// never sounds. Start -inf with length inf gives a NaN end, so that note never sounds either.
std::vector<int> scanSounding (const NoteList& notes, double beat)
{
    std::vector<int> found;

    for (size_t i = 0; i < notes.size(); ++i)
        if (! notes[i].ghost && notes[i].startBeat <= beat && beat < notes[i].startBeat + notes[i].lengthBeats)
            found.push_back ((int) i);

    return found;
}

// gtest can compare and print a vector, so the span is copied into one.
std::vector<int> asVector (std::span<const int> s) { return { s.begin(), s.end() }; }

struct ListCase
{
    const char* what;
    NoteList notes;
};

std::vector<ListCase> awkwardLists()
{
    std::vector<ListCase> cases;

    cases.push_back ({ "empty", {} });
    cases.push_back ({ "one note", { note (1, 2.0, 1.0) } });
    cases.push_back ({ "equal starts, later ones first in the list",
                       { note (1, 3.0, 1.0), note (2, 1.0, 4.0), note (3, 1.0, 0.5), note (4, 0.0, 8.0), note (5, 1.0, 1.0) } });
    cases.push_back ({ "ghosts and broken values",
                       { note (1, 0.0, 2.0, true), note (2, qnan, 1.0), note (3, inf, 1.0), note (4, -inf, inf),
                         note (5, 1.0, qnan), note (6, 1.5, inf), note (7, 0.5, -1.0), note (8, 2.0, 1.0) } });
    // Forty notes start at 0.0 to 0.6, cycling every seven, with lengths growing from 0.3 to 2.25.
    // Note 41 sits a million beats away, so one query range never needs to cover both.
    cases.push_back ({ "a cluster and one far note",
                       [] { NoteList l; for (int i = 0; i < 40; ++i) l.push_back (note (i + 1, 0.1 * (i % 7), 0.3 + 0.05 * i));
                            l.push_back (note (41, 1.0e6, 2.0)); return l; }() });

    NoteList dense;
    // 37 shares no factor with 101. The 300 starts therefore visit every quarter-beat position
    // from 0 to 25.0, each two or three times, in shuffled order. Lengths run from 0.25 to 4.25,
    // and ids fall from 300 to 1.
    for (int i = 0; i < 300; ++i)
        dense.push_back (note (300 - i, ((i * 37) % 101) * 0.25, 0.25 + (i % 9) * 0.5)); // ids falling
    cases.push_back ({ "dense, shuffled, ids falling", dense });

    return cases;
}
} // namespace

TEST (PlaybackNotes, IndexesAgreeWithAScanOfTheList)
{
    // The beats sit just before, on and just after note boundaries. They include 25.0, the last
    // dense start, and the far note's start and end at 1.0e6 and 1.0e6 + 1.0.
    const double beats[] = { -2.0, -0.0001, 0.0, 0.05, 0.1, 0.5, 0.9999, 1.0, 1.25, 1.5, 2.0, 2.9, 3.0, 7.5, 12.0,
                             24.9, 25.0, 40.0, 999999.0, 1.0e6, 1.0e6 + 1.0 };
    // A zero span must find nothing. A span of 1e-7 is narrower than any gap between distinct
    // starts in these lists.
    const double spans[] = { 0.0, 1.0e-7, 0.01, 0.25, 1.0, 30.0 };

    for (const auto& c : awkwardLists())
    {
        const PlaybackNotes playback (c.notes);
        // ASSERT stops this test on a size mismatch, because the loop below indexes both lists
        // with the same position.
        ASSERT_EQ (playback.size(), c.notes.size()) << c.what;

        for (size_t i = 0; i < c.notes.size(); ++i)
            EXPECT_EQ (playback[i].id, c.notes[i].id) << c.what << ": list order kept";

        for (const double beat : beats)
        {
            EXPECT_EQ (asVector (playback.soundingAt (beat)), scanSounding (c.notes, beat)) << c.what << " at " << beat;

            for (const double span : spans)
                EXPECT_EQ (asVector (playback.startingIn (beat, beat + span)), scanStarting (c.notes, beat, beat + span))
                    << c.what << " from " << beat << " for " << span;
        }
    }
}

// find returns the list position of a note with the id, or -1. Without a hint, or with a hint
// whose note has another id or lies past the end, it returns the first match. A hint whose note
// has the id is returned even when an earlier note shares it.
TEST (PlaybackNotes, FindsTheFirstNoteWithAnId)
{
    const NoteList notes { note (5, 0.0, 1.0), note (2, 1.0, 1.0), note (9, 2.0, 1.0), note (2, 3.0, 1.0) };
    const PlaybackNotes playback (notes);

    struct Row { int id, hint, expected; };
    const Row rows[] = {
        { 5, -1, 0 }, { 2, -1, 1 }, { 9, -1, 2 }, { 7, -1, -1 },
        { 9, 2, 2 },   // a right hint
        { 9, 0, 2 },   // a wrong hint
        { 9, 99, 2 },  // a hint past the end
        { 2, 3, 3 },   // a hint at a later note with the same id is taken
        { 7, 1, -1 },
    };

    for (const auto& r : rows)
        EXPECT_EQ (playback.find (r.id, r.hint), r.expected) << r.id << " hint " << r.hint;

    // A default-constructed PlaybackNotes holds no notes, and every query answers empty or -1.
    EXPECT_EQ (PlaybackNotes().find (1), -1);
    EXPECT_TRUE (PlaybackNotes().soundingAt (0.0).empty());
    EXPECT_TRUE (PlaybackNotes().startingIn (0.0, 1.0).empty());
}
