// The image that keeps the layers under the play position between paints:
// when it can be reused, and which columns an edit or hover repaints.
#include "PianoRollEditor.h"
#include "PaintCache.h"
#include "PaintWorkers.h"

#include "core/ThemeManager.h"
#include "scan/AudioScan.h"

#include <algorithm>
#include <cmath>

namespace
{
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
} // namespace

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

    key.zoomX = view.zoomX;
    key.zoomY = view.zoomY;
    key.scrollX = view.scrollX;
    key.scrollY = view.scrollY;
    key.totalBeats = view.totalBeats;
    key.timelineBeats = computeTotalBeats(); // the grid reads it, and a moved note can change it
    key.lanesVisible = view.lanesVisible;
    key.currentTool = currentTool;
    key.activeLane = view.activeLane;
    key.showGridLines = view.showGridLines;
    key.gridOpacity = view.gridOpacity;
    key.scaleHighlight = settings.scaleHighlight;
    key.scaleRoot = settings.scaleRoot;
    key.scaleMode = settings.scaleMode;
    key.startAtBar = settings.startAtBar;
    key.loopEndBeat = settings.loopEndBeat;
    key.loopEndManual = settings.loopEndManual;
    key.playheadMarkerBeat = view.playheadMarkerBeat;
    key.playheadDragging = rulerDrag.playheadDragging;
    key.hasTimeRange = view.hasTimeRange;
    key.timeRangeStart = view.timeRangeStart;
    key.timeRangeEnd = view.timeRangeEnd;
    key.noteThickness = view.noteThickness;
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
    key.toolIcons = { images.pencilIcon, images.pointIcon, images.selectIcon, images.razorIcon };
    key.overlayImage = imageOverlay.image;
    key.hasOverlayImage = imageOverlay.hasImage;
    key.overlayOpacity = imageOverlay.opacity;
    key.overlayX = imageOverlay.x;
    key.overlayY = imageOverlay.y;
    key.overlayScaleW = imageOverlay.scaleW;
    key.overlayScaleH = imageOverlay.scaleH;
    key.overlayRefZoomX = imageOverlay.refZoomX;
    key.overlayRefZoomY = imageOverlay.refZoomY;
    key.loopEndDragging = rulerDrag.loopEndDragging;
    key.loopLengthBeats = getLoopLengthBeats();

    if (overlaysInLayers)
    {
        key.overlaysInLayers = true;
        key.loopCount = settings.loopCount;
        key.glideBeats = settings.glideBeats;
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
