// Razor slicing: every note a stroke crosses is split where the stroke meets it.
#include "PianoRollEditor.h"

#include "core/NoteStore.h"

#include <cmath>

// x snaps to the grid unless Alt is held, and Shift snaps y as well. Both act on the raw mouse
// position, so each axis is snapped independently.
juce::Point<float> PianoRollEditor::razorSnap (const juce::MouseEvent& e) const
{
    auto p = e.position;

    // Like snapBeat, but the stroke may start left of beat 0.
    if (! e.mods.isAltDown())
        p.x = beatToX (gridRoundBeat (xToBeat (p.x)));

    // pitchToY gives the top of the row under the pointer, so adding half a row puts y on that
    // row's centre line.
    if (e.mods.isShiftDown())
        p.y = pitchToY (yToPitch (p.y)) + getRowHeight() * 0.5f;

    return p;
}

// Cut points are gathered over the whole cache before any note is split, so every note is tested
// against the notes as they stood when the stroke ended. The cache is refreshed once at the end.
void PianoRollEditor::razorSlice (float x0, float y0, float x1, float y1)
{
    if (noteStore == nullptr)
        return;

    const float rh = getRowHeight();
    const float dx = x1 - x0, dy = y1 - y0;
    const float lengthSquared = dx * dx + dy * dy;

    // Strokes shorter than a pixel are ignored. Writing the test negated also rejects a NaN
    // length, and it keeps lengthSquared away from zero for the division at t.
    if (! (std::sqrt (lengthSquared) >= 1.0f))
        return;

    std::vector<std::pair<int, double>> cuts;

    for (const auto& note : noteCache)
    {
        const float xa = beatToX (note.startBeat);
        const float xb = beatToX (note.startBeat + note.lengthBeats);
        const float yt = pitchToY (note.noteNumber);

        // A note whose pixel span lies wholly outside the stroke's x range, with 2 pixels of
        // slack, cannot be crossed.
        if (xb < juce::jmin (x0, x1) - 2.0f || xa > juce::jmax (x0, x1) + 2.0f)
            continue;

        float cutX = 0.0f;
        bool found = false;

        if (! note.pitchPoints.empty())
        {
            // A bent note is sampled about every 3 pixels, never fewer than 16 times. For example,
            // a 120-pixel note gives 40 samples.
            const int n = juce::jmax (16, (int) juce::jlimit (0.0f, 100000.0f, (xb - xa) / 3.0f));
            float bestDistance = 0.0f;

            for (int i = 0; i <= n; ++i)
            {
                const double u = (double) i / n;
                const float sx = xa + (float) u * (xb - xa);
                // sy is the curve's centre at this sample: the row's middle, raised by the pitch
                // offset measured in rows.
                const float sy = yt + rh * 0.5f - (float) pitchAt (note, note.startBeat + u * note.lengthBeats) * rh;
                // t projects the sample onto the stroke and is clamped, so the nearest point never
                // lies beyond the stroke's ends.
                const float t = juce::jlimit (0.0f, 1.0f, ((sy - y0) * dy + (sx - x0) * dx) / lengthSquared);
                const float px = x0 + t * dx, py = y0 + t * dy;
                const float vertical = std::abs (py - sy);

                // A sample counts when the stroke passes within 3 pixels across and half a row
                // vertically. The vertically closest sample wins, and the cut takes the stroke's x
                // there, not the sample's.
                if (std::abs (px - sx) < 3.0f && vertical < rh * 0.5f && (! found || vertical < bestDistance))
                {
                    found = true;
                    bestDistance = vertical;
                    cutX = px;
                }
            }
        }
        else
        {
            // Slab test of the segment against the note's rectangle.
            float lo = 0.0f, hi = 1.0f;
            bool inside = true;

            auto clip = [&] (float origin, float delta, float minEdge, float maxEdge)
            {
                // A nearly zero delta means the segment runs parallel to this slab, so it overlaps
                // only if its origin already lies between the edges.
                if (std::abs (delta) < 0.001f)
                {
                    inside = inside && origin >= minEdge && origin <= maxEdge;
                    return;
                }

                float tA = (minEdge - origin) / delta, tB = (maxEdge - origin) / delta;

                if (tA > tB)
                    std::swap (tA, tB);

                lo = juce::jmax (lo, tA);
                hi = juce::jmin (hi, tB);
            };

            clip (x0, dx, xa, xb);
            clip (y0, dy, yt, yt + rh);

            if (inside && lo <= hi)
            {
                found = true;
                // The cut is the middle of the stroke's part inside the note. For example, a flat
                // stroke from x 0 to 100 over a note at 20..60 gives lo 0.2 and hi 0.6, so the cut
                // falls at x 40.
                cutX = x0 + dx * (lo + hi) * 0.5f;
            }
        }

        if (! found)
            continue;

        const double beat = xToBeat (cutX);

        // Cuts within 0.05 beat of either end are dropped, so no split leaves a sliver shorter
        // than that.
        if (beat > note.startBeat + 0.05 && beat < note.startBeat + note.lengthBeats - 0.05)
            cuts.emplace_back (note.id, beat);
    }

    for (const auto& [id, beat] : cuts)
        noteStore->splitNote (id, beat);

    refreshNotesFromStore();
}

void PianoRollEditor::paintRazorLine (juce::Graphics& g)
{
    if (! razor.active)
        return;

    const juce::Line<float> stroke (razor.startX, razor.startY, razor.endX, razor.endY);

    // Strokes under 3 pixels are not drawn, which hides the line on a plain click.
    if (stroke.getLength() < 3.0f)
        return;

    const float dashes[] = { 6.0f, 4.0f };
    g.setColour (juce::Colour (0x73FF3333));
    // Dashes are 6 pixels on and 4 off, 1 pixel thick.
    g.drawDashedLine (stroke, dashes, 2, 1.0f);
}
