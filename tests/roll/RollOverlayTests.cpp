// The roll's overlays, rendered in software: each is checked against the same
// roll rendered without it, blended with the colour the overlay must lay over.
#include "core/NoteStore.h"
#include "core/ThemeManager.h"
#include "roll/PianoRollEditor.h"
#include "scan/AudioScan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <functional>
#include <string>

namespace
{
// 1000 x 645: 30 pixels per beat from x 40, rows 25 pixels high, pitch 72 at the top.
constexpr int rollWidth = 1000, rollHeight = 645;

int rowTop (int pitch) { return 20 + (72 - pitch) * 25; }

juce::Colour over (juce::Colour below, std::initializer_list<juce::Colour> layers)
{
    auto pixel = below.getPixelARGB();

    for (auto layer : layers)
        pixel.blend (layer.getPixelARGB());

    return juce::Colour (pixel);
}

// Blending rounds; one step per channel is allowed.
void expectColourNear (juce::Colour actual, juce::Colour expected, const std::string& what)
{
    const auto near = [] (int a, int b) { return std::abs (a - b) <= 1; };
    EXPECT_TRUE (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen())
                 && near (actual.getBlue(), expected.getBlue()) && near (actual.getAlpha(), expected.getAlpha()))
        << what << ": got " << actual.toDisplayString (true) << ", expected " << expected.toDisplayString (true);
}

class RollOverlays : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ThemeManager::get().setCurrentIndex (0);
        roll.setSize (rollWidth, rollHeight);
        roll.settings.loopEndBeat = 1000.0; // no shading beyond the loop end in the checked area
        roll.settings.loopEndManual = true;
    }

    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, roll.getWidth(), roll.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        roll.paintEntireComponent (g, false);
        return image;
    }

    // Frames every quarter beat over beats 0..8 with the same level on every note.
    static std::vector<ScanFrame> flatFrames (float level)
    {
        std::vector<ScanFrame> frames (33);

        for (size_t i = 0; i < frames.size(); ++i)
        {
            frames[i].beat = 0.25 * (double) i;
            std::fill (std::begin (frames[i].level), std::end (frames[i].level), level);
        }

        return frames;
    }

    NoteStore store;
    PianoRollEditor roll { &store };
    AudioScan scan;
};
} // namespace

// Cells of a flat spectrogram: its colour by strength, its alpha by the opacity.
TEST_F (RollOverlays, SpectrogramColours)
{
    struct Case
    {
        float level, brightness, opacity, thresholdDb;
        bool drawn;
        float hue, saturation, value; // of the expected colour
    };

    // F = clamp (level^2 x brightness): 1 is full red; 0.375 lies in the middle band
    // (a = 0.1364: hue 0.1091, sat 0.5682, value 0.9318); 0.09 in the low band (s = 0.2727).
    const Case cases[] = {
        { 1.0f, 1.5f, 0.5f, -45.0f, true, 1.0f, 1.0f, 1.0f },
        { 1.0f, 1.5f, 1.0f, -45.0f, true, 1.0f, 1.0f, 1.0f },
        { std::sqrt (0.25f), 1.5f, 0.8f, -60.0f, true, 0.8f * (0.045f / 0.33f), 0.5f + 0.5f * (0.045f / 0.33f), 1.0f - 0.5f * (0.045f / 0.33f) },
        { 0.3f, 1.0f, 0.5f, -60.0f, true, 0.0f, 0.5f * (0.09f / 0.33f), 0.6f + 0.4f * (0.09f / 0.33f) },
        // Threshold -45 dB is 0.25: 0.4 passes it, but 0.4^2 x 1.5 = 0.24 does not.
        { 0.4f, 1.5f, 1.0f, -45.0f, false, 0, 0, 0 },
        { 0.2f, 4.0f, 1.0f, -45.0f, false, 0, 0, 0 }, // below the threshold itself
        { 0.99f, 1.0f, 1.0f, 0.0f, false, 0, 0, 0 },  // at 0 dB only a level of 1 shows
    };

    roll.audioScan = &scan;
    const auto base = render();
    // Beat 2.1, in the upper half of pitch 60's row, clear of the texture's specks.
    const int x = 40 + 63 + 2, y = rowTop (60) + 6 + 2;

    for (const auto& c : cases)
    {
        scan.setFrames (flatFrames (c.level));
        scan.brightness = c.brightness;
        scan.opacity = c.opacity;
        scan.thresholdDb = c.thresholdDb;

        const auto image = render();
        const float f = juce::jlimit (0.0f, 1.0f, c.level * c.level * c.brightness);
        const auto expected = c.drawn ? over (base.getPixelAt (x, y), { juce::Colour::fromHSV (c.hue, c.saturation, c.value, c.opacity * f) })
                                      : base.getPixelAt (x, y);
        expectColourNear (image.getPixelAt (x, y), expected, "level " + std::to_string (c.level));
    }

    // The notes are drawn over it: the scan changes nothing of a note's body.
    scan.setFrames ({});
    store.createNote (60, 1.0, 3.0);
    const auto noteOnly = render();
    scan.setFrames (flatFrames (1.0f));
    EXPECT_EQ (render().getPixelAt (x, y + 4), noteOnly.getPixelAt (x, y + 4));
}

TEST_F (RollOverlays, SpectrogramStaysInsideTheGrid)
{
    roll.audioScan = &scan;
    const auto base = render();
    scan.setFrames (flatFrames (1.0f));
    const auto image = render();

    // Over the keyboard column and the header nothing changes.
    for (const auto& p : { juce::Point<int> (20, rowTop (60) + 8), juce::Point<int> (100, 8) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), base.getPixelAt (p.x, p.y)) << p.x << ", " << p.y;
}

TEST_F (RollOverlays, DropHighlight)
{
    const auto base = render();
    roll.fileDragOver = true;
    const auto image = render();
    const juce::Colour cyan (0xFF00E5FFu);
    const auto fill = cyan.withAlpha ((juce::uint8) 0x26), edge = cyan.withAlpha ((juce::uint8) 0xCC);

    expectColourNear (image.getPixelAt (102, 102), over (base.getPixelAt (102, 102), { fill }), "inside");
    expectColourNear (image.getPixelAt (41, 302), over (base.getPixelAt (41, 302), { fill, edge }), "left edge");
    // The keyboard column is outside it.
    EXPECT_EQ (image.getPixelAt (20, 302), base.getPixelAt (20, 302));
}

TEST_F (RollOverlays, HelpOverlayTabs)
{
    struct Case { int width, tab; };
    const Case cases[] = { { 1000, 0 }, { 1000, 2 }, { 500, 3 } };
    const auto c2 = juce::Colour (ThemeManager::get().colour (2));

    for (const auto& c : cases)
    {
        roll.setSize (c.width, rollHeight);
        roll.view.helpVisible = true;
        roll.view.helpTab = c.tab;
        const auto image = render();

        const float w = juce::jmin ((float) c.width - 40.0f, 520.0f), h = juce::jmin ((float) rollHeight - 40.0f, 440.0f);
        const float X = ((float) c.width - w) / 2.0f, Y = ((float) rollHeight - h) / 2.0f;
        const float tw = (w - 40.0f) / 4.0f;

        for (int i = 0; i < 4; ++i)
        {
            // Near the tab's left end, clear of its rounded corner and its centred caption.
            const int px = (int) (X + 20.0f + (float) i * tw) + 5, py = (int) (Y + 44.0f) + 11;
            EXPECT_EQ (image.getPixelAt (px, py), i == c.tab ? c2 : juce::Colour (0xFF263345u))
                << "width " << c.width << " tab " << i << " with page " << c.tab;
        }

        // Outside the panel the roll is dimmed.
        roll.view.helpVisible = false;
        const auto base = render();
        expectColourNear (image.getPixelAt ((int) X - 5, (int) Y + 50),
                          over (base.getPixelAt ((int) X - 5, (int) Y + 50), { juce::Colour (0xDD0F172Au) }), "dim");
    }
}

// The image keeps its place on the grid and scales with the zoom; a roll
// squeezed below the grid's size keeps the last good size instead of 0 x 0.
TEST_F (RollOverlays, OverlayImageSizeFollowsZoomAndSurvivesTinySizes)
{
    roll.imageOverlay.image = juce::Image (juce::Image::ARGB, 100, 50, true);
    roll.imageOverlay.hasImage = true;
    roll.imageOverlay.x = 2.0f;
    roll.imageOverlay.y = 70.0f;

    struct Step { int width, height; float zoomX, zoomY; float expectedW, expectedH; };
    const Step steps[] = {
        { 1000, 645, 2.0f, 5.12f, 100.0f, 50.0f },
        { 1000, 645, 4.0f, 5.12f, 200.0f, 50.0f },
        { 30, 15, 4.0f, 5.12f, 200.0f, 50.0f }, // no grid: the last size stays
        { 0, 0, 4.0f, 5.12f, 200.0f, 50.0f },
        { 1000, 645, 2.0f, 2.56f, 100.0f, 25.0f },
    };

    for (const auto& s : steps)
    {
        roll.setSize (s.width, s.height);
        roll.view.zoomX = s.zoomX;
        roll.view.zoomY = s.zoomY;
        const auto bounds = roll.getOverlayImageBounds();
        EXPECT_NEAR (bounds.getWidth(), s.expectedW, 1.0f) << s.width << " x " << s.height << " zoom " << s.zoomX;
        EXPECT_NEAR (bounds.getHeight(), s.expectedH, 1.0f) << s.width << " x " << s.height << " zoom " << s.zoomY;
    }

    // Drawn at its place with its opacity.
    roll.setSize (rollWidth, rollHeight);
    roll.view.zoomX = 2.0f;
    roll.view.zoomY = 5.12f;
    roll.view.scrollX = 0.0f;
    roll.view.scrollY = 55.0f;
    roll.imageOverlay.image.clear (roll.imageOverlay.image.getBounds(), juce::Colours::red);
    roll.imageOverlay.opacity = 0.5f;
    roll.imageOverlay.hasImage = false;
    const auto base = render();
    roll.imageOverlay.hasImage = true;
    const auto image = render();
    const int px = 40 + 60 + 10, py = rowTop (70) + 10;
    expectColourNear (image.getPixelAt (px, py), over (base.getPixelAt (px, py), { juce::Colours::red.withAlpha (0.5f) }), "image");
}

TEST_F (RollOverlays, AnalysingBoxShowsNoBarBelowTwoPixels)
{
    roll.audioScan = &scan;
    scan.analysing.store (true);

    const auto area = roll.getGridArea();
    const float cx = area.getCentreX() - 110.0f, cy = area.getCentreY() - 14.0f;
    // Inside the bar, clear of its rounded ends and below the shine.
    const int px = (int) cx + 10, py = (int) (cy + 2.0f) + 8;

    scan.progress.store (0.009f);
    const auto empty = render();
    scan.progress.store (0.5f);
    const auto half = render();

    // The bar's left end: the empty track, then the cyan fill (under the shine's lower edge).
    EXPECT_NE (empty.getPixelAt (px, py + 8), half.getPixelAt (px, py + 8));
    expectColourNear (half.getPixelAt (px, py + 8), juce::Colour (0xFF22D3EEu), "filled bar");
    scan.analysing.store (false);
}

TEST_F (RollOverlays, StatusMessageBoxFadesWithItsAlpha)
{
    const auto base = render();
    roll.statusMessage.visible = true;
    roll.statusMessage.title = "Title";
    roll.statusMessage.detail = "Detail";

    for (const float alpha : { 1.0f, 0.5f })
    {
        roll.statusMessage.alpha = alpha;
        const auto image = render();
        // Inside the box, left of the centred texts.
        const int px = rollWidth / 2 - 270, py = rollHeight / 2;
        expectColourNear (image.getPixelAt (px, py), over (base.getPixelAt (px, py), { juce::Colours::black.withAlpha (0.65f * alpha) }),
                          "alpha " + std::to_string (alpha));
    }
}

// The layers under the play position come from a kept image: every change of
// the scan's frames or display settings, and the loop flag's drag, must show
// in it as in a paint of every layer.
TEST_F (RollOverlays, ScanAndLoopFlagChangesReachTheLayerImage)
{
    roll.audioScan = &scan;
    roll.settings.loopEndBeat = 8.0; // flag at x 280, in view
    const auto paintedAfresh = [this]
    {
        roll.cachePaintLayers = false;
        auto image = render();
        roll.cachePaintLayers = true;
        return image;
    };

    const std::function<void()> changes[] = {
        [this] { scan.setFrames (flatFrames (0.8f)); },
        [this] { scan.opacity = 0.9f; },
        [this] { scan.thresholdDb = -20.0f; },
        [this] { scan.brightness = 3.0f; },
        [this] { scan.clearScan(); },
        [this] { roll.rulerDrag.loopEndDragging = true; },
    };

    render(); // the image is kept from here on

    for (size_t i = 0; i < std::size (changes); ++i)
    {
        changes[i]();
        const auto cached = render();
        const auto fresh = paintedAfresh();

        for (const auto& p : { juce::Point<int> (105, rowTop (60) + 8), juce::Point<int> (280, 10), juce::Point<int> (280, 200) })
            EXPECT_EQ (cached.getPixelAt (p.x, p.y), fresh.getPixelAt (p.x, p.y)) << "change " << i << " at " << p.x << ", " << p.y;
    }
}
