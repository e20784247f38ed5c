/*
 * Tests name pitches with C3 at 60, with or without a cent suffix, and look up each interval's
 * just major, just minor or Pythagorean deviation from equal temperament in cents. They detect a
 * root and a major or minor key and build preview lines, highest note first. Through a NoteStore
 * they apply corrections: notes with no points get a flat two-point curve, existing curves shift
 * as a whole, and tunePointNotes and tunePointMoves move only selected points onto the corrected
 * tempered pitch.
 */
#include "ToolNotes.h"
#include "core/NoteStore.h"
#include "tools/Tuning.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Makes one note per pitch, at beat 0 and one beat long.
std::vector<NoteData> notesOf (std::initializer_list<int> pitches)
{
    std::vector<NoteData> notes;
    for (int p : pitches)
        notes.push_back (makeNote (p));
    return notes;
}

// The cent sign appended to the expected preview lines.
const juce::String cent = juce::String (juce::CharPointer_UTF8 ("\xc2\xa2"));

juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}
} // namespace

TEST (TuningNames, NoteNames)
{
    // The octave is floor(pitch/12) − 2 and the class wraps, so −1 names B in octave −3.
    const std::pair<int, const char*> cases[] = {
        { 60, "C3" }, { 0, "C-2" }, { 127, "G8" }, { 61, "C#3" }, { 57, "A2" },
        { 71, "B3" }, { 72, "C4" }, { -1, "B-3" }, { -12, "C-3" },
    };

    for (const auto& [pitch, name] : cases)
        EXPECT_EQ (noteName (pitch), juce::String (name)) << pitch;

    // The class is taken modulo 12 even for negatives: 22 gives 10, which is A#.
    EXPECT_EQ (pitchClassName (-1), "B");
    EXPECT_EQ (pitchClassName (22), "A#");
}

TEST (TuningNames, NoteNamesWithCents)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();

    // The note plus its offset is rounded to a semitone with halves away from zero, and the
    // remainder becomes whole cents: 60 + 4.3 = 64.3 gives E3 +30, and 0.004 is 0.4 cents, which
    // shows no suffix.
    const struct
    {
        int note;
        double offset;
        const char* text;
    } cases[] = {
        { 60, 0.004, "C3" },
        { 60, 0.12, "C3 +12\xc2\xa2" },
        { 60, -0.5, "C3 -50\xc2\xa2" },          // 59.5 rounds away from zero, to 60
        { 60, 0.5, "C#3 -50\xc2\xa2" },
        { 69, 12.0 - 0.07, "A4 -7\xc2\xa2" },
        { 60, 4.3, "E3 +30\xc2\xa2" },
        { 60, 0.006, "C3 +1\xc2\xa2" },
        { 60, -60.3, "C-2 -30\xc2\xa2" },
        { 60, nan, "C3" },                      // an unusable offset names the note itself
        { 60, 1.0e300, "C3" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (noteNameWithCents (c.note, c.offset), utf8 (c.text)) << c.note << " " << c.offset;

    // The cent sign is U+00A2, two bytes in UTF-8.
    const auto text = noteNameWithCents (60, 0.12);
    // "C3 +12" is six ASCII bytes, and the cent sign adds two more.
    EXPECT_EQ (text.getLastCharacter(), (juce::juce_wchar) 0xa2);
    EXPECT_EQ (text.getNumBytesAsUTF8(), 8u);
}

TEST (TuningTables, IntervalCents)
{
    // Intervals reduce modulo 12, so 16 and −8 both act as 4 and −1 acts as 11, while unknown
    // scale numbers 3 and −1 give 0 cents.
    const struct
    {
        int interval;
        int scale;
        double cents;
    } cases[] = {
        { 0, tuningJustMajor, 0.0 },     { 4, tuningJustMajor, -13.7 },  { 7, tuningJustMajor, 2.0 },
        { 10, tuningJustMajor, 18.2 },   { 10, tuningJustMinor, -17.6 }, { 3, tuningJustMinor, 15.6 },
        { 11, tuningJustMinor, -11.7 },  { 1, tuningPythagorean, -9.8 }, { 6, tuningPythagorean, 11.7 },
        { 11, tuningPythagorean, 9.8 },  { 16, tuningJustMajor, -13.7 }, { -8, tuningJustMajor, -13.7 },
        { -1, tuningPythagorean, 9.8 },  { 4, 3, 0.0 },                  { 4, -1, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (intervalCents (c.interval, c.scale), c.cents) << c.interval << " " << c.scale;

    // Major and minor differ at the minor seventh only.
    for (int i = 0; i < 12; ++i)
    {
        if (i == 10)
            continue;

        EXPECT_EQ (intervalCents (i, tuningJustMajor), intervalCents (i, tuningJustMinor)) << i;
    }
}

TEST (TuningDetection, RootAndKey)
{
    // In every row the detected root is the pitch class of the lowest note, and an empty list
    // gives C major.
    const struct
    {
        std::vector<NoteData> notes;
        int root;
        const char* text;
    } cases[] = {
        { notesOf ({ 60, 64, 67 }), 0, "Detected: C major" },
        { notesOf ({ 64, 57, 60 }), 9, "Detected: A minor" },
        { notesOf ({ 60, 63, 64, 67 }), 0, "Detected: C major" }, // both thirds: major
        { notesOf ({ 62, 65, 69 }), 2, "Detected: D minor" },
        { notesOf ({ 66, 70 }), 6, "Detected: F# major" },         // no third at all: major
        { notesOf ({ 3, 63, 70 }), 3, "Detected: D# major" },
        { {}, 0, "Detected: C major" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (detectTuningRoot (c.notes), c.root);
        EXPECT_EQ (detectedKeyText (c.notes), juce::String (c.text));
    }

    // From root A, C is a minor third, while from root C, E is a major third.
    EXPECT_TRUE (isMinorKey (notesOf ({ 57, 60, 64 }), 9));
    EXPECT_FALSE (isMinorKey (notesOf ({ 57, 60, 64 }), 0));
}

TEST (TuningPreview, LinesAndText)
{
    // A line holds the name, three blanks, the signed cents to one decimal, the cent sign, two
    // blanks and the direction, or "no change" at zero; unknown scale 7 gives zero.
    EXPECT_EQ (tuningPreviewLine (makeNote (64), 0, tuningJustMajor), "E3   -13.7" + cent + "  (flatter)");
    EXPECT_EQ (tuningPreviewLine (makeNote (61), 0, tuningJustMajor), "C#3   +11.7" + cent + "  (sharper)");
    EXPECT_EQ (tuningPreviewLine (makeNote (60), 0, tuningJustMajor), "C3   no change");
    EXPECT_EQ (tuningPreviewLine (makeNote (67), 0, tuningJustMajor), "G3   +2.0" + cent + "  (sharper)");
    EXPECT_EQ (tuningPreviewLine (makeNote (64), 0, 7), "E3   no change");

    const auto shown = notesForTuningPreview (notesOf ({ 60, 67, 64 }));
    ASSERT_EQ (shown.size(), 3u);
    EXPECT_EQ (shown[0].noteNumber, 67);
    EXPECT_EQ (shown[2].noteNumber, 60);

    EXPECT_EQ (tuningPreviewText (shown, 0, tuningJustMajor),
               "G3   +2.0" + cent + "  (sharper)\n"
               "E3   -13.7" + cent + "  (flatter)\n"
               "C3   no change\n");

    // Combo ids 1 to 3 pick the three scales, and id 0 falls back to just major.
    EXPECT_EQ (tuningScaleForComboId (1), tuningJustMajor);
    EXPECT_EQ (tuningScaleForComboId (2), tuningJustMinor);
    EXPECT_EQ (tuningScaleForComboId (3), tuningPythagorean);
    EXPECT_EQ (tuningScaleForComboId (0), tuningJustMajor);
}

// A flat curve is exactly two points, at times 0 and 1, both at the offset and without handles;
// ASSERT_EQ here leaves only this helper.
void expectFlatCurve (const PointList& points, double offset)
{
    ASSERT_EQ (points.size(), 2u);
    EXPECT_EQ (points[0].time, 0.0);
    EXPECT_EQ (points[1].time, 1.0);

    for (const auto& p : points)
    {
        EXPECT_NEAR (p.pitchOffset, offset, 1e-12);
        EXPECT_FALSE (hasHandles (p));
    }
}

class TuningStore : public ::testing::Test
{
protected:
    // Sets points only when some are given, so a note can start with none.
    int add (int pitch, PointList points = {})
    {
        const int id = store.createNote (pitch, 0.0, 1.0);
        if (! points.empty())
            store.setPitchPoints (id, points);
        return id;
    }

    NoteData note (int id) const
    {
        const auto notes = store.getNotesCopy();
        return *findNoteById (notes, id);
    }

    NoteStore store;
};

TEST_F (TuningStore, NotesGetFlatCurvesAtTheirCorrection)
{
    // The root C needs 0 cents and gets no points, while E gets −13.7 cents, which is −0.137
    // semitones.
    const int c = add (60), e = add (64), g = add (67), other = add (71);

    applyJustIntonation (store, { c, e, g }, 0, tuningJustMajor);

    EXPECT_TRUE (note (c).pitchPoints.empty());
    expectFlatCurve (note (e).pitchPoints, -0.137);
    expectFlatCurve (note (g).pitchPoints, 0.02);
    EXPECT_TRUE (note (other).pitchPoints.empty()) << "a note outside the ids stays";
}

TEST_F (TuningStore, ExistingCurvesKeepTheirShapeAndApplyingTwiceAddsTwice)
{
    PitchPoint bent { 0.5, 1.0 };
    bent.handleOutX = 0.1;
    bent.handleOutY = 0.3;
    const int e = add (64, { { 0.0, 0.0 }, bent, { 1.0, -2.0 } });

    // Each call shifts every point by −0.137, so two calls give −0.274, with times and handles
    // kept.
    applyJustIntonation (store, { e }, 0, tuningJustMajor);
    applyJustIntonation (store, { e }, 0, tuningJustMajor);

    const auto points = note (e).pitchPoints;
    ASSERT_EQ (points.size(), 3u);
    EXPECT_NEAR (points[0].pitchOffset, -0.274, 1e-12);
    EXPECT_NEAR (points[1].pitchOffset, 1.0 - 0.274, 1e-12);
    EXPECT_NEAR (points[2].pitchOffset, -2.0 - 0.274, 1e-12);
    EXPECT_DOUBLE_EQ (points[1].time, 0.5);
    EXPECT_DOUBLE_EQ (points[1].handleOutY, 0.3);
}

TEST_F (TuningStore, PointsMoveOntoTheCorrectedTemperedPitch)
{
    // Note 60 bent to 64.3: the points dialog shows E3 and detects E.
    const int bent = add (60, { { 0.0, 0.0 }, { 0.5, 4.3 }, { 1.0, 4.3 } });
    const int untouched = add (67, { { 0.0, 0.0 }, { 1.0, 0.0 } });
    const int plain = add (64);
    const PointPairs pairs { { bent, 1 }, { bent, 7 }, { 99, 0 } };
    const auto before = store.getNotesCopy();

    // One zero-length note is shown per valid selected point, at the point's time; index 7 and
    // note 99 are skipped.
    const auto shown = tunePointNotes (before, pairs);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].noteNumber, 64);
    EXPECT_EQ (shown[0].id, bent);
    EXPECT_DOUBLE_EQ (shown[0].startBeat, 0.5);
    EXPECT_EQ (shown[0].lengthBeats, 0.0);
    EXPECT_EQ (detectTuningRoot (shown), 4);

    const auto moves = tunePointMoves (before, pairs, 0, tuningJustMajor);
    ASSERT_EQ (moves.size(), 1u);
    EXPECT_EQ (moves[0].noteId, bent);
    EXPECT_EQ (moves[0].index, 1);
    EXPECT_DOUBLE_EQ (moves[0].time, 0.5);
    EXPECT_NEAR (moves[0].pitchOffset, 3.863, 1e-12);

    applyPointMoves (store, moves);
    const auto after = note (bent).pitchPoints;
    EXPECT_NEAR (after[1].pitchOffset, 3.863, 1e-12);
    EXPECT_EQ (after[0], before[0].pitchPoints[0]);
    EXPECT_EQ (after[2], before[0].pitchPoints[2]);

    // Notes without a selected point do not move.
    EXPECT_EQ (note (untouched), *findNoteById (before, untouched));
    EXPECT_EQ (note (plain), *findNoteById (before, plain));
}

TEST_F (TuningStore, PointsOfNotesWithoutSelectedPointsNeverMove)
{
    const int a = add (62, { { 0.0, 0.0 }, { 1.0, 2.0 } });
    const int b = add (64, { { 0.0, 0.0 }, { 1.0, 0.0 } });

    // An empty selection produces no moves.
    EXPECT_TRUE (tunePointMoves (store.getNotesCopy(), {}, 0, tuningJustMajor).empty());

    const auto moves = tunePointMoves (store.getNotesCopy(), { { a, 1 } }, 0, tuningJustMajor);
    ASSERT_EQ (moves.size(), 1u);
    EXPECT_EQ (moves[0].noteId, a);
    applyPointMoves (store, moves);
    // The second pass finds 63.863, which rounds to 64 again, so it gives the same value.
    applyPointMoves (store, tunePointMoves (store.getNotesCopy(), { { a, 1 } }, 0, tuningJustMajor));

    EXPECT_EQ (note (b).pitchPoints, (PointList { { 0.0, 0.0 }, { 1.0, 0.0 } }));
    // On the tempered grid the correction does not pile up: 64 stays 64 - 13.7 cents.
    EXPECT_NEAR (note (a).pitchPoints[1].pitchOffset, 2.0 - 0.137, 1e-12);
    EXPECT_EQ (note (a).pitchPoints[0], (PitchPoint { 0.0, 0.0 }));
}
