/*
 * Checks the roll's look-and-feel resources: the three embedded Inter weights and the piano roll's
 * tool icons and mouse cursors. The font tests cover which typeface each weight getter returns,
 * that typefaces are reused per weight and height, that widths match the unhinted outlines, and
 * how heights are clamped. One test renders "i" black on white at many sizes and sub-pixel
 * positions and reads each row's darkness to find the dot, the gap, and the stem edges. Another
 * loads glyphs from eight threads at once and compares what they saw. The image tests build a roll
 * with no note store and inspect its public image and cursor members.
 */
#include <gtest/gtest.h>

#include "roll/PianoRollEditor.h"
#include "ui/Fonts.h"

#include "BinaryData.h"

#include <memory>
#include <thread>

namespace
{
// Scans row by row and stops at the first pixel whose alpha is over 128, so faint antialiasing
// alone does not count; an empty image returns false.
bool hasVisiblePixel (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 128)
                return true;
    return false;
}
} // namespace

// Each weight getter must give a typeface named with "Inter" whose style string matches the
// weight, and a non-zero width shows its glyphs actually measure.
TEST (EmbeddedFonts, EachWeightLoadsItsOwnInterFile)
{
    struct Case { juce::Font font; const char* style; };
    const Case cases[] = { { getInterFont (12.0f), "Regular" },
                           { getInterBoldFont (12.0f), "Bold" },
                           { getInterExtraBoldFont (12.0f), "Extra Bold" } };

    for (const auto& c : cases)
    {
        const auto typeface = c.font.getTypefacePtr();
        ASSERT_NE (typeface, nullptr);
        EXPECT_TRUE (typeface->getName().contains ("Inter")) << typeface->getName();
        EXPECT_EQ (typeface->getStyle(), juce::String (c.style));
        EXPECT_GT (c.font.getStringWidthFloat ("Quaverly"), 0.0f);
    }
}

// Equal typeface pointers mean a cached typeface is returned. A different weight, or a different
// height of the same weight, must give a separate one.
TEST (EmbeddedFonts, TypefaceIsMadeOncePerWeightAndHeight)
{
    EXPECT_EQ (getInterFont (10.0f).getTypefacePtr(), getInterFont (10.0f).getTypefacePtr());
    EXPECT_EQ (getInterBoldFont (10.5f).getTypefacePtr(), getInterBoldFont (10.5f).getTypefacePtr());
    EXPECT_NE (getInterFont (10.0f).getTypefacePtr(), getInterBoldFont (10.0f).getTypefacePtr());
    // Outlines are hinted for one pixel height.
    EXPECT_NE (getInterFont (10.0f).getTypefacePtr(), getInterFont (10.5f).getTypefacePtr());
}

// The reference font is built straight from the embedded bold file, so it carries no per-height
// hinting; widths must agree within 0.001 pixel at five heights.
TEST (EmbeddedFonts, WidthsAreThoseOfThePlainOutlines)
{
    // Hinting moves edges up and down only: text keeps its width at every size,
    // so what fits a box (and where an ellipsis cuts) does not change.
    const auto plain = juce::Font (juce::Typeface::createSystemTypefaceFor (BinaryData::InterBold_otf,
                                                                            (size_t) BinaryData::InterBold_otfSize));

    for (const float height : { 7.5f, 10.0f, 10.5f, 13.0f, 18.0f })
        EXPECT_NEAR (getInterBoldFont (height).getStringWidthFloat ("Playback Settings"),
                     plain.withHeight (height).getStringWidthFloat ("Playback Settings"), 0.001f) << height;
}

// A positive height passes through unchanged, while zero and negative heights become 0.1.
TEST (EmbeddedFonts, HeightIsKeptAndLimited)
{
    EXPECT_FLOAT_EQ (getInterFont (25.5f).getHeight(), 25.5f);
    EXPECT_FLOAT_EQ (getInterBoldFont (0.0f).getHeight(), 0.1f);
    EXPECT_FLOAT_EQ (getInterExtraBoldFont (-3.0f).getHeight(), 0.1f);
}

namespace
{
// How dark each row of a grey image is at its darkest pixel: 0 white, 255 black.
std::vector<int> rowDarkness (const juce::Image& image)
{
    // One entry per row, starting at 0 (white). The image is drawn only in black and white, so the
    // red channel alone gives the darkness as 255 minus red.
    std::vector<int> rows ((size_t) image.getHeight(), 0);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            rows[(size_t) y] = juce::jmax (rows[(size_t) y], 255 - (int) image.getPixelAt (x, y).getRed());

    return rows;
}

// Draws into a 64 by 48 opaque image, inside a 40 by 30 box whose corner is at the given point,
// left-aligned and vertically centred, with no ellipsis.
juce::Image drawBlackOnWhite (const juce::Font& font, const juce::String& text, juce::Point<float> at)
{
    juce::Image image (juce::Image::RGB, 64, 48, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> (at.x, at.y, 40.0f, 30.0f), juce::Justification::centredLeft, false);
    return image;
}
} // namespace

TEST (EmbeddedFonts, DotOfIStandsClearOfItsStemAtEverySizeTheWindowUses)
{
    // Every height the painters ask for, in every weight (the note labels
    // follow the row height from 6 pixels up), each drawn at whole and
    // fractional positions. Read down the rows of "i": the dot, then a row
    // with no more than a trace of ink, then the stem, whose top (the
    // x-height) and foot (the baseline) are whole-pixel edges.
    struct Weight { const char* name; juce::Font (*make) (float); };
    // Three weights, twenty heights and four positions make 240 renders.
    const Weight weights[] = { { "regular", getInterFont }, { "bold", getInterBoldFont }, { "extra bold", getInterExtraBoldFont } };
    const float heights[] = { 6.0f, 6.5f, 7.0f, 7.5f, 8.0f, 8.5f, 9.0f, 9.5f, 10.0f, 10.5f, 11.0f, 11.5f,
                              12.0f, 13.0f, 14.0f, 15.0f, 16.0f, 18.0f, 20.0f, 25.5f };
    const juce::Point<float> positions[] = { { 4.0f, 8.0f }, { 4.3f, 8.25f }, { 4.5f, 8.5f }, { 4.8f, 8.8f } };

    for (const auto& weight : weights)
        for (const float height : heights)
            for (const auto at : positions)
            {
                const auto where = juce::String (weight.name) + " " + juce::String (height) + " px at " + at.toString();
                const auto rows = rowDarkness (drawBlackOnWhite (weight.make (height), "i", at));
                const auto peak = *std::max_element (rows.begin(), rows.end());
                // Thresholds are relative to the darkest row, so they work at every size. With a
                // peak of 240, a row is inked at 80 or more and clear at 30 or less.
                const auto inked = [peak] (int darkness) { return darkness * 3 >= peak; };
                const auto clear = [peak] (int darkness) { return darkness * 8 <= peak; };

                // Each search starts where the previous one stopped, so the rows must come in
                // order: dot, gap, stem top, then the last row before the stem clears.
                const auto dot = std::find_if (rows.begin(), rows.end(), inked);
                const auto gap = std::find_if (dot, rows.end(), clear);
                const auto stemTop = std::find_if (gap, rows.end(), inked);
                const auto stemFoot = std::find_if (stemTop, rows.end(), clear) - 1;

                // With no clear row after the dot, or no ink after the gap, the dot and stem
                // cannot be told apart; the case is reported and the loop goes on to the next one.
                if (gap == rows.end() || stemTop == rows.end())
                {
                    ADD_FAILURE() << where << ": the dot runs into the stem";
                    continue;
                }

                // The stem must span at least two rows; an ASSERT here ends the whole test.
                ASSERT_LT (stemTop, stemFoot) << where;
                // The middle row of the stem serves as full ink. Each edge row must reach 90% of
                // it: with a middle of 250, the edge needs at least 225.
                const auto stemMiddle = *(stemTop + (stemFoot - stemTop) / 2);
                EXPECT_GE (*stemTop * 10, stemMiddle * 9) << where << ": the x-height is blurred";
                EXPECT_GE (*stemFoot * 10, stemMiddle * 9) << where << ": the baseline is blurred";
                // The row just below the foot must hold no more than a trace of ink.
                EXPECT_TRUE (clear (*(stemFoot + 1))) << where;
            }
}

TEST (EmbeddedFonts, GlyphsLoadSafelyOnSeveralThreadsAtOnce)
{
    // Band painters lay out and draw text on several threads. At heights
    // nothing has used yet every glyph loads while the threads race; each
    // thread sees the same widths and outlines as the others.
    const juce::String text ("Playback Settings Arpeggiate 0123456789 ijl!?:;=");
    // Each thread appends only to its own string, and the shared text is only read.
    std::vector<juce::String> seen (8);
    std::vector<std::thread> threads;

    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, &text, i]
        {
            for (const float height : { 9.25f, 11.75f })
            {
                // Even-numbered threads use the regular weight and odd-numbered ones the bold, so
                // each weight is loaded by four threads at once.
                const auto font = i % 2 == 0 ? getInterFont (height) : getInterBoldFont (height);
                const auto typeface = font.getTypefacePtr();
                seen[i] << font.getStringWidthFloat (text) << ";";

                for (auto c = text.getCharPointer(); ! c.isEmpty();)
                {
                    const auto glyph = (int) c.getAndAdvance();
                    juce::Path outline;
                    typeface->getOutlineForGlyph (glyph, outline);
                    // The unique_ptr owns the returned edge table; a null table adds an empty
                    // string.
                    const std::unique_ptr<juce::EdgeTable> edges (typeface->getEdgeTableForGlyph (glyph, juce::AffineTransform::scale (height), height));
                    seen[i] << outline.toString().hashCode64() << "/"
                            << (edges != nullptr ? edges->getMaximumBounds().toString() : juce::String()) << ";";
                }
            }
        });

    // All threads are joined before the strings are read.
    for (auto& t : threads)
        t.join();

    // Threads 2 to 7 are compared with thread 0 or 1, whichever used the same weight.
    for (size_t i = 2; i < seen.size(); ++i)
        EXPECT_EQ (seen[i], seen[i % 2]) << "thread " << i;
}

TEST (RollImages, IconsAreVisible64PixelSquares)
{
    // A roll with no note store is enough to load its images.
    PianoRollEditor roll (nullptr);

    // Each of the five tool icons must load, be 64 by 64, and have at least one clearly opaque
    // pixel.
    for (const auto* icon : { &roll.images.pencilIcon, &roll.images.pointIcon, &roll.images.selectIcon, &roll.images.razorIcon, &roll.images.loopIcon })
    {
        ASSERT_TRUE (icon->isValid());
        EXPECT_EQ (icon->getWidth(), 64);
        EXPECT_EQ (icon->getHeight(), 64);
        EXPECT_TRUE (hasVisiblePixel (*icon));
        // Transparent background, so the icon sits on any theme.
        EXPECT_EQ (icon->getPixelAt (0, 63).getAlpha(), 0);
    }
}

TEST (RollImages, EveryCursorIsACustomImage)
{
    PianoRollEditor roll (nullptr);
    // Six cursors are checked. Each must differ from the normal cursor and from every other one,
    // which makes 15 pairs.
    const juce::MouseCursor* cursors[] = { &roll.images.pencilCursor, &roll.images.pointCursor, &roll.images.selectCursor,
                                           &roll.images.razorCursor, &roll.images.eraseCursor, &roll.images.handCursor };

    for (size_t i = 0; i < std::size (cursors); ++i)
    {
        EXPECT_NE (*cursors[i], juce::MouseCursor::NormalCursor) << "cursor " << i;

        for (size_t j = i + 1; j < std::size (cursors); ++j)
            EXPECT_NE (*cursors[i], *cursors[j]) << "cursors " << i << " and " << j;
    }

    // A new roll shows the pencil cursor.
    EXPECT_EQ (roll.getMouseCursor(), roll.images.pencilCursor);
}
