// Frames of a running zoom gesture: the grid and notes from the layer image
// of the view before the gesture, scaled to the new zoom, with the keyboard,
// header, ruler, buttons and panels drawn sharp over and around them.
#include "roll/PianoRollEditor.h"
#include "PaintCache.h"
#include "NoteDrawing.h"
#include "roll/PanelLayout.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

namespace
{
// The pixel of source nearest each destination pixel, column by column and
// row by row (component pixels), into dest's clip rectangles.
template <class DestPixel, class SourcePixel>
void scaleNearest (const juce::Image::BitmapData& dest, const juce::Image::BitmapData& source, juce::Rectangle<int> placed,
                   const std::vector<int>& columns, const std::vector<int>& rows, const juce::RectangleList<int>& clip)
{
    for (const auto& r : clip)
    {
        const auto area = r.getIntersection (placed);

        if (area.isEmpty())
            continue;

        const auto* column = columns.data() + (area.getX() - placed.getX());
        int lastRow = -1;

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            auto* to = dest.getPixelPointer (area.getX(), y);
            const int sourceRow = rows[(size_t) (y - placed.getY())];

            // Zoomed in across the rows, neighbours read the same row.
            if (sourceRow == lastRow)
            {
                std::memcpy (to, dest.getPixelPointer (area.getX(), y - 1), (size_t) area.getWidth() * (size_t) dest.pixelStride);
                continue;
            }

            lastRow = sourceRow;
            const auto* line = source.getLinePointer (sourceRow);

            for (int x = 0; x < area.getWidth(); ++x)
            {
                reinterpret_cast<DestPixel*> (to)->set (*reinterpret_cast<const SourcePixel*> (line + column[x] * source.pixelStride));
                to += dest.pixelStride;
            }
        }
    }
}

// For each destination pixel from first to first + count, the source pixel
// whose centre the same place of the timeline (or of the rows) fell on;
// -1 where it lay outside [low, high).
std::vector<int> nearestSources (int first, int count, double origin, double sourceUnit, double sourceScroll,
                                 double unit, double scroll, int low, int high)
{
    std::vector<int> sources ((size_t) juce::jmax (0, count), -1);

    for (int i = 0; i < count; ++i)
    {
        const double at = ((double) (first + i) + 0.5 - origin) / unit + scroll;
        const double s = std::floor (origin + (at - sourceScroll) * sourceUnit);

        if (s >= (double) low && s < (double) high)
            sources[(size_t) i] = (int) s;
    }

    return sources;
}

// The run of destination pixels with a source, as [start, end).
juce::Range<int> coveredRun (const std::vector<int>& sources)
{
    int start = 0;

    while (start < (int) sources.size() && sources[(size_t) start] < 0)
        ++start;

    int end = start;

    while (end < (int) sources.size() && sources[(size_t) end] >= 0)
        ++end;

    return { start, end };
}
} // namespace

bool PianoRollEditor::paintScaledLayers (juce::Graphics& g, const OverlayState& overlays)
{
    if (paintCache == nullptr || ! paintCache->layersValid || ! canUseCachedLayers (g))
        return false;

    const auto& cache = *paintCache;
    const auto& was = cache.key;
    const int w = getWidth(), h = getHeight();
    const int gridBottom = h - getLanesPanelHeight();

    // The image must show this roll's grid where it lies now.
    if (cache.layers.getWidth() != w || cache.layers.getHeight() != h || was.width != w || was.height != h
        || was.lanesVisible != view.lanesVisible || w <= 40 || gridBottom <= 20)
        return false;

    const auto grid = juce::Rectangle<int>::leftTopRightBottom (40, 20, w, gridBottom);

    // The scales of the image's view, as the geometry works them out.
    const double wasPpb = (double) juce::jmax (1.0f, (float) w - 40.0f)
                          / (double) ((float) juce::jmax (1, was.totalBeats) / juce::jlimit (1.0f, 8.0f, was.zoomX));
    const double wasRowH = (double) juce::jmax (1.0f, (float) h - 20.0f) / (double) (128.0f / juce::jlimit (0.5f, 8.0f, was.zoomY));

    const auto columns = nearestSources (grid.getX(), grid.getWidth(), 40.0, wasPpb, (double) was.scrollX,
                                         (double) getPixelsPerBeat(), (double) view.scrollX, grid.getX(), grid.getRight());
    const auto rows = nearestSources (grid.getY(), grid.getHeight(), 20.0, wasRowH, (double) was.scrollY,
                                      (double) getRowHeight(), (double) view.scrollY, grid.getY(), grid.getBottom());
    const auto across = coveredRun (columns), down = coveredRun (rows);
    const auto covered = juce::Rectangle<int>::leftTopRightBottom (grid.getX() + across.getStart(), grid.getY() + down.getStart(),
                                                                   grid.getX() + across.getEnd(), grid.getY() + down.getEnd());

    // Around what the image covers (the keyboard column, the header and
    // ruler, the lanes' strip, and where a zoom out shows more than the
    // image held), every layer under the notes is drawn as usual; the notes
    // there wait for the settled paint.
    {
        juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (covered);

        if (! g.isClipEmpty())
            paintLayersUnderNotes (g);
    }

    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f); // images take the current colour's alpha

    auto* renderer = notedrawing::keptShapeRenderer (g);

    if (! covered.isEmpty())
    {
        bool scaled = false;

        if (renderer != nullptr)
        {
            auto& rendererState = notedrawing::SoftwareRendererState::of (*renderer);
            const auto* clip = dynamic_cast<const notedrawing::ClipRegions::RectangleListRegion*> (rendererState.clip.get());
            const auto format = rendererState.image.getFormat();

            if (clip != nullptr && cache.layers.getFormat() == juce::Image::RGB && (format == juce::Image::RGB || format == juce::Image::ARGB))
            {
                const auto offset = rendererState.transform.offset;
                const auto placed = covered + offset;
                std::vector<int> placedColumns (columns.begin() + across.getStart(), columns.begin() + across.getEnd());
                std::vector<int> placedRows (rows.begin() + down.getStart(), rows.begin() + down.getEnd());
                const juce::Image::BitmapData source (cache.layers, juce::Image::BitmapData::readOnly);
                const juce::Image::BitmapData dest (rendererState.image, juce::Image::BitmapData::readWrite);

                scaled = notedrawing::withPixelType (format, [&] (auto* destType)
                {
                    using DestPixel = std::remove_pointer_t<decltype (destType)>;
                    scaleNearest<DestPixel, juce::PixelRGB> (dest, source, placed, placedColumns, placedRows, clip->clip);
                });
            }
        }

        if (! scaled)
        {
            juce::Graphics::ScopedSaveState inside (g);
            g.reduceClipRegion (covered);
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            const double sx = (double) getPixelsPerBeat() / wasPpb, sy = (double) getRowHeight() / wasRowH;
            const auto move = juce::AffineTransform::translation (-40.0f, -20.0f)
                                  .scaled ((float) sx, (float) sy)
                                  .translated ((float) (40.0 + ((double) was.scrollX - (double) view.scrollX) * (double) getPixelsPerBeat()),
                                               (float) (20.0 + ((double) was.scrollY - (double) view.scrollY) * (double) getRowHeight()));
            g.drawImageTransformed (cache.layers, move);
        }
    }

    // The buttons (and panels the image holds) stand still: their pixels in
    // the image are the image's own, unscaled.
    RollPanelLayoutInput controls;
    controls.width = (float) w;
    controls.height = (float) h;
    controls.lanesPanelHeight = getLanesPanelHeight();
    const auto fixed = rollFixedControls (controls);
    const bool sameButtons = was.currentTool == currentTool && was.activeLane == view.activeLane;
    std::vector<juce::Rectangle<int>> standing;

    for (size_t i = 0; i < juce::jmin ((size_t) 2, fixed.size()); ++i)
        standing.push_back (fixed[i].getSmallestIntegerContainer().expanded (2).getIntersection (covered));

    const bool panelsHeld = was.overlaysInLayers;

    if (panelsHeld)
        for (const auto& panel : { getPlaybackPanelBounds(), getJoinScalePanelBounds() })
            if (! panel.isEmpty())
                standing.push_back (panel.getSmallestIntegerContainer().expanded (16).getIntersection (grid));

    for (size_t i = 0; i < standing.size(); ++i)
    {
        const auto& r = standing[i];

        if (r.isEmpty())
            continue;

        // Buttons changed meanwhile are drawn afresh over the scaled image.
        if (i < 2 && ! sameButtons)
        {
            juce::Graphics::ScopedSaveState inside (g);
            g.reduceClipRegion (r);
            paintToolbar (g);
            continue;
        }

        if (renderer == nullptr || ! notedrawing::blendImage (*renderer, cache.layers, r, r.getPosition()))
            g.drawImageAt (cache.layers.getClippedImage (r), r.getX(), r.getY());
    }

    // The layers over the notes that follow the view, sharp.
    paintPlayhead (g, overlays.playing, overlays.position);

    if (overlays.scanShown)
    {
        paintAnalysingBox (g);
        paintScanPanel (g);
    }

    paintModifierGuides (g);
    paintKeyboard (g);
    paintVelocityLane (g);

    if (! panelsHeld)
    {
        paintPlaybackPanel (g, overlays.outputOn);
        paintJoinScalePanel (g);
    }

    return true;
}
