#pragma once

// Small drawing helpers shared by the note painters (NotePaint.cpp) and the
// note shapes they stamp (NoteShapes.cpp).
#include "KeptTable.h"
#include "roll/PianoRollEditor.h"
#include "PaintWorkers.h"

#include "core/ThemeManager.h"
#include "ui/Fonts.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace notedrawing
{
inline juce::Colour themeColour (int index)
{
    return juce::Colour (ThemeManager::get().colour (index));
}

// The rasteriser turns coordinates into fixed-point ints, and notes read from
// files may lie anywhere: everything drawn stays within this many pixels of
// the component, which is far enough off-screen to change nothing visible.
inline constexpr double coordinateLimit = 1.0e6;

// Margin around the component inside which shapes are kept whole; wider than
// any shadow offset, stroke end or dot drawn here.
inline constexpr float viewMargin = 64.0f;

// Positions are kept on a grid of 1/8192 pixel, each part of a sum on its
// own (the scroll's, the note's, a point's within the note): with the scroll
// on whole pixels, scrolling then moves every position by exactly those
// pixels (a float holds them exactly within 2,048 pixels of the corner), so
// a moved image of the roll shows what a new paint would.
inline double onPixelGrid (double pixels) noexcept
{
    return std::abs (pixels) < 1.0e12 ? std::round (pixels * 8192.0) / 8192.0 : pixels;
}

inline float limitCoordinate (double v) noexcept
{
    return (float) juce::jlimit (-coordinateLimit, coordinateLimit, v);
}

// trunc toward zero, for finite values within the coordinate limit only.
inline int truncPixel (double v) noexcept
{
    return std::isfinite (v) ? (int) std::trunc (juce::jlimit (-coordinateLimit, coordinateLimit, v)) : 0;
}

// Where a note is drawn: x, w, row top y, row centre cy.
struct NoteBox
{
    float x = 0.0f, w = 0.0f, y = 0.0f, cy = 0.0f, rowH = 0.0f;
    bool valid = false;

    juce::Point<double> pointAt (double time, double offset) const noexcept
    {
        return { (double) x + onPixelGrid (time * (double) w), (double) cy - onPixelGrid (offset * (double) rowH) };
    }
};

inline NoteBox makeNoteBox (const PianoRollEditor& roll, const NoteData& note)
{
    NoteBox b;
    b.rowH = roll.getRowHeight();
    b.x = roll.noteX (note);
    b.w = roll.noteWidth (note);
    b.y = roll.pitchToY (note.noteNumber);
    b.cy = (float) ((double) b.y + onPixelGrid ((double) b.rowH * 0.5));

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
    ScopedShapeClip (juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<float> view)
        : graphics (g)
    {
        graphics.saveState();
        const auto limited = area.getIntersection (view);
        visible = ! limited.isEmpty() && graphics.reduceClipRegion (limited.getSmallestIntegerContainer());
    }

    ~ScopedShapeClip() { graphics.restoreState(); }

    bool visible = false;

private:
    juce::Graphics& graphics;

    JUCE_DECLARE_NON_COPYABLE (ScopedShapeClip)
};

// Each of R, G, B times 2/3, truncated (the same as darker (0.5)).
inline juce::Colour twoThirds (juce::Colour c) noexcept
{
    return juce::Colour ((juce::uint8) (c.getRed() * 2 / 3),
                         (juce::uint8) (c.getGreen() * 2 / 3),
                         (juce::uint8) (c.getBlue() * 2 / 3),
                         c.getAlpha());
}

// A vertical gradient between y0 and y0 + h. Far outside the view (or under a
// pixel high) every visible pixel has one colour anyway, and the renderer's
// fixed-point gradient scale would overflow there.
inline void setVerticalFill (juce::Graphics& g, juce::Colour top, juce::Colour bottom,
                      float gx, float y0, float h, float viewBottom)
{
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
inline void fillDashes (juce::Graphics& g, float x, float w, int y, float viewRight)
{
    if (! (w > 0.0f))
        return;

    const double first = juce::jmax (0.0, std::floor ((-(double) viewMargin - (double) x) / 8.0) * 8.0);

    for (double u = first; u < (double) w && (double) x + u <= (double) viewRight; u += 8.0)
    {
        const double dashW = juce::jmin (u + 4.0, (double) w) - u;
        g.fillRect (juce::Rectangle<float> ((float) ((double) x + u), (float) y, (float) dashW, 1.0f));
    }
}

// Indices of the samples x0 + i * step (i = 0..n) that matter for the view,
// with one more on each side so cut ends lie outside it.
inline juce::Range<int> samplesNearView (double x0, double step, int n, double left, double right)
{
    if (! (step > 0.0))
        return { 0, n };

    const double first = juce::jlimit (0.0, (double) n, std::floor ((left - x0) / step) - 1.0);
    const double last = juce::jlimit (0.0, (double) n, std::ceil ((right - x0) / step) + 1.0);
    return { (int) first, juce::jmax ((int) first, (int) last) };
}

inline int sampleCount (float w) noexcept
{
    return juce::jmax (16, (int) std::trunc (juce::jlimit (0.0f, 4.0e7f, w) / 4.0f));
}

inline void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                juce::Justification justification, bool useEllipses)
{
    PaintWorkers::drawText (g, text, area.toFloat(), justification, useEllipses);
}

// The paths of the band the calling thread paints, while it paints one.

struct LaneStyle
{
    juce::Colour stroke, area;
};

inline LaneStyle laneStyle (int lane) noexcept
{
    switch (lane)
    {
        case 1:  return { juce::Colour (0xFFF472B6u), juce::Colour (0xFFEC4899u) }; // pan
        case 3:  return { juce::Colour (0xFF22D3EEu), juce::Colour (0xFF06B6D4u) }; // slide
        default: return { juce::Colour (0xFFFBBF24u), juce::Colour (0xFFF59E0Bu) }; // pressure
    }
}

// A shape built in coordinates from the whole pixel at (ox, oy), filled
// there. Its outline is flattened and put on the position grid before the
// whole-pixel move, so the same shape drawn whole pixels away covers exactly
// the same fractions of its pixels: a scrolled image matches a new paint.
inline void fillAtPixelOrigin (juce::Graphics& g, const juce::Path& local, float ox, float oy)
{
    thread_local juce::Path flat;
    flat.clear();
    flat.setUsingNonZeroWinding (local.isUsingNonZeroWinding());

    for (juce::PathFlatteningIterator i (local); i.next();)
    {
        if (i.subPathIndex == 0)
            flat.startNewSubPath ((float) onPixelGrid (i.x1), (float) onPixelGrid (i.y1));

        flat.lineTo ((float) onPixelGrid (i.x2), (float) onPixelGrid (i.y2));

        if (i.closesSubPath)
            flat.closeSubPath();
    }

    g.fillPath (flat, juce::AffineTransform::translation (ox, oy));
}

// The whole pixel at or before v (v itself when it is out of range).
inline float pixelOrigin (float v) noexcept
{
    return std::abs (v) < 1.0e6f ? std::floor (v) : 0.0f;
}

// The Graphics shape calls, drawing through a reused path without an
// allocation. Circles are built from the whole pixel before their corner.
inline void fillEllipse (juce::Graphics& g, juce::Path& path, float x, float y, float w, float h)
{
    const float ox = pixelOrigin (x), oy = pixelOrigin (y);
    path.clear();
    path.setUsingNonZeroWinding (true);
    path.addEllipse (x - ox, y - oy, w, h);
    fillAtPixelOrigin (g, path, ox, oy);
}

// A line as Graphics::drawLine draws it, made at a whole-pixel origin so
// that a line moved by whole pixels keeps its pixels.
inline void drawLine (juce::Graphics& g, juce::Path& path, juce::Line<float> line, float thickness)
{
    const float ox = pixelOrigin (juce::jmin (line.getStartX(), line.getEndX()));
    const float oy = pixelOrigin (juce::jmin (line.getStartY(), line.getEndY()));
    path.clear();
    path.setUsingNonZeroWinding (true);
    path.addLineSegment ({ line.getStart().translated (-ox, -oy), line.getEnd().translated (-ox, -oy) }, thickness);
    fillAtPixelOrigin (g, path, ox, oy);
}

inline void strokePathWith (juce::Graphics& g, juce::Path& stroke, const juce::Path& source,
                     const juce::PathStrokeType& type, const juce::AffineTransform& transform = {})
{
    type.createStrokedPath (stroke, source, transform, g.getInternalContext().getPhysicalPixelScaleFactor());
    g.fillPath (stroke);
}

inline void drawEllipse (juce::Graphics& g, juce::Path& path, juce::Path& stroke,
                  float x, float y, float w, float h, float thickness)
{
    const juce::Rectangle<float> area (x, y, w, h);
    path.clear();

    if (w == h)
    {
        // A circle is a ring between two ellipses rather than a stroke.
        const float ox = pixelOrigin (x), oy = pixelOrigin (y);
        const auto local = area.translated (-ox, -oy);
        path.addEllipse (local.expanded (thickness * 0.5f));
        path.addEllipse (local.reduced (thickness * 0.5f));
        path.setUsingNonZeroWinding (false);
        fillAtPixelOrigin (g, path, ox, oy);
    }
    else
    {
        path.setUsingNonZeroWinding (true);
        path.addEllipse (area);
        strokePathWith (g, stroke, path, juce::PathStrokeType (thickness));
    }
}

inline void fillRoundedRectangle (juce::Graphics& g, juce::Path& path, juce::Rectangle<float> r, float cornerSize)
{
    path.clear();
    path.setUsingNonZeroWinding (true);
    path.addRoundedRectangle (r, cornerSize);
    g.fillPath (path);
}

// A plain note's rounded rectangles around its body r (its box less two
// pixels each side): shadows, the selection's ring, and the area they all
// lie in.
struct BarRects
{
    juce::Rectangle<float> body, nearShadow, farShadow, ring, area;
};

inline BarRects barRects (const NoteBox& b)
{
    const juce::Rectangle<float> r (b.x + 2.0f, b.y + 2.0f, b.w - 4.0f, b.rowH - 4.0f);
    auto grown = [&r] (float dx, float dy, float extra)
    {
        return juce::Rectangle<float> (r.getX() + dx, r.getY() + dy,
                                       juce::jmax (0.0f, r.getWidth() + extra), juce::jmax (0.0f, r.getHeight() + extra));
    };

    return { r, grown (1.0f, 1.0f, 3.0f), grown (1.0f, 1.0f, 6.0f), grown (-2.0f, -2.0f, 4.0f), grown (-3.0f, -3.0f, 10.0f) };
}

// The software renderer's drawing state. A protected member named through
// a derived class may be applied to any renderer of the base.
struct SoftwareRendererState : juce::LowLevelGraphicsSoftwareRenderer
{
    static juce::RenderingHelpers::SoftwareRendererSavedState& of (juce::LowLevelGraphicsSoftwareRenderer& r) noexcept
    {
        return *(r.*(&SoftwareRendererState::stack));
    }
};

using ClipRegions = juce::RenderingHelpers::ClipRegions<juce::RenderingHelpers::SoftwareRendererSavedState>;

// The renderer kept shapes are drawn through: a software renderer that
// places whole component pixels on whole device pixels, under a clip of
// rectangles. Null for any other.
inline juce::LowLevelGraphicsSoftwareRenderer* keptShapeRenderer (juce::Graphics& g) noexcept
{
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());

    if (renderer == nullptr)
        return nullptr;

    const auto& state = SoftwareRendererState::of (*renderer);

    return state.transform.isOnlyTranslated && dynamic_cast<const ClipRegions::RectangleListRegion*> (state.clip.get()) != nullptr
               ? renderer : nullptr;
}

// Graphics::fillRect (a float rectangle) in an opaque colour through
// renderer, with the same pixels, its middle of whole pixels set a row at a
// time; false, having drawn nothing, for a colour that is not opaque.
bool fillOpaqueRect (juce::LowLevelGraphicsSoftwareRenderer& renderer, juce::Rectangle<float> area);

// Draws area of image (ARGB or RGB) with its top left at to, as drawImageAt
// draws it at full opacity through renderer, without the framework's edge
// table of the clip; false, having drawn nothing, where it cannot (an empty
// area only asks whether it can).
bool blendImage (juce::LowLevelGraphicsSoftwareRenderer& renderer, const juce::Image& image,
                 juce::Rectangle<int> area, juce::Point<int> to);

// Kept tables are made this many pixels right of their origin, so that every
// x in them is positive: the framework's iteration rounds x towards zero,
// and a table must give the same pixels wherever it is drawn.
constexpr int keptTablePad = 1 << 14;

// A kept table at a whole-pixel offset within one rectangle of the clip, as
// the renderer's fillers iterate a shape.
struct MovedTable
{
    const KeptTable& table;
    juce::Point<int> offset;
    juce::Rectangle<int> clip;

    template <class Filler>
    void iterate (Filler& filler) const
    {
        table.iterate (filler, offset, clip);
    }
};

// Calls fn with a null pointer of the pixel type of an RGB or ARGB image (as
// the renderer picks its fillers); false, calling nothing, for any other.
template <class Fn>
bool withPixelType (juce::Image::PixelFormat format, Fn&& fn)
{
    if (format == juce::Image::RGB)
        fn ((juce::PixelRGB*) nullptr);
    else if (format == juce::Image::ARGB)
        fn ((juce::PixelARGB*) nullptr);
    else
        return false;

    return true;
}

// The renderer's gradient filler for a linear gradient, where it runs
// straight down: each row is one colour, so a row of an opaque colour is set
// rather than blended pixel by pixel (blending an opaque pixel sets it).
// The gradient is given from the whole pixel at origin: the renderer rounds
// its start at the scale of its place, so a gradient moved by whole pixels
// would pick a row's colour a level apart now and then.
template <class DestPixel>
struct VerticalGradientFill
{
    VerticalGradientFill (const juce::Image::BitmapData& d, const juce::ColourGradient& gradient, juce::Point<int> gradientOrigin,
                          const juce::PixelARGB* colours, int numColours)
        : dest (d), line (gradient, {}, colours, numColours - 1), originY (gradientOrigin.y)
    {
    }

    void setEdgeTableYPos (int y) noexcept
    {
        linePixels = reinterpret_cast<DestPixel*> (dest.getLinePointer (y));
        line.setY (y - originY);
    }

    DestPixel* pixel (int x) const noexcept { return juce::addBytesToPointer (linePixels, x * dest.pixelStride); }

    void handleEdgeTablePixel (int x, int alphaLevel) const noexcept { pixel (x)->blend (line.linePix, (juce::uint32) alphaLevel); }
    void handleEdgeTablePixelFull (int x) const noexcept { pixel (x)->blend (line.linePix); }

    void handleEdgeTableLine (int x, int width, int alphaLevel) const noexcept
    {
        auto* d = pixel (x);

        for (; width > 0; --width, d = juce::addBytesToPointer (d, dest.pixelStride))
        {
            if (alphaLevel < 0xff)
                d->blend (line.linePix, (juce::uint32) alphaLevel);
            else if (line.linePix.getAlpha() == 0xff)
                d->set (line.linePix);
            else
                d->blend (line.linePix);
        }
    }

    const juce::Image::BitmapData& dest;
    juce::RenderingHelpers::GradientPixelIterators::Linear line;
    const int originY;
    DestPixel* linePixels = nullptr;
};

// A kept table filled, within each rectangle of clip, with a linear
// gradient (already moved to device pixels) that runs straight down; false,
// having drawn nothing, for any other gradient or image format.
inline bool fillVertically (juce::RenderingHelpers::SoftwareRendererSavedState& state, const KeptTable& table, juce::Point<int> offset,
                            juce::Rectangle<int> bounds, const juce::RectangleList<int>& clip, const juce::ColourGradient& gradient)
{
    if (gradient.isRadial || ! (std::abs (gradient.point1.x - gradient.point2.x) < 0.001f))
        return false;

    return withPixelType (state.image.getFormat(), [&] (auto* pixelType)
    {
        using DestPixel = std::remove_pointer_t<decltype (pixelType)>;

        // The colours looked up once for all the rectangles; the gradient
        // placed from the table's whole pixel, so that the table moved by
        // whole pixels takes the very same colours.
        juce::HeapBlock<juce::PixelARGB> colours;
        const int numColours = gradient.createLookupTable ({}, colours);
        const juce::Image::BitmapData dest (state.image, juce::Image::BitmapData::readWrite);
        auto local = gradient;
        local.point1 -= offset.toFloat();
        local.point2 -= offset.toFloat();
        VerticalGradientFill<DestPixel> filler (dest, local, offset, colours, numColours);

        for (const auto& r : clip)
        {
            const MovedTable moved { table, offset, r.getIntersection (bounds) };

            if (! moved.clip.isEmpty())
                moved.iterate (filler);
        }
    });
}

// Fills a kept table at a whole-pixel offset with the current colour or
// gradient: what fillPath gives for the path it was made from, moved there,
// without making the table again.
inline void fillKept (juce::LowLevelGraphicsSoftwareRenderer& renderer, const KeptTable& table, juce::Point<int> at)
{
    auto& state = SoftwareRendererState::of (renderer);
    const auto* rectangles = dynamic_cast<const ClipRegions::RectangleListRegion*> (state.clip.get());
    const auto& fill = state.fillType;

    // keptShapeRenderer hands out no renderer with another clip, and notes
    // are filled with colours and gradients only.
    if (rectangles == nullptr || fill.isTiledImage() || table.isEmpty())
    {
        jassert (rectangles != nullptr && ! fill.isTiledImage());
        return;
    }

    const auto offset = at + state.transform.offset;
    const auto bounds = table.getBounds() + offset;

    if (! fill.isGradient())
    {
        for (const auto& r : rectangles->clip)
        {
            MovedTable moved { table, offset, r.getIntersection (bounds) };

            if (! moved.clip.isEmpty())
                state.fillWithSolidColour (moved, fill.colour.getPixelARGB(), false);
        }

        return;
    }

    // As the renderer fills any shape with a gradient.
    auto gradient = *fill.gradient;
    gradient.multiplyOpacity (fill.getOpacity());
    auto t = state.transform.getTransformWith (fill.transform).translated (-0.5f, -0.5f);
    const bool isIdentity = t.isOnlyTranslation();

    if (isIdentity)
    {
        gradient.point1.applyTransform (t);
        gradient.point2.applyTransform (t);
        t = {};

        if (fillVertically (state, table, offset, bounds, rectangles->clip, gradient))
            return;
    }

    for (const auto& r : rectangles->clip)
    {
        MovedTable moved { table, offset, r.getIntersection (bounds) };

        if (! moved.clip.isEmpty())
            state.fillWithGradient (moved, gradient, t, isIdentity);
    }
}

// Graphics::fillRoundedRectangle and drawRoundedRectangle, drawn from kept
// tables where the renderer allows it: the framework's pixels where the
// renderer's origin is the component's, and the same pixels moved where it
// lies whole pixels away (the framework would flatten the corners from the
// moved points, a few levels apart at a few pixels). So the panels drawn
// over a scrolling image match the ones in the image of the stopped roll.
inline void fillRounded (juce::Graphics& g, KeptRoundedRects& kept, juce::Rectangle<float> r, float corner)
{
    if (auto* renderer = keptShapeRenderer (g))
        if (const auto* table = kept.find (r, corner, 0.0f))
            return fillKept (*renderer, *table, {});

    g.fillRoundedRectangle (r, corner);
}

inline void outlineRounded (juce::Graphics& g, KeptRoundedRects& kept, juce::Rectangle<float> r, float corner, float width)
{
    if (auto* renderer = keptShapeRenderer (g))
        if (width > 0.0f)
            if (const auto* table = kept.find (r, corner, width))
                return fillKept (*renderer, *table, {});

    g.drawRoundedRectangle (r, corner, width);
}

inline juce::Colour noteBaseColour (const NoteData& note)
{
    return note.hasCustomColour ? juce::Colour (note.colourA) : themeColour (2);
}
} // namespace notedrawing
