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
        || was.lanesVisible != view.lanesVisible || w <= 41 || gridBottom <= 21)
        return false;

    // Inside the keyboard's and the header's edge lines.
    const auto grid = juce::Rectangle<int>::leftTopRightBottom (41, 21, w, gridBottom);

    // The scales of the image's view, as the geometry works them out.
    const double wasPpb = (double) pixelsPerBeatFor (w, was.totalBeats, was.zoomX);
    const double wasRowH = (double) rowHeightFor (h, was.zoomY);

    const auto columns = nearestSources (grid.getX(), grid.getWidth(), 40.0, wasPpb, (double) was.scrollX,
                                         (double) getPixelsPerBeat(), (double) view.scrollX, grid.getX(), grid.getRight());
    const auto rows = nearestSources (grid.getY(), grid.getHeight(), 20.0, wasRowH, (double) was.scrollY,
                                      (double) getRowHeight(), (double) view.scrollY, grid.getY(), grid.getBottom());
    const auto across = coveredRun (columns), down = coveredRun (rows);
    const auto covered = juce::Rectangle<int>::leftTopRightBottom (grid.getX() + across.getStart(), grid.getY() + down.getStart(),
                                                                   grid.getX() + across.getEnd(), grid.getY() + down.getEnd());

    // The buttons, and the panels when the image holds them, stand still:
    // scaled, they would show twice. Where they lay in the image and where
    // the buttons lie now, the layers under the notes are drawn as usual.
    RollPanelLayoutInput controls;
    controls.width = (float) w;
    controls.height = (float) h;
    controls.lanesPanelHeight = getLanesPanelHeight();
    const auto fixed = rollFixedControls (controls);
    std::vector<juce::Rectangle<int>> standing;

    for (size_t i = 0; i < juce::jmin ((size_t) 2, fixed.size()); ++i)
        standing.push_back (fixed[i].getSmallestIntegerContainer().expanded (2));

    juce::RectangleList<int> scaledArea (covered);

    for (const auto& r : standing)
        scaledArea.subtract (r);

    if (was.overlaysInLayers)
        for (const auto& panel : { getPlaybackPanelBounds(), getJoinScalePanelBounds() })
            if (! panel.isEmpty())
                standing.push_back (panel.getSmallestIntegerContainer().expanded (16));

    // Where the image's standing pixels land: the columns and rows that read them.
    const auto landing = [&] (const std::vector<int>& sources, int first, juce::Range<int> read)
    {
        int start = -1, end = -1;

        for (int i = 0; i < (int) sources.size(); ++i)
        {
            if (sources[(size_t) i] < read.getStart() || sources[(size_t) i] >= read.getEnd())
                continue;

            start = start < 0 ? i : start;
            end = i + 1;
        }

        return start < 0 ? juce::Range<int>() : juce::Range<int> (first + start, first + end);
    };

    for (const auto& r : standing)
    {
        const auto x = landing (columns, grid.getX(), r.getHorizontalRange());
        const auto y = landing (rows, grid.getY(), r.getVerticalRange());

        if (! x.isEmpty() && ! y.isEmpty())
            scaledArea.subtract (juce::Rectangle<int>::leftTopRightBottom (x.getStart(), y.getStart(), x.getEnd(), y.getEnd()));
    }

    // Around the scaled image (the keyboard column, the header and ruler,
    // the lanes' strip, the buttons, and where a zoom out shows more than
    // the image held), every layer under the notes is drawn as usual; the
    // notes there wait for the settled paint.
    {
        juce::Graphics::ScopedSaveState state (g);

        for (const auto& r : scaledArea)
            g.excludeClipRegion (r);

        if (! g.isClipEmpty())
            paintLayersUnderNotes (g);
    }

    if (! scaledArea.isEmpty())
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (1.0f); // images take the current colour's alpha
        bool scaled = false;

        if (g.reduceClipRegion (scaledArea))
        {
            if (auto* renderer = notedrawing::keptShapeRenderer (g))
            {
                auto& rendererState = notedrawing::SoftwareRendererState::of (*renderer);
                const auto* clip = dynamic_cast<const notedrawing::ClipRegions::RectangleListRegion*> (rendererState.clip.get());
                const auto format = rendererState.image.getFormat();

                if (clip != nullptr && cache.layers.getFormat() == juce::Image::RGB)
                {
                    const auto placed = covered + rendererState.transform.offset;
                    const std::vector<int> placedColumns (columns.begin() + across.getStart(), columns.begin() + across.getEnd());
                    const std::vector<int> placedRows (rows.begin() + down.getStart(), rows.begin() + down.getEnd());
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
                g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
                const double ppb = (double) getPixelsPerBeat(), rowH = (double) getRowHeight();
                const auto move = juce::AffineTransform::translation (-40.0f, -20.0f)
                                      .scaled ((float) (ppb / wasPpb), (float) (rowH / wasRowH))
                                      .translated ((float) (40.0 + ((double) was.scrollX - (double) view.scrollX) * ppb),
                                                   (float) (20.0 + ((double) was.scrollY - (double) view.scrollY) * rowH));
                g.drawImageTransformed (cache.layers, move);
            }
        }
    }

    // The layers over the notes, which follow the view, drawn sharp.
    paintOverlaysUnderPanels (g, overlays);
    return true;
}
