/*
 * Tests the lane gestures of the piano roll editor by driving its mouse handlers directly with
 * synthetic events. Each case builds a fresh Rig, which is a note store plus an editor with fixed
 * size and scroll, and adds notes through the store. It then feeds a press, drags and a release
 * through expressionLanePress or lanesPanelPress, then laneDrag and laneUp. Finally it reads the
 * notes back from the store and counts the undo steps the gesture left. The lanes table pairs each
 * expression-lane index with a pointer to the matching point list in NoteData, so one loop can
 * check pan, pressure and slide alike.
 */
#include "core/NoteStore.h"
#include "core/ThemeManager.h"
#include "roll/PianoRollEditor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Points = std::vector<std::pair<double, double>>; // (time, value)

// A roll at 32 pixels per beat and 25.6-pixel rows, lanes panel open: pitch 60's
// row centre (the lane baseline of a straight note) is at y 340, so a lane
// value v lies at 340 - 128 v. The velocity lane spans y 540 (127) to 660 (1).
struct Rig
{
    static constexpr float baseline60 = 340.0f;
    // Five rows of 25.6 pixels, so lane value 0.5 sits 64 pixels above the baseline and value 1
    // sits 128 pixels above it.
    static constexpr float laneHeight = 128.0f;

    // The size, the open lanes panel and scrollY 55 together fix every coordinate the tests use;
    // changing any of them moves the baseline, the lane heights and the velocity lane.
    Rig()
    {
        roll.setSize (1064, 660);
        roll.view.lanesVisible = true;
        roll.view.scrollY = 55.0f;
    }

    // Refreshing after each store change lets the editor see the new note before the next press;
    // without it a press could miss the note.
    int add (int noteNumber, double start, double length)
    {
        const int id = store.createNote (noteNumber, start, length);
        roll.refreshNotesFromStore();
        return id;
    }

    // Takes a prepared note, such as one with preset pressure points, and stores it as given apart
    // from the id the store returns.
    int add (NoteData note)
    {
        const int id = store.addNote (std::move (note));
        roll.refreshNotesFromStore();
        return id;
    }

    // Searches a copy of the store's notes by id; a missing id records a non-fatal failure and
    // returns a default note, so the test can go on and report more.
    NoteData note (int id) const
    {
        for (const auto& n : store.getNotesCopy())
            if (n.id == id)
                return n;

        ADD_FAILURE() << "no note " << id;
        return {};
    }

    // The roll is both the event and originating component, and the mouse-down position and time
    // equal the event's own, so each event looks like a fresh press at that point.
    juce::MouseEvent event (float x, float y, juce::ModifierKeys mods, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), { x, y }, mods,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &roll, &roll, now, { x, y }, now, clicks, false };
    }

    // Undoes until the history is empty and returns the count. Adding notes through the store
    // leaves nothing to undo (the press-away test checks canUndo is false after add), so the count
    // is the gesture's own steps. It empties the history, so tests call it after their last store
    // check.
    int undoSteps()
    {
        int steps = 0;

        for (; store.canUndo(); ++steps)
            store.undo();

        return steps;
    }

    NoteStore store;
    // Declared after the store, so the store is built first and destroyed last while the editor
    // holds its address.
    PianoRollEditor roll { &store };
};

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
// Alt with the left button places a point at the exact pointer time instead of the grid-rounded
// one, as the click-time cases show.
const juce::ModifierKeys leftAltButton (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);

// Pairs an editor lane index with the NoteData member that stores that lane's points, so one test
// body can serve every expression lane.
struct Lane
{
    int activeLane;
    PointList NoteData::* points;
};

// Lane 0 is the pitch lane and is left out, because it is not an expression lane.
const Lane lanes[] = { { 1, &NoteData::panPoints }, { 2, &NoteData::pressurePoints }, { 3, &NoteData::slidePoints } };

// The lane value of each point is read from pitchOffset. ASSERT_EQ only leaves this helper on a
// size mismatch, so the caller goes on after the failure is recorded.
void expectPoints (const PointList& actual, const Points& expected)
{
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR (actual[i].time, expected[i].first, 1.0e-6) << "point " << i;
        EXPECT_NEAR (actual[i].pitchOffset, expected[i].second, 1.0e-4) << "point " << i;
    }
}

// Sets only start, length and pressure points; every other field keeps the NoteData default.
NoteData noteWithPressure (double start, double length, const Points& points)
{
    NoteData n;
    n.startBeat = start;
    n.lengthBeats = length;

    for (auto [t, v] : points)
        n.pressurePoints.push_back ({ t, v });

    return n;
}
} // namespace

//==============================================================================
TEST (LaneGestures, ClickAddsAPointThatFollowsTheDragInEveryLane)
{
    // Each lane gets its own Rig, so no store or undo history carries over between iterations.
    for (const auto& lane : lanes)
    {
        SCOPED_TRACE (lane.activeLane);
        Rig rig;
        // Pitch 60 from beat 4 for two beats: relative time 0.5 is beat 5.
        const int id = rig.add (60, 4.0, 2.0);
        rig.roll.view.activeLane = lane.activeLane;

        // The middle of the note, 2.5 rows above its baseline.
        const float x = rig.roll.beatToX (5.0);
        // y = 340 - 64 is value 0.5 (64 / 128), and beat 5 is time 0.5. The press adds (0.5, 0.5)
        // between the store's default zero end points and makes the note current.
        EXPECT_TRUE (rig.roll.expressionLanePress (rig.event (x, Rig::baseline60 - 64.0f, leftButton)));
        expectPoints (rig.note (id).*lane.points, { { 0, 0 }, { 0.5, 0.5 }, { 1, 0 } });
        EXPECT_EQ (rig.roll.currentNoteId, id);

        // The drag asks for value 1.5 (192 / 128); the expected points show the value is clamped
        // to 1.
        EXPECT_TRUE (rig.roll.laneDrag (rig.event (x, Rig::baseline60 - 64.0f - 128.0f, leftButton)));
        EXPECT_TRUE (rig.roll.laneUp (rig.event (x, Rig::baseline60 - 192.0f, leftButton)));
        // Once laneUp has ended the gesture, further drags are not handled.
        EXPECT_FALSE (rig.roll.laneDrag (rig.event (x, Rig::baseline60, leftButton)));

        const auto n = rig.note (id);
        expectPoints (n.*lane.points, { { 0, 0 }, { 0.5, 1 }, { 1, 0 } });

        // Only the active lane changes; the other two keep their two zero points.
        for (const auto& other : lanes)
            if (other.activeLane != lane.activeLane)
                expectPoints (n.*other.points, { { 0, 0 }, { 1, 0 } });

        // The press that added the point and the drag that moved it undo as a single step.
        EXPECT_EQ (rig.undoSteps(), 1);
    }
}

TEST (LaneGestures, ClickTimeIsGridRoundedAndNeverDuplicatesAPoint)
{
    // At 32 pixels per beat the grid is a whole beat: on a 2-beat note from
    // beat 4 a click snaps to 0, 0.5 or 1. A click landing on an existing point's
    // time gives that point the value instead of adding a twin at the same time.
    struct Case { double beat; bool alt; Points expected; };
    // Traces: beat 5.3 rounds to beat 5, time (5 - 4) / 2 = 0.5, a new point. With alt it stays
    // (5.3 - 4) / 2 = 0.65. Beat 4.3 rounds to 4, time 0, which hits the first point. Beat 5.8
    // rounds to 6, time 1, which hits the last point. Alt at exactly beat 4 also lands on time 0.
    const Case cases[] = {
        { 5.3, false, { { 0, 0 }, { 0.5, 0.5 }, { 1, 0 } } },
        { 5.3, true,  { { 0, 0 }, { 0.65, 0.5 }, { 1, 0 } } },
        { 4.3, false, { { 0, 0.5 }, { 1, 0 } } },
        { 5.8, false, { { 0, 0 }, { 1, 0.5 } } },
        { 4.0, true,  { { 0, 0.5 }, { 1, 0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "beat " << c.beat << (c.alt ? " alt" : ""));
        Rig rig;
        const int id = rig.add (60, 4.0, 2.0);
        rig.roll.view.activeLane = 2;

        rig.roll.expressionLanePress (rig.event (rig.roll.beatToX (c.beat), Rig::baseline60 - 64.0f, c.alt ? leftAltButton : leftButton));
        // The release is at the origin, far from the note; the expected points show it does not
        // change what the press did.
        rig.roll.laneUp (rig.event (0, 0, leftButton));

        expectPoints (rig.note (id).pressurePoints, c.expected);
        EXPECT_EQ (rig.undoSteps(), 1);
    }
}

TEST (LaneGestures, DraggedPointStaysBetweenItsNeighbours)
{
    // Dragging the middle point of three tests clamping against its neighbours and against the
    // value range.
    const Points three { { 0, 0 }, { 0.5, 0.5 }, { 1, 0 } };
    // Loaded data can hold points closer than the 0.001 gap: index 2's bounds
    // cross (0.5005 above 0.4995); below the lower bound it gets the lower, else the upper.
    const Points crowded { { 0, 0 }, { 0.4995, 0.2 }, { 0.5, 0.4 }, { 0.5005, 0.6 }, { 1, 0 } };

    // index is the point grabbed, dragTime and dragValue are where the pointer goes, and time and
    // value are what the point must end at.
    struct Case { Points points; int index; double dragTime; double dragValue; double time; double value; };
    // Traces: point 1 pulled to -0.5 stops at 0 + 0.001 and pushed to 1.5 stops at 1 - 0.001.
    // Values clamp into [0, 1]. The first point dragged to 0.75 stops at 0.5 - 0.001 = 0.499, so
    // it is not pinned to time 0. In crowded data index 2 has lower bound 0.4995 + 0.001 = 0.5005
    // and upper bound 0.5005 - 0.001 = 0.4995.
    const Case cases[] = {
        { three, 1, -0.5, 0.5, 0.001, 0.5 },
        { three, 1, 1.5, 0.5, 0.999, 0.5 },
        { three, 1, 0.25, 2.0, 0.25, 1.0 },
        { three, 1, 0.75, -1.0, 0.75, 0.0 },
        { three, 0, 0.75, 0.25, 0.499, 0.25 },
        { crowded, 2, 0.25, 0.4, 0.5005, 0.4 },
        { crowded, 2, 0.75, 0.4, 0.4995, 0.4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "index " << c.index << " to " << c.dragTime);
        Rig rig;
        const int id = rig.add (noteWithPressure (4.0, 2.0, c.points));
        rig.roll.view.activeLane = 2;

        // The press lands exactly on the grabbed point: x from beat 4 + 2 * time, y from the
        // value.
        const auto& grabbed = c.points[(size_t) c.index];
        const auto yOf = [] (double v) { return Rig::baseline60 - (float) v * Rig::laneHeight; };
        rig.roll.expressionLanePress (rig.event (rig.roll.beatToX (4.0 + 2.0 * grabbed.first), yOf (grabbed.second), leftButton));
        // A press on an existing point starts dragging that point, by its index, instead of adding
        // a new one.
        EXPECT_TRUE (rig.roll.laneDrags[2].dragging);
        EXPECT_EQ (rig.roll.laneDrags[2].pointIndex, c.index);

        // Alt keeps the drag target off the whole-beat grid, so the clamp results are not hidden
        // by rounding.
        rig.roll.laneDrag (rig.event (rig.roll.beatToX (4.0 + 2.0 * c.dragTime), yOf (c.dragValue), leftAltButton));
        rig.roll.laneUp (rig.event (0, 0, leftButton));

        const auto p = rig.note (id).pressurePoints[(size_t) c.index];
        EXPECT_NEAR (p.time, c.time, 1.0e-6);
        EXPECT_NEAR (p.pitchOffset, c.value, 1.0e-4);
        // Dragging never adds or removes points, even when the bounds cross.
        EXPECT_EQ (rig.note (id).pressurePoints.size(), c.points.size());
        EXPECT_EQ (rig.undoSteps(), 1);
    }
}

TEST (LaneGestures, ZeroLengthNoteKeepsFiniteTimes)
{
    // Runs once with grid rounding and once without, since both paths turn x into a time relative
    // to the note's length.
    for (const auto mods : { leftButton, leftAltButton })
    {
        Rig rig;
        // With length 0 every x maps to the same note-relative span, the case that would divide by
        // the length.
        const int id = rig.add (noteWithPressure (4.0, 0.0, { { 0, 0 }, { 1, 0 } }));
        rig.roll.view.activeLane = 2;
        const float x = rig.roll.beatToX (4.0);

        // Both points share one x here; the expected result shows the press takes the first point
        // and the drag sets its value to 0.25 (32 / 128).
        rig.roll.expressionLanePress (rig.event (x, Rig::baseline60 - 64.0f, mods));
        rig.roll.laneDrag (rig.event (x + 50.0f, Rig::baseline60 - 32.0f, mods));
        rig.roll.laneUp (rig.event (0, 0, leftButton));

        const auto points = rig.note (id).pressurePoints;
        ASSERT_EQ (points.size(), 2u);

        for (const auto& p : points)
            EXPECT_TRUE (std::isfinite (p.time) && p.time >= 0.0 && p.time <= 1.0) << p.time;

        EXPECT_NEAR (points[0].pitchOffset, 0.25, 1.0e-4);
    }
}

TEST (LaneGestures, PressAwayFromEveryNoteChangesNothing)
{
    Rig rig;
    const int id = rig.add (60, 4.0, 2.0);
    const auto before = rig.note (id);
    rig.roll.view.activeLane = 1;

    // The press is handled (true) even though it hits no note, but it starts no drag, changes no
    // note and leaves no undo step.
    EXPECT_TRUE (rig.roll.expressionLanePress (rig.event (700.0f, 100.0f, leftButton)));
    EXPECT_FALSE (rig.roll.laneDrags[1].dragging);
    EXPECT_FALSE (rig.roll.laneDrag (rig.event (710.0f, 100.0f, leftButton)));
    EXPECT_EQ (rig.note (id), before);
    EXPECT_FALSE (rig.store.canUndo());

    rig.roll.view.activeLane = 0; // the pitch lane is not an expression lane
    // Returning false leaves the press unhandled by the lane code.
    EXPECT_FALSE (rig.roll.expressionLanePress (rig.event (200.0f, 300.0f, leftButton)));
}

TEST (LaneGestures, RightButtonErasesAllButTheFirstPoint)
{
    const Points five { { 0, 0.5 }, { 0.25, 0.5 }, { 0.5, 0.5 }, { 0.75, 0.5 }, { 1, 0.5 } };
    const float y = Rig::baseline60 - 64.0f;

    // A right press on a point deletes it with its own undo step (never the
    // first point); the drag that follows erases the rest with one more.
    struct Case { double pressTime; int remainingAfterPress; int undoSteps; };
    // pressTime is note-relative, so -1.0 is beat 2, clear of every point. Time 0 is the first
    // point, which the press never deletes, so only the drag's step remains. Time 0.5 deletes a
    // point with its own step, giving two.
    const Case cases[] = {
        { -1.0, 5, 1 }, // off every point
        { 0.0, 5, 1 },
        { 0.5, 4, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pressTime);
        Rig rig;
        const int id = rig.add (noteWithPressure (4.0, 2.0, five));
        rig.roll.view.activeLane = 2;
        rig.roll.currentTool = 2; // any tool

        // Any right press on the lane starts erase mode, whether or not it hit a point.
        EXPECT_TRUE (rig.roll.expressionLanePress (rig.event (rig.roll.beatToX (4.0 + 2.0 * c.pressTime), y, rightButton)));
        EXPECT_EQ (rig.note (id).pressurePoints.size(), (size_t) c.remainingAfterPress);
        EXPECT_TRUE (rig.roll.laneDrags[2].erasing);

        // Sweeping over every point's x erases all it crosses except the first point.
        for (double t : { 0.0, 0.25, 0.5, 0.75, 1.0 })
            EXPECT_TRUE (rig.roll.laneDrag (rig.event (rig.roll.beatToX (4.0 + 2.0 * t), y, rightButton)));

        EXPECT_TRUE (rig.roll.laneUp (rig.event (0, 0, rightButton)));
        EXPECT_FALSE (rig.roll.laneDrags[2].erasing);
        expectPoints (rig.note (id).pressurePoints, { { 0, 0.5 } });

        // The first undo takes back the drag's erasing only, restoring the count left after the
        // press.
        rig.store.undo();
        EXPECT_EQ (rig.note (id).pressurePoints.size(), (size_t) c.remainingAfterPress);
        // The +1 counts the undo already done above.
        EXPECT_EQ (rig.undoSteps() + 1, c.undoSteps);
    }
}

//==============================================================================
TEST (VelocityLane, MappingBetweenHeightAndVelocity)
{
    Rig rig;
    // The lane's 120 pixels cover velocities 1 to 127, which is 126 steps.
    EXPECT_FLOAT_EQ (rig.roll.velocityToY (1), 660.0f);
    EXPECT_FLOAT_EQ (rig.roll.velocityToY (127), 540.0f);

    // y 630: 30 / 120 * 126 + 1 = 32.5, rounded away from zero.
    const std::pair<float, int> cases[] = { { 540.0f, 127 }, { 660.0f, 1 }, { 100.0f, 127 }, { 800.0f, 1 },
                                            { 630.0f, 33 }, { 650.0f, 12 }, { 600.0f, 64 } };

    // More traces: y 650 gives 10 / 120 * 126 + 1 = 11.5, rounded to 12, and y 600 gives 60 / 120
    // * 126 + 1 = 64. y 100 and y 800 lie outside the lane and clamp to 127 and 1.
    for (auto [y, velocity] : cases)
        EXPECT_EQ (rig.roll.yToVelocity (y), velocity) << "y " << y;
}

TEST (VelocityLane, HeaderPressesChooseTheFieldOrToggleThePanel)
{
    // Header top: 516 with the panel open, 636 closed.
    struct Case { bool open; float x, y; int field; bool openAfter; };
    // With the panel open the header starts at y 516. At y 526, x 149 picks field 0 and x 150
    // picks field 1. A press at x 97, or one near the header's top edge (y 519), toggles the panel
    // instead. With the panel closed the header starts at y 636, and y 646 opens it.
    const Case cases[] = {
        { true, 149.0f, 526.0f, 0, true },
        { true, 150.0f, 526.0f, 1, true },
        { true, 206.0f, 536.0f, 1, true },
        { true, 97.0f, 526.0f, 0, false },
        { true, 150.0f, 519.0f, 0, false },
        { false, 150.0f, 646.0f, 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.x << ", " << c.y);
        Rig rig;
        rig.roll.view.lanesVisible = c.open;

        EXPECT_TRUE (rig.roll.lanesPanelPress (rig.event (c.x, c.y, leftButton)));
        EXPECT_EQ (rig.roll.velocityField, c.field);
        EXPECT_EQ (rig.roll.view.lanesVisible, c.openAfter);
        // A header press never starts a velocity stroke.
        EXPECT_FALSE (rig.roll.velocityDrag.dragging);
    }

    Rig rig;
    // y 515 is one pixel above the open header's top, so the press is not taken.
    EXPECT_FALSE (rig.roll.lanesPanelPress (rig.event (300.0f, 515.0f, leftButton)));
}

TEST (VelocityLane, StrokeSetsEveryStemItCrosses)
{
    for (const int field : { 0, 1 })
    {
        SCOPED_TRACE (field);
        Rig rig;
        std::vector<int> ids;

        // Five one-beat notes at beats 1 to 5 give one stem per beat.
        for (int beat = 1; beat <= 5; ++beat)
            ids.push_back (rig.add (60, beat, 1.0));

        // 0 edits the strike velocity and 1 edits the release velocity, as the checks below show.
        rig.roll.velocityField = field;

        // Between two stems, then across all five at the height of velocity 33.
        EXPECT_TRUE (rig.roll.lanesPanelPress (rig.event (88.0f, 630.0f, leftButton)));
        EXPECT_TRUE (rig.roll.velocityDrag.dragging);
        EXPECT_FALSE (rig.store.canUndo());

        for (int beat = 1; beat <= 5; ++beat)
            EXPECT_TRUE (rig.roll.laneDrag (rig.event (rig.roll.beatToX (beat) + 3.0f, 630.0f, leftButton)));

        // noteId follows the last stem crossed and is reset to -1 on release.
        EXPECT_EQ (rig.roll.velocityDrag.noteId, ids.back());
        EXPECT_TRUE (rig.roll.laneUp (rig.event (0, 0, leftButton)));
        EXPECT_FALSE (rig.roll.velocityDrag.dragging);
        EXPECT_EQ (rig.roll.velocityDrag.noteId, -1);

        for (int id : ids)
        {
            const auto n = rig.note (id);
            EXPECT_EQ (field == 0 ? n.velocity : n.releaseVelocity, 33);
            // The other field keeps the store's defaults: release velocity 64 and strike velocity
            // 100.
            EXPECT_EQ (field == 0 ? n.releaseVelocity : n.velocity, field == 0 ? 64 : 100);
        }

        EXPECT_EQ (rig.undoSteps(), 1);
    }
}

TEST (VelocityLane, PressOnAStemSetsItAtOnce)
{
    Rig rig;
    const int id = rig.add (60, 4.0, 1.0);

    // Nine pixels left of the stem still counts as on it, so the press alone sets velocity 64 (y
    // 600).
    rig.roll.lanesPanelPress (rig.event (rig.roll.beatToX (4.0) - 9.0f, 600.0f, leftButton));
    EXPECT_EQ (rig.note (id).velocity, 64);
    EXPECT_EQ (rig.roll.velocityDrag.noteId, id);
    rig.roll.laneUp (rig.event (0, 0, leftButton));
    EXPECT_EQ (rig.undoSteps(), 1);
}

TEST (VelocityLane, HitTestsFollowSelectionAndSharedStarts)
{
    Rig rig;
    const int first = rig.add (60, 4.0, 1.0);
    // Both notes start at beat 4, so they compete for one stem x.
    const int second = rig.add (62, 4.0, 2.0);
    const float x = rig.roll.beatToX (4.0);
    const float handleY = rig.roll.velocityToY (100);

    // The stem at a shared start belongs to the note added first. Its hit range reaches 9 pixels
    // from the start x but not 10.
    EXPECT_EQ (rig.roll.velocityStemAt (x + 9.0f), first);
    EXPECT_EQ (rig.roll.velocityStemAt (x + 10.0f), -1);
    // A handle is hit at 7 pixels across and 11 down, but not at 8 pixels across.
    EXPECT_EQ (rig.roll.velocityHandleAt (x + 7.0f, handleY + 11.0f), first);
    EXPECT_EQ (rig.roll.velocityHandleAt (x + 8.0f, handleY), -1);

    // A selection limits the stems to the selected notes and widens their handles.
    rig.roll.selectedNoteIds = { second };
    EXPECT_EQ (rig.roll.velocityStemAt (x), second);
    // With a selection the handle reaches at least 11 pixels across and 15 down, and the stem goes
    // to the selected note.
    EXPECT_EQ (rig.roll.velocityHandleAt (x + 11.0f, handleY + 15.0f), second);

    rig.roll.view.lanesVisible = false;
    // With the panel closed there are no stems or handles to hit.
    EXPECT_EQ (rig.roll.velocityStemAt (x), -1);
    EXPECT_EQ (rig.roll.velocityHandleAt (x, handleY), -1);
}

TEST (VelocityLane, DrawsHeaderAndStems)
{
    const auto theme = [] (int i) { return juce::Colour (ThemeManager::get().colour (i)); };
    // The header's fixed fill, independent of the theme.
    const auto headerFill = juce::Colour (0xFF0D1117u);

    auto render = [] (PianoRollEditor& roll)
    {
        // The image starts fully transparent, so any pixel the lane does not paint keeps alpha 0.
        juce::Image img (juce::Image::ARGB, roll.getWidth(), roll.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (img);
        roll.paintVelocityLane (g);
        return img;
    };

    auto expectNear = [] (juce::Colour actual, juce::Colour expected)
    {
        // Blending may differ by a step of rounding from the colour arithmetic.
        const juce::uint8 a[] = { actual.getRed(), actual.getGreen(), actual.getBlue(), actual.getAlpha() };
        const juce::uint8 e[] = { expected.getRed(), expected.getGreen(), expected.getBlue(), expected.getAlpha() };

        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR ((int) a[i], (int) e[i], 2) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
    };

    Rig rig;
    rig.add (60, 4.0, 1.0);                           // velocity 100
    const int hidden = rig.add (62, 4.0, 1.0);        // same start: no stem of its own
    rig.store.setNoteVelocity (hidden, 20);
    rig.roll.refreshNotesFromStore();
    // Both notes start at beat 4, so they share this stem x.
    const int stemX = (int) rig.roll.beatToX (4.0);
    const int hiddenY = (int) rig.roll.velocityToY (20);

    {
        rig.roll.view.lanesVisible = false;
        const auto img = render (rig.roll);
        // With the panel closed only the header strip at the bottom (y 636 to 660) is painted.
        EXPECT_EQ (img.getPixelAt (300, 650), headerFill);
        EXPECT_EQ (img.getPixelAt (300, 600).getAlpha(), 0); // nothing above the 24-pixel header
    }

    rig.roll.view.lanesVisible = true;
    auto img = render (rig.roll);
    expectNear (img.getPixelAt (101, 527), headerFill.overlaidWith (theme (2).withAlpha (0.25f))); // "Strike" chosen
    // The unchosen field's button keeps its plain fill.
    EXPECT_EQ (img.getPixelAt (157, 527), juce::Colour (0xFF1E293Bu));
    // At y 610 the stem's grey, at alpha 178, lies over the lane's theme colour.
    expectNear (img.getPixelAt (stemX, 610), theme (1).overlaidWith (juce::Colour (0xFF475569u).withAlpha ((juce::uint8) 178)));
    // The second note at the shared start draws no handle of its own while unselected, so its
    // height shows only the lane colour.
    EXPECT_EQ (img.getPixelAt (stemX + 2, hiddenY), theme (1));

    rig.roll.selectedNoteIds = { hidden };
    img = render (rig.roll);
    // Once selected, that note gets the stem, and its handle is drawn in the highlight colour at
    // its own velocity height.
    EXPECT_EQ (img.getPixelAt (stemX + 2, hiddenY), juce::Colour (0xFF38BDF8u));
}
