// Razor strokes against stacked, curved and short notes: where each is cut.
#include "RollRig.h"

namespace
{
using rolltest::Mods;
constexpr int altLeft = Mods::leftButtonModifier | Mods::altModifier;

struct Razor : public ::testing::Test, public rolltest::RollRig
{
    Razor() { roll.currentTool = 3; }

    // The starts of the pieces of every note, by pitch, in list order.
    std::map<int, std::vector<double>> piecesByPitch()
    {
        std::map<int, std::vector<double>> out;
        for (const auto& n : store.getNotesCopy())
            out[n.noteNumber].push_back (n.startBeat);
        for (auto& [pitch, starts] : out)
            std::sort (starts.begin(), starts.end());
        return out;
    }
};

TEST_F (Razor, EachCrossedNoteIsCutOnceWhereTheStrokeMeetsIt)
{
    using Pieces = std::map<int, std::vector<double>>;
    struct Case
    {
        const char* name;
        double fromBeat; int fromPitch; double fromUp;
        double toBeat; int toPitch; double toUp;
        Pieces expected;
    };

    // Three stacked notes at 60, 61 and 62 from beat 0 to 8, and a short one at 66.
    const Case cases[] = {
        // Falling two rows over two beats: each row is crossed over its own stretch
        // and cut in the middle of it.
        { "diagonal over the stack", 2.0, 62, 0.0, 4.0, 60, 0.0,
          { { 60, { 0.0, 3.75 } }, { 61, { 0.0, 3.0 } }, { 62, { 0.0, 2.25 } }, { 66, { 3.0 } } } },
        { "vertical over the stack", 5.0, 62, 0.9, 5.0, 60, -0.9,
          { { 60, { 0.0, 5.0 } }, { 61, { 0.0, 5.0 } }, { 62, { 0.0, 5.0 } }, { 66, { 3.0 } } } },
        // Along a row and beyond the note: cut in the middle of the overlap.
        { "horizontal beyond a note", 1.0, 66, 0.0, 6.0, 66, 0.0,
          { { 60, { 0.0 } }, { 61, { 0.0 } }, { 62, { 0.0 } }, { 66, { 3.0, 3.5 } } } },
        { "horizontal within a note", 3.2, 66, 0.0, 3.4, 66, 0.0,
          { { 60, { 0.0 } }, { 61, { 0.0 } }, { 62, { 0.0 } }, { 66, { 3.0, 3.3 } } } },
        // 0.04 beat from either end: spared.
        { "near the start", 3.04, 66, 0.45, 3.04, 66, -0.45,
          { { 60, { 0.0 } }, { 61, { 0.0 } }, { 62, { 0.0 } }, { 66, { 3.0 } } } },
        { "near the end", 3.96, 66, 0.45, 3.96, 66, -0.45,
          { { 60, { 0.0 } }, { 61, { 0.0 } }, { 62, { 0.0 } }, { 66, { 3.0 } } } },
        { "between the rows", 1.0, 64, 0.0, 7.0, 64, 0.0,
          { { 60, { 0.0 } }, { 61, { 0.0 } }, { 62, { 0.0 } }, { 66, { 3.0 } } } },
    };

    for (const auto& c : cases)
    {
        store.clearNotes();
        for (int pitch : { 60, 61, 62 })
            addNote (pitch, 0.0, 8.0);
        addNote (66, 3.0, 1.0);

        dragGesture ({ xAt (c.fromBeat), yAt (c.fromPitch, c.fromUp) }, { xAt (c.toBeat), yAt (c.toPitch, c.toUp) }, altLeft);
        const auto pieces = piecesByPitch();
        ASSERT_EQ (pieces.size(), c.expected.size()) << c.name;
        for (const auto& [pitch, starts] : c.expected)
        {
            ASSERT_EQ (pieces.at (pitch).size(), starts.size()) << c.name << " " << pitch;
            for (size_t i = 0; i < starts.size(); ++i)
                EXPECT_NEAR (pieces.at (pitch)[i], starts[i], 1e-3) << c.name << " " << pitch;
        }
    }
}

TEST_F (Razor, CurvedNotesAreCutWhereTheStrokeMeetsTheCurve)
{
    struct Case { const char* name; double fromBeat, fromUp, toBeat, toUp; double cut; };
    // A straight rise from 0 to 4 semitones over beats 0 to 4.
    const Case cases[] = {
        { "level with the middle of the rise", 0.5, 2.0, 5.0, 2.0, 2.0 },
        { "level with a quarter of the rise", 0.5, 1.0, 5.0, 1.0, 1.0 },
        { "vertical through the curve", 3.0, 5.0, 3.0, -1.0, 3.0 },
        { "along the row only, far below the curve's end", 3.0, 0.3, 3.9, 0.3, -1.0 },
    };

    for (const auto& c : cases)
    {
        store.clearNotes();
        addNote (60, 0.0, 4.0, { { 0.0, 0.0 }, { 1.0, 4.0 } });
        dragGesture ({ xAt (c.fromBeat), yAt (60, c.fromUp) }, { xAt (c.toBeat), yAt (60, c.toUp) }, altLeft);

        const auto notes = store.getNotesCopy();
        if (c.cut < 0)
        {
            EXPECT_EQ (notes.size(), 1u) << c.name;
            continue;
        }

        ASSERT_EQ (notes.size(), 2u) << c.name;
        const auto& first = notes[0].startBeat < notes[1].startBeat ? notes[0] : notes[1];
        EXPECT_NEAR (first.lengthBeats, c.cut, 0.1) << c.name; // within a curve sample
    }
}

// The pieces of a cut note are that note: velocities, colours and lanes kept,
// the drawn bezier curve continuous where the stroke cut it.
TEST_F (Razor, PiecesKeepTheNoteAndMeetOnItsCurve)
{
    NoteData n;
    n.noteNumber = 60;
    n.lengthBeats = 4.0;
    n.velocity = 40;
    n.releaseVelocity = 20;
    n.hasCustomColour = true;
    n.colourA = 0xFF112233;
    n.colourB = 0xFF445566;
    n.pitchPoints = { { 0.0, 0.0, 0.0, 0.0, 0.4, 3.0 }, { 1.0, 3.0 } };
    n.pressurePoints = { { 0.0, 0.0 }, { 1.0, 1.0 } };
    store.addNote (n);
    roll.refreshNotesFromStore();

    dragGesture ({ xAt (2.0), yAt (60, 6.0) }, { xAt (2.0), yAt (60, -1.0) }, altLeft);

    auto notes = store.getNotesCopy();
    ASSERT_EQ (notes.size(), 2u);
    std::sort (notes.begin(), notes.end(), [] (const auto& a, const auto& b) { return a.startBeat < b.startBeat; });
    const double cut = notes[1].startBeat;
    n.startBeat = 0.0;

    for (const auto& piece : notes)
    {
        EXPECT_EQ (piece.velocity, 40);
        EXPECT_EQ (piece.releaseVelocity, 20);
        EXPECT_TRUE (piece.hasCustomColour);
        EXPECT_EQ (piece.colourA, 0xFF112233u);
        EXPECT_EQ (piece.colourB, 0xFF445566u);
    }

    // Above the straight line's 1.5 semitones at the middle: the curve's own value.
    EXPECT_GT (pitchAt (n, cut), 1.6);
    EXPECT_DOUBLE_EQ (notes[0].pitchPoints.back().pitchOffset, pitchAt (n, cut));
    EXPECT_DOUBLE_EQ (notes[1].pitchPoints.front().pitchOffset, pitchAt (n, cut));
    EXPECT_DOUBLE_EQ (notes[0].pressurePoints.back().pitchOffset, cut / 4.0);
    EXPECT_DOUBLE_EQ (notes[1].pressurePoints.front().pitchOffset, cut / 4.0);
}

TEST_F (Razor, StrokeEndsSnapAndShortStrokesTakeNoStep)
{
    addNote (60, 0.0, 8.0);

    // Unsnapped press at beat 2.4: the stroke starts on beat 2; with Shift on the row centre.
    const auto from = juce::Point<float> (xAt (2.4), yAt (62) + 5);
    press (from, Mods::leftButtonModifier | Mods::shiftModifier);
    EXPECT_FLOAT_EQ (roll.razor.startX, xAt (2.0));
    EXPECT_FLOAT_EQ (roll.razor.startY, yAt (62));
    drag (xAt (2.4), yAt (58) + 5, Mods::leftButtonModifier);
    EXPECT_FLOAT_EQ (roll.razor.endX, xAt (2.0));
    EXPECT_FLOAT_EQ (roll.razor.endY, yAt (58) + 5);
    release (xAt (2.4), yAt (58) + 5, Mods::leftButtonModifier);
    EXPECT_FALSE (roll.razor.active);
    EXPECT_EQ (store.getNotesCopy().size(), 2u);
    EXPECT_EQ (undoSteps(), 1);

    // 5 pixels: nothing; just over: one step, even with nothing cut.
    for (auto [length, steps] : { std::pair<float, int> { 5.0f, 1 }, { 5.5f, 2 } })
    {
        dragGesture ({ xAt (10.0), yAt (40) }, { xAt (10.0) + length, yAt (40) }, altLeft);
        EXPECT_EQ (undoSteps(), steps) << length;
    }
    EXPECT_EQ (store.getNotesCopy().size(), 2u);
}
} // namespace
