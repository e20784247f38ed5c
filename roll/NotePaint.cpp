// The note layer: bodies, curves, labels, pitch points, handles, end grips and
// the active expression lane, with the lane geometry the lane gestures share.
#include "PianoRollEditor.h"
#include "PaintCache.h"
#include "PaintWorkers.h"

#include "core/ThemeManager.h"
#include "ui/Fonts.h"

#include <cmath>
#include <limits>

namespace
{
// Looks up the theme colour at this index on every call; nothing is kept here, so a theme change
// shows on the next paint.
juce::Colour themeColour (int index)
{
    return juce::Colour (ThemeManager::get().colour (index));
}

// The rasteriser turns coordinates into fixed-point ints, and notes read from
// files may lie anywhere: everything drawn stays within this many pixels of
// the component, which is far enough off-screen to change nothing visible.
constexpr double coordinateLimit = 1.0e6;

// Margin around the component inside which shapes are kept whole; wider than
// any shadow offset, stroke end or dot drawn here.
constexpr float viewMargin = 64.0f;

// Clamps to ±coordinateLimit in double before narrowing to float, so a value such as 3.0e7 becomes
// 1.0e6 rather than a float the rasteriser's fixed-point ints cannot hold.
float limitCoordinate (double v) noexcept
{
    return (float) juce::jlimit (-coordinateLimit, coordinateLimit, v);
}

// trunc toward zero, for finite values within the coordinate limit only.
int truncPixel (double v) noexcept
{
    // Examples: -2.7 gives -2, 5.0e9 gives 1000000, and NaN or infinity gives 0, so a label box
    // built from any input still has an in-range origin.
    return std::isfinite (v) ? (int) std::trunc (juce::jlimit (-coordinateLimit, coordinateLimit, v)) : 0;
}

// Where a note is drawn: x, w, row top y, row centre cy.
struct NoteBox
{
    // x and w are the note's left edge and width in pixels, y the top of its row, cy the row's
    // centre and rowH the row height.
    float x = 0.0f, w = 0.0f, y = 0.0f, cy = 0.0f, rowH = 0.0f;
    // Only makeNoteBox sets this, so a default-constructed box is never drawn.
    bool valid = false;

    // time is a fraction of the note's width (0 at x, 1 at x + w) and offset is in rows, upwards.
    // y grows downwards, so the offset is subtracted. Example: x 100, w 200, cy 50, rowH 10, time
    // 0.5, offset 2 gives (200, 30). The result stays in double; callers clamp or test it against
    // the view themselves.
    juce::Point<double> pointAt (double time, double offset) const noexcept
    {
        return { (double) x + time * (double) w, (double) cy - offset * (double) rowH };
    }
};

// Gathers the note's placement from the editor's noteX, noteWidth and pitchToY, and marks whether
// the numbers are usable for drawing.
NoteBox makeNoteBox (const PianoRollEditor& roll, const NoteData& note)
{
    NoteBox b;
    b.rowH = roll.getRowHeight();
    b.x = roll.noteX (note);
    b.w = roll.noteWidth (note);
    b.y = roll.pitchToY (note.noteNumber);
    // The row centre is the zero line for pitch offsets, lane values and dashed base lines.
    b.cy = b.y + b.rowH * 0.5f;

    // A row a million pixels away cannot be brought into view by any sensible
    // curve, and widths stop at 1e7 pixels, so a start further out than that
    // never reaches the view; skipping both keeps later coordinates in range.
    b.valid = std::isfinite (b.x) && std::isfinite (b.w) && std::isfinite (b.rowH)
              && std::abs ((double) b.y) < coordinateLimit && std::abs ((double) b.x) < 2.0e7;
    return b;
}

// The software renderer sizes every shape's coverage table by the clip, not
// by the shape: with the whole grid as clip each small fill would cost as much
// as a large one. Cutting the clip to the shape's surroundings changes no
// pixel. Areas far outside the view are not visible.
class ScopedShapeClip
{
public:
    // Saves the state before anything else, so the destructor's restoreState always pairs with it,
    // even when visible ends up false.
    ScopedShapeClip (juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<float> view)
        : graphics (g)
    {
        graphics.saveState();
        const auto limited = area.getIntersection (view);
        // The area is first cut to the view, then rounded outwards to whole pixels so partly
        // covered edge pixels stay inside the clip. visible is false when nothing is left or the
        // clip reduces to nothing; callers test it to skip their drawing.
        visible = ! limited.isEmpty() && graphics.reduceClipRegion (limited.getSmallestIntegerContainer());
    }

    // Restores the clip and every other setting changed while the object lived, including colours
    // set inside the scope.
    ~ScopedShapeClip() { graphics.restoreState(); }

    bool visible = false;

private:
    juce::Graphics& graphics;

    JUCE_DECLARE_NON_COPYABLE (ScopedShapeClip)
};

// Each of R, G, B times 2/3, truncated (the same as darker (0.5)).
juce::Colour twoThirds (juce::Colour c) noexcept
{
    // Integer arithmetic per channel, alpha unchanged. Example: a red of 200 gives 200 * 2 / 3 =
    // 133.
    return juce::Colour ((juce::uint8) (c.getRed() * 2 / 3),
                         (juce::uint8) (c.getGreen() * 2 / 3),
                         (juce::uint8) (c.getBlue() * 2 / 3),
                         c.getAlpha());
}

// A vertical gradient between y0 and y0 + h. Far outside the view (or under a
// pixel high) every visible pixel has one colour anyway, and the renderer's
// fixed-point gradient scale would overflow there.
void setVerticalFill (juce::Graphics& g, juce::Colour top, juce::Colour bottom,
                      float gx, float y0, float h, float viewBottom)
{
    // The negated test also catches a NaN height. Above the view only the bottom colour can show,
    // below it only the top. Example: y0 -500, h 20 gives y0 + h = -480 < -64, so the fill is the
    // bottom colour.
    if (top == bottom || ! (h >= 1.0f))
        g.setColour (top);
    else if (y0 + h < -viewMargin)
        g.setColour (bottom);
    else if (y0 > viewBottom + viewMargin)
        g.setColour (top);
    else
        g.setGradientFill (juce::ColourGradient (top, limitCoordinate (gx), y0, bottom, limitCoordinate (gx), y0 + h, false));
}

// Dashes of 4 pixels every 8 from x along [x, x + w), one pixel high at row y;
// only the dashes near the view are visited, so a note of any length is cheap.
void fillDashes (juce::Graphics& g, float x, float w, int y, float viewRight)
{
    // The negated test rejects zero, negative and NaN widths alike.
    if (! (w > 0.0f))
        return;

    // Skips whole 8-pixel periods up to the one reaching viewMargin left of the component, so
    // dashes stay aligned to x. Example: x = -1000 gives floor(936 / 8) * 8 = 936, and the first
    // dash drawn starts at -64. For x = 100 the value is negative and is raised to 0.
    const double first = juce::jmax (0.0, std::floor ((-(double) viewMargin - (double) x) / 8.0) * 8.0);

    // Ends at the note's end or just past the view's right edge, so a note of any length visits at
    // most about (view width + 64) / 8 + 1 dashes.
    for (double u = first; u < (double) w && (double) x + u <= (double) viewRight; u += 8.0)
    {
        // The last dash is cut at the note's end. Example: w 10 gives dashes [0, 4) and [8, 10).
        const double dashW = juce::jmin (u + 4.0, (double) w) - u;
        g.fillRect (juce::Rectangle<float> ((float) ((double) x + u), (float) y, (float) dashW, 1.0f));
    }
}

// Indices of the samples x0 + i * step (i = 0..n) that matter for the view,
// with one more on each side so cut ends lie outside it.
juce::Range<int> samplesNearView (double x0, double step, int n, double left, double right)
{
    // A zero, negative or NaN step gives every index, which keeps the loop bounded by n.
    if (! (step > 0.0))
        return { 0, n };

    // Both ends are clamped to [0, n] and widened by one sample. Example: x0 -1000, step 4, n 500,
    // left -100, right 900 gives first floor(225) - 1 = 224 and last ceil(475) + 1 = 476.
    const double first = juce::jlimit (0.0, (double) n, std::floor ((left - x0) / step) - 1.0);
    const double last = juce::jlimit (0.0, (double) n, std::ceil ((right - x0) / step) + 1.0);
    // Callers walk this range inclusively (i <= end), so both end samples are built. The end is
    // never below the start.
    return { (int) first, juce::jmax ((int) first, (int) last) };
}

int sampleCount (float w) noexcept
{
    // One sample per 4 pixels, at least 16. The width is clamped first, so there are never more
    // than 1e7 samples. Example: w 200 gives 50, w 30 gives 16.
    return juce::jmax (16, (int) std::trunc (juce::jlimit (0.0f, 4.0e7f, w) / 4.0f));
}

void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                juce::Justification justification, bool useEllipses)
{
    // Draws in a float rectangle built from the integer box, leaving wrapping and ellipses to
    // PaintWorkers.
    PaintWorkers::drawText (g, text, area.toFloat(), justification, useEllipses);
}

// The paths of the band the calling thread paints, while it paints one.
thread_local PianoRollEditor::PaintScratch* bandScratch = nullptr;

// stroke colours the curve line, its dashed top line and the point rings; area colours the fill
// under the curve.
struct LaneStyle
{
    juce::Colour stroke, area;
};

LaneStyle laneStyle (int lane) noexcept
{
    // Lane 1 and lane 3 have their own pair. Lane 2 and every other value take the default.
    switch (lane)
    {
        case 1:  return { juce::Colour (0xFFF472B6u), juce::Colour (0xFFEC4899u) }; // pan
        case 3:  return { juce::Colour (0xFF22D3EEu), juce::Colour (0xFF06B6D4u) }; // slide
        default: return { juce::Colour (0xFFFBBF24u), juce::Colour (0xFFF59E0Bu) }; // pressure
    }
}

// The Graphics shape calls, drawing through a reused path: the same path
// operations and the same fill, so the same pixels, without an allocation.
void fillEllipse (juce::Graphics& g, juce::Path& path, float x, float y, float w, float h)
{
    // The caller's path is cleared and overwritten each time, so one scratch path serves every
    // shape in turn.
    path.clear();
    path.setUsingNonZeroWinding (true);
    path.addEllipse (x, y, w, h);
    g.fillPath (path);
}

void strokePathWith (juce::Graphics& g, juce::Path& stroke, const juce::Path& source,
                     const juce::PathStrokeType& type, const juce::AffineTransform& transform = {})
{
    // Overwrites stroke with the outline flattened at the context's physical pixel scale, then
    // fills it, so the outline matches the device resolution.
    type.createStrokedPath (stroke, source, transform, g.getInternalContext().getPhysicalPixelScaleFactor());
    g.fillPath (stroke);
}

void drawEllipse (juce::Graphics& g, juce::Path& path, juce::Path& stroke,
                  float x, float y, float w, float h, float thickness)
{
    const juce::Rectangle<float> area (x, y, w, h);
    path.clear();

    // Example: a 14-pixel dot with thickness 1.2 gives an outer ellipse 15.2 wide and an inner one
    // 12.8 wide.
    if (w == h)
    {
        // A circle is a ring between two ellipses rather than a stroke.
        path.addEllipse (area.expanded (thickness * 0.5f));
        path.addEllipse (area.reduced (thickness * 0.5f));
        // Even-odd winding makes the inner ellipse a hole, leaving only the ring.
        path.setUsingNonZeroWinding (false);
        g.fillPath (path);
    }
    else
    {
        // Unequal sides are stroked through the reused stroke path instead.
        path.setUsingNonZeroWinding (true);
        path.addEllipse (area);
        strokePathWith (g, stroke, path, juce::PathStrokeType (thickness));
    }
}

void fillRoundedRectangle (juce::Graphics& g, juce::Path& path, juce::Rectangle<float> r, float cornerSize)
{
    // Same reuse rule as fillEllipse: the path's earlier contents are discarded.
    path.clear();
    path.setUsingNonZeroWinding (true);
    path.addRoundedRectangle (r, cornerSize);
    g.fillPath (path);
}

juce::Colour noteBaseColour (const NoteData& note)
{
    // Notes without a custom colour fall back to theme colour 2, the same index paintNote uses as
    // its accent.
    return note.hasCustomColour ? juce::Colour (note.colourA) : themeColour (2);
}
} // namespace

//==============================================================================
void DotSprites::drawDot (juce::Graphics& g, juce::Path& path, juce::Path& stroke, juce::Colour base, float px, float py, float f)
{
    // Layers, in order: a shadow, a 14-pixel disc centred on (px, py), a rim, a small crescent and
    // a thinner second rim. f scales every alpha, so f = 1 gives the opaque dot the sprite atlas
    // stores.
    const auto dark = twoThirds (base);

    g.setColour (juce::Colours::black.withAlpha (0.35f * f));
    // The shadow is the body's disc moved 1 right and 1.5 down.
    fillEllipse (g, path, px - 6.0f, py - 5.5f, 14.0f, 14.0f);
    g.setColour (base.withAlpha (f));
    fillEllipse (g, path, px - 7.0f, py - 7.0f, 14.0f, 14.0f);
    g.setColour (dark.withAlpha (f));
    drawEllipse (g, path, stroke, px - 7.0f, py - 7.0f, 14.0f, 14.0f, 1.2f);

    // A light crescent at the top left.
    g.setColour (juce::Colours::white.withAlpha (0.45f * f));
    // A white disc, then a base-coloured one of the same size moved by 1.925 pixels to the lower
    // right, which covers all of it but a crescent.
    fillEllipse (g, path, px - 5.39f, py - 5.39f, 7.7f, 7.7f);
    g.setColour (base.withAlpha (f));
    fillEllipse (g, path, px - 3.465f, py - 3.465f, 7.7f, 7.7f);

    g.setColour (dark.withAlpha (0.7f * f));
    // A second, lighter rim over the edge softens where the crescent and body discs meet it.
    drawEllipse (g, path, stroke, px - 7.0f, py - 7.0f, 14.0f, 14.0f, 1.0f);
}

DotSprites::Atlas& DotSprites::atlasFor (juce::Colour base)
{
    // Atlases are matched by exact ARGB, so a brightened colour gets an atlas of its own. Callers
    // hold the lock.
    for (auto& atlas : atlases)
        if (atlas.argb == base.getARGB())
            return atlas;

    // At the limit every atlas is dropped at once, not just one. Images already handed out stay
    // valid, because juce::Image copies share their pixel data.
    if (atlases.size() >= maxAtlases)
        atlases.clear();

    auto& atlas = atlases.emplace_back();
    atlas.argb = base.getARGB();
    // A phases-by-phases grid of cells, cleared to transparent. Cell (phaseX, phaseY) holds the
    // dot drawn at that sub-pixel offset pair.
    atlas.image = juce::Image (juce::Image::ARGB, phases * cellSize, phases * cellSize, true, juce::SoftwareImageType());
    return atlas;
}

void DotSprites::stamp (juce::Graphics& g, juce::Colour base, float px, float py)
{
    // The nearest of the pre-rendered sub-pixel offsets.
    auto cellFor = [] (float v, int& whole)
    {
        const float floorV = std::floor (v);
        // Example with phases = 4: v = 10.3 gives phase round(1.2) = 1 and whole 10; v = 10.9
        // gives round(3.6) = 4, which wraps below to phase 0 and whole 11.
        int phase = (int) std::lround ((v - floorV) * (float) phases);
        whole = (int) floorV;

        // A fraction that rounds up to a full pixel belongs to the next whole pixel's zero phase.
        if (phase == phases)
        {
            phase = 0;
            ++whole;
        }

        return phase;
    };

    int wholeX = 0, wholeY = 0;
    const int phaseX = cellFor (px, wholeX);
    const int phaseY = cellFor (py, wholeY);
    const int cellX = phaseX * cellSize, cellY = phaseY * cellSize;
    juce::Image image; // shared: stays valid if the atlases start afresh meanwhile

    {
        // The lock covers the atlas list, the drawn flags and the path and stroke members drawDot
        // renders with, all of which threads share.
        const juce::SpinLock::ScopedLockType held (lock);
        auto& atlas = atlasFor (base);
        // Flags are indexed row-major: phaseY * phases + phaseX.
        auto& drawn = atlas.drawn[(size_t) (phaseY * phases + phaseX)];

        if (! drawn)
        {
            juce::Graphics cellGraphics (atlas.image);
            // Clipping to the cell keeps the dot's shadow and rims from touching neighbouring
            // cells.
            cellGraphics.reduceClipRegion (cellX, cellY, cellSize, cellSize);
            // The dot sits at cellOrigin plus the cell's sub-pixel offset, at full opacity.
            drawDot (cellGraphics, path, stroke, base,
                     (float) (cellX + cellOrigin) + (float) phaseX / (float) phases,
                     (float) (cellY + cellOrigin) + (float) phaseY / (float) phases, 1.0f);
            drawn = true;
        }

        // The copy is taken while the lock is held, so it cannot be dropped while the atlas is
        // replaced.
        image = atlas.image;
    }

    // A drawn cell never changes again, so it is read without the lock.
    g.setOpacity (1.0f); // images take the current colour's alpha
    // Example with phases = 4: px = 100.25 gives wholeX 100 and phaseX 1. The cell's dot is at
    // cellOrigin + 0.25, and placing the cell at 100 - cellOrigin puts its centre at 100.25.
    g.drawImage (image, wholeX - cellOrigin, wholeY - cellOrigin, cellSize, cellSize, cellX, cellY, cellSize, cellSize);
}

//==============================================================================
PianoRollEditor::PaintScratch& PianoRollEditor::scratchPaths() noexcept
{
    // Outside a band (bandScratch unset on this thread) the editor's own paintScratch is used.
    return bandScratch != nullptr ? *bandScratch : paintScratch;
}

void PianoRollEditor::setBandScratch (PaintScratch* scratch) noexcept
{
    // Affects only the calling thread's bandScratch.
    bandScratch = scratch;
}

void PianoRollEditor::buildNoteCurve (const NoteData& note, juce::Path& curve) const
{
    // Builds the centre line of a bent note as straight segments between pitchAt samples.
    const auto b = makeNoteBox (*this, note);

    // The curve, sampled every 4 pixels; only the samples near the view are
    // built, which leaves what is visible unchanged.
    const int n = sampleCount (b.w);
    // Samples run from 1 pixel inside each end, n intervals, n + 1 samples. Example: x 100, w 200
    // gives n 50, x0 101 and step (299 - 101) / 50 = 3.96.
    const double x0 = (double) b.x + 1.0;
    const double step = ((double) b.x + (double) b.w - 1.0 - x0) / n;
    const float thickness = b.rowH * noteThickness;
    // The margin grows with the stroke thickness, so a round end whose centre lies just off-screen
    // is still built.
    const double margin = (double) viewMargin + (double) juce::jmax (0.0f, thickness);
    const auto range = samplesNearView (x0, step, n, -margin, (double) getWidth() + margin);

    curve.clear();

    for (int i = range.getStart(); i <= range.getEnd(); ++i)
    {
        // Sample i is at fraction i / n of the note's length in beats.
        const double beat = note.startBeat + (double) i / n * note.lengthBeats;
        const double offset = pitchAt (note, beat);
        // A NaN offset is drawn on the note's own row. Both coordinates are clamped before they
        // become floats.
        const juce::Point<float> p (limitCoordinate (x0 + i * step),
                                    limitCoordinate ((double) b.cy - (std::isfinite (offset) ? offset : 0.0) * (double) b.rowH));

        // The first built sample may lie anywhere along the note, so it, not sample 0, starts the
        // subpath.
        if (i == range.getStart())
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);
    }
}

void PianoRollEditor::buildNoteStrokes (NoteGeometry& geometry, float scale) const
{
    const float rowH = getRowHeight();
    const float thickness = rowH * noteThickness;
    // k is 40% of the body thickness. paintNote uses the same k to shift plainStroke down,
    // mirroring the highlight.
    const float k = 0.4f * rowH * noteThickness;
    const juce::PathStrokeType plain (1.0f);
    const auto& curve = geometry.curve;

    geometry.body.clear();
    geometry.body.setUsingNonZeroWinding (true);

    // A zero or negative thickness leaves body empty, so the fills and outline that depend on it
    // draw nothing.
    if (thickness > 0.0f)
        juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (geometry.body, curve);

    juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (geometry.highlight, curve, juce::AffineTransform::translation (0.0f, -k), scale);
    plain.createStrokedPath (geometry.plainStroke, curve, {}, scale);
    juce::PathStrokeType (1.2f).createStrokedPath (geometry.lowStroke, curve, juce::AffineTransform::translation (0.0f, 1.0f), scale);
    // outline strokes the body's outline, not the curve, so it follows both edges of the thick
    // stroke.
    plain.createStrokedPath (geometry.outline, geometry.body, {}, scale);
}

const PianoRollEditor::NoteGeometry* PianoRollEditor::sharedGeometry (const NoteData& note)
{
    // Returns geometry shared between painting threads, built by whichever thread asks first.
    // nullptr means the caller must build its own: no cache, no prepared frame, a note outside
    // noteCache, an unindexed note, or another thread busy building it.
    if (paintCache == nullptr || ! paintCache->geometryInUse || noteCache.empty())
        return nullptr;

    auto& cache = *paintCache;
    const auto* first = noteCache.data();
    // std::less gives a total order even for pointers into different arrays, so comparing an
    // arbitrary note's address to noteCache is well defined.
    const std::less<const NoteData*> before;

    // Only a reference to an element of noteCache has a slot. A copy of a note lies outside the
    // array and is refused.
    if (before (&note, first) || ! before (&note, first + noteCache.size()))
        return nullptr;

    const auto index = (size_t) (&note - first);

    // -1 marks a note prepareNoteGeometry skipped: flat, invalid or off-screen along the time
    // line.
    if (index >= cache.geometryIndex.size() || cache.geometryIndex[index] < 0)
        return nullptr;

    const auto slot = (size_t) cache.geometryIndex[index];
    auto& geometry = cache.noteGeometry[slot];
    auto& state = cache.geometryState[slot];

    // State 0 is unbuilt, 1 is being built, 2 is ready. The acquire load pairs with the release
    // store below, so a ready slot's paths are seen complete.
    if (state.load (std::memory_order_acquire) == 2)
        return &geometry;

    int expected = 0;

    // Exactly one thread moves 0 to 1 and builds. A loser reads the current state in expected: 2
    // means ready, while 1 returns nullptr so the caller builds a private copy rather than wait.
    if (! state.compare_exchange_strong (expected, 1, std::memory_order_acq_rel))
        return expected == 2 ? &geometry : nullptr;

    buildNoteCurve (note, geometry.curve);

    // What lies wholly outside the view is never stroked. Bands paint at scale 1.
    const auto view = getLocalBounds().toFloat().expanded (viewMargin);
    const float thickness = getRowHeight() * noteThickness;

    // The same expanded bounds against the same view is the test paintNote's clip makes, so a note
    // skipped here is not stroked there either.
    if (! geometry.curve.getBounds().expanded (juce::jmax (0.0f, thickness) + 8.0f).getIntersection (view).isEmpty())
        buildNoteStrokes (geometry, 1.0f);

    // Publishes the finished paths to threads that load the state with acquire.
    state.store (2, std::memory_order_release);
    return &geometry;
}

// Must run before a frame's painting for sharedGeometry to return anything: it hands out one slot
// per on-screen bent note, resets all their states to 0 and switches the cache on.
void PianoRollEditor::prepareNoteGeometry()
{
    auto& cache = getPaintCache();
    cache.geometryIndex.assign (noteCache.size(), -1);
    size_t count = 0;

    for (size_t i = 0; i < noteCache.size(); ++i)
    {
        const auto& note = noteCache[i];

        if (note.pitchPoints.empty())
            continue;

        // Only notes on screen along the time line are drawn at all.
        const auto b = makeNoteBox (*this, note);

        // 40 pixels is where the grid's clip begins in paintNotes, so notes ending left of it are
        // never drawn.
        if (b.valid && b.x + b.w >= 40.0f && b.x <= (float) getWidth())
            cache.geometryIndex[i] = (int) count++;
    }

    // Storage only grows, so paths allocated in earlier frames are reused.
    if (cache.noteGeometry.size() < count)
        cache.noteGeometry.resize (count);

    // std::atomic cannot be moved, so the vector is replaced whole rather than resized.
    if (cache.geometryState.size() < count)
        cache.geometryState = std::vector<std::atomic<int>> (count);

    // Slots from 0 to count - 1 start unbuilt, so every shared curve is rebuilt for the current
    // notes and view.
    for (size_t i = 0; i < count; ++i)
        cache.geometryState[i].store (0, std::memory_order_relaxed);

    cache.geometryInUse = true;
}

bool PianoRollEditor::isNoteSelected (int id) const
{
    // The current note counts as selected even when its id is not in selectedNoteIds.
    return id == currentNoteId || selectedNoteIds.count (id) > 0;
}

bool PianoRollEditor::isPointSelected (int noteId, int pointIndex) const
{
    return selectedPoints.count ({ noteId, pointIndex }) > 0;
}

// Names the nearest semitone and adds the rest in cents. Example: note 60 with offset 0.26 gives
// name(60) + " +26"; offset -0.3 gives p 59.7, r 60 and name(60) + " -30", the minus coming from
// the number itself.
juce::String PianoRollEditor::pitchLabelText (const NoteData& note, double pitchOffset) const
{
    // Offsets from files may be anything; a name is still given for them.
    const double offset = std::isfinite (pitchOffset) ? pitchOffset : 0.0;
    const double p = juce::jlimit (-coordinateLimit, coordinateLimit, (double) note.noteNumber + offset);
    const double r = std::round (p);
    const double cents = (p - r) * 100.0;
    const auto name = noteNameWithOctave ((int) r);

    // Under half a cent the rounded value would be 0, so the name stands alone.
    if (std::abs (cents) < 0.5)
        return name;

    return name + (cents > 0.0 ? " +" : " ") + juce::String ((int) std::round (cents))
           + juce::String (juce::CharPointer_UTF8 ("\xc2\xa2"));
}

//==============================================================================
const PointList* PianoRollEditor::getLanePoints (const NoteData& note, int lane) noexcept
{
    // Returns a pointer into the note itself for lanes 1, 2 and 3, and nullptr for any other lane
    // number.
    switch (lane)
    {
        case 1: return &note.panPoints;
        case 2: return &note.pressurePoints;
        case 3: return &note.slidePoints;
        default: return nullptr;
    }
}

float PianoRollEditor::laneBaseY (const NoteData& note) const
{
    // The lane's zero line is the row centre of the lowest pitch any point reaches. Handles and
    // the curve between points are not counted.
    double lowest = (double) note.noteNumber;

    for (const auto& p : note.pitchPoints)
        if ((double) note.noteNumber + p.pitchOffset < lowest) // a NaN never wins
            lowest = (double) note.noteNumber + p.pitchOffset;

    // Only the lower end is bounded; offsets above the note cannot lower the minimum.
    lowest = juce::jmax (-coordinateLimit, lowest);
    const double rounded = std::round (lowest);
    // Whole semitones go through pitchToY and the fraction through semitonesToPixels. Example:
    // lowest 58.4 rounds to 58, leaving 0.4 of a semitone.
    return pitchToY ((int) rounded) + semitonesToPixels (lowest - rounded) + getRowHeight() * 0.5f;
}

float PianoRollEditor::laneValueToOffset (double value) const
{
    // A lane value spans five rows upwards: value 1 is 5 * rowH above the base. Example: rowH 12
    // and value 0.5 give -30.
    return (float) -((double) getRowHeight() * 5.0 * value);
}

double PianoRollEditor::offsetToLaneValue (float dy) const
{
    const float rowH = getRowHeight();

    // Near-zero rows would make the division blow up, so they read as value 0.
    if (rowH < 0.001f)
        return 0.0;

    // Inverse of laneValueToOffset, clamped to [0, 1]. Example: rowH 12 and dy -30 give 0.5; dy 10
    // gives a negative value, clamped to 0.
    const double v = -(double) dy / ((double) rowH * 5.0);
    return std::isfinite (v) ? juce::jlimit (0.0, 1.0, v) : 0.0;
}

std::pair<int, int> PianoRollEditor::hitTestLanePoint (int lane, float mouseX, float mouseY) const
{
    // Uses the same five-row scale and base line as paintLaneCurve, so a hit lands on a drawn
    // point. The test is a 17-by-17-pixel square, not a circle.
    const double laneHeight = (double) getRowHeight() * 5.0;

    // Returns the first match in noteCache order, or { -1, -1 } when no point is within 8 pixels
    // on both axes.
    for (const auto& note : noteCache)
    {
        const auto* points = getLanePoints (note, lane);

        if (points == nullptr)
            continue;

        const double x = noteX (note);
        const double w = noteWidth (note);
        const double base = laneBaseY (note);

        for (size_t i = 0; i < points->size(); ++i)
        {
            const auto& p = (*points)[i];
            const double dx = x + p.time * w - (double) mouseX;
            const double dy = base - laneHeight * p.pitchOffset - (double) mouseY;

            if (std::abs (dx) <= 8.0 && std::abs (dy) <= 8.0)
                return { note.id, (int) i };
        }
    }

    return { -1, -1 };
}

//==============================================================================
void PianoRollEditor::paintNotes (juce::Graphics& g)
{
    // Paints in this order: dashed base lines, unselected notes, selected notes, pitch point dots,
    // the point tool's glyphs, then end grips. Each later layer draws over the earlier ones.
    const int width = getWidth();
    // The grid starts 20 pixels from the top and ends above the lanes panel; 40 pixels on the left
    // are kept out as well.
    const int gridH = getHeight() - 20 - getLanesPanelHeight();

    if (width <= 40 || gridH <= 0)
        return;

    // Restores the full clip when painting ends, so later layers drawn outside the grid are not
    // cut.
    juce::Graphics::ScopedSaveState savedState (g);
    g.reduceClipRegion (40, 20, width - 40, gridH);

    const float rowH = getRowHeight();
    const float right = (float) width;
    const auto view = getLocalBounds().toFloat().expanded (viewMargin);

    // Tests only horizontal placement and a positive width. Vertical culling is done per shape.
    auto isVisible = [right] (const NoteBox& b) { return b.valid && b.x + b.w >= 40.0f && b.x <= right && b.w > 0.0f; };

    // Dashed base lines: the note's own pitch under a bent curve.
    g.setColour (juce::Colour (0xFF334155u).withAlpha (0.65f));

    for (const auto& note : noteCache)
    {
        const auto b = makeNoteBox (*this, note);

        // Only bent notes get the dashed line at their row centre, so the unbent pitch stays
        // visible under the curve.
        if (! note.pitchPoints.empty() && isVisible (b))
            fillDashes (g, b.x, b.w, truncPixel (b.cy), view.getRight());
    }

    // Selected notes go on top.
    for (const auto& note : noteCache)
        if (! isNoteSelected (note.id))
            paintNote (g, note, false);

    for (const auto& note : noteCache)
        if (isNoteSelected (note.id))
            paintNote (g, note, true);

    // Pitch point dots.
    g.setFont (getInterFont (9.0f));
    // Read after the grid clip is applied, so dots outside the grid's rows or a band's rows are
    // skipped.
    const auto clipArea = g.getClipBounds();

    for (const auto& note : noteCache)
    {
        const auto b = makeNoteBox (*this, note);

        if (note.pitchPoints.empty() || ! isVisible (b))
            continue;

        // Dots are full strength on selected notes or with tool 1, and faded elsewhere.
        const float f = (isNoteSelected (note.id) || currentTool == 1) ? 1.0f : 0.6f;
        const auto base = noteBaseColour (note);

        for (int i = 0; i < (int) note.pitchPoints.size(); ++i)
        {
            const auto& point = note.pitchPoints[(size_t) i];
            const auto pos = b.pointAt (point.time, point.pitchOffset).toFloat();

            // A point more than viewMargin outside the component draws nothing and is skipped.
            if (! view.contains (pos))
                continue;

            // A dot and its label lie within 24 pixels of the point.
            if (pos.y + 24.0f < (float) clipArea.getY() || pos.y - 24.0f > (float) clipArea.getBottom())
                continue;

            const bool pointSelected = isPointSelected (note.id, i);
            const bool dragged = pointDrag.dragging && pointDrag.index == i && note.id == currentNoteId;
            const auto colour = (pointSelected || dragged) ? base.brighter (0.4f) : base;
            const float px = pos.x, py = pos.y;

            // Atlas cells hold only full-opacity dots, so faded dots are drawn directly instead of
            // stamped.
            if (f == 1.0f)
            {
                getPaintCache().dots.stamp (g, colour, px, py);
            }
            else
            {
                // The 20-pixel clip holds the 14-pixel dot and its shadow.
                const ScopedShapeClip clip (g, { px - 10.0f, py - 10.0f, 20.0f, 20.0f }, view);
                DotSprites::drawDot (g, scratchPaths().shape, scratchPaths().shapeStroke, colour, px, py, f);
            }

            const bool hovered = hover.pointNoteId == note.id && hover.pointIndex == i;

            // The label shows the offset to one decimal with an "st" suffix, 19 pixels above the
            // point.
            if (pointSelected || hovered)
            {
                g.setColour (juce::Colours::white.withAlpha (0.8f));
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

        for (const auto& note : noteCache)
        {
            const auto b = makeNoteBox (*this, note);

            if (note.pitchPoints.empty() || ! isVisible (b))
                continue;

            // The glyph sits 16 pixels right of the last point, at that point's height, wherever
            // the curve ends.
            const auto& last = note.pitchPoints.back();
            const auto pos = b.pointAt (last.time, last.pitchOffset).toFloat();
            const float ax = pos.x + 16.0f, ly = pos.y;

            if (! view.contains (juce::Point<float> (ax, ly)))
                continue;

            // Hovering anywhere over the note brightens its glyph and adds a ring.
            const bool hovered = hover.noteId == note.id;
            g.setColour (juce::Colour (0xFF00E5FFu).withAlpha (hovered ? 0.95f : 0.45f));
            drawLabel (g, juce::String::charToString ((juce::juce_wchar) 0x2192),
                         juce::Rectangle<int> (truncPixel (ax - 8.0f), truncPixel (ly - 7.0f), 16, 14),
                         juce::Justification::centred, true);

            if (hovered)
            {
                const ScopedShapeClip clip (g, { ax - 12.0f, ly - 12.0f, 24.0f, 24.0f }, view);
                g.setColour (juce::Colour (0xFF00E5FFu).withAlpha (0.6f));
                g.drawEllipse (ax - 9.0f, ly - 9.0f, 18.0f, 18.0f, 1.5f);
            }
        }
    }

    // End grips after the selected notes.
    const float gripH = juce::jmin (rowH - 2.0f, 20.0f);

    // Grips need a current note and rows over 2 pixels tall. gripH is rowH - 2, capped at 20.
    if (currentNoteId >= 0 && gripH > 0.0f)
    {
        const juce::PathStrokeType gripStroke (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        const juce::PathStrokeType gripEdgeStroke (0.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

        for (const auto& note : noteCache)
        {
            if (! isNoteSelected (note.id))
                continue;

            const auto b = makeNoteBox (*this, note);

            if (! b.valid)
                continue;

            // The grip follows the curve's pitch at the note's last beat. The offset is negated
            // because y grows downwards.
            const double endOffset = note.pitchPoints.empty() ? 0.0
                                                              : -pitchAt (note, note.startBeat + note.lengthBeats) * (double) rowH;
            // 6 pixels past the note's end, centred vertically on the curve's end height.
            const float gx = b.x + b.w + 6.0f;
            const float gy = (float) ((double) b.cy + endOffset - (double) gripH / 2.0);

            if (! view.contains (juce::Point<float> (gx, gy)))
                continue;

            // Active while the current note's end handle is hovered or any note is being resized
            // from its end.
            const bool active = (hover.endHandle && note.id == currentNoteId)
                                || (pencilDrag.resizingNote && ! pencilDrag.resizeFromStart && pencilDrag.resizeNoteId == note.id);
            const float e = active ? 1.0f : 0.45f;
            auto colour = noteBaseColour (note);

            if (active)
                colour = colour.brighter (0.4f);

            const auto dark = twoThirds (colour);
            // The grip is laid out on a 32-unit grid scaled to gripH. Example: gripH 20 gives s
            // 0.625 and a shape 3.1 to 16.25 pixels below gy.
            const float s = gripH / 32.0f;

            // The clip covers the scaled shape plus room for the shadow's 1-by-1.5-pixel offset.
            const ScopedShapeClip clip (g, { gx, gy - 2.0f, 22.0f * s + 4.0f, 28.0f * s + 6.0f }, view);

            if (! clip.visible)
                continue;

            // Four points: top, tip, bottom, and a notch back at (16, 15) that gives the shape a
            // chevron back.
            juce::Path grip;
            grip.startNewSubPath (gx + 11.0f * s, gy + 5.0f * s);
            grip.lineTo (gx + 21.0f * s, gy + 15.0f * s);
            grip.lineTo (gx + 11.0f * s, gy + 26.0f * s);
            grip.lineTo (gx + 16.0f * s, gy + 15.0f * s);
            grip.closeSubPath();

            // Shadow, body, dark edge, a light copy nudged up and left, the body again so only a
            // rim of that copy shows, and a thinner lighter edge.
            g.setColour (juce::Colours::black.withAlpha (0.35f * e));
            g.fillPath (grip, juce::AffineTransform::translation (1.0f, 1.5f));
            g.setColour (colour.withAlpha (e));
            g.fillPath (grip);
            g.setColour (dark.withAlpha (e));
            g.strokePath (grip, gripStroke);
            g.setColour (juce::Colours::white.withAlpha (0.25f * e));
            g.fillPath (grip, juce::AffineTransform::translation (-0.5f, -0.8f));
            g.setColour (colour.withAlpha (e));
            g.fillPath (grip);
            g.setColour (dark.withAlpha (0.7f * e));
            g.strokePath (grip, gripEdgeStroke);
        }
    }
}

//==============================================================================
juce::Range<double> PianoRollEditor::noteDrawnSpan (const NoteData& note) const
{
    // Gives the pixel span along the time line of everything the note may draw, so paintNote can
    // skip notes outside the clip's columns.
    const double x = noteX (note), w = noteWidth (note);
    // min and max keep the span ordered even for a negative width.
    double left = juce::jmin (x, x + w), right = juce::jmax (x, x + w);

    const auto include = [&] (double v)
    {
        left = juce::jmin (left, v);
        right = juce::jmax (right, v);
    };

    for (const auto& p : note.pitchPoints)
    {
        const double px = x + p.time * w;
        include (px);
        // Handles are measured in note widths from their point, like point times.
        include (px + p.handleInX * w);
        include (px + p.handleOutX * w);
    }

    // Lane points count even when no lane is shown, which only widens the span.
    for (const auto* lane : { &note.pressurePoints, &note.slidePoints, &note.panPoints })
        for (const auto& p : *lane)
            include (x + p.time * w);

    // Shadows, round stroke ends, dots and their labels, the end grip and the
    // point tool's arrow reach at most about 32 pixels past those.
    const double margin = 48.0 + juce::jmax (0.0, (double) getRowHeight() * (double) noteThickness);

    // Values beyond any view (or not values at all) give the whole line.
    if (! (std::isfinite (left) && std::isfinite (right) && std::isfinite (margin)))
        return { -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity() };

    // The margin covers the shadows, stroke ends, dots, labels and grips drawn past the points.
    return { left - margin, right + margin };
}

void PianoRollEditor::paintNote (juce::Graphics& g, const NoteData& note, bool selected)
{
    // Draws one note: a bar or a bent curve, its labels, then the active lane's curve and the
    // pitch handles.
    const auto b = makeNoteBox (*this, note);
    const float right = (float) getWidth();

    // Unlike paintNotes' test, zero widths pass here, so a zero-length bar still draws its
    // shadows.
    if (! b.valid || b.x + b.w < 40.0f || b.x > right)
        return;

    // Under a narrow clip (the columns a note edit repaints) most notes draw nothing.
    {
        const auto clip = g.getClipBounds();
        const auto span = noteDrawnSpan (note);

        // A note whose whole drawn span misses the clip's columns draws nothing.
        if (span.getEnd() < (double) clip.getX() || span.getStart() > (double) clip.getRight())
            return;

        // Nor do notes far above or below a band of rows, when no lane curve
        // is shown. A bent note stays between the lowest and highest of its
        // points and handles (its curves are weighted means of them); its
        // shadows, dots, labels and grip reach a few rows further.
        if (! (activeLane >= 1 && activeLane <= 3))
        {
            // lo and hi start at 0, so the note's own row is always inside the band tested.
            double lo = 0.0, hi = 0.0;

            for (const auto& p : note.pitchPoints)
                for (const double v : { p.pitchOffset, p.pitchOffset + p.handleInY, p.pitchOffset + p.handleOutY })
                {
                    lo = juce::jmin (lo, v);
                    hi = juce::jmax (hi, v);
                }

            // Plain bars reach only about 16 pixels past their row; bent notes get the larger span
            // margin.
            const double margin = note.pitchPoints.empty() ? 16.0 : 48.0 + juce::jmax (0.0, (double) b.rowH * (double) noteThickness);
            // Example: cy 200, rowH 10, hi 2 and margin 50 give top 200 - 20 - 10 - 50 = 120.
            const double top = (double) b.cy - hi * (double) b.rowH - (double) b.rowH - margin;
            const double bottom = (double) b.cy - lo * (double) b.rowH + (double) b.rowH + margin;

            // NaN bounds fail both tests and the note is drawn.
            if (bottom < (double) clip.getY() || top > (double) clip.getBottom())
                return;
        }
    }

    const float x = b.x, w = b.w, y = b.y, cy = b.cy, rowH = b.rowH;
    // Ghost notes draw every part at 30% alpha.
    const float f = note.ghost ? 0.3f : 1.0f;
    const auto view = getLocalBounds().toFloat().expanded (viewMargin);
    const auto viewBottom = (float) getHeight();
    const auto black = juce::Colours::black;
    const auto white = juce::Colours::white;
    const auto accent = themeColour (2);
    const auto secondAccent = themeColour (3);

    // Custom colours are lifted and desaturated for the selected look; otherwise the theme's pale
    // accent is used.
    auto selectedColour = [&note]
    {
        return note.hasCustomColour ? juce::Colour (note.colourA).brighter (0.55f).withSaturation (0.6f)
                                    : themeAccentPale();
    };

    // The fill of an unselected note: custom colours or the theme's accents,
    // top to bottom over the given span.
    auto setBodyFill = [&] (float top, float height)
    {
        // Custom notes fade from colourA at the top to colourB at the bottom; others use the
        // theme's light accent and second accent.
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
        const juce::Rectangle<float> r (x + 2.0f, y + 2.0f, w - 4.0f, rowH - 4.0f);
        // Every rectangle is cut to the view before drawing, which keeps coordinates in range.
        auto limited = [&view] (juce::Rectangle<float> rect) { return rect.getIntersection (view); };
        // Moves the body's origin by (dx, dy) and grows its size by extra, never below zero.
        // Example: a 100-by-8 body with grown (1, 1, 3) becomes 103 by 11, one pixel lower right.
        auto grown = [&r] (float dx, float dy, float extra)
        {
            return juce::Rectangle<float> (r.getX() + dx, r.getY() + dy,
                                           juce::jmax (0.0f, r.getWidth() + extra), juce::jmax (0.0f, r.getHeight() + extra));
        };

        // One clip from 3 pixels before the body to 7 past it covers both shadows and the
        // selection halo.
        const ScopedShapeClip clip (g, grown (-3.0f, -3.0f, 10.0f), view);

        // Two soft shadows, the second wider and fainter than the first.
        g.setColour (black.withAlpha (0.22f * f));
        fillRoundedRectangle (g, scratchPaths().shape, limited (grown (1.0f, 1.0f, 3.0f)), 4.0f);
        g.setColour (black.withAlpha (0.12f * f));
        fillRoundedRectangle (g, scratchPaths().shape, limited (grown (1.0f, 1.0f, 6.0f)), 6.0f);

        // Selected bars get a faint halo 2 pixels around them, then a solid body in the selected
        // colour.
        if (selected)
        {
            const auto s = selectedColour();
            g.setColour (s.withAlpha (0.3f * f));
            fillRoundedRectangle (g, scratchPaths().shape, limited (grown (-2.0f, -2.0f, 4.0f)), 4.0f);
            g.setColour (s.withAlpha (f));
        }
        else
        {
            setBodyFill (r.getY(), r.getHeight());
        }

        // A zero-length note has no body, only its shadows.
        if (r.getWidth() > 0.0f && r.getHeight() > 0.0f)
            fillRoundedRectangle (g, scratchPaths().shape, limited (r), 3.0f);

        // Draws a one-pixel rule across the body, inset 2 pixels at each end, at the truncated y,
        // cut to the view.
        auto line = [&] (juce::Colour c, float lineY)
        {
            const auto across = limited ({ r.getX() + 2.0f, (float) truncPixel (lineY), r.getWidth() - 4.0f, 1.0f });

            if (! across.isEmpty())
            {
                g.setColour (c);
                g.fillRect (across);
            }
        };

        // Top edge light, bottom edge dark, then a dark rule one pixel under the centre and a
        // light one on it.
        line (white.withAlpha (0.3f * f), r.getY());
        line (black.withAlpha (0.25f * f), r.getBottom() - 1.0f);
        line (black.withAlpha (0.12f * f), (float) (truncPixel (cy) + 1));
        line (white.withAlpha (0.22f * f), cy);
    }
    else if (! note.pitchPoints.empty())
    {
        const float thickness = rowH * noteThickness;
        // The shared geometry is preferred. Without it the curve goes into this thread's scratch
        // paths.
        const auto* prepared = sharedGeometry (note);
        auto& own = scratchPaths().geometry;

        // Only the curve is built now; strokes wait until the clip shows they can be seen.
        if (prepared == nullptr)
            buildNoteCurve (note, own.curve);

        const auto& geometry = prepared != nullptr ? *prepared : own;

        // Shadows and strokes stay within a few pixels of the body; a curve
        // wholly outside the grid is not stroked at all.
        const ScopedShapeClip clip (g, geometry.curve.getBounds().expanded (juce::jmax (0.0f, thickness) + 8.0f), view);

        if (clip.visible)
        {
            // Private strokes are flattened at the context's real pixel scale, while shared ones
            // always use scale 1.
            if (prepared == nullptr)
                buildNoteStrokes (own, g.getInternalContext().getPhysicalPixelScaleFactor());

            const auto& body = geometry.body;
            g.setColour (black.withAlpha (0.22f * f));
            // Two shadows of the whole body, offset by 2.5 and by 4 pixels.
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

            // Fills the body with the colour or gradient chosen in the branch above.
            g.fillPath (body);

            // The same k buildNoteStrokes shifted the highlight up by.
            const float k = 0.4f * rowH * noteThickness;

            g.setColour (white.withAlpha (0.3f * f));
            g.fillPath (geometry.highlight);
            // The plain stroke serves twice, the first time shifted down.
            g.setColour (black.withAlpha (0.25f * f));
            // Moving the stroke down by k puts its dark line as far below the curve as the
            // highlight is above it.
            g.fillPath (geometry.plainStroke, juce::AffineTransform::translation (0.0f, k));
            g.setColour (black.withAlpha (0.12f * f));
            g.fillPath (geometry.lowStroke);
            g.setColour (white.withAlpha (0.22f * f));
            g.fillPath (geometry.plainStroke);
            g.setColour (white.withAlpha (0.1f * f));
            g.fillPath (geometry.outline);
        }
    }

    // Labels, when the row leaves room for a readable font.
    const float fontSize = juce::jmin (rowH - 3.0f, 10.0f);

    // Labels need rows at least 9 pixels tall, which gives a font of 6 pixels or more.
    if (fontSize >= 6.0f)
    {
        g.setFont (getInterBoldFont (fontSize));
        g.setColour (accent.darker (0.55f).withAlpha (note.ghost ? 0.5f : 0.95f));

        // Labels are one row tall, minus 2 pixels.
        const int boxH = truncPixel (rowH - 2.0f);
        const double viewRight = (double) view.getRight();
        // The name starts at least 2 pixels inside the grid's left edge, even for a note that
        // begins further left.
        const double tx = juce::jmax ((double) x + 4.0, 42.0);
        // The name only fills the space before the first pitch point. Example: x 100, w 200, first
        // point at time 0.25 gives firstPointX 150 and freeW min(298, 146) - 104 = 42.
        const double firstPointX = note.pitchPoints.empty() ? (double) x + (double) w
                                                            : b.pointAt (note.pitchPoints.front().time, 0.0).x;
        const double freeW = juce::jmin ((double) x + (double) w - 2.0, firstPointX - 4.0) - tx;

        // 18 pixels or less of room leaves the name out.
        if (freeW > 18.0)
            drawLabel (g, noteNameWithOctave (note.noteNumber),
                         juce::Rectangle<int> (truncPixel (tx), truncPixel (y + 1.0f), truncPixel (juce::jmin (freeW, viewRight - tx)), boxH),
                         juce::Justification::centredLeft, false);

        const auto& points = note.pitchPoints;

        // Pitch labels are drawn only for points that are hovered or selected.
        for (size_t i = 0; i < points.size(); ++i)
        {
            const bool hovered = hover.pointNoteId == note.id && hover.pointIndex == (int) i;

            if (! (hovered || isPointSelected (note.id, (int) i)))
                continue;

            const double px = (double) x + points[i].time * (double) w;
            // The label's top follows the point's offset from the row top, one pixel lower.
            const double ly = (double) y - points[i].pitchOffset * (double) rowH + 1.0;

            if (! view.contains (juce::Point<float> ((float) px, (float) ly)))
                continue;

            // Room to the right runs to the next point or the note's end; room to the left back to
            // the previous point or the note's start.
            const double nextX = i + 1 < points.size() ? (double) x + points[i + 1].time * (double) w : (double) x + (double) w;
            const double prevX = i > 0 ? (double) x + points[i - 1].time * (double) w : (double) x;
            // Each side keeps 10 pixels clear of the point and 4 from the neighbour.
            const double rightW = nextX - 4.0 - (px + 10.0);
            const double leftW = (px - 10.0) - (prevX + 4.0);

            double boxX, boxW;
            juce::Justification justification = juce::Justification::centredLeft;

            // The right side is tried first. A label placed on the left is right-justified so it
            // ends near the point. With neither side wide enough, the point gets no label.
            if (rightW >= 18.0)
            {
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
                continue;
            }

            // A label starting past the component's right edge draws nothing.
            if (truncPixel (boxX) >= getWidth())
                continue;

            drawLabel (g, pitchLabelText (note, points[i].pitchOffset),
                         juce::Rectangle<int> (truncPixel (boxX), truncPixel (ly), truncPixel (juce::jmin (boxW, viewRight - boxX)), boxH),
                         justification, false);
        }
    }

    // The lane curve goes above the note and its labels, and the handles go above both.
    if (activeLane >= 1 && activeLane <= 3)
        paintLaneCurve (g, note, selected, activeLane);

    paintPitchPoints (g, note, selected);
}

//==============================================================================
void PianoRollEditor::paintLaneCurve (juce::Graphics& g, const NoteData& note, bool selected, int lane)
{
    // A lane curve needs at least two points.
    const auto* points = getLanePoints (note, lane);

    if (points == nullptr || points->size() < 2)
        return;

    const auto b = makeNoteBox (*this, note);
    const double base = laneBaseY (note);

    // A NaN or far-off base line draws nothing, matching the limit applied to other coordinates.
    if (! b.valid || ! (std::abs (base) < coordinateLimit))
        return;

    const auto style = laneStyle (lane);
    // The same five-row height laneValueToOffset and hitTestLanePoint use.
    const double laneHeight = 5.0 * (double) b.rowH;
    const auto view = getLocalBounds().toFloat().expanded (viewMargin);

    g.setColour (style.stroke.withAlpha (selected ? 0.18f : 0.05f));
    // The faint dashed line marks lane value 1.
    fillDashes (g, b.x, b.w, truncPixel (base - laneHeight), view.getRight());

    // Unlike buildNoteCurve, samples cover the note's full width with no 1-pixel inset.
    const int n = sampleCount (b.w);
    const double step = (double) b.w / n;
    const auto range = samplesNearView ((double) b.x, step, n, (double) view.getX(), (double) view.getRight());

    auto& curve = scratchPaths().laneCurve;
    auto& area = scratchPaths().laneArea;
    curve.clear();
    area.clear();
    area.setUsingNonZeroWinding (true);

    for (int i = range.getStart(); i <= range.getEnd(); ++i)
    {
        // laneValueAt is sampled at fraction i / n of the note, like the pitch curve.
        const juce::Point<float> p (limitCoordinate ((double) b.x + (double) b.w * i / n),
                                    limitCoordinate (base - laneHeight * laneValueAt (*points, (double) i / n)));

        if (i == range.getStart())
        {
            curve.startNewSubPath (p);
            // The area starts on the base line under the first sample, follows the curve and drops
            // back to the base line at the last sample, so it fills the region between them.
            area.startNewSubPath (p.x, (float) base);
        }
        else
        {
            curve.lineTo (p);
        }

        area.lineTo (p);

        if (i == range.getEnd())
            area.lineTo (p.x, (float) base);
    }

    area.closeSubPath();

    {
        // The block ends the clip before the point dots, which set clips of their own.
        const ScopedShapeClip clip (g, area.getBounds().expanded (3.0f), view);
        g.setColour (style.area.withAlpha (selected ? 0.15f : 0.03f));
        g.fillPath (area);
        g.setColour (style.stroke.withAlpha (selected ? 0.7f : 0.12f));
        strokePathWith (g, scratchPaths().shapeStroke, curve, juce::PathStrokeType (1.5f));
    }

    // Points are marked only on the selected note and only for the active lane.
    if (! selected || activeLane != lane)
        return;

    for (const auto& p : *points)
    {
        const juce::Point<float> pos ((float) ((double) b.x + p.time * (double) b.w),
                                      (float) (base - laneHeight * p.pitchOffset));

        if (! view.contains (pos))
            continue;

        // Each point is a white disc with a lane-coloured ring, clipped to 12 pixels around it.
        const ScopedShapeClip clip (g, { pos.x - 6.0f, pos.y - 6.0f, 12.0f, 12.0f }, view);
        g.setColour (juce::Colours::white);
        fillEllipse (g, scratchPaths().shape, pos.x - 4.0f, pos.y - 4.0f, 8.0f, 8.0f);
        g.setColour (style.stroke);
        drawEllipse (g, scratchPaths().shape, scratchPaths().shapeStroke, pos.x - 4.0f, pos.y - 4.0f, 8.0f, 8.0f, 1.5f);
    }
}

//==============================================================================
void PianoRollEditor::paintPitchPoints (juce::Graphics& g, const NoteData& note, bool selected)
{
    // Handles show only on selected bent notes while tool 0 or tool 1 is current.
    if (! selected || note.pitchPoints.empty() || (currentTool != 0 && currentTool != 1))
        return;

    const auto b = makeNoteBox (*this, note);

    if (! b.valid)
        return;

    const auto view = getLocalBounds().toFloat().expanded (viewMargin);

    for (const auto& point : note.pitchPoints)
    {
        const auto pos = b.pointAt (point.time, point.pitchOffset);

        // A point with a non-finite position has no handles drawn.
        if (! (std::isfinite (pos.x) && std::isfinite (pos.y)))
            continue;

        auto drawHandle = [&] (double hx, double hy)
        {
            // Handle offsets are relative to the point: x in note widths, y in rows upwards.
            const juce::Point<double> handle (pos.x + hx * (double) b.w, pos.y - hy * (double) b.rowH);

            if (! (std::isfinite (handle.x) && std::isfinite (handle.y)))
                return;

            // Both ends are clamped before drawing, so a far handle still draws its line towards
            // it.
            const juce::Point<float> from (limitCoordinate (pos.x), limitCoordinate (pos.y));
            const juce::Point<float> to (limitCoordinate (handle.x), limitCoordinate (handle.y));

            // The box between the point and the handle, grown by 6 pixels, holds the line and the
            // 8-pixel dot at its end.
            const ScopedShapeClip clip (g, juce::Rectangle<float> (from, to).expanded (6.0f), view);

            if (! clip.visible)
                return;

            g.setColour (juce::Colour (0x99F97316u));
            g.drawLine ({ from, to }, 1.0f);

            g.setColour (juce::Colour (0xFFF97316u));
            fillEllipse (g, scratchPaths().shape, to.x - 4.0f, to.y - 4.0f, 8.0f, 8.0f);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xCC));
            drawEllipse (g, scratchPaths().shape, scratchPaths().shapeStroke, to.x - 4.0f, to.y - 4.0f, 8.0f, 8.0f, 1.0f);
        };

        // A handle at zero offset on both axes is not drawn.
        if (point.handleInX != 0.0 || point.handleInY != 0.0)
            drawHandle (point.handleInX, point.handleInY);

        if (point.handleOutX != 0.0 || point.handleOutY != 0.0)
            drawHandle (point.handleOutX, point.handleOutY);
    }
}
