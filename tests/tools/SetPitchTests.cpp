/*
 * Tests turn pitch text such as "G#5 +40" into a fractional pitch, where C3 is 60 and cents are
 * hundredths. They check which values may be set, what default text the first selected point gets,
 * and how selected points are moved or deleted in a NoteStore. parsePitchText returns −1 on
 * failure and isSettablePitch then refuses it. setPitchMoves gives one move per valid point, with
 * offset = target − note number, and applySetPitch parses the text and writes the moves as one
 * undo step.
 */
#include "core/NoteStore.h"
#include "tools/SetPitch.h"

#include <gtest/gtest.h>

namespace
{
// Decodes the bytes as UTF-8, so the two-byte cent sign becomes one character.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}
} // namespace

TEST (SetPitchParser, Pitches)
{
    // Pitch is 12 × (octave + 2) + pitch class + cents/100: G#5 +40 gives 12 × 7 + 8 + 0.40 =
    // 92.4, and a bare name takes octave 5, so "C" is 84.
    const struct
    {
        const char* text;
        double pitch;
    } cases[] = {
        { "C3", 60.0 },
        { "G#5 +40", 92.4 },
        { "C4 -20", 71.8 },
        { "C", 84.0 },              // octave 5 by default
        { "c#3", 61.0 },
        { "  D3  ", 62.0 },
        { "Db3", 61.0 },
        { "DB+20", 85.2 },
        { "DBX", 86.0 },            // not a flat: D in octave 5, the rest ignored
        { "Db", 85.0 },
        { "Db 3", 85.0 },           // a blank after the flat ends the name: octave 5
        { "Bb3", 95.0 },            // after B a second B is no flat, and the digit is not read
        { "C-1", 12.0 },
        { "C-2", 0.0 },
        { "C-2 -50", -0.5 },        // negative: refused when applied
        { "C13", 36.0 },            // one octave digit only
        { "G9", 139.0 },
        { "E3 +12\xc2\xa2", 64.12 },
        { "E3 +12", 64.12 },
        { "E3+12", 64.12 },
        { "E3 -", 64.0 },
        { "E3 +12abc", 64.12 },     // a leading number, the rest ignored
        { "E3 x+12", 64.0 },        // cents only right after the name
        { "F-", 89.0 },             // a minus without a digit is no octave
        { "H3", -1.0 },
        { "3C", -1.0 },
        { "", -1.0 },
        { "   ", -1.0 },
        { "C3 +INF", -1.0 },
        { "C3 -inf", -1.0 },
        { "C3 +nan", -1.0 },
        { "C3 +1e999", -1.0 },
        { "C3 +1e2", 61.0 },
        { "C3 +5E-1", 60.005 },
        { "C3 +1.5e+2\xc2\xa2", 61.5 },
        // An exponent the framework's reader would overflow on, not +0.01.
        { "C3 +1e4294967296", -1.0 },
        { "C3 +1e-4294967296", -1.0 },
        { "C3 +1e\xc2\xa2" "4294967296", -1.0 },
        { "C3 +1e002", 61.0 },
    };

    // Cents add hundredths that are not exact in binary, so values are compared within 1e-9.
    for (const auto& c : cases)
        EXPECT_NEAR (parsePitchText (utf8 (c.text)), c.pitch, 1e-9) << c.text;
}

TEST (SetPitchParser, SettableRange)
{
    // Settable pitches run from 0 to maxSetPitch inclusive, so the −1 failure value, infinities
    // and NaN are all refused.
    const std::pair<double, bool> cases[] = {
        { 0.0, true }, { 60.0, true }, { 139.0, true }, { maxSetPitch, true },
        { -0.5, false }, { -1.0, false }, { maxSetPitch + 0.01, false },
        { 1.0e10, false }, { HUGE_VAL, false }, { std::nan (""), false },
    };

    for (const auto& [pitch, ok] : cases)
        EXPECT_EQ (isSettablePitch (pitch), ok) << pitch;
}

class SetPitchStore : public ::testing::Test
{
protected:
    // Note a has two points only 0.0005 apart, at 0.3 and 0.3005, and note b ramps from 0 to −2
    // semitones.
    SetPitchStore()
    {
        a = store.createNote (60, 0, 1);
        store.setPitchPoints (a, { { 0.0, 0.0 }, { 0.3, 0.12 }, { 0.3005, 1.0 }, { 1.0, 0.0 } });
        b = store.createNote (67, 2, 1);
        store.setPitchPoints (b, { { 0.0, 0.0 }, { 1.0, -2.0 } });
    }

    // The id must exist, since the result of findNoteById is dereferenced without a check.
    NoteData note (int id) const
    {
        const auto notes = store.getNotesCopy();
        return *findNoteById (notes, id);
    }

    NoteStore store;
    int a = 0, b = 0;
};

TEST_F (SetPitchStore, DefaultTextNamesTheFirstSelectedPoint)
{
    const auto cache = store.getNotesCopy();

    // Only the first pair counts: point (a, 1) sits at 60 + 0.12, giving "C3 +12¢", and (b, 1)
    // sits at 67 − 2 = 65, giving F3. A bad index, an unknown id or an empty selection falls back
    // to C5, the parser's default octave.
    EXPECT_EQ (setPitchDefaultText (cache, { { a, 1 }, { b, 0 } }), utf8 ("C3 +12\xc2\xa2"));
    EXPECT_EQ (setPitchDefaultText (cache, { { b, 1 } }), "F3");
    EXPECT_EQ (setPitchDefaultText (cache, { { a, 9 } }), "C5");
    EXPECT_EQ (setPitchDefaultText (cache, { { 99, 0 } }), "C5");
    EXPECT_EQ (setPitchDefaultText (cache, {}), "C5");
}

TEST_F (SetPitchStore, SelectedPointsTakeThePitchAtTheirTimes)
{
    const auto cache = store.getNotesCopy();
    // Index 5 of b and note 99 do not exist and are skipped, which leaves three moves; b's move
    // holds 64.12 − 67 = −2.88.
    const PointPairs pairs { { a, 1 }, { a, 2 }, { b, 1 }, { b, 5 }, { 99, 0 } };

    const auto moves = setPitchMoves (cache, pairs, 64.12);
    ASSERT_EQ (moves.size(), 3u);
    EXPECT_EQ (moves[0].noteId, a);
    EXPECT_EQ (moves[0].index, 1);
    EXPECT_DOUBLE_EQ (moves[0].time, 0.3);
    EXPECT_NEAR (moves[2].pitchOffset, 64.12 - 67.0, 1e-12);

    // Surrounding blanks are trimmed, and a's points end at 64.12 − 60 = 4.12 above the note.
    ASSERT_TRUE (applySetPitch (store, cache, pairs, utf8 (" E3 +12\xc2\xa2 ")));

    const auto pa = note (a).pitchPoints;
    EXPECT_DOUBLE_EQ (pa[1].time, 0.2995); // kept 0.001 before its neighbour
    EXPECT_DOUBLE_EQ (pa[2].time, 0.3005);
    EXPECT_NEAR (pa[1].pitchOffset, 4.12, 1e-12);
    EXPECT_NEAR (pa[2].pitchOffset, 4.12, 1e-12);
    EXPECT_EQ (pa[0], (PitchPoint { 0.0, 0.0 }));
    EXPECT_NEAR (note (b).pitchPoints[1].pitchOffset, -2.88, 1e-12);

    store.undo();
    EXPECT_NEAR (note (a).pitchPoints[1].pitchOffset, 0.12, 1e-12);
    EXPECT_FALSE (store.canUndo()) << "one undo step";
}

TEST_F (SetPitchStore, RefusedTextsChangeNothing)
{
    const auto cache = store.getNotesCopy();
    const PointPairs pairs { { a, 1 } };

    // "C3 +1e12" parses to a pitch above maxSetPitch, and the other texts fail to parse and give
    // −1; either way no move is built and nothing is stored.
    for (const char* text : { "H3", "3C", "", "C-2 -50", "C3 +inf", "C3 +1e12", "G9 +1e999", "C3 +NaN" })
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (applySetPitch (store, cache, pairs, text));
        EXPECT_TRUE (setPitchMoves (cache, pairs, parsePitchText (text)).empty());
    }

    EXPECT_EQ (store.getNotesCopy(), cache);
    EXPECT_FALSE (store.canUndo());
}

TEST_F (SetPitchStore, DeletionOrderAndDeletion)
{
    const int c = store.createNote (72, 4, 1);
    store.setPitchPoints (c, { { 0.0, 0.0 }, { 0.5, 1.0 } });

    // Within one note the indices come out highest first, so removing one point does not shift the
    // indices still to be removed.
    EXPECT_EQ (pointDeletionOrder ({ { b, 0 }, { a, 1 }, { a, 3 } }),
               (std::vector<std::pair<int, int>> { { a, 3 }, { a, 1 }, { b, 0 } }));

    // A point with handles and its flag set must survive unchanged when its neighbours are
    // deleted.
    PitchPoint handled { 0.3, 0.12, -0.05, 0.1, 0.05, -0.1, true };
    store.setPitchPoints (a, { { 0.0, 0.0 }, handled, { 0.3005, 1.0 }, { 1.0, 0.0 } });
    const auto before = store.getNotesCopy();

    // Out-of-range index 7 of c and unknown note 99 are ignored, while b loses both of its points.
    deletePitchPoints (store, { { a, 0 }, { a, 2 }, { b, 0 }, { b, 1 }, { c, 7 }, { 99, 0 } });

    EXPECT_EQ (note (a).pitchPoints, (PointList { handled, { 1.0, 0.0 } }));
    EXPECT_TRUE (note (b).pitchPoints.empty());
    EXPECT_EQ (note (c), *findNoteById (before, c));

    // A single undo restores every note touched by the deletion.
    store.undo();
    EXPECT_EQ (store.getNotesCopy(), before);
}
