// The note shapes the painters reuse: dot sprites, each note's curve and
// strokes made once per zoom, selection and label lookups, and the lane
// geometry the lane gestures share.
#include "NoteDrawing.h"
#include "PaintCache.h"

#include <cstring>
#include <thread>
#include <type_traits>

using namespace notedrawing;

namespace
{
thread_local PianoRollEditor::PaintScratch* bandScratch = nullptr;
} // namespace

//==============================================================================
void DotSprites::drawDot (juce::Graphics& g, juce::Path& path, juce::Path& stroke, juce::Colour base, float px, float py, float f)
{
    const auto dark = twoThirds (base);

    g.setColour (juce::Colours::black.withAlpha (0.35f * f));
    fillEllipse (g, path, px - 6.0f, py - 5.5f, 14.0f, 14.0f);
    g.setColour (base.withAlpha (f));
    fillEllipse (g, path, px - 7.0f, py - 7.0f, 14.0f, 14.0f);
    g.setColour (dark.withAlpha (f));
    drawEllipse (g, path, stroke, px - 7.0f, py - 7.0f, 14.0f, 14.0f, 1.2f);

    // A light crescent at the top left.
    g.setColour (juce::Colours::white.withAlpha (0.45f * f));
    fillEllipse (g, path, px - 5.39f, py - 5.39f, 7.7f, 7.7f);
    g.setColour (base.withAlpha (f));
    fillEllipse (g, path, px - 3.465f, py - 3.465f, 7.7f, 7.7f);

    g.setColour (dark.withAlpha (0.7f * f));
    drawEllipse (g, path, stroke, px - 7.0f, py - 7.0f, 14.0f, 14.0f, 1.0f);
}

DotSprites::Atlas& DotSprites::atlasFor (juce::Colour base)
{
    for (auto& atlas : atlases)
        if (atlas.argb == base.getARGB())
            return atlas;

    if (atlases.size() >= maxAtlases)
        atlases.clear();

    auto& atlas = atlases.emplace_back();
    atlas.argb = base.getARGB();
    atlas.image = juce::Image (juce::Image::ARGB, phases * cellSize, phases * cellSize, true, juce::SoftwareImageType());
    return atlas;
}

void DotSprites::stamp (juce::Graphics& g, juce::Colour base, float px, float py)
{
    // The nearest of the pre-rendered sub-pixel offsets.
    auto cellFor = [] (float v, int& whole)
    {
        const float floorV = std::floor (v);
        int phase = (int) std::lround ((v - floorV) * (float) phases);
        whole = (int) floorV;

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
        const juce::SpinLock::ScopedLockType held (lock);
        auto& atlas = atlasFor (base);
        auto& drawn = atlas.drawn[(size_t) (phaseY * phases + phaseX)];

        if (! drawn)
        {
            juce::Graphics cellGraphics (atlas.image);
            cellGraphics.reduceClipRegion (cellX, cellY, cellSize, cellSize);
            drawDot (cellGraphics, path, stroke, base,
                     (float) (cellX + cellOrigin) + (float) phaseX / (float) phases,
                     (float) (cellY + cellOrigin) + (float) phaseY / (float) phases, 1.0f);
            drawn = true;
        }

        image = atlas.image;
    }

    // A drawn cell never changes again, so it is read without the lock.
    g.setOpacity (1.0f); // images take the current colour's alpha

    if (auto* renderer = keptShapeRenderer (g))
        if (blendCell (*renderer, image, { cellX, cellY }, { wholeX - cellOrigin, wholeY - cellOrigin }))
            return;

    g.drawImage (image, wholeX - cellOrigin, wholeY - cellOrigin, cellSize, cellSize, cellX, cellY, cellSize, cellSize);
}

namespace
{
// An image's pixels within the clip, blended as the renderer's image filler
// blends them at full opacity (its opacity is the alpha + 1, which leaves
// every pixel as a plain blend leaves it). A clear pixel blends to nothing:
// it is passed over. An RGB pixel is opaque: blended, it is copied.
template <class DestPixel, class SourcePixel>
void blendImagePixels (const juce::Image::BitmapData& dest, const juce::Image::BitmapData& source, juce::Rectangle<int> placed,
                       juce::Point<int> from, const juce::RectangleList<int>& clip)
{
    for (const auto& r : clip)
    {
        const auto area = r.getIntersection (placed);

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            auto* to = reinterpret_cast<DestPixel*> (dest.getPixelPointer (area.getX(), y));
            const auto* px = reinterpret_cast<const SourcePixel*> (source.getPixelPointer (area.getX() - placed.getX() + from.x, y - placed.getY() + from.y));

            if constexpr (std::is_same_v<SourcePixel, juce::PixelRGB>)
            {
                // Packed rows (as software images have them) copy in one go.
                if (dest.pixelStride == (int) sizeof (DestPixel) && source.pixelStride == (int) sizeof (SourcePixel))
                {
                    if constexpr (std::is_same_v<DestPixel, juce::PixelRGB>)
                        std::memcpy (to, px, (size_t) area.getWidth() * sizeof (DestPixel));
                    else
                        for (int x = 0; x < area.getWidth(); ++x)
                            to[x].set (px[x]);

                    continue;
                }
            }

            for (int x = 0; x < area.getWidth(); ++x)
            {
                if constexpr (std::is_same_v<SourcePixel, juce::PixelRGB>)
                    to->set (*px);
                else if (px->getNativeARGB() != 0)
                    to->blend (*px);

                to = juce::addBytesToPointer (to, dest.pixelStride);
                px = juce::addBytesToPointer (px, source.pixelStride);
            }
        }
    }
}
} // namespace

bool notedrawing::blendImage (juce::LowLevelGraphicsSoftwareRenderer& renderer, const juce::Image& image,
                              juce::Rectangle<int> area, juce::Point<int> to)
{
    auto& state = SoftwareRendererState::of (renderer);
    const auto* rectangles = dynamic_cast<const ClipRegions::RectangleListRegion*> (state.clip.get());
    const auto format = state.image.getFormat();

    if (rectangles == nullptr || state.fillType.colour.getAlpha() != 255 || ! image.getBounds().contains (area)
        || ! (format == juce::Image::RGB || format == juce::Image::ARGB))
        return false;

    return withPixelType (image.getFormat(), [&] (auto* sourceType)
    {
        const auto placed = area.withPosition (to + state.transform.offset).getIntersection (rectangles->clip.getBounds());

        if (placed.isEmpty())
            return;

        const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData dest (state.image, juce::Image::BitmapData::readWrite);
        const auto start = area.getPosition() + (placed.getPosition() - (to + state.transform.offset));

        withPixelType (format, [&] (auto* destType)
        {
            using DestPixel = std::remove_pointer_t<decltype (destType)>;
            using SourcePixel = std::remove_pointer_t<decltype (sourceType)>;
            blendImagePixels<DestPixel, SourcePixel> (dest, source, placed, start, rectangles->clip);
        });
    });
}

namespace
{
// The renderer's fill of a float rectangle in an opaque colour, clipped to
// rectangles: its calls for the edges, where the rectangle cuts pixels, and
// the whole pixels between them set row by row, each row a copy of the
// first (every one of them takes the very colour).
template <class DestPixel>
void fillOpaque (const juce::Image::BitmapData& dest, const juce::RenderingHelpers::FloatRectangleRasterisingInfo& f,
                 const juce::RectangleList<int>& clip, juce::PixelARGB colour)
{
    juce::RenderingHelpers::EdgeTableFillers::SolidColour<DestPixel, false> r (dest, colour);
    DestPixel pixel;
    pixel.set (colour);

    const auto wholePixels = [&] (int x, int y, int width, int height)
    {
        auto* first = reinterpret_cast<DestPixel*> (dest.getPixelPointer (x, y));

        for (int i = 0; i < width; ++i)
            *juce::addBytesToPointer (first, i * dest.pixelStride) = pixel;

        for (int row = 1; row < height; ++row)
            std::memcpy (dest.getPixelPointer (x, y + row), first, (size_t) width * (size_t) dest.pixelStride);
    };

    for (const auto& c : clip)
    {
        const int clipLeft = c.getX(), clipRight = c.getRight(), clipTop = c.getY(), clipBottom = c.getBottom();

        if (! (f.totalBottom > clipTop && f.totalTop < clipBottom && f.totalRight > clipLeft && f.totalLeft < clipRight))
            continue;

        const int y1 = juce::jmax (clipTop, f.top), y2 = juce::jmin (f.bottom, clipBottom);

        if (f.isOnePixelWide())
        {
            if (f.topAlpha != 0 && f.totalTop >= clipTop)
            {
                r.setEdgeTableYPos (f.totalTop);
                r.handleEdgeTablePixel (f.left, f.topAlpha);
            }

            if (y2 > y1)
                wholePixels (f.left, y1, 1, y2 - y1);

            if (f.bottomAlpha != 0 && f.bottom < clipBottom)
            {
                r.setEdgeTableYPos (f.bottom);
                r.handleEdgeTablePixel (f.left, f.bottomAlpha);
            }

            continue;
        }

        const int clippedLeft = juce::jmax (f.left, clipLeft);
        const int clippedWidth = juce::jmin (f.right, clipRight) - clippedLeft;
        const bool doLeftAlpha = f.leftAlpha != 0 && f.totalLeft >= clipLeft;
        const bool doRightAlpha = f.rightAlpha != 0 && f.right < clipRight;

        if (f.topAlpha != 0 && f.totalTop >= clipTop)
        {
            r.setEdgeTableYPos (f.totalTop);

            if (doLeftAlpha)      r.handleEdgeTablePixel (f.totalLeft, f.getTopLeftCornerAlpha());
            if (clippedWidth > 0) r.handleEdgeTableLine (clippedLeft, clippedWidth, f.topAlpha);
            if (doRightAlpha)     r.handleEdgeTablePixel (f.right, f.getTopRightCornerAlpha());
        }

        if (const int h = y2 - y1; h > 0)
        {
            if (h == 1)
            {
                r.setEdgeTableYPos (y1);

                if (doLeftAlpha)  r.handleEdgeTablePixel (f.totalLeft, f.leftAlpha);
                if (doRightAlpha) r.handleEdgeTablePixel (f.right, f.rightAlpha);
            }
            else
            {
                if (doLeftAlpha)  r.handleEdgeTableRectangle (f.totalLeft, y1, 1, h, f.leftAlpha);
                if (doRightAlpha) r.handleEdgeTableRectangle (f.right, y1, 1, h, f.rightAlpha);
            }

            if (clippedWidth > 0)
                wholePixels (clippedLeft, y1, clippedWidth, h);
        }

        if (f.bottomAlpha != 0 && f.bottom < clipBottom)
        {
            r.setEdgeTableYPos (f.bottom);

            if (doLeftAlpha)      r.handleEdgeTablePixel (f.totalLeft, f.getBottomLeftCornerAlpha());
            if (clippedWidth > 0) r.handleEdgeTableLine (clippedLeft, clippedWidth, f.bottomAlpha);
            if (doRightAlpha)     r.handleEdgeTablePixel (f.right, f.getBottomRightCornerAlpha());
        }
    }
}
} // namespace

bool notedrawing::fillOpaqueRect (juce::LowLevelGraphicsSoftwareRenderer& renderer, juce::Rectangle<float> area)
{
    auto& state = SoftwareRendererState::of (renderer);
    const auto* rectangles = dynamic_cast<const ClipRegions::RectangleListRegion*> (state.clip.get());

    if (rectangles == nullptr || ! state.transform.isOnlyTranslated || ! state.fillType.isColour() || ! state.fillType.colour.isOpaque())
        return false;

    return withPixelType (state.image.getFormat(), [&] (auto* pixelType)
    {
        const juce::RenderingHelpers::FloatRectangleRasterisingInfo f (state.transform.translated (area));
        const juce::Image::BitmapData dest (state.image, juce::Image::BitmapData::readWrite);
        fillOpaque<std::remove_pointer_t<decltype (pixelType)>> (dest, f, rectangles->clip, state.fillType.colour.getPixelARGB());
    });
}

bool DotSprites::blendCell (juce::LowLevelGraphicsSoftwareRenderer& renderer, const juce::Image& atlas, juce::Point<int> from, juce::Point<int> to)
{
    return blendImage (renderer, atlas, { from.x, from.y, cellSize, cellSize }, to);
}

//==============================================================================
PianoRollEditor::PaintScratch& PianoRollEditor::scratchPaths() noexcept
{
    return bandScratch != nullptr ? *bandScratch : paintScratch;
}

void PianoRollEditor::setBandScratch (PaintScratch* scratch) noexcept
{
    bandScratch = scratch;
}

void PianoRollEditor::buildNoteCurve (const NoteData& note, juce::Path& curve) const
{
    const auto b = makeNoteBox (*this, note);

    // The curve, sampled every 4 pixels; only the samples near the view are
    // built, which leaves what is visible unchanged.
    const int n = sampleCount (b.w);
    const double x0 = (double) b.x + 1.0;
    const double step = ((double) b.x + (double) b.w - 1.0 - x0) / n;
    const float thickness = b.rowH * view.noteThickness;
    const double margin = (double) viewMargin + (double) juce::jmax (0.0f, thickness);
    const auto range = samplesNearView (x0, step, n, -margin, (double) getWidth() + margin);

    curve.clear();

    for (int i = range.getStart(); i <= range.getEnd(); ++i)
    {
        const double beat = note.startBeat + (double) i / n * note.lengthBeats;
        const double offset = pitchAt (note, beat);
        const juce::Point<float> p (limitCoordinate (x0 + onPixelGrid (i * step)),
                                    limitCoordinate ((double) b.cy - onPixelGrid ((std::isfinite (offset) ? offset : 0.0) * (double) b.rowH)));

        if (i == range.getStart())
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);
    }
}

void PianoRollEditor::buildNoteStrokes (NoteGeometry& geometry, float scale) const
{
    const float rowH = getRowHeight();
    const float thickness = rowH * view.noteThickness;
    const float k = 0.4f * rowH * view.noteThickness;
    const juce::PathStrokeType plain (1.0f);
    const auto& curve = geometry.curve;

    geometry.body.clear();
    geometry.body.setUsingNonZeroWinding (true);

    if (thickness > 0.0f)
        juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (geometry.body, curve);

    juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (geometry.highlight, curve, juce::AffineTransform::translation (0.0f, -k), scale);
    plain.createStrokedPath (geometry.plainStroke, curve, {}, scale);
    juce::PathStrokeType (1.2f).createStrokedPath (geometry.lowStroke, curve, juce::AffineTransform::translation (0.0f, 1.0f), scale);
    plain.createStrokedPath (geometry.outline, geometry.body, {}, scale);
}

namespace
{
// Kept shapes are only made for notes up to this many view widths long; a
// longer one is sampled near the view only, so a note of any length stays cheap.
constexpr float keptWidthInViews = 4.0f;

// Steps of the origin's fraction in the key: far finer than the rasteriser's
// 256 a pixel, so the shapes lie where the note does, and a scroll by whole
// pixels that leaves a rounding error in the note's place still finds them.
constexpr double fractionSteps = 65536.0;

// A note's tables take some tens of kilobytes: past this many kept notes,
// further notes are drawn from shapes made for each paint instead.
constexpr size_t maxKeptShapes = 1024;

// Plain notes' shapes are a few kilobytes each.
constexpr size_t maxKeptBars = 8192;

// Who makes shapes several bands may ask for at once (state 0 none, 1 being
// made, 2 made): already made, this caller (which then stores 2), or
// another band, busy with them now.
enum class Claim { made, mine, busy };

Claim claim (std::atomic<int>& state) noexcept
{
    if (state.load (std::memory_order_acquire) == 2)
        return Claim::made;

    int expected = 0;

    if (state.compare_exchange_strong (expected, 1, std::memory_order_acq_rel))
        return Claim::mine;

    return expected == 2 ? Claim::made : Claim::busy;
}

void waitUntilMade (const std::atomic<int>& state) noexcept
{
    while (state.load (std::memory_order_acquire) != 2)
        std::this_thread::yield();
}

// The table of path (moved by move) as fillPath makes it over bounds,
// relative to origin: its runs when kept, else the table itself (made when
// first read, in workspace, when one is given).
void placedTable (KeptTable& made, juce::Rectangle<int> bounds, const juce::Path& path,
                  const juce::AffineTransform& move, juce::Point<int> origin, bool keep,
                  KeptTable::Workspace* workspace = nullptr)
{
    if (bounds.isEmpty())
    {
        made.clear();
        return;
    }

    // Read where x is positive (see keptTablePad); moved in place, as the
    // framework's tables copy when moved.
    const juce::Point<int> place (keptTablePad - origin.x, -origin.y), back (-keptTablePad, 0);

    if (! keep)
    {
        if (workspace != nullptr)
            made.defer (bounds, path, move, place, back, *workspace);
        else
            made.hold (bounds, path, move, place, back);

        return;
    }

    juce::EdgeTable table (bounds, path, move);
    table.translate ((float) place.x, place.y);
    made.record (table, back);
}

// A plain note's shapes: the rectangles the painter fills, made from the
// key alone in coordinates from the note's origin pixel. A rounded corner
// flattens differently at another place (by many levels where the
// flattening picks other segments), so shapes made where the note lay would
// show at a whole-pixel move what a new paint does not.
// Cut to within (in those coordinates), when not empty, where a rectangle
// reaches beyond it.
void buildKeptBar (PianoRollEditor::KeptBarShapes& kept, bool keep, bool withRing = true, juce::Rectangle<float> within = {})
{
    NoteBox local;
    local.x = (float) (kept.key.fractionX / fractionSteps);
    local.y = (float) (kept.key.fractionY / fractionSteps);
    local.w = kept.key.width;
    local.rowH = kept.key.rowH;
    const auto rects = barRects (local);
    juce::Path path;

    auto table = [&] (KeptTable& made, juce::Rectangle<float> area, float cornerSize)
    {
        path.clear();
        path.setUsingNonZeroWinding (true);
        path.addRoundedRectangle (within.isEmpty() || within.contains (area) ? area : area.getIntersection (within), cornerSize);
        placedTable (made, path.getBounds().getSmallestIntegerContainer().expanded (1), path, {}, {}, keep);
    };

    table (kept.nearShadow, rects.nearShadow, 4.0f);
    table (kept.farShadow, rects.farShadow, 6.0f);
    kept.ring.clear();
    kept.body.clear();

    if (withRing)
        table (kept.ring, rects.ring, 4.0f);

    if (rects.body.getWidth() > 0.0f && rects.body.getHeight() > 0.0f)
        table (kept.body, rects.body, 3.0f);

    kept.made = true;
}

// A plain note's key and origin: the whole pixel at or before its top left,
// and where the note lies past it. False for a note too far out or too long
// for shapes in those coordinates to hold its corners to a fine fraction of
// a pixel.
bool barShapesKey (const NoteBox& b, PianoRollEditor::KeptBarShapes::Key& key, juce::Point<int>& origin)
{
    const double qx = std::round ((double) b.x * fractionSteps), qy = std::round ((double) b.y * fractionSteps);

    if (! (std::abs (qx) < fractionSteps * 1.0e5 && std::abs (qy) < fractionSteps * 1.0e5 && b.w < 1.0e5f && b.rowH < 1.0e5f))
        return false;

    origin = { (int) std::floor (qx / fractionSteps), (int) std::floor (qy / fractionSteps) };
    key = { b.w, b.rowH, (int) (qx - fractionSteps * origin.x), (int) (qy - fractionSteps * origin.y) };
    return true;
}
} // namespace

const KeptTable* KeptRoundedRects::find (juce::Rectangle<float> r, float corner, float width)
{
    const Key key { r.getX(), r.getY(), r.getWidth(), r.getHeight(), corner, width };

    for (const float v : key)
        if (! (std::abs (v) < 1.0e5f))
            return nullptr;

    const juce::SpinLock::ScopedLockType held (lock);

    if (auto found = tables.find (key); found != tables.end())
        return &found->second;

    // They are a few dozen at one size (a new size starts afresh); past
    // this many, shapes are drawn as before.
    if (tables.size() >= 512)
        return nullptr;

    // As Graphics::fillRoundedRectangle and drawRoundedRectangle make them.
    juce::Path path;
    path.addRoundedRectangle (r, corner);

    if (width > 0.0f)
    {
        juce::Path stroke;
        juce::PathStrokeType (width).createStrokedPath (stroke, path, {}, 1.0f);
        path.swapWithPath (stroke);
    }

    auto& made = tables[key];
    placedTable (made, path.getBounds().getSmallestIntegerContainer().expanded (1), path, {}, {}, true);
    return &made;
}

namespace
{
// A note's slot for shapes to keep: an empty one, else the one used longest
// ago, never one a note with the same id (a copy being dragged) uses in
// this paint; or null.
template <typename Slot>
std::unique_ptr<Slot>* freeSlot (std::array<std::unique_ptr<Slot>, 2>& pair, unsigned paint)
{
    std::unique_ptr<Slot>* free = nullptr;

    for (auto& slot : pair)
        if (slot == nullptr && free == nullptr)
            free = &slot;

    if (free == nullptr)
        for (auto& slot : pair)
            if (slot->lastPaint != paint && (free == nullptr || slot->lastPaint < (*free)->lastPaint))
                free = &slot;

    return free;
}

// Lets go of kept shapes no paint of most of the view has used for a while
// (their notes gone, changed, or long out of view).
template <typename Slots>
void dropUnused (std::unordered_map<int, Slots>& kept, size_t& count, unsigned fullPaints)
{
    for (auto it = kept.begin(); it != kept.end();)
    {
        for (auto& slot : it->second)
        {
            if (slot != nullptr && slot->lastFullPaint + 32 < fullPaints)
            {
                slot.reset();
                --count;
            }
        }

        if (it->second[0] == nullptr && it->second[1] == nullptr)
            it = kept.erase (it);
        else
            ++it;
    }
}

// The key of a bent note's shapes but its points (compared in place, not
// copied, at every paint) and their origin, or false when the note lies too
// far out for shapes in those coordinates; keepable when it is short and
// low enough for its shapes to be kept whole (others are made for each
// paint, near the view only).
bool keptShapesKey (const NoteData& note, const NoteBox& b, float thickness, int viewWidth, int viewHeight,
                    PianoRollEditor::KeptShapes::Key& key, juce::Point<int>& origin, bool& keepable)
{
    if (! (thickness >= 0.0f && std::isfinite (thickness)))
        return false;

    // The curve stays between the lowest and highest of its points and
    // handles.
    double lo = 0.0, hi = 0.0;

    for (const auto& p : note.pitchPoints)
        for (const double v : { p.pitchOffset, p.pitchOffset + p.handleInY, p.pitchOffset + p.handleOutY })
        {
            lo = juce::jmin (lo, v);
            hi = juce::jmax (hi, v);
        }

    keepable = b.w <= keptWidthInViews * (float) juce::jmax (1, viewWidth)
               && (hi - lo) * (double) b.rowH <= 4.0 * (double) juce::jmax (1, viewHeight);

    const double qx = std::round ((double) b.x * fractionSteps), qy = std::round ((double) b.cy * fractionSteps);

    if (! (std::abs (qx) < fractionSteps * 1.0e5 && std::abs (qy) < fractionSteps * 1.0e5))
        return false;

    const auto wholeX = (int) std::floor (qx / fractionSteps), wholeY = (int) std::floor (qy / fractionSteps);
    origin = { wholeX, wholeY };
    key.startBeat = note.startBeat;
    key.lengthBeats = note.lengthBeats;
    key.width = b.w;
    key.rowH = b.rowH;
    key.thickness = thickness;
    key.fractionX = (int) (qx - fractionSteps * wholeX);
    key.fractionY = (int) (qy - fractionSteps * wholeY);
    return true;
}
} // namespace

void PianoRollEditor::buildLocalStrokes (NoteGeometry& geometry, const KeptShapes& shapes, const NoteData& note,
                                         juce::Range<double> near) const
{
    // The curve, sampled as the view-limited one is, in coordinates from the
    // note's origin pixel: equal keys make equal shapes wherever the note
    // lies, so a moved image matches a new paint.
    const auto& key = shapes.key;
    const int n = sampleCount (key.width);
    const double x0 = key.fractionX / fractionSteps + 1.0, cy = key.fractionY / fractionSteps;
    const double step = ((double) key.width - 2.0) / n;
    geometry.curve.clear();

    // Near a range, only the samples there: the pixels in it stay the same.
    const auto range = near.isEmpty() ? juce::Range<int> (0, n)
                                      : samplesNearView (x0, step, n, near.getStart(), near.getEnd());

    for (int i = range.getStart(); i <= range.getEnd(); ++i)
    {
        const double offset = pitchAt (note, note.startBeat + (double) i / n * note.lengthBeats);
        const juce::Point<float> p (limitCoordinate (x0 + onPixelGrid (i * step)),
                                    limitCoordinate (cy - onPixelGrid ((std::isfinite (offset) ? offset : 0.0) * (double) key.rowH)));

        if (i == range.getStart())
            geometry.curve.startNewSubPath (p);
        else
            geometry.curve.lineTo (p);
    }

    buildNoteStrokes (geometry, 1.0f);
}

void PianoRollEditor::makeNoteTables (KeptShapes& shapes, const NoteGeometry& geometry, juce::Range<int> rows, bool keep) const
{
    // Limited to rows (when not empty), a table holds exactly those rows of
    // the whole one: the pixels a band draws do not depend on its bounds.
    // Tables for one paint are made as the painter reads them, from the
    // strokes, which stay as they are until the note is drawn.
    auto table = [&] (KeptTable& made, const juce::Path& path, juce::AffineTransform move, juce::Range<int> within)
    {
        auto bounds = path.getBoundsTransformed (move).getSmallestIntegerContainer().expanded (1);

        if (! rows.isEmpty())
            bounds = bounds.withTop (juce::jmax (bounds.getY(), within.getStart())).withBottom (juce::jmin (bounds.getBottom(), within.getEnd()));

        placedTable (made, bounds, path, move, {}, keep, keep ? nullptr : &shapes.workspace);
    };

    // The far shadow is the body again, four pixels down and along.
    const float k = 0.4f * shapes.key.rowH * view.noteThickness;
    const juce::AffineTransform none;
    table (shapes.body, geometry.body, none, rows.withStart (rows.getStart() - 4));
    table (shapes.nearShadow, geometry.body, juce::AffineTransform::translation (2.5f, 2.5f), rows);
    table (shapes.highlight, geometry.highlight, none, rows);
    table (shapes.lowered, geometry.plainStroke, juce::AffineTransform::translation (0.0f, k), rows);
    table (shapes.lowStroke, geometry.lowStroke, none, rows);
    table (shapes.plainStroke, geometry.plainStroke, none, rows);
    table (shapes.outline, geometry.outline, none, rows);

    auto area = shapes.body.getBounds().translated (4, 4);

    for (const auto* t : { &shapes.body, &shapes.nearShadow, &shapes.highlight, &shapes.lowered, &shapes.lowStroke, &shapes.plainStroke, &shapes.outline })
        area = area.getUnion (t->getBounds());

    shapes.area = area;
    shapes.made = true;
}

PianoRollEditor::PreparedShapes PianoRollEditor::sharedGeometry (const NoteData& note, juce::Rectangle<int> clip)
{
    if (paintCache == nullptr || ! paintCache->geometryInUse || noteCache.empty())
        return {};

    auto& cache = *paintCache;
    const auto* first = noteCache.data();
    const std::less<const NoteData*> before;

    if (before (&note, first) || ! before (&note, first + noteCache.size()))
        return {};

    const auto index = (size_t) (&note - first);

    if (index >= cache.geometryIndex.size() || cache.geometryIndex[index] < 0)
        return {};

    const auto slot = (size_t) cache.geometryIndex[index];
    auto& geometry = cache.noteGeometry[slot];
    auto& state = cache.geometryState[slot];
    auto* kept = cache.geometryKept[slot];

    // Shapes for this paint alone: the strokes made once, by the first band
    // to draw the note (another band meanwhile makes its own), and from
    // them each band's tables of its own rows, as fillPath would make them.
    // A paint on one thread draws each note once: its strokes go where the
    // last note's went, still in the cache, rather than to a slot of their own.
    if (kept != nullptr && kept->scratch)
    {
        const auto origin = cache.geometryOrigin[slot];
        const NoteGeometry* strokes = &geometry;
        const double margin = (double) viewMargin + (double) juce::jmax (0.0f, kept->key.thickness);
        const juce::Range<double> near (-margin - origin.x, (double) getWidth() + margin - origin.x);

        switch (bandScratch != nullptr ? claim (state) : Claim::busy)
        {
            case Claim::made:
                break;

            case Claim::mine:
                buildLocalStrokes (geometry, *kept, note, near);
                state.store (2, std::memory_order_release);
                break;

            case Claim::busy:
                buildLocalStrokes (scratchPaths().geometry, *kept, note, near);
                strokes = &scratchPaths().geometry;
                break;
        }

        thread_local KeptShapes own;
        own.key.rowH = kept->key.rowH;
        makeNoteTables (own, *strokes, { clip.getY() - origin.y, clip.getBottom() - origin.y }, false);
        return { nullptr, &own, origin };
    }

    const PreparedShapes made { kept == nullptr ? &geometry : nullptr, kept, cache.geometryOrigin[slot] };
    const auto claimed = claim (state);

    if (claimed == Claim::made)
        return made;

    if (claimed == Claim::busy)
    {
        // Another band makes them. Kept shapes are waited for, so that every
        // band draws the note from the same tables.
        if (kept == nullptr)
            return {};

        waitUntilMade (state);
        return made;
    }

    if (kept != nullptr)
    {
        NoteGeometry strokes;
        buildLocalStrokes (strokes, *kept, note, {});
        makeNoteTables (*kept, strokes, {}, true);
    }
    else
    {
        buildNoteCurve (note, geometry.curve);

        // What lies wholly outside the view is never stroked. Bands paint at scale 1.
        const auto visibleArea = getLocalBounds().toFloat().expanded (viewMargin);
        const float thickness = getRowHeight() * view.noteThickness;

        if (! geometry.curve.getBounds().expanded (juce::jmax (0.0f, thickness) + 8.0f).getIntersection (visibleArea).isEmpty())
            buildNoteStrokes (geometry, 1.0f);
    }

    state.store (2, std::memory_order_release);
    return made;
}

void PianoRollEditor::prepareNoteGeometry (bool keep, juce::Rectangle<int> area, const std::vector<const NoteData*>* notes)
{
    auto& cache = getPaintCache();

    cache.geometryIndex.assign (noteCache.size(), -1);
    cache.geometryKept.clear();
    cache.geometryOrigin.clear();
    const unsigned paint = ++cache.shapePaint;
    const float thickness = getRowHeight() * view.noteThickness;

    // Parts a paint leaves alone (a tick, a hover, a scroll's strips)
    // neither use nor age the kept shapes; only paints of most of the view
    // let unused ones go, and a scroll's strips once it has moved by a
    // whole view.
    const bool fullPaint = cache.paintingPart ? cache.viewsScrolled >= 1.0 : area.getWidth() * 2 >= getWidth();

    if (fullPaint)
    {
        ++cache.fullShapePaints;
        cache.viewsScrolled = 0.0;
    }

    // As the painter skips them: notes drawn wholly outside the area.
    thread_local std::vector<const NoteData*> found;

    if (notes == nullptr)
    {
        notesDrawnWithin (area, nullptr, found);
        notes = &found;
    }

    // Shapes are kept from the second paint that draws them on: the first
    // sight of a key (each step of a wheel zoom) draws from tables made for
    // this paint alone, which cost no more than stroking and are the very
    // same tables, so the pixels never depend on which was used.
    size_t scratchUsed = 0;

    auto scratchFor = [&cache, &scratchUsed] (KeptShapes::Key&& key)
    {
        if (scratchUsed == cache.scratchShapes.size())
            cache.scratchShapes.emplace_back();

        auto& scratch = cache.scratchShapes[scratchUsed++];
        scratch.key = std::move (key);
        scratch.made = false;
        scratch.scratch = true;
        return &scratch;
    };

    // The kept shapes of a note with this key: found, or a slot of the
    // note's to keep them in once seen again (one not drawn in this paint);
    // meanwhile, or past the limit, shapes for this paint alone.
    auto keptFor = [&cache, &scratchFor, paint] (const NoteData& note, KeptShapes::Key&& key) -> KeptShapes*
    {
        auto& pair = cache.keptShapes[note.id];
        key.pitchPoints.clear();

        auto sameKey = [&] (const KeptShapes::Key& k)
        {
            return k.startBeat == key.startBeat && k.lengthBeats == key.lengthBeats && k.width == key.width && k.rowH == key.rowH
                   && k.thickness == key.thickness && k.fractionX == key.fractionX && k.fractionY == key.fractionY
                   && k.pitchPoints == note.pitchPoints;
        };

        for (auto& kept : pair)
            if (kept != nullptr && sameKey (kept->key))
            {
                // First seen in this paint (perhaps by a copy of the note
                // being dragged, with the same id): not kept yet.
                const bool seenBefore = kept->lastPaint != paint;
                kept->lastPaint = paint;
                kept->lastFullPaint = cache.fullShapePaints;

                if (kept->made || seenBefore)
                    return kept.get();

                return scratchFor (std::move (key));
            }

        auto* free = freeSlot (pair, paint);

        if (free != nullptr && (*free != nullptr || cache.keptCount < maxKeptShapes))
        {
            // A slot let go is reused as it is: its tables are freed as new
            // ones are made, on the band that makes them.
            if (*free == nullptr)
            {
                ++cache.keptCount;
                *free = std::make_unique<KeptShapes>();
            }

            (*free)->made = false;
            (*free)->key = key;
            (*free)->key.pitchPoints = note.pitchPoints;
            (*free)->lastPaint = paint;
            (*free)->lastFullPaint = cache.fullShapePaints;
        }

        return scratchFor (std::move (key));
    };

    for (const auto* drawn : *notes)
    {
        const auto& note = *drawn;
        const auto i = (size_t) (drawn - noteCache.data());

        if (note.pitchPoints.empty())
            continue;

        // As far as its shapes reach (the round ends, the shadows): a note
        // ending just left of the grid still shows its shadows there, one
        // starting just right of the view its rounded start, and either
        // would otherwise be stroked afresh each time that edge is painted.
        const auto b = makeNoteBox (*this, note);
        const float reach = juce::jmax (0.0f, thickness) + 8.0f;

        if (! (b.valid && b.x + b.w + reach >= 40.0f && b.x - reach <= (float) getWidth()))
            continue;

        KeptShapes* kept = nullptr;
        juce::Point<int> origin;
        KeptShapes::Key key;

        // Shapes not kept are made for this paint alone, from the same key:
        // the same pixels whichever was drawn, and wherever the note lies.
        if (bool keepable = false; keptShapesKey (note, b, thickness, getWidth(), getHeight(), key, origin, keepable))
            kept = keep && keepable ? keptFor (note, std::move (key)) : scratchFor (std::move (key));

        cache.geometryIndex[i] = (int) cache.geometryKept.size();
        cache.geometryKept.push_back (kept);
        cache.geometryOrigin.push_back (origin);
    }

    // Plain notes, kept as bent notes are; made by the first band to draw them.
    cache.barKept.assign (noteCache.size(), nullptr);
    cache.barOrigin.resize (noteCache.size());
    cache.barFirstSeen.assign (noteCache.size(), false);

    if (keep)
    {
        const auto keptBarArea = getLocalBounds().toFloat().expanded (keptWidthInViews * (float) getWidth(),
                                                                      keptWidthInViews * (float) getHeight());
        const auto viewBottom = (float) getHeight();

        for (const auto* drawn : *notes)
        {
            const auto& note = *drawn;
            const auto i = (size_t) (drawn - noteCache.data());

            if (! note.pitchPoints.empty())
                continue;

            const auto b = makeNoteBox (*this, note);

            if (! (b.valid && b.w > 0.0f && b.y + b.rowH >= -viewMargin && b.y <= viewBottom + viewMargin))
                continue;

            // Shapes are kept whole, also where they reach out of sight, up to
            // a few views long: a note crossing the view's edge then looks the
            // same wherever the scroll puts it. Longer ones are cut to the
            // view and drawn as before. Notes whose shadows reach into the
            // grid from either side keep theirs too.
            const auto rects = barRects (b);

            if (! (keptBarArea.contains (rects.area) && rects.area.getRight() >= 40.0f && rects.area.getX() <= (float) getWidth()))
                continue;

            KeptBarShapes::Key key;
            juce::Point<int> origin;

            if (! barShapesKey (b, key, origin))
                continue;

            auto& pair = cache.keptBars[note.id];
            KeptBarShapes* kept = nullptr;

            for (auto& k : pair)
                if (k != nullptr && k->key == key)
                    kept = k.get();

            // As for bent notes, the shapes are kept from the second paint
            // that draws them.
            const bool firstSeen = kept == nullptr || (! kept->made && kept->lastPaint == paint);

            if (kept == nullptr)
            {
                auto* free = freeSlot (pair, paint);

                if (free == nullptr || (*free == nullptr && cache.keptBarCount >= maxKeptBars))
                    continue;

                // A slot let go is reused as it is (see the bent notes').
                if (*free == nullptr)
                {
                    ++cache.keptBarCount;
                    *free = std::make_unique<KeptBarShapes>();
                }

                kept = free->get();
                kept->made = false;
                kept->state.store (0, std::memory_order_relaxed);
                kept->key = key;
            }

            kept->lastPaint = paint;
            kept->lastFullPaint = cache.fullShapePaints;
            cache.barKept[i] = kept;
            cache.barOrigin[i] = origin;
            cache.barFirstSeen[i] = firstSeen;
        }
    }

    if (fullPaint)
        dropUnused (cache.keptBars, cache.keptBarCount, cache.fullShapePaints);

    const auto count = cache.geometryKept.size();

    if (cache.noteGeometry.size() < count)
        cache.noteGeometry.resize (count);

    if (cache.geometryState.size() < count)
        cache.geometryState = std::vector<std::atomic<int>> (count);

    for (size_t i = 0; i < count; ++i)
        cache.geometryState[i].store (cache.geometryKept[i] != nullptr && cache.geometryKept[i]->made ? 2 : 0, std::memory_order_relaxed);

    // Shapes of notes gone, changed, or long out of view.
    if (fullPaint)
        dropUnused (cache.keptShapes, cache.keptCount, cache.fullShapePaints);

    cache.geometryInUse = true;
}

const PianoRollEditor::KeptBarShapes* PianoRollEditor::sharedBarShapes (const NoteData& note, juce::Point<int>& origin, bool selected) const
{
    if (paintCache == nullptr || ! paintCache->geometryInUse || noteCache.empty())
        return nullptr;

    const auto* first = noteCache.data();
    const std::less<const NoteData*> before;

    if (before (&note, first) || ! before (&note, first + noteCache.size()))
        return nullptr;

    const auto index = (size_t) (&note - first);

    if (index >= paintCache->barKept.size())
        return nullptr;

    auto* kept = paintCache->barKept[index];

    if (kept == nullptr)
        return nullptr;

    origin = paintCache->barOrigin[index];

    // Seen first in this paint: each band makes the shapes for itself, from
    // the same key the kept ones will be made from when seen again (the
    // selection's ring only for a selected note).
    if (paintCache->barFirstSeen[index])
    {
        thread_local KeptBarShapes own;
        own.key = kept->key;
        buildKeptBar (own, false, selected);
        return &own;
    }

    // The first band to reach shapes not yet made makes them; any other
    // waits for them, so that every band draws the same.
    switch (claim (kept->state))
    {
        case Claim::made:
            break;

        case Claim::mine:
            buildKeptBar (*kept, true);
            kept->state.store (2, std::memory_order_release);
            break;

        case Claim::busy:
            waitUntilMade (kept->state);
            break;
    }

    return kept;
}

const PianoRollEditor::KeptBarShapes* PianoRollEditor::barShapesForThisPaint (const NoteData& note, juce::Point<int>& origin, bool selected) const
{
    KeptBarShapes::Key key;

    if (! barShapesKey (makeNoteBox (*this, note), key, origin))
        return nullptr;

    // As kept shapes are made from the same key, cut to the view (where
    // the cut ends do not show) in their coordinates.
    thread_local KeptBarShapes own;
    own.key = key;
    buildKeptBar (own, false, selected, getLocalBounds().toFloat().expanded (viewMargin).translated ((float) -origin.x, (float) -origin.y));
    return &own;
}

bool PianoRollEditor::isNoteSelected (int id) const
{
    return id == currentNoteId || selectedNoteIds.count (id) > 0;
}

bool PianoRollEditor::isPointSelected (int noteId, int pointIndex) const
{
    return selectedPoints.count ({ noteId, pointIndex }) > 0;
}

juce::String PianoRollEditor::pitchLabelText (const NoteData& note, double pitchOffset) const
{
    // Offsets from files may be anything; a name is still given for them.
    const double offset = std::isfinite (pitchOffset) ? pitchOffset : 0.0;
    const double p = juce::jlimit (-coordinateLimit, coordinateLimit, (double) note.noteNumber + offset);
    const double r = std::round (p);
    const double cents = (p - r) * 100.0;
    const auto name = noteNameWithOctave ((int) r);

    if (std::abs (cents) < 0.5)
        return name;

    return name + (cents > 0.0 ? " +" : " ") + juce::String ((int) std::round (cents))
           + juce::String (juce::CharPointer_UTF8 ("\xc2\xa2"));
}

//==============================================================================
const PointList* PianoRollEditor::getLanePoints (const NoteData& note, int lane) noexcept
{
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
    double lowest = (double) note.noteNumber;

    for (const auto& p : note.pitchPoints)
        if ((double) note.noteNumber + p.pitchOffset < lowest) // a NaN never wins
            lowest = (double) note.noteNumber + p.pitchOffset;

    lowest = juce::jmax (-coordinateLimit, lowest);
    const double rounded = std::round (lowest);
    const double rowH = (double) getRowHeight();
    return pitchToY ((int) rounded) + (float) onPixelGrid (-(lowest - rounded) * rowH + rowH * 0.5);
}

float PianoRollEditor::laneValueToOffset (double value) const
{
    return (float) -((double) getRowHeight() * 5.0 * value);
}

double PianoRollEditor::offsetToLaneValue (float dy) const
{
    const float rowH = getRowHeight();

    if (rowH < 0.001f)
        return 0.0;

    const double v = -(double) dy / ((double) rowH * 5.0);
    return std::isfinite (v) ? juce::jlimit (0.0, 1.0, v) : 0.0;
}

std::pair<int, int> PianoRollEditor::hitTestLanePoint (int lane, float mouseX, float mouseY) const
{
    const double laneHeight = (double) getRowHeight() * 5.0;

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
