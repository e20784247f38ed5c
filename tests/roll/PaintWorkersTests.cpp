// Text drawn into bands on several threads at once: typefaces that load their
// glyphs lazily (the framework's, and ours outside the hinted heights) must
// only ever load them one thread at a time.
#include "roll/paint/PaintWorkers.h"
#include "ui/Fonts.h"
#include "ImageDifference.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Characters no earlier paint of this process has loaded.
juce::String unusualCharacters (int band)
{
    juce::String text;

    for (juce::juce_wchar c = 0x100 + (juce::juce_wchar) (band * 3); c < 0x17F; c += 2)
        text += juce::String::charToString (c);

    return text;
}

void drawLines (juce::Graphics& g, const juce::Font& font, int band, int bandHeight, bool throughWorkers)
{
    g.setColour (juce::Colours::white);
    g.setFont (font);

    for (int line = 0; line < bandHeight / 4; ++line)
    {
        const juce::Rectangle<float> area (0.0f, (float) (band * bandHeight + line * 4), 600.0f, 4.0f);

        if (throughWorkers)
            PaintWorkers::drawText (g, unusualCharacters (band + line), area, juce::Justification::centredLeft, false);
        else
            g.drawText (unusualCharacters (band + line), area, juce::Justification::centredLeft, false);
    }
}
} // namespace

TEST (PaintWorkers, LazilyLoadingTypefacesDrawTheSameInBandsAsOnOneThread)
{
    setenv ("QUAVERLY_PAINT_THREADS", "8", 1);
    PaintWorkers workers;

    // Below the hinted heights: the embedded outlines as the framework loads them.
    const auto font = getInterFont (1.5f);
    ASSERT_FALSE (isSafeOnSeveralThreads (font));
    EXPECT_TRUE (isSafeOnSeveralThreads (getInterFont (10.0f)));

    constexpr int bands = 8, bandHeight = 40;
    juce::Image inBands (juce::Image::ARGB, 600, bands * bandHeight, true, juce::SoftwareImageType());
    juce::Image oneThread = inBands.createCopy();

    {
        const auto shared = PaintWorkers::makeBandTarget (inBands);
        std::vector<std::unique_ptr<juce::Graphics>> contexts;

        for (int b = 0; b < bands; ++b)
        {
            contexts.push_back (std::make_unique<juce::Graphics> (shared));
            contexts.back()->reduceClipRegion (0, b * bandHeight, 600, bandHeight);
        }

        ASSERT_TRUE (workers.tryRun (bands, [&] (int b) { drawLines (*contexts[(size_t) b], font, b, bandHeight, true); }));
    }

    {
        juce::Graphics g (oneThread);

        for (int b = 0; b < bands; ++b)
            drawLines (g, font, b, bandHeight, false);
    }

    int differing = 0;

    for (int y = 0; y < inBands.getHeight(); ++y)
        for (int x = 0; x < inBands.getWidth(); ++x)
            differing += inBands.getPixelAt (x, y) != oneThread.getPixelAt (x, y) ? 1 : 0;

    EXPECT_EQ (differing, 0);
}

// Labels keep one layout per text and box size and are drawn moved to their
// box: at every place a roll puts them, the pixels are the framework's own.
TEST (PaintWorkers, LabelsDrawnFromKeptLayoutsMatchTheFrameworksText)
{
    struct Case
    {
        juce::Font font;
        const char* text; // UTF-8
        float width, height;
        juce::Justification justification;
        bool ellipsis;
    };

    const Case cases[] = {
        { getInterBoldFont (10.0f), "C#4", 60.0f, 18.0f, juce::Justification::centredLeft, false },
        { getInterBoldFont (7.0f), "A#-1 +37\xc2\xa2", 40.0f, 9.0f, juce::Justification::centredLeft, false },
        { getInterFont (9.0f), "+1.5st", 30.0f, 12.0f, juce::Justification::centred, true },
        { getInterFont (11.0f), "Playback Settings", 260.0f, 16.0f, juce::Justification::centredLeft, true },
        { getInterFont (11.0f), "A label far too long for its small box", 50.0f, 14.0f, juce::Justification::centredRight, true },
        { juce::Font (13.0f), "Join Length:", 90.0f, 22.0f, juce::Justification::centred, true },
    };

    const juce::Point<float> places[] = { { 0.0f, 0.0f }, { 41.0f, 20.0f }, { 517.0f, 333.0f }, { 933.0f, 601.0f }, { 40.0f, 20.5f }, { 128.5f, 77.0f } };

    // Dark, and light (which the renderer draws bolder).
    const juce::Colour colours[] = { juce::Colour (0xFF1E293Bu), juce::Colour (0xD9FFFFFFu), juce::Colour (0xFF8B5CF6u) };

    for (const auto& c : cases)
    {
        for (const auto colour : colours)
        {
            juce::Image framework (juce::Image::ARGB, 1000, 650, true, juce::SoftwareImageType());
            juce::Image kept = framework.createCopy();

            for (const auto& place : places)
            {
                const juce::Rectangle<float> area (place.x, place.y, c.width, c.height);
                juce::Graphics a (framework), b (kept);

                for (auto* g : { &a, &b })
                {
                    // Some drawn with the origin moved, as a roll lower in its window is.
                    if ((&place - places) % 2 == 1)
                        g->setOrigin ({ 3, 40 });

                    g->setColour (colour);
                    g->setFont (c.font);
                }

                const auto text = juce::String::fromUTF8 (c.text);
                a.drawText (text, area, c.justification, c.ellipsis);
                PaintWorkers::drawText (b, text, area, c.justification, c.ellipsis);
            }

            int differing = 0;

            for (int y = 0; y < framework.getHeight(); ++y)
                for (int x = 0; x < framework.getWidth(); ++x)
                    differing += framework.getPixelAt (x, y) != kept.getPixelAt (x, y) ? 1 : 0;

            EXPECT_EQ (differing, 0) << c.text << " in " << colour.toDisplayString (true);
        }
    }
}

// A label drawn where the context's origin lies lower and further right (the
// roll in its window rather than in its own image) shows the same pixels,
// moved: the glyphs take their sub-pixel places from the label alone.
TEST (PaintWorkers, LabelsKeepTheirPixelsWhereTheOriginMoves)
{
    const juce::Font fonts[] = { getInterFont (11.0f), getInterBoldFont (10.0f), juce::Font (13.0f) };
    const juce::Point<int> origins[] = { { 3, 40 }, { 517, 333 }, { 1021, 677 }, { 250, 1500 } };
    juce::Random random (23);

    for (const auto& font : fonts)
    {
        for (int i = 0; i < 40; ++i)
        {
            const juce::Rectangle<float> area (random.nextFloat() * 200.0f, random.nextFloat() * 100.0f, 90.0f, 18.0f);
            const auto text = juce::String ("On Off Mode: ") + juce::String (i * 7);
            const auto colour = i % 2 == 0 ? juce::Colour (0xD9FFFFFFu) : juce::Colour (0xFF1E293Bu);

            juce::Image alone (juce::Image::ARGB, 300, 130, true, juce::SoftwareImageType());
            {
                juce::Graphics g (alone);
                g.setColour (colour);
                g.setFont (font);
                PaintWorkers::drawText (g, text, area, juce::Justification::centredLeft, true);
            }

            for (const auto origin : origins)
            {
                juce::Image moved (juce::Image::ARGB, origin.x + 300, origin.y + 130, true, juce::SoftwareImageType());
                {
                    juce::Graphics g (moved);
                    g.setOrigin (origin);
                    g.setColour (colour);
                    g.setFont (font);
                    PaintWorkers::drawText (g, text, area, juce::Justification::centredLeft, true);
                }

                EXPECT_EQ (rolltest::compare (alone, moved, origin).count, 0) << text << " at " << area.toString() << " with the origin at " << origin.toString();
            }
        }
    }
}
