// Wheel scrolling and zooming, pinch zooming, hover hints, cursors and guides.
// Pinch and sideways wheel events have no live source on this platform's
// windowing layer, so the handlers are called directly.
#include "RollRig.h"

namespace
{
using rolltest::Mods;
// Short names for the modifier flags; the cases below combine them with |, as in ctrl | alt.
constexpr int ctrl = Mods::commandModifier, shift = Mods::shiftModifier, alt = Mods::altModifier;

// Every helper sends an event straight to one of the roll's handlers, so the tests need no window
// or live mouse.
struct RollWheel : public ::testing::Test, public rolltest::RollRig
{
    // move() writes the global modifier state, so it is reset here; otherwise keys held in one
    // test would still count as held in the next.
    ~RollWheel() override { juce::ModifierKeys::currentModifiers = Mods(); }

    void wheel (float x, float y, float dx, float dy, int mods = 0)
    {
        // The wheel deltas are passed as given, with reversed, smooth and inertial all off.
        juce::MouseWheelDetails d { dx, dy, false, false, false };
        // Unlike move(), this leaves the global modifier state alone, so the roll has to take ctrl
        // or alt from the event itself.
        roll.mouseWheelMove (event (x, y, mods), d);
    }

    void pinch (float x, float y, float scale) { roll.mouseMagnify (event (x, y, 0), scale); }

    void move (float x, float y, int mods = 0)
    {
        // Sets the global modifier state to the same keys as the event, so hover code that reads
        // either one sees the same keys.
        juce::ModifierKeys::currentModifiers = Mods (mods);
        roll.mouseMove (event (x, y, mods));
    }

    // Converts through the current zoom and scroll, so the zoom tests read it before and after to
    // check which beat stays under the pointer.
    double beatUnder (float x) const { return roll.xToBeat (x); }
};

TEST_F (RollWheel, WheelScrolls)
{
    struct Case { float scrollX, scrollY, dx, dy, expectX, expectY; };
    // dy −2 moves three rows down, from 55 to 58. In the far-limits case the scroll would pass 32
    // beats and 103 rows and is held at them; 103 is the 128 pitches less the 25 visible rows.
    const Case cases[] = {
        { 10.0f, 55.0f, 0.0f, 1.0f, 10.0f, 53.5f },     // 1.5 rows up (0.06 x 25 rows)
        { 10.0f, 1.0f, 0.0f, 1.0f, 10.0f, 0.0f },       // stops at the top
        { 10.0f, 55.0f, 0.0f, -2.0f, 10.0f, 58.0f },
        { 10.0f, 55.0f, 0.5f, 1.0f, 9.04f, 54.0f },     // diagonal: 1 row, 0.06 x 32 x 0.5 beats
        { 31.5f, 102.5f, -1.0f, -1.0f, 32.0f, 103.0f }, // stops at the far limits
        { 10.0f, 55.0f, 0.0005f, 0.0005f, 10.0f, 55.0f }, // too small to count
    };

    for (const auto& c : cases)
    {
        roll.view.scrollX = c.scrollX;
        roll.view.scrollY = c.scrollY;
        wheel (500, 300, c.dx, c.dy);
        EXPECT_NEAR (roll.view.scrollX, c.expectX, 1e-4) << c.dx << " " << c.dy;
        EXPECT_NEAR (roll.view.scrollY, c.expectY, 1e-4) << c.dx << " " << c.dy;
        // The plain wheel only scrolls: zoomX keeps the 2.0 it starts with in every case.
        EXPECT_FLOAT_EQ (roll.view.zoomX, 2.0f);
    }
}

TEST_F (RollWheel, CtrlWheelZoomsAroundTheBeatUnderTheMouse)
{
    struct Case { float zoom, dx, dy; float expected; };
    // dy 1 takes zoom 2.0 to 2.6 and dy −1 takes it to 1.4, 30% of 2 either way. From 1.2, dy −3
    // would fall below 1 and stops at 1.0. At 8.0 the zoom is already at its top. dx −1 with dy
    // 0.5 gives the same 2.6 as dy 1 alone.
    for (const auto& c : { Case { 2.0f, 0, 1, 2.6f }, Case { 8.0f, 0, 1, 8.0f }, Case { 2.0f, 0, -1, 1.4f },
                           Case { 1.2f, 0, -3, 1.0f }, Case { 2.0f, -1, 0.5f, 2.6f } })
    {
        roll.view.zoomX = c.zoom;
        roll.view.scrollX = 10.0f;
        const double before = beatUnder (600);
        wheel (600, 300, c.dx, c.dy, ctrl);
        EXPECT_NEAR (roll.view.zoomX, c.expected, 1e-5);
        // At zoom 1.0 scrollX is forced to 0, so the beat under the pointer cannot be kept and is
        // not checked.
        if (c.expected > 1.0f)
            EXPECT_NEAR (beatUnder (600), before, 1e-3) << c.zoom;
        else
            EXPECT_EQ (roll.view.scrollX, 0.0f); // everything shows: nothing to scroll
    }
}

TEST_F (RollWheel, AltWheelZoomsRowsWithinTheLimits)
{
    // These deltas push the row zoom both ways, from its 5.12 start toward the 0.5 and 8 limits.
    for (float dy : { 5.0f, 20.0f, -5.0f, -20.0f, 1.0f })
    {
        roll.view.zoomY = 5.12f;
        roll.view.scrollY = 55.0f;
        const int before = roll.yToPitch (300);
        wheel (500, 300, 0, dy, alt);
        EXPECT_GE (roll.view.zoomY, 0.5f);
        EXPECT_LE (roll.view.zoomY, 8.0f);
        EXPECT_GE (roll.view.scrollY, 0.0f);
        EXPECT_LE (roll.view.scrollY, juce::jmax (0.0f, 128.0f - roll.getVisibleRows()));
        // Only when the scroll is not held at 0 or at the last row can the row under the pointer
        // stay put; at a limit the clamp moves it.
        if (roll.view.scrollY > 0.0f && roll.view.scrollY < 128.0f - roll.getVisibleRows())
        {
            EXPECT_NEAR (roll.yToPitch (300), before, 1) << dy; // the row under the mouse stays, to a row
        }
    }
}

TEST_F (RollWheel, PinchZoomsBothAxesAroundTheMouse)
{
    roll.view.zoomX = 1.0f;
    pinch (500, 300, 0.5f);
    // zoomX is already at its minimum of 1, so a 0.5 pinch leaves it there with nothing to scroll,
    // while the row zoom still shrinks.
    EXPECT_EQ (roll.view.zoomX, 1.0f);
    EXPECT_EQ (roll.view.scrollX, 0.0f);
    EXPECT_EQ (roll.view.zoomY, 2.56f);

    roll.view.zoomX = 2.0f;
    roll.view.zoomY = 2.0f;
    roll.view.scrollX = 8.0f;
    roll.view.scrollY = 40.0f;
    const double beat = beatUnder (700);
    const int pitch = roll.yToPitch (400);
    // A 2× pinch doubles both zooms, from 2 to 4, and keeps the beat at x 700 and the pitch at y
    // 400 under the pointer.
    pinch (700, 400, 2.0f);
    EXPECT_EQ (roll.view.zoomX, 4.0f);
    EXPECT_EQ (roll.view.zoomY, 4.0f);
    EXPECT_NEAR (beatUnder (700), beat, 1e-3);
    EXPECT_NEAR (roll.yToPitch (400), pitch, 1);

    // A 100× pinch is clamped to 8 on both axes.
    pinch (700, 400, 100.0f);
    EXPECT_EQ (roll.view.zoomX, 8.0f);
    EXPECT_EQ (roll.view.zoomY, 8.0f);

    // For a scale that is infinite, NaN, zero or negative, no exact result is required: only that
    // both zooms stay in range and the scroll stays finite.
    for (float bad : { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 0.0f, -1.0f })
    {
        pinch (700, 400, bad);
        EXPECT_TRUE (roll.view.zoomX >= 1.0f && roll.view.zoomX <= 8.0f) << bad;
        EXPECT_TRUE (roll.view.zoomY >= 0.5f && roll.view.zoomY <= 8.0f) << bad;
        EXPECT_TRUE (std::isfinite (roll.view.scrollX) && std::isfinite (roll.view.scrollY)) << bad;
    }
}

TEST_F (RollWheel, TinyRollsZoomWithoutDividingByZero)
{
    // A 0×0 roll has no visible beats or rows, so any division by width or row count would show up
    // here as inf or NaN.
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (40, 20), juce::Point<int> (41, 21), juce::Point<int> (10, 500) })
    {
        roll.setSize (size.x, size.y);
        // With ctrl, alt and no modifier, the horizontal zoom, row zoom and scroll paths each run
        // at every size.
        for (int mods : { ctrl, alt, 0 })
        {
            wheel (0, 0, 0.3f, 1.0f, mods);
            wheel (5, 5, 0.0f, -2.0f, mods);
            pinch (0, 0, 1.7f);
            EXPECT_TRUE (std::isfinite (roll.view.scrollX) && std::isfinite (roll.view.scrollY)) << size.x << "x" << size.y;
            EXPECT_TRUE (roll.view.zoomX >= 1.0f && roll.view.zoomX <= 8.0f);
            EXPECT_TRUE (roll.view.zoomY >= 0.5f && roll.view.zoomY <= 8.0f);
            EXPECT_GE (roll.view.scrollX, 0.0f);
            EXPECT_GE (roll.view.scrollY, 0.0f);
        }
    }
}

TEST_F (RollWheel, LoopEndTooltipAndLaneButtonHints)
{
    const float loopEndX = roll.beatToX (roll.getLoopLengthBeats()); // 16 beats with no notes
    // A point 5 px right of the loop end gets the tooltip and 9 px does not, so the hit zone is at
    // least 5 px wide and less than 9 px.
    move (loopEndX + 5, 10);
    EXPECT_EQ (roll.getTooltip(), "Loop End");
    move (loopEndX + 9, 10);
    EXPECT_EQ (roll.getTooltip(), "");

    const float W = (float) roll.getWidth();
    // The strings are UTF-8 bytes, so they are compared only after juce::String::fromUTF8.
    const char* const hints[] = { "Pitch \xe2\x80\x94 note pitch bend curve (semitones)",
                                  "MPE (X) \xe2\x80\x94 Pan / stereo position",
                                  "MPE (Y) \xe2\x80\x94 Slide / Timbre (CC74)",
                                  "MPE (Z) \xe2\x80\x94 Pressure / Aftertouch" };
    for (int i = 0; i < 4; ++i)
    {
        // The four lane buttons sit 30 px in from the right edge, stacked 22 px apart from y 55.
        move (W - 30, 55.0f + 22.0f * (float) i);
        EXPECT_EQ (roll.hoverHint, juce::String::fromUTF8 (hints[i]));
        juce::String text;
        // The status hint is filled through the out parameter and must match hoverHint exactly.
        roll.getStatusHint (text);
        EXPECT_EQ (text, roll.hoverHint);
    }

    move (500, 300);
    EXPECT_TRUE (roll.hoverHint.isEmpty());
}

TEST_F (RollWheel, PencilHoverFindsPointsNotesAndTheNoteStart)
{
    const int a = addNote (60, 2.0, 4.0, { { 0.0, 0.0 }, { 0.5, 2.0 } });
    const int b = addNote (64, 8.0, 2.0);

    const auto p = pointAt (a, 1);
    // 3 px to the right of the point still counts as on it, so the hand cursor shows.
    move (p.x + 3, p.y);
    EXPECT_EQ (roll.hover.pointNoteId, a);
    EXPECT_EQ (roll.hover.pointIndex, 1);
    EXPECT_EQ (roll.getMouseCursor(), roll.images.handCursor);

    // Just past the start of note b the pointer is on its start edge: no point is hovered and the
    // cursor is the left-right resize cursor.
    move (xAt (8.0) + 2, yAt (64));
    EXPECT_EQ (roll.hover.pointNoteId, -1);
    EXPECT_EQ (roll.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));

    // One beat inside the note, away from its start, the cursor is the hand again.
    move (xAt (9.0), yAt (64));
    EXPECT_EQ (roll.getMouseCursor(), roll.images.handCursor);

    move (xAt (12.0), yAt (50));
    EXPECT_EQ (roll.getMouseCursor(), roll.images.pencilCursor);

    // The end handle only exists for the current note, so b is made current before the handle is
    // hovered.
    roll.currentNoteId = b;
    const auto handle = roll.getEndHandleBounds (note (b)).getCentre();
    move (handle.x, handle.y);
    EXPECT_TRUE (roll.hover.endHandle);
    move (xAt (12.0), yAt (50));
    EXPECT_FALSE (roll.hover.endHandle);
}

TEST_F (RollWheel, PointToolExtensionZoneAndGuides)
{
    const int a = addNote (60, 2.0, 2.0, { { 0.0, 0.0 }, { 1.0, 1.0 } });
    roll.currentTool = 1;
    const auto last = pointAt (a, 1);

    // 15 px past the last point is still in note a's extension zone, with a crosshair; at 30 px
    // nothing is hovered and the point tool's own cursor shows.
    move (last.x + 15, last.y);
    EXPECT_EQ (roll.hover.noteId, a);
    EXPECT_EQ (roll.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::CrosshairCursor));
    move (last.x + 30, last.y);
    EXPECT_EQ (roll.hover.noteId, -1);
    EXPECT_EQ (roll.getMouseCursor(), roll.images.pointCursor);

    struct Case { int mods; bool shows; float x, y; };
    const float x = xAt (5.4), y = yAt (50) + 7;
    // ctrl snaps the guide's x from beat 5.4 to the grid line at 5.0 and keeps y. alt snaps y onto
    // row 50 and keeps x. Both together snap both.
    for (const auto& c : { Case { 0, false, 0, 0 }, Case { ctrl, true, xAt (5.0), y }, Case { alt, true, x, yAt (50) },
                           Case { ctrl | alt, true, xAt (5.0), yAt (50) } })
    {
        // Cleared before each case, so a guide left from the previous case cannot pass for a new
        // one.
        roll.modifierPreview.shown = false;
        move (x, y, c.mods);
        EXPECT_EQ (roll.modifierPreview.shown, c.shows) << c.mods;
        if (c.shows)
        {
            EXPECT_FLOAT_EQ (roll.modifierPreview.x, c.x) << c.mods;
            EXPECT_FLOAT_EQ (roll.modifierPreview.y, c.y) << c.mods;
        }
    }
}

TEST_F (RollWheel, RazorGuideFollowsTheGridUnlessAlt)
{
    roll.currentTool = 3;
    const float x = xAt (5.4), y = yAt (50) + 7;
    struct Case { int mods; bool shows; float gx, gy; };
    // The razor works the other way round: the guide shows with no modifier, snapped to the grid
    // in x; alt alone hides it; shift also snaps y; shift with alt keeps x free.
    for (const auto& c : { Case { 0, true, xAt (5.0), y }, Case { alt, false, 0, 0 }, Case { shift, true, xAt (5.0), yAt (50) },
                           Case { shift | alt, true, x, yAt (50) } })
    {
        move (x, y, c.mods);
        EXPECT_EQ (roll.modifierPreview.shown, c.shows) << c.mods;
        EXPECT_EQ (roll.getMouseCursor(), roll.images.razorCursor);
        if (c.shows)
        {
            EXPECT_FLOAT_EQ (roll.modifierPreview.x, c.gx) << c.mods;
            EXPECT_FLOAT_EQ (roll.modifierPreview.y, c.gy) << c.mods;
        }
    }

    // Another tool drops the guide.
    roll.currentTool = 2;
    // Tool 2 gets the select cursor, and the move clears the razor's guide.
    move (x, y);
    EXPECT_FALSE (roll.modifierPreview.shown);
    EXPECT_EQ (roll.getMouseCursor(), roll.images.selectCursor);
}

TEST_F (RollWheel, SelectionHandlesShowAPointingHand)
{
    const int a = addNote (60, 2.0, 2.0);
    roll.currentTool = 2;
    roll.selectedNoteIds = { a };
    const auto bounds = roll.getSelectionBounds();
    // The selection's top-left handle: the start beat in x, and 0.15 of a row below the top of the
    // highest pitch's row in y.
    move (roll.beatToX (bounds.startBeat), roll.pitchToYFractional (bounds.highPitch) + 0.15f * roll.getRowHeight());
    EXPECT_EQ (roll.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}
} // namespace

namespace
{
// Stands in for the roll's cached image only to count the repaints asked for.
struct RepaintCounter : public juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    // Each invalidation counts as one repaint request, whether it covers the whole roll or an
    // area.
    bool invalidateAll() override { ++requests; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { ++requests; return true; }
    void releaseResources() override {}

    int requests = 0;
};
} // namespace

// The end handle lights up while the pointer is on it: the move onto it asks
// for a paint, as the move off it does.
TEST_F (RollWheel, EndHandleHighlightRepaintsOnTheWayInAndOut)
{
    const int b = addNote (64, 8.0, 2.0);
    roll.currentNoteId = b;
    roll.selectedNoteIds = { b };
    const auto handle = roll.getEndHandleBounds (note (b)).getCentre();

    // A hidden component's repaint requests never reach its cached image, so without this nothing
    // would be counted.
    roll.setVisible (true);
    auto* counter = new RepaintCounter();
    roll.setCachedComponentImage (counter); // the roll owns it from here

    struct Step { const char* what; float x, y; bool hovered, repaints; };
    const Step steps[] = {
        { "over empty grid", xAt (14.0), yAt (50), false, false },
        { "onto the handle", handle.x, handle.y, true, true },
        { "off the handle", xAt (14.0), yAt (50), false, true },
    };

    for (const auto& s : steps)
    {
        // Each step is judged only on the requests it adds; hovering empty grid with nothing
        // changing must add none.
        const int before = counter->requests;
        move (s.x, s.y);
        EXPECT_EQ (roll.hover.endHandle, s.hovered) << s.what;
        EXPECT_EQ (counter->requests > before, s.repaints) << s.what;
    }

    // Replacing the image deletes the counter the roll owns, so counter must not be used after
    // this line.
    roll.setCachedComponentImage (nullptr);
}

// A lane button's hint goes when the pointer leaves the button, whichever way
// it leaves: onto a pitch point, with another tool, or out of the roll.
TEST_F (RollWheel, LaneButtonHintLeavesWithThePointer)
{
    const int a = addNote (60, 2.0, 4.0, { { 0.0, 0.0 }, { 0.5, 2.0 } });
    const float W = (float) roll.getWidth();
    const auto onButton = juce::Point<float> (W - 30, 55.0f);
    const auto overPoint = pointAt (a, 1) + juce::Point<float> (3.0f, 0.0f);

    // Each case carries its own way of leaving the button, so one loop can check every exit.
    struct Case { const char* what; int tool; std::function<void()> leave; };
    const Case cases[] = {
        { "onto a pitch point", 0, [&] { move (overPoint.x, overPoint.y); } },
        { "over the grid with the select tool", 2, [&] { move (xAt (12.0), yAt (50)); } },
        { "over the grid with the razor", 3, [&] { move (xAt (12.0), yAt (50)); } },
        { "out of the roll", 0, [&] { roll.mouseExit (event (W + 5.0f, 55.0f, 0)); } },
    };

    for (const auto& c : cases)
    {
        // The tool is set before the pointer goes onto the button, so the hint must appear under
        // every tool used here.
        roll.currentTool = c.tool;
        move (onButton.x, onButton.y);
        EXPECT_EQ (roll.hoverHint, juce::String::fromUTF8 ("Pitch \xe2\x80\x94 note pitch bend curve (semitones)")) << c.what;
        c.leave();
        EXPECT_TRUE (roll.hoverHint.isEmpty()) << c.what;
    }
}
