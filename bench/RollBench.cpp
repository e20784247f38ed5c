// Software-rendered paints of the roll: full paints (nothing drawn before
// reused) and scroll steps of a dense and a typical scene; in the dense scene
// a dragged note, a moving hovered point, the playback tick, where only the
// play position moves between paints, and the tick of continuous follow;
// zoom steps, within a zoom gesture and once it settles.
// Full paints draw the notes in bands on the machine's cores;
// QUAVERLY_PAINT_THREADS=1 gives one thread's time.
#include "core/NoteStore.h"
#include "roll/paint/PaintCache.h"
#include "roll/PianoRollEditor.h"
#include "tools/ArpDialog.h"

#include <benchmark/benchmark.h>

namespace
{
struct SceneShape
{
    int notes;       // notes in the store
    int curved;      // the first this many have 8 bezier pitch points
    int startSlots;  // note i starts (i % startSlots) / 8 beats in
    int lowPitch, pitchSpan;
    // Note lengths: shortest + a whole number of quarter beats below lengthSteps.
    double shortest = 0.5;
    int lengthSteps = 8;
    float scrollY = 40.0f;
};

// A dense scene: 2,000 notes over 62 beats and three octaves, 500 curved.
constexpr SceneShape denseScene { 2000, 500, 500, 48, 36 };
// A typical phrase: 200 notes, all on screen, 50 of them curved.
constexpr SceneShape typicalScene { 200, 50, 250, 63, 22 };
// A dense phrase in view along its whole length: 2,000 notes over 30 beats
// at pitches 50 to 73 (the lowest three below the view), 0.25 to 3 beats
// long, 500 curved.
constexpr SceneShape denseOnScreenScene { 2000, 500, 240, 50, 24, 0.25, 12, 50.0f };

void fillStore (NoteStore& store, SceneShape shape)
{
    juce::Random random (7);

    for (int i = 0; i < shape.notes; ++i)
    {
        NoteData n;
        n.noteNumber = shape.lowPitch + random.nextInt (shape.pitchSpan);
        n.startBeat = (i % shape.startSlots) * 0.125;
        n.lengthBeats = shape.shortest + random.nextInt (shape.lengthSteps) * 0.25;

        if (i < shape.curved)
            for (int p = 0; p < 8; ++p)
                n.pitchPoints.push_back ({ p / 7.0, random.nextDouble() * 4.0 - 2.0, -0.05, 0.3, 0.05, -0.3, false });

        store.addNote (n);
    }
}

struct Scene
{
    explicit Scene (SceneShape shape)
    {
        fillStore (store, shape);
        roll.setSize (1000, 650);
        roll.view.scrollY = shape.scrollY;
        roll.currentTool = 1;
    }

    void paint()
    {
        juce::Graphics g (image);
        roll.paintEntireComponent (g, false);
    }

    NoteStore store;
    PianoRollEditor roll { &store };
    juce::Image image { juce::Image::ARGB, 1000, 650, true, juce::SoftwareImageType() };
};

int visibleNotes (const PianoRollEditor& roll)
{
    int count = 0;

    const auto grid = roll.getGridArea();

    for (const auto& n : roll.noteCache)
    {
        const float y = roll.pitchToY (n.noteNumber);

        if (roll.noteX (n) + roll.noteWidth (n) >= grid.getX() && roll.noteX (n) <= grid.getRight()
            && y + roll.getRowHeight() >= grid.getY() && y <= grid.getBottom())
            ++count;
    }

    return count;
}

// Every paint draws every layer afresh (what a zoom or a resize costs).
void fullPaints (benchmark::State& state, SceneShape shape)
{
    Scene scene (shape);

    for (auto _ : state)
    {
        scene.roll.getPaintCache().layersValid = false;
        scene.paint();
    }

    state.counters["notes"] = shape.notes;
    state.counters["curved"] = shape.curved;
    state.counters["onScreen"] = visibleNotes (scene.roll);
}

void BM_RollFullPaint (benchmark::State& state)        { fullPaints (state, denseScene); }
void BM_RollTypicalFullPaint (benchmark::State& state) { fullPaints (state, typicalScene); }

// The window's timer repaints the playing roll every 16 ms; between two ticks
// only the play position moves.
void playbackTicks (benchmark::State& state, bool lanesOpen)
{
    Scene scene (denseScene);
    scene.roll.view.lanesVisible = lanesOpen;
    scene.roll.view.isPlaying = true;
    scene.paint();
    double position = 0.0;

    for (auto _ : state)
    {
        position = position > 30.0 ? 0.0 : position + 0.05;
        scene.roll.view.playPositionBeats = position;
        scene.paint();
    }

    state.counters["onScreen"] = visibleNotes (scene.roll);
}

// A note dragged through the dense scene: one note changes between paints.
void BM_RollNoteDrag (benchmark::State& state)
{
    Scene scene (denseScene);
    scene.paint();
    const int id = scene.roll.noteCache[600].id;
    int i = 0;

    for (auto _ : state)
    {
        scene.store.setNotePitchAndStart (id, 70 + (i % 3), 10.0 + 0.05 * (i % 40));
        ++i;
        scene.paint();
    }

    state.counters["onScreen"] = visibleNotes (scene.roll);
}

// The mouse moving over pitch points of the dense scene: the hovered point
// changes between paints.
void BM_RollPointHover (benchmark::State& state)
{
    Scene scene (denseScene);
    scene.paint();
    int i = 0;

    for (auto _ : state)
    {
        scene.roll.hover.pointNoteId = scene.roll.noteCache[(size_t) (100 + 2 * (i % 40))].id;
        scene.roll.hover.pointIndex = i % 8;
        ++i;
        scene.paint();
    }
}

// Scroll steps of 5 pixels, across and down and back, as a wheel or a drag
// of the view moves it: each paint follows one step.
void scrollSteps (benchmark::State& state, SceneShape shape)
{
    Scene scene (shape);
    scene.roll.view.scrollX = 4.0f;
    scene.paint();
    const int steps[][2] = { { 5, 0 }, { 0, 5 }, { -5, 0 }, { 0, -5 } };
    int i = 0;

    for (auto _ : state)
    {
        const auto& step = steps[i++ % 4];
        scene.roll.view.scrollX += (float) step[0] / scene.roll.getPixelsPerBeat();
        scene.roll.view.scrollY += (float) step[1] / scene.roll.getRowHeight();
        scene.paint();
    }

    state.counters["onScreen"] = visibleNotes (scene.roll);
}

void BM_RollScrollStep (benchmark::State& state)        { scrollSteps (state, denseScene); }
void BM_RollTypicalScrollStep (benchmark::State& state) { scrollSteps (state, typicalScene); }

// Playback in continuous follow: the view keeps the play position in its
// middle, so every tick scrolls by the distance the position moved.
void BM_RollFollowTick (benchmark::State& state)
{
    Scene scene (denseScene);
    scene.roll.view.followMode = 2;
    scene.roll.view.isPlaying = true;
    double position = 20.0;
    scene.roll.view.playPositionBeats = position;
    scene.paint();

    for (auto _ : state)
    {
        // 120 beats a minute at 60 ticks a second.
        position = position > 40.0 ? 20.0 : position + 2.0 / 60.0;
        scene.roll.view.playPositionBeats = position;
        scene.paint();
    }

    state.counters["onScreen"] = visibleNotes (scene.roll);
}

void BM_RollPlaybackTick (benchmark::State& state)          { playbackTicks (state, false); }
void BM_RollPlaybackTickLanesOpen (benchmark::State& state) { playbackTicks (state, true); }
} // namespace

BENCHMARK (BM_RollFullPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RollTypicalFullPaint)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RollNoteDrag)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RollPointHover)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RollScrollStep)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RollTypicalScrollStep)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RollFollowTick)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RollPlaybackTick)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RollPlaybackTickLanesOpen)->Unit (benchmark::kMillisecond);

// The arpeggiator's live preview: one long note of this many beats, the Rate
// knob turned from 1/8 to 1/64 (16 notes a beat) while the dialog is open.
static void BM_ArpPreviewToSixtyFourths (benchmark::State& state)
{
    NoteStore store;
    PianoRollEditor roll { &store };
    roll.setSize (1000, 650);
    roll.selectedNoteIds = { store.createNote (60, 0.0, (double) state.range (0)) };
    roll.refreshNotesFromStore();
    roll.openArpeggiator();
    auto& rate = roll.arpDialog->rateSlider;
    rate.setValue (6.0, juce::sendNotificationSync);

    for (auto _ : state)
    {
        state.PauseTiming();
        rate.setValue (3.0, juce::sendNotificationSync);
        state.ResumeTiming();
        rate.setValue (6.0, juce::sendNotificationSync);
    }

    state.counters["previewNotes"] = (double) roll.arpEdit.previewIds.size();
}
BENCHMARK (BM_ArpPreviewToSixtyFourths)->Arg (256)->Arg (1024)->Arg (2048)->Arg (16384)
    ->Unit (benchmark::kMillisecond)->Iterations (3);

namespace
{
// Full redraws alternating between two zoom levels one wheel step apart
// (zoomed around the grid's middle, as the wheel zooms): every paint shows
// the other zoom level.
void zoomSteps (benchmark::State& state, SceneShape shape)
{
    Scene scene (shape);
    const auto outer = std::make_pair (scene.roll.view.zoomX, scene.roll.view.scrollX);
    scene.roll.zoomHorizontallyAround (520.0f, scene.roll.view.zoomX * (1.0f + 0.3f * 1.0f)); // one notch
    const auto inner = std::make_pair (scene.roll.view.zoomX, scene.roll.view.scrollX);

    // Both levels painted once: the loop measures steps between levels
    // seen before, as a wheel turned back and forth gives.
    scene.paint();
    scene.roll.view.zoomX = outer.first;
    scene.roll.view.scrollX = outer.second;
    scene.paint();
    int i = 0;

    for (auto _ : state)
    {
        const auto& level = (i++ % 2) == 0 ? inner : outer;
        scene.roll.view.zoomX = level.first;
        scene.roll.view.scrollX = level.second;
        scene.paint();
    }

    state.counters["curved"] = shape.curved;
    state.counters["onScreen"] = visibleNotes (scene.roll);
}

void BM_RollZoomStep (benchmark::State& state)        { zoomSteps (state, denseScene); }
void BM_RollTypicalZoomStep (benchmark::State& state) { zoomSteps (state, typicalScene); }

// Full redraws at zoom levels not shown for a while: a wheel turned one
// way, six notches in (or out, by notch < 1) and back to the start, so each
// paint meets a level the roll has not drawn in its last five paints.
void newZoomLevels (benchmark::State& state, SceneShape shape, float notch = 1.15f)
{
    Scene scene (shape);
    std::vector<std::pair<float, float>> levels;

    for (int i = 0; i < 6; ++i)
    {
        levels.emplace_back (scene.roll.view.zoomX, scene.roll.view.scrollX);
        scene.roll.zoomHorizontallyAround (520.0f, scene.roll.view.zoomX * notch);
    }

    scene.paint();
    size_t i = 0;

    for (auto _ : state)
    {
        const auto& level = levels[++i % levels.size()];
        scene.roll.view.zoomX = level.first;
        scene.roll.view.scrollX = level.second;
        scene.paint();
    }

    state.counters["onScreen"] = visibleNotes (scene.roll);
}

void BM_RollNewZoomLevel (benchmark::State& state)        { newZoomLevels (state, denseScene); }
void BM_RollTypicalNewZoomLevel (benchmark::State& state) { newZoomLevels (state, typicalScene); }
// Zoomed out from the first level, so that the phrase stays in view.
void BM_RollOnScreenNewZoomLevel (benchmark::State& state) { newZoomLevels (state, denseOnScreenScene, 1.0f / 1.15f); }

// A wheel turned five notches in and five back out, the steps arriving
// 40 ms apart: each paint follows one step. Arg 1 takes the zoom gesture's
// path (the image before the gesture, scaled); arg 0 paints every step
// exactly, as a step arriving alone is painted once the gesture settles.
void zoomGestureSteps (benchmark::State& state, SceneShape shape)
{
    Scene scene (shape);
    double now = 0.0;
    scene.roll.zoomGesture.clock = [&now] { return now; };
    scene.paint();
    const bool scaled = state.range (0) != 0;
    int i = 0;

    for (auto _ : state)
    {
        const bool in = (i++ % 10) < 5;
        scene.roll.zoomHorizontallyAround (520.0f, scene.roll.view.zoomX * (in ? 1.3f : 1.0f / 1.3f));
        scene.roll.zoomStepTaken();
        now += 40.0;

        if (! scaled)
            scene.roll.zoomGesture.running = false;

        scene.paint();
    }

    scene.roll.zoomGesture.settleTimer.stopTimer();
    state.counters["onScreen"] = visibleNotes (scene.roll);
}

void BM_RollZoomGestureStep (benchmark::State& state)        { zoomGestureSteps (state, denseScene); }
void BM_RollTypicalZoomGestureStep (benchmark::State& state) { zoomGestureSteps (state, typicalScene); }

// The paint once a zoom gesture settles, at a level never shown before:
// each gesture (two steps, not timed) ends a little off the level the last
// one ended at, near the scene's first zoom (where the full paints above
// are measured), and only the settled paint is timed.
void zoomGestureSettles (benchmark::State& state, SceneShape shape)
{
    Scene scene (shape);
    double now = 0.0;
    scene.roll.zoomGesture.clock = [&now] { return now; };
    const float start = scene.roll.view.zoomX;
    scene.paint();
    int i = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        const float level = start * (1.0f + 0.01f * (float) (++i % 7));

        for (const float zoom : { level * 1.3f, level })
        {
            scene.roll.zoomHorizontallyAround (520.0f, zoom);
            scene.roll.zoomStepTaken();
            scene.paint();
            now += 40.0;
        }

        now += ZoomGesture::settleMs;
        scene.roll.settleZoomGesture();
        state.ResumeTiming();

        scene.paint();
    }

    state.counters["onScreen"] = visibleNotes (scene.roll);
}

void BM_RollZoomGestureSettle (benchmark::State& state)        { zoomGestureSettles (state, denseScene); }
void BM_RollTypicalZoomGestureSettle (benchmark::State& state) { zoomGestureSettles (state, typicalScene); }

// The unit the roll's paints are measured against: the framework filling
// 2,000 rounded rectangles of a note's size into a software image of the
// roll's size.
void BM_TwoThousandRoundedRects (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 1000, 650, true, juce::SoftwareImageType());
    juce::Random random (3);
    std::vector<juce::Rectangle<float>> rects;

    for (int i = 0; i < 2000; ++i)
        rects.emplace_back (40.0f + random.nextFloat() * 900.0f, 20.0f + random.nextFloat() * 600.0f,
                            11.0f + random.nextFloat() * 60.0f, 21.2f);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.setColour (juce::Colour (0xFF8B5CF6u));

        for (const auto& r : rects)
            g.fillRoundedRectangle (r, 3.0f);
    }
}
} // namespace

BENCHMARK (BM_RollZoomStep)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RollTypicalZoomStep)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RollNewZoomLevel)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RollTypicalNewZoomLevel)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RollOnScreenNewZoomLevel)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RollZoomGestureStep)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RollTypicalZoomGestureStep)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RollZoomGestureSettle)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RollTypicalZoomGestureSettle)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TwoThousandRoundedRects)->Unit (benchmark::kMillisecond);
