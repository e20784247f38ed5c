// Text drawn into bands on several threads at once: typefaces that load their
// glyphs lazily (the framework's, and ours outside the hinted heights) must
// only ever load them one thread at a time.
#include "roll/PaintWorkers.h"
#include "ui/Fonts.h"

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
