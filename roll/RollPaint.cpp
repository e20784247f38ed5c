// The roll's paint order and its fixed layers: grid, keyboard column, header,
// ruler, tool and lane buttons, play position, guide lines and help button.
#include "PianoRollEditor.h"
#include "PaintCache.h"
#include "PaintWorkers.h"

#include "core/ThemeManager.h"
#include "scan/AudioScan.h"
#include "ui/Fonts.h"

#include <cmath>
#include <utility>

namespace
{
juce::Colour themeColour (int index)
{
    return juce::Colour (ThemeManager::get().colour (index));
}

constexpr float keyboardWidth = 40.0f;
constexpr float rulerHeight = 20.0f;
constexpr int textureTileSize = 256;

const juce::Colour playheadAmber (0xFFFBBF24u);

// Extreme scrolls put edges far outside the component, or at infinity; the
// renderer turns coordinates into ints, so rectangles are cut to the component
// first (which changes nothing that shows) and non-finite ones are dropped.
void fillWithin (juce::Graphics& g, juce::Rectangle<float> bounds, float x, float y, float w, float h)
{
    if (! (std::isfinite (x) && std::isfinite (y) && std::isfinite (w) && std::isfinite (h)))
        return;

    const float left = juce::jmax (x, bounds.getX());
    const float top = juce::jmax (y, bounds.getY());
    const float right = juce::jmin (x + w, bounds.getRight());
    const float bottom = juce::jmin (y + h, bounds.getBottom());

    if (right > left && bottom > top)
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom));
}

// A whole number of units to step so that consecutive lines or blocks land at
// least a pixel apart: 1 at every ordinary zoom. Only a timeline far longer
// than the view has pixels (notes far out, extreme scrolls) needs more, and
// there more than one line per pixel column would only overdraw.
double strideFor (double unitPixels)
{
    if (unitPixels >= 1.0)
        return 1.0;

    return std::ceil (1.0 / juce::jmax (unitPixels, 1.0e-9));
}

// Whole numbers of beats are kept in doubles: view values can exceed int range.
double truncated (double v)
{
    return std::isfinite (v) ? std::trunc (v) : 0.0;
}

void keepFinite (float& value, float fallback) noexcept
{
    if (! std::isfinite (value))
        value = fallback;
}

int rowIndex (double v)
{
    return std::isfinite (v) ? (int) juce::jlimit (-1.0, 129.0, std::trunc (v)) : 0;
}

struct VisibleRange
{
    int firstRow = 0, lastRow = -1;
    double firstBeat = 0.0, lastBeat = -1.0;
};
} // namespace

// The columns (full height) in which the notes that differ between the
// image's notes and noteCache, or whose marks differ, are drawn, before and
// after. False when they cannot be told apart note by note, or when most of
// the view would be painted anyway.
bool columnsOfChangedNotes (const PianoRollEditor& roll, const std::vector<NoteData>& before, bool sameNotes,
                            const PianoRollEditor::PaintCache::NoteMarks& wasMarked,
                            const PianoRollEditor::PaintCache::NoteMarks& marked, juce::RectangleList<int>& dirty)
{
    const auto& noteCache = roll.noteCache;

    if (before.size() != noteCache.size())
        return false;

    const auto addColumn = [&] (const NoteData& note)
    {
        const auto span = roll.noteDrawnSpan (note);

        if (! (std::isfinite (span.getStart()) && std::isfinite (span.getEnd())))
            return false;

        const double left = juce::jmax (span.getStart(), -1.0);
        const double right = juce::jmin (span.getEnd(), (double) roll.getWidth() + 1.0);

        if (right > left)
            dirty.add ({ (int) std::floor (left), 0, (int) std::ceil (right - std::floor (left)) + 1, roll.getHeight() });

        return true;
    };

    // Notes whose look the marks change: the current note (its dots, handles,
    // grip and drag state), resized and hovered notes, notes with selected points.
    std::set<int> markedIds;

    if (! (wasMarked == marked))
    {
        // Whether any note is current decides whether the selected notes show grips.
        if ((wasMarked.currentNoteId >= 0) != (marked.currentNoteId >= 0) && ! roll.selectedNoteIds.empty())
            return false;

        for (const auto* m : { &wasMarked, &marked })
        {
            markedIds.insert ({ m->currentNoteId, m->resizeNoteId, m->hoverNoteId, m->hoverPointNoteId });

            for (const auto& p : m->selectedPoints)
                markedIds.insert (p.first);
        }
    }

    for (size_t i = 0; i < before.size(); ++i)
    {
        const auto& was = before[i];
        const auto& now = noteCache[i];

        if (was.id != now.id)
            return false;

        const bool edited = ! sameNotes && ! (was == now);

        if (! edited && markedIds.count (now.id) == 0)
            continue;

        // The selection's dashed bounds span every selected note.
        if (edited && roll.selectedNoteIds.count (now.id) > 0)
            return false;

        if (! addColumn (was) || ! addColumn (now))
            return false;
    }

    dirty.clipTo (roll.getLocalBounds());
    dirty.consolidate();

    long long area = 0;

    for (const auto& r : dirty)
        area += (long long) r.getWidth() * r.getHeight();

    return area * 2 < (long long) roll.getWidth() * roll.getHeight();
}


//==============================================================================
void PianoRollEditor::paint (juce::Graphics& g)
{
    // Comparisons with NaN all fail, so no clamp could bring such a view back;
    // every layer below turns view values into pixels.
    keepFinite (zoomX, 2.0f);
    keepFinite (zoomY, 5.12f);
    keepFinite (scrollX, 0.0f);
    keepFinite (scrollY, 0.0f);

    refreshNotesFromStore();

    // The timeline keeps still under a note that is being moved or resized.
    if (! (pencilDrag.movingNote || pencilDrag.resizingNote))
        totalBeats = computeTotalBeats();

    applyFollowMode();

    // Following a play position beyond float range leaves no view to show.
    keepFinite (scrollX, 0.0f);

    const auto overlays = readOverlayState();
    bool overlaysPainted = false;

    if (! overlays.scanShown)
        scanPanel.bounds = {}; // as the scan panel leaves it when there is no scan

    if (canUseCachedLayers (g))
    {
        overlaysInLayers = overlaysCanJoinLayers (overlays);
        layerOverlays = overlays;
        const auto& layers = cachedLayersUnderPlayhead();
        overlaysPainted = std::exchange (overlaysInLayers, false);

        juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (1.0f); // images take the current colour's alpha
        g.drawImageAt (layers, 0, 0);
    }
    else
    {
        paintLayersUnderPlayhead (g);
    }

    if (! overlaysPainted)
        paintOverlaysUnderPanels (g, overlays);

    paintImagePanel (g);
    paintHelpButton (g);
    paintColourDialog (g);
    paintDesignPanel (g);
    paintStatusMessage (g);
    paintHoldRing (g);
    paintHelpOverlay (g);
    paintDropHighlight (g);
}

// Everything these layers read must be part of the image's key
// (cachedLayersUnderPlayhead), or its changes would not show.
void PianoRollEditor::paintLayersUnderPlayhead (juce::Graphics& g, juce::Image* target, const juce::RectangleList<int>* region)
{
    if (target == nullptr || ! paintLayerBands (*target, g.getClipBounds(), region))
    {
        paintLayersUnderNotes (g);
        paintNotes (g);

        if (overlaysInLayers)
            paintOverlaysUnderPanels (g, layerOverlays);
    }

    // With the keyboard and panels in the image there are no marks to draw
    // (they would go under those).
    paintMarksOverNotes (g);
}

void PianoRollEditor::paintMarksOverNotes (juce::Graphics& g)
{
    paintBoxSelection (g);
    paintSelectionBounds (g);
    paintRazorLine (g);
}

bool PianoRollEditor::marksShown() const
{
    const bool toolShowsBounds = currentTool == 2 || (currentTool == 0 && hold.liftCommitted);
    return boxSelection.selecting || razor.active || (toolShowsBounds && ! selectedNoteIds.empty());
}

PianoRollEditor::OverlayState PianoRollEditor::readOverlayState()
{
    OverlayState state;
    state.playing = isPlaying.load();
    state.position = playPositionBeats.load();
    state.outputOn = outputEnabled == nullptr || outputEnabled->load();
    state.scanShown = audioScan != nullptr && (audioScan->analysing.load() || audioScan->hasScanData());
    return state;
}

bool PianoRollEditor::overlaysCanJoinLayers (const OverlayState& state) const
{
    return ! state.playing && ! state.scanShown && ! modifierPreview && ! lanesVisible && ! marksShown();
}

void PianoRollEditor::paintOverlaysUnderPanels (juce::Graphics& g, const OverlayState& state)
{
    paintPlayhead (g, state.playing, state.position);

    if (state.scanShown)
    {
        paintAnalysingBox (g);
        paintScanPanel (g);
    }

    paintModifierGuides (g);
    paintKeyboard (g);
    paintVelocityLane (g);
    paintPlaybackPanel (g, state.outputOn);
    paintJoinScalePanel (g);
}

void PianoRollEditor::paintLayersUnderNotes (juce::Graphics& g)
{
    g.fillAll (themeBackgroundColour());
    paintGrid (g);
    paintSpectrogram (g);
    paintImageOverlay (g);
    paintHeader (g);
    paintLoopEndMarker (g);
    paintRuler (g);
    paintToolbar (g);
}

void PianoRollEditor::makeGridTexture()
{
    // A fixed speckle tile, built once; it does not follow the theme.
    if (! gridCache.isNull())
        return;

    gridCache = juce::Image (juce::Image::ARGB, textureTileSize, textureTileSize, true);
    juce::Random random (42);

    for (int y = 0; y < textureTileSize; y += 4)
    {
        for (int x = 0; x < textureTileSize; x += 4)
        {
            const auto speck = juce::Colours::white.withAlpha (random.nextFloat() * 0.025f);

            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    gridCache.setPixelAt (x + dx, y + dy, speck);
        }
    }
}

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

    if (std::isfinite (rowH) && rowH > 0.0f && std::isfinite (scrollY) && highest >= lowest)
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

        for (int row = juce::jmax (0, (int) std::floor (scrollY)); row <= 128; ++row)
        {
            const float top = rulerHeight + ((float) row - scrollY) * rowH; // as the grid computes it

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
    prepareNoteGeometry();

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

//==============================================================================
void PianoRollEditor::PaintCacheDeleter::operator() (PaintCache* cache) const noexcept
{
    delete cache;
}

PianoRollEditor::PaintCache& PianoRollEditor::getPaintCache()
{
    if (paintCache == nullptr)
        paintCache.reset (new PaintCache());

    return *paintCache;
}

bool PianoRollEditor::canUseCachedLayers (juce::Graphics& g) const
{
    if (! cachePaintLayers || getWidth() <= 0 || getHeight() <= 0)
        return false;

    // The image holds device pixels at scale 1: any other scale, or a rotated
    // or sheared component, would resample it. Those paint every layer directly.
    if (std::abs (g.getInternalContext().getPhysicalPixelScaleFactor() - 1.0f) > 1.0e-6f)
        return false;

    for (auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (c->isTransformed())
            return false;

    // A see-through background would be blended twice: once into the image,
    // once with the image over whatever lies below.
    return themeBackgroundColour().isOpaque();
}

const juce::Image& PianoRollEditor::cachedLayersUnderPlayhead()
{
    auto& cache = getPaintCache();

    PaintCache::LayerKey key;
    key.width = getWidth();
    key.height = getHeight();

    for (int i = 0; i < 5; ++i)
        key.theme[(size_t) i] = ThemeManager::get().colour (i);

    key.zoomX = zoomX;
    key.zoomY = zoomY;
    key.scrollX = scrollX;
    key.scrollY = scrollY;
    key.totalBeats = totalBeats;
    key.timelineBeats = computeTotalBeats(); // the grid reads it, and a moved note can change it
    key.lanesVisible = lanesVisible;
    key.currentTool = currentTool;
    key.activeLane = activeLane;
    key.showGridLines = showGridLines;
    key.gridOpacity = gridOpacity;
    key.scaleHighlight = scaleHighlight;
    key.scaleRoot = scaleRoot;
    key.scaleMode = scaleMode;
    key.startAtBar = startAtBar;
    key.loopEndBeat = loopEndBeat;
    key.loopEndManual = loopEndManual;
    key.playheadMarkerBeat = playheadMarkerBeat;
    key.playheadDragging = playheadDragging;
    key.hasTimeRange = hasTimeRange;
    key.timeRangeStart = timeRangeStart;
    key.timeRangeEnd = timeRangeEnd;
    key.noteThickness = noteThickness;
    key.selectedNoteIds = selectedNoteIds;
    key.boxSelecting = boxSelection.selecting;
    key.boxStartX = boxSelection.startX;
    key.boxStartY = boxSelection.startY;
    key.boxEndX = boxSelection.endX;
    key.boxEndY = boxSelection.endY;
    key.liftCommitted = hold.liftCommitted;
    key.razorActive = razor.active;
    key.razorStartX = razor.startX;
    key.razorStartY = razor.startY;
    key.razorEndX = razor.endX;
    key.razorEndY = razor.endY;
    key.toolIcons = { pencilIcon, pointIcon, selectIcon, razorIcon };
    key.overlayImage = imageOverlay.image;
    key.hasOverlayImage = imageOverlay.hasImage;
    key.overlayOpacity = imageOverlay.opacity;
    key.overlayX = imageOverlay.x;
    key.overlayY = imageOverlay.y;
    key.overlayScaleW = imageOverlay.scaleW;
    key.overlayScaleH = imageOverlay.scaleH;
    key.overlayRefZoomX = imageOverlay.refZoomX;
    key.overlayRefZoomY = imageOverlay.refZoomY;
    key.loopEndDragging = loopEndDragging;
    key.loopLengthBeats = getLoopLengthBeats();

    if (overlaysInLayers)
    {
        key.overlaysInLayers = true;
        key.loopCount = loopCount;
        key.glideBeats = glideBeats;
        key.outputOn = layerOverlays.outputOn;
    }

    if (audioScan != nullptr)
    {
        key.scanFrames = audioScan->getFrames();
        key.scanOpacity = audioScan->opacity;
        key.scanThresholdDb = audioScan->thresholdDb;
        key.scanBrightness = audioScan->brightness;
    }

    PaintCache::NoteMarks marks;
    marks.currentNoteId = currentNoteId;
    marks.selectedPoints = selectedPoints;
    marks.pointDragging = pointDrag.dragging;
    marks.pointDragIndex = pointDrag.index;
    marks.resizingNote = pencilDrag.resizingNote;
    marks.resizeFromStart = pencilDrag.resizeFromStart;
    marks.resizeNoteId = pencilDrag.resizeNoteId;
    marks.hoverEndHandle = hover.endHandle;
    marks.hoverNoteId = hover.noteId;
    marks.hoverPointNoteId = hover.pointNoteId;
    marks.hoverPointIndex = hover.pointIndex;

    // The notes are compared whole rather than by the store's edit count:
    // gestures and tests may change the copy the painters read.
    if (cache.layersValid && key == cache.key)
    {
        const bool sameNotes = noteCache == cache.notes;

        if (sameNotes && marks == cache.marks)
            return cache.layers;

        // A few notes changed or were marked (a drag, a hover): only the
        // columns they were and are drawn in are painted again, every layer,
        // under a clip.
        juce::RectangleList<int> dirty;

        if (columnsOfChangedNotes (*this, cache.notes, sameNotes, cache.marks, marks, dirty))
        {
            // The rasteriser moves edges beyond a clip's sides into its first
            // and last pixel columns, which can change those columns by a
            // level: each clip rectangle reaches one column further on both
            // sides, and those columns are put back afterwards.
            const auto bounds = cache.layers.getBounds();
            juce::RectangleList<int> clip;

            for (const auto& r : dirty)
                clip.add (r.expanded (1, 0).getIntersection (bounds));

            juce::RectangleList<int> spare (clip);
            spare.subtract (dirty);
            std::vector<std::pair<juce::Rectangle<int>, juce::Image>> kept;

            for (const auto& r : spare)
                kept.emplace_back (r, cache.layers.getClippedImage (r).createCopy());

            {
                juce::Graphics layerGraphics (cache.layers);
                layerGraphics.reduceClipRegion (clip);
                paintLayersUnderPlayhead (layerGraphics, &cache.layers, &clip);
            }

            if (! kept.empty())
            {
                juce::Graphics layerGraphics (cache.layers);

                for (const auto& [area, pixels] : kept)
                    layerGraphics.drawImageAt (pixels, area.getX(), area.getY());
            }

            if (! sameNotes)
                cache.notes = noteCache;

            cache.marks = std::move (marks);
            return cache.layers;
        }
    }

    // Opaque over its whole area (the background is), so without an alpha
    // channel: the blit then copies rows instead of blending them.
    if (cache.layers.getWidth() != key.width || cache.layers.getHeight() != key.height)
        cache.layers = juce::Image (juce::Image::RGB, key.width, key.height, false, juce::SoftwareImageType());

    {
        juce::Graphics layerGraphics (cache.layers);
        paintLayersUnderPlayhead (layerGraphics, &cache.layers);
    }

    cache.key = std::move (key);
    cache.marks = std::move (marks);
    cache.notes = noteCache;
    cache.layersValid = true;
    return cache.layers;
}

//==============================================================================
void PianoRollEditor::paintGrid (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float rowH = getRowHeight();
    const float ppb = getPixelsPerBeat();
    const float gridW = w - keyboardWidth;
    const float gridH = h - (float) getLanesPanelHeight() - rulerHeight;
    const int timelineBeats = computeTotalBeats();

    VisibleRange range;
    range.firstRow = juce::jmax (0, rowIndex (scrollY));
    range.lastRow = juce::jmin (127, rowIndex ((double) scrollY + getVisibleRows()) + 1);
    range.firstBeat = std::floor ((double) scrollX);
    range.lastBeat = juce::jmin (truncated ((double) scrollX + getVisibleBeats()) + 1.0, (double) timelineBeats);

    const auto rowTop = [&] (int row) { return rulerHeight + ((float) row - scrollY) * rowH; };
    const auto rowShows = [&] (float y) { return ! (y + rowH < rulerHeight || y > h); };

    const auto c0 = themeColour (0);
    const auto c2 = themeColour (2);
    const auto c4 = themeColour (4);

    // Row shading in 4-bar blocks, by block parity and key colour.
    const juce::Colour blockColours[2][2] = {
        { c0.brighter (0.08f), c0.brighter (0.03f) },                                 // even block: white, black key
        { c0.brighter (0.06f).withMultipliedSaturation (1.1f), c0.darker (0.02f) } }; // odd block

    const double blockStride = 16.0 * strideFor (16.0 * ppb);
    const double firstBlock = std::floor (range.firstBeat / 16.0) * 16.0;

    for (int row = range.firstRow; row <= range.lastRow; ++row)
    {
        const float y = rowTop (row);

        if (! rowShows (y))
            continue;

        const int black = isBlackKey (127 - row) ? 1 : 0;

        for (double blockStart = firstBlock; blockStart <= range.lastBeat; blockStart += blockStride)
        {
            const int odd = std::fmod (std::floor (blockStart / 16.0), 2.0) != 0.0 ? 1 : 0;
            const float x0 = juce::jmax (keyboardWidth, beatToX (blockStart));
            const float x1 = juce::jmin (w, beatToX (blockStart + blockStride));

            g.setColour (blockColours[odd][black]);
            fillWithin (g, bounds, x0, y, x1 - x0, rowH);
        }
    }

    if (scaleHighlight)
    {
        // The root is taken modulo 12, as the scale test takes it.
        const int root = ((scaleRoot % 12) + 12) % 12;

        for (int row = range.firstRow; row <= range.lastRow; ++row)
        {
            const float y = rowTop (row);

            if (! rowShows (y))
                continue;

            const int pitch = 127 - row;

            if (! isInScale (pitch, scaleRoot, scaleMode))
            {
                g.setColour (juce::Colour (0x59000000u));
                fillWithin (g, bounds, keyboardWidth, y, gridW, rowH);
            }

            if (pitch % 12 == root)
            {
                g.setColour (c2.withAlpha ((juce::uint8) 15));
                fillWithin (g, bounds, keyboardWidth, y, gridW, rowH);
            }
        }
    }

    if (showGridLines)
    {
        const float opacity = std::isfinite (gridOpacity) ? juce::jlimit (0.0f, 1.0f, gridOpacity) : 0.0f;

        g.setColour (c4.withMultipliedAlpha (opacity));

        for (int row = range.firstRow; row <= range.lastRow + 1; ++row)
        {
            const float y = rowTop (row);

            if (y >= rulerHeight && y <= h)
                fillWithin (g, bounds, keyboardWidth, std::trunc (y), gridW, 1.0f);
        }

        const auto barColour = c4.brighter (0.35f).withMultipliedAlpha (opacity);
        const auto beatColour = c4.brighter (0.15f).withMultipliedAlpha (opacity);

        const auto drawBeatLine = [&] (double beat)
        {
            const float x = beatToX (beat);

            if (x >= keyboardWidth && x <= w)
                fillWithin (g, bounds, std::trunc (x), rulerHeight, 1.0f, gridH);
        };

        if (ppb >= 15.0f)
        {
            for (double beat = range.firstBeat; beat <= range.lastBeat; beat += 1.0)
            {
                g.setColour (std::fmod (beat, 4.0) == 0.0 ? barColour : beatColour);
                drawBeatLine (beat);
            }
        }
        else
        {
            // Only bar lines at this zoom: visit the bars alone.
            const double barStride = 4.0 * strideFor (4.0 * ppb);
            g.setColour (barColour);

            for (double beat = std::ceil (range.firstBeat / 4.0) * 4.0; beat <= range.lastBeat; beat += barStride)
                drawBeatLine (beat);
        }

        if (ppb > 50.0f)
        {
            g.setColour (c4.withAlpha (opacity * 0.4f));

            for (double beat = range.firstBeat; beat <= range.lastBeat - 1.0; beat += 1.0)
                for (int k = 1; k <= 3; ++k)
                    drawBeatLine (beat + k * 0.25);
        }
    }

    makeGridTexture();

    const int textureW = getWidth() - 40;
    const int textureH = getHeight() - getLanesPanelHeight() - 20;

    if (textureW > 0 && textureH > 0)
    {
        // Only the first two of every four rows of the tile hold specks; the
        // clip leaves out the clear rows, which blending would not change.
        juce::Graphics::ScopedSaveState state (g);
        juce::RectangleList<int> speckRows;

        for (int y = 20; y < 20 + textureH; y += 4)
            speckRows.addWithoutMerging ({ 40, y, textureW, juce::jmin (2, 20 + textureH - y) });

        g.reduceClipRegion (speckRows);

        // Images take the current colour's alpha; the last grid line's is not the tile's.
        g.setOpacity (1.0f);

        for (int ty = 20; ty < 20 + textureH; ty += textureTileSize)
            for (int tx = 40; tx < 40 + textureW; tx += textureTileSize)
                g.drawImageAt (gridCache, tx, ty);
    }

    // Beats before the start bar are dimmed.
    const double startBeat = (startAtBar - 1.0) * 4.0;

    if (startBeat > 0.0)
    {
        const float x1 = beatToX (startBeat);
        const float x0 = juce::jmax (keyboardWidth, beatToX (0.0));

        if (x1 > x0)
        {
            g.setColour (juce::Colour (0x50000000u));
            fillWithin (g, bounds, x0, rulerHeight, x1 - x0, gridH);
        }
    }
}

//==============================================================================
void PianoRollEditor::paintKeyboard (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float h = (float) getHeight();
    const float rowH = getRowHeight();
    const int firstRow = juce::jmax (0, rowIndex (scrollY));
    const int lastRow = juce::jmin (127, rowIndex ((double) scrollY + getVisibleRows()) + 1);

    const auto c0 = themeColour (0);
    const auto c2 = themeColour (2);
    const auto c4 = themeColour (4);
    const juce::Colour labelGrey (0xFF94A3B8u);

    g.setFont (getInterFont (juce::jmin (rowH - 1.0f, 10.0f)));

    for (int row = firstRow; row <= lastRow; ++row)
    {
        const float y = rulerHeight + ((float) row - scrollY) * rowH;

        if (y + rowH < rulerHeight || y > h)
            continue;

        const int pitch = 127 - row;
        const float keyTop = juce::jmax (y, rulerHeight);

        g.setColour (isBlackKey (pitch) ? c0 : c4);
        fillWithin (g, bounds, 0.0f, keyTop, keyboardWidth, rowH);

        // Shows only against black keys: white keys are the same colour.
        if (y >= rulerHeight)
        {
            g.setColour (c4);
            fillWithin (g, bounds, 0.0f, std::trunc (y), keyboardWidth, 1.0f);
        }

        if (pitch % 12 == 0 || rowH >= 14.0f)
        {
            if (scaleHighlight)
                g.setColour (isInScale (pitch, scaleRoot, scaleMode) ? c2 : labelGrey.withAlpha ((juce::uint8) 0x33));
            else
                g.setColour (labelGrey);

            PaintWorkers::drawText (g, noteNameWithOctave (pitch),
                        juce::Rectangle<int> (2, (int) keyTop, 36, (int) rowH),
                        juce::Justification::centredLeft, false);
        }
    }

    if (getHeight() > 20)
    {
        g.setColour (themeSurfaceLight());
        g.fillRect (40, 20, 1, getHeight() - 20);
    }
}

//==============================================================================
juce::String PianoRollEditor::barLabelText (double beat, double startAtBar)
{
    if (! (std::isfinite (beat) && std::isfinite (startAtBar)))
        return {};

    const double offsetBeat = beat + (startAtBar - 1.0) * 4.0;
    const auto bar = (juce::int64) juce::jlimit (-1.0e15, 1.0e15, std::floor (offsetBeat / 4.0) + 1.0);

    if (startAtBar - std::floor (startAtBar) <= 0.01)
        return juce::String (bar);

    // Halves away from zero, then back into 0..3 (fmod keeps the sign, and a
    // beat just short of the next bar rounds up to 4).
    double beatInBar = std::fmod (std::round (std::fmod (offsetBeat, 4.0)), 4.0);

    if (beatInBar < 0.0)
        beatInBar += 4.0;

    return juce::String (bar) + "." + juce::String ((int) beatInBar + 1);
}

void PianoRollEditor::paintHeader (juce::Graphics& g)
{
    const int w = getWidth();

    g.setColour (themeColour (0));
    g.fillRect (0, 0, w, 20);
    g.setColour (themeSurfaceLight());
    g.fillRect (0, 20, w, 1);

    g.setFont (getInterFont (10.0f));
    g.setColour (juce::Colour (0xFF64748Bu));

    const double endBeat = juce::jmin (truncated ((double) getVisibleBeats() + (double) scrollX) + 1.0,
                                       (double) computeTotalBeats());
    const double barStride = 4.0 * strideFor (4.0 * getPixelsPerBeat());

    for (double beat = std::floor (std::floor ((double) scrollX) / 4.0) * 4.0; beat < endBeat; beat += barStride)
    {
        const float x = beatToX (beat);

        if (! (x >= keyboardWidth && x <= (float) w))
            continue;

        PaintWorkers::drawText (g, barLabelText (beat, startAtBar), juce::Rectangle<int> ((int) x + 2, 2, 40, 18).toFloat(),
                                juce::Justification::centredLeft, true);
    }
}

//==============================================================================
void PianoRollEditor::paintRuler (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float w = (float) getWidth();
    const float gridH = (float) (getHeight() - getLanesPanelHeight() - 20);

    g.setColour (themeColour (1));
    fillWithin (g, bounds, keyboardWidth, 14.0f, w - keyboardWidth, 6.0f);

    if (w > keyboardWidth)
    {
        g.setColour (juce::Colour (0x991E293Bu));
        fillWithin (g, bounds, keyboardWidth, 14.0f, w - keyboardWidth, 1.0f);
    }

    // Local-playback marker: a shadowed triangle with a faint line below.
    const float markerX = beatToX (playheadMarkerBeat);

    if (markerX >= keyboardWidth && markerX <= w)
    {
        juce::Path triangle;
        triangle.addTriangle (markerX - 4.0f, 13.0f, markerX + 4.0f, 13.0f, markerX, 20.0f);

        g.setColour (juce::Colour (0x59000000u));
        g.fillPath (triangle, juce::AffineTransform::translation (1.0f, 1.0f));
        g.setColour (juce::Colour (playheadDragging ? 0xFFFDE68Au : 0xFFFBBF24u));
        g.fillPath (triangle);

        g.setColour (playheadAmber.withAlpha (playheadDragging ? 0.3f : 0.1f));
        fillWithin (g, bounds, std::trunc (markerX), rulerHeight, 1.0f, gridH);
    }

    if (hasTimeRange && timeRangeStart < timeRangeEnd)
    {
        const float x0 = juce::jmax (keyboardWidth, beatToX (timeRangeStart));
        const float x1 = juce::jmin (w, beatToX (timeRangeEnd));

        if (x1 > x0)
        {
            g.setColour (juce::Colour (0x59EF4444u));
            fillWithin (g, bounds, x0, 0.0f, x1 - x0, rulerHeight);
            g.setColour (juce::Colour (0x0FEF4444u));
            fillWithin (g, bounds, x0, rulerHeight, x1 - x0, gridH);
            g.setColour (juce::Colour (0x80EF4444u));
            fillWithin (g, bounds, std::trunc (x0), 0.0f, 1.0f, gridH + rulerHeight);
            fillWithin (g, bounds, std::trunc (x1), 0.0f, 1.0f, gridH + rulerHeight);
        }
    }
}

//==============================================================================
void PianoRollEditor::paintToolbar (juce::Graphics& g)
{
    const float bx = (float) getWidth() - 103.0f;
    const juce::Image* icons[4] = { &pencilIcon, &pointIcon, &selectIcon, &razorIcon };

    for (int i = 0; i < 4; ++i)
    {
        const bool selected = currentTool == i;
        const juce::Rectangle<float> button (bx + 25.0f * (float) i, 23.0f, 22.0f, 18.0f);

        g.setColour (selected ? themeColour (2) : juce::Colour (0xFF323237u));
        g.fillRoundedRectangle (button, 3.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (selected ? 255 : 102)));
        g.drawRoundedRectangle (button, 3.0f, 1.0f);

        if (icons[i]->isValid())
        {
            g.setOpacity (selected ? 1.0f : 0.5f);
            g.drawImage (*icons[i], juce::Rectangle<float> (std::trunc (button.getX() + 4.0f), 25.0f, 14.0f, 14.0f));
            g.setOpacity (1.0f);
        }
    }

    struct LaneButton
    {
        const char* caption;
        juce::Colour colour;
        int lane;
    };

    const LaneButton lanes[4] = { { "Pitch", themeColour (2), laneButtonOrder[0] },
                                  { "MPE (X)", juce::Colour (0xFFF472B6u), laneButtonOrder[1] },
                                  { "MPE (Y)", juce::Colour (0xFF22D3EEu), laneButtonOrder[2] },
                                  { "MPE (Z)", juce::Colour (0xFFFBBF24u), laneButtonOrder[3] } };

    for (int i = 0; i < 4; ++i)
    {
        const auto& lane = lanes[i];
        const juce::Rectangle<float> row (bx + 50.0f, 45.0f + 22.0f * (float) i, 50.0f, 20.0f);

        if (activeLane == lane.lane)
        {
            g.setColour (lane.colour.withAlpha ((juce::uint8) 31));
            g.fillRoundedRectangle (row, 3.0f);
            g.setColour (lane.colour.withAlpha ((juce::uint8) 128));
            g.drawRoundedRectangle (row, 3.0f, 0.5f);
            g.setFont (getInterExtraBoldFont (11.5f));
            g.setColour (lane.colour);
        }
        else
        {
            g.setFont (getInterBoldFont (10.5f));
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 76));
        }

        PaintWorkers::drawText (g, lane.caption, row, juce::Justification::centred, true);
    }
}

//==============================================================================
void PianoRollEditor::paintPlayhead (juce::Graphics& g, bool playing, double position)
{
    if (! (playing && position >= 0.0 && position <= (double) computeTotalBeats()))
        return;

    const auto bounds = getLocalBounds().toFloat();
    const float gridH = (float) (getHeight() - getLanesPanelHeight() - 20);
    const float x = beatToX (position);

    if (! std::isfinite (x))
        return;

    g.setColour (juce::Colour (0x26FBBF24u));
    fillWithin (g, bounds, x - 3.0f, rulerHeight, 6.0f, gridH);

    g.setColour (juce::Colour (0xE6FBBF24u));
    fillWithin (g, bounds, std::trunc (x), rulerHeight, 1.0f, gridH);

    // Far outside, the head would only hand the renderer huge coordinates.
    if (x > -8.0f && x < (float) getWidth() + 8.0f)
    {
        juce::Path head;
        head.addTriangle (x - 4.0f, 20.0f, x + 4.0f, 20.0f, x, 26.0f);
        g.setColour (playheadAmber);
        g.fillPath (head);
    }
}

void PianoRollEditor::paintModifierGuides (juce::Graphics& g)
{
    if (! modifierPreview)
        return;

    const auto bounds = getLocalBounds().toFloat();
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float gridH = (float) (getHeight() - getLanesPanelHeight() - 20);

    g.setColour (juce::Colour (0xFF00E5FFu).withAlpha (0.7f));

    if (modifierPreviewX >= keyboardWidth && modifierPreviewX <= w)
        fillWithin (g, bounds, std::trunc (modifierPreviewX), rulerHeight, 1.0f, gridH);

    if (modifierPreviewY >= rulerHeight && modifierPreviewY <= h)
        fillWithin (g, bounds, keyboardWidth, std::trunc (modifierPreviewY), w - keyboardWidth, 1.0f);
}

void PianoRollEditor::paintHelpButton (juce::Graphics& g)
{
    const juce::Rectangle<int> button (46, getHeight() - getLanesPanelHeight() - 25, 18, 20);

    g.setColour (helpVisible ? themeColour (2) : juce::Colour (0xFF475569u));
    g.fillRoundedRectangle (button.toFloat(), 4.0f);
    g.setFont (getInterBoldFont (9.5f));
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.drawText ("?", button, juce::Justification::centred, true);
}
