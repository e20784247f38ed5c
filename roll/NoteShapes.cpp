// The note shapes the painters reuse: dot sprites, each note's curve and
// strokes made once per zoom, selection and label lookups, and the lane
// geometry the lane gestures share.
#include "NoteDrawing.h"
#include "PaintCache.h"

using namespace notedrawing;

namespace
{
// Each thread has its own pointer, starting as nullptr; while setBandScratch has set one,
// scratchPaths returns that thread's scratch instead of the shared paintScratch.
thread_local PianoRollEditor::PaintScratch* bandScratch = nullptr;
} // namespace

//==============================================================================
void DotSprites::drawDot (juce::Graphics& g, juce::Path& path, juce::Path& stroke, juce::Colour base, float px, float py, float f)
{
    // The darker tone is used for both rims below.
    const auto dark = twoThirds (base);

    // The shadow disc is the body disc moved 1 px right and 1.5 px down, and every alpha is scaled
    // by f.
    g.setColour (juce::Colours::black.withAlpha (0.35f * f));
    fillEllipse (g, path, px - 6.0f, py - 5.5f, 14.0f, 14.0f);
    g.setColour (base.withAlpha (f));
    fillEllipse (g, path, px - 7.0f, py - 7.0f, 14.0f, 14.0f);
    g.setColour (dark.withAlpha (f));
    drawEllipse (g, path, stroke, px - 7.0f, py - 7.0f, 14.0f, 14.0f, 1.2f);

    // A light crescent at the top left.
    g.setColour (juce::Colours::white.withAlpha (0.45f * f));
    // A white disc is drawn first, then a base-coloured disc of the same size 1.925 px further
    // right and down covers most of it, leaving only a crescent at its top left.
    fillEllipse (g, path, px - 5.39f, py - 5.39f, 7.7f, 7.7f);
    g.setColour (base.withAlpha (f));
    fillEllipse (g, path, px - 3.465f, py - 3.465f, 7.7f, 7.7f);

    // A second, thinner and fainter rim goes over the crescent so the edge stays crisp.
    g.setColour (dark.withAlpha (0.7f * f));
    drawEllipse (g, path, stroke, px - 7.0f, py - 7.0f, 14.0f, 14.0f, 1.0f);
}

// Atlases are found by a linear search on ARGB. Once maxAtlases exist, all of them are dropped and
// building starts again.
DotSprites::Atlas& DotSprites::atlasFor (juce::Colour base)
{
    for (auto& atlas : atlases)
        if (atlas.argb == base.getARGB())
            return atlas;

    if (atlases.size() >= maxAtlases)
        atlases.clear();

    auto& atlas = atlases.emplace_back();
    atlas.argb = base.getARGB();
    // The image is a phases by phases grid of cells, each cellSize square, and starts transparent.
    atlas.image = juce::Image (juce::Image::ARGB, phases * cellSize, phases * cellSize, true, juce::SoftwareImageType());
    return atlas;
}

void DotSprites::stamp (juce::Graphics& g, juce::Colour base, float px, float py)
{
    // The nearest of the pre-rendered sub-pixel offsets.
    auto cellFor = [] (float v, int& whole)
    {
        // The fraction is rounded to the nearest phase. If phases were 4, v = 10.9 gives 3.6,
        // which rounds to 4; that wraps to phase 0 of the next whole pixel, 11.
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
        // Each cell has a flag, indexed row by row.
        auto& drawn = atlas.drawn[(size_t) (phaseY * phases + phaseX)];

        if (! drawn)
        {
            // The clip keeps the dot inside its own cell. Its centre sits cellOrigin into the cell
            // plus the phase fraction.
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
    // The cell is placed at whole minus cellOrigin, so the dot's centre lands at whole plus
    // phase/phases, the nearest phase to the requested point.
    g.drawImage (image, wholeX - cellOrigin, wholeY - cellOrigin, cellSize, cellSize, cellX, cellY, cellSize, cellSize);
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
    // There are n intervals from one pixel inside the left edge to one pixel inside the right
    // edge, so samples 0 to n cover the whole width.
    const double step = ((double) b.x + (double) b.w - 1.0 - x0) / n;
    const float thickness = b.rowH * view.noteThickness;
    // The margin is widened by the stroke thickness so that the edges of thick strokes reaching
    // into view are kept.
    const double margin = (double) viewMargin + (double) juce::jmax (0.0f, thickness);
    const auto range = samplesNearView (x0, step, n, -margin, (double) getWidth() + margin);

    curve.clear();

    for (int i = range.getStart(); i <= range.getEnd(); ++i)
    {
        // Sample i lies the fraction i/n along the note's length in beats.
        const double beat = note.startBeat + (double) i / n * note.lengthBeats;
        const double offset = pitchAt (note, beat);
        // A non-finite pitch offset is drawn as 0. A higher offset moves the point up, and both
        // coordinates are limited.
        const juce::Point<float> p (limitCoordinate (x0 + onPixelGrid (i * step)),
                                    limitCoordinate ((double) b.cy - onPixelGrid ((std::isfinite (offset) ? offset : 0.0) * (double) b.rowH)));

        // The first sample in the range starts the subpath, whatever its index.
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
    // The highlight is lifted by 40% of the body thickness.
    const float k = 0.4f * rowH * view.noteThickness;
    const juce::PathStrokeType plain (1.0f);
    const auto& curve = geometry.curve;

    geometry.body.clear();
    // Non-zero winding keeps overlapping parts of the stroked body filled solid.
    geometry.body.setUsingNonZeroWinding (true);

    if (thickness > 0.0f)
        juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (geometry.body, curve);

    juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (geometry.highlight, curve, juce::AffineTransform::translation (0.0f, -k), scale);
    plain.createStrokedPath (geometry.plainStroke, curve, {}, scale);
    juce::PathStrokeType (1.2f).createStrokedPath (geometry.lowStroke, curve, juce::AffineTransform::translation (0.0f, 1.0f), scale);
    // The outline traces the stroked body, not the centre curve. It is empty when the thickness is
    // zero or less.
    plain.createStrokedPath (geometry.outline, geometry.body, {}, scale);
}

const PianoRollEditor::NoteGeometry* PianoRollEditor::sharedGeometry (const NoteData& note)
{
    if (paintCache == nullptr || ! paintCache->geometryInUse || noteCache.empty())
        return nullptr;

    auto& cache = *paintCache;
    const auto* first = noteCache.data();
    // std::less gives a total order over pointers, so a note outside noteCache can be tested
    // safely.
    const std::less<const NoteData*> before;

    if (before (&note, first) || ! before (&note, first + noteCache.size()))
        return nullptr;

    const auto index = (size_t) (&note - first);

    if (index >= cache.geometryIndex.size() || cache.geometryIndex[index] < 0)
        return nullptr;

    const auto slot = (size_t) cache.geometryIndex[index];
    auto& geometry = cache.noteGeometry[slot];
    auto& state = cache.geometryState[slot];

    // The state is 0 before building, 1 while a thread builds and 2 once built; acquire pairs with
    // the release store at the end.
    if (state.load (std::memory_order_acquire) == 2)
        return &geometry;

    int expected = 0;

    // Only the thread that swaps 0 to 1 builds. A caller that finds 1 gets nullptr at once rather
    // than waiting, so callers must cope with nullptr.
    if (! state.compare_exchange_strong (expected, 1, std::memory_order_acq_rel))
        return expected == 2 ? &geometry : nullptr;

    buildNoteCurve (note, geometry.curve);

    // What lies wholly outside the view is never stroked. Bands paint at scale 1.
    const auto visibleArea = getLocalBounds().toFloat().expanded (viewMargin);
    const float thickness = getRowHeight() * view.noteThickness;

    // The curve bounds are grown by the thickness plus 8 px. Geometry whose stroke bounds miss the
    // view keeps only its curve.
    if (! geometry.curve.getBounds().expanded (juce::jmax (0.0f, thickness) + 8.0f).getIntersection (visibleArea).isEmpty())
        buildNoteStrokes (geometry, 1.0f);

    state.store (2, std::memory_order_release);
    return &geometry;
}

void PianoRollEditor::prepareNoteGeometry()
{
    auto& cache = getPaintCache();
    // Slots go to notes in noteCache order; a note with no slot keeps -1 and sharedGeometry
    // returns nullptr for it.
    cache.geometryIndex.assign (noteCache.size(), -1);
    size_t count = 0;

    for (size_t i = 0; i < noteCache.size(); ++i)
    {
        const auto& note = noteCache[i];

        if (note.pitchPoints.empty())
            continue;

        // Only notes on screen along the time line are drawn at all.
        const auto b = makeNoteBox (*this, note);

        // A note without a valid box, ending left of 40 px or starting past the right edge, gets
        // no slot.
        if (b.valid && b.x + b.w >= 40.0f && b.x <= (float) getWidth())
            cache.geometryIndex[i] = (int) count++;
    }

    // The geometry storage only grows, so Paths from earlier frames are reused.
    if (cache.noteGeometry.size() < count)
        cache.noteGeometry.resize (count);

    // Atomics cannot be moved, so a vector of them cannot be resized; a new vector is made
    // instead.
    if (cache.geometryState.size() < count)
        cache.geometryState = std::vector<std::atomic<int>> (count);

    // Every slot is reset to unbuilt, so each preparation rebuilds its geometry on first request.
    for (size_t i = 0; i < count; ++i)
        cache.geometryState[i].store (0, std::memory_order_relaxed);

    cache.geometryInUse = true;
}

bool PianoRollEditor::isNoteSelected (int id) const
{
    // The current note counts as selected even when it is not in the set.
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
    // For note 60 with offset 0.237, p is 60.237, r is 60 and cents is 23.7, so the label gets "
    // +24".
    const double cents = (p - r) * 100.0;
    const auto name = noteNameWithOctave ((int) r);

    // Under half a cent, only the note name is shown.
    if (std::abs (cents) < 0.5)
        return name;

    // Negative cents carry their own minus sign, so they only need a space before them.
    return name + (cents > 0.0 ? " +" : " ") + juce::String ((int) std::round (cents))
           + juce::String (juce::CharPointer_UTF8 ("\xc2\xa2"));
}

//==============================================================================
const PointList* PianoRollEditor::getLanePoints (const NoteData& note, int lane) noexcept
{
    // Lanes 1 to 3 have point lists; any other lane gives nullptr.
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
    // The lane hangs below the lowest pitch the note reaches, counting its bends.
    double lowest = (double) note.noteNumber;

    for (const auto& p : note.pitchPoints)
        if ((double) note.noteNumber + p.pitchOffset < lowest) // a NaN never wins
            lowest = (double) note.noteNumber + p.pitchOffset;

    lowest = juce::jmax (-coordinateLimit, lowest);
    const double rounded = std::round (lowest);
    // The whole semitone picks the row and the remainder is added in pixels; half a row down
    // reaches the row's lower edge.
    return pitchToY ((int) rounded) + semitonesToPixels (lowest - rounded) + getRowHeight() * 0.5f;
}

float PianoRollEditor::laneValueToOffset (double value) const
{
    // A lane is five rows tall, and higher values go up. With rows 12 px tall, a value of 0.5
    // gives -30.
    return (float) -((double) getRowHeight() * 5.0 * value);
}

double PianoRollEditor::offsetToLaneValue (float dy) const
{
    const float rowH = getRowHeight();

    // A row height near zero would make the division blow up.
    if (rowH < 0.001f)
        return 0.0;

    const double v = -(double) dy / ((double) rowH * 5.0);
    return std::isfinite (v) ? juce::jlimit (0.0, 1.0, v) : 0.0;
}

std::pair<int, int> PianoRollEditor::hitTestLanePoint (int lane, float mouseX, float mouseY) const
{
    const double laneHeight = (double) getRowHeight() * 5.0;

    // Notes are searched in noteCache order, and the first point within 8 px on both axes wins; a
    // miss gives {-1, -1}.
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
            // In lane lists, pitchOffset holds the lane value, scaled by the lane height.
            const double dy = base - laneHeight * p.pitchOffset - (double) mouseY;

            if (std::abs (dx) <= 8.0 && std::abs (dy) <= 8.0)
                return { note.id, (int) i };
        }
    }

    return { -1, -1 };
}
