// The roll keeps the layers under the play position in an image between
// paints. A paint from that image must give the pixels of a paint that draws
// every layer afresh, and every change of what those layers show must reach
// the screen at the next paint.
#include "core/NoteStore.h"
#include "core/ThemeManager.h"
#include "roll/paint/PaintCache.h"
#include "roll/PianoRollEditor.h"
#include "scan/AudioScan.h"
#include "ImageDifference.h"
#include "RollRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <functional>
#include <string>

namespace
{
constexpr int rollWidth = 900, rollHeight = 560;

using rolltest::point;

// A busy little scene: plain, curved, custom-coloured and ghost notes with
// lane points, a play position and a time range.
struct Scene
{
    Scene()
    {
        ThemeManager::get().setCurrentIndex (0);
        roll.setSize (rollWidth, rollHeight);
        roll.view.scrollY = 50.0f;

        plain = add (70, 1.0, 2.0);
        curved = add (66, 4.0, 3.0, { point (0.0, 0.0, 0.0, 0.0, 0.1, 0.5), point (0.4, 2.3, -0.1, -0.4, 0.1, 0.4),
                                      point (0.8, -1.2), point (1.0, 0.5) });
        other = add (62, 2.5, 1.5, { point (0.0, 0.0), point (0.5, 1.0), point (1.0, 0.0) });

        NoteData custom;
        custom.noteNumber = 68;
        custom.startBeat = 8.0;
        custom.lengthBeats = 2.0;
        custom.hasCustomColour = true;
        custom.colourA = 0xFF3366CCu;
        custom.colourB = 0xFF9070A0u;
        store.addNote (custom);

        NoteData ghost;
        ghost.noteNumber = 64;
        ghost.startBeat = 10.0;
        ghost.lengthBeats = 1.0;
        ghost.ghost = true;
        store.addNote (ghost);

        store.addPressurePoint (curved, 0.0, 0.2);
        store.addPressurePoint (curved, 1.0, 0.8);
        store.addPanPoint (curved, 0.0, 0.5);
        store.addPanPoint (curved, 1.0, 0.1);

        roll.currentTool = 1;
        roll.view.isPlaying = true;
        roll.view.playPositionBeats = 3.3;
        roll.view.hasTimeRange = true;
        roll.view.timeRangeStart = 9.0;
        roll.view.timeRangeEnd = 11.5;
    }

    ~Scene() { ThemeManager::get().setCurrentIndex (0); }

    int add (int pitch, double start, double length, const PointList& points = {})
    {
        return rig.addNote (pitch, start, length, points);
    }

    juce::Image render (bool cached)
    {
        roll.cachePaintLayers = cached;
        juce::Image image (juce::Image::ARGB, roll.getWidth(), roll.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        roll.paintEntireComponent (g, false);
        roll.cachePaintLayers = true;
        return image;
    }

    rolltest::RollRig rig;
    std::atomic<bool> output { true };
    NoteStore& store = rig.store;
    PianoRollEditor& roll = rig.roll;
    int plain = -1, curved = -1, other = -1;
};

// The number of pixels that differ, and the first of them for the message.
struct Difference
{
    int count = 0;
    std::string first;
};

Difference compare (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return { a.getWidth() * a.getHeight(), "sizes differ" };

    Difference d;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < a.getHeight(); ++y)
    {
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) == 0)
            continue;

        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pa = da.getPixelColour (x, y), pb = db.getPixelColour (x, y);

            if (pa != pb && d.count++ == 0)
                d.first = "(" + std::to_string (x) + ", " + std::to_string (y) + "): " + pa.toDisplayString (true).toStdString()
                          + " vs " + pb.toDisplayString (true).toStdString();
        }
    }

    return d;
}

// How many pixels differ, and the largest difference on any channel.
struct LevelDifference
{
    int count = 0, worst = 0;
    std::string first, worstAt;
};

LevelDifference compareLevels (const juce::Image& a, const juce::Image& b)
{
    LevelDifference d;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto pa = a.getPixelAt (x, y), pb = b.getPixelAt (x, y);
            const int diff = juce::jmax (std::abs (pa.getRed() - pb.getRed()), std::abs (pa.getGreen() - pb.getGreen()),
                                         std::abs (pa.getBlue() - pb.getBlue()));

            if (diff == 0)
                continue;

            const auto where = "(" + std::to_string (x) + ", " + std::to_string (y) + ")";

            if (d.count++ == 0)
                d.first = where + ": " + pa.toDisplayString (true).toStdString() + " vs " + pb.toDisplayString (true).toStdString();

            if (diff > d.worst)
            {
                d.worst = diff;
                d.worstAt = where;
            }
        }
    }

    return d;
}

using Step = std::function<void (Scene&)>;

struct Change
{
    const char* what;
    Step setup;  // before the first (cached) paint
    Step change; // between the cached paints
};

void nothing (Scene&) {}

// Each change, made after a cached paint, shows at the next cached paint
// exactly as a paint of every layer shows it.
template <size_t count>
void expectEveryChangeShows (const Change (&changes)[count])
{
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.what);
        Scene scene;
        c.setup (scene);
        const auto before = scene.render (true);
        scene.render (true);

        c.change (scene);
        const auto cached = scene.render (true);
        const auto direct = scene.render (false);

        // A change that shows nothing would prove nothing.
        EXPECT_TRUE (before.getBounds() != direct.getBounds() || compare (before, direct).count > 0) << "the change is not visible";
        const auto d = compare (cached, direct);
        EXPECT_EQ (d.count, 0) << d.first;
    }
}
} // namespace

//==============================================================================
TEST (RollPaintCache, CachedPaintsMatchPaintsOfEveryLayer)
{
    Scene scene;
    const auto direct = scene.render (false);
    const auto first = scene.render (true);  // draws the image
    const auto second = scene.render (true); // reuses it

    const auto d1 = compare (first, direct);
    const auto d2 = compare (second, direct);
    EXPECT_EQ (d1.count, 0) << d1.first;
    EXPECT_EQ (d2.count, 0) << d2.first;
}

TEST (RollPaintCache, EveryChangeAfterACachedPaintShowsAtTheNextPaint)
{
    const Change changes[] = {
        { "note moved in the store", nothing, [] (Scene& s) { s.store.setNotePitchAndStart (s.plain, 71, 1.5); } },
        { "pitch point moved in the store", nothing, [] (Scene& s) { s.store.movePitchPoint (s.curved, 1, 0.5, 1.0); } },
        { "colours set in the store", nothing, [] (Scene& s) { s.store.setNoteColours (s.plain, 0xFF22AA44u, 0xFF22AA44u); } },
        { "ghost set in the store", nothing, [] (Scene& s) { s.store.setNoteGhost (s.other, true); } },
        { "note copy changed without the store", nothing, [] (Scene& s) { s.roll.noteCache[0].lengthBeats = 3.0; } },
        { "note moved far along", nothing, [] (Scene& s) { s.store.setNotePitchAndStart (s.other, 69, 14.0); } },
        { "note moved out of view", nothing, [] (Scene& s) { s.store.setNotePitchAndStart (s.plain, 70, 40.0); } },
        { "curve note moved a hair", nothing, [] (Scene& s) { s.store.setNotePitchAndStart (s.curved, 66, 4.01); } },
        { "current note lengthened under its grip", [] (Scene& s) { s.roll.currentNoteId = s.plain; },
          [] (Scene& s) { s.store.setNoteLength (s.plain, 3.3); } },
        { "current curve note moved with its handles", [] (Scene& s) { s.roll.currentNoteId = s.curved; s.roll.currentTool = 0; },
          [] (Scene& s) { s.store.setNotePitchAndStart (s.curved, 65, 4.5); } },
        { "handle pulled far out", [] (Scene& s) { s.roll.currentNoteId = s.curved; s.roll.currentTool = 0; },
          [] (Scene& s) { s.store.setPitchPointHandles (s.curved, 1, -0.9, -1.5, 0.9, 1.5); } },
        { "selected note moved under the selection bounds", [] (Scene& s) { s.roll.currentTool = 2; s.roll.selectedNoteIds = { s.plain, s.other }; },
          [] (Scene& s) { s.store.setNotePitchAndStart (s.plain, 71, 1.25); } },
        { "lane point added under the active lane", [] (Scene& s) { s.roll.view.activeLane = 2; },
          [] (Scene& s) { s.store.addPressurePoint (s.curved, 0.5, 1.0); } },
        { "pitch point moved in the point tool", nothing, [] (Scene& s) { s.store.movePitchPoint (s.other, 2, 1.0, 2.0); } },
        { "note lengthened beyond the timeline while resizing", [] (Scene& s) { s.roll.pencilDrag.resizingNote = true; },
          [] (Scene& s) { s.store.setNoteLength (s.plain, 80.0); } },
        { "horizontal scroll", nothing, [] (Scene& s) { s.roll.view.scrollX = 1.25f; } },
        { "vertical scroll", nothing, [] (Scene& s) { s.roll.view.scrollY = 51.5f; } },
        { "zoom", nothing, [] (Scene& s) { s.roll.view.zoomX = 2.5f; s.roll.view.zoomY = 6.0f; } },
        { "size", nothing, [] (Scene& s) { s.roll.setSize (rollWidth + 10, rollHeight - 10); } },
        { "theme", nothing, [] (Scene&) { ThemeManager::get().setCurrentIndex (6); } },
        { "note selected", nothing, [] (Scene& s) { s.roll.currentNoteId = s.curved; } },
        { "selection set", nothing, [] (Scene& s) { s.roll.selectedNoteIds = { s.plain, s.other }; } },
        { "point selected", nothing, [] (Scene& s) { s.roll.selectedPoints = { { s.curved, 1 } }; } },
        { "point hovered", nothing, [] (Scene& s) { s.roll.hover.pointNoteId = s.curved; s.roll.hover.pointIndex = 2; } },
        { "note hovered in the point tool", nothing, [] (Scene& s) { s.roll.hover.noteId = s.other; } },
        { "current note set among selected notes", [] (Scene& s) { s.roll.selectedNoteIds = { s.plain, s.other }; },
          [] (Scene& s) { s.roll.currentNoteId = s.curved; } },
        { "current note changed", [] (Scene& s) { s.roll.currentNoteId = s.plain; s.roll.currentTool = 0; },
          [] (Scene& s) { s.roll.currentNoteId = s.curved; } },
        { "hovered point moves to another note", [] (Scene& s) { s.roll.hover.pointNoteId = s.curved; s.roll.hover.pointIndex = 1; },
          [] (Scene& s) { s.roll.hover.pointNoteId = s.other; s.roll.hover.pointIndex = 1; } },
        { "hovered note in the point tool changes", [] (Scene& s) { s.roll.hover.noteId = s.curved; },
          [] (Scene& s) { s.roll.hover.noteId = s.other; } },
        { "point of a selected note hovered", [] (Scene& s) { s.roll.currentTool = 2; s.roll.selectedNoteIds = { s.curved, s.plain }; },
          [] (Scene& s) { s.roll.hover.pointNoteId = s.curved; s.roll.hover.pointIndex = 1; } },
        { "point drag ends", [] (Scene& s) { s.roll.currentNoteId = s.curved; s.roll.pointDrag.dragging = true; s.roll.pointDrag.index = 1; },
          [] (Scene& s) { s.roll.pointDrag.dragging = false; } },
        { "point dragged", [] (Scene& s) { s.roll.currentNoteId = s.curved; },
          [] (Scene& s) { s.roll.pointDrag.dragging = true; s.roll.pointDrag.index = 2; } },
        { "end grip hovered", [] (Scene& s) { s.roll.currentNoteId = s.plain; },
          [] (Scene& s) { s.roll.hover.endHandle = true; } },
        { "end grip dragged", [] (Scene& s) { s.roll.currentNoteId = s.plain; },
          [] (Scene& s) { s.roll.pencilDrag.resizingNote = true; s.roll.pencilDrag.resizeNoteId = s.plain; } },
        { "tool", nothing, [] (Scene& s) { s.roll.currentTool = 2; } },
        { "active lane", nothing, [] (Scene& s) { s.roll.view.activeLane = 1; } },
        { "lanes panel opened", nothing, [] (Scene& s) { s.roll.view.lanesVisible = true; } },
        { "grid lines hidden", nothing, [] (Scene& s) { s.roll.view.showGridLines = false; } },
        { "grid opacity", nothing, [] (Scene& s) { s.roll.view.gridOpacity = 0.3f; } },
        { "scale highlight", nothing, [] (Scene& s) { s.roll.settings.scaleHighlight = true; } },
        { "scale root", [] (Scene& s) { s.roll.settings.scaleHighlight = true; }, [] (Scene& s) { s.roll.settings.scaleRoot = 3; } },
        { "scale mode", [] (Scene& s) { s.roll.settings.scaleHighlight = true; }, [] (Scene& s) { s.roll.settings.scaleMode = 10; } },
        { "start bar", nothing, [] (Scene& s) { s.roll.settings.startAtBar = 2.5; } },
        { "playback marker moved", nothing, [] (Scene& s) { s.roll.view.playheadMarkerBeat = 6.0; } },
        { "playback marker dragged", nothing, [] (Scene& s) { s.roll.rulerDrag.playheadDragging = true; } },
        { "time range", nothing, [] (Scene& s) { s.roll.view.timeRangeEnd = 14.0; } },
        { "time range cleared", nothing, [] (Scene& s) { s.roll.view.hasTimeRange = false; } },
        { "note thickness", nothing, [] (Scene& s) { s.roll.view.noteThickness = 0.8f; } },
        { "box selection dragged", nothing,
          [] (Scene& s) { s.roll.boxSelection.selecting = true; s.roll.boxSelection.startX = 100; s.roll.boxSelection.startY = 100; s.roll.boxSelection.endX = 300; s.roll.boxSelection.endY = 200; } },
        { "box selection grown", [] (Scene& s) { s.roll.boxSelection.selecting = true; s.roll.boxSelection.startX = 100; s.roll.boxSelection.startY = 100; s.roll.boxSelection.endX = 300; s.roll.boxSelection.endY = 200; },
          [] (Scene& s) { s.roll.boxSelection.endX = 340; s.roll.boxSelection.endY = 260; } },
        { "razor stroke", [] (Scene& s) { s.roll.currentTool = 3; },
          [] (Scene& s) { s.roll.razor.active = true; s.roll.razor.startX = 150; s.roll.razor.startY = 80; s.roll.razor.endX = 420; s.roll.razor.endY = 380; } },
        { "selection bounds after a lift", [] (Scene& s) { s.roll.currentTool = 0; s.roll.selectedNoteIds = { s.plain }; },
          [] (Scene& s) { s.roll.hold.liftCommitted = true; } },
        { "play position moved", nothing, [] (Scene& s) { s.roll.view.playPositionBeats = 5.7; } },
        { "playback stopped", nothing, [] (Scene& s) { s.roll.view.isPlaying = false; } },
        { "guide lines", nothing,
          [] (Scene& s) { s.roll.modifierPreview.shown = true; s.roll.modifierPreview.x = 333; s.roll.modifierPreview.y = 222; } },
        { "help button", nothing, [] (Scene& s) { s.roll.view.helpVisible = true; } },
    };

    expectEveryChangeShows (changes);
}

// While playback is stopped and nothing is marked, the keyboard and panels
// are part of the layer image: their own settings, and whatever takes them
// out of it again, must show at the next paint.
TEST (RollPaintCache, ChangesToTheKeyboardAndPanelsShowWhileStopped)
{
    const auto stopped = [] (Scene& s) { s.roll.view.isPlaying = false; s.roll.outputEnabled = &s.output; };

    const Change changes[] = {
        { "glide length", stopped, [] (Scene& s) { s.roll.settings.glideBeats = 2.0; } },
        { "loop count", stopped, [] (Scene& s) { s.roll.settings.loopCount = 3.0; } },
        { "output switched off", stopped, [] (Scene& s) { s.output = false; } },
        { "scale root in the panel", [&] (Scene& s) { stopped (s); s.roll.settings.scaleHighlight = true; },
          [] (Scene& s) { s.roll.settings.scaleRoot = 5; } },
        { "start bar", stopped, [] (Scene& s) { s.roll.settings.startAtBar = 2.5; } },
        { "vertical scroll under the keyboard", stopped, [] (Scene& s) { s.roll.view.scrollY = 47.25f; } },
        { "size", stopped, [] (Scene& s) { s.roll.setSize (rollWidth + 40, rollHeight + 30); } },
        { "note moved under the panels", stopped, [] (Scene& s) { s.store.setNotePitchAndStart (s.plain, 56, 14.5); } },
        { "point hovered", stopped, [] (Scene& s) { s.roll.hover.pointNoteId = s.curved; s.roll.hover.pointIndex = 2; } },
        { "playback started", stopped, [] (Scene& s) { s.roll.view.isPlaying = true; s.roll.view.playPositionBeats = 5.7; } },
        { "lanes panel opened", stopped, [] (Scene& s) { s.roll.view.lanesVisible = true; } },
        { "selection bounds shown", [&] (Scene& s) { stopped (s); s.roll.currentTool = 2; },
          [] (Scene& s) { s.roll.selectedNoteIds = { s.plain, s.other }; } },
        { "box selection dragged", stopped,
          [] (Scene& s) { s.roll.boxSelection.selecting = true; s.roll.boxSelection.startX = 100; s.roll.boxSelection.startY = 100; s.roll.boxSelection.endX = 300; s.roll.boxSelection.endY = 200; } },
        { "guide lines", stopped,
          [] (Scene& s) { s.roll.modifierPreview.shown = true; s.roll.modifierPreview.x = 333; s.roll.modifierPreview.y = 222; } },
        { "guide lines gone", [&] (Scene& s) { stopped (s); s.roll.modifierPreview.shown = true; s.roll.modifierPreview.x = 333; s.roll.modifierPreview.y = 222; },
          [] (Scene& s) { s.roll.modifierPreview.shown = false; } },
    };

    expectEveryChangeShows (changes);
}

TEST (RollPaintCache, EditsAmongOverlappingNotesRepaintExactly)
{
    // Notes crowd and cross each other, so the strip painted again after an
    // edit cuts through curves, shadows and labels of notes left as they were.
    Scene scene;
    juce::Random random (11);
    std::vector<int> ids;

    for (int i = 0; i < 40; ++i)
    {
        PointList points;

        if (i % 3 == 0)
            for (int p = 0; p < 5; ++p)
                points.push_back (point (p / 4.0, random.nextDouble() * 4.0 - 2.0, -0.05, 0.3, 0.05, -0.3));

        ids.push_back (scene.add (60 + random.nextInt (14), random.nextInt (48) * 0.25, 0.5 + random.nextInt (10) * 0.25, points));
    }

    scene.roll.view.activeLane = 3;
    scene.render (true);

    for (int edit = 0; edit < 24; ++edit)
    {
        const int id = ids[(size_t) random.nextInt ((int) ids.size())];
        const auto* note = [&] { scene.roll.refreshNotesFromStore(); return scene.roll.findCachedNote (id); }();
        ASSERT_NE (note, nullptr);

        switch (edit % 4)
        {
            case 0: scene.store.setNotePitchAndStart (id, note->noteNumber + 1, note->startBeat + 0.37); break;
            case 1: scene.store.setNoteLength (id, note->lengthBeats + 0.61); break;
            case 2: scene.store.addSlidePoint (id, 0.5, random.nextDouble()); scene.store.addSlidePoint (id, 0.9, 0.2); break;
            default: scene.store.addPitchPoint (id, 0.3, 1.5); break;
        }

        const auto cached = scene.render (true);
        const auto direct = scene.render (false);
        const auto d = compare (cached, direct);
        EXPECT_EQ (d.count, 0) << "edit " << edit << ": " << d.first;
    }
}

TEST (RollPaintCache, ScaledContextsPaintEveryLayerAtTheirScale)
{
    // An image kept at one pixel per unit would be resampled under a scale;
    // such paints draw directly, and so match a paint without the image.
    for (const float scale : { 2.0f, 1.5f })
    {
        Scene scene;
        auto paintScaled = [&] (bool cached)
        {
            scene.roll.cachePaintLayers = cached;
            juce::Image image (juce::Image::ARGB, (int) (rollWidth * scale), (int) (rollHeight * scale), true, juce::SoftwareImageType());
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            scene.roll.paintEntireComponent (g, false);
            scene.roll.cachePaintLayers = true;
            return image;
        };

        scene.render (true); // an image at scale 1 exists; it must not be used
        const auto d = compare (paintScaled (true), paintScaled (false));
        EXPECT_EQ (d.count, 0) << "scale " << scale << ": " << d.first;
    }
}

TEST (RollPaintCache, StampedDotsMatchDrawnDotsInsideAndNearlyAtTheirEdges)
{
    // Dots at sub-pixel positions between and on the stamps' phases, in the
    // theme accent and a custom colour, over an opaque background.
    const juce::Colour colours[] = { juce::Colour (ThemeManager::get().colour (2)), juce::Colour (0xFF3366CCu) };
    const float positions[][2] = { { 20.0f, 20.0f }, { 20.5f, 20.25f }, { 20.06f, 20.94f }, { 20.3f, 20.7f }, { 20.999f, 20.001f } };

    int maxDifference = 0;

    for (const auto colour : colours)
    {
        for (const auto& pos : positions)
        {
            const auto bg = juce::Colour (0xFF202830u);
            juce::Image drawn (juce::Image::ARGB, 40, 40, false, juce::SoftwareImageType());
            juce::Image stamped (juce::Image::ARGB, 40, 40, false, juce::SoftwareImageType());
            {
                juce::Graphics g (drawn);
                g.fillAll (bg);
                juce::Path path, stroke;
                DotSprites::drawDot (g, path, stroke, colour, pos[0], pos[1], 1.0f);
            }
            {
                juce::Graphics g (stamped);
                g.fillAll (bg);
                DotSprites sprites;
                sprites.stamp (g, colour, pos[0], pos[1]);
            }

            int worst = 0;

            for (int y = 0; y < 40; ++y)
            {
                for (int x = 0; x < 40; ++x)
                {
                    const auto a = drawn.getPixelAt (x, y), b = stamped.getPixelAt (x, y);
                    const int diff = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                                 std::abs (a.getBlue() - b.getBlue()));
                    worst = juce::jmax (worst, diff);

                    // Where the last disc of the body covers pixels whole, they are exact.
                    const float dx = (float) x + 0.5f - (pos[0] + 0.385f), dy = (float) y + 0.5f - (pos[1] + 0.385f);

                    if (dx * dx + dy * dy < 2.5f * 2.5f)
                    {
                        EXPECT_EQ (a, b) << "inside at (" << x << ", " << y << ") for (" << pos[0] << ", " << pos[1] << ")";
                    }
                }
            }

            maxDifference = juce::jmax (maxDifference, worst);
            EXPECT_LE (worst, 16) << "edges at (" << pos[0] << ", " << pos[1] << ")";
        }
    }

    RecordProperty ("maxEdgeDifference", maxDifference);
}

//==============================================================================
// A redrawn layer image is painted in bands on several threads; a crowded
// roll, with shapes, shading and text across every band edge, must come out
// as one thread paints it.
TEST (RollPaintCache, LayersPaintedInBandsMatchOneThreadsPaint)
{
    // Eight bands, on any machine; set before the first paint makes the threads.
    const rolltest::PaintThreads eightThreads ("8");

    Scene scene;
    juce::Random random (11);
    std::vector<int> ids;

    for (int i = 0; i < 240; ++i)
    {
        PointList points;

        if (i % 3 == 0)
            for (int p = 0; p < 6; ++p)
                points.push_back (point (p / 5.0, random.nextDouble() * 5.0 - 2.5, -0.05, 0.4, 0.05, -0.4));

        ids.push_back (scene.add (48 + random.nextInt (30), (i % 60) * 0.25, 0.5 + random.nextInt (6) * 0.25, points));
    }

    scene.store.setNoteColours (ids[4], 0xFF3366CCu, 0xFF9070A0u);
    scene.store.setNoteGhost (ids[7], true);
    scene.roll.selectedNoteIds = { ids[0], ids[3], ids[10] };
    scene.roll.currentNoteId = ids[3];
    scene.roll.selectedPoints = { { ids[3], 2 }, { ids[6], 1 } };
    scene.roll.hover.pointNoteId = ids[9];
    scene.roll.hover.pointIndex = 3;
    scene.roll.hover.noteId = ids[12];

    // A scan with levels varying by pitch and time, so its half rows differ.
    AudioScan scan;
    {
        std::vector<ScanFrame> frames (40);

        for (size_t i = 0; i < frames.size(); ++i)
        {
            frames[i].beat = 0.25 * (double) i;

            for (size_t p = 0; p < std::size (frames[i].level); ++p)
                frames[i].level[p] = 0.3f + 0.7f * random.nextFloat();
        }

        scan.setFrames (std::move (frames));
        scan.opacity = 0.8f;
    }

    const std::function<void (Scene&)> views[] = {
        [] (Scene&) {},
        [] (Scene& s) { s.roll.currentTool = 0; s.roll.view.scrollY = 55.5f; s.roll.view.zoomY = 7.3f; },
        [] (Scene& s) { s.roll.view.lanesVisible = true; s.roll.view.activeLane = 2; },
        [] (Scene& s) { s.roll.view.lanesVisible = false; s.roll.view.activeLane = 0; s.roll.view.scrollX = 1.25f; s.roll.currentTool = 2; },
        [] (Scene& s)
        {
            s.roll.settings.scaleHighlight = true;
            s.roll.settings.scaleRoot = 2;
            s.roll.settings.startAtBar = 2.5;
            s.roll.view.scrollY = 47.3f;
            s.roll.view.zoomY = 6.1f;
            s.roll.view.scrollX = 0.37f;
        },
        [] (Scene& s) { s.roll.view.zoomY = 3.3f; s.roll.view.scrollY = 44.71f; s.roll.view.showGridLines = true; s.roll.view.gridOpacity = 0.8f; },
        // The scan's half-row rectangles across every band.
        [&scan] (Scene& s) { s.roll.audioScan = &scan; s.roll.view.zoomY = 8.7f; s.roll.view.scrollY = 48.37f; },
        [] (Scene& s) { s.roll.view.zoomY = 4.9f; s.roll.view.scrollY = 42.13f; s.roll.view.scrollX = 0.71f; },
        // Stopped, nothing marked: the keyboard and panels are painted in the bands.
        [] (Scene& s) { s.roll.audioScan = nullptr; s.roll.view.isPlaying = false; s.roll.currentTool = 1; s.roll.view.zoomY = 5.3f; s.roll.view.scrollY = 46.1f; },
        [] (Scene& s) { s.roll.settings.scaleHighlight = true; s.roll.view.zoomY = 9.7f; s.roll.view.scrollY = 52.66f; },
    };

    scene.render (true);
    ASSERT_EQ (scene.roll.getPaintCache().workers->getNumWorkers(), 7);

    for (size_t v = 0; v < std::size (views); ++v)
    {
        views[v] (scene);
        scene.roll.paintLayersInBands = false;
        const auto oneThread = scene.render (true);
        scene.roll.getPaintCache().layersValid = false; // nothing moved: redraw all the same
        scene.roll.paintLayersInBands = true;
        const auto banded = scene.render (true);
        const auto direct = scene.render (false);

        const auto d1 = compare (banded, oneThread);
        const auto d2 = compare (banded, direct);
        EXPECT_EQ (d1.count, 0) << "view " << v << ": " << d1.first;
        EXPECT_EQ (d2.count, 0) << "view " << v << ": " << d2.first;
    }

    // Views scrolled and zoomed by odd amounts put band edges across
    // rectangles with fractional sides everywhere.
    juce::Random views2 (5);
    scene.roll.currentTool = 0;

    for (int v = 0; v < 24; ++v)
    {
        scene.roll.view.scrollX = views2.nextFloat() * 3.0f;
        scene.roll.view.scrollY = 40.0f + views2.nextFloat() * 10.0f;
        scene.roll.view.zoomY = 3.0f + views2.nextFloat() * 6.0f;
        scene.roll.audioScan = v % 2 == 0 ? &scan : nullptr;
        scene.roll.view.isPlaying = v % 4 == 1;
        scene.roll.paintLayersInBands = true;
        const auto banded = scene.render (true);
        const auto direct = scene.render (false);
        const auto d = compare (banded, direct);
        EXPECT_EQ (d.count, 0) << "odd view " << v << ": " << d.first;
    }

    scene.roll.audioScan = nullptr;
}

// Scrolls by whole pixels, then compares what the cached image shows with a
// paint of every layer.
LevelDifference scrolledAgainstWholePaint (Scene& scene, float dx, float dy)
{
    scene.roll.view.scrollX += dx / scene.roll.getPixelsPerBeat();
    scene.roll.view.scrollY += dy / scene.roll.getRowHeight();
    const auto cached = scene.render (true);
    return compareLevels (cached, scene.render (false));
}

// A scroll by whole pixels moves the layer image and paints only what it
// uncovers: after any run of such scrolls the roll shows what a paint of
// every layer shows.
TEST (RollPaintCache, WholePixelScrollsShowWhatAWholePaintShows)
{
    // On one thread, where the image is moved (more threads paint it whole).
    const rolltest::PaintThreads oneThread ("1");

    struct View
    {
        const char* what;
        std::function<void (Scene&)> setup;
    };

    const View views[] = {
        { "playing", [] (Scene&) {} },
        { "stopped: keyboard and panels in the image", [] (Scene& s) { s.roll.view.isPlaying = false; s.roll.outputEnabled = &s.output; } },
        { "lanes open", [] (Scene& s) { s.roll.view.lanesVisible = true; s.roll.view.activeLane = 2; } },
        { "scale shown, start bar", [] (Scene& s) { s.roll.settings.scaleHighlight = true; s.roll.settings.scaleRoot = 2; s.roll.settings.startAtBar = 2.5; } },
        { "zoomed in, current note", [] (Scene& s) { s.roll.view.zoomX = 5.3f; s.roll.view.zoomY = 9.1f; s.roll.currentNoteId = 3; s.roll.currentTool = 0; } },
    };

    // Steps in whole pixels: small and large, one axis and both, there and back.
    const int steps[][2] = { { 5, 0 }, { 0, 5 }, { 5, 5 }, { -3, 0 }, { 0, -7 }, { 37, -11 }, { -1, 1 }, { 120, 0 },
                             { 0, 60 }, { -200, -40 }, { 1, 0 }, { 0, 1 }, { -5, -5 }, { 300, 90 } };

    for (const auto& v : views)
    {
        SCOPED_TRACE (v.what);
        Scene scene;
        juce::Random random (17);

        for (int i = 0; i < 160; ++i)
        {
            PointList points;

            if (i % 3 == 0)
                for (int p = 0; p < 6; ++p)
                    points.push_back (point (p / 5.0, random.nextDouble() * 5.0 - 2.5, -0.05, 0.4, 0.05, -0.4));

            scene.add (44 + random.nextInt (40), (i % 64) * 0.375, 0.5 + random.nextInt (8) * 0.25, points);
        }

        scene.store.addSlidePoint (3, 0.5, 0.7);
        scene.roll.view.scrollX = 2.0f;
        v.setup (scene);
        scene.render (true);

        for (size_t i = 0; i < std::size (steps); ++i)
        {
            const auto d = scrolledAgainstWholePaint (scene, (float) steps[i][0], (float) steps[i][1]);
            EXPECT_EQ (d.count, 0) << "after step " << i << ": " << d.first << ", at most " << d.worst << " levels apart";
        }
    }

}

// A plain note whose start a scroll takes far past the view's left edge,
// while its end still shows, looks as a whole paint shows it there: its
// corners are not made afresh at another place.
TEST (RollPaintCache, NotesScrolledPastTheViewsEdgeShowWhatAWholePaintShows)
{
    const rolltest::PaintThreads oneThread ("1");
    Scene scene;
    scene.roll.view.isPlaying = false;
    const int id = scene.add (71, 6.3, 9.0);
    scene.roll.view.scrollX = 0.0f;
    scene.render (true);

    const auto note = std::find_if (scene.roll.noteCache.begin(), scene.roll.noteCache.end(),
                                    [id] (const NoteData& n) { return n.id == id; });
    ASSERT_NE (note, scene.roll.noteCache.end());
    const NoteData moved = *note;

    // Where the note starts after each step: in sight, just past the
    // margin, far past it, and back.
    for (const double start : { 300.0, -70.0, -150.0, -90.0, 250.0 })
    {
        const auto d = scrolledAgainstWholePaint (scene, (float) std::round ((double) scene.roll.noteX (moved) - start), 0.0f);
        EXPECT_EQ (d.count, 0) << "start at " << start << ": " << d.first << ", at most " << d.worst << " levels apart";
    }

}

// The current note's end grip, carried by whole-pixel scrolls across the
// view (where float positions change their precision), looks as a whole
// paint shows it at every step.
TEST (RollPaintCache, EndGripsScrolledByWholePixelsShowWhatAWholePaintShows)
{
    const rolltest::PaintThreads oneThread ("1");
    Scene scene;
    scene.roll.view.isPlaying = false;
    scene.roll.currentTool = 0;
    scene.roll.view.zoomY = 7.3f;
    scene.roll.currentNoteId = scene.curved;
    scene.roll.selectedNoteIds = { scene.plain, scene.other };
    scene.roll.view.scrollX = 920.0f / scene.roll.getPixelsPerBeat();
    scene.render (true);

    for (int step = 0; step < 40; ++step)
    {
        const auto d = scrolledAgainstWholePaint (scene, -23.0f, 0.0f);
        EXPECT_EQ (d.count, 0) << "step " << step << ": " << d.first << ", at most " << d.worst << " levels apart";
    }

}

// Notes, their marks and the pitch rows, carried by whole-pixel scrolls down
// and up the view (where float positions change their precision), look as a
// whole paint shows them at every step.
TEST (RollPaintCache, NotesScrolledVerticallyShowWhatAWholePaintShows)
{
    const rolltest::PaintThreads oneThread ("1");
    Scene scene;
    scene.roll.view.isPlaying = false;
    scene.roll.outputEnabled = &scene.output;
    scene.roll.currentNoteId = scene.plain;
    scene.roll.selectedNoteIds = { scene.plain, scene.curved, scene.other };
    scene.roll.view.scrollY = 40.0f;
    scene.render (true);

    // Down the view and part of the way back.
    for (int step = 0; step < 26; ++step)
    {
        const auto d = scrolledAgainstWholePaint (scene, 0.0f, step < 20 ? 13.0f : -11.0f);
        EXPECT_EQ (d.count, 0) << "step " << step << ": " << d.first << ", at most " << d.worst << " levels apart";
    }
}

// The roll lower and further right in its window, scrolled by the wheel
// (whose steps leave the float scroll a little off whole pixels), shows at
// every step what a whole paint of it there shows: the rows, the notes'
// edges and handles, and the panels and their text drawn over the moving
// image.
TEST (RollPaintCache, WheelScrollsInItsWindowShowWhatAWholePaintShows)
{
    const rolltest::PaintThreads oneThread ("1");
    Scene scene;
    auto& roll = scene.roll;
    roll.view.isPlaying = false;
    roll.outputEnabled = &scene.output;
    roll.currentNoteId = scene.curved;
    roll.selectedNoteIds = { scene.curved, scene.plain };
    roll.view.zoomY = 4.6f;

    juce::Component window;
    const juce::Point<int> at (517, 333);
    window.setSize (at.x + rollWidth, at.y + rollHeight);
    window.addAndMakeVisible (roll);
    roll.setTopLeftPosition (at);

    const auto paintWindow = [&]
    {
        juce::Image image (juce::Image::ARGB, window.getWidth(), window.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        window.paintEntireComponent (g, false);
        return image.getClippedImage (roll.getBounds());
    };

    paintWindow();
    const float notch = 50.0f / 256.0f; // a wheel notch under X11

    for (int step = 0; step < 16; ++step)
    {
        const bool sideways = step % 4 == 1 || step % 4 == 3;
        const float amount = step % 4 < 2 ? -notch : notch;
        juce::MouseWheelDetails wheel { sideways ? amount : 0.0f, sideways ? 0.0f : amount, false, false, false };
        roll.mouseWheelMove (scene.rig.event (450.0f, 300.0f, 0), wheel);

        const auto scrolled = paintWindow();
        roll.getPaintCache().layersValid = false;
        const auto d = compareLevels (scrolled, paintWindow());
        EXPECT_EQ (d.count, 0) << "step " << step << ": " << d.first << ", at most " << d.worst << " levels apart at " << d.worstAt;
    }

    window.removeChildComponent (&roll);
}

// No band edge leaves a single whole row of a rectangle with fractional sides
// (a pitch row, a half row of the scan, the shading from the ruler to the
// lanes), which the rasteriser draws differently; none leaves the grid.
TEST (RollPaintCache, BandEdgesLeaveNoRectangleASingleRow)
{
    Scene scene;
    juce::Random random (3);

    for (int v = 0; v < 60; ++v)
    {
        scene.roll.view.scrollY = 30.0f + random.nextFloat() * 40.0f;
        scene.roll.view.zoomY = 1.0f + random.nextFloat() * 11.0f;
        scene.roll.view.lanesVisible = v % 3 == 0;
        const auto area = scene.roll.getLocalBounds();
        const auto edges = scene.roll.balancedBandEdges (area, 2 + v % 12);
        const int gridBottom = scene.roll.getHeight() - scene.roll.getLanesPanelHeight();
        const float rowH = scene.roll.getRowHeight();

        ASSERT_GE (edges.size(), 2u);
        EXPECT_EQ (edges.front(), area.getY());
        EXPECT_EQ (edges.back(), area.getBottom());

        std::vector<juce::Range<float>> rectangles { { 20.0f, (float) gridBottom } };

        for (int row = 0; row <= 128; ++row)
        {
            const float top = 20.0f + ((float) row - scene.roll.view.scrollY) * rowH;
            rectangles.push_back ({ top, top + rowH });
            rectangles.push_back ({ top, top + rowH / 2.0f });
            rectangles.push_back ({ top + rowH / 2.0f, top + rowH / 2.0f + rowH / 2.0f });
        }

        for (size_t i = 1; i + 1 < edges.size(); ++i)
        {
            const int e = edges[i];
            EXPECT_GT (e, edges[i - 1]);
            EXPECT_GE (e, 22) << "view " << v;
            EXPECT_LE (e, gridBottom - 2) << "view " << v;

            for (const auto& r : rectangles)
            {
                if (! (r.getStart() < (float) e && (float) e < r.getEnd()))
                    continue;

                const int wholeAbove = e - (int) std::ceil (r.getStart());
                const int wholeBelow = (int) std::floor (r.getEnd()) - e;
                EXPECT_NE (wholeAbove, 1) << "view " << v << ", edge " << e << " in " << r.getStart() << ".." << r.getEnd();
                EXPECT_NE (wholeBelow, 1) << "view " << v << ", edge " << e << " in " << r.getStart() << ".." << r.getEnd();
            }
        }
    }
}

// Zoom steps arriving close together are shown from the image of the view
// before them, scaled; the keyboard and header stay as a paint of that view
// shows them. Once the steps stop, the roll shows exactly what a new roll
// shows at the view they reached.
TEST (RollPaintCache, ZoomGesturesSettleToWhatAFreshRollShows)
{
    const rolltest::PaintThreads oneThread ("1");
    using Mods = juce::ModifierKeys;

    struct Gesture
    {
        const char* what;
        std::function<void (Scene&)> setup;
        std::function<void (Scene&, int step)> step;
        int steps;
    };

    const auto wheel = [] (Scene& s, float x, float y, int mods, float amount)
    {
        s.roll.mouseWheelMove (s.rig.event (x, y, mods), juce::MouseWheelDetails { 0.0f, amount, false, false, false });
    };

    const Gesture gestures[] = {
        { "Ctrl + wheel in, playing", [] (Scene&) {},
          [&] (Scene& s, int) { wheel (s, 430.0f, 250.0f, Mods::ctrlModifier, 0.4f); }, 4 },
        { "Ctrl + wheel out and in, stopped: keyboard and panels in the image",
          [] (Scene& s) { s.roll.view.isPlaying = false; s.roll.outputEnabled = &s.output; s.roll.view.zoomX = 4.0f; },
          [&] (Scene& s, int i) { wheel (s, 300.0f, 200.0f, Mods::ctrlModifier, i < 3 ? -0.5f : 0.3f); }, 5 },
        { "Alt + wheel, lanes open", [] (Scene& s) { s.roll.view.lanesVisible = true; s.roll.view.activeLane = 2; },
          [&] (Scene& s, int i) { wheel (s, 600.0f, 180.0f, Mods::altModifier, i % 2 == 0 ? 0.5f : -0.2f); }, 3 },
        { "pinch, selection shown", [] (Scene& s) { s.roll.currentTool = 2; s.roll.selectedNoteIds = { s.plain, s.curved }; },
          [] (Scene& s, int i) { s.roll.mouseMagnify (s.rig.event (500.0f, 260.0f, 0), i < 2 ? 1.25f : 0.9f); }, 4 },
    };

    for (const auto& gesture : gestures)
    {
        SCOPED_TRACE (gesture.what);
        Scene scene;
        double now = 1000.0;
        scene.roll.zoomGesture.clock = [&now] { return now; };
        gesture.setup (scene);
        scene.render (true);
        const float zoomBefore = scene.roll.view.zoomX, rowsBefore = scene.roll.view.zoomY;

        // The same view, painted by a roll that saw no gesture.
        const auto freshPaint = [&]
        {
            Scene fresh;
            gesture.setup (fresh);
            fresh.roll.view.zoomX = scene.roll.view.zoomX;
            fresh.roll.view.zoomY = scene.roll.view.zoomY;
            fresh.roll.view.scrollX = scene.roll.view.scrollX;
            fresh.roll.view.scrollY = scene.roll.view.scrollY;
            return fresh.render (true);
        };

        const int gridBottom = rollHeight - scene.roll.getLanesPanelHeight();
        const juce::Rectangle<int> header (0, 0, rollWidth, 20), keyboard (0, 20, 40, gridBottom - 20);

        for (int i = 0; i < gesture.steps; ++i)
        {
            SCOPED_TRACE ("step " + std::to_string (i));
            now += 60.0;
            gesture.step (scene, i);
            ASSERT_TRUE (scene.roll.zoomGesture.running);
            const auto frame = scene.render (true);
            const auto exact = freshPaint();

            // Every frame scales the image of the view before the gesture,
            // not the last frame.
            EXPECT_EQ (scene.roll.getPaintCache().key.zoomX, zoomBefore);
            EXPECT_EQ (scene.roll.getPaintCache().key.zoomY, rowsBefore);

            for (const auto& area : { header, keyboard })
            {
                const auto d = rolltest::compare (frame, exact, {}, area);
                EXPECT_EQ (d.count, 0) << "in " << area.toString() << ": " << d.where;
            }
        }

        // Not yet settled: the timer waits on for the rest.
        now += ZoomGesture::settleMs - 20.0;
        scene.roll.settleZoomGesture();
        EXPECT_TRUE (scene.roll.zoomGesture.running);

        now += 20.0;
        scene.roll.settleZoomGesture();
        EXPECT_FALSE (scene.roll.zoomGesture.running);
        EXPECT_NE (scene.roll.view.zoomX * scene.roll.view.zoomY, zoomBefore * rowsBefore) << "the gesture zoomed nothing";

        const auto settled = scene.render (true);
        const auto exact = freshPaint();
        const auto d = compare (settled, exact);
        EXPECT_EQ (d.count, 0) << d.first;

        // And every paint after it.
        const auto again = compare (scene.render (true), exact);
        EXPECT_EQ (again.count, 0) << again.first;
        scene.roll.zoomGesture.settleTimer.stopTimer();
    }
}

//==============================================================================
namespace
{
// Every kind of note the roll draws, crowded and crossing: plain, bent with
// bezier handles, ghost, custom-coloured (flat and shaded), carrying lane
// points, and plain and bent notes wider than the view.
struct EveryKindOfNote
{
    explicit EveryKindOfNote (const char* paintThreads) : threads (paintThreads)
    {
        ThemeManager::get().setCurrentIndex (0);
        roll.view.scrollY = 50.0f;
        roll.view.isPlaying = false;
        roll.currentTool = 0;
    }

    ~EveryKindOfNote() { ThemeManager::get().setCurrentIndex (0); }

    int add (int pitch, double start, double length, const PointList& points = {}) { return rig.addNote (pitch, start, length, points); }

    // The fixed scene, then count more notes of every kind at random.
    void fill (int count, juce::int64 seed)
    {
        const PointList bent { point (0.0, 0.0, 0.0, 0.0, 0.1, 0.5), point (0.4, 2.3, -0.1, -0.4, 0.1, 0.4),
                               point (0.8, -1.2, -0.05, 0.3, 0.05, -0.3), point (1.0, 0.5) };
        add (70, 1.0, 2.0);
        add (66, 4.0, 3.0, bent);
        const int ghostPlain = add (64, 10.0, 1.0);
        const int ghostBent = add (61, 2.5, 1.5, { point (0.0, 0.0), point (0.5, 1.0, -0.1, 0.3, 0.1, -0.3), point (1.0, 0.0) });
        const int flat = add (68, 8.0, 2.0);
        const int shaded = add (59, 6.25, 3.0);
        const int colouredBent = add (73, 3.0, 2.5, bent);
        const int lanes = add (63, 12.0, 2.0, bent);
        const int lanesPlain = add (57, 14.0, 1.5);
        add (67, 0.37, 45.0); // wider than the view
        add (55, 0.6, 41.0, { point (0.0, 0.0), point (0.3, 1.5, -0.02, 0.4, 0.02, -0.4), point (0.7, -1.0), point (1.0, 0.0) });

        store.setNoteGhost (ghostPlain, true);
        store.setNoteGhost (ghostBent, true);
        store.setNoteColours (flat, 0xFF22AA44u, 0xFF22AA44u);
        store.setNoteColours (shaded, 0xFF3366CCu, 0xFF9070A0u);
        store.setNoteColours (colouredBent, 0xFFE0A030u, 0xFF802060u);

        for (const int id : { lanes, lanesPlain })
        {
            store.addPressurePoint (id, 0.0, 0.2);
            store.addPressurePoint (id, 1.0, 0.8);
            store.addPanPoint (id, 0.0, 0.5);
            store.addPanPoint (id, 0.6, 0.1);
            store.addSlidePoint (id, 0.2, 0.9);
            store.addSlidePoint (id, 1.0, 0.3);
        }

        juce::Random random (seed);

        for (int i = 0; i < count; ++i)
        {
            const int kind = i % 6;
            PointList points;

            if (kind == 1 || kind == 3 || kind == 5)
                for (int p = 0; p < 5; ++p)
                    points.push_back (point (p / 4.0, random.nextDouble() * 4.0 - 2.0, -0.05, 0.3 * random.nextDouble(),
                                             0.05, -0.3 * random.nextDouble()));

            const double length = kind == 5 && i % 4 == 1 ? 30.0 + random.nextInt (20) : 0.5 + random.nextInt (10) * 0.25;
            const int id = add (48 + random.nextInt (30), random.nextInt (96) * 0.25 + 0.125 * random.nextInt (2), length, points);

            if (kind == 2)
                store.setNoteGhost (id, true);
            else if (kind == 3)
                store.setNoteColours (id, 0xFF000000u | (juce::uint32) random.nextInt (0xFFFFFF),
                                      0xFF000000u | (juce::uint32) random.nextInt (0xFFFFFF));

            if (kind == 4 || kind == 5)
            {
                store.addPressurePoint (id, 0.0, random.nextDouble());
                store.addPressurePoint (id, 1.0, random.nextDouble());
                store.addSlidePoint (id, 0.3, random.nextDouble());
                store.addSlidePoint (id, 0.8, random.nextDouble());
            }
        }

        roll.refreshNotesFromStore();
    }

    static juce::Image paint (PianoRollEditor& r)
    {
        juce::Image image (juce::Image::ARGB, r.getWidth(), r.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        r.paintEntireComponent (g, false);
        return image;
    }

    juce::Image paint() { return paint (roll); }

    // A roll made now over the same notes, at this view, painted once.
    juce::Image freshPaint()
    {
        rolltest::RollRig fresh (store);
        auto& v = fresh.roll.view;
        v.zoomX = roll.view.zoomX;
        v.zoomY = roll.view.zoomY;
        v.scrollX = roll.view.scrollX;
        v.scrollY = roll.view.scrollY;
        v.totalBeats = roll.view.totalBeats;
        v.isPlaying = roll.view.isPlaying.load();
        v.playPositionBeats = roll.view.playPositionBeats.load();
        v.activeLane = roll.view.activeLane;
        v.lanesVisible = roll.view.lanesVisible;
        fresh.roll.currentTool = roll.currentTool;
        fresh.roll.currentNoteId = roll.currentNoteId;
        fresh.roll.selectedNoteIds = roll.selectedNoteIds;
        fresh.roll.selectedPoints = roll.selectedPoints;
        return paint (fresh.roll);
    }

    void scrollByPixels (int dx, int dy)
    {
        roll.view.scrollX += (float) dx / roll.getPixelsPerBeat();
        roll.view.scrollY += (float) dy / roll.getRowHeight();
    }

    // A notch of the wheel under X11, with the given modifier keys. A zoom
    // notch is let settle, as it does once the wheel stops: frames within a
    // gesture are scaled, not exact.
    void wheel (bool sideways, bool back, int mods, juce::Point<float> at)
    {
        const float notch = (back ? -50.0f : 50.0f) / 256.0f;
        const juce::MouseWheelDetails details { sideways ? notch : 0.0f, sideways ? 0.0f : notch, false, false, false };
        roll.zoomGesture.clock = [this] { return clockMs; };
        roll.mouseWheelMove (rig.event (at.x, at.y, mods), details);

        if (roll.zoomGesture.running)
        {
            clockMs += ZoomGesture::settleMs;
            roll.settleZoomGesture();
        }
    }

    double clockMs = 0.0;

    const rolltest::PaintThreads threads;
    rolltest::RollRig rig;
    NoteStore& store = rig.store;
    PianoRollEditor& roll = rig.roll;
};

std::string describe (const LevelDifference& d)
{
    return std::to_string (d.count) + " pixels differ, up to " + std::to_string (d.worst) + " levels (at " + d.worstAt + "); first "
           + d.first;
}

const char* const paintThreadCounts[] = { "1", "8" };
} // namespace

// The musician's scrolls, whole pixels at a time with a paint after each:
// the moved image shows what a roll made at that view shows.
TEST (RollPaintCache, MovedImagesEqualAFreshRollsPaint)
{
    const int steps[][2] = { { 5, 0 }, { 0, 5 }, { 7, 3 }, { -3, 0 }, { 0, -7 }, { 37, -11 }, { -1, 1 }, { 120, 0 } };

    for (const auto* threads : paintThreadCounts)
    {
        SCOPED_TRACE (std::string ("paint threads ") + threads);
        EveryKindOfNote scene (threads);
        scene.fill (0, 1);
        scene.paint();

        for (size_t i = 0; i < std::size (steps); ++i)
        {
            scene.scrollByPixels (steps[i][0], steps[i][1]);
            const auto d = compareLevels (scene.paint(), scene.freshPaint());
            EXPECT_EQ (d.count, 0) << "after step " << i << ": " << describe (d);
        }

        // Zoom steps of the wheel around the mouse, there and back.
        for (int i = 0; i < 6; ++i)
        {
            scene.wheel (false, i >= 3, rolltest::Mods::ctrlModifier, { 500.0f, 300.0f });
            const auto d = compareLevels (scene.paint(), scene.freshPaint());
            EXPECT_EQ (d.count, 0) << "after zoom step " << i << ": " << describe (d);
        }
    }
}

// Seeded runs of whole-pixel scrolls, wheel scrolls and zoom steps, with
// notes selected, points marked and a lane shown in some: at every step the
// roll shows what a roll made at that view shows.
TEST (RollPaintCache, ScrollsWheelsAndZoomsEqualAFreshRollsPaint)
{
    for (const auto* threads : paintThreadCounts)
    {
        for (const juce::int64 seed : { 3, 29, 71 })
        {
            SCOPED_TRACE (std::string ("paint threads ") + threads + ", seed " + std::to_string (seed));
            EveryKindOfNote scene (threads);
            scene.fill (60, seed);
            juce::Random random (seed);

            if (seed == 29)
            {
                const auto& notes = scene.roll.noteCache;
                scene.roll.currentNoteId = notes[1].id;
                scene.roll.selectedNoteIds = { notes[1].id, notes[5].id, notes[0].id, notes[14].id };
                scene.roll.selectedPoints = { { notes[1].id, 2 } };
            }
            else if (seed == 71)
            {
                scene.roll.view.activeLane = 2;
                scene.roll.currentTool = 1;
            }

            scene.paint();
            int apart = 0;

            for (int step = 0; step < 14; ++step)
            {
                const juce::Point<float> mouse (60.0f + random.nextFloat() * 980.0f, 30.0f + random.nextFloat() * 600.0f);
                std::string what;

                switch (random.nextInt (5))
                {
                    case 0:
                    case 1:
                    {
                        const int dx = random.nextInt (301) - 150, dy = random.nextInt (121) - 60;
                        scene.scrollByPixels (dx, dy);
                        what = "scroll by (" + std::to_string (dx) + ", " + std::to_string (dy) + ")";
                        break;
                    }
                    case 2:
                    {
                        const bool sideways = random.nextBool(), back = random.nextBool();
                        scene.wheel (sideways, back, 0, mouse);
                        what = std::string ("wheel ") + (sideways ? "sideways" : "up or down");
                        break;
                    }
                    case 3:
                        scene.wheel (false, random.nextBool(), rolltest::Mods::ctrlModifier, mouse);
                        what = "zoom along time";
                        break;
                    default:
                        scene.wheel (false, random.nextBool(), rolltest::Mods::altModifier, mouse);
                        what = "zoom along pitch";
                        break;
                }

                // A level apart on a few pixels at most, where the strips a
                // step uncovers are drawn.
                const auto d = compareLevels (scene.paint(), scene.freshPaint());
                EXPECT_LE (d.worst, 1) << "step " << step << ", " << what << ": " << describe (d);
                EXPECT_LE (d.count, 4) << "step " << step << ", " << what << ": " << describe (d);
                apart += d.count;
            }

            RecordProperty (std::string ("pixelsApart") + threads + "_" + std::to_string (seed), apart);
        }
    }
}

// With the layer image and the kept shapes off, every layer is drawn afresh,
// the notes from shapes made for the paint as kept ones are made: the
// cached paint's pixels along the same runs of views, but for a level where
// a moved image's strips were drawn.
TEST (RollPaintCache, PaintsWithoutImageOrKeptShapesStayCloseToCachedPaints)
{
    for (const auto* threads : paintThreadCounts)
    {
        SCOPED_TRACE (std::string ("paint threads ") + threads);
        EveryKindOfNote scene (threads);
        scene.fill (60, 3);
        juce::Random random (8);
        int worst = 0;

        for (int step = 0; step < 16; ++step)
        {
            const auto cached = scene.paint();
            scene.roll.cachePaintLayers = false;
            scene.roll.keepNoteShapes = false;
            const auto direct = scene.paint();
            scene.roll.cachePaintLayers = true;
            scene.roll.keepNoteShapes = true;

            const auto d = compareLevels (cached, direct);
            EXPECT_LE (d.worst, 1) << "step " << step << ": " << describe (d);
            worst = juce::jmax (worst, d.worst);

            if (step % 3 == 2)
                scene.wheel (false, random.nextBool(), step % 2 == 0 ? rolltest::Mods::ctrlModifier : rolltest::Mods::altModifier, { 480.0f, 330.0f });
            else
                scene.scrollByPixels (random.nextInt (201) - 100, random.nextInt (81) - 40);
        }

        RecordProperty (std::string ("worstLevels") + threads, worst);
    }
}
