// Conversions between beats, pitches and pixels; zoom, scroll, snapping and follow modes.
#include "PianoRollEditor.h"
#include "paint/NoteDrawing.h"

#include "scan/AudioScan.h"

#include <cmath>

namespace
{
// Before layout (or in a tiny window) the grid has no size; a floor of one
// pixel keeps every scale positive so nothing divides by zero.
constexpr float minimumExtent = 1.0f;

// Converts to int only what is finite and in range.
int truncToInt (double v, int fallback = 0) noexcept
{
    if (! std::isfinite (v))
        return fallback;

    return (int) juce::jlimit (-2147483520.0, 2147483520.0, std::trunc (v));
}
} // namespace

float PianoRollEditor::pixelsPerBeatFor (int width, int totalBeats, float zoomX) noexcept
{
    const float gridWidth = juce::jmax (minimumExtent, (float) width - 40.0f);
    return gridWidth / ((float) juce::jmax (1, totalBeats) / juce::jlimit (1.0f, 8.0f, zoomX));
}

float PianoRollEditor::rowHeightFor (int height, float zoomY) noexcept
{
    const float gridHeight = juce::jmax (minimumExtent, (float) height - 20.0f);
    return gridHeight / (128.0f / juce::jlimit (0.5f, 8.0f, zoomY));
}

float PianoRollEditor::getPixelsPerBeat() const
{
    return pixelsPerBeatFor (getWidth(), view.totalBeats, view.zoomX);
}

float PianoRollEditor::getRowHeight() const
{
    return rowHeightFor (getHeight(), view.zoomY);
}

float PianoRollEditor::getVisibleBeats() const
{
    return (float) juce::jmax (1, view.totalBeats) / juce::jlimit (1.0f, 8.0f, view.zoomX);
}

float PianoRollEditor::getVisibleRows() const
{
    return 128.0f / juce::jlimit (0.5f, 8.0f, view.zoomY);
}

using notedrawing::onPixelGrid;

namespace
{
// The pixels a scroll has moved the grid by. A scroll kept on whole pixels
// is a float a little off them (by up to a few 1/8192 of a pixel once
// multiplied out): taken as those whole pixels, so that a scroll moves every
// position by exactly its pixels and a moved image matches a new paint.
double scrolledPixels (float scroll, double unit)
{
    const double pixels = (double) scroll * unit;
    const double whole = std::round (pixels);
    return std::abs (pixels - whole) < 1.0e-3 ? whole : onPixelGrid (pixels);
}
} // namespace

float PianoRollEditor::beatToX (double beat) const
{
    const double ppb = (double) getPixelsPerBeat();
    return (float) (40.0 + (onPixelGrid (beat * ppb) - scrolledPixels (view.scrollX, ppb)));
}

double PianoRollEditor::xToBeat (float x) const
{
    return (double) ((x - 40.0f) / getPixelsPerBeat() + view.scrollX);
}

float PianoRollEditor::pitchToY (int pitch) const
{
    return pitchToYFractional ((double) pitch);
}

float PianoRollEditor::pitchToYFractional (double pitch) const
{
    const double rowH = (double) getRowHeight();
    return (float) (20.0 + (onPixelGrid ((127.0 - pitch) * rowH) - scrolledPixels (view.scrollY, rowH)));
}

int PianoRollEditor::yToPitch (float y) const
{
    const double row = (double) ((y - 20.0f) / getRowHeight() + view.scrollY);
    return juce::jlimit (0, 127, 127 - truncToInt (row, 0));
}

float PianoRollEditor::semitonesToPixels (double semitones) const
{
    return (float) (-semitones * (double) getRowHeight());
}

double PianoRollEditor::pixelsToSemitones (float dy) const
{
    return (double) (-dy / getRowHeight());
}

juce::Rectangle<float> PianoRollEditor::getGridArea() const
{
    return { 40.0f, 20.0f, (float) getWidth() - 40.0f, (float) (getHeight() - 20 - getLanesPanelHeight()) };
}

int PianoRollEditor::computeTotalBeats() const
{
    double lastEnd = 0.0;

    for (const auto& n : noteCache)
    {
        const double end = n.startBeat + n.lengthBeats;

        if (std::isfinite (end) && end > lastEnd)
            lastEnd = end;
    }

    // An audio scan longer than the notes is shown whole.
    if (audioScan != nullptr)
        if (const auto frames = audioScan->getFrames(); frames != nullptr && ! frames->empty())
            if (const double scanEnd = frames->back().beat; std::isfinite (scanEnd) && scanEnd > lastEnd)
                lastEnd = scanEnd;

    // Notes far out (possible in loaded files) must not overflow the timeline.
    lastEnd = juce::jmin (lastEnd, 1.0e6);

    const int contentBeats = 4 * ((truncToInt (std::ceil (lastEnd)) + 35) / 4);
    const double zoom = (double) juce::jlimit (1.0f, 8.0f, view.zoomX);
    const int viewEnd = truncToInt (std::ceil ((double) juce::jmax (contentBeats, 64) / zoom + (double) view.scrollX));
    const int viewBeats = 4 * ((viewEnd + 7) / 4);

    return juce::jmax (contentBeats, viewBeats, 64);
}

double PianoRollEditor::snapBeat (double beat, bool noSnap) const
{
    if (! std::isfinite (beat))
        return 0.0;

    if (! noSnap)
    {
        const float ppb = getPixelsPerBeat();
        const double step = ppb > 50.0f ? 0.25 : (ppb >= 15.0f ? 1.0 : 4.0);
        beat = std::round (beat / step) * step; // halves away from zero
    }

    return juce::jmax (0.0, beat);
}

void PianoRollEditor::clampScroll()
{
    view.scrollX = juce::jlimit (0.0f, juce::jmax (0.0f, (float) view.totalBeats - getVisibleBeats()), view.scrollX);
    view.scrollY = juce::jlimit (0.0f, juce::jmax (0.0f, 128.0f - getVisibleRows()), view.scrollY);
}

void PianoRollEditor::snapScrollToPixels()
{
    const auto snap = [] (float& scroll, double unit, double limit)
    {
        const double pixels = (double) scroll * unit;

        // Positions too far out for a float to hold whole pixels stay as they are.
        if (! (std::abs (pixels) < 1.0e7 && unit > 0.0))
            return;

        double snapped = std::round (pixels) / unit;

        if (snapped > limit && limit >= 0.0)
            snapped = std::floor (pixels) / unit;

        scroll = (float) snapped;
    };

    snap (view.scrollX, (double) getPixelsPerBeat(), (double) view.totalBeats - (double) getVisibleBeats());
    snap (view.scrollY, (double) getRowHeight(), 128.0 - (double) getVisibleRows());
}

void PianoRollEditor::autoScrollNearEdges (float x, float y)
{
    const float bottom = (float) (getHeight() - getLanesPanelHeight());
    const float w = (float) getWidth();

    if (x < 100.0f)
    {
        const float d = juce::jmin (1.0f, (100.0f - x) / 60.0f);
        view.scrollX = juce::jmax (0.0f, view.scrollX - d * d * 0.35f);
    }

    if (x > w - 60.0f)
    {
        const float d = juce::jmin (1.0f, (x - (w - 60.0f)) / 60.0f);
        view.scrollX += d * d * 0.35f;
    }

    if (y < 80.0f)
    {
        const float d = juce::jmin (1.0f, (80.0f - y) / 60.0f);
        view.scrollY = juce::jmax (0.0f, view.scrollY - d * d * 0.3f);
    }

    if (y > bottom - 60.0f)
    {
        const float d = juce::jmin (1.0f, (y - (bottom - 60.0f)) / 60.0f);
        view.scrollY += d * d * 0.3f;
    }

    clampScroll();
}

void PianoRollEditor::applyFollowMode()
{
    if (view.followMode != 0 && view.isPlaying.load())
    {
        const double position = view.playPositionBeats.load();
        view.scrollX = (float) (position - getVisibleBeats() / 2.0f);

        if (view.followMode == 3 && view.followedNoteId >= 0)
        {
            if (const auto* n = findCachedNote (view.followedNoteId);
                n != nullptr && position >= n->startBeat - 1.0 && position <= n->startBeat + n->lengthBeats + 1.0)
            {
                const double pitch = n->noteNumber + pitchAt (*n, position);
                const float visibleRows = getVisibleRows();
                view.scrollY = juce::jlimit (0.0f, juce::jmax (0.0f, 128.0f - visibleRows),
                                        (float) (127.0 - pitch - visibleRows / 2.0));
            }
        }

        return;
    }

    clampScroll();
}

float PianoRollEditor::noteWidth (const NoteData& note) const
{
    const double w = onPixelGrid ((double) getPixelsPerBeat() * note.lengthBeats);
    return std::isfinite (w) ? (float) juce::jlimit (0.0, 1.0e7, w) : 0.0f;
}

float PianoRollEditor::curveCentreY (const NoteData& note, double beat) const
{
    const float rowH = getRowHeight();
    return pitchToY (note.noteNumber) + rowH * 0.5f - (float) pitchAt (note, beat) * rowH;
}

juce::Point<float> PianoRollEditor::pitchPointPosition (const NoteData& note, const PitchPoint& p) const
{
    const float rowH = getRowHeight();
    return { noteX (note) + (float) p.time * noteWidth (note),
             pitchToY (note.noteNumber) + rowH * 0.5f - (float) p.pitchOffset * rowH };
}
