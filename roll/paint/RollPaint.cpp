// The roll's paint order and its fixed layers: grid, keyboard column, header,
// ruler, tool and lane buttons, play position, guide lines and help button.
#include "roll/PianoRollEditor.h"
#include "PaintCache.h"
#include "PaintWorkers.h"
#include "NoteDrawing.h"

#include "core/ThemeManager.h"
#include "scan/AudioScan.h"
#include "ui/Fonts.h"

#include <cmath>
#include <utility>
#include <vector>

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

    if (! (right > left && bottom > top))
        return;

    const auto area = juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom);
    auto* renderer = notedrawing::keptShapeRenderer (g);

    if (renderer == nullptr || ! notedrawing::fillOpaqueRect (*renderer, area))
        g.fillRect (area);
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

//==============================================================================
void PianoRollEditor::paint (juce::Graphics& g)
{
    // Comparisons with NaN all fail, so no clamp could bring such a view back;
    // every layer below turns view values into pixels.
    keepFinite (view.zoomX, 2.0f);
    keepFinite (view.zoomY, 5.12f);
    keepFinite (view.scrollX, 0.0f);
    keepFinite (view.scrollY, 0.0f);

    refreshNotesFromStore();

    // The timeline keeps still under a note that is being moved or resized.
    if (! (pencilDrag.movingNote || pencilDrag.resizingNote))
        view.totalBeats = computeTotalBeats();

    applyFollowMode();

    // Following a play position beyond float range leaves no view to show.
    keepFinite (view.scrollX, 0.0f);
    snapScrollToPixels();

    const auto overlays = readOverlayState();
    bool overlaysPainted = false;

    if (! overlays.scanShown)
        scanPanel.bounds = {}; // as the scan panel leaves it when there is no scan

    // While a zoom gesture runs, the image of the view before it, scaled.
    if (zoomGesture.running && paintScaledLayers (g, overlays))
        overlaysPainted = true;
    else if (canUseCachedLayers (g))
    {
        // While the view scrolls the keyboard and panels stay out of the
        // image, which then moves whole (where it moves at all); they join it
        // again once it stops.
        const bool scrolled = paintCache != nullptr && paintCache->layersValid && keepNoteShapes
                              && (paintCache->key.scrollX != view.scrollX || paintCache->key.scrollY != view.scrollY);
        overlaysInLayers = overlaysCanJoinLayers (overlays) && ! scrolled;
        layerOverlays = overlays;
        const auto& layers = cachedLayersUnderPlayhead();
        overlaysPainted = std::exchange (overlaysInLayers, false);

        juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (1.0f); // images take the current colour's alpha

        // Copied straight where it can be: the framework goes through an
        // edge table of the clip.
        auto* renderer = notedrawing::keptShapeRenderer (g);

        if (renderer == nullptr || ! notedrawing::blendImage (*renderer, layers, layers.getBounds(), {}))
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
    state.playing = view.isPlaying.load();
    state.position = view.playPositionBeats.load();
    state.outputOn = outputEnabled == nullptr || outputEnabled->load();
    state.scanShown = audioScan != nullptr && (audioScan->analysing.load() || audioScan->hasScanData());
    return state;
}

bool PianoRollEditor::overlaysCanJoinLayers (const OverlayState& state) const
{
    return ! state.playing && ! state.scanShown && ! modifierPreview.shown && ! view.lanesVisible && ! marksShown();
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
    if (! images.gridCache.isNull())
        return;

    images.gridCache = juce::Image (juce::Image::ARGB, textureTileSize, textureTileSize, true);
    juce::Random random (42);

    for (int y = 0; y < textureTileSize; y += 4)
    {
        for (int x = 0; x < textureTileSize; x += 4)
        {
            const auto speck = juce::Colours::white.withAlpha (random.nextFloat() * 0.025f);

            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    images.gridCache.setPixelAt (x + dx, y + dy, speck);
        }
    }

    images.gridInkRows.clear();

    for (int y = 0; y < textureTileSize; ++y)
    {
        bool ink = false;

        for (int x = 0; x < textureTileSize && ! ink; ++x)
            ink = images.gridCache.getPixelAt (x, y).getARGB() != 0;

        if (! ink)
            continue;

        if (! images.gridInkRows.empty() && images.gridInkRows.back().getEnd() == y)
            images.gridInkRows.back().setEnd (y + 1);
        else
            images.gridInkRows.push_back ({ y, y + 1 });
    }
}

juce::Point<int> PianoRollEditor::getTextureOrigin() const
{
    // The tiles move with the grid (the scroll is in whole pixels), so a
    // scrolled image moved by whole pixels keeps them where they belong.
    const auto tileOffset = [] (double scrolledPixels)
    {
        const double wrapped = std::fmod (std::round (scrolledPixels), (double) textureTileSize);
        return std::isfinite (wrapped) ? ((int) wrapped + textureTileSize) % textureTileSize : 0;
    };

    return { 40 - tileOffset ((double) view.scrollX * (double) getPixelsPerBeat()),
             20 - tileOffset ((double) view.scrollY * (double) getRowHeight()) };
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
    range.firstRow = juce::jmax (0, rowIndex (view.scrollY));
    range.lastRow = juce::jmin (127, rowIndex ((double) view.scrollY + getVisibleRows()) + 1);
    range.firstBeat = std::floor ((double) view.scrollX);
    range.lastBeat = juce::jmin (truncated ((double) view.scrollX + getVisibleBeats()) + 1.0, (double) timelineBeats);

    // A row ends where the next begins: both on the pixel grid, so rows moved
    // by whole pixels keep their edges' pixels (a top plus a float height
    // rounds by the top's magnitude).
    const auto rowTop = [&] (int row) { return pitchToY (127 - row); };
    const auto rowHeightAt = [&] (int row, float y) { return rowTop (row + 1) - y; };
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

    // Each row's shading, block by block.
    struct Shade
    {
        float x0, x1, y, bottom;
        juce::Colour colour;
    };

    std::vector<Shade> shades;

    for (int row = range.firstRow; row <= range.lastRow; ++row)
    {
        const float y = rowTop (row);

        if (! rowShows (y))
            continue;

        const int black = isBlackKey (127 - row) ? 1 : 0;

        for (double blockStart = firstBlock; blockStart <= range.lastBeat; blockStart += blockStride)
        {
            const int odd = std::fmod (std::floor (blockStart / 16.0), 2.0) != 0.0 ? 1 : 0;
            shades.push_back ({ juce::jmax (keyboardWidth, beatToX (blockStart)), juce::jmin (w, beatToX (blockStart + blockStride)),
                                y, rowTop (row + 1), blockColours[odd][black] });
        }
    }

    {
        // The background, but where the shading's opaque colours cover whole
        // pixels: nothing of it would show there. (Where a row's or block's
        // edge cuts a pixel, the background shows through its share.)
        juce::Graphics::ScopedSaveState state (g);

        for (const auto& shade : shades)
        {
            const float left = std::ceil (shade.x0), right = std::floor (shade.x1);
            const float top = juce::jmax (std::ceil (shade.y), 0.0f), bottom = juce::jmin (std::floor (shade.bottom), h);

            if (shade.colour.isOpaque() && right > left && bottom > top && std::abs (left) < 1.0e6f && std::abs (right) < 1.0e6f)
                g.excludeClipRegion (juce::Rectangle<int>::leftTopRightBottom ((int) left, (int) top, (int) right, (int) bottom));
        }

        g.fillAll (themeBackgroundColour());
    }

    for (const auto& shade : shades)
    {
        g.setColour (shade.colour);
        fillWithin (g, bounds, shade.x0, shade.y, shade.x1 - shade.x0, shade.bottom - shade.y);
    }

    if (settings.scaleHighlight)
    {
        // The root is taken modulo 12, as the scale test takes it.
        const int root = ((settings.scaleRoot % 12) + 12) % 12;

        for (int row = range.firstRow; row <= range.lastRow; ++row)
        {
            const float y = rowTop (row);

            if (! rowShows (y))
                continue;

            const int pitch = 127 - row;

            if (! isInScale (pitch, settings.scaleRoot, settings.scaleMode))
            {
                g.setColour (juce::Colour (0x59000000u));
                fillWithin (g, bounds, keyboardWidth, y, gridW, rowHeightAt (row, y));
            }

            if (pitch % 12 == root)
            {
                g.setColour (c2.withAlpha ((juce::uint8) 15));
                fillWithin (g, bounds, keyboardWidth, y, gridW, rowHeightAt (row, y));
            }
        }
    }

    if (view.showGridLines)
    {
        const float opacity = std::isfinite (view.gridOpacity) ? juce::jlimit (0.0f, 1.0f, view.gridOpacity) : 0.0f;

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
        const auto origin = getTextureOrigin();
        const int left = origin.x, top = origin.y;

        // Rows and tiles outside what is being painted are left out. (The
        // tile's clear rows blend to nothing; cutting them out costs more
        // than blending them.)
        const auto area = g.getClipBounds().getIntersection ({ 40, 20, textureW, textureH });

        if (! area.isEmpty())
        {
            juce::Graphics::ScopedSaveState state (g);

            // Images take the current colour's alpha; the last grid line's is not the tile's.
            g.setOpacity (1.0f);

            const int firstTileY = top + (area.getY() - top) / textureTileSize * textureTileSize;
            const int firstTileX = left + (area.getX() - left) / textureTileSize * textureTileSize;

            // Each tile only where it meets the area: a narrow strip then
            // costs the renderer its own pixels, not a whole tile's outline.
            for (int ty = firstTileY; ty < area.getBottom(); ty += textureTileSize)
            {
                for (int tx = firstTileX; tx < area.getRight(); tx += textureTileSize)
                {
                    const auto part = juce::Rectangle<int> (tx, ty, textureTileSize, textureTileSize).getIntersection (area);

                    if (part.isEmpty())
                        continue;

                    // Three pixels in four of the tile are clear: blended
                    // here, only its rows with ink are visited, and in them
                    // the clear pixels are passed over.
                    if (auto* renderer = notedrawing::keptShapeRenderer (g);
                        renderer != nullptr && notedrawing::blendImage (*renderer, images.gridCache, {}, part.getPosition()))
                    {
                        const auto inTile = part.translated (-tx, -ty);

                        for (const auto& rows : images.gridInkRows)
                        {
                            const auto band = inTile.getIntersection (inTile.withTop (rows.getStart()).withBottom (rows.getEnd()));

                            if (! band.isEmpty())
                                notedrawing::blendImage (*renderer, images.gridCache, band, band.getPosition() + juce::Point<int> (tx, ty));
                        }

                        continue;
                    }

                    g.drawImageAt (images.gridCache.getClippedImage (part.translated (-tx, -ty)), part.getX(), part.getY());
                }
            }
        }
    }

    // Beats before the start bar are dimmed.
    const double startBeat = (settings.startAtBar - 1.0) * 4.0;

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
    const int firstRow = juce::jmax (0, rowIndex (view.scrollY));
    const int lastRow = juce::jmin (127, rowIndex ((double) view.scrollY + getVisibleRows()) + 1);

    const auto c0 = themeColour (0);
    const auto c2 = themeColour (2);
    const auto c4 = themeColour (4);
    const juce::Colour labelGrey (0xFF94A3B8u);

    g.setFont (getInterFont (juce::jmin (rowH - 1.0f, 10.0f)));

    for (int row = firstRow; row <= lastRow; ++row)
    {
        const float y = pitchToY (127 - row);

        if (y + rowH < rulerHeight || y > h)
            continue;

        const int pitch = 127 - row;
        const float keyTop = juce::jmax (y, rulerHeight);

        // A key ends where the next begins, on the pixel grid as the grid's rows.
        g.setColour (isBlackKey (pitch) ? c0 : c4);
        fillWithin (g, bounds, 0.0f, keyTop, keyboardWidth, pitchToY (pitch - 1) - keyTop);

        // Shows only against black keys: white keys are the same colour.
        if (y >= rulerHeight)
        {
            g.setColour (c4);
            fillWithin (g, bounds, 0.0f, std::trunc (y), keyboardWidth, 1.0f);
        }

        if (pitch % 12 == 0 || rowH >= 14.0f)
        {
            if (settings.scaleHighlight)
                g.setColour (isInScale (pitch, settings.scaleRoot, settings.scaleMode) ? c2 : labelGrey.withAlpha ((juce::uint8) 0x33));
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

    const double endBeat = juce::jmin (truncated ((double) getVisibleBeats() + (double) view.scrollX) + 1.0,
                                       (double) computeTotalBeats());
    const double barStride = 4.0 * strideFor (4.0 * getPixelsPerBeat());

    for (double beat = std::floor (std::floor ((double) view.scrollX) / 4.0) * 4.0; beat < endBeat; beat += barStride)
    {
        const float x = beatToX (beat);

        if (! (x >= keyboardWidth && x <= (float) w))
            continue;

        PaintWorkers::drawText (g, barLabelText (beat, settings.startAtBar), juce::Rectangle<int> ((int) x + 2, 2, 40, 18).toFloat(),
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
    const float markerX = beatToX (view.playheadMarkerBeat);

    if (markerX >= keyboardWidth && markerX <= w)
    {
        juce::Path triangle;
        triangle.addTriangle (markerX - 4.0f, 13.0f, markerX + 4.0f, 13.0f, markerX, 20.0f);

        g.setColour (juce::Colour (0x59000000u));
        g.fillPath (triangle, juce::AffineTransform::translation (1.0f, 1.0f));
        g.setColour (juce::Colour (rulerDrag.playheadDragging ? 0xFFFDE68Au : 0xFFFBBF24u));
        g.fillPath (triangle);

        g.setColour (playheadAmber.withAlpha (rulerDrag.playheadDragging ? 0.3f : 0.1f));
        fillWithin (g, bounds, std::trunc (markerX), rulerHeight, 1.0f, gridH);
    }

    if (view.hasTimeRange && view.timeRangeStart < view.timeRangeEnd)
    {
        const float x0 = juce::jmax (keyboardWidth, beatToX (view.timeRangeStart));
        const float x1 = juce::jmin (w, beatToX (view.timeRangeEnd));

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
    const juce::Image* icons[4] = { &images.pencilIcon, &images.pointIcon, &images.selectIcon, &images.razorIcon };
    auto& rounded = getPaintCache().roundedRects;

    for (int i = 0; i < 4; ++i)
    {
        const bool selected = currentTool == i;
        const juce::Rectangle<float> button (bx + 25.0f * (float) i, 23.0f, 22.0f, 18.0f);

        g.setColour (selected ? themeColour (2) : juce::Colour (0xFF323237u));
        notedrawing::fillRounded (g, rounded, button, 3.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (selected ? 255 : 102)));
        notedrawing::outlineRounded (g, rounded, button, 3.0f, 1.0f);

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

        if (view.activeLane == lane.lane)
        {
            g.setColour (lane.colour.withAlpha ((juce::uint8) 31));
            notedrawing::fillRounded (g, rounded, row, 3.0f);
            g.setColour (lane.colour.withAlpha ((juce::uint8) 128));
            notedrawing::outlineRounded (g, rounded, row, 3.0f, 0.5f);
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
    if (! modifierPreview.shown)
        return;

    const auto bounds = getLocalBounds().toFloat();
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float gridH = (float) (getHeight() - getLanesPanelHeight() - 20);

    g.setColour (juce::Colour (0xFF00E5FFu).withAlpha (0.7f));

    if (modifierPreview.x >= keyboardWidth && modifierPreview.x <= w)
        fillWithin (g, bounds, std::trunc (modifierPreview.x), rulerHeight, 1.0f, gridH);

    if (modifierPreview.y >= rulerHeight && modifierPreview.y <= h)
        fillWithin (g, bounds, keyboardWidth, std::trunc (modifierPreview.y), w - keyboardWidth, 1.0f);
}

void PianoRollEditor::paintHelpButton (juce::Graphics& g)
{
    const juce::Rectangle<int> button (46, getHeight() - getLanesPanelHeight() - 25, 18, 20);

    g.setColour (view.helpVisible ? themeColour (2) : juce::Colour (0xFF475569u));
    notedrawing::fillRounded (g, getPaintCache().roundedRects, button.toFloat(), 4.0f);
    g.setFont (getInterBoldFont (9.5f));
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    PaintWorkers::drawText (g, "?", button, juce::Justification::centred, true);
}
