// The LFO dialog's widgets driven by synthetic mouse events and painted into images.
#include "tools/LfoCurves.h"
#include "tools/LfoWidgets.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Mods = juce::ModifierKeys;
// Button flags for the events built below, combined with | when a modifier is added.
constexpr int left = Mods::leftButtonModifier;
constexpr int right = Mods::rightButtonModifier;
constexpr int middle = Mods::middleButtonModifier;

// Builds a mouse event on c at p, with p also as the press position and clicks as the click count,
// so widget handlers can be called directly without a window.
juce::MouseEvent eventOn (juce::Component& c, juce::Point<float> p, int mods, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, Mods (mods), 1.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &c, &c, now, p, now, clicks, false);
}

// Points without handles, built from (time, value) pairs.
PointList flat (std::initializer_list<std::pair<double, double>> list)
{
    PointList points;
    for (const auto& [t, v] : list)
        points.push_back ({ t, v });
    return points;
}

// True when any of the four handle offsets is non-zero; the broken flag is not looked at.
bool anyHandle (const PitchPoint& p)
{
    return p.handleInX != 0.0 || p.handleInY != 0.0 || p.handleOutX != 0.0 || p.handleOutY != 0.0;
}

// A 200 x 100 canvas, values -1..1: (t, v) is drawn at (200 t, 95 - 45 (v + 1)).
struct Canvas : public ::testing::Test
{
    // onChange counts every change the canvas reports, so tests can check that presses editing
    // nothing report nothing.
    Canvas()
    {
        canvas.setSize (200, 100);
        canvas.onChange = [this] { ++changes; };
    }

    // Screen position of point index, through the canvas's own mapping.
    juce::Point<float> at (int index) const
    {
        const auto& p = canvas.points[(size_t) index];
        return canvas.toScreen (p.time, p.pitchOffset);
    }

    void press (juce::Point<float> p, int mods) { canvas.mouseDown (eventOn (canvas, p, mods)); }
    void drag (juce::Point<float> p, int mods) { canvas.mouseDrag (eventOn (canvas, p, mods)); }
    void release (juce::Point<float> p, int mods) { canvas.mouseUp (eventOn (canvas, p, mods)); }
    // A press and a release at one spot, with no drag between.
    void click (juce::Point<float> p, int mods)
    {
        press (p, mods);
        release (p, mods);
    }

    WaveformCanvas canvas;
    int changes = 0;
};

TEST_F (Canvas, StartsWithTheSineAndMapsValuesIntoTheMiddleOfItsHeight)
{
    EXPECT_EQ (canvas.points, makeSineShape());
    // (0.5, 1) maps to x 200 * 0.5 = 100 and y 95 - 45 * 2 = 5. valueAtY inverts this, so y 50
    // gives (95 - 50) / 45 - 1 = 0.
    EXPECT_EQ (canvas.toScreen (0.5, 1.0), juce::Point<float> (100.0f, 5.0f));
    EXPECT_EQ (canvas.toScreen (1.0, -1.0), juce::Point<float> (200.0f, 95.0f));
    EXPECT_DOUBLE_EQ (canvas.valueAtY (50.0f), 0.0);
    EXPECT_DOUBLE_EQ (canvas.valueAtY (5.0f), 1.0);
}

TEST_F (Canvas, ColumnsSpanTheCurveEvenOnePixelWide)
{
    struct Case { int i, w; double t; };
    // columnTime spreads the columns over 0..1 so the last column reaches 1: column 100 of 201
    // gives 100 / 200 = 0.5, and a width of 1 or 0 gives 0.
    for (const auto& c : { Case { 0, 1, 0.0 }, Case { 0, 2, 0.0 }, Case { 1, 2, 1.0 }, Case { 100, 201, 0.5 }, Case { 0, 0, 0.0 } })
        EXPECT_DOUBLE_EQ (WaveformCanvas::columnTime (c.i, c.w), c.t) << c.i << " of " << c.w;

    // Painting at 1 px (and 0 px) wide draws a finite curve without faulting.
    for (const int w : { 1, 0 })
    {
        // The image stays 1 px wide in both rounds; only the canvas width changes.
        canvas.setSize (w, 40);
        juce::Image image (juce::Image::ARGB, 1, 40, true);
        juce::Graphics g (image);
        canvas.paint (g);
        EXPECT_TRUE (std::isfinite (evaluateCurve (canvas.points, WaveformCanvas::columnTime (0, w))));
    }
}

TEST_F (Canvas, LeftClickOnEmptySpaceAddsASortedSelectedPoint)
{
    canvas.setPoints (flat ({ { 0.0, 0.0 }, { 1.0, 0.0 } }));
    changes = 0;
    click ({ 60.0f, 27.5f }, left); // t 0.3, v 0.5
    ASSERT_EQ (canvas.points.size(), 3u);
    EXPECT_DOUBLE_EQ (canvas.points[1].time, 0.3);
    EXPECT_NEAR (canvas.points[1].pitchOffset, 0.5, 1e-9);
    EXPECT_EQ (canvas.selectedIndex, 1);
    EXPECT_EQ (changes, 1);

    // Near the edge the time stays inside 0.01..0.99; above the range the value is clamped.
    click ({ 199.0f, 0.0f }, left);
    ASSERT_EQ (canvas.points.size(), 4u);
    // x 199 gives 0.995, kept to 0.99; y 0 gives 95 / 45 - 1, about 1.11, kept to 1. Sorted after
    // 0.3, the new point takes index 2.
    EXPECT_DOUBLE_EQ (canvas.points[2].time, 0.99);
    EXPECT_DOUBLE_EQ (canvas.points[2].pitchOffset, 1.0);
    EXPECT_EQ (canvas.selectedIndex, 2);
}

TEST_F (Canvas, RightPressDeletesOnlyInnerPoints)
{
    canvas.setPoints (flat ({ { 0.0, 0.0 }, { 0.5, 1.0 }, { 1.0, 0.0 } }));
    changes = 0;
    // Right presses on the first and last points delete nothing and report no change.
    for (const int end : { 0, 2 })
    {
        click (at (end), right);
        EXPECT_EQ (canvas.points.size(), 3u);
    }
    EXPECT_EQ (changes, 0);

    // 5 px right of and below the inner point is still close enough to delete it, and the deletion
    // clears the selection.
    click (at (1) + juce::Point<float> (5.0f, 5.0f), right);
    EXPECT_EQ (canvas.points.size(), 2u);
    EXPECT_EQ (canvas.selectedIndex, -1);
    EXPECT_EQ (changes, 1);

    // With two points the right press selects instead, and adds nothing off them.
    click (at (1), right);
    EXPECT_EQ (canvas.selectedIndex, 1);
    click ({ 100.0f, 50.0f }, right);
    EXPECT_EQ (canvas.points.size(), 2u);
}

TEST_F (Canvas, MiddleButtonPullsRemovesOrLeavesHandles)
{
    canvas.setPoints (flat ({ { 0.0, 0.0 }, { 0.5, 0.0 }, { 1.0, 0.0 } }));

    // A click on a point without handles leaves it without.
    click (at (1), middle);
    EXPECT_FALSE (anyHandle (canvas.points[1]));

    // A drag pulls out a mirrored pair.
    press (at (1), middle);
    // 20 px right is 20 / 200 = 0.1 in time and 9 px up is 9 / 45 = 0.2 in value; the in-handle
    // takes the mirror of the out-handle.
    drag (at (1) + juce::Point<float> (20.0f, -9.0f), middle);
    release (at (1) + juce::Point<float> (20.0f, -9.0f), middle);
    const auto p = canvas.points[1];
    EXPECT_NEAR (p.handleOutX, 0.1, 1e-9);
    EXPECT_NEAR (p.handleOutY, 0.2, 1e-6);
    EXPECT_DOUBLE_EQ (p.handleInX, -p.handleOutX);
    EXPECT_DOUBLE_EQ (p.handleInY, -p.handleOutY);

    // A click on a point with handles removes them.
    click (at (1), middle);
    EXPECT_FALSE (anyHandle (canvas.points[1]));
}

TEST_F (Canvas, HandleDragsAreLimitedAndAltBreaksThem)
{
    auto points = flat ({ { 0.0, 0.0 }, { 0.5, 0.0 }, { 1.0, 0.0 } });
    // Handles of +-0.05 sit 10 px either side of the point.
    points[1].handleOutX = 0.05;
    points[1].handleInX = -0.05;
    canvas.setPoints (points);
    click (at (1), left); // select

    // Dragged out to the right it stops at 0.25, to the left at 0 (which
    // leaves no handle at all here, the y offsets being 0).
    struct Case { float dx; double expectedOutX; };
    // dx is measured from the point itself: 200 px would be 1.0 and stops at 0.25, 20 px gives
    // 0.1, and -60 px stops at 0. The in-handle mirrors the result each time.
    for (const auto& c : { Case { 200.0f, 0.25 }, Case { 20.0f, 0.1 }, Case { -60.0f, 0.0 } })
    {
        press (canvas.handlePosition (canvas.points[1], false), left);
        EXPECT_EQ (canvas.dragTarget, 1);
        drag (at (1) + juce::Point<float> (c.dx, 0.0f), left);
        release (at (1) + juce::Point<float> (c.dx, 0.0f), left);
        EXPECT_NEAR (canvas.points[1].handleOutX, c.expectedOutX, 1e-9) << c.dx;
        EXPECT_DOUBLE_EQ (canvas.points[1].handleInX, -canvas.points[1].handleOutX);
    }

    // Alt: the in-handle moves alone from now on.
    canvas.setPoints (points);
    click (at (1), left);
    const auto in = canvas.handlePosition (canvas.points[1], true);
    press (in, left);
    EXPECT_EQ (canvas.dragTarget, -1);
    // With alt held, dragging the in-handle 10 px left moves it alone from -0.05 to -0.1 and marks
    // the handles broken; the out-handle keeps 0.05.
    drag (in + juce::Point<float> (-10.0f, 0.0f), left | Mods::altModifier);
    EXPECT_TRUE (canvas.points[1].handlesBroken);
    EXPECT_NEAR (canvas.points[1].handleInX, -0.1, 1e-9);
    EXPECT_NEAR (canvas.points[1].handleOutX, 0.05, 1e-9);
}

TEST_F (Canvas, ShiftDragSnapsToTheGridAndEndsMoveOnlyVertically)
{
    // A 0..1 range and a 16-step grid both ways make snapped values exact sixteenths.
    canvas.minValue = 0.0;
    canvas.maxValue = 1.0;
    canvas.gridX = canvas.gridY = 16;
    canvas.setPoints (flat ({ { 0.0, 0.5 }, { 0.5, 0.5 }, { 1.0, 0.5 } }));

    press (at (1), left);
    const auto target = canvas.toScreen (0.33, 0.71);
    // With shift, (0.33, 0.71) snaps to 5/16 and 11/16, as 0.33 * 16 = 5.28 and 0.71 * 16 = 11.36.
    drag (target, left | Mods::shiftModifier);
    EXPECT_DOUBLE_EQ (canvas.points[1].time, 5.0 / 16.0);
    EXPECT_DOUBLE_EQ (canvas.points[1].pitchOffset, 11.0 / 16.0);
    release (target, left);

    // An inner point stays between its neighbours.
    press (at (1), left);
    // x 199 is 0.995 of the width, still short of the last point at 1.
    drag ({ 199.0f, 50.0f }, left);
    EXPECT_NEAR (canvas.points[1].time, 0.995, 1e-12);
    release ({ 199.0f, 50.0f }, left);

    // The first point moves only in value; linked ends follow each other.
    canvas.linkEndpoints = true;
    int draggedIndex = -1;
    canvas.onPointDragged = [&] (int index, double, double) { draggedIndex = index; };
    press (at (0), left);
    // Dragged towards (0.4, 0.25), the first point keeps time 0 and takes value 0.25. With
    // linkEndpoints the last point takes the same value, and onPointDragged reports index 0.
    drag (canvas.toScreen (0.4, 0.25), left);
    EXPECT_DOUBLE_EQ (canvas.points[0].time, 0.0);
    EXPECT_NEAR (canvas.points[0].pitchOffset, 0.25, 1e-6);
    EXPECT_DOUBLE_EQ (canvas.points[2].pitchOffset, canvas.points[0].pitchOffset);
    EXPECT_EQ (draggedIndex, 0);
}

TEST_F (Canvas, DoubleClickTogglesHandles)
{
    canvas.setPoints (flat ({ { 0.0, 0.0 }, { 0.5, 0.0 }, { 1.0, 0.0 } }));
    click (at (1), left);
    // The first double-click gives the point without handles a pair of +-0.08; the second removes
    // them.
    canvas.mouseDoubleClick (eventOn (canvas, at (1), left, 2));
    EXPECT_DOUBLE_EQ (canvas.points[1].handleInX, -0.08);
    EXPECT_DOUBLE_EQ (canvas.points[1].handleOutX, 0.08);
    canvas.mouseDoubleClick (eventOn (canvas, at (1), left, 2));
    EXPECT_FALSE (anyHandle (canvas.points[1]));
}

//==============================================================================
TEST (LfoButtons, ReleaseInsideClicksReleaseOutsideDoesNot)
{
    GlowButton glow;
    WaveformIconButton icon;
    // Both button types are driven through the same ClickOnReleaseButton base.
    for (ClickOnReleaseButton* button : { (ClickOnReleaseButton*) &glow, (ClickOnReleaseButton*) &icon })
    {
        button->setSize (90, 28);
        int clicks = 0;
        button->onClick = [&] { ++clicks; };
        struct Case { juce::Point<float> at; int expected; };
        // The button is 90 x 28: a release at x 90 or y 28 is past its edge and one at y -1 is
        // above it, while (0, 27.5) is still inside. Only inside releases click.
        for (const auto& c : { Case { { 10.0f, 10.0f }, 1 }, Case { { 90.0f, 10.0f }, 0 }, Case { { 10.0f, -1.0f }, 0 },
                               Case { { 0.0f, 27.5f }, 1 }, Case { { 10.0f, 28.0f }, 0 } })
        {
            clicks = 0;
            // Every press is at (5, 5); only the release position changes.
            button->mouseDown (eventOn (*button, { 5.0f, 5.0f }, left));
            button->mouseUp (eventOn (*button, c.at, left));
            EXPECT_EQ (clicks, c.expected) << c.at.toString();
        }
    }
}

TEST (LfoButtons, AButtonDeletedByItsOwnClickIsNotTouchedAfterwards)
{
    auto button = std::make_unique<GlowButton>();
    button->setSize (90, 28);
    int clicks = 0;
    // The handler owns state that dies with the button.
    auto counter = std::make_shared<int> (0);
    // counter is shared with the handler, so it outlives the button and shows how many times the
    // handler ran.
    button->onClick = [&button, &clicks, counter] { ++*counter; button.reset(); ++clicks; };
    // mouseUp is called through a raw pointer because the unique_ptr is null once the handler has
    // run.
    auto* raw = button.get();
    raw->mouseUp (eventOn (*raw, { 5.0f, 5.0f }, left));
    EXPECT_EQ (button, nullptr);
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (*counter, 1);
}

TEST (LfoButtons, PaintTheirFaces)
{
    WaveformIconButton icon;
    // A 40 x 22 icon button showing the square wave's icon, lit as selected.
    icon.setSize (40, 22);
    icon.setPoints (lfoPresetIcon (lfoSquare));
    icon.selected = true;
    juce::Image image (juce::Image::ARGB, 40, 22, true);
    {
        // Scoped so the Graphics is done with the image before its pixels are read.
        juce::Graphics g (image);
        icon.paint (g);
    }
    EXPECT_EQ (image.getPixelAt (20, 11).getARGB(), 0xff1e293bu); // the face between the wave's edges
    EXPECT_EQ (image.getPixelAt (8, 5).getARGB(), 0xff22c55eu);   // the square's top, selected green

    GlowButton glow;
    glow.setSize (90, 28);
    glow.setText ("Apply");
    glow.icon = 1;
    juce::Image glowImage (juce::Image::ARGB, 90, 28, true);
    juce::Graphics g (glowImage);
    glow.paint (g);
    EXPECT_EQ (glowImage.getPixelAt (45, 27).getARGB(), 0x66000000u); // the shadow below an unpressed face
}

TEST (LfoSliderLook, ThumbSitsAtTheSliderPosition)
{
    PitchPointSliderLookAndFeel look;
    juce::Slider slider;
    juce::Image image (juce::Image::ARGB, 100, 22, true);
    {
        juce::Graphics g (image);
        // The thumb is drawn at slider position 60 of a 100 x 22 area: a pixel just right of 60
        // shows the thumb colour, and one further right shows the faint track.
        look.drawLinearSlider (g, 0, 0, 100, 22, 60.0f, 0.0f, 100.0f, juce::Slider::LinearVertical, slider);
    }
    EXPECT_EQ (image.getPixelAt (62, 13).getARGB(), 0xff22c55eu); // the thumb, off its shine
    EXPECT_EQ (image.getPixelAt (90, 11).getAlpha(), 0x33);       // the track after the thumb
}
} // namespace
