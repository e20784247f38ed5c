/*
 * Tests arpeggiate, which turns held source notes into a run of evenly spaced, gated steps, along
 * with arpRateIndex and the arpRates table. Each test builds source notes with makeNote, calls
 * arpeggiate with a step in beats, a note type, a gate fraction, a pattern and a seed, then checks
 * the pitches, start beats and lengths it returns. The cases cover patterns, note types that scale
 * the step, gate limits, cuts at the end of a span, overlapping and separate sources, and inputs
 * that give no notes.
 */
#include "ToolNotes.h"
#include "tools/Arpeggiator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Takes the note by value, so the caller's note is untouched and a changed copy comes back.
NoteData withVelocity (NoteData n, int velocity)
{
    n.velocity = velocity;
    return n;
}

// Keeps output order, so a pattern's sequence can be compared as a plain vector.
std::vector<int> pitchesOf (const std::vector<NoteData>& notes)
{
    std::vector<int> pitches;
    for (const auto& n : notes)
        pitches.push_back (n.noteNumber);
    return pitches;
}

std::vector<NoteData> chordCEG (double length)
{
    // Given out of order: the generator sorts by note number itself.
    return { makeNote (67, 0.0, length), makeNote (60, 0.0, length), makeNote (64, 0.0, length) };
}
} // namespace

TEST (Arpeggiator, OneNoteGivesEvenStepsOfGatedLength)
{
    // A note from beat 3 lasting 2 beats, stepped every 0.5, gives steps at 3, 3.5, 4 and 4.5.
    // Each is 0.5 × 0.8 = 0.4 long and keeps the source velocity.
    const auto out = arpeggiate ({ withVelocity (makeNote (62, 3.0, 2.0), 90) }, 0.5, arpNote, 0.8, arpUp, 42);

    ASSERT_EQ (out.size(), 4u);
    const double starts[] = { 3.0, 3.5, 4.0, 4.5 };

    for (size_t i = 0; i < out.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (out[i].noteNumber, 62);
        EXPECT_EQ (out[i].velocity, 90);
        EXPECT_DOUBLE_EQ (out[i].startBeat, starts[i]);
        EXPECT_DOUBLE_EQ (out[i].lengthBeats, 0.4);
    }
}

TEST (Arpeggiator, OneBarRateOnAShortNoteIsCutAtTheSpanEnd)
{
    // The gated length 4 × 0.8 = 3.2 runs past the note's end at beat 2, so the one step is cut to
    // 2.0.
    const auto out = arpeggiate ({ makeNote (60, 0.0, 2.0) }, 4.0, arpNote, 0.8, arpUp, 42);

    ASSERT_EQ (out.size(), 1u);
    EXPECT_DOUBLE_EQ (out[0].startBeat, 0.0);
    EXPECT_DOUBLE_EQ (out[0].lengthBeats, 2.0);
}

TEST (Arpeggiator, ChordPatterns)
{
    struct Case
    {
        const char* name;
        int pattern;
        int seed;
        std::vector<int> expected;
    };

    // Over three notes U/D goes 60, 64, 67, 64 and then repeats, without playing the top or bottom
    // twice. An unknown pattern such as 9 behaves like Up.
    const Case cases[] = {
        { "Up", arpUp, 42, { 60, 64, 67, 60, 64, 67, 60, 64 } },
        { "Down", arpDown, 42, { 67, 64, 60, 67, 64, 60, 67, 64 } },
        { "U/D", arpUpDown, 42, { 60, 64, 67, 64, 60, 64, 67, 64 } },
        // Raw mt19937 output mod 3: a fixed sequence for a seed on every platform.
        { "Rand 42", arpRandom, 42, { 60, 67, 64, 64, 60, 67, 64, 67 } },
        { "Rand 7", arpRandom, 7, { 60, 64, 64, 67, 64, 60, 67, 67 } },
        { "unknown pattern steps up", 9, 42, { 60, 64, 67, 60, 64, 67, 60, 64 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto out = arpeggiate (chordCEG (4.0), 0.5, arpNote, 0.8, c.pattern, c.seed);
        EXPECT_EQ (pitchesOf (out), c.expected);

        // Start beats follow the step whatever the pattern: eight steps of 0.5 across four beats.
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_DOUBLE_EQ (out[i].startBeat, 0.5 * (double) i);
    }
}

TEST (Arpeggiator, RandomIsRepeatableForASeed)
{
    const auto a = arpeggiate (chordCEG (8.0), 0.25, arpNote, 0.5, arpRandom, 1234);
    const auto b = arpeggiate (chordCEG (8.0), 0.25, arpNote, 0.5, arpRandom, 1234);
    // This only checks that seed -1234 gives a sequence different from seed 1234.
    const auto c = arpeggiate (chordCEG (8.0), 0.25, arpNote, 0.5, arpRandom, -1234);

    EXPECT_EQ (a, b);
    EXPECT_NE (pitchesOf (a), pitchesOf (c));
}

TEST (Arpeggiator, TwoNoteUpDownAlternates)
{
    const auto out = arpeggiate ({ makeNote (64, 0.0, 2.0), makeNote (60, 0.0, 2.0) },
                                 0.5, arpNote, 0.8, arpUpDown, 42);
    EXPECT_EQ (pitchesOf (out), (std::vector<int> { 60, 64, 60, 64 }));
}

TEST (Arpeggiator, NoteTypesChangeTheStepAndTheLength)
{
    struct Case
    {
        int type;
        double step;
        size_t count;
    };

    // On a 6-beat note with rate 1, the dotted step of 1.5 gives starts at 0, 1.5, 3 and 4.5. The
    // triplet step of 2/3 gives 9 steps. Each length is the step × 0.8.
    const Case cases[] = {
        { arpNote, 1.0, 6 },
        { arpDot, 1.5, 4 },
        { arpTrip, 0.6666666666666666, 9 },
        { 7, 1.0, 6 }, // unknown types keep the step
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        const auto out = arpeggiate ({ makeNote (60, 0.0, 6.0) }, 1.0, c.type, 0.8, arpUp, 42);
        ASSERT_EQ (out.size(), c.count);

        for (size_t i = 0; i < out.size(); ++i)
        {
            EXPECT_NEAR (out[i].startBeat, c.step * (double) i, 1e-9);
            EXPECT_NEAR (out[i].lengthBeats, c.step * 0.8, 1e-12);
        }
    }
}

TEST (Arpeggiator, GateLimits)
{
    struct Case
    {
        double step;
        double gate;
        double length;
    };

    // 0.025 is 0.5 × 0.05, so a gate of 0.01 is raised to 0.05. A gate of 3.0 is held to 1.0,
    // giving the full 0.5 step.
    const Case cases[] = {
        { 0.0625, 0.05, 0.01 }, // 0.003125 is raised to the shortest note
        { 0.5, 1.0, 0.5 },
        { 0.5, 0.01, 0.025 },   // below the knob's range: the lowest gate
        { 0.5, 3.0, 0.5 },      // above it: the full step
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gate);
        const auto out = arpeggiate ({ makeNote (60, 0.0, 1.0) }, c.step, arpNote, c.gate, arpUp, 42);
        ASSERT_FALSE (out.empty());
        EXPECT_DOUBLE_EQ (out[0].lengthBeats, c.length);
    }
}

TEST (Arpeggiator, AStepWithUnderAHundredthOfABeatLeftEmitsNothing)
{
    // Steps fall at 0 and 0.5. A third step at 1.0 would have only 0.005 of the note left, so it
    // is dropped.
    const auto out = arpeggiate ({ makeNote (60, 0.0, 1.005) }, 0.5, arpNote, 0.8, arpUp, 42);

    ASSERT_EQ (out.size(), 2u);
    EXPECT_DOUBLE_EQ (out[1].startBeat, 0.5);
}

TEST (Arpeggiator, OverlappingAndSeparateSourceNotes)
{
    // Note 60 ends at beat 2, so from then on only 64 is held and the steps at 2.0 and 2.5 play
    // it.
    const auto overlapping = arpeggiate ({ makeNote (64, 1.0, 2.0), makeNote (60, 0.0, 2.0) },
                                         0.5, arpNote, 0.8, arpUp, 42);
    // The count runs on while one note sounds: at beat 1 it stands at 2.
    EXPECT_EQ (pitchesOf (overlapping), (std::vector<int> { 60, 60, 60, 64, 64, 64 }));

    // Between beats 1 and 2 no note is held and no steps come out. The run picks up again at the
    // second note's start, beat 2.0.
    const auto gap = arpeggiate ({ makeNote (60, 0.0, 1.0), makeNote (64, 2.0, 1.0) },
                                 0.5, arpNote, 0.8, arpUp, 42);
    ASSERT_EQ (gap.size(), 4u);
    EXPECT_EQ (pitchesOf (gap), (std::vector<int> { 60, 60, 64, 64 }));
    EXPECT_DOUBLE_EQ (gap[2].startBeat, 2.0);
}

TEST (Arpeggiator, GeneratedNotesAreFreshPlainNotes)
{
    auto source = withVelocity (makeNote (60, 0.0, 1.0), 77);
    source.id = 12;
    source.pitchPoints = { PitchPoint { 0.0, 1.0 }, PitchPoint { 1.0, 2.0 } };
    source.pressurePoints = { PitchPoint { 0.0, 0.3 } };
    source.hasCustomColour = true;
    source.colourA = source.colourB = 0xff0000ffu;
    source.ghost = true;
    source.releaseVelocity = 10;

    // Only the note number, velocity and timing carry over. The id, pitch and pressure points,
    // colour, ghost flag and release velocity stay at their NoteData defaults.
    const auto out = arpeggiate ({ source }, 0.5, arpNote, 0.8, arpUp, 42);
    ASSERT_EQ (out.size(), 2u);

    NoteData expected;
    expected.noteNumber = 60;
    expected.velocity = 77;
    expected.startBeat = 0.5;
    expected.lengthBeats = 0.4;
    EXPECT_EQ (out[1], expected);
}

TEST (Arpeggiator, EmptyOrInvalidInputGivesNothing)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        const char* name;
        std::vector<NoteData> notes;
        double step;
        double gate;
    };

    // The endless case asks for 1.0e6 / 1.0e-6 = 1.0e12 steps, and arpeggiate returns nothing
    // rather than building them.
    const Case cases[] = {
        { "no notes", {}, 0.5, 0.8 },
        { "zero step", { makeNote (60, 0, 1) }, 0.0, 0.8 },
        { "negative step", { makeNote (60, 0, 1) }, -0.5, 0.8 },
        { "NaN step", { makeNote (60, 0, 1) }, nan, 0.8 },
        { "infinite step", { makeNote (60, 0, 1) }, inf, 0.8 },
        { "NaN gate", { makeNote (60, 0, 1) }, 0.5, nan },
        { "infinite length", { makeNote (60, 0, inf) }, 0.5, 0.8 },
        { "NaN start", { makeNote (60, nan, 1) }, 0.5, 0.8 },
        { "endless run of steps", { makeNote (60, 0, 1.0e6) }, 1.0e-6, 0.8 },
        { "zero length", { makeNote (60, 2, 0) }, 0.5, 0.8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (arpeggiate (c.notes, c.step, arpNote, c.gate, arpUp, 42).empty());
    }
}

TEST (Arpeggiator, RateKnobIndex)
{
    // Values are truncated and held to indices 0 to 6, and NaN maps to 0.
    const std::pair<double, int> cases[] = { { -1.0, 0 }, { 0.0, 0 }, { 3.0, 3 }, { 3.9, 3 },
                                             { 6.0, 6 }, { 40.0, 6 },
                                             { std::numeric_limits<double>::quiet_NaN(), 0 } };

    for (const auto& [value, index] : cases)
        EXPECT_EQ (arpRateIndex (value), index) << value;

    // Index 3 is an eighth note of 0.5 beats, index 0 is one bar, and index 6 is the shortest rate
    // at 0.0625 beats.
    EXPECT_STREQ (arpRates[3].label, "1/8");
    EXPECT_DOUBLE_EQ (arpRates[3].beats, 0.5);
    EXPECT_STREQ (arpRates[0].label, "1 Bar");
    EXPECT_DOUBLE_EQ (arpRates[6].beats, 0.0625);
}
