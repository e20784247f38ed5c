#pragma once

// What the roll's painters keep from one paint to the next: the image of the
// layers under the play position with everything those layers read, and the
// pre-rendered pitch-point dots.
#include "KeptTable.h"
#include "roll/PianoRollEditor.h"
#include "scan/ScanAnalysis.h"

#include "PaintWorkers.h"

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

// Pitch-point dots of full opacity, stamped from pre-rendered images instead
// of being rasterised shape by shape. Each dot colour has an atlas of the dot
// drawn at phases x phases sub-pixel offsets; a cell is drawn the first time
// it is used. Opaque where the dot's body covers a pixel, so inside the dot
// the stamp gives exactly the pixels of the shapes drawn one by one; only
// anti-aliased edges differ, by the phase rounding.
class DotSprites
{
public:
    static constexpr int phases = 8;
    static constexpr int cellSize = 20;  // the dot and its shadow, from (-8, -8) around its centre
    static constexpr int cellOrigin = 8;

    // Draws the dot of colour base (already brightened when it must be) centred at (px, py).
    void stamp (juce::Graphics& g, juce::Colour base, float px, float py);

    // The shapes of one dot at full opacity, as the note painter draws them.
    static void drawDot (juce::Graphics& g, juce::Path& path, juce::Path& stroke, juce::Colour base, float px, float py, float f);

    // Blends the atlas's cell at from to the renderer's pixels at to, as
    // drawImage does at full opacity, without the framework's table of the
    // cell cut by the clip; false, having drawn nothing, where it cannot.
    static bool blendCell (juce::LowLevelGraphicsSoftwareRenderer&, const juce::Image& atlas, juce::Point<int> from, juce::Point<int> to);

private:
    struct Atlas
    {
        juce::uint32 argb = 0;
        juce::Image image;
        std::array<bool, (size_t) (phases * phases)> drawn {};
    };

    Atlas& atlasFor (juce::Colour base);

    // A handful of colours show at once (theme accent, custom colours, their
    // brightened forms); beyond this many the atlases start afresh.
    static constexpr size_t maxAtlases = 24;
    std::vector<Atlas> atlases;
    juce::Path path, stroke;
    // Bands of the note layer stamp dots from several threads.
    juce::SpinLock lock;
};

// A bent note's shapes as kept tables, made in coordinates from a whole
// pixel near its start and row centre: a scroll by whole pixels draws the
// same tables at another whole pixel, and so the same pixels. The key holds
// everything the shapes read; equal keys make the same shapes.
struct PianoRollEditor::KeptShapes
{
    struct Key
    {
        PointList pitchPoints;
        double startBeat = 0, lengthBeats = 0;
        float width = 0, rowH = 0, thickness = 0;
        // Where the note's start and row centre lie past the origin, in
        // 65536ths of a pixel.
        int fractionX = 0, fractionY = 0;

        bool operator== (const Key&) const = default;
    };

    Key key;
    // The body, once more moved by the near shadow's half pixels, the
    // strokes, and the plain stroke lowered as the painter shows it twice.
    KeptTable body, nearShadow, highlight, lowered, lowStroke, plainStroke, outline;
    juce::Rectangle<int> area; // all of them, the far shadow included
    KeptTable::Workspace workspace; // where tables for one paint are made as they are read
    bool made = false;
    bool scratch = false; // made by each band for one paint, never kept
    unsigned lastPaint = 0, lastFullPaint = 0;
};

// A plain note's rounded rectangles as kept tables, made in coordinates from
// a whole pixel near its top left, kept as a bent note's shapes are.
struct PianoRollEditor::KeptBarShapes
{
    struct Key
    {
        float width = 0, rowH = 0;
        int fractionX = 0, fractionY = 0; // as for bent notes

        bool operator== (const Key&) const = default;
    };

    Key key;
    // The two shadows, the selection's ring and the body.
    KeptTable nearShadow, farShadow, ring, body; // no body for a note of no length
    unsigned lastPaint = 0, lastFullPaint = 0;
    bool made = false;

    // Made by the first band to draw a note of them (0 not yet, 1 being
    // made, 2 made), from the key alone.
    std::atomic<int> state { 0 };
};

struct PianoRollEditor::PaintCache
{
    // Every input the cached layers read besides the notes. Two equal keys
    // and equal notes give the same pixels; anything a cached painter starts
    // reading must be added here, or its changes would not show.
    struct LayerKey
    {
        int width = 0, height = 0;
        std::array<juce::uint32, 5> theme {};
        float zoomX = 0, zoomY = 0, scrollX = 0, scrollY = 0;
        int totalBeats = 0, timelineBeats = 0;
        bool lanesVisible = false;
        int currentTool = 0, activeLane = 0;
        bool showGridLines = false;
        float gridOpacity = 0;
        bool scaleHighlight = false;
        int scaleRoot = 0, scaleMode = 0;
        double startAtBar = 0, loopEndBeat = 0;
        bool loopEndManual = false;
        double playheadMarkerBeat = 0;
        bool playheadDragging = false, hasTimeRange = false;
        double timeRangeStart = 0, timeRangeEnd = 0;
        float noteThickness = 0;
        std::set<int> selectedNoteIds; // the selection's bounds span all of them
        bool boxSelecting = false;
        float boxStartX = 0, boxStartY = 0, boxEndX = 0, boxEndY = 0;
        bool liftCommitted = false, razorActive = false;
        float razorStartX = 0, razorStartY = 0, razorEndX = 0, razorEndY = 0;
        std::array<juce::Image, 4> toolIcons;
        // The image overlay, drawn under the header.
        juce::Image overlayImage;
        bool hasOverlayImage = false;
        float overlayOpacity = 0, overlayX = 0, overlayY = 0, overlayScaleW = 0, overlayScaleH = 0;
        float overlayRefZoomX = 0, overlayRefZoomY = 0;
        // The scan's spectrogram, drawn under the overlay: its frames (a new
        // analysis or a clear replaces the shared list) and display settings.
        std::shared_ptr<const std::vector<ScanFrame>> scanFrames;
        float scanOpacity = 0, scanThresholdDb = 0, scanBrightness = 0;
        // The loop-end flag is drawn lighter while dragged; where it stands
        // follows the notes' end, so a note edit can move it anywhere.
        bool loopEndDragging = false;
        double loopLengthBeats = 0;
        // The keyboard and panels, when the image holds them.
        bool overlaysInLayers = false;
        double loopCount = 0, glideBeats = 0;
        bool outputOn = false;

        bool operator== (const LayerKey&) const = default;
    };

    // What changes the look of single notes only: the current, hovered and
    // dragged notes and points. A change repaints just those notes' columns.
    struct NoteMarks
    {
        int currentNoteId = 0;
        std::set<std::pair<int, int>> selectedPoints;
        bool pointDragging = false;
        int pointDragIndex = 0;
        bool resizingNote = false, resizeFromStart = false;
        int resizeNoteId = 0;
        bool hoverEndHandle = false;
        int hoverNoteId = 0, hoverPointNoteId = 0, hoverPointIndex = 0;

        bool operator== (const NoteMarks&) const = default;
    };

    LayerKey key;
    NoteMarks marks;
    std::vector<NoteData> notes; // noteCache as the image shows it
    juce::Image layers;
    bool layersValid = false;

    DotSprites dots;
    KeptRoundedRects roundedRects;

    // The threads that paint bands of the note layer, and each band's paths.
    juce::SharedResourcePointer<PaintWorkers> workers;
    std::vector<PaintScratch> bandScratch;

    // How much longer than estimated each pixel row took in the last bands;
    // the next cuts follow it, as the estimate misses what the shapes cost.
    std::vector<float> rowCostScale;

    // The bent notes' shapes while bands are painted: for each note of
    // noteCache its entry in noteGeometry, or -1. The first band to reach a
    // note makes its shapes (state 0 none, 1 being made, 2 made).
    std::vector<NoteGeometry> noteGeometry;
    std::vector<int> geometryIndex;
    std::vector<std::atomic<int>> geometryState;
    bool geometryInUse = false;

    // Per slot: the kept shapes (made or to be made by the first band to
    // reach them), or the key of shapes made for this paint alone (a
    // scratch entry), or null for the strokes in noteGeometry; and their
    // origin.
    std::vector<KeptShapes*> geometryKept;
    std::vector<juce::Point<int>> geometryOrigin;

    // Kept shapes by note id, two per note so that a zoom step and back
    // finds both; left unused for a while, they go.
    std::unordered_map<int, std::array<std::unique_ptr<KeptShapes>, 2>> keptShapes;
    size_t keptCount = 0;
    // Paints so far, and how many of them painted most of the view (or
    // came after the view scrolled a whole view's width or height): kept
    // shapes age by the latter.
    unsigned shapePaint = 0, fullShapePaints = 0;
    double viewsScrolled = 0.0;
    bool paintingPart = false; // while parts of the image are painted again

    // The keys of bent notes' shapes made for one paint only, reused from
    // paint to paint.
    std::deque<KeptShapes> scratchShapes;

    // Plain notes' kept shapes by note id, two per note as for bent notes,
    // and for each note of noteCache its shapes and their origin in this
    // paint (or null), and whether they are seen first in this paint.
    std::unordered_map<int, std::array<std::unique_ptr<KeptBarShapes>, 2>> keptBars;
    size_t keptBarCount = 0;
    std::vector<KeptBarShapes*> barKept;
    std::vector<juce::Point<int>> barOrigin;
    std::vector<bool> barFirstSeen; // drawn from shapes made for this paint alone

    // Each note's drawn span and rows (of noteCache, in order) while a
    // scroll paints its strips one by one, the view standing still
    // meanwhile; empty otherwise.
    std::vector<juce::Range<double>> drawnSpans, drawnRows;
};
