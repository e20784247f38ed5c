// The note layer: bodies, curves, labels, pitch points, handles, end grips and
// the active expression lane.
#include "NoteDrawing.h"
#include "PaintCache.h"

#include <optional>

using namespace notedrawing;

//==============================================================================
void PianoRollEditor::paintNotes (juce::Graphics& g)
{
    // The grid's columns begin 40 pixels in and its rows 20 pixels down; gridH is what remains
    // above the lanes panel, and it can be zero or negative on a short editor.
    const int width = getWidth();
    const int gridH = getHeight() - 20 - getLanesPanelHeight();

    // With no grid column or row left there is nothing to paint, and this also keeps
    // reduceClipRegion from being handed a negative width or height.
    if (width <= 40 || gridH <= 0)
        return;

    // Restores the clip, colour and font when the function returns, so the reduced clip and every
    // colour set below end with this paint.
    juce::Graphics::ScopedSaveState savedState (g);
    g.reduceClipRegion (40, 20, width - 40, gridH);

    // Outside the bands the bent notes' shapes are prepared here, where
    // they can be drawn as tables: a band's painter had them prepared
    // before it began.
    const bool prepareHere = ! (paintCache != nullptr && paintCache->geometryInUse)
                             && keptShapeRenderer (g) != nullptr && g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f;

    // Only the notes that can draw within the clip are walked: under a
    // narrow clip (a scroll's strip, an edited column) most draw nothing.
    thread_local std::vector<const NoteData*> within;
    // The list is thread_local so its storage is reused from paint to paint; notesDrawnWithin
    // clears it before filling it. Passing the context lets it drop notes that fall between the
    // clip's rectangles.
    notesDrawnWithin (g.getClipBounds(), &g.getInternalContext(), within);

    // Only the notes found within are prepared, and only for the current clip bounds.
    if (prepareHere)
        prepareNoteGeometry (keepNoteShapes, g.getClipBounds(), &within);

    // When this paint prepared the shapes, geometryInUse is cleared when the function is left,
    // which is after every note below has drawn from them.
    const juce::ScopeGuard donePreparing { [this, prepareHere]
    {
        if (prepareHere)
            paintCache->geometryInUse = false;
    } };

    const float rowH = getRowHeight();
    const float right = (float) width;
    // Points, labels and grips are tested against this area, which is the component widened by
    // viewMargin on every side.
    const auto visibleArea = getLocalBounds().toFloat().expanded (viewMargin);

    // Dots, labels and arrows reach past a note's box: a note just out of sight may still show them.
    auto isVisible = [right] (const NoteBox& b) { return b.valid && b.x + b.w >= 40.0f - viewMargin && b.x <= right + viewMargin && b.w > 0.0f; };

    // Dashed base lines: the note's own pitch under a bent curve.
    g.setColour (juce::Colour (0xFF334155u).withAlpha (0.65f));

    // The dashed lines go down before any body, so the bodies painted next cover them wherever a
    // curve passes over its base row.
    for (const auto* note : within)
    {
        const auto b = makeNoteBox (*this, *note);

        if (! note->pitchPoints.empty() && isVisible (b))
            fillDashes (g, b.x, b.w, truncPixel (b.cy), visibleArea.getRight());
    }

    // Selected notes go on top.
    for (const auto* note : within)
        if (! isNoteSelected (note->id))
            paintNote (g, *note, false);

    // Two passes over the same list keep the list's order within each group, and they leave every
    // selected note above every unselected one.
    for (const auto* note : within)
        if (isNoteSelected (note->id))
            paintNote (g, *note, true);

    // Pitch point dots.
    g.setFont (getInterFont (9.0f));
    // Read once, after all the bodies, for the quick vertical test on each dot below.
    const auto clipArea = g.getClipBounds();

    // Dots are drawn only after all the bodies, so no later note's body can cover another note's
    // dot.
    for (const auto* drawn : within)
    {
        const auto& note = *drawn;
        const auto b = makeNoteBox (*this, note);

        if (note.pitchPoints.empty() || ! isVisible (b))
            continue;

        // Dots of selected notes, and every dot under tool 1, are full strength. The rest are
        // drawn at 0.6, and that choice also picks how the dot is drawn below.
        const float f = (isNoteSelected (note.id) || currentTool == 1) ? 1.0f : 0.6f;
        const auto base = noteBaseColour (note);

        for (int i = 0; i < (int) note.pitchPoints.size(); ++i)
        {
            const auto& point = note.pitchPoints[(size_t) i];
            const auto pos = b.pointAt (point.time, point.pitchOffset).toFloat();

            if (! visibleArea.contains (pos))
                continue;

            // A dot and its label lie within 24 pixels of the point.
            if (pos.y + 24.0f < (float) clipArea.getY() || pos.y - 24.0f > (float) clipArea.getBottom())
                continue;

            const bool pointSelected = isPointSelected (note.id, i);
            // A drag counts only for the current note: the dragged index alone would match points
            // on other notes too.
            const bool dragged = pointDrag.dragging && pointDrag.index == i && note.id == currentNoteId;
            const auto colour = (pointSelected || dragged) ? base.brighter (0.4f) : base;
            const float px = pos.x, py = pos.y;

            // Full-strength dots are stamped through the paint cache's dots. Fainter dots are
            // drawn as shapes at strength f, clipped to a 20-pixel square around the point.
            if (f == 1.0f)
            {
                getPaintCache().dots.stamp (g, colour, px, py);
            }
            else
            {
                const ScopedShapeClip clip (g, { px - 10.0f, py - 10.0f, 20.0f, 20.0f }, visibleArea);
                DotSprites::drawDot (g, scratchPaths().shape, scratchPaths().shapeStroke, colour, px, py, f);
            }

            // Hover names one note and one point index, so at most one point shows a label through
            // hover.
            const bool hovered = hover.pointNoteId == note.id && hover.pointIndex == i;

            if (pointSelected || hovered)
            {
                g.setColour (juce::Colours::white.withAlpha (0.8f));
                // The offset is shown with one decimal place, e.g. 2.34 gives "2.3st", in a 30 by
                // 12 box centred on the dot's x and starting 19 pixels above it.
                drawLabel (g, juce::String (point.pitchOffset, 1) + "st",
                             juce::Rectangle<int> (truncPixel (px - 15.0f), truncPixel (py - 19.0f), 30, 12),
                             juce::Justification::centred, true);
            }
        }
    }

    // The point tool extends a note to the right from its last point.
    if (currentTool == 1)
    {
        g.setFont (getInterBoldFont (11.0f));

        for (const auto* drawn : within)
        {
            const auto& note = *drawn;
            const auto b = makeNoteBox (*this, note);

            if (note.pitchPoints.empty() || ! isVisible (b))
                continue;

            const auto& last = note.pitchPoints.back();
            // The arrow is placed from the last point, wherever that lies inside the note.
            const auto pos = b.pointAt (last.time, last.pitchOffset).toFloat();
            // The arrow sits 16 pixels right of the last point, on its row.
            const float ax = pos.x + 16.0f, ly = pos.y;

            if (! visibleArea.contains (juce::Point<float> (ax, ly)))
                continue;

            // Here hover is tested against the whole note, not a point, so hovering anywhere on a
            // note brightens its arrow.
            const bool hovered = hover.noteId == note.id;
            g.setColour (juce::Colour (0xFF00E5FFu).withAlpha (hovered ? 0.95f : 0.45f));
            drawLabel (g, juce::String::charToString ((juce::juce_wchar) 0x2192),
                         juce::Rectangle<int> (truncPixel (ax - 8.0f), truncPixel (ly - 7.0f), 16, 14),
                         juce::Justification::centred, true);

            // The hovered arrow also gets an 18-pixel ring centred on it, drawn under a 24-pixel
            // clip.
            if (hovered)
            {
                const ScopedShapeClip clip (g, { ax - 12.0f, ly - 12.0f, 24.0f, 24.0f }, visibleArea);
                g.setColour (juce::Colour (0xFF00E5FFu).withAlpha (0.6f));
                g.drawEllipse (ax - 9.0f, ly - 9.0f, 18.0f, 18.0f, 1.5f);
            }
        }
    }

    // End grips after the selected notes.
    const float gripH = juce::jmin (rowH - 2.0f, 20.0f);

    // The grip is the row height less 2, capped at 20: a 12-pixel row gives 10 and a 30-pixel row
    // gives 20. Rows of 2 pixels or less draw no grip, and no grip is drawn without a current
    // note.
    if (currentNoteId >= 0 && gripH > 0.0f)
    {
        const juce::PathStrokeType gripStroke (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        const juce::PathStrokeType gripEdgeStroke (0.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

        for (const auto* drawn : within)
        {
            const auto& note = *drawn;

            if (! isNoteSelected (note.id))
                continue;

            const auto b = makeNoteBox (*this, note);

            if (! b.valid)
                continue;

            // A bent note's grip follows the pitch at its end. The offset is negated because y
            // grows downward: a bend of +2 semitones on a 10-pixel row gives -20 pixels.
            const double endOffset = note.pitchPoints.empty() ? 0.0
                                                              : -pitchAt (note, note.startBeat + note.lengthBeats) * (double) rowH;
            // Six pixels right of the note's end.
            const float gx = b.x + b.w + 6.0f;
            // The top of the grip: the row's centre, moved by the end offset and up by half the
            // grip height, with that move snapped to the pixel grid.
            const float gy = (float) ((double) b.cy + onPixelGrid (endOffset - (double) gripH / 2.0));

            if (! visibleArea.contains (juce::Point<float> (gx, gy)))
                continue;

            // Full strength while the current note's end handle is hovered, or while this note is
            // being resized from its end; otherwise alpha 0.45.
            const bool active = (hover.endHandle && note.id == currentNoteId)
                                || (pencilDrag.resizingNote && ! pencilDrag.resizeFromStart && pencilDrag.resizeNoteId == note.id);
            const float e = active ? 1.0f : 0.45f;
            auto colour = noteBaseColour (note);

            if (active)
                colour = colour.brighter (0.4f);

            const auto dark = twoThirds (colour);
            // The grip's outline is laid out on a 32-unit square scaled to gripH; a 20-pixel grip
            // gives s = 0.625.
            const float s = gripH / 32.0f;

            // The clip covers the outline's reach (up to 21s across and 26s down) plus the shadow
            // and highlight offsets.
            const ScopedShapeClip clip (g, { gx, gy - 2.0f, 22.0f * s + 4.0f, 28.0f * s + 6.0f }, visibleArea);

            if (! clip.visible)
                continue;

            // Built from the whole pixel before it, so that a scroll by whole
            // pixels moves it exactly.
            const float ox = pixelOrigin (gx), oy = pixelOrigin (gy);
            const float lx = gx - ox, ly = gy - oy;
            juce::Path grip;
            // A pointed shape with a notch on its left: out to the tip at 21s and back through an
            // inner point at 16s.
            grip.startNewSubPath (lx + 11.0f * s, ly + 5.0f * s);
            grip.lineTo (lx + 21.0f * s, ly + 15.0f * s);
            grip.lineTo (lx + 11.0f * s, ly + 26.0f * s);
            grip.lineTo (lx + 16.0f * s, ly + 15.0f * s);
            grip.closeSubPath();

            // A shared scratch path: each fillMoved or stroke call overwrites it, so each fill
            // must happen before the next call.
            auto& shape = scratchPaths().shape;
            const auto fillMoved = [&] (float dx, float dy)
            {
                shape = grip;
                shape.applyTransform (juce::AffineTransform::translation (dx, dy));
                fillAtPixelOrigin (g, shape, ox, oy);
            };

            // Writes the stroked outline of grip into shape at the context's physical pixel scale,
            // replacing the moved copy left by fillMoved.
            const auto stroke = [&] (const juce::PathStrokeType& type)
            {
                type.createStrokedPath (shape, grip, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
                fillAtPixelOrigin (g, shape, ox, oy);
            };

            // The layers are painted in order. A dark copy shifted down-right is the shadow, then
            // the body, a dark outline, and a white copy shifted up-left. The body is then painted
            // again over the white copy, so only a light edge of it shows, and a lighter outline
            // goes last.
            g.setColour (juce::Colours::black.withAlpha (0.35f * e));
            fillMoved (1.0f, 1.5f);
            g.setColour (colour.withAlpha (e));
            fillAtPixelOrigin (g, grip, ox, oy);
            g.setColour (dark.withAlpha (e));
            stroke (gripStroke);
            g.setColour (juce::Colours::white.withAlpha (0.25f * e));
            fillMoved (-0.5f, -0.8f);
            g.setColour (colour.withAlpha (e));
            fillAtPixelOrigin (g, grip, ox, oy);
            g.setColour (dark.withAlpha (0.7f * e));
            stroke (gripEdgeStroke);
        }
    }
}

//==============================================================================
// The note's place in noteCache, when the scroll's spans are known for it.
static std::optional<size_t> spanIndex (const PianoRollEditor& roll, const PianoRollEditor::PaintCache* cache, const NoteData& note)
{
    // The cached spans are used only when there is exactly one per cached note; an empty noteCache
    // also gives nothing.
    if (cache == nullptr || cache->drawnSpans.size() != roll.noteCache.size() || roll.noteCache.empty())
        return {};

    const auto* first = roll.noteCache.data();
    // std::less gives a total order over all pointers, so a note that lives outside noteCache can
    // be compared without undefined behaviour.
    const std::less<const NoteData*> before;

    // Only a note inside noteCache's storage has a cached span; any other note is measured afresh
    // by the caller.
    if (before (&note, first) || ! before (&note, first + roll.noteCache.size()))
        return {};

    // The pointer difference is the note's index, matching the order of drawnSpans and drawnRows.
    return (size_t) (&note - first);
}

// Returns the cached span when spanIndex finds one. Otherwise it computes the horizontal reach
// from the note's box, its pitch points and their handles, and the lane points, then widens it by
// the margin.
juce::Range<double> PianoRollEditor::noteDrawnSpan (const NoteData& note) const
{
    if (const auto index = spanIndex (*this, paintCache.get(), note))
        return paintCache->drawnSpans[*index];

    const double x = noteX (note), w = noteWidth (note);
    // The minimum and maximum keep the span ordered even when the width is negative.
    double left = juce::jmin (x, x + w), right = juce::jmax (x, x + w);

    const auto include = [&] (double v)
    {
        left = juce::jmin (left, v);
        right = juce::jmax (right, v);
    };

    // Handles are fractions of the note's width, relative to their point. With x = 100, w = 200,
    // time 0.5 and handleOutX 0.6, the point is at 200 and its handle at 320, so the span reaches
    // 320.
    for (const auto& p : note.pitchPoints)
    {
        const double px = x + p.time * w;
        include (px);
        include (px + p.handleInX * w);
        include (px + p.handleOutX * w);
    }

    // Lane points add only their time; their values move the lane vertically, not horizontally.
    for (const auto* lane : { &note.pressurePoints, &note.slidePoints, &note.panPoints })
        for (const auto& p : *lane)
            include (x + p.time * w);

    // Shadows, round stroke ends, dots and their labels, the end grip and the
    // point tool's arrow reach at most about 32 pixels past those.
    const double margin = 48.0 + juce::jmax (0.0, (double) getRowHeight() * (double) view.noteThickness);

    // Values beyond any view (or not values at all) give the whole line.
    if (! (std::isfinite (left) && std::isfinite (right) && std::isfinite (margin)))
        return { -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity() };

    // The margin is added on both sides, so a note just off either edge is still drawn for its
    // shadow or grip.
    return { left - margin, right + margin };
}

// Like noteDrawnSpan, but returns the vertical extent in pixels, widened by the note's thickness
// and margins.
juce::Range<double> PianoRollEditor::noteDrawnRows (const NoteData& note) const
{
    // The cached rows are taken under the same condition as the cached span.
    if (const auto index = spanIndex (*this, paintCache.get(), note))
        return paintCache->drawnRows[*index];

    // With a lane curve shown, the lane reaches anywhere below the note.
    if (view.activeLane >= 1 && view.activeLane <= 3)
        return { -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity() };

    // A bent note stays between the lowest and highest of its points and
    // handles (its curves are weighted means of them); its shadows, dots,
    // labels and grip reach a few rows further.
    double lo = 0.0, hi = 0.0;

    // lo and hi start at 0, so the note's own row is always inside the range, even when every
    // point lies above it or below it.
    for (const auto& p : note.pitchPoints)
        for (const double v : { p.pitchOffset, p.pitchOffset + p.handleInY, p.pitchOffset + p.handleOutY })
        {
            lo = juce::jmin (lo, v);
            hi = juce::jmax (hi, v);
        }

    const double rowH = (double) getRowHeight();
    // The centre of the note's own row.
    const double cy = (double) pitchToY (note.noteNumber) + rowH * 0.5;
    // A plain bar reaches only 16 pixels past its row; a bent note gets the same margin as its
    // span.
    const double margin = note.pitchPoints.empty() ? 16.0 : 48.0 + juce::jmax (0.0, rowH * (double) view.noteThickness);
    // Higher pitch is smaller y, so hi gives the top. With cy = 205, rowH = 10, hi = 2, lo = -1
    // and a margin of 53, the range is 122 to 278.
    return { cy - hi * rowH - rowH - margin, cy - lo * rowH + rowH + margin };
}

// Fills notes with pointers into noteCache, in noteCache's order, for the notes whose drawn reach
// meets the area. The pointers stay valid only while noteCache is unchanged.
void PianoRollEditor::notesDrawnWithin (juce::Rectangle<int> area, juce::LowLevelGraphicsContext* clip,
                                        std::vector<const NoteData*>& notes) const
{
    // Cleared first, so the result holds only this call's notes even when the vector is reused.
    notes.clear();

    // The grid's columns are all a note is drawn in.
    area = area.getIntersection ({ 40, 0, juce::jmax (0, getWidth() - 40), getHeight() });

    if (area.isEmpty())
        return;

    for (const auto& note : noteCache)
    {
        // NaN bounds fail every test and the note is drawn.
        const auto span = noteDrawnSpan (note);

        // The cheap horizontal test runs first; the rows are computed only for notes that pass it.
        if (span.getEnd() < (double) area.getX() || span.getStart() > (double) area.getRight())
            continue;

        const auto rows = noteDrawnRows (note);

        if (rows.getEnd() < (double) area.getY() || rows.getStart() > (double) area.getBottom())
            continue;

        // A clip of several rectangles apart (a scroll's strips) may still
        // miss the note.
        if (clip != nullptr && std::isfinite (span.getStart()) && std::isfinite (span.getEnd())
            && std::isfinite (rows.getStart()) && std::isfinite (rows.getEnd()))
        {
            // Clamping to ten million keeps each conversion to int in range for notes far outside
            // the view.
            const auto limit = [] (double v) { return (int) juce::jlimit (-1.0e7, 1.0e7, v); };
            // The ends are rounded outward and the far edges get one more pixel, so a reach with a
            // fractional edge is never shrunk.
            const auto reach = juce::Rectangle<int>::leftTopRightBottom (limit (std::floor (span.getStart())), limit (std::floor (rows.getStart())),
                                                                         limit (std::ceil (span.getEnd())) + 1, limit (std::ceil (rows.getEnd())) + 1);

            // Notes whose reach falls only in the gaps between the clip's rectangles are dropped
            // here.
            if (! clip->clipRegionIntersects (reach))
                continue;
        }

        notes.push_back (&note);
    }
}

// Draws one note: its bar or bent curve with shadows and fills, then its name and point labels,
// then the active lane's curve, then the pitch point handles. Selected notes use the selected
// colour and ghost notes use alpha 0.3.
void PianoRollEditor::paintNote (juce::Graphics& g, const NoteData& note, bool selected)
{
    const auto b = makeNoteBox (*this, note);

    // A note whose box is out of sight may still show its dots, labels,
    // arrow or shadow at the grid's edge.
    if (! b.valid)
        return;

    const float x = b.x, w = b.w, y = b.y, cy = b.cy, rowH = b.rowH;
    // f scales every alpha below, so a ghost note's shadows, fills and lines all fade together.
    const float f = note.ghost ? 0.3f : 1.0f;
    const auto visibleArea = getLocalBounds().toFloat().expanded (viewMargin);
    const auto viewBottom = (float) getHeight();
    const auto black = juce::Colours::black;
    const auto white = juce::Colours::white;
    const auto accent = themeColour (2);
    const auto secondAccent = themeColour (3);

    // A custom colour is brightened and made less saturated for the selected fill; notes without
    // one use the pale theme accent.
    auto selectedColour = [&note]
    {
        return note.hasCustomColour ? juce::Colour (note.colourA).brighter (0.55f).withSaturation (0.6f)
                                    : themeAccentPale();
    };

    // The fill of an unselected note: custom colours or the theme's accents,
    // top to bottom over the given span.
    auto setBodyFill = [&] (float top, float height)
    {
        // The fill runs from colourA to colourB, or from the light accent to the second accent,
        // over the span given by the caller.
        if (note.hasCustomColour)
            setVerticalFill (g, juce::Colour (note.colourA).withAlpha (f), juce::Colour (note.colourB).withAlpha (f),
                             x, top, height, viewBottom);
        else
            setVerticalFill (g, themeAccentLight().withAlpha (f), secondAccent.withAlpha (f), x, top, height, viewBottom);
    };

    // A bar out of sight vertically is skipped; its lane may still show.
    if (note.pitchPoints.empty() && y + rowH >= -viewMargin && y <= viewBottom + viewMargin)
    {
        // Cut to the view so a note millions of pixels long stays in range;
        // the cut ends lie outside the clip.
        const auto rects = barRects (b);
        const auto& r = rects.body;
        // Every rectangle is cut to the widened view before it is filled, which keeps very long
        // notes within coordinate range.
        auto limited = [&visibleArea] (juce::Rectangle<float> rect) { return rect.getIntersection (visibleArea); };

        // Shapes not kept are made for this paint as kept ones are: the
        // same pixels whichever was drawn, and wherever the note lies.
        juce::Point<int> at;
        // Kept shapes are sought in order: shared bar shapes, then shapes made for this paint.
        // When neither exists, renderer is cleared and the rectangles are filled directly.
        auto* renderer = keptShapeRenderer (g);
        const auto* kept = renderer != nullptr ? sharedBarShapes (note, at, selected) : nullptr;

        if (renderer != nullptr && kept == nullptr)
            kept = barShapesForThisPaint (note, at, selected);

        if (kept == nullptr)
            renderer = nullptr;

        // Kept shapes are read only where they lie; shapes made here are
        // made within their surroundings only.
        std::optional<ScopedShapeClip> clip;

        // Only the direct fill path is clipped to the note's surroundings; kept shapes are filled
        // at their stored origin.
        if (renderer == nullptr)
            clip.emplace (g, rects.area, visibleArea);

        // Near shadow, far shadow, then, for a selected note, the ring at 0.3, then the body in
        // the colour set last.
        if (renderer != nullptr)
        {
            g.setColour (black.withAlpha (0.22f * f));
            fillKept (*renderer, kept->nearShadow, at);
            g.setColour (black.withAlpha (0.12f * f));
            fillKept (*renderer, kept->farShadow, at);

            if (selected)
            {
                const auto s = selectedColour();
                g.setColour (s.withAlpha (0.3f * f));
                fillKept (*renderer, kept->ring, at);
                g.setColour (s.withAlpha (f));
            }
            else
            {
                setBodyFill (r.getY(), r.getHeight());
            }

            fillKept (*renderer, kept->body, at);
        }
        else
        {
            // The same order as the kept path, with corner radii of 4, 6, 4 and 3 pixels.
            g.setColour (black.withAlpha (0.22f * f));
            fillRoundedRectangle (g, scratchPaths().shape, limited (rects.nearShadow), 4.0f);
            g.setColour (black.withAlpha (0.12f * f));
            fillRoundedRectangle (g, scratchPaths().shape, limited (rects.farShadow), 6.0f);

            if (selected)
            {
                const auto s = selectedColour();
                g.setColour (s.withAlpha (0.3f * f));
                fillRoundedRectangle (g, scratchPaths().shape, limited (rects.ring), 4.0f);
                g.setColour (s.withAlpha (f));
            }
            else
            {
                setBodyFill (r.getY(), r.getHeight());
            }

            // A zero-length note has no body, only its shadows.
            if (r.getWidth() > 0.0f && r.getHeight() > 0.0f)
                fillRoundedRectangle (g, scratchPaths().shape, limited (r), 3.0f);
        }

        // A one-pixel line inset 2 pixels from each side of the body. A body narrower than 4
        // pixels gives an empty rectangle, and nothing is drawn.
        auto line = [&] (juce::Colour c, float lineY)
        {
            const auto across = limited ({ r.getX() + 2.0f, (float) truncPixel (lineY), r.getWidth() - 4.0f, 1.0f });

            if (! across.isEmpty())
            {
                g.setColour (c);
                g.fillRect (across);
            }
        };

        // A light top edge, a dark bottom edge, a faint dark line just below the centre pixel, and
        // a light line on the centre.
        line (white.withAlpha (0.3f * f), r.getY());
        line (black.withAlpha (0.25f * f), r.getBottom() - 1.0f);
        line (black.withAlpha (0.12f * f), (float) (truncPixel (cy) + 1));
        line (white.withAlpha (0.22f * f), cy);
    }
    else if (! note.pitchPoints.empty())
    {
        const float thickness = rowH * view.noteThickness;
        // Looks up shapes prepared for this note under the current clip; either the kept shapes or
        // the geometry may be missing.
        const auto prepared = sharedGeometry (note, g.getClipBounds());
        auto* renderer = prepared.kept != nullptr ? keptShapeRenderer (g) : nullptr;
        // The downward shift of the dark stroke: 0.4 of the note's thickness. For example, rowH 20
        // at noteThickness 0.5 gives 4 pixels.
        const float k = 0.4f * rowH * view.noteThickness;

        if (renderer != nullptr)
        {
            // Kept shapes, placed at their whole-pixel origin. The far shadow
            // is the body again, four whole pixels along.
            const auto& kept = *prepared.kept;
            const auto at = prepared.origin;

            // The whole kept set is skipped when its area, placed at the origin, misses the clip.
            if (g.getInternalContext().clipRegionIntersects (kept.area + at))
            {
                g.setColour (black.withAlpha (0.22f * f));
                fillKept (*renderer, kept.nearShadow, at);
                g.setColour (black.withAlpha (0.1f * f));
                // The same 4-pixel offset as the far shadow of the drawn path below.
                fillKept (*renderer, kept.body, at + juce::Point<int> (4, 4));

                if (selected)
                {
                    const auto s = selectedColour();
                    g.setColour (s.withAlpha (0.2f * f));
                    fillKept (*renderer, kept.body, at);
                    g.setColour (s.withAlpha (f));
                }
                else
                {
                    // The fill spans the note's own row, whatever height the curve reaches.
                    setBodyFill (y, rowH);
                }

                fillKept (*renderer, kept.body, at);
                g.setColour (white.withAlpha (0.3f * f));
                fillKept (*renderer, kept.highlight, at);
                g.setColour (black.withAlpha (0.25f * f));
                fillKept (*renderer, kept.lowered, at);
                g.setColour (black.withAlpha (0.12f * f));
                fillKept (*renderer, kept.lowStroke, at);
                g.setColour (white.withAlpha (0.22f * f));
                fillKept (*renderer, kept.plainStroke, at);
                g.setColour (white.withAlpha (0.1f * f));
                fillKept (*renderer, kept.outline, at);
            }
        }
        else
        {
            // Scratch geometry is used when nothing was prepared for this note; it is filled only
            // as far as needed.
            auto& own = scratchPaths().geometry;

            // Only the curve is built at first; its bounds decide the clip before any stroke is
            // made.
            if (prepared.geometry == nullptr)
                buildNoteCurve (note, own.curve);

            const auto& geometry = prepared.geometry != nullptr ? *prepared.geometry : own;

            // Shadows and strokes stay within a few pixels of the body; a curve
            // wholly outside the grid is not stroked at all.
            const ScopedShapeClip clip (g, geometry.curve.getBounds().expanded (juce::jmax (0.0f, thickness) + 8.0f), visibleArea);

            if (clip.visible)
            {
                // The strokes are built only once the curve is known to be visible, at the
                // context's physical pixel scale.
                if (prepared.geometry == nullptr)
                    buildNoteStrokes (own, g.getInternalContext().getPhysicalPixelScaleFactor());

                const auto& body = geometry.body;
                g.setColour (black.withAlpha (0.22f * f));
                // The near shadow is 2.5 pixels down-right and the far one 4 pixels.
                g.fillPath (body, juce::AffineTransform::translation (2.5f, 2.5f));
                g.setColour (black.withAlpha (0.1f * f));
                g.fillPath (body, juce::AffineTransform::translation (4.0f, 4.0f));

                if (selected)
                {
                    const auto s = selectedColour();
                    g.setColour (s.withAlpha (0.2f * f));
                    g.fillPath (body);
                    g.setColour (s.withAlpha (f));
                }
                else
                {
                    // The note's own row, whatever the curve does.
                    setBodyFill (y, rowH);
                }

                g.fillPath (body);

                g.setColour (white.withAlpha (0.3f * f));
                g.fillPath (geometry.highlight);
                // The plain stroke serves twice, the first time shifted down.
                g.setColour (black.withAlpha (0.25f * f));
                g.fillPath (geometry.plainStroke, juce::AffineTransform::translation (0.0f, k));
                g.setColour (black.withAlpha (0.12f * f));
                g.fillPath (geometry.lowStroke);
                g.setColour (white.withAlpha (0.22f * f));
                g.fillPath (geometry.plainStroke);
                g.setColour (white.withAlpha (0.1f * f));
                g.fillPath (geometry.outline);
            }
        }
    }

    // Labels, when the row leaves room for a readable font.
    const float fontSize = juce::jmin (rowH - 3.0f, 10.0f);

    if (fontSize >= 6.0f)
    {
        auto& scratch = scratchPaths();

        // The label font is kept in the scratch paths and rebuilt only when the row height changes
        // the font size.
        if (scratch.labelFontSize != fontSize)
        {
            scratch.labelFont = getInterBoldFont (fontSize);
            scratch.labelFontSize = fontSize;
        }

        g.setFont (scratch.labelFont);
        g.setColour (accent.darker (0.55f).withAlpha (note.ghost ? 0.5f : 0.95f));

        // Labels are 2 pixels shorter than the row.
        const int boxH = truncPixel (rowH - 2.0f);
        const double viewRight = (double) visibleArea.getRight();
        // noteNameBox applies the same font threshold and returns an empty box when the name has
        // no room.
        const auto nameBox = noteNameBox (note);

        if (! nameBox.isEmpty())
            drawLabel (g, noteNameWithOctave (note.noteNumber), nameBox, juce::Justification::centredLeft, false);

        const auto& points = note.pitchPoints;

        // Only hovered or selected points are labelled here.
        for (size_t i = 0; i < points.size(); ++i)
        {
            const bool hovered = hover.pointNoteId == note.id && hover.pointIndex == (int) i;

            if (! (hovered || isPointSelected (note.id, (int) i)))
                continue;

            const double px = (double) x + points[i].time * (double) w;
            // The label's top follows the point's row: with y = 100, rowH = 10 and an offset of
            // 1.5, ly is 86.
            const double ly = (double) y - points[i].pitchOffset * (double) rowH + 1.0;

            if (! visibleArea.contains (juce::Point<float> ((float) px, (float) ly)))
                continue;

            // The neighbours on each side are the next and previous points, or the note's end and
            // start.
            const double nextX = i + 1 < points.size() ? (double) x + points[i + 1].time * (double) w : (double) x + (double) w;
            const double prevX = i > 0 ? (double) x + points[i - 1].time * (double) w : (double) x;
            // The free width between 10 pixels past this point and 4 pixels before the next. With
            // px = 200 and the next point at 260, rightW is 46, so the label goes right of the
            // point.
            const double rightW = nextX - 4.0 - (px + 10.0);
            const double leftW = (px - 10.0) - (prevX + 4.0);

            double boxX, boxW;
            juce::Justification justification = juce::Justification::centredLeft;

            // At least 18 pixels are needed: the right side is tried first with left
            // justification, then the left side with right justification.
            if (rightW >= 18.0)
            {
                // Never left of the grid's first column.
                boxX = juce::jmax (40.0, px + 10.0);
                boxW = rightW;
            }
            else if (leftW >= 18.0)
            {
                boxX = juce::jmax (40.0, prevX + 4.0);
                boxW = leftW;
                justification = juce::Justification::centredRight;
            }
            else
            {
                // With no room on either side, the point gets no label.
                continue;
            }

            // A box starting at or past the component's right edge would not show.
            if (truncPixel (boxX) >= getWidth())
                continue;

            // The width is cut at the widened view's right edge.
            drawLabel (g, pitchLabelText (note, points[i].pitchOffset),
                         juce::Rectangle<int> (truncPixel (boxX), truncPixel (ly), truncPixel (juce::jmin (boxW, viewRight - boxX)), boxH),
                         justification, false);
        }
    }

    // The lane curve is drawn after the labels, so it lies above them.
    if (view.activeLane >= 1 && view.activeLane <= 3)
        paintLaneCurve (g, note, selected, view.activeLane);

    // The handles go last, above everything this note has drawn.
    paintPitchPoints (g, note, selected);
}

juce::Rectangle<int> PianoRollEditor::noteNameBox (const NoteData& note) const
{
    const auto b = makeNoteBox (*this, note);
    // The same font rule as paintNote, so both agree on when a name can show.
    const float fontSize = juce::jmin (b.rowH - 3.0f, 10.0f);

    if (! b.valid || ! (fontSize >= 6.0f))
        return {};

    // After the note's start, or stuck to the grid's left edge while the
    // start lies left of it; before the first pitch point.
    const double tx = juce::jmax ((double) b.x + 4.0, 42.0);
    // The name must end before the first pitch point, measured on the note's own row.
    const double firstPointX = note.pitchPoints.empty() ? (double) b.x + (double) b.w
                                                        : b.pointAt (note.pitchPoints.front().time, 0.0).x;
    // The free width ends 2 pixels before the note's end or 4 before its first point, whichever is
    // nearer. With b.x = 100, w = 80 and no points, that is 176 - 104 = 72.
    const double freeW = juce::jmin ((double) b.x + (double) b.w - 2.0, firstPointX - 4.0) - tx;
    const double viewRight = (double) getWidth() + (double) viewMargin;

    // Written negated so that a NaN width also gives no box.
    if (! (freeW > 18.0))
        return {};

    // The width is cut at the widened view's right edge.
    return { truncPixel (tx), truncPixel (b.y + 1.0f), truncPixel (juce::jmin (freeW, viewRight - tx)), truncPixel (b.rowH - 2.0f) };
}

// The right edge of the name's ink when laid out from x = 0 at the label's font size, or 0 when
// rows are too short for labels.
float PianoRollEditor::noteNameInkRight (const NoteData& note) const
{
    const float fontSize = juce::jmin (getRowHeight() - 3.0f, 10.0f);

    if (! (fontSize >= 6.0f))
        return 0.0f;

    // Laid out whole (a label cut to its box is shorter): where its
    // glyphs' outlines end.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (getInterBoldFont (fontSize), noteNameWithOctave (note.noteNumber), 0.0f, 0.0f);
    // Clamped so an empty name, or ink left of the origin, gives 0.
    return juce::jmax (0.0f, glyphs.getBoundingBox (0, -1, false).getRight());
}

//==============================================================================
void PianoRollEditor::paintLaneCurve (juce::Graphics& g, const NoteData& note, bool selected, int lane)
{
    // A lane needs at least two points to draw a curve.
    const auto* points = getLanePoints (note, lane);

    if (points == nullptr || points->size() < 2)
        return;

    const auto b = makeNoteBox (*this, note);
    const double base = laneBaseY (note);

    // Written so that a NaN base is rejected along with one out of range.
    if (! b.valid || ! (std::abs (base) < coordinateLimit))
        return;

    const auto style = laneStyle (lane);
    // The lane is five rows tall, snapped to the pixel grid; value 1 lies that far above the base.
    const double laneHeight = onPixelGrid (5.0 * (double) b.rowH);
    const auto visibleArea = getLocalBounds().toFloat().expanded (viewMargin);

    g.setColour (style.stroke.withAlpha (selected ? 0.18f : 0.05f));
    // A faint dashed line marks the lane's top, where the value is 1.
    fillDashes (g, b.x, b.w, truncPixel (base - laneHeight), visibleArea.getRight());

    const int n = sampleCount (b.w);
    const double step = (double) b.w / n;
    // Only the samples near the widened view are built, so a very long note costs no more than the
    // part on screen.
    const auto range = samplesNearView ((double) b.x, step, n, (double) visibleArea.getX(), (double) visibleArea.getRight());

    auto& curve = scratchPaths().laneCurve;
    auto& area = scratchPaths().laneArea;
    curve.clear();
    area.clear();
    // Non-zero winding, so a curve that crosses itself still fills solid.
    area.setUsingNonZeroWinding (true);

    // Built from the whole pixel at the note's start and its base line, so
    // a scroll by whole pixels moves it exactly.
    const double ox = (double) pixelOrigin (b.x), oy = (double) pixelOrigin ((float) base);
    const double localX = (double) b.x - ox, localBase = base - oy;

    for (int i = range.getStart(); i <= range.getEnd(); ++i)
    {
        // A value is drawn as height above the base: with rowH 10 the lane is 50 pixels tall, and
        // a value of 0.4 lies 20 pixels up.
        const juce::Point<float> p (limitCoordinate (localX + onPixelGrid ((double) b.w * i / n)),
                                    limitCoordinate (localBase - onPixelGrid (laneHeight * laneValueAt (*points, (double) i / n))));

        // The filled area starts on the base line below the first sample and rises to it.
        if (i == range.getStart())
        {
            curve.startNewSubPath (p);
            area.startNewSubPath (p.x, (float) localBase);
        }
        else
        {
            curve.lineTo (p);
        }

        area.lineTo (p);

        // After the last sample the area drops back to the base, closing it along the base line.
        if (i == range.getEnd())
            area.lineTo (p.x, (float) localBase);
    }

    area.closeSubPath();

    {
        // Widened by 3 pixels so the 1.5-pixel stroke is not cut off.
        const ScopedShapeClip clip (g, area.getBounds().translated ((float) ox, (float) oy).expanded (3.0f), visibleArea);
        g.setColour (style.area.withAlpha (selected ? 0.15f : 0.03f));
        fillAtPixelOrigin (g, area, (float) ox, (float) oy);
        g.setColour (style.stroke.withAlpha (selected ? 0.7f : 0.12f));
        auto& stroke = scratchPaths().shapeStroke;
        juce::PathStrokeType (1.5f).createStrokedPath (stroke, curve, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
        fillAtPixelOrigin (g, stroke, (float) ox, (float) oy);
    }

    // Point dots appear only on selected notes, and only for the active lane.
    if (! selected || view.activeLane != lane)
        return;

    for (const auto& p : *points)
    {
        // Placed by the same snapping as the curve's samples, so a dot sits on the line.
        const juce::Point<float> pos ((float) ((double) b.x + onPixelGrid (p.time * (double) b.w)),
                                      (float) (base - onPixelGrid (laneHeight * p.pitchOffset)));

        if (! visibleArea.contains (pos))
            continue;

        // The clip covers the 8-pixel dot and its 1.5-pixel ring.
        const ScopedShapeClip clip (g, { pos.x - 6.0f, pos.y - 6.0f, 12.0f, 12.0f }, visibleArea);
        g.setColour (juce::Colours::white);
        fillEllipse (g, scratchPaths().shape, pos.x - 4.0f, pos.y - 4.0f, 8.0f, 8.0f);
        g.setColour (style.stroke);
        drawEllipse (g, scratchPaths().shape, scratchPaths().shapeStroke, pos.x - 4.0f, pos.y - 4.0f, 8.0f, 8.0f, 1.5f);
    }
}

//==============================================================================
void PianoRollEditor::paintPitchPoints (juce::Graphics& g, const NoteData& note, bool selected)
{
    // Handles show only on selected bent notes, and only under tool 0 or 1.
    if (! selected || note.pitchPoints.empty() || (currentTool != 0 && currentTool != 1))
        return;

    const auto b = makeNoteBox (*this, note);

    if (! b.valid)
        return;

    const auto visibleArea = getLocalBounds().toFloat().expanded (viewMargin);

    for (const auto& point : note.pitchPoints)
    {
        const auto pos = b.pointAt (point.time, point.pitchOffset);

        // Points at non-finite positions are skipped; they would give no usable line.
        if (! (std::isfinite (pos.x) && std::isfinite (pos.y)))
            continue;

        auto drawHandle = [&] (double hx, double hy)
        {
            // On the pixel grid, as the point is, so a scrolled handle lands
            // where a new paint puts it.
            const juce::Point<double> handle (pos.x + onPixelGrid (hx * (double) b.w), pos.y - onPixelGrid (hy * (double) b.rowH));

            if (! (std::isfinite (handle.x) && std::isfinite (handle.y)))
                return;

            // Limited after the finiteness test, so huge but finite ends still give a drawable
            // line.
            const juce::Point<float> from (limitCoordinate (pos.x), limitCoordinate (pos.y));
            const juce::Point<float> to (limitCoordinate (handle.x), limitCoordinate (handle.y));

            // Widened by 6 pixels to cover the 4-pixel dot at the handle's end.
            const ScopedShapeClip clip (g, juce::Rectangle<float> (from, to).expanded (6.0f), visibleArea);

            if (! clip.visible)
                return;

            // A translucent line from the point to the handle, then a filled dot with a white
            // ring.
            g.setColour (juce::Colour (0x99F97316u));
            drawLine (g, scratchPaths().shape, { from, to }, 1.0f);

            g.setColour (juce::Colour (0xFFF97316u));
            fillEllipse (g, scratchPaths().shape, to.x - 4.0f, to.y - 4.0f, 8.0f, 8.0f);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xCC));
            drawEllipse (g, scratchPaths().shape, scratchPaths().shapeStroke, to.x - 4.0f, to.y - 4.0f, 8.0f, 8.0f, 1.0f);
        };

        // A handle of zero in both directions is not drawn.
        if (point.handleInX != 0.0 || point.handleInY != 0.0)
            drawHandle (point.handleInX, point.handleInY);

        if (point.handleOutX != 0.0 || point.handleOutY != 0.0)
            drawHandle (point.handleOutX, point.handleOutY);
    }
}
