// Pitch points and bezier handles by synthetic mouse events through the
// roll's handlers: pencil point drags, the point tool, the middle button,
// double-clicks, right-clicks, Shift-clicks and the box of points.
#include "core/NoteStore.h"
#include "roll/PianoRollEditor.h"
#include "RollRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using namespace rolltest;
// Short aliases for the rig's modifier flags. They are or-ed with a button flag into the press and
// drag modifier arguments.
constexpr int rightButton = Mods::rightButtonModifier;
constexpr int middleButton = Mods::middleButtonModifier;
constexpr int shiftKey = Mods::shiftModifier;
constexpr int ctrlKey = Mods::ctrlModifier;
constexpr int altKey = Mods::altModifier;

// These are the values written to roll.currentTool: 0 is used as the pencil and 1 as the point
// tool.
constexpr int pencil = 0;
constexpr int pointTool = 1;

// Bezier handle offsets relative to their point. X is a fraction of the note's length and y is in
// semitones, as the expected values below show: 32 pixels of a 128-pixel note gives 0.25.
struct Handles { double inX, inY, outX, outY; };

// Builds a pitch point in the aggregate's field order: time, offset, in-handle, out-handle, then
// whether the pair is broken rather than mirrored.
PitchPoint curved (double time, double offset, Handles h, bool broken = false)
{
    return { time, offset, h.inX, h.inY, h.outX, h.outY, broken };
}

// Compares only the time and pitch offset of each point and ignores the handles; times are
// fractions of the note's length.
void expectPoints (const PointList& actual, const std::vector<std::pair<double, double>>& expected, double tolerance = 1.0e-9)
{
    // ASSERT_EQ in a void helper returns from the helper alone, so a size mismatch skips the loop
    // instead of indexing past the end, and the calling test goes on.
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_NEAR (actual[i].time, expected[i].first, tolerance) << "point " << i;
        EXPECT_NEAR (actual[i].pitchOffset, expected[i].second, tolerance) << "point " << i;
    }
}

void expectHandles (const PitchPoint& p, Handles expected)
{
    // Positions pass through single-precision pixels.
    EXPECT_NEAR (p.handleInX, expected.inX, 1.0e-4);
    EXPECT_NEAR (p.handleInY, expected.inY, 1.0e-4);
    EXPECT_NEAR (p.handleOutX, expected.outX, 1.0e-4);
    EXPECT_NEAR (p.handleOutY, expected.outY, 1.0e-4);
}

// Start, middle and end points of a note, all at the note's own pitch.
const PointList threeFlat { { 0.0, 0.0 }, { 0.5, 0.0 }, { 1.0, 0.0 } };
} // namespace

//==============================================================================
TEST (PointGesture, ThePencilDragsPointsAndTheNoteFollowsItsEnds)
{
    // Each case is one pencil drag: which point, the target beat and semitones above row 60, the
    // modifiers held while dragging, and the start, length and normalised points expected after.
    struct Case
    {
        const char* name;
        int index;
        double toBeat, semitonesUp;
        int dragMods;
        double expectedStart, expectedLength;
        std::vector<std::pair<double, double>> expected;
    };

    const Case cases[] = {
        { "middle point up 1.6 rows", 1, 3.0, 1.6, leftButton, 2.0, 2.0, { { 0.0, 0.0 }, { 0.5, 2.0 }, { 1.0, 0.0 } } },
        { "with Ctrl the pitch is free", 1, 3.0, 1.6, leftButton | ctrlKey, 2.0, 2.0, { { 0.0, 0.0 }, { 0.5, 1.6 }, { 1.0, 0.0 } } },
        // The other points keep their beats while the length follows the last one.
        { "last point a beat right", 2, 5.0, 0.0, leftButton, 2.0, 3.0, { { 0.0, 0.0 }, { 1.0 / 3.0, 0.0 }, { 1.0, 0.0 } } },
        { "first point to beat -1", 0, -1.0, 0.0, leftButton, 0.0, 4.0, { { 0.0, 0.0 }, { 0.75, 0.0 }, { 1.0, 0.0 } } },
        { "first point half a beat right", 0, 2.5, 0.0, leftButton | altKey, 2.5, 1.5, { { 0.0, 0.0 }, { 1.0 / 3.0, 0.0 }, { 1.0, 0.0 } } },
    };

    // A fresh rig per case keeps notes and undo history from leaking between cases.
    for (const auto& c : cases)
    {
        RollRig r;
        // The note sits at pitch 60 from beat 2 for 2 beats, so its points lie at beats 2, 3 and
        // 4. Worked example: moving the last point to beat 5 makes the length 3, and the middle
        // point, still at beat 3, becomes time (3 - 2) / 3 = 1/3.
        const int id = r.addNote (60, 2.0, 2.0, threeFlat);

        // The press uses the left button alone, and Ctrl or Alt join only the drag events, so
        // those modifiers count while dragging.
        r.dragGesture (r.pointAt (id, c.index), { r.xAt (c.toBeat), r.yAt (60, c.semitonesUp) }, leftButton, c.dragMods);

        SCOPED_TRACE (c.name);
        const auto n = r.note (id);
        // Dragging the first point to beat -1 yields start 0 and length 4, with the middle point
        // at 3 / 4 = 0.75, so the start stops at beat 0.
        EXPECT_DOUBLE_EQ (n.startBeat, c.expectedStart);
        EXPECT_DOUBLE_EQ (n.lengthBeats, c.expectedLength);
        expectPoints (n.pitchPoints, c.expected, 1.0e-5);
        // Press, drags and release together leave a single undo entry.
        EXPECT_EQ (r.undoSteps(), 1);
    }
}

TEST (PointGesture, SelectedPointsMoveTogetherWithoutPinningEachOther)
{
    RollRig r;
    // Points at beats 0, 2, 3 and 10; point 1 is dragged past point 2's beat.
    const int a = r.addNote (60, 0.0, 10.0, { { 0.0, 0.0 }, { 0.2, 0.0 }, { 0.3, 0.0 }, { 1.0, 0.0 } });
    const int b = r.addNote (64, 12.0, 4.0, threeFlat);
    // The selection is a set of (note id, point index) pairs and here spans two notes.
    r.roll.selectedPoints = { { a, 1 }, { a, 2 }, { b, 1 } };

    // Point 1 moves 4 beats right, past where point 2 was: both move by 0.4.
    r.dragGesture (r.pointAt (a, 1), { r.xAt (6.0), r.yAt (60) });

    // The 4-beat move is 0.4 of note a's 10 beats, and point 2 moves along instead of acting as a
    // limit.
    expectPoints (r.note (a).pitchPoints, { { 0.0, 0.0 }, { 0.6, 0.0 }, { 0.7, 0.0 }, { 1.0, 0.0 } });
    // Note b's middle point moves by the same 0.4 of its own note, from 0.5 to 0.9, not by 4
    // beats.
    expectPoints (r.note (b).pitchPoints, { { 0.0, 0.0 }, { 0.9, 0.0 }, { 1.0, 0.0 } }); // in its own note's units
    EXPECT_EQ (r.undoSteps(), 1);
}

TEST (PointGesture, ThePointToolPullsHandlesOutOfAPoint)
{
    RollRig r;
    r.roll.currentTool = pointTool;
    const int id = r.addNote (60, 0.0, 4.0, threeFlat);
    const auto p = r.pointAt (id, 1); // (104, 340); 128 pixels per note length

    struct Step { float dx, dy; int mods; Handles expected; };
    // X offsets give 32 / 128 = 0.25 of the note. The 10-pixel rise gives 0.390625 semitones,
    // which is 25.6 pixels per semitone.
    const Step steps[] = {
        { 6.0f, 0.0f, leftButton, { 0.0, 0.0, 0.0, 0.0 } },                // under 8 pixels: nothing yet
        { 32.0f, 0.0f, leftButton, { -0.25, 0.0, 0.25, 0.0 } },            // right: the out-handle and its mirror
        { -32.0f, -10.0f, leftButton, { -0.25, 0.390625, 0.25, -0.390625 } }, // left of the point: the in-handle
        { 32.0f, -10.0f, leftButton | shiftKey, { -0.25, 0.0, 0.25, 0.0 } }, // Shift keeps the larger direction
    };

    // A single press before the loop makes all steps one continuous drag, so every offset is
    // measured from the point and each expected state replaces the previous one.
    r.press (p);

    for (const auto& s : steps)
    {
        r.drag ({ p.x + s.dx, p.y + s.dy }, s.mods);
        SCOPED_TRACE (juce::String (s.dx) + ", " + juce::String (s.dy));
        // The handles are read after each drag event, not only at release.
        expectHandles (r.note (id).pitchPoints[1], s.expected);
    }

    // After the release the handles stay mirrored, and the whole gesture is one undo entry.
    r.release ({ p.x + 32.0f, p.y - 10.0f });
    EXPECT_FALSE (r.note (id).pitchPoints[1].handlesBroken);
    EXPECT_EQ (r.undoSteps(), 1);
}

TEST (PointGesture, GrabbedHandlesMoveMirroredOrBrokenByToolAndModifiers)
{
    // Each case gives the tool, the modifiers at press and while dragging, whether the in-handle
    // rather than the out-handle is grabbed, and the handles and broken flag expected.
    struct Case
    {
        const char* name;
        int tool, pressMods, dragMods;
        bool grabIn;
        Handles expected;
        bool broken;
    };

    const Case cases[] = {
        { "pencil: mirrored", pencil, leftButton, leftButton, false, { -0.25, -1.0, 0.25, 1.0 }, false },
        { "pencil with Alt: broken", pencil, leftButton | altKey, leftButton, false, { -0.25, 0.0, 0.25, 1.0 }, true },
        // Ctrl moves the other handle by the opposite of the dragged one's change.
        { "point tool with Ctrl", pointTool, leftButton, leftButton | ctrlKey, false, { -0.25, -1.0, 0.25, 1.0 }, true },
        { "point tool, in-handle", pointTool, leftButton, leftButton, true, { -0.25, 1.0, 0.25, 0.0 }, true },
    };

    for (const auto& c : cases)
    {
        RollRig r;
        r.roll.currentTool = c.tool;
        // The middle point starts with level handles a quarter of the note to either side.
        const int id = r.addNote (60, 0.0, 4.0, { { 0.0, 0.0 }, curved (0.5, 0.0, { -0.25, 0.0, 0.25, 0.0 }), { 1.0, 0.0 } });
        const auto grab = r.handleAt (id, 1, c.grabIn);

        // Moving up one row height raises the grabbed handle by exactly 1 semitone. Alt counts at
        // the press, Ctrl during the drag.
        r.dragGesture (grab, { grab.x, grab.y - r.roll.getRowHeight() }, c.pressMods, c.dragMods);

        SCOPED_TRACE (c.name);
        expectHandles (r.note (id).pitchPoints[1], c.expected);
        // The point tool breaks the pair even without Ctrl: grabbing the in-handle moves only it,
        // to y 1, and leaves the out-handle level.
        EXPECT_EQ (r.note (id).pitchPoints[1].handlesBroken, c.broken);
        EXPECT_EQ (r.undoSteps(), 1);
    }
}

TEST (PointGesture, AClickOnACurvedPointOrAHandleMakesACorner)
{
    // Each case gives the tool and button, whether the middle point has handles, and whether the
    // click lands on its out-handle instead of the point.
    struct Case
    {
        const char* name;
        int tool, mods;
        bool curvedPoint, onHandle;
        int undoSteps; // the press's own entry, then the clearing's
    };

    const Case cases[] = {
        { "point tool on a curved point", pointTool, leftButton, true, false, 2 },
        { "point tool on a corner", pointTool, leftButton, false, false, 1 },
        { "pencil on a curved point", pencil, leftButton, true, false, 2 },
        { "pencil on a corner", pencil, leftButton, false, false, 1 },
        { "pencil on a handle", pencil, leftButton, true, true, 2 },
        { "middle button on a curved point", pencil, middleButton, true, false, 2 },
    };

    // Symmetric handles: the in-handle is 0.5 semitone up and the out-handle 0.5 down.
    const PitchPoint curvedMiddle = curved (0.5, 0.0, { -0.25, 0.5, 0.25, -0.5 });

    for (const auto& c : cases)
    {
        RollRig r;
        r.roll.currentTool = c.tool;
        const PitchPoint middle = c.curvedPoint ? curvedMiddle : PitchPoint { 0.5, 0.0 };
        const int id = r.addNote (60, 0.0, 4.0, { { 0.0, 0.0 }, middle, { 1.0, 0.0 } });

        // A click is a press and release at one spot, so no drag distance is crossed.
        r.click (c.onHandle ? r.handleAt (id, 1, false) : r.pointAt (id, 1), c.mods);

        SCOPED_TRACE (c.name);
        // Every case ends with a corner, whether or not the point had handles before.
        EXPECT_FALSE (hasHandles (r.note (id).pitchPoints[1]));
        EXPECT_EQ (r.undoSteps(), c.undoSteps);
        // Undo reverts only the newest entry. In the curved cases that entry is the clearing, so
        // one step restores the handles; a corner equals middle either way.
        r.store.undo();
        EXPECT_EQ (r.note (id).pitchPoints[1], middle); // one undo brings the curve back
    }
}

TEST (PointGesture, AHandleReleaseIsMeasuredFromWhereTheHandleWasGrabbed)
{
    RollRig r;
    r.roll.currentTool = pointTool;
    // The out-handle lies 32 pixels right of point 1 and one row above it.
    const int id = r.addNote (60, 0.0, 4.0, { { 0.0, 0.0 }, curved (0.5, 0.0, { -0.25, -1.0, 0.25, 1.0 }), { 1.0, 0.0 } });

    // A click on point 0 leaves its press position behind.
    const auto firstPoint = r.pointAt (id, 0);
    // Point 0 is a corner at x 40, and clicking it leaves point 1 untouched.
    r.click (firstPoint);
    EXPECT_EQ (r.note (id).pitchPoints[1], curved (0.5, 0.0, { -0.25, -1.0, 0.25, 1.0 }));

    // A handle dragged to just beside that spot is a drag, not a click.
    const juce::Point<float> nearFirst (firstPoint.x + 1.0f, firstPoint.y + 1.0f);
    // The release lands one pixel from point 0's press spot. It still has to count as a drag,
    // which holds only if distance is measured from where the handle was grabbed.
    r.dragGesture (r.handleAt (id, 1, false), nearFirst);
    // New out-handle: x is (41 - 104) / 128 = -63/128 of the note, and y is one pixel below the
    // row, -1 / 25.6 semitone. The in-handle stays where it was, since a point-tool drag without
    // Ctrl breaks the pair.
    expectHandles (r.note (id).pitchPoints[1], { -0.25, -1.0, -63.0 / 128.0, -1.0 / 25.6 });

    // And a click on the handle where it now lies is a click.
    r.click (r.handleAt (id, 1, false));
    EXPECT_FALSE (hasHandles (r.note (id).pitchPoints[1]));
}

TEST (PointGesture, LeftDoubleClicksAddPointsOnTheCurveOrDeleteThem)
{
    struct Case
    {
        const char* name;
        PointList points;
        double beat, semitonesUp;
        int mods;
        std::vector<std::pair<double, double>> expected;
        int undoSteps;
    };

    // The rising curve climbs 4 semitones over 10 beats, so at beat 4.3 it is 0.43 * 4 = 1.72
    // semitones up.
    const PointList rising { { 0.0, 0.0 }, { 1.0, 4.0 } };
    const PointList peak { { 0.0, 0.0 }, { 0.5, 2.0 }, { 1.0, 0.0 } };

    // Worked example: beat 4.3 snaps to beat 4, which is time 0.4. The curve there is 0.4 * 4 =
    // 1.6, and that pitch is kept. Ctrl keeps the mouse's 0.4 semitones instead, and Alt keeps
    // time 0.43.
    const Case cases[] = {
        { "straight note gains its ends", {}, 4.3, 0.0, leftButton, { { 0.0, 0.0 }, { 0.4, 0.0 }, { 1.0, 0.0 } }, 1 },
        { "Alt places it freely", {}, 4.3, 0.0, leftButton | altKey, { { 0.0, 0.0 }, { 0.43, 0.0 }, { 1.0, 0.0 } }, 1 },
        { "lands on the curve", rising, 4.3, 1.72, leftButton, { { 0.0, 0.0 }, { 0.4, 1.6 }, { 1.0, 4.0 } }, 1 },
        { "Ctrl takes the mouse's pitch", {}, 4.3, 0.4, leftButton | ctrlKey, { { 0.0, 0.0 }, { 0.4, 0.4 }, { 1.0, 0.0 } }, 1 },
        { "on a point deletes it", peak, 5.0, 2.0, leftButton, { { 0.0, 0.0 }, { 1.0, 0.0 } }, 1 },
        { "right button does nothing", {}, 4.3, 0.0, rightButton, {}, 0 },
        { "middle button does nothing", peak, 5.0, 2.0, middleButton, { { 0.0, 0.0 }, { 0.5, 2.0 }, { 1.0, 0.0 } }, 0 },
    };

    for (const auto& c : cases)
    {
        RollRig r;
        const int id = r.addNote (60, 0.0, 10.0, c.points);

        r.doubleClick ({ r.xAt (c.beat), r.yAt (60, c.semitonesUp) }, c.mods);

        SCOPED_TRACE (c.name);
        expectPoints (r.note (id).pitchPoints, c.expected, 1.0e-5);
        // The right and middle buttons add no undo entry and leave the points as they were.
        EXPECT_EQ (r.undoSteps(), c.undoSteps);
    }
}

TEST (PointGesture, ADoubleClickInTheRulerClearsTheTimeRange)
{
    RollRig r;
    r.roll.view.hasTimeRange = true;
    r.roll.view.timeRangeStart = 4.0;
    r.roll.view.timeRangeEnd = 8.0;

    // A y of 10 pixels is above the notes; the double-click lands in the ruler.
    r.doubleClick ({ 200.0f, 10.0f });

    // Clearing drops the flag and also resets both bounds to 0.
    EXPECT_FALSE (r.roll.view.hasTimeRange);
    EXPECT_EQ (r.roll.view.timeRangeStart, 0.0);
    EXPECT_EQ (r.roll.view.timeRangeEnd, 0.0);
}

TEST (PointGesture, RightClickDeletesAPointAndTheNoteEndsAtItsNewLastPoint)
{
    struct Case
    {
        const char* name;
        int tool;
        double length;
        PointList points;
        int index;
        double expectedLength;
        std::vector<std::pair<double, double>> expected;
    };

    // Worked example for the second case: the new last point sits at 0.5 of 0.4 beats, which is
    // 0.2 beats, and the length is raised to 0.25. That point then lies at 0.2 / 0.25 = 0.8 and
    // keeps its 2 semitones.
    const Case cases[] = {
        { "last point halves the length", pencil, 4.0, threeFlat, 2, 2.0, { { 0.0, 0.0 }, { 1.0, 0.0 } } },
        { "never below a quarter beat", pointTool, 0.4, { { 0.0, 0.0 }, { 0.5, 2.0 }, { 1.0, -2.0 } }, 2, 0.25,
          { { 0.0, 0.0 }, { 0.8, 2.0 } } },
        { "a middle point keeps the length", pencil, 4.0, threeFlat, 1, 4.0, { { 0.0, 0.0 }, { 1.0, 0.0 } } },
    };

    for (const auto& c : cases)
    {
        RollRig r;
        r.roll.currentTool = c.tool;
        const int id = r.addNote (60, 0.0, c.length, c.points);
        // The point is selected first so that the emptied selection can be checked afterwards.
        r.roll.selectedPoints = { { id, c.index } };

        r.click (r.pointAt (id, c.index), rightButton);

        SCOPED_TRACE (c.name);
        EXPECT_DOUBLE_EQ (r.note (id).lengthBeats, c.expectedLength);
        expectPoints (r.note (id).pitchPoints, c.expected);
        EXPECT_TRUE (r.roll.selectedPoints.empty());
        EXPECT_EQ (r.undoSteps(), 1);
    }
}

TEST (PointGesture, ShiftClicksOnEmptyGridDrawAndExtendACurve)
{
    RollRig r;

    // The first Shift-click on empty grid creates a note at beat 2, and the next two extend it and
    // add points. Each click is its own undo entry.
    r.click ({ r.xAt (2.0), r.yAt (60) }, leftButton | shiftKey);
    r.click ({ r.xAt (5.0), r.yAt (60, 1.0) }, leftButton | shiftKey);
    r.click ({ r.xAt (8.0), r.yAt (60, -2.0) }, leftButton | shiftKey);

    const auto notes = r.store.getNotesCopy();
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0].noteNumber, 60);
    EXPECT_DOUBLE_EQ (notes[0].startBeat, 2.0);
    EXPECT_DOUBLE_EQ (notes[0].lengthBeats, 6.0);
    // Worked example: beat 5 in a note from beat 2 to beat 8 is (5 - 2) / 6 = 0.5, and the end at
    // beat 8 takes -2 semitones.
    expectPoints (notes[0].pitchPoints, { { 0.0, 0.0 }, { 0.5, 1.0 }, { 1.0, -2.0 } }, 1.0e-6);
    EXPECT_EQ (r.roll.currentNoteId, notes[0].id);
    EXPECT_EQ (r.undoSteps(), 3);
}

TEST (PointGesture, AShiftClickOnTheCurrentNoteAddsAPointUnlessItCopies)
{
    // A drag of 0 pixels is a plain Shift-click, while 20 pixels makes it a drag.
    struct Case { float dragPixels; size_t expectedNotes; std::vector<std::pair<double, double>> expectedPoints; };
    const Case cases[] = {
        { 0.0f, 1, { { 0.0, 0.0 }, { 0.5, 0.0 }, { 1.0, 0.0 } } }, // beat 2.2 rounds to 2: time 0.5
        { 20.0f, 2, {} },                                         // a copy drag drops the point
    };

    for (const auto& c : cases)
    {
        RollRig r;
        // A note with no pitch points that is both current and selected.
        const int id = r.addNote (60, 0.0, 4.0);
        r.roll.currentNoteId = id;
        r.roll.selectedNoteIds = { id };

        const juce::Point<float> from (r.xAt (2.2), r.yAt (60));
        r.dragGesture (from, from + juce::Point<float> (c.dragPixels, 0.0f), leftButton | shiftKey);

        SCOPED_TRACE (c.dragPixels);
        EXPECT_EQ (r.store.getNotesCopy().size(), c.expectedNotes);
        // After the copy drag the original still has no points, and the other note is the copy.
        expectPoints (r.note (id).pitchPoints, c.expectedPoints);
        EXPECT_EQ (r.undoSteps(), 1);
    }
}

TEST (PointGesture, ThePointToolBoxSelectsPoints)
{
    RollRig r;
    r.roll.currentTool = pointTool;
    const int a = r.addNote (60, 0.0, 4.0, { { 0.0, 0.0 }, { 0.5, 2.0 }, { 1.0, 0.0 } }); // points at x 40, 104, 168
    const int b = r.addNote (64, 8.0, 4.0, { { 0.0, 0.0 }, { 1.0, 0.0 } });               // points at x 296, 424
    r.roll.selectedNoteIds = { a };

    // Each box gives its drag corners in pixels, the modifiers, whether to clear the point
    // selection first, and the selection expected after.
    struct Box { juce::Point<float> from, to; int mods; bool clearFirst; std::set<std::pair<int, int>> expected; };
    // With row 60 at y 340 and 25.6 pixels per semitone, a's middle point is at y 288.8 and b's
    // row 64 at y 237.6. So box 1 holds a's points 1 and 2, and box 2 holds only b's first point.
    const Box boxes[] = {
        { { 90, 270 }, { 180, 350 }, leftButton, false, { { a, 1 }, { a, 2 } } },
        { { 280, 220 }, { 300, 250 }, leftButton | shiftKey, false, { { a, 1 }, { a, 2 }, { b, 0 } } }, // Shift adds
        { { 410, 220 }, { 430, 250 }, leftButton, false, { { b, 1 } } },
        // With no point selected and no curve near, the right button boxes too.
        { { 90, 270 }, { 180, 350 }, rightButton, true, { { a, 1 }, { a, 2 } } },
    };

    for (const auto& box : boxes)
    {
        // Clearing first leaves no point selected, which the right-button box relies on.
        if (box.clearFirst)
            r.roll.selectedPoints.clear();

        r.dragGesture (box.from, box.to, box.mods);

        EXPECT_EQ (r.roll.selectedPoints, box.expected);
        EXPECT_EQ (r.roll.selectedNoteIds, std::set<int> { a }); // the notes stay selected
        // The box is gone once the mouse is released.
        EXPECT_FALSE (r.roll.boxSelection.selecting);
    }

    // Across all four boxes, selecting points adds nothing to the undo history.
    EXPECT_EQ (r.undoSteps(), 0);
}

TEST (PointGesture, AHandleDragShapesEverySelectedPointAlike)
{
    RollRig r;
    r.roll.currentTool = pointTool;
    const int a = r.addNote (60, 0.0, 4.0, threeFlat);
    const int b = r.addNote (64, 8.0, 2.0, threeFlat);
    // Only b's point is selected; a's point 1 is pressed directly.
    r.roll.selectedPoints = { { b, 1 } };

    const auto p = r.pointAt (a, 1);
    // The drag is 32 pixels right and one row up, giving an out-handle of 0.25 of note a and 1
    // semitone, with the in-handle mirrored.
    r.dragGesture (p, { p.x + 32.0f, p.y - r.roll.getRowHeight() });

    expectHandles (r.note (a).pitchPoints[1], { -0.25, -1.0, 0.25, 1.0 });
    // Note b is 2 beats long, so its handle spans half a beat where a's spans one.
    expectHandles (r.note (b).pitchPoints[1], { -0.25, -1.0, 0.25, 1.0 }); // the same offsets, in its own units
}

TEST (PointGesture, ZeroLengthNotesNeverYieldNonFiniteValues)
{
    struct Case
    {
        const char* name;
        PointList points;
        // Each gesture is applied to a note of zero length that starts at beat 2 on pitch 60.
        std::function<void (RollRig&, int)> gesture;
    };

    const PointList rising { { 0.0, 0.0 }, { 1.0, 2.0 } };
    const PointList rising3 { { 0.0, 0.0 }, { 0.5, 1.0 }, { 1.0, 2.0 } };

    const Case cases[] = {
        { "double-click adds a point", {}, [] (RollRig& r, int) { r.doubleClick ({ r.xAt (2.0), r.yAt (60) - 5.0f }); } },
        { "the point tool pulls a handle", rising, [] (RollRig& r, int id)
          {
              r.roll.currentTool = pointTool;
              // The drag is 36 pixels right and 10 up from the first point, past the 8-pixel
              // threshold, so it pulls handles.
              r.dragGesture (r.pointAt (id, 0), r.pointAt (id, 0) + juce::Point<float> (36.0f, -10.0f));
          } },
        { "the pencil drags the last point", rising, [] (RollRig& r, int id)
          { r.dragGesture (r.pointAt (id, 1), { r.xAt (4.0), r.pointAt (id, 1).y }); } },
        { "the pencil drags the first point", rising, [] (RollRig& r, int id)
          { r.dragGesture (r.pointAt (id, 0), { r.xAt (1.0), r.pointAt (id, 0).y }); } },
        { "a Shift-click extends it", {}, [] (RollRig& r, int id)
          {
              // Making the note current lets the Shift-click at beat 2, row 64, extend it.
              r.roll.currentNoteId = id;
              r.click ({ r.xAt (2.0), r.yAt (64) }, leftButton | shiftKey);
          } },
        { "a right-click deletes its last point", rising3, [] (RollRig& r, int id) { r.click (r.pointAt (id, 2), rightButton); } },
        { "its end handle resizes it", {}, [] (RollRig& r, int id)
          {
              r.roll.currentNoteId = id;
              const auto handle = r.roll.getEndHandleBounds (r.note (id)).getCentre();
              r.press (handle);
              // A 6-pixel move comes first, then the move to beat 5 and the release there.
              r.drag (handle + juce::Point<float> (6.0f, 0.0f));
              r.drag ({ r.xAt (5.0), handle.y });
              r.release ({ r.xAt (5.0), handle.y });
          } },
    };

    for (const auto& c : cases)
    {
        RollRig r;
        // With a length of 0, every point of the note lies at beat 2.
        const int id = r.addNote (60, 2.0, 0.0, c.points);

        c.gesture (r, id);

        SCOPED_TRACE (c.name);
        // The roll's remembered note length must stay positive after the gesture.
        EXPECT_GT (r.roll.lastNoteLength, 0.0);
        EXPECT_GT (r.undoSteps(), 0); // the gesture did something

        // Every note is checked, including any note the gesture created.
        for (const auto& n : r.store.getNotesCopy())
        {
            EXPECT_TRUE (std::isfinite (n.startBeat) && std::isfinite (n.lengthBeats));

            for (const auto& p : n.pitchPoints)
                EXPECT_TRUE (std::isfinite (p.time) && std::isfinite (p.pitchOffset) && std::isfinite (p.handleInX)
                             && std::isfinite (p.handleInY) && std::isfinite (p.handleOutX) && std::isfinite (p.handleOutY));
        }
    }
}
