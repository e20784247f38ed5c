// The wheel scrolls and zooms, a pinch zooms both ways, always around the mouse.
#include "PianoRollEditor.h"

#include <cmath>

namespace
{
// The grid's extent below or right of the rulers, never zero in a tiny window.
float extentBeyond (int size, float ruler)
{
    // Subtracting the ruler can reach zero or below in a tiny window; the floor of 1 keeps the
    // divisions in the zoom functions finite.
    return juce::jmax (1.0f, (float) size - ruler);
}
} // namespace

void PianoRollEditor::zoomHorizontallyAround (float x, float newZoom)
{
    if (! std::isfinite (x) || ! std::isfinite (newZoom))
        return;

    // The beat under the mouse is taken with the old zoom, before zoomX changes; doing these steps
    // in the other order would shift the beat under the mouse.
    const double beat = (double) ((x - 40.0f) / getPixelsPerBeat() + view.scrollX);
    // The mouse's place across the grid: x = 140 in a 440-pixel-wide roll gives 100 / 400 = 0.25.
    const float f = juce::jlimit (0.0f, 1.0f, (x - 40.0f) / extentBeyond (getWidth(), 40.0f));

    view.zoomX = juce::jlimit (1.0f, 8.0f, newZoom);
    const float visible = getVisibleBeats();
    // Puts that beat back at the same fraction: beat 10 with 16 beats visible gives scrollX 10 - 4
    // = 6, clamped so the view never runs past either end.
    view.scrollX = juce::jlimit (0.0f, juce::jmax (0.0f, (float) view.totalBeats - visible), (float) beat - visible * f);
}

void PianoRollEditor::zoomVerticallyAround (float y, float newZoom)
{
    if (! std::isfinite (y) || ! std::isfinite (newZoom))
        return;

    // The row is read as a whole pitch, so the row under the mouse stays put rather than the exact
    // point within it.
    const int pitch = yToPitch (y);
    view.zoomY = juce::jlimit (0.5f, 8.0f, newZoom);
    const float visible = getVisibleRows();
    view.scrollY = juce::jlimit (0.0f, juce::jmax (0.0f, 128.0f - visible),
                            127.0f - (float) pitch - (y - 20.0f) / extentBeyond (getHeight(), 20.0f) * visible);
}

void PianoRollEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const float dx = wheel.deltaX, dy = wheel.deltaY;

    if (! std::isfinite (dx) || ! std::isfinite (dy) || (std::abs (dx) < 0.001f && std::abs (dy) < 0.001f))
        return;

    const auto pos = e.getPosition().toFloat();
    // The larger axis decides the direction, and a horizontal delta is negated.
    const float amount = std::abs (dy) > std::abs (dx) ? dy : -dx;

    if (e.mods.isCtrlDown())
    {
        if (std::abs (amount) < 0.001f)
            return;

        // Each unit of wheel adds 30%, so an amount of 0.5 zooms by 1.15; the result is clamped to
        // 1..8.
        zoomHorizontallyAround (pos.x, view.zoomX * (1.0f + 0.3f * amount));
        zoomStepTaken();
    }
    else if (e.mods.isAltDown())
    {
        if (std::abs (amount) < 0.001f)
            return;

        zoomVerticallyAround (pos.y, view.zoomY * (1.0f + 0.3f * amount));
        zoomStepTaken();
    }
    else
    {
        const bool sideways = std::abs (dx) > 0.001f;

        if (sideways)
            view.scrollX = juce::jlimit (0.0f, juce::jmax (0.0f, (float) view.totalBeats - getVisibleBeats()),
                                    view.scrollX - getVisibleBeats() * 0.06f * dx);

        // When the same event also moves sideways, vertical scrolling slows from 6% to 4% of the
        // visible rows per unit.
        if (std::abs (dy) > 0.001f)
            view.scrollY = juce::jlimit (0.0f, juce::jmax (0.0f, 128.0f - getVisibleRows()),
                                    view.scrollY - getVisibleRows() * (sideways ? 0.04f : 0.06f) * dy);
    }

    repaint();
}

void PianoRollEditor::mouseMagnify (const juce::MouseEvent& e, float scale)
{
    if (! std::isfinite (scale))
        return;

    const auto pos = e.getPosition().toFloat();
    // A pinch applies one scale to both axes around the same point and counts as a single zoom
    // step.
    zoomHorizontallyAround (pos.x, view.zoomX * scale);
    zoomVerticallyAround (pos.y, view.zoomY * scale);
    zoomStepTaken();
    repaint();
}

void PianoRollEditor::zoomStepTaken()
{
    // Every step, the first too, is shown from the image scaled: a level
    // the gesture passes through is never painted, so no note's shapes are
    // made or kept for it.
    zoomGesture.lastStepMs = zoomGesture.now();
    zoomGesture.running = true;

    // The tick handler is set only once. Each step restarts the timer, so settling waits for the
    // last step.
    if (zoomGesture.settleTimer.onTick == nullptr)
        zoomGesture.settleTimer.onTick = [this] { settleZoomGesture(); };

    zoomGesture.settleTimer.startTimer ((int) std::ceil (ZoomGesture::settleMs));
}

void PianoRollEditor::settleZoomGesture()
{
    if (zoomGesture.running)
    {
        // A timer may fire a little early; the clock decides.
        const double left = zoomGesture.lastStepMs + ZoomGesture::settleMs - zoomGesture.now();

        // If more than a millisecond remains, the timer is rearmed for the rest instead of ending
        // the gesture early.
        if (left > 1.0)
        {
            zoomGesture.settleTimer.startTimer ((int) std::ceil (left));
            return;
        }

        // Ending the gesture and repainting brings back full painting at the final zoom.
        zoomGesture.running = false;
        repaint();
    }

    zoomGesture.settleTimer.stopTimer();
}
