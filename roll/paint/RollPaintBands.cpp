// Full redraws of the note layer cut into horizontal bands painted at once on
// the paint pool: where the cuts go (by each row's estimated cost, corrected
// by measured times) and the painting of the bands.
#include "roll/PianoRollEditor.h"
#include "PaintCache.h"
#include "PaintWorkers.h"

#include "ui/Fonts.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
constexpr float rulerHeight = 20.0f;
} // namespace

std::vector<int> PianoRollEditor::balancedBandEdges (juce::Rectangle<int> area, int count) const
{
    return cutBands (estimatedRowCosts (area), area, count);
}

std::vector<float> PianoRollEditor::estimatedRowCosts (juce::Rectangle<int> area) const
{
    // A rough cost per pixel row: the grid's fills, and each visible note
    // spread over the rows it covers, a bent note by its length (its strokes
    // and fills grow with it). Bands then share the cost, not the height, so
    // one band crowded with curves does not keep the others waiting.
    const int rows = area.getHeight();
    std::vector<float> cost ((size_t) rows, 2.0f);
    const float rowH = getRowHeight();
    const float left = 40.0f, right = (float) getWidth();

    auto spread = [&] (double top, double bottom, float amount)
    {
        const int first = juce::jlimit (0, rows - 1, (int) std::floor (top) - area.getY());
        const int last = juce::jlimit (0, rows - 1, (int) std::ceil (bottom) - area.getY());

        if (! (std::isfinite (top) && std::isfinite (bottom)) || bottom < area.getY() || top > area.getBottom())
            return;

        const float share = amount / (float) (last - first + 1);

        for (int r = first; r <= last; ++r)
            cost[(size_t) r] += share;
    };

    for (const auto& note : noteCache)
    {
        const float x = noteX (note), w = noteWidth (note);

        if (! (x + w >= left && x <= right))
            continue;

        const double cy = (double) pitchToY (note.noteNumber) + (double) rowH * 0.5;

        if (note.pitchPoints.empty())
        {
            spread (cy - rowH, cy + rowH, 15.0f);
            continue;
        }

        double lo = 0.0, hi = 0.0;

        for (const auto& p : note.pitchPoints)
        {
            lo = juce::jmin (lo, p.pitchOffset);
            hi = juce::jmax (hi, p.pitchOffset);
        }

        const float seen = juce::jlimit (0.0f, right - left, juce::jmin (x + w, right) - juce::jmax (x, left));
        spread (cy - hi * rowH - rowH, cy - lo * rowH + rowH, 20.0f + 0.6f * seen);
    }

    if (paintCache != nullptr && (int) paintCache->rowCostScale.size() == getHeight())
        for (int r = 0; r < rows; ++r)
            if (juce::isPositiveAndBelow (r + area.getY(), getHeight()))
                cost[(size_t) r] *= paintCache->rowCostScale[(size_t) (r + area.getY())];

    return cost;
}

std::vector<int> PianoRollEditor::cutBands (const std::vector<float>& cost, juce::Rectangle<int> area, int count) const
{
    const int rows = area.getHeight();
    const float rowH = getRowHeight();
    float total = 0.0f;

    for (auto c : cost)
        total += c;

    // Where a band may end. The rasteriser draws a rectangle with fractional
    // sides one way where a clip leaves a single whole row of it and another
    // way where it leaves more, so no cut may leave one whole row of a
    // rectangle the layers draw across the grid: the pitch rows, the scan's
    // half rows, the keyboard's keys, and the full-height shading from the
    // ruler to the lanes.
    const int gridBottom = getHeight() - getLanesPanelHeight();
    const int lowest = juce::jmax (area.getY() + 1, (int) rulerHeight + 2);
    const int highest = juce::jmin (area.getBottom() - 1, gridBottom - 2);
    std::vector<int> cuts;

    if (std::isfinite (rowH) && rowH > 0.0f && std::isfinite (view.scrollY) && highest >= lowest)
    {
        std::vector<bool> allowed ((size_t) (highest - lowest + 1), true);

        // A rectangle from or to edge keeps one whole row when the cut lies
        // one row inside it; either rounding of the edge counts.
        auto forbidNear = [&] (float edge)
        {
            for (const float e : { edge - 0.01f, edge + 0.01f })
                for (const int cut : { (int) std::ceil (e) + 1, (int) std::floor (e) - 1 })
                    if (cut >= lowest && cut <= highest)
                        allowed[(size_t) (cut - lowest)] = false;
        };

        for (int row = juce::jmax (0, (int) std::floor (view.scrollY)); row <= 128; ++row)
        {
            const float top = pitchToY (127 - row); // as the grid computes it

            if (top > (float) highest + 2.0f)
                break;

            forbidNear (top);
            forbidNear (top + rowH / 2.0f);
        }

        // The keyboard's key cut by the ruler starts at the ruler.
        forbidNear (rulerHeight + rowH);

        for (int cut = lowest; cut <= highest; ++cut)
            if (allowed[(size_t) (cut - lowest)])
                cuts.push_back (cut);
    }

    std::vector<int> edges { area.getY() };
    float sum = 0.0f;
    int next = 1;
    size_t candidate = 0;

    for (int r = 0; r < rows && next < count; ++r)
    {
        sum += cost[(size_t) r];

        if (sum < total * (float) next / (float) count)
            continue;

        // The first allowed cut at or after this row.
        while (candidate < cuts.size() && cuts[candidate] < area.getY() + r + 1)
            ++candidate;

        if (candidate == cuts.size())
            break;

        if (cuts[candidate] > edges.back())
            edges.push_back (cuts[candidate]);

        ++next;
    }

    if (edges.back() < area.getBottom())
        edges.push_back (area.getBottom());

    return edges;
}

void PianoRollEditor::learnBandCosts (const std::vector<float>& costs, const std::vector<int>& edges, const std::vector<double>& seconds)
{
    // Each band's rows are scaled by how its time compares with the mean time
    // per estimated cost, half way from what was learnt before: one slow
    // frame moves the cuts a little, a steady scene settles them.
    auto& scale = getPaintCache().rowCostScale;
    const auto height = (size_t) getHeight();

    if (scale.size() != height)
        scale.assign (height, 1.0f);

    std::vector<double> estimate (seconds.size());

    for (size_t i = 0; i < seconds.size() && i + 1 < edges.size(); ++i)
        for (int r = edges[i]; r < edges[i + 1]; ++r)
            if (juce::isPositiveAndBelow (r, (int) costs.size()))
                estimate[i] += costs[(size_t) r];

    double totalTime = 0.0, totalCost = 0.0;

    for (size_t i = 0; i < seconds.size(); ++i)
    {
        totalTime += seconds[i];
        totalCost += estimate[i];
    }

    if (! (totalTime > 0.0 && totalCost > 0.0))
        return;

    for (size_t i = 0; i < seconds.size() && i + 1 < edges.size(); ++i)
    {
        if (! (estimate[i] > 0.0))
            continue;

        const auto ratio = (float) juce::jlimit (0.25, 4.0, (seconds[i] / totalTime) / (estimate[i] / totalCost));

        for (int r = juce::jmax (0, edges[i]); r < juce::jmin ((int) height, edges[i + 1]); ++r)
            scale[(size_t) r] = juce::jlimit (0.1f, 10.0f, scale[(size_t) r] * (0.5f + 0.5f * ratio));
    }
}

bool PianoRollEditor::paintLayerBands (juce::Image& target, juce::Rectangle<int> area, const juce::RectangleList<int>* region)
{
    if (! paintLayersInBands || target.isNull())
        return false;

    auto& cache = getPaintCache();
    auto& workers = *cache.workers;

    // One band per thread, cut where the estimated cost is shared evenly:
    // more, smaller bands measured slower, as every shape crossing a band
    // edge is flattened again in each band. Bands under this height would
    // mostly repeat their neighbours' work.
    constexpr int minBandHeight = 32;
    const int threads = workers.getNumWorkers() + 1;
    const int count = juce::jmin (threads, area.getHeight() / minBandHeight);

    if (threads < 2 || count < 2)
        return false;

    if ((int) cache.bandScratch.size() < count)
        cache.bandScratch.resize ((size_t) count);

    // Contexts are made here, on this thread, and draw into the target's
    // pixels through an image that tells no listeners.
    const auto shared = PaintWorkers::makeBandTarget (target);
    std::vector<std::unique_ptr<juce::Graphics>> bands;
    bands.reserve ((size_t) count);

    // Typefaces load a glyph the first time it is laid out, which is not safe
    // on several threads at once: every character the layers write is loaded
    // here, once.
    static const bool typefacesLoaded = []
    {
        juce::String characters;

        for (juce::juce_wchar c = 32; c < 127; ++c)
            characters += juce::String::charToString (c);

        for (const auto c : { 0x2192, 0x25B2, 0x25BC })
            characters += juce::String::charToString ((juce::juce_wchar) c);

        for (const auto& font : { getInterFont (10.0f), getInterBoldFont (10.0f), getInterExtraBoldFont (10.0f) })
            juce::GlyphArrangement().addLineOfText (font, characters, 0.0f, 0.0f);

        return true;
    }();
    juce::ignoreUnused (typefacesLoaded);

    // What the layers make on first use is made here, before the bands: the
    // grid's tile, the overlay's size.
    makeGridTexture();

    if (imageOverlay.hasImage && imageOverlay.image.isValid())
        getOverlayImageBounds();

    // The bent notes' shapes are made by the first band that draws them, at
    // scale 1 as the bands paint.
    prepareNoteGeometry (keepNoteShapes, region != nullptr ? region->getBounds() : area);

    const auto costs = estimatedRowCosts (area);
    const auto edges = cutBands (costs, area, count);

    for (size_t i = 0; i + 1 < edges.size(); ++i)
    {
        auto& band = *bands.emplace_back (std::make_unique<juce::Graphics> (shared));

        if (region != nullptr)
            band.reduceClipRegion (*region);

        band.reduceClipRegion (area.getX(), edges[i], area.getWidth(), edges[i + 1] - edges[i]);
    }

    // Another roll painting on another thread at this moment has the
    // threads: this one paints alone.
    std::vector<double> seconds (bands.size());

    const bool painted = workers.tryRun ((int) bands.size(), [this, &bands, &cache, &seconds] (int i)
    {
        const auto start = juce::Time::getHighResolutionTicks();
        setBandScratch (&cache.bandScratch[(size_t) i]);
        paintLayersUnderNotes (*bands[(size_t) i]);
        paintNotes (*bands[(size_t) i]);

        if (overlaysInLayers)
            paintOverlaysUnderPanels (*bands[(size_t) i], layerOverlays);

        setBandScratch (nullptr);
        seconds[(size_t) i] = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
    });

    cache.geometryInUse = false;

    if (painted && area == getLocalBounds() && region == nullptr)
        learnBandCosts (costs, edges, seconds);

    return painted;
}
