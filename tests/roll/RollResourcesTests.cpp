#include <gtest/gtest.h>

#include "roll/PianoRollEditor.h"
#include "ui/Fonts.h"

namespace
{
bool hasVisiblePixel (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 128)
                return true;
    return false;
}
} // namespace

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

TEST (EmbeddedFonts, TypefaceIsDecodedOnceAndReused)
{
    EXPECT_EQ (getInterFont (10.0f).getTypefacePtr(), getInterFont (20.0f).getTypefacePtr());
    EXPECT_EQ (getInterBoldFont (10.0f).getTypefacePtr(), getInterBoldFont (20.0f).getTypefacePtr());
    EXPECT_NE (getInterFont (10.0f).getTypefacePtr(), getInterBoldFont (10.0f).getTypefacePtr());
}

TEST (EmbeddedFonts, HeightIsKeptAndLimited)
{
    EXPECT_FLOAT_EQ (getInterFont (25.5f).getHeight(), 25.5f);
    EXPECT_FLOAT_EQ (getInterBoldFont (0.0f).getHeight(), 0.1f);
    EXPECT_FLOAT_EQ (getInterExtraBoldFont (-3.0f).getHeight(), 0.1f);
}

TEST (RollImages, IconsAreVisible64PixelSquares)
{
    PianoRollEditor roll (nullptr);

    for (const auto* icon : { &roll.pencilIcon, &roll.pointIcon, &roll.selectIcon, &roll.razorIcon, &roll.loopIcon })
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
    const juce::MouseCursor* cursors[] = { &roll.pencilCursor, &roll.pointCursor, &roll.selectCursor,
                                           &roll.razorCursor, &roll.eraseCursor, &roll.handCursor };

    for (size_t i = 0; i < std::size (cursors); ++i)
    {
        EXPECT_NE (*cursors[i], juce::MouseCursor::NormalCursor) << "cursor " << i;

        for (size_t j = i + 1; j < std::size (cursors); ++j)
            EXPECT_NE (*cursors[i], *cursors[j]) << "cursors " << i << " and " << j;
    }

    EXPECT_EQ (roll.getMouseCursor(), roll.pencilCursor);
}
