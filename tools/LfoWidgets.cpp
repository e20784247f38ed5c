/*
 * Implements the dialog's widgets: WaveformCanvas, an editable curve over time 0..1 between
 * minValue and maxValue, plus the buttons and the slider look. The canvas maps values into the
 * middle 90% of its height and draws the curve by sampling evaluateCurve once per pixel column. It
 * edits its PitchPoint list with the mouse. mouseDown picks a handle, picks a point or adds one
 * and sets dragTarget; mouseDrag routes to dragHandleTo or dragPointTo; mouseUp resets the drag
 * state. Every edit ends in changed, which calls onChange. The buttons fire onClick only when the
 * mouse is released inside them, and they run a copy of the handler.
 */
#include "LfoWidgets.h"

#include "LfoCurves.h"
#include "ui/Fonts.h"

#include <cmath>

namespace
{
// All four offsets are zeroed, which makes the point plain; handlesBroken is left as it was.
void clearHandles (PitchPoint& p) noexcept
{
    p.handleInX = p.handleInY = p.handleOutX = p.handleOutY = 0.0;
}

// Nearest multiple of step, halves away from zero.
double snapTo (double x, double step) noexcept
{
    // Example: x 0.37 with step 0.25 gives round(1.48) = 1, so 0.25. The step must be nonzero.
    return std::round (x / step) * step;
}
} // namespace

//==============================================================================
WaveformCanvas::WaveformCanvas() : points (makeSineShape()) {}

void WaveformCanvas::setPoints (PointList newPoints)
{
    // Selection and drag are cleared so no stale index points into the new list. changed is what
    // makes a new preset regenerate the preview.
    points = std::move (newPoints);
    selectedIndex = -1;
    dragging = false;
    repaint();
    changed();
}

void WaveformCanvas::changed()
{
    if (onChange)
        onChange();
}

juce::Point<float> WaveformCanvas::toScreen (double time, double value) const
{
    const double w = getWidth(), h = getHeight(), range = maxValue - minValue;
    // Value minValue maps to 95% down and maxValue to 5% down. Example: with height 100 and range
    // -1..1, value 0 gives 100 - 0.5*90 - 5 = 50. Time 0..1 spans the full width.
    return { (float) (w * time), (float) (h - (value - minValue) / range * h * 0.9 - 0.05 * h) };
}

double WaveformCanvas::valueAtY (float y) const
{
    const double h = getHeight();
    // Inverse of toScreen's y: height 100, y 50 and range -1..1 give (100 - 5 - 50) / 90 * 2 - 1 =
    // 0.
    return (h - 0.05 * h - y) / (0.9 * h) * (maxValue - minValue) + minValue;
}

// Handle x offsets are in time units and scale by the width. y offsets are in value units and
// scale by 0.9h per range; they are subtracted because screen y grows downward.
juce::Point<float> WaveformCanvas::handlePosition (const PitchPoint& p, bool inHandle) const
{
    const double w = getWidth(), h = getHeight(), range = maxValue - minValue;
    const auto at = toScreen (p.time, p.pitchOffset);
    const double hx = inHandle ? p.handleInX : p.handleOutX;
    const double hy = inHandle ? p.handleInY : p.handleOutY;
    return { (float) (at.x + w * hx), (float) (at.y - hy * (0.9 * h / range)) };
}

// Column i of w maps to i / (w - 1). For w = 300, column 299 lands exactly on time 1, so the curve
// reaches the right edge.
double WaveformCanvas::columnTime (int i, int w) noexcept
{
    // A one-pixel canvas has a single column: without the floor the last
    // column's index would divide by zero.
    return (double) i / (double) juce::jmax (1, w - 1);
}

void WaveformCanvas::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const double range = maxValue - minValue;

    g.setColour (juce::Colour (0xff0f172a));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);

    const int n = gridX;
    for (int i = 1; i < n; ++i)
    {
        float alpha = (i % 2 != 0) ? 0.035f : 0.06f;
        if (n / 4 >= 1 && i % (n / 4) == 0)
            alpha = 0.1f;
        if (n / 2 > 0 && i == n / 2)
            alpha = 0.14f;
        g.setColour (juce::Colours::white.withAlpha (alpha));
        g.fillRect ((float) (int) ((float) i * w / (float) n), 0.0f, 1.0f, h);
    }

    // Quarter emphasis needs m / 4 >= 2, so with gridY 4 only the centre line stands out. The
    // lines go through toScreen, so they divide the 90% value band, not the full height.
    const int m = gridY;
    if (m > 1)
    {
        for (int i = 1; i < m; ++i)
        {
            float alpha = (i % 2 != 0) ? 0.04f : 0.06f;
            if (m / 4 >= 2 && i % (m / 4) == 0)
                alpha = 0.1f;
            if (i == m / 2)
                alpha = 0.14f;
            g.setColour (juce::Colours::white.withAlpha (alpha));
            const int y = (int) toScreen (0.0, minValue + i * range / m).y;
            g.fillRect (0.0f, (float) y, w, 1.0f);
        }
    }

    // A zero-width canvas draws no curve and skips columnTime.
    const int columns = (int) w;
    if (columns > 0)
    {
        juce::Path curve;
        for (int i = 0; i < columns; ++i)
        {
            const float y = toScreen (0.0, evaluateCurve (points, columnTime (i, columns))).y;
            if (i == 0)
                curve.startNewSubPath ((float) i, y);
            else
                curve.lineTo ((float) i, y);
        }
        g.setColour (juce::Colour (colour));
        g.strokePath (curve, juce::PathStrokeType (2.0f));
    }

    for (int i = 0; i < (int) points.size(); ++i)
    {
        const auto& p = points[(size_t) i];
        const auto at = toScreen (p.time, p.pitchOffset);

        // Only the selected point shows its handles, and only when it has any; it is drawn larger
        // and white.
        if (i == selectedIndex)
        {
            if (hasHandles (p))
            {
                g.setColour (juce::Colour (0x80ffffff));
                for (const bool in : { true, false })
                {
                    const auto hp = handlePosition (p, in);
                    g.drawLine ({ at, hp }, 1.0f);
                    g.fillEllipse (hp.x - 3.0f, hp.y - 3.0f, 6.0f, 6.0f);
                }
            }
            g.setColour (juce::Colours::white);
            g.fillEllipse (at.x - 4.0f, at.y - 4.0f, 8.0f, 8.0f);
        }
        else
        {
            g.setColour (juce::Colour (colour));
            g.fillEllipse (at.x - 3.0f, at.y - 3.0f, 6.0f, 6.0f);
        }
    }

    g.setColour (juce::Colour (0xff334155));
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), 4.0f, 1.0f);
}

// Presses are handled in a fixed order, each case returning. A middle press makes handles on a
// point within 10 px. A right press deletes an inner point within 12 px. A press within 8 px of
// the selected point's out or in handle grabs that handle. A press within 10 px of any point
// selects it. Only a left press on empty space adds a point.
void WaveformCanvas::mouseDown (const juce::MouseEvent& e)
{
    const auto mouse = e.position;
    const int count = (int) points.size();
    const auto distanceTo = [&] (const PitchPoint& p) { return mouse.getDistanceFrom (toScreen (p.time, p.pitchOffset)); };

    if (e.mods.isMiddleButtonDown())
    {
        for (int i = 0; i < count; ++i)
        {
            auto& p = points[(size_t) i];
            if (distanceTo (p) > 10.0f)
                continue;

            selectedIndex = i;
            middlePress = true;
            handleMoved = false;
            axisLocked = false;
            dragging = true;
            // dragTarget 1 drags the out handle, -1 the in handle, and 0 the point itself.
            dragTarget = 1;
            pressX = mouse.x;
            pressY = mouse.y;

            // A tiny pair to drag out; a click without a drag takes it away again.
            if (! hasHandles (p))
            {
                p.handleOutX = 0.001;
                p.handleInX = -0.001;
            }
            repaint();
            return;
        }
        return;
    }

    // With two or fewer points a right press is not handled here, so it can still select a nearby
    // point below.
    if (e.mods.isRightButtonDown() && count > 2)
    {
        // The first and last points hold the cycle's ends: never deleted.
        for (int i = count - 2; i >= 1; --i)
        {
            if (distanceTo (points[(size_t) i]) <= 12.0f)
            {
                points.erase (points.begin() + i);
                selectedIndex = -1;
                repaint();
                changed();
                return;
            }
        }
        return;
    }

    // The selected point's handles are tested before any point, so a handle lying over a point
    // wins. The out handle is checked first.
    if (isValidIndex (selectedIndex) && hasHandles (points[(size_t) selectedIndex]))
    {
        const auto& p = points[(size_t) selectedIndex];
        int target = 0;
        if (mouse.getDistanceFrom (handlePosition (p, false)) <= 8.0f)
            target = 1;
        else if (mouse.getDistanceFrom (handlePosition (p, true)) <= 8.0f)
            target = -1;

        if (target != 0)
        {
            dragTarget = target;
            pressX = mouse.x;
            pressY = mouse.y;
            dragging = true;
            axisLocked = false;
            return;
        }
    }

    dragTarget = 0;
    // Searching from the end makes the later of two overlapping points win.
    for (int i = count - 1; i >= 0; --i)
    {
        if (distanceTo (points[(size_t) i]) <= 10.0f)
        {
            selectedIndex = i;
            dragging = true;
            repaint();
            return;
        }
    }

    if (! e.mods.isLeftButtonDown())
        return;

    const double w = getWidth();
    // A new point's time is clamped to 0.01..0.99 and its value to the canvas range.
    const double t = juce::jlimit (0.01, 0.99, w > 0.0 ? mouse.x / w : 0.0);
    const double v = juce::jlimit (minValue, maxValue, valueAtY (mouse.y));
    points.push_back (PitchPoint { t, v });
    // Sorting moves the new point, so it is found again by time. This picks the first point within
    // 0.001 of t, which can be an older point at nearly the same time.
    std::stable_sort (points.begin(), points.end(), [] (const PitchPoint& a, const PitchPoint& b) { return a.time < b.time; });

    selectedIndex = -1;
    for (int i = 0; i < (int) points.size(); ++i)
    {
        if (std::abs (points[(size_t) i].time - t) < 0.001)
        {
            selectedIndex = i;
            break;
        }
    }
    dragging = true;
    repaint();
    changed();
}

// Turns the mouse position back into handle offsets, the inverse of handlePosition. The out
// handle's x is clamped to 0..0.25 and the in handle's to -0.25..0. Unless the handles are broken,
// the other handle mirrors it: dragging out to (0.3, 0.5) gives out (0.25, 0.5) and in (-0.25,
// -0.5).
void WaveformCanvas::dragHandleTo (const juce::MouseEvent& e)
{
    auto& p = points[(size_t) selectedIndex];
    const double w = getWidth(), h = getHeight(), range = maxValue - minValue;
    const auto at = toScreen (p.time, p.pitchOffset);
    double hx = (e.position.x - at.x) / w;
    double hy = -(e.position.y - at.y) / (0.9 * h / range);

    if (e.mods.isShiftDown())
    {
        const float dx = e.position.x - pressX, dy = e.position.y - pressY;
        // Shift picks an axis once the mouse has moved more than 4 px from the press, by the
        // larger movement. The lock holds until Shift is released.
        if (! axisLocked && (std::abs (dx) > 4.0f || std::abs (dy) > 4.0f))
        {
            axisLocked = true;
            lockToX = std::abs (dx) >= std::abs (dy);
        }
        if (axisLocked)
        {
            if (lockToX)
                hy = 0.0;
            else
                hx = dragTarget == 1 ? 0.001 : -0.001;
        }
    }
    else
    {
        axisLocked = false;
    }

    // Alt breaks the pair for good on this point; nothing in this file clears handlesBroken.
    if (e.mods.isAltDown())
        p.handlesBroken = true;

    if (dragTarget == 1)
    {
        p.handleOutX = juce::jlimit (0.0, 0.25, hx);
        p.handleOutY = hy;
        if (! p.handlesBroken)
        {
            p.handleInX = -p.handleOutX;
            p.handleInY = -p.handleOutY;
        }
    }
    else
    {
        p.handleInX = juce::jlimit (-0.25, 0.0, hx);
        p.handleInY = hy;
        if (! p.handlesBroken)
        {
            p.handleOutX = -p.handleInX;
            p.handleOutY = -p.handleInY;
        }
    }
    handleMoved = true;
}

void WaveformCanvas::dragPointTo (const juce::MouseEvent& e)
{
    const double range = maxValue - minValue;
    const double w = getWidth();
    // With Shift the value snaps to range / gridY measured from minValue, and the time to 1 /
    // gridX. Example: range -1..1, gridY 4, v 0.3: 1.3 / 0.5 = 2.6, rounded to 3, giving 1.5 - 1 =
    // 0.5.
    double v = juce::jlimit (minValue, maxValue, valueAtY (e.position.y));
    double t = w > 0.0 ? e.position.x / w : 0.0;

    if (e.mods.isShiftDown())
    {
        const double valueStep = gridY >= 2 ? range / gridY : range;
        const double timeStep = gridX >= 2 ? 1.0 / gridX : 1.0;
        v = juce::jlimit (minValue, maxValue, minValue + snapTo (v - minValue, valueStep));
        t = juce::jlimit (0.0, 1.0, snapTo (t, timeStep));
    }

    const int last = (int) points.size() - 1;
    // End points keep their times and change only their value. With linkEndpoints the other end
    // takes the same value, so one cycle joins up.
    if (selectedIndex == 0 || selectedIndex == last)
    {
        points[(size_t) selectedIndex].pitchOffset = v;
        if (linkEndpoints)
            points[(size_t) (selectedIndex == 0 ? last : 0)].pitchOffset = v;
        return;
    }

    auto& p = points[(size_t) selectedIndex];
    // An inner point's time stays at least 0.005 from each neighbour, so dragging never reorders
    // the points or puts two at the same time.
    const double lo = points[(size_t) selectedIndex - 1].time + 0.005;
    const double hi = points[(size_t) selectedIndex + 1].time - 0.005;
    p.pitchOffset = v;
    p.time = juce::jmax (lo, juce::jmin (t, hi));
}

void WaveformCanvas::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || ! isValidIndex (selectedIndex))
        return;

    if (dragTarget != 0)
        dragHandleTo (e);
    else
        dragPointTo (e);

    // changed runs before onPointDragged, so a listener on the value sees the list already
    // updated.
    repaint();
    changed();

    // The handlers above may have replaced the points.
    if (onPointDragged && isValidIndex (selectedIndex))
    {
        const auto& p = points[(size_t) selectedIndex];
        onPointDragged (selectedIndex, p.time, p.pitchOffset);
    }
}

void WaveformCanvas::mouseUp (const juce::MouseEvent&)
{
    // A middle click without a drag clears the point's handles, both the tiny pair added on the
    // press and handles the point had before.
    if (middlePress && ! handleMoved && isValidIndex (selectedIndex))
    {
        clearHandles (points[(size_t) selectedIndex]);
        repaint();
        changed();
    }

    dragging = false;
    dragTarget = 0;
    middlePress = false;
    axisLocked = false;
}

// Toggles between plain and a symmetric pair of ±0.08 in time with zero slope. clearHandles runs
// first in both branches, so the y offsets always start from 0.
void WaveformCanvas::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! isValidIndex (selectedIndex))
        return;

    auto& p = points[(size_t) selectedIndex];
    if (hasHandles (p))
    {
        clearHandles (p);
    }
    else
    {
        clearHandles (p);
        p.handleInX = -0.08;
        p.handleOutX = 0.08;
    }
    repaint();
    changed();
}

//==============================================================================
void ClickOnReleaseButton::mouseUp (const juce::MouseEvent& e)
{
    // The repaint comes first so the pressed look is cleared before the handler can delete the
    // button. A release outside the bounds cancels the click.
    repaint();
    const auto p = e.position;

    if (! (p.x >= 0.0f && p.x < (float) getWidth() && p.y >= 0.0f && p.y < (float) getHeight()) || ! onClick)
        return;

    // The handler may delete this button (a dialog closing itself), so it runs
    // from a copy and nothing of the button is touched afterwards.
    const auto handler = onClick;
    handler();
}

//==============================================================================
void GlowButton::setText (const juce::String& newText)
{
    // The text is used both for drawing and for placing the icon.
    text = newText;
    repaint();
}

void GlowButton::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const bool pressed = isMouseButtonDown();
    const bool hover = isMouseOver();
    const juce::Colour base (colour);
    const float w2 = juce::jmax (w - 2.0f, 0.0f), h2 = juce::jmax (h - 2.0f, 0.0f);
    float top = 2.0f;

    // Unpressed, the button has a drop shadow and its face sits 1 px higher. Pressed, there is no
    // shadow and the face drops to 2 px, so it looks pushed in.
    if (! pressed)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x66));
        g.fillRoundedRectangle (1.0f, 2.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 6.0f);
        top = 1.0f;
    }

    g.setColour (base.darker (0.55f));
    g.fillRoundedRectangle (1.0f, top, w2, h2, 5.0f);

    const float w3 = juce::jmax (w2 - 3.0f, 0.0f), h3 = juce::jmax (h2 - 3.0f, 0.0f);
    const juce::Rectangle<float> face (2.5f, top + 1.5f, w3, h3);

    // On hover both gradient ends are darkened less, so the face looks lighter.
    g.setGradientFill (juce::ColourGradient (base.darker (hover ? 0.0f : 0.05f), 0.0f, face.getY(),
                                             base.darker (hover ? 0.2f : 0.35f), 0.0f, face.getBottom(), false));
    g.fillRoundedRectangle (face, 4.0f);

    const juce::Point<float> centre (2.5f + w3 / 2.0f, face.getCentreY());
    g.setGradientFill (juce::ColourGradient (base.darker (0.15f).withAlpha ((juce::uint8) 0), centre,
                                             base.darker (0.3f).withAlpha ((juce::uint8) 0x40),
                                             centre.translated (w3 / 2.0f, 0.0f), true));
    g.fillRoundedRectangle (face, 4.0f);

    g.setColour (juce::Colours::white.withAlpha (pressed ? 0.1f : 0.28f));
    g.drawLine (5.5f, face.getY() + 1.0f, w3 - 0.5f, face.getY() + 1.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x38));
    g.drawLine (5.5f, face.getBottom() - 1.5f, w3 - 0.5f, face.getBottom() - 1.5f, 1.0f);
    g.setColour (base.brighter (0.4f).withAlpha ((juce::uint8) 0x26));
    g.drawRoundedRectangle (face, 4.0f, 0.5f);

    const auto font = getInterBoldFont (13.0f);

    if (icon == 1 || icon == 2)
    {
        const float s = juce::jmin (10.0f, 0.55f * h3);
        const float textWidth = font.getStringWidthFloat (text);
        // The icon is centred halfway between the face's left edge (2.5) and the start of the
        // centred text. Example: w3 85, text width 35, s 10: the text starts at 42.5 + 2.5 - 17.5
        // = 27.5, (27.5 + 2.5) / 2 = 15, and minus 5 gives x0 10.
        const float x0 = ((w3 / 2.0f + 2.5f - textWidth / 2.0f) + 2.5f) / 2.0f - s / 2.0f;
        const float c = face.getCentreY();
        juce::Path path;

        if (icon == 1)
        {
            path.startNewSubPath (x0, c);
            path.lineTo (x0 + 0.35f * s, c + 0.35f * s);
            path.lineTo (x0 + s, c - 0.3f * s);
        }
        else
        {
            path.startNewSubPath (x0 + 0.05f * s, c - 0.25f * s);
            path.lineTo (x0 + 0.95f * s, c + 0.25f * s);
            path.startNewSubPath (x0 + 0.95f * s, c - 0.25f * s);
            path.lineTo (x0 + 0.05f * s, c + 0.25f * s);
        }

        g.setColour (juce::Colours::white);
        g.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setFont (font);
    // The text is drawn twice: one pixel down and right in translucent black as a shadow, then in
    // white.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x66));
    g.drawText (text, juce::Rectangle<int> (3, (int) face.getY() + 1, (int) w3, (int) h3), juce::Justification::centred, true);
    g.setColour (juce::Colours::white);
    g.drawText (text, juce::Rectangle<int> (2, (int) face.getY(), (int) w3, (int) h3), juce::Justification::centred, true);
}

//==============================================================================
void WaveformIconButton::setPoints (std::vector<juce::Point<float>> newPoints)
{
    // The points are in the preset icon's space, x 0..1 and y -1..1.
    iconPoints = std::move (newPoints);
    repaint();
}

void WaveformIconButton::paint (juce::Graphics& g)
{
    const float w1 = juce::jmax ((float) getWidth() - 2.0f, 0.0f), h1 = juce::jmax ((float) getHeight() - 2.0f, 0.0f);
    const juce::Rectangle<float> box (1.0f, 1.0f, w1, h1);
    const juce::Colour green (0xff22c55e);

    g.setColour (juce::Colour (0xff1e293b));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (selected ? green : juce::Colour (0xff334155));
    g.drawRoundedRectangle (box, 4.0f, selected ? 1.5f : 0.5f);

    // Both arrows share a bar drawn just below the arrow's lower end; 'U' points up and 'E' points
    // down. These glyphs skip the icon polyline.
    if (glyph == 'U' || glyph == 'E')
    {
        g.setColour (isMouseOver() ? green : juce::Colour (0xffcbd5e1));
        const float cx = w1 / 2.0f + 1.0f, cy = h1 / 2.0f + 1.0f, l = juce::jmin (w1, h1) / 4.0f;
        const float tipY = glyph == 'U' ? cy - l : cy + l;
        const float tailY = glyph == 'U' ? cy + l : cy - l;
        const float barbY = glyph == 'U' ? cy - 0.3f * l : cy + 0.3f * l;
        g.drawLine (cx, tailY, cx, tipY, 1.8f);
        g.drawLine (cx - 0.7f * l, barbY, cx, tipY, 1.8f);
        g.drawLine (cx + 0.7f * l, barbY, cx, tipY, 1.8f);
        g.drawLine (cx - l, cy + l + 2.0f, cx + l, cy + l + 2.0f, 1.8f);
        return;
    }

    if (iconPoints.empty())
        return;

    juce::Path path;
    for (size_t i = 0; i < iconPoints.size(); ++i)
    {
        const auto& p = iconPoints[i];
        // x 0..1 maps to 6..w1-4 px, and y -1..1 to ±0.45 of (h1 - 8) around the centre, with
        // positive y drawn upward.
        const juce::Point<float> at (p.x * (w1 - 10.0f) + 6.0f, h1 / 2.0f + 1.0f - p.y * (h1 - 8.0f) * 0.45f);
        if (i == 0)
            path.startNewSubPath (at);
        else
            path.lineTo (at);
    }
    g.setColour (selected ? green : juce::Colour (0xffcbd5e1));
    g.strokePath (path, juce::PathStrokeType (selected ? 2.5f : 1.5f));
}

//==============================================================================
void PitchPointSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                     float sliderPos, float, float, juce::Slider::SliderStyle,
                                                     juce::Slider& slider)
{
    // The track is a faint 2-px bar, and the part left of the thumb is brighter. The thumb is a
    // 14-px disc over a shadow offset down and right, with a small highlight, and it turns lighter
    // green while the slider is pressed.
    const float cy = (float) y + (float) height / 2.0f;

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
    g.fillRoundedRectangle ((float) x, cy - 1.0f, (float) width, 2.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
    g.fillRoundedRectangle ((float) x, cy - 1.0f, juce::jmax (0.0f, sliderPos - (float) x), 2.0f, 1.0f);

    const juce::Colour thumb (slider.isMouseButtonDown() ? 0xff61d58c : 0xff22c55e);
    const auto ring = thumb.darker (0.5f);
    const juce::Rectangle<float> thumbBounds (sliderPos - 7.0f, cy - 7.0f, 14.0f, 14.0f);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
    g.fillEllipse (sliderPos - 6.0f, cy - 5.5f, 14.0f, 14.0f);
    g.setColour (thumb);
    g.fillEllipse (thumbBounds);
    g.setColour (ring);
    g.drawEllipse (thumbBounds, 1.2f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x73));
    g.fillEllipse (sliderPos - 5.39f, cy - 5.39f, 7.7f, 7.7f);
    g.setColour (thumb);
    g.fillEllipse (sliderPos - 3.465f, cy - 3.465f, 7.7f, 7.7f);
    g.setColour (ring.withAlpha ((juce::uint8) 0xb2));
    g.drawEllipse (thumbBounds, 1.0f);
}
