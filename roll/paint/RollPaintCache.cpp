// The image that keeps the layers under the play position between paints:
// when it can be reused, and which columns an edit or hover repaints.
#include "roll/PianoRollEditor.h"
#include "PaintCache.h"
#include "roll/PanelLayout.h"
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

// Rectangles that lie at least this far apart are painted in one pass: the
// pixel around each that its clip reaches stays clear of the others'.
constexpr int passGap = 3;

bool apart (juce::Rectangle<int> a, juce::Rectangle<int> b) noexcept
{
    return ! a.expanded (passGap).intersects (b);
}

// Moves the image by a scroll of whole pixels and paints what it uncovers,
// when nothing but the scroll changed; false when it cannot.
bool shiftCachedLayers (PianoRollEditor& roll, const PianoRollEditor::PaintCache::LayerKey& key)
{
    auto& cache = roll.getPaintCache();
    const auto& was = cache.key;

    if (was.scrollX == key.scrollX && was.scrollY == key.scrollY)
        return false;

    // The image moves exactly only with kept shapes.
    if (! roll.keepNoteShapes)
        return false;

    // Only the scroll may differ. What is drawn at fixed places over the
    // moving grid (marks in mouse coordinates) or resampled with the view
    // (the overlay image, the scan) is drawn afresh instead.
    auto unscrolled = key;
    unscrolled.scrollX = was.scrollX;
    unscrolled.scrollY = was.scrollY;

    // The keyboard and panels leave the image as the scroll starts: where
    // they were is drawn afresh below.
    const bool overlaysLeave = was.overlaysInLayers && ! key.overlaysInLayers;

    if (overlaysLeave)
    {
        unscrolled.overlaysInLayers = true;
        unscrolled.loopCount = was.loopCount;
        unscrolled.glideBeats = was.glideBeats;
        unscrolled.outputOn = was.outputOn;
    }

    if (! (unscrolled == was) || key.hasOverlayImage || key.scanFrames != nullptr || roll.marksShown())
        return false;

    const double shiftX = ((double) was.scrollX - (double) key.scrollX) * (double) roll.getPixelsPerBeat();
    const double shiftY = ((double) was.scrollY - (double) key.scrollY) * (double) roll.getRowHeight();

    if (! (std::abs (shiftX) < 1.0e6 && std::abs (shiftY) < 1.0e6))
        return false;

    const int dx = juce::roundToInt (shiftX), dy = juce::roundToInt (shiftY);

    if (std::abs (shiftX - dx) > 1.0e-3 || std::abs (shiftY - dy) > 1.0e-3)
        return false;

    // The grid and the notes move. Across the scroll, the header (its
    // names come and go at the edges) and the keyboard column stay; along
    // it, the header and the lanes panel below the grid stay. Two pixels of
    // the grid along an edge the scroll crosses are drawn afresh too: the
    // note layer's clip ends there, and the rasteriser draws a clip's edge
    // pixels by what lies beyond them. The keyboard and the lanes hold only
    // background under their own layers while they are out of the image.
    const int w = roll.getWidth(), h = roll.getHeight();
    const int gridBottom = h - roll.getLanesPanelHeight();
    const bool overlaysOut = ! was.overlaysInLayers;
    const int left = dx != 0 ? 42 : (overlaysOut ? 0 : 40);
    const int top = dy != 0 ? 22 : 21;
    const int right = dx != 0 ? w - 2 : w;
    const int bottom = dy != 0 ? gridBottom - 2 : (overlaysOut ? h : gridBottom);
    const auto moving = juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
    const auto kept = moving.getIntersection (moving.translated (-dx, -dy));

    if (kept.isEmpty())
        return false;

    cache.layers.moveImageSection (kept.getX() + dx, kept.getY() + dy, kept.getX(), kept.getY(),
                                   kept.getWidth(), kept.getHeight());
    cache.viewsScrolled += std::abs ((double) dx) / (double) w + std::abs ((double) dy) / (double) h;

    // Every strip below asks where each note reaches: worked out once.
    struct KnownSpans
    {
        explicit KnownSpans (PianoRollEditor& r) : roll (r)
        {
            auto& c = roll.getPaintCache();
            c.drawnSpans.clear();
            c.drawnRows.clear();
            std::vector<juce::Range<double>> spans, rows;
            spans.reserve (roll.noteCache.size());
            rows.reserve (roll.noteCache.size());

            for (const auto& note : roll.noteCache)
            {
                spans.push_back (roll.noteDrawnSpan (note));
                rows.push_back (roll.noteDrawnRows (note));
            }

            c.drawnSpans = std::move (spans);
            c.drawnRows = std::move (rows);
        }

        ~KnownSpans()
        {
            roll.getPaintCache().drawnSpans.clear();
            roll.getPaintCache().drawnRows.clear();
        }

        PianoRollEditor& roll;
    } knownSpans (roll);

    // Along the scroll the header does not change.
    juce::RectangleList<int> dirty (roll.getLocalBounds().withTrimmedTop (dx == 0 && dy != 0 ? 20 : 0));
    dirty.subtract (kept.translated (dx, dy));

    // A note begun left of the grid keeps its name (and the names of its
    // points) at the grid's left edge: such notes, before and after the
    // scroll, are drawn afresh.
    juce::RectangleList<int> names;

    if (dx != 0)
    {
        for (const auto& note : roll.noteCache)
        {
            const double x = (double) roll.noteX (note);

            if (! (x < 44.0 || x - dx < 44.0))
                continue;

            const double end = x + (double) roll.noteWidth (note);

            if (! (juce::jmax (end, end - dx) > 40.0))
                continue;

            // Its name, in its row; the names of its marked points may stand
            // anywhere along it.
            bool pointsNamed = note.id == roll.hover.pointNoteId;

            for (const auto& p : roll.selectedPoints)
                pointsNamed = pointsNamed || p.first == note.id;

            const auto span = roll.noteDrawnSpan (note);
            const auto rows = roll.noteDrawnRows (note);
            const double rowTop = (double) roll.pitchToY (note.noteNumber);
            const double nameTop = juce::jlimit (0.0, (double) h, pointsNamed ? rows.getStart() : rowTop - 1.0);
            const double nameBottom = juce::jlimit (0.0, (double) h, pointsNamed ? rows.getEnd() : rowTop + roll.getRowHeight() + 1.0);

            if (! (nameBottom > nameTop))
                continue;

            const int rowsFrom = (int) std::floor (nameTop), rowsTo = (int) std::ceil (nameBottom);

            if (pointsNamed)
            {
                // Where the names stood before, the move took their pixels.
                // They may reach far along the note: drawn apart from the
                // column below.
                const double nameRight = juce::jmin ((double) w, juce::jmax (span.getEnd(), span.getEnd() - dx));
                const auto r = juce::Rectangle<int>::leftTopRightBottom (40, rowsFrom, (int) std::ceil (juce::jmax (40.0, nameRight)), rowsTo);
                dirty.add (r);
                dirty.add (r.translated (dx, 0));
                continue;
            }

            // The name where it stands now, and where the move took it from
            // where it stood before (4 pixels into its note, or at the
            // grid's edge), as far as its letters reach.
            const double ink = std::ceil (roll.noteNameInkRight (note));
            const auto nameAt = [&] (double start)
            {
                return juce::Rectangle<int>::leftTopRightBottom ((int) std::floor (start) - 2, rowsFrom, (int) std::ceil (start + ink) + 2, rowsTo);
            };

            names.add (nameAt (juce::jmax (x + 4.0, 42.0)));
            names.add (nameAt (juce::jmax (x - dx + 4.0, 42.0) + dx));
        }
    }

    // The names stand where the grid's edge (and the strip the scroll
    // uncovers) is drawn afresh anyway: one column from the left holds them
    // all, painted in one pass, where the names and the strip would be cut
    // into many touching pieces, each a pass of its own.
    names.clipTo (roll.getLocalBounds());

    if (! names.isEmpty())
    {
        dirty.add (juce::Rectangle<int>::leftTopRightBottom (0, moving.getY(), names.getBounds().getRight(), moving.getBottom()));
        dirty.add (names);
    }

    // The tool and lane buttons (and, while stopped, the panels) stand
    // still over the moving grid: they are drawn again where they are and
    // where the move took their pixels. The buttons are two groups, each
    // with a pixel for its outlines' edges; the notes between and around
    // them move with the image.
    RollPanelLayoutInput controls;
    controls.width = (float) w;
    controls.height = (float) h;
    controls.lanesPanelHeight = roll.getLanesPanelHeight();
    const auto fixed = rollFixedControls (controls);
    std::vector<juce::Rectangle<int>> standing { fixed[0].getSmallestIntegerContainer().expanded (2),   // tool buttons
                                                 fixed[1].getSmallestIntegerContainer().expanded (2) }; // lane buttons

    if (roll.overlaysInLayers || overlaysLeave)
        for (const auto& panel : { roll.getPlaybackPanelBounds(), roll.getJoinScalePanelBounds() })
            if (! panel.isEmpty())
                standing.push_back (panel.getSmallestIntegerContainer().expanded (16));

    dirty.clipTo (roll.getLocalBounds());
    dirty.consolidate();
    roll.repaintCachedLayers (dirty, true);

    // Each of those is painted whole, after the rest: a clip edge through
    // its scaled icons would start their resampling elsewhere.
    for (const auto& r : standing)
    {
        const auto area = r.getUnion (r.translated (dx, dy)).getIntersection (roll.getLocalBounds());

        if (! area.isEmpty())
            roll.repaintCachedLayers (juce::RectangleList<int> (area), true);
    }

    return true;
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

void PianoRollEditor::repaintCachedLayers (const juce::RectangleList<int>& dirty, bool rowsToo)
{
    auto& cache = getPaintCache();
    const auto bounds = cache.layers.getBounds();
    const juce::ScopedValueSetter<bool> part (cache.paintingPart, true);

    // The rasteriser moves edges beyond a clip's sides into its first and
    // last pixel columns, which can change those columns by a level, and
    // draws a shape it leaves a single row of differently: each clip
    // rectangle reaches one pixel further (on all sides when rows are
    // cut too), and those pixels are put back afterwards. Rectangles whose
    // margins overlap another's are painted one by one, so that no clip
    // edge runs through what they paint.
    const auto paintWithin = [&] (const juce::RectangleList<int>& area)
    {
        juce::RectangleList<int> clip;

        for (const auto& r : area)
            clip.add (r.expanded (1, rowsToo ? 1 : 0).getIntersection (bounds));

        juce::RectangleList<int> spare (clip);
        spare.subtract (area);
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

            for (const auto& [r, pixels] : kept)
                layerGraphics.drawImageAt (pixels, r.getX(), r.getY());
        }
    };

    if (! rowsToo)
    {
        paintWithin (dirty);
        return;
    }

    // Rectangles far enough apart share a pass: each is drawn under its own
    // clip rectangle as if alone.
    std::vector<juce::RectangleList<int>> passes;

    for (const auto& r : dirty)
    {
        juce::RectangleList<int>* pass = nullptr;

        for (auto& list : passes)
        {
            if (std::all_of (list.begin(), list.end(), [r] (juce::Rectangle<int> other) { return apart (r, other); }))
            {
                pass = &list;
                break;
            }
        }

        if (pass == nullptr)
            pass = &passes.emplace_back();

        pass->addWithoutMerging (r);
    }

    for (const auto& pass : passes)
        paintWithin (pass);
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
            repaintCachedLayers (dirty, false);

            if (! sameNotes)
                cache.notes = noteCache;

            cache.marks = std::move (marks);
            return cache.layers;
        }
    }

    // A scroll by whole pixels moves the image and paints what it uncovers.
    if (cache.layersValid && cache.layers.getBounds() == getLocalBounds() && marks == cache.marks
        && noteCache == cache.notes && shiftCachedLayers (*this, key))
    {
        cache.key = std::move (key);
        return cache.layers;
    }

    // Opaque over its whole area (the background is), so without an alpha
    // channel: the blit then copies rows instead of blending them.
    if (cache.layers.getWidth() != key.width || cache.layers.getHeight() != key.height)
    {
        cache.layers = juce::Image (juce::Image::RGB, key.width, key.height, false, juce::SoftwareImageType());
        cache.roundedRects.clear(); // the buttons and panels stand elsewhere now
    }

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
