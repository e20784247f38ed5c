/*
 * Checks joinNotes, which merges several notes into one note running from the earliest start to
 * the latest end, keyed to the earliest note's pitch, and puts the other pitches into a pitch
 * curve of semitone offsets over normalised time 0..1. It also checks joinNotesInStore, which does
 * the same to notes held in a NoteStore. The case table traces where glides start and land, how
 * overlaps and gaps are handled, and when hold points are left out. Further tests check that each
 * note's own pitch points come across with rescaled handles, that unusable input gives no result,
 * and that near-simultaneous events give one answer whatever the input order. The store tests
 * check that a join replaces the chosen notes with one, leaves other notes alone and undoes in one
 * step.
 */
#include "ToolNotes.h"
#include "core/NoteStore.h"
#include "tools/JoinNotes.h"
#include "tools/PointEdits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// One expected curve point: time as a fraction of the joined span, pitch as an offset from the
// joined note's number.
struct Expected
{
    double time;
    double pitch;
};

// Compares a whole curve point by point within 1e-9; a size mismatch ends this helper before any
// indexing, and the trace names the failing index.
void expectCurve (const PointList& points, std::vector<Expected> expected)
{
    ASSERT_EQ (points.size(), expected.size());

    for (size_t i = 0; i < points.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_NEAR (points[i].time, expected[i].time, 1e-9);
        EXPECT_NEAR (points[i].pitchOffset, expected[i].pitch, 1e-9);
    }
}
} // namespace

TEST (JoinNotes, GlidesBetweenNotes)
{
    // Each case gives the input notes (makeNote takes note number, start beat and length), the
    // glide length in beats, and the expected note number, span and curve.
    const struct
    {
        const char* name;
        std::vector<NoteData> notes;
        double glide;
        int noteNumber;
        double start, length;
        std::vector<Expected> curve;
    } cases[] = {
        { "step up, glide from half a beat before",
          { makeNote (64, 1, 1), makeNote (60, 0, 1) }, 0.5, 60, 0, 2,
          { { 0, 0 }, { 0.25, 0 }, { 0.5, 4 }, { 1, 4 } } },
        { "a glide longer than the span starts at the span start, without a hold point",
          { makeNote (60, 0, 1), makeNote (64, 1, 1) }, 4.0, 60, 0, 2,
          { { 0, 0 }, { 0.5, 4 }, { 1, 4 } } },
        { "equal pitches end to end: flat",
          { makeNote (60, 0, 1), makeNote (60, 1, 1) }, 0.5, 60, 0, 2,
          { { 0, 0 }, { 1, 0 } } },
        { "overlap: up to the inner note and back down when it ends",
          { makeNote (60, 0, 4), makeNote (67, 1, 1) }, 0.5, 60, 0, 4,
          { { 0, 0 }, { 0.125, 0 }, { 0.25, 7 }, { 0.375, 7 }, { 0.5, 0 }, { 1, 0 } } },
        { "the base is the earliest note, even when higher",
          { makeNote (55, 2, 2), makeNote (67, 0, 2) }, 1.0, 67, 0, 4,
          { { 0, 0 }, { 0.25, 0 }, { 0.5, -12 }, { 1, -12 } } },
        { "a gap between the notes holds the last pitch",
          { makeNote (60, 0, 1), makeNote (62, 3, 1) }, 0.5, 60, 0, 4,
          { { 0, 0 }, { 0.625, 0 }, { 0.75, 2 }, { 1, 2 } } },
    };

    // In the gap case the span is 4 beats, so note 62's start at beat 3 is 0.75 and the hold point
    // half a beat earlier is 0.625; offset 0 is held across beats 1 to 3. In the base case note 67
    // starts first, so it is the base and 55 sits at -12.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // In the first case the 0.5-beat glide over a 2-beat span holds at 0.25 and reaches 4 at
        // the join, beat 1 = 0.5. In the overlap case it reaches 7 at beat 1 (0.25), holds until
        // beat 1.5 (0.375) and is back at 0 when the inner note ends at beat 2 (0.5).
        const auto joined = joinNotes (c.notes, c.glide);
        ASSERT_TRUE (joined.has_value());
        EXPECT_EQ (joined->noteNumber, c.noteNumber);
        EXPECT_DOUBLE_EQ (joined->startBeat, c.start);
        EXPECT_DOUBLE_EQ (joined->lengthBeats, c.length);
        expectCurve (joined->pitchPoints, c.curve);
    }
}

TEST (JoinNotes, OwnPointsAreCarriedWithRescaledHandles)
{
    // A bend one semitone up in the middle of note 64, with broken, non-zero handles on both
    // sides.
    PitchPoint bend { 0.5, 1.0 };
    bend.handleInX = -0.2;
    bend.handleInY = 0.4;
    bend.handleOutX = 0.2;
    bend.handleOutY = -0.4;
    bend.handlesBroken = true;

    // Note 64 covers beats 1..2 of a 2-beat span, so its own point at 0.5 lands at 0.75, with
    // offset 4 + 1 = 5.
    const auto joined = joinNotes ({ makeNote (60, 0, 1),
                                     makeNote (64, 1, 1, { { 0.0, 0.0 }, bend, { 1.0, 0.0 } }) },
                                   0.5);
    ASSERT_TRUE (joined.has_value());

    // Note 64's first point stands at the join, so no computed point is added there.
    expectCurve (joined->pitchPoints, { { 0, 0 }, { 0.25, 0 }, { 0.5, 4 }, { 0.75, 5 }, { 1, 4 } });

    // Handle X offsets scale by note length over span, 1 / 2, so -0.2 becomes -0.1; Y offsets are
    // in semitones and stay as they are, and the broken flag is kept.
    const auto& p = joined->pitchPoints[3];
    EXPECT_DOUBLE_EQ (p.handleInX, -0.1);  // a fraction of a one-beat note within two beats
    EXPECT_DOUBLE_EQ (p.handleOutX, 0.1);
    EXPECT_DOUBLE_EQ (p.handleInY, 0.4);
    EXPECT_DOUBLE_EQ (p.handleOutY, -0.4);
    EXPECT_TRUE (p.handlesBroken);
}

TEST (JoinNotes, TheLastNotesOwnEndPointIsKept)
{
    // Note 64 bends up two semitones by its end: the joined note must end there
    // too, not at the pitch before the bend.
    const auto joined = joinNotes ({ makeNote (60, 0, 1), makeNote (64, 1, 1, { { 0.0, 0.0 }, { 1.0, 2.0 } }) },
                                   0.5);
    ASSERT_TRUE (joined.has_value());
    // The own end value of 2 adds to note 64's offset of 4, giving 6 at the span end.
    expectCurve (joined->pitchPoints, { { 0, 0 }, { 0.25, 0 }, { 0.5, 4 }, { 1, 6 } });

    // The same for a note whose end is a whisker off the span end.
    const auto nearEnd = joinNotes ({ makeNote (60, 0, 1, { { 0.0, 0.0 }, { 1.0, -1.0 } }),
                                      makeNote (60, 0.5, 0.5004, { { 0.0, 0.0 }, { 1.0, 3.0 } }) },
                                    0.25);
    // The second note ends 0.0004 beat after the first, at the span end; both notes are pitch 60,
    // so its own end value of 3 is the expected final offset.
    ASSERT_TRUE (nearEnd.has_value());
    EXPECT_NEAR (nearEnd->pitchPoints.back().pitchOffset, 3.0, 1e-12);
}

TEST (JoinNotes, AComputedPointNextToAnOwnPointGivesWay)
{
    // Note 62's own first point lies 0.08 beat after its start (too far to stand
    // in for the glide target) but only 0.004 of the joined length after the
    // computed target at 0.5: the computed one is dropped.
    const auto joined = joinNotes ({ makeNote (60, 0, 10), makeNote (62, 10, 10, { { 0.008, 1.0 }, { 1.0, 1.0 } }) },
                                   1.0);
    ASSERT_TRUE (joined.has_value());
    // The span is 20 beats: the 1-beat glide holds at beat 9 (0.45) and would land at beat 10
    // (0.5). Note 62's own point at 0.008 of its 10 beats sits at beat 10.08 (0.504) with 2 + 1 =
    // 3, and only that point is kept.
    expectCurve (joined->pitchPoints, { { 0, 0 }, { 0.45, 0 }, { 0.504, 3 }, { 1, 3 } });
}

TEST (JoinNotes, NothingForOneNoteOrAnEmptySpan)
{
    // None of these has a span to join: no notes, a single note, two zero-length notes at one
    // beat, or a NaN or infinite start or length.
    EXPECT_FALSE (joinNotes ({}, 0.5).has_value());
    EXPECT_FALSE (joinNotes ({ makeNote (60, 0, 1) }, 0.5).has_value());
    EXPECT_FALSE (joinNotes ({ makeNote (60, 1, 0), makeNote (64, 1, 0) }, 0.5).has_value());
    EXPECT_FALSE (joinNotes ({ makeNote (60, 0, 1), makeNote (64, 1, std::nan ("")) }, 0.5).has_value());
    EXPECT_FALSE (joinNotes ({ makeNote (60, std::nan (""), 1), makeNote (64, 1, 1) }, 0.5).has_value());
    EXPECT_FALSE (joinNotes ({ makeNote (60, 0, 1), makeNote (64, 1, HUGE_VAL) }, 0.5).has_value());
}

TEST (JoinNotes, CrowdedSimultaneousEventsGiveOneOrderWhateverTheInputOrder)
{
    // Starts and ends a fraction of the tolerance apart chain through many
    // "simultaneous" pairs; the result must not depend on the order given.
    std::vector<NoteData> notes;
    // Starts 0.0004 beat apart, with lengths differing by 0.0003, put many starts and ends within
    // a whisker of each other. Pitches step through all twelve offsets from 60 in sevens, and each
    // note bends to its own end value.
    for (int i = 0; i < 40; ++i)
        notes.push_back (makeNote (60 + (i * 7) % 12, i * 0.0004, 0.5 + (i % 3) * 0.0003,
                                   { { 0.0, 0.0 }, { 1.0, (i % 5) * 0.25 } }));

    const auto reference = joinNotes (notes, 0.5);
    ASSERT_TRUE (reference.has_value());

    // Each round rotates by seven and reverses all but the first three, reshuffling the input, and
    // the whole result must still equal the reference.
    for (int round = 0; round < 5; ++round)
    {
        std::rotate (notes.begin(), notes.begin() + 7, notes.end());
        std::reverse (notes.begin() + 3, notes.end());
        const auto joined = joinNotes (notes, 0.5);
        ASSERT_TRUE (joined.has_value());
        EXPECT_EQ (*joined, *reference) << round;
    }

    // Neighbouring points of the result lie at least 0.005 of the span apart.
    for (size_t i = 1; i < reference->pitchPoints.size(); ++i)
        EXPECT_GE (reference->pitchPoints[i].time, reference->pitchPoints[i - 1].time + 0.005);
}

TEST (JoinNotes, StoreJoinIsOneUndoStep)
{
    NoteStore store;
    const int a = store.createNote (60, 0, 1);
    const int b = store.createNote (64, 1, 1);
    const int other = store.createNote (70, 5, 1);
    // a's velocity is set to 20, so the check below shows the joined note gets 100 rather than a's
    // value.
    store.setNoteVelocity (a, 20);
    const auto before = store.getNotesCopy();

    // Returns the joined note's id, or -1 when nothing was joined.
    const int id = joinNotesInStore (store, { a, b }, 0.5);
    ASSERT_GE (id, 0);

    const auto after = store.getNotesCopy();
    // The two joined notes become one, and the note at beat 5 is untouched.
    ASSERT_EQ (after.size(), 2u);
    EXPECT_NE (findNoteById (after, other), nullptr);
    const auto* joined = findNoteById (after, id);
    ASSERT_NE (joined, nullptr);
    EXPECT_EQ (joined->noteNumber, 60);
    EXPECT_EQ (joined->velocity, 100);
    EXPECT_DOUBLE_EQ (joined->lengthBeats, 2.0);
    expectCurve (joined->pitchPoints, { { 0, 0 }, { 0.25, 0 }, { 0.5, 4 }, { 1, 4 } });

    // One undo restores the store exactly, both joined notes included.
    store.undo();
    EXPECT_EQ (store.getNotesCopy(), before);
}

TEST (JoinNotes, StoreJoinOfOneOrVanishedNotes)
{
    NoteStore store;
    const int a = store.createNote (60, 0, 1);

    // A single id joins nothing, and no undo step is recorded.
    EXPECT_EQ (joinNotesInStore (store, { a }, 0.5), -1);
    EXPECT_FALSE (store.canUndo());

    // Ids no longer in the store: nothing joined, but an undo step that changes nothing.
    EXPECT_EQ (joinNotesInStore (store, { 40, 41 }, 0.5), -1);
    EXPECT_TRUE (store.canUndo());
    EXPECT_EQ (store.getNotesCopy().size(), 1u);
}
