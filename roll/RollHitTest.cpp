// Hit tests on the note cache, the selection bounds with their handles, and box selection.
#include "PianoRollEditor.h"

#include <array>
#include <cmath>

namespace
{
// Outline colour of the selection handles.
const juce::Colour selectionBlue (0xFF52A0FFu);

// Position across a note at pixel x, 0..1. A zero-length (or non-finite) note
// has no width to divide by: it is treated as its start.
double fractionAcross (float x, float x0, float w) noexcept
{
    // The negated test also treats a NaN width as no width.
    if (! (w > 0.0f))
        return 0.0;

    const double u = (double) (x - x0) / (double) w;
    return std::isfinite (u) ? juce::jlimit (0.0, 1.0, u) : 0.0;
}

// The curve's centre at a fraction u of the note, in pixels.
float centreAtFraction (const PianoRollEditor& roll, const NoteData& note, double u)
{
    const float rowH = roll.getRowHeight();
    // The row's centre is raised by the curve's pitch offset at u, counted in rows.
    return roll.pitchToY (note.noteNumber) + rowH * 0.5f - (float) pitchAtFraction (note.pitchPoints, u) * rowH;
}

bool withinDistance (juce::Point<float> a, float x, float y, double tolerance) noexcept
{
    const double dx = (double) a.x - (double) x;
    const double dy = (double) a.y - (double) y;
    // Squared distances are compared, so no square root is needed. A point exactly at the
    // tolerance misses.
    return dx * dx + dy * dy < tolerance * tolerance;
}

// Handles 0..7 clockwise from the top-left corner.
std::array<juce::Point<float>, 8> selectionHandlePositions (const PianoRollEditor& roll)
{
    const auto bounds = roll.getSelectionBounds();
    const float rowH = roll.getRowHeight();
    const float left = roll.beatToX (bounds.startBeat);
    const float right = roll.beatToX (bounds.endBeat);
    // The box runs from 15% down the highest pitch's row to 85% down the lowest's, so it hugs the
    // note bodies rather than whole rows.
    const float top = roll.pitchToYFractional (bounds.highPitch) + 0.15f * rowH;
    const float bottom = roll.pitchToYFractional (bounds.lowPitch) + 0.85f * rowH;
    const float midX = (left + right) * 0.5f;
    const float midY = (top + bottom) * 0.5f;

    // In order: 0 top-left, 1 top-middle, 2 top-right, 3 right-middle, 4 bottom-right, 5
    // bottom-middle, 6 bottom-left, 7 left-middle.
    return { { { left, top }, { midX, top }, { right, top }, { right, midY },
               { right, bottom }, { midX, bottom }, { left, bottom }, { left, midY } } };
}
} // namespace

// Among overlapping notes under the point, the current note wins. Otherwise the first one in cache
// order wins, and -1 means none.
int PianoRollEditor::hitTestNote (float x, float y) const
{
    const float rowH = getRowHeight();
    int firstHit = -1;

    for (const auto& note : noteCache)
    {
        const float x0 = noteX (note);
        const float w = noteWidth (note);

        // Written negated so that a NaN position or width never hits.
        if (! (x >= x0 && x <= x0 + w))
            continue;

        bool hit;

        if (note.pitchPoints.empty())
        {
            const float top = pitchToY (note.noteNumber);
            hit = y >= top && y <= top + rowH;
        }
        else
        {
            // For a bent note, the hit band is one row tall and centred on the curve at the
            // pointer's x, so it follows the bend.
            const float c = centreAtFraction (*this, note, fractionAcross (x, x0, w));
            hit = y >= c - rowH * 0.5f && y <= c + rowH * 0.5f;
        }

        if (! hit)
            continue;

        if (note.id == currentNoteId)
            return note.id;

        if (firstHit < 0)
            firstHit = note.id;
    }

    return firstHit;
}

// Returns the first note in cache order whose start lies within 8 pixels and whose row at the
// start, following the curve, contains y. Unlike hitTestNote, it gives the current note no
// preference.
int PianoRollEditor::hitTestNoteStart (float x, float y) const
{
    const float rowH = getRowHeight();

    for (const auto& note : noteCache)
    {
        if (! (std::abs (x - noteX (note)) <= 8.0f))
            continue;

        const float top = note.pitchPoints.empty() ? pitchToY (note.noteNumber)
                                                   : centreAtFraction (*this, note, 0.0) - rowH * 0.5f;

        if (y >= top && y <= top + rowH)
            return note.id;
    }

    return -1;
}

// The interval is half-open, so a note ending exactly at beat does not count.
bool PianoRollEditor::isNoteAt (int noteNumber, double beat) const
{
    for (const auto& note : noteCache)
        if (note.noteNumber == noteNumber && note.startBeat <= beat && beat < note.startBeat + note.lengthBeats)
            return true;

    return false;
}

// Returns the note id and point index within a 10-pixel radius, or {-1, -1} when nothing is hit.
std::pair<int, int> PianoRollEditor::hitTestPitchPoint (float x, float y) const
{
    // The current and selected notes' points win over those of notes beneath.
    for (const bool selectedPass : { true, false })
    {
        for (const auto& note : noteCache)
        {
            if (isNoteSelected (note.id) != selectedPass)
                continue;

            for (size_t i = 0; i < note.pitchPoints.size(); ++i)
                if (withinDistance (pitchPointPosition (note, note.pitchPoints[i]), x, y, 10.0))
                    return { note.id, (int) i };
        }
    }

    return { -1, -1 };
}

// At each point the in-handle is tested before the out-handle. isInHandle is written only when a
// handle is found.
int PianoRollEditor::hitTestBezierHandle (int noteId, float x, float y, bool& isInHandle) const
{
    const auto* note = findCachedNote (noteId);

    if (note == nullptr)
        return -1;

    const float w = noteWidth (*note);
    const float rowH = getRowHeight();

    for (size_t i = 0; i < note->pitchPoints.size(); ++i)
    {
        const auto& p = note->pitchPoints[i];

        if (! hasHandles (p))
            continue;

        const auto pos = pitchPointPosition (*note, p);

        // A zero handle is not drawn, so it cannot be grabbed either.
        if ((p.handleInX != 0.0 || p.handleInY != 0.0)
            && withinDistance (pos + juce::Point<float> ((float) p.handleInX * w, (float) -p.handleInY * rowH), x, y, 8.0))
        {
            isInHandle = true;
            return (int) i;
        }

        if ((p.handleOutX != 0.0 || p.handleOutY != 0.0)
            && withinDistance (pos + juce::Point<float> ((float) p.handleOutX * w, (float) -p.handleOutY * rowH), x, y, 8.0))
        {
            isInHandle = false;
            return (int) i;
        }
    }

    return -1;
}

bool PianoRollEditor::isOverPlayheadMarker (float x, float y) const
{
    const float mx = beatToX (view.playheadMarkerBeat);

    // A marker scrolled off the grid, left of 40 or past the width, cannot be grabbed.
    if (! (mx >= 40.0f && mx <= (float) getWidth()))
        return false;

    const float dx = std::abs (x - mx);
    // Two zones count: the head, 7 pixels either side for y 10..24, and the stem, 3 pixels either
    // side below y 20.
    return (dx <= 7.0f && y >= 10.0f && y <= 24.0f) || (dx <= 3.0f && y > 20.0f);
}

// With no selected notes in the cache, a default-constructed SelectionBounds is returned.
SelectionBounds PianoRollEditor::getSelectionBounds() const
{
    SelectionBounds bounds;
    bool any = false;

    for (const auto& note : noteCache)
    {
        if (selectedNoteIds.count (note.id) == 0)
            continue;

        double low = note.noteNumber, high = note.noteNumber;

        if (! note.pitchPoints.empty())
        {
            // For a bent note, low and high are reseeded from the first point, so the bare note
            // number counts only if the curve reaches it.
            low = high = note.noteNumber + note.pitchPoints.front().pitchOffset;

            for (const auto& p : note.pitchPoints)
            {
                low = juce::jmin (low, note.noteNumber + p.pitchOffset);
                high = juce::jmax (high, note.noteNumber + p.pitchOffset);
            }

            // Handles can carry the curve beyond its points.
            for (int k = 0; k <= 20; ++k)
            {
                // Twenty-one samples are taken, at u = 0, 0.05, ... 1.
                const double pitch = note.noteNumber + pitchAtFraction (note.pitchPoints, k / 20.0);
                low = juce::jmin (low, pitch);
                high = juce::jmax (high, pitch);
            }
        }

        const double end = note.startBeat + note.lengthBeats;

        // The first selected note seeds the bounds, and each later one only widens them.
        if (! any)
        {
            bounds = { note.startBeat, end, low, high };
            any = true;
            continue;
        }

        bounds.startBeat = juce::jmin (bounds.startBeat, note.startBeat);
        bounds.endBeat = juce::jmax (bounds.endBeat, end);
        bounds.lowPitch = juce::jmin (bounds.lowPitch, low);
        bounds.highPitch = juce::jmax (bounds.highPitch, high);
    }

    return bounds;
}

// Returns the index of the first handle, in selectionHandlePositions order, whose 6-pixel box
// holds the point, or -1.
int PianoRollEditor::hitTestSelectionHandle (float x, float y) const
{
    if (selectedNoteIds.empty())
        return -1;

    const auto handles = selectionHandlePositions (*this);

    for (int i = 0; i < (int) handles.size(); ++i)
        if (std::abs (x - handles[(size_t) i].x) <= 6.0f && std::abs (y - handles[(size_t) i].y) <= 6.0f)
            return i;

    return -1;
}

void PianoRollEditor::updateBoxSelection (float x0, float y0, float x1, float y1, bool additive)
{
    if (! additive)
    {
        selectedNoteIds.clear();
        selectedPoints.clear();
    }

    const float minX = juce::jmin (x0, x1), maxX = juce::jmax (x0, x1);
    const float minY = juce::jmin (y0, y1), maxY = juce::jmax (y0, y1);
    const double fromBeat = xToBeat (minX), toBeat = xToBeat (maxX);
    const float rowH = getRowHeight();

    for (const auto& note : noteCache)
    {
        // Written so that a note with a non-finite start or length never overlaps.
        if (! (fromBeat < note.startBeat + note.lengthBeats && toBeat > note.startBeat))
            continue;

        const float nx = noteX (note);
        const float w = noteWidth (note);
        bool hit = false;

        if (note.pitchPoints.empty())
        {
            // The outer 2 pixels do not count, so a box brushing a note's edge misses it.
            const float top = pitchToY (note.noteNumber);
            hit = minX < nx + w - 2.0f && maxX > nx + 2.0f && minY < top + rowH - 2.0f && maxY > top + 2.0f;
        }
        else
        {
            // A bent note is sampled about every 8 pixels, at least 8 times. For example, a
            // 200-pixel note gives 25 samples.
            const int n = juce::jmax (8, (int) (w * 0.125f)); // noteWidth is finite and bounded

            // Only samples whose x can lie inside the box are visited, so a very
            // wide note costs no more than a narrow one.
            int first = 0, last = n;

            if (w > 0.0f)
            {
                // One extra sample is kept on each side. For example, with n 25 and w 200, a box
                // 40..80 pixels into the note visits samples 4 to 11.
                const double lo = std::floor ((double) (minX - nx) / (double) w * n) - 1.0;
                const double hi = std::ceil ((double) (maxX - nx) / (double) w * n) + 1.0;
                first = std::isfinite (lo) ? (int) juce::jlimit (0.0, (double) n, lo) : 0;
                last = std::isfinite (hi) ? (int) juce::jlimit (0.0, (double) n, hi) : n;
            }

            for (int i = first; i <= last && ! hit; ++i)
            {
                const double u = (double) i / n;
                const float sx = nx + (float) u * w;

                if (! (sx >= minX && sx <= maxX))
                    continue;

                const float c = centreAtFraction (*this, note, u);
                // A sample hits when the box overlaps a band 0.6 rows tall centred on the curve.
                hit = minY < c + 0.3f * rowH && maxY > c - 0.3f * rowH;
            }
        }

        if (hit)
            selectedNoteIds.insert (note.id);
    }

    // The current note becomes the first id in the selection's order, or -1 when nothing is
    // selected.
    currentNoteId = selectedNoteIds.empty() ? -1 : *selectedNoteIds.begin();
}

void PianoRollEditor::paintBoxSelection (juce::Graphics& g)
{
    if (! boxSelection.selecting)
        return;

    // Corners are normalised, so dragging up or left draws the same box as dragging down or right.
    const auto box = juce::Rectangle<float>::leftTopRightBottom (juce::jmin (boxSelection.startX, boxSelection.endX), juce::jmin (boxSelection.startY, boxSelection.endY),
                                                                 juce::jmax (boxSelection.startX, boxSelection.endX), juce::jmax (boxSelection.startY, boxSelection.endY));
    g.setColour (juce::Colour (0x2052A0FFu));
    g.fillRect (box);
    g.setColour (juce::Colour (0xAA52A0FFu));
    g.drawRect (box, 1.5f);
}

void PianoRollEditor::paintSelectionBounds (juce::Graphics& g)
{
    // Bounds show with tool 2, or with tool 0 once hold.liftCommitted is set, and never while a
    // box is being dragged.
    const bool toolShowsBounds = currentTool == 2 || (currentTool == 0 && hold.liftCommitted);

    if (selectedNoteIds.empty() || boxSelection.selecting || ! toolShowsBounds)
        return;

    const auto h = selectionHandlePositions (*this);
    // Handles 0 and 4 are the top-left and bottom-right corners, so they give all four edges.
    const float left = h[0].x, top = h[0].y, right = h[4].x, bottom = h[4].y;

    // Dashes 5 pixels long every 10, the last one cut at the corner.
    g.setColour (juce::Colour (0xCC52A0FFu));

    const auto clip = g.getClipBounds().toFloat();

    const auto dashedLine = [&g] (float from, float to, float across, bool horizontal, float clipStart, float clipEnd)
    {
        const double length = (double) to - (double) from;

        if (! (length > 0.0) || ! std::isfinite (length) || ! std::isfinite (across))
            return;

        // Only the dashes within the clip are drawn, keeping their phase, so a
        // selection far wider than the view costs no more than a small one.
        const double firstDash = juce::jmax (0.0, std::floor (((double) clipStart - from) / 10.0) * 10.0);
        // The end reaches 10 pixels past the clip, so a dash that begins just inside the clip is
        // still drawn.
        const double end = juce::jmin (length, (double) clipEnd - from + 10.0);

        // Counted, not stepped, so coordinates too large for a 10-pixel step still end.
        const int count = (int) juce::jlimit (0.0, 100000.0, std::ceil ((end - firstDash) / 10.0));

        for (int i = 0; i < count; ++i)
        {
            const double d = firstDash + 10.0 * i;
            const float start = (float) (from + d);
            // The last dash is cut to whatever length remains before the corner.
            const float dash = (float) juce::jmin (5.0, length - d);

            if (horizontal)
                g.fillRect (start, across - 0.5f, dash, 1.0f);
            else
                g.fillRect (across - 0.5f, start, 1.0f, dash);
        }
    };

    dashedLine (left, right, top, true, clip.getX(), clip.getRight());
    dashedLine (left, right, bottom, true, clip.getX(), clip.getRight());
    dashedLine (top, bottom, left, false, clip.getY(), clip.getBottom());
    dashedLine (top, bottom, right, false, clip.getY(), clip.getBottom());

    for (const auto& p : h)
    {
        // The renderer would turn a NaN corner into an int.
        if (! (std::isfinite (p.x) && std::isfinite (p.y)))
            continue;

        // Each handle is an 8-pixel white square outlined in selectionBlue.
        const auto square = juce::Rectangle<float> (8.0f, 8.0f).withCentre (p);
        g.setColour (juce::Colours::white);
        g.fillRect (square);
        g.setColour (selectionBlue);
        g.drawRect (square, 1.0f);
    }
}
