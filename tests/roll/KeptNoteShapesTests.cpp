// Notes keep their shapes between paints, placed at a whole pixel. What they
// draw must equal shapes made afresh at every paint,
// follow every change of the notes, and be reused by whole-pixel scrolls.
#include "core/NoteStore.h"
#include "core/ThemeManager.h"
#include "roll/paint/NoteDrawing.h"
#include "roll/paint/PaintCache.h"
#include "roll/PianoRollEditor.h"
#include "ImageDifference.h"
#include "RollRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace
{
using rolltest::compare;
using rolltest::point;

// One paint thread unless told: every shape is made and kept by the
// test's own thread.
struct Scene : rolltest::PaintThreads
{
    explicit Scene (const char* paintThreads = "1") : PaintThreads (paintThreads)
    {
        ThemeManager::get().setCurrentIndex (0);
        roll.setSize (1000, 650);
        roll.view.scrollY = 50.0f;
        roll.currentTool = 1;
    }

    // Crowded, crossing bent notes with handles, a few plain ones, custom
    // colours and a ghost.
    void fill (int count, juce::uint32 seed = 7)
    {
        juce::Random random ((juce::int64) seed);

        for (int i = 0; i < count; ++i)
        {
            PointList points;

            if (i % 4 != 3)
                for (int p = 0; p < 6; ++p)
                    points.push_back (point (p / 5.0, random.nextDouble() * 4.0 - 2.0, -0.05, 0.3, 0.05, -0.3));

            ids.push_back (rig.addNote (60 + random.nextInt (20), (i % 40) * 0.5, 0.5 + random.nextInt (10) * 0.25, points));
        }

        store.setNoteColours (ids[4], 0xFF3366CCu, 0xFF9070A0u);
        store.setNoteGhost (ids[8], true);
        roll.refreshNotesFromStore();
    }

    juce::Image render (bool keep, bool throughLayerImage = false)
    {
        roll.keepNoteShapes = keep;
        roll.cachePaintLayers = throughLayerImage;

        if (throughLayerImage)
            roll.getPaintCache().layersValid = false;

        juce::Image image (juce::Image::ARGB, roll.getWidth(), roll.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        roll.paintEntireComponent (g, false);
        roll.keepNoteShapes = true;
        roll.cachePaintLayers = true;
        return image;
    }

    size_t keptCount()
    {
        size_t count = 0;

        for (const auto& entry : roll.getPaintCache().keptShapes)
            for (const auto& kept : entry.second)
                count += kept != nullptr && kept->made ? 1u : 0u;

        return count;
    }

    rolltest::RollRig rig;
    NoteStore& store = rig.store;
    PianoRollEditor& roll = rig.roll;
    std::vector<int> ids;
};

// Shapes not kept are made for each paint as kept ones are, from the same
// key in the same coordinates: the very same pixels.
constexpr int maxLevels = 0;

} // namespace

TEST (KeptNoteShapes, DrawWithinTwoLevelsOfShapesStrokedAtEachPaint)
{
    struct View
    {
        const char* what;
        std::function<void (Scene&)> set;
        bool throughLayerImage = false;
    };

    const View views[] = {
        { "as opened", [] (Scene&) {} },
        { "zoomed in along time", [] (Scene& s) { s.roll.view.zoomX = 5.3f; s.roll.view.scrollX = 1.37f; } },
        { "zoomed out along time", [] (Scene& s) { s.roll.view.zoomX = 1.0f; } },
        { "one wheel step", [] (Scene& s) { s.roll.zoomHorizontallyAround (520.0f, s.roll.view.zoomX * 1.3f); } },
        { "tall rows, odd scroll", [] (Scene& s) { s.roll.view.zoomY = 8.7f; s.roll.view.scrollY = 57.31f; s.roll.view.scrollX = 0.113f; } },
        { "short rows", [] (Scene& s) { s.roll.view.zoomY = 2.2f; s.roll.view.scrollY = 40.0f; } },
        { "thick notes", [] (Scene& s) { s.roll.view.noteThickness = 0.95f; } },
        { "thin notes", [] (Scene& s) { s.roll.view.noteThickness = 0.08f; } },
        { "no thickness", [] (Scene& s) { s.roll.view.noteThickness = 0.0f; } },
        { "selected and current notes", [] (Scene& s)
          {
              s.roll.selectedNoteIds = { s.ids[0], s.ids[4], s.ids[8], s.ids[9] };
              s.roll.currentNoteId = s.ids[1];
              s.roll.selectedPoints = { { s.ids[1], 2 } };
              s.roll.currentTool = 0;
          } },
        { "lanes open", [] (Scene& s) { s.roll.view.lanesVisible = true; s.roll.view.activeLane = 2; } },
        { "through the layer image", [] (Scene& s) { s.roll.view.scrollX = 0.71f; s.roll.selectedNoteIds = { s.ids[2] }; }, true },
        { "another theme", [] (Scene&) { ThemeManager::get().setCurrentIndex (6); } },
    };

    int worst = 0;

    for (const auto& v : views)
    {
        SCOPED_TRACE (v.what);
        Scene scene;
        scene.fill (90);
        v.set (scene);

        const auto stroked = scene.render (false, v.throughLayerImage);

        // The first paint of a view makes its shapes for itself, the second
        // keeps them: both give the very same pixels.
        const auto first = scene.render (true, v.throughLayerImage);
        EXPECT_EQ (scene.keptCount(), 0u);
        const auto kept = scene.render (true, v.throughLayerImage);
        const auto same = compare (first, kept);
        EXPECT_EQ (same.count, 0) << same.where;

        // Shapes were kept at all, so the comparison shows something.
        EXPECT_GT (scene.keptCount(), 20u);
        const auto d = compare (kept, stroked);
        EXPECT_LE (d.worst, maxLevels) << d.count << " pixels differ, the most at " << d.where;
        worst = juce::jmax (worst, d.worst);

        // A second paint from the kept shapes gives the same pixels.
        const auto again = compare (scene.render (true, v.throughLayerImage), kept);
        EXPECT_EQ (again.count, 0) << again.where;
    }

    ThemeManager::get().setCurrentIndex (0);
    RecordProperty ("worstChannelDifference", worst);
}

TEST (KeptNoteShapes, WholePixelScrollsReuseShapesAndPixels)
{
    // 30 pixels a beat: half a beat is 15 whole pixels. The note layer alone
    // over a flat background.
    Scene scene;
    const int id = scene.rig.addNote (66, 6.0, 3.0, { point (0.0, 0.0, 0.0, 0.0, 0.1, 0.5), point (0.4, 2.3, -0.1, -0.4, 0.1, 0.4),
                                                      point (0.8, -1.2), point (1.0, 0.5) });
    ASSERT_EQ (scene.roll.getPixelsPerBeat(), 30.0f);

    auto paintNotes = [&scene] (float scrollX)
    {
        scene.roll.view.scrollX = scrollX;
        juce::Image image (juce::Image::RGB, scene.roll.getWidth(), scene.roll.getHeight(), false, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xFF202830u));
        scene.roll.paintNotes (g);
        return image;
    };

    const auto before = paintNotes (0.25f);
    const auto& slots = scene.roll.getPaintCache().keptShapes.at (id);
    const auto* kept = slots[0].get();
    ASSERT_NE (kept, nullptr);

    const auto after = paintNotes (0.75f);
    EXPECT_TRUE (slots[0].get() == kept && slots[1] == nullptr) << "the scroll made the shapes again";

    // The note with its shadows, strokes, dots and label, 15 pixels further left.
    const juce::Rectangle<int> around (150, 20, 160, 560);
    const auto d = compare (after, before, { 15, 0 }, around);
    EXPECT_EQ (d.count, 0) << d.where;
    EXPECT_GT (compare (after, before, {}, around).count, 1000) << "nothing moved";

    // A scroll by a fraction of a pixel makes them anew.
    paintNotes (0.75f + 1.0f / 90.0f);
    ASSERT_TRUE (slots[0] != nullptr && slots[1] != nullptr);
    EXPECT_FALSE (slots[0]->key == slots[1]->key);
}

// Painting in bands on many threads keeps shapes too: a scroll by whole
// pixels moves the image and paints only what it uncovers, where it used to
// paint every band afresh (several times slower than one thread's strips).
TEST (KeptNoteShapes, ManyPaintThreadsMoveTheImageOnScrolls)
{
    Scene scene ("8");
    scene.fill (120);

    auto paint = [&scene]
    {
        juce::Image image (juce::Image::RGB, scene.roll.getWidth(), scene.roll.getHeight(), false, juce::SoftwareImageType());
        juce::Graphics g (image);
        scene.roll.paintEntireComponent (g, false);
        return image;
    };

    paint();
    scene.roll.getPaintCache().layersValid = false; // shapes are kept from their second drawing
    paint();
    ASSERT_GT (scene.keptCount(), 0u) << "no shapes kept on eight paint threads";

    for (const auto& step : { juce::Point<float> (0.5f, 0.0f), juce::Point<float> (0.0f, 3.0f), juce::Point<float> (-0.25f, -2.0f) })
    {
        auto& cache = scene.roll.getPaintCache();
        cache.viewsScrolled = 0.0;
        scene.roll.view.scrollX += step.x; // 30 pixels a beat: whole pixels
        scene.roll.view.scrollY += step.y;
        const auto moved = paint();
        EXPECT_GT (cache.viewsScrolled, 0.0) << "the image was painted afresh, not moved";

        cache.layersValid = false;
        const auto d = compare (moved, paint());
        EXPECT_EQ (d.count, 0) << d.where;
    }
}

TEST (KeptNoteShapes, ChangesToTheNotesShow)
{
    // Each change made to the roll's copy of the notes, or to what the
    // shapes read, shows at the next paint as shapes stroked afresh show it.
    struct Change
    {
        const char* what;
        std::function<void (Scene&)> change;
    };

    auto first = [] (Scene& s) -> NoteData& { return s.roll.noteCache.front(); };

    const Change changes[] = {
        { "pitch point moved in the copy", [&] (Scene& s) { first (s).pitchPoints[2].pitchOffset += 1.5; } },
        { "handle pulled in the copy", [&] (Scene& s) { first (s).pitchPoints[1].handleOutY = 2.0; } },
        { "length changed in the copy", [&] (Scene& s) { first (s).lengthBeats += 0.75; } },
        { "start moved by a whole number of pixels", [&] (Scene& s) { first (s).startBeat += 0.5; } },
        { "moved a row", [&] (Scene& s) { first (s).noteNumber += 1; } },
        { "point added in the store", [] (Scene& s) { s.store.addPitchPoint (s.ids[0], 0.3, 1.5); s.roll.refreshNotesFromStore(); } },
        { "note thickness", [] (Scene& s) { s.roll.view.noteThickness = 0.7f; } },
        { "row height", [] (Scene& s) { s.roll.view.zoomY = 6.4f; } },
        { "width of the roll", [] (Scene& s) { s.roll.setSize (1200, 650); } },
    };

    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.what);
        Scene scene;
        scene.rig.addNote (70, 1.0, 2.0, { point (0.0, 0.0), point (0.3, 1.0, -0.1, 0.2, 0.1, -0.2), point (0.6, -1.0), point (1.0, 0.5) });
        scene.ids.push_back (scene.roll.noteCache.front().id);
        const auto before = scene.render (true);

        c.change (scene);
        scene.render (true);
        const auto kept = scene.render (true);
        const auto stroked = scene.render (false);

        EXPECT_GT (compare (before, stroked).count, 0) << "the change is not visible";
        const auto d = compare (kept, stroked);
        EXPECT_LE (d.worst, maxLevels) << d.count << " pixels differ, the most at " << d.where;
    }
}

TEST (KeptNoteShapes, LongNotesAndGoneNotesKeepNothing)
{
    Scene scene;
    const PointList points { point (0.0, 0.0), point (0.5, 1.0), point (1.0, -1.0) };

    // Many views long (the timeline grows with it; zoomed in all the way):
    // sampled near the view only, as before.
    const int longId = scene.rig.addNote (66, 0.5, 200000.0, points);
    const int shortId = scene.rig.addNote (62, 0.6, 0.01, points);
    const int plainId = scene.rig.addNote (58, 0.6, 0.02);
    scene.roll.view.zoomX = 8.0f;
    scene.render (true);
    const auto kept = scene.render (true);
    ASSERT_GT (scene.roll.noteWidth (scene.rig.note (longId)), 6.0f * 1000.0f);
    EXPECT_EQ (scene.roll.getPaintCache().keptShapes.count (longId), 0u);
    EXPECT_EQ (scene.roll.getPaintCache().keptShapes.count (shortId), 1u);
    EXPECT_EQ (scene.roll.getPaintCache().keptBars.count (plainId), 1u);
    EXPECT_LE (compare (kept, scene.render (false)).worst, maxLevels);

    // Shapes of notes gone from the roll go after a while.
    scene.store.deleteNote (shortId);
    scene.store.deleteNote (plainId);
    scene.roll.refreshNotesFromStore();

    for (int i = 0; i < 40; ++i)
    {
        scene.roll.view.scrollX = (float) (i % 2) * 0.01f;
        scene.render (true);
    }

    EXPECT_TRUE (scene.roll.getPaintCache().keptShapes.empty());
    EXPECT_TRUE (scene.roll.getPaintCache().keptBars.empty());
}

TEST (KeptNoteShapes, CrowdsKeepABoundedNumber)
{
    // More bent notes on screen than are kept: the rest are stroked at each
    // paint, and every one still shows.
    Scene scene;
    const PointList points { point (0.0, 0.0), point (0.5, 0.6), point (1.0, -0.4) };
    NoteList notes;

    for (int i = 0; i < 1200; ++i)
    {
        NoteData n;
        n.noteNumber = 60 + i % 20;
        n.startBeat = (i / 20) * 0.5;
        n.lengthBeats = 0.5;
        n.pitchPoints = points;
        notes.push_back (n);
    }

    for (const auto& n : notes)
        scene.store.addNote (n);

    scene.roll.refreshNotesFromStore();
    scene.render (true);
    const auto kept = scene.render (true);
    EXPECT_GT (scene.keptCount(), 500u);
    EXPECT_LE (scene.keptCount(), 1024u);
    EXPECT_LE (compare (kept, scene.render (false)).worst, maxLevels);
}

// The buttons' and panels' rounded rectangles drawn from kept tables give
// the framework's own pixels, filled and outlined, at any later paint; moved
// by whole pixels (a roll placed lower in its window, where the panels are
// drawn over the moving image), the very same pixels moved, as the image
// of the stopped roll shows them.
TEST (KeptNoteShapes, RoundedRectanglesFromKeptTablesMatchTheFrameworks)
{
    struct Case
    {
        juce::Rectangle<float> r;
        float corner, width; // width 0: filled
    };

    const Case cases[] = {
        { { 797.0f, 23.0f, 22.0f, 18.0f }, 3.0f, 0.0f },   { { 797.0f, 23.0f, 22.0f, 18.0f }, 3.0f, 1.0f },
        { { 847.0f, 67.0f, 50.0f, 20.0f }, 3.0f, 0.5f },   { { 612.5f, 401.25f, 260.0f, 150.0f }, 8.0f, 0.0f },
        { { 612.5f, 401.25f, 260.0f, 150.0f }, 8.0f, 1.0f }, { { 100.3f, 90.7f, 16.0f, 18.0f }, 3.0f, 1.5f },
        { { 46.0f, 500.0f, 18.0f, 20.0f }, 4.0f, 0.0f },
    };

    // A colour, and gradients as notes' bodies take them: straight down,
    // opaque and translucent (filled row by row), and one at a slant.
    const std::function<void (juce::Graphics&, juce::Rectangle<float>)> fills[] = {
        [] (juce::Graphics& g, juce::Rectangle<float>) { g.setColour (juce::Colour (0xC0F472B6u)); },
        [] (juce::Graphics& g, juce::Rectangle<float> r)
        { g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF8B5CF6u), r.getX(), r.getY(), juce::Colour (0xFF22D3EEu), r.getX(), r.getBottom(), false)); },
        [] (juce::Graphics& g, juce::Rectangle<float> r)
        { g.setGradientFill (juce::ColourGradient (juce::Colour (0xB08B5CF6u), r.getX(), r.getY() + 2.5f, juce::Colour (0x6022D3EEu), r.getX(), r.getBottom() - 3.0f, false)); },
        [] (juce::Graphics& g, juce::Rectangle<float> r)
        { g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF8B5CF6u), r.getX(), r.getY(), juce::Colour (0xFF22D3EEu), r.getRight(), r.getBottom(), false)); },
    };

    for (size_t f = 0; f < std::size (fills); ++f)
    {
        for (const auto format : { juce::Image::RGB, juce::Image::ARGB })
        {
            const auto draw = [&] (juce::Image& image, juce::Point<int> origin, KeptRoundedRects* kept)
            {
                juce::Graphics g (image);
                g.setOrigin (origin);

                for (const auto& c : cases)
                {
                    fills[f] (g, c.r);

                    if (kept == nullptr)
                        c.width > 0.0f ? g.drawRoundedRectangle (c.r, c.corner, c.width) : g.fillRoundedRectangle (c.r, c.corner);
                    else if (c.width > 0.0f)
                        notedrawing::outlineRounded (g, *kept, c.r, c.corner, c.width);
                    else
                        notedrawing::fillRounded (g, *kept, c.r, c.corner);
                }
            };

            juce::Image framework (format, 1000, 700, true, juce::SoftwareImageType());
            framework.clear (framework.getBounds(), juce::Colour (0xFF203040u));
            draw (framework, {}, nullptr);
            KeptRoundedRects kept;

            for (const juce::Point<int> origin : { juce::Point<int>(), juce::Point<int> (0, 40), juce::Point<int> (13, 7), juce::Point<int>() })
            {
                juce::Image fromTables (format, 1013, 740, true, juce::SoftwareImageType());
                fromTables.clear (fromTables.getBounds(), juce::Colour (0xFF203040u));
                draw (fromTables, origin, &kept);
                EXPECT_EQ (compare (framework, fromTables, origin).count, 0) << "fill " << f << (format == juce::Image::RGB ? ", RGB" : ", ARGB") << ", origin " << origin.toString();
            }
        }
    }
}

// Dot cells (and the roll's image, which has no alpha) blended straight into
// the pixels give what drawImage gives, under any clip of rectangles:
// touching pieces, gaps, single-pixel columns, a cell half outside, into an
// image with and without alpha.
TEST (KeptNoteShapes, DotCellsBlendAsDrawImageDoes)
{
    juce::Image atlas (juce::Image::ARGB, 60, 60, true, juce::SoftwareImageType());
    juce::Random random (11);

    // A third of the pixels clear, as most of a dot's cell and of the grid's speckle tile are.
    for (int y = 0; y < atlas.getHeight(); ++y)
        for (int x = 0; x < atlas.getWidth(); ++x)
            atlas.setPixelAt (x, y, (x + 2 * y) % 3 == 0 ? juce::Colours::transparentBlack
                                                         : juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                                                         (juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256)));

    const std::vector<std::vector<juce::Rectangle<int>>> clips {
        { { 0, 0, 200, 120 } },
        { { 10, 10, 25, 40 }, { 35, 10, 30, 40 } },                       // touching side by side
        { { 10, 10, 12, 40 }, { 24, 10, 1, 40 }, { 27, 5, 30, 20 } },    // gaps, a single column
        { { 0, 0, 40, 30 }, { 0, 30, 60, 30 } },                          // stacked
        { { 190, 100, 10, 20 } },                                         // the cell half outside the image
    };
    const juce::Point<int> places[] = { { 14, 12 }, { 20, 25 }, { 185, 105 }, { 0, 0 } };
    const juce::Image sources[] = { atlas, atlas.convertedToFormat (juce::Image::RGB) };

    for (const auto& source : sources)
    {
        for (const auto format : { juce::Image::RGB, juce::Image::ARGB })
        {
            for (size_t c = 0; c < clips.size(); ++c)
            {
                juce::Image framework (format, 200, 120, true, juce::SoftwareImageType());
                framework.clear (framework.getBounds(), juce::Colour (0xFF203040u));
                juce::Image direct = framework.createCopy();
                juce::RectangleList<int> clip;

                for (const auto& r : clips[c])
                    clip.addWithoutMerging (r);

                for (const auto& at : places)
                {
                    juce::Graphics a (framework), b (direct);
                    a.reduceClipRegion (clip);
                    b.reduceClipRegion (clip);
                    a.setOpacity (1.0f);
                    b.setOpacity (1.0f);
                    a.drawImage (source, at.x, at.y, 20, 20, 20, 40, 20, 20);
                    auto* renderer = notedrawing::keptShapeRenderer (b);
                    ASSERT_NE (renderer, nullptr);
                    ASSERT_TRUE (notedrawing::blendImage (*renderer, source, { 20, 40, 20, 20 }, at));
                }

                EXPECT_EQ (compare (framework, direct).count, 0) << "clip " << c << (format == juce::Image::RGB ? ", RGB" : ", ARGB")
                                                                 << (source.getFormat() == juce::Image::RGB ? ", from RGB" : ", from ARGB");
            }
        }
    }
}

// The grid's opaque rows and blocks, filled with their middles set a row at
// a time, give the framework's pixels: edges cutting pixels at any fraction,
// whole-pixel edges, rectangles under a pixel wide or tall, partly outside,
// across clips of several rectangles, moved by an origin, in grey and in
// colour, into images with and without alpha.
TEST (KeptNoteShapes, OpaqueRectanglesFillAsTheFrameworksDo)
{
    const std::vector<std::vector<juce::Rectangle<int>>> clips {
        { { 0, 0, 200, 120 } },
        { { 10, 10, 25, 40 }, { 35, 10, 30, 40 } },
        { { 10, 10, 12, 40 }, { 24, 10, 1, 40 }, { 27, 5, 30, 20 } },
        { { 0, 0, 40, 30 }, { 0, 30, 60, 30 }, { 70, 31, 100, 1 } },
    };

    juce::Random random (5);
    std::vector<juce::Rectangle<float>> rects { { 12.0f, 8.0f, 40.0f, 20.0f },  { 12.3f, 8.6f, 40.2f, 20.9f }, { 30.5f, 6.25f, 0.5f, 30.0f },
                                                { 20.0f, 29.7f, 50.0f, 0.4f },  { 33.0f, 12.0f, 1.0f, 30.5f },  { -5.3f, -4.1f, 80.0f, 50.0f },
                                                { 150.7f, 90.2f, 80.0f, 60.0f }, { 23.2f, 28.2f, 3.0f, 3.0f } };

    for (int i = 0; i < 40; ++i)
        rects.emplace_back (random.nextFloat() * 180.0f - 10.0f, random.nextFloat() * 110.0f - 5.0f,
                            random.nextFloat() * 60.0f, random.nextFloat() * (i % 2 == 0 ? 2.0f : 40.0f));

    for (const auto format : { juce::Image::RGB, juce::Image::ARGB })
    {
        for (size_t c = 0; c < clips.size(); ++c)
        {
            for (const juce::Point<int> origin : { juce::Point<int>(), juce::Point<int> (13, -7) })
            {
                juce::Image framework (format, 200, 120, true, juce::SoftwareImageType());

                for (int y = 0; y < framework.getHeight(); ++y)
                    for (int x = 0; x < framework.getWidth(); ++x)
                        framework.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xFF000000u));

                juce::Image direct = framework.createCopy();
                juce::RectangleList<int> clip;

                for (const auto& r : clips[c])
                    clip.addWithoutMerging (r);

                juce::Graphics a (framework), b (direct);

                for (auto* g : { &a, &b })
                {
                    g->reduceClipRegion (clip);
                    g->setOrigin (origin);
                }

                for (size_t i = 0; i < rects.size(); ++i)
                {
                    const auto colour = i % 3 == 0 ? juce::Colour (0xFF404040u) : juce::Colour ((juce::uint32) random.nextInt() | 0xFF000000u);
                    a.setColour (colour);
                    b.setColour (colour);
                    a.fillRect (rects[i]);
                    auto* renderer = notedrawing::keptShapeRenderer (b);
                    ASSERT_NE (renderer, nullptr);
                    ASSERT_TRUE (notedrawing::fillOpaqueRect (*renderer, rects[i]));
                }

                b.setColour (juce::Colour (0x80FFFFFFu));
                EXPECT_FALSE (notedrawing::fillOpaqueRect (*notedrawing::keptShapeRenderer (b), rects[0]));

                EXPECT_EQ (compare (framework, direct).count, 0) << "clip " << c << (format == juce::Image::RGB ? ", RGB" : ", ARGB") << ", origin " << origin.toString();
            }
        }
    }
}

// A wheel turned through several zoom levels keeps shapes only for the
// level it comes to rest at: the levels passed through are never painted,
// and the shapes of the level before the gesture stay for a step back.
TEST (KeptNoteShapes, ZoomGesturesKeepNothingForLevelsPassedThrough)
{
    Scene scene;
    scene.fill (90);
    double now = 1000.0;
    scene.roll.zoomGesture.clock = [&now] { return now; };

    const auto paint = [&]
    {
        juce::Image image (juce::Image::ARGB, scene.roll.getWidth(), scene.roll.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        scene.roll.paintEntireComponent (g, false);
    };

    // Every note's kept shapes and bars, by the width they were made for.
    using Widths = std::set<std::pair<int, float>>;
    const auto keptWidths = [&]
    {
        Widths widths;
        auto& cache = scene.roll.getPaintCache();

        for (const auto& [id, pair] : cache.keptShapes)
            for (const auto& kept : pair)
                if (kept != nullptr)
                    widths.insert ({ id, kept->key.width });

        for (const auto& [id, pair] : cache.keptBars)
            for (const auto& kept : pair)
                if (kept != nullptr)
                    widths.insert ({ id, kept->key.width });

        return widths;
    };

    const auto shownWidths = [&]
    {
        Widths widths;

        for (const auto& note : scene.roll.noteCache)
            widths.insert ({ note.id, scene.roll.noteWidth (note) });

        return widths;
    };

    paint();
    paint();
    const auto before = keptWidths();
    ASSERT_GT (before.size(), 40u);

    const auto wheelAt = [&] (float amount)
    {
        now += 50.0;
        scene.roll.mouseWheelMove (scene.rig.event (520.0f, 300.0f, juce::ModifierKeys::ctrlModifier),
                                   juce::MouseWheelDetails { 0.0f, amount, false, false, false });
        paint();
    };

    for (const float amount : { 0.4f, 0.4f, 0.4f, -0.3f })
        wheelAt (amount);

    now += ZoomGesture::settleMs;
    scene.roll.settleZoomGesture();
    ASSERT_FALSE (scene.roll.zoomGesture.running);
    paint();
    paint();

    auto allowed = before;
    const auto settled = shownWidths();
    allowed.insert (settled.begin(), settled.end());

    int passedThrough = 0, kept = 0;

    for (const auto& entry : keptWidths())
    {
        passedThrough += allowed.count (entry) == 0 ? 1 : 0;
        kept += settled.count (entry) > 0 ? 1 : 0;
    }

    EXPECT_EQ (passedThrough, 0) << "shapes kept for levels the gesture passed through";
    EXPECT_GT (kept, 40) << "the settled level keeps its shapes";

    const auto after = keptWidths();
    int lost = 0;

    for (const auto& entry : before)
        lost += after.count (entry) == 0 ? 1 : 0;

    EXPECT_EQ (lost, 0) << "shapes of the level before the gesture let go";
    scene.roll.zoomGesture.settleTimer.stopTimer();
}
