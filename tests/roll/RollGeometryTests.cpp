#include "core/NoteStore.h"
#include "core/ShutdownTrace.h"
#include "roll/PianoRollEditor.h"
#include "scan/AudioScan.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class RollGeometry : public ::testing::Test
{
protected:
    RollGeometry() { roll.setSize (1064, 660); }

    void addNote (int noteNumber, double start, double length)
    {
        store.createNote (noteNumber, start, length);
        roll.refreshNotesFromStore();
    }

    NoteStore store;
    PianoRollEditor roll { &store };
};
} // namespace

TEST_F (RollGeometry, ScalesAndConversionsAtTheDefaults)
{
    // 32 beats across 1024 grid pixels; 25 rows over 640 pixels.
    EXPECT_FLOAT_EQ (roll.getPixelsPerBeat(), 32.0f);
    EXPECT_FLOAT_EQ (roll.getVisibleBeats(), 32.0f);
    EXPECT_FLOAT_EQ (roll.getVisibleRows(), 25.0f);
    EXPECT_FLOAT_EQ (roll.getRowHeight(), 640.0f / 25.0f);

    EXPECT_FLOAT_EQ (roll.beatToX (0.0), 40.0f);
    EXPECT_FLOAT_EQ (roll.beatToX (4.0), 168.0f);
    EXPECT_DOUBLE_EQ (roll.xToBeat (168.0f), 4.0);
    EXPECT_FLOAT_EQ (roll.pitchToY (72), 20.0f);  // row 55 is at the top
    EXPECT_EQ (roll.yToPitch (20.0f), 72);
    EXPECT_EQ (roll.yToPitch (20.0f + 25.6f * 1.5f), 71);
    EXPECT_FLOAT_EQ (roll.semitonesToPixels (2.0), -51.2f);
    EXPECT_DOUBLE_EQ (roll.pixelsToSemitones (-25.6f), 1.0);

    const auto grid = roll.getGridArea();
    EXPECT_EQ (grid, juce::Rectangle<float> (40.0f, 20.0f, 1024.0f, 616.0f));
    roll.view.lanesVisible = true;
    EXPECT_EQ (roll.getLanesPanelHeight(), 144);
}

TEST_F (RollGeometry, YToPitchStaysWithinMidiRange)
{
    roll.view.scrollY = 0.0f;
    EXPECT_EQ (roll.yToPitch (-500.0f), 127);
    EXPECT_EQ (roll.yToPitch (1.0e9f), 0);
    EXPECT_EQ (roll.yToPitch (std::numeric_limits<float>::quiet_NaN()), 127);
    roll.view.scrollY = 10.0f;
    EXPECT_EQ (roll.yToPitch (5.0f), 118); // the row above the top visible one (117)
}

TEST_F (RollGeometry, TimelineAndLoopLength)
{
    EXPECT_EQ (roll.computeTotalBeats(), 64);
    EXPECT_DOUBLE_EQ (roll.getLoopLengthBeats(), 16.0);

    addNote (60, 26.0, 4.0); // ends at 30
    EXPECT_EQ (roll.computeTotalBeats(), 64);

    addNote (60, 96.0, 4.0); // ends at 100
    EXPECT_EQ (roll.computeTotalBeats(), 132);
    EXPECT_DOUBLE_EQ (roll.getLoopLengthBeats(), 100.0);

    roll.settings.loopEndManual = true; // without a positive end the notes decide
    EXPECT_DOUBLE_EQ (roll.getLoopLengthBeats(), 100.0);
    roll.settings.loopEndBeat = 12.0;
    EXPECT_DOUBLE_EQ (roll.getLoopLengthBeats(), 12.0);

    NoteStore other;
    PianoRollEditor small (&other);
    other.createNote (60, 0.0, 4.01);
    small.refreshNotesFromStore();
    EXPECT_DOUBLE_EQ (small.getLoopLengthBeats(), 8.0);

    // Absurd stored positions keep the timeline finite.
    other.createNote (60, 1.0e300, 1.0);
    small.refreshNotesFromStore();
    EXPECT_GT (small.computeTotalBeats(), 64);
}

TEST_F (RollGeometry, SnappingFollowsTheScale)
{
    struct Case { int width; double beat; bool noSnap; double expected; };
    // 1064 wide: 32 px per beat; 2664: 82 px; 400: 11.25 px.
    const Case cases[] = {
        { 2664, 0.3, false, 0.25 }, { 1064, 0.3, false, 0.0 }, { 400, 0.3, false, 0.0 },
        { 2664, 0.125, false, 0.25 }, { 1064, 2.5, false, 3.0 }, { 400, 6.0, false, 8.0 },
        { 1064, -0.6, true, 0.0 }, { 1064, 1.37, true, 1.37 },
    };

    for (const auto& c : cases)
    {
        roll.setSize (c.width, 660);
        EXPECT_DOUBLE_EQ (roll.snapBeat (c.beat, c.noSnap), c.expected) << c.width << " " << c.beat;
    }
}

TEST_F (RollGeometry, NothingDividesByZeroBeforeLayout)
{
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (40, 20), juce::Point<int> (30, 10) })
    {
        roll.setSize (size.x, size.y);
        EXPECT_GT (roll.getPixelsPerBeat(), 0.0f);
        EXPECT_GT (roll.getRowHeight(), 0.0f);
        EXPECT_TRUE (std::isfinite (roll.xToBeat (100.0f)));
        const int pitch = roll.yToPitch (100.0f);
        EXPECT_GE (pitch, 0);
        EXPECT_LE (pitch, 127);
        EXPECT_TRUE (std::isfinite (roll.snapBeat (3.3, false)));
        roll.autoScrollNearEdges (5.0f, 5.0f);
        EXPECT_TRUE (std::isfinite (roll.view.scrollX) && std::isfinite (roll.view.scrollY));
    }
}

TEST_F (RollGeometry, AutoScrollAndClamping)
{
    roll.view.scrollX = 10.0f;
    roll.view.scrollY = 50.0f;
    roll.autoScrollNearEdges (40.0f, 300.0f); // 60 px into the left margin: full speed
    EXPECT_FLOAT_EQ (roll.view.scrollX, 10.0f - 0.35f);
    roll.autoScrollNearEdges (500.0f, 20.0f);
    EXPECT_FLOAT_EQ (roll.view.scrollY, 50.0f - 0.3f);

    roll.view.scrollX = 1000.0f;
    roll.view.scrollY = -5.0f;
    roll.clampScroll();
    EXPECT_FLOAT_EQ (roll.view.scrollX, 32.0f); // 64 beats, 32 visible
    EXPECT_FLOAT_EQ (roll.view.scrollY, 0.0f);

    roll.view.zoomX = 1.0f;
    roll.clampScroll();
    EXPECT_FLOAT_EQ (roll.view.scrollX, 0.0f); // everything visible
}

TEST_F (RollGeometry, FollowModes)
{
    roll.view.followMode = 1;
    roll.view.isPlaying = true;
    roll.view.playPositionBeats = 0.0;
    roll.applyFollowMode();
    EXPECT_FLOAT_EQ (roll.view.scrollX, -16.0f); // centred, not clamped

    roll.view.isPlaying = false;
    roll.applyFollowMode();
    EXPECT_FLOAT_EQ (roll.view.scrollX, 0.0f);

    addNote (60, 0.0, 4.0);
    store.setPitchPoints (roll.noteCache[0].id, { { 0.0, 12.0 }, { 1.0, 12.0 } });
    roll.refreshNotesFromStore();
    roll.view.followMode = 3;
    roll.view.followedNoteId = roll.noteCache[0].id;
    roll.view.isPlaying = true;
    roll.view.playPositionBeats = 2.0;
    roll.applyFollowMode();
    EXPECT_FLOAT_EQ (roll.view.scrollY, 127.0f - 72.0f - 12.5f);

    roll.view.scrollY = 40.0f;
    roll.view.followedNoteId = 9999; // deleted note: vertical position stays
    roll.applyFollowMode();
    EXPECT_FLOAT_EQ (roll.view.scrollY, 40.0f);
}

TEST (RollHelpers, NoteNamesKeysAndScales)
{
    struct Case { int note; const char* name; bool black; };
    const Case cases[] = { { 60, "C5", false }, { 61, "C#5", true }, { 0, "C0", false }, { 127, "G10", false },
                           { -1, "B-1", false }, { -11, "C#-1", true }, { 70, "A#5", true } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (noteNameWithOctave (c.note), c.name) << c.note;
        EXPECT_EQ (isBlackKey (c.note), c.black) << c.note;
    }

    EXPECT_TRUE (isInScale (62, 0, 0));
    EXPECT_FALSE (isInScale (61, 0, 0));
    EXPECT_TRUE (isInScale (61, 1, 0));  // C# major
    EXPECT_TRUE (isInScale (63, 0, 11)); // blues has the minor third
    EXPECT_EQ (juce::String (getScale (99).name), "Major (Ionian)"); // out-of-range mode from a state
    EXPECT_TRUE (isInScale (-1, 0, 0)); // the B below C0 is in C major
}

TEST (RollLifecycle, CacheCopiesOnlyAfterEditsAndDestructionIsTraced)
{
    NoteStore store;
    {
        PianoRollEditor roll (&store);
        store.createNote (60, 0.0, 1.0);
        roll.refreshNotesFromStore();
        ASSERT_EQ (roll.noteCache.size(), 1u);
        roll.noteCache.clear(); // a stale cache is kept until the store changes
        roll.refreshNotesFromStore();
        EXPECT_TRUE (roll.noteCache.empty());
        store.setNoteVelocity (roll.currentNoteId, 5); // missing id: no edit
        store.createNote (62, 1.0, 1.0);
        roll.refreshNotesFromStore();
        EXPECT_EQ (roll.noteCache.size(), 2u);
    }

    const auto trace = juce::File (getShutdownTracePath()).loadFileAsString();
    const int begin = trace.indexOf ("    ~PianoRollEditor: BEGIN");
    ASSERT_GE (begin, 0);
    EXPECT_GT (trace.indexOf (begin, "    ~PianoRollEditor: END (members destruct now)"), begin);
}

// The timeline covers an audio scan longer than the notes, so the whole scan
// can be scrolled to and drawn.
TEST_F (RollGeometry, TimelineCoversALongScan)
{
    AudioScan scan;
    std::vector<ScanFrame> frames (201);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i].beat = (double) i; // beats 0 to 200
    scan.setFrames (std::move (frames));

    addNote (60, 26.0, 4.0);
    EXPECT_EQ (roll.computeTotalBeats(), 64);
    roll.audioScan = &scan;
    EXPECT_GE (roll.computeTotalBeats(), 200);

    // Scrolled fully right, the scan's end is in view.
    roll.view.totalBeats = roll.computeTotalBeats();
    roll.view.scrollX = 1.0e6f;
    roll.clampScroll();
    EXPECT_LE (roll.beatToX (200.0), (float) roll.getWidth());
    roll.audioScan = nullptr;
}

// A scroll kept on whole pixels moves every row and beat by exactly whole
// pixels, though the float scroll itself lies a little off them: otherwise
// edges a moved image keeps land a 4096th of a pixel from where a new paint
// puts them, and the rasteriser draws some of them a level apart.
TEST_F (RollGeometry, ScrollsOnWholePixelsMovePositionsByWholePixels)
{
    juce::Random random (11);
    int checked = 0;

    for (const float zoom : { 5.12f, 4.6f, 3.3f, 7.3f })
    {
        roll.view.zoomX = zoom / 2.0f;
        roll.view.zoomY = zoom;
        roll.view.scrollX = 0.0f;
        roll.view.scrollY = 0.0f;
        roll.snapScrollToPixels();

        std::vector<float> ys, xs;

        for (int pitch = 0; pitch < 128; ++pitch)
            ys.push_back (roll.pitchToY (pitch));

        for (int beat = 0; beat < 64; ++beat)
            xs.push_back (roll.beatToX (beat * 0.37));

        for (int s = 0; s < 200; ++s)
        {
            roll.view.scrollY = random.nextFloat() * (128.0f - roll.getVisibleRows());
            roll.view.scrollX = random.nextFloat() * 20.0f;
            roll.snapScrollToPixels();

            // Within 2,048 pixels of the corner, where a float holds them.
            const auto held = [] (float a, float b) { return std::abs (a) < 2048.0f && std::abs (b) < 2048.0f; };

            for (int pitch = 0; pitch < 128; ++pitch)
            {
                if (! held (roll.pitchToY (pitch), ys[(size_t) pitch]))
                    continue;

                const double moved = (double) roll.pitchToY (pitch) - (double) ys[(size_t) pitch];
                ASSERT_EQ (moved, std::round (moved)) << "zoom " << zoom << ", scroll " << roll.view.scrollY << ", pitch " << pitch;
            }

            for (int beat = 0; beat < 64; ++beat)
            {
                if (! held (roll.beatToX (beat * 0.37), xs[(size_t) beat]))
                    continue;

                const double moved = (double) roll.beatToX (beat * 0.37) - (double) xs[(size_t) beat];
                ASSERT_EQ (moved, std::round (moved)) << "zoom " << zoom << ", scroll " << roll.view.scrollX << ", beat " << beat;
            }

            ++checked;
        }
    }

    EXPECT_EQ (checked, 800);
}
