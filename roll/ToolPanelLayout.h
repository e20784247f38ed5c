#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

// Where the design panel and the note colour panel lie in a roll of a given
// size: one geometry for their painters and their press handlers.

// The design panel's slider values: percentages truncated, not rounded.
inline juce::String designPercentText (float value)
{
    return juce::String ((int) std::trunc (value * 100.0f)) + "%";
}

// How a panel drawn at full size over `drawn` is shown in a roll of the given
// size: where it does not lie whole inside (10 pixels in from the edges), it
// is moved in and, where still too large, scaled down as a whole. The
// identity where it fits as it is.
inline juce::AffineTransform fitPanelInRoll (juce::Rectangle<float> drawn, int rollWidth, int rollHeight)
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) rollWidth, (float) rollHeight).reduced (10.0f);

    if (drawn.isEmpty() || area.isEmpty() || area.contains (drawn))
        return {};

    // Never so small that the transform has no inverse.
    const float s = juce::jlimit (0.05f, 1.0f, juce::jmin (area.getWidth() / drawn.getWidth(), area.getHeight() / drawn.getHeight()));
    const float w = drawn.getWidth() * s, h = drawn.getHeight() * s;
    const float x = juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - w), drawn.getCentreX() - w / 2.0f);
    const float y = juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - h), drawn.getCentreY() - h / 2.0f);
    return juce::AffineTransform::translation (-drawn.getX(), -drawn.getY()).scaled (s).translated (x, y);
}

// A point of the roll in the panel's own (full-size) coordinates.
inline juce::Point<float> pointInPanel (const juce::AffineTransform& toRoll, float x, float y)
{
    return toRoll.isIdentity() ? juce::Point<float> (x, y) : juce::Point<float> (x, y).transformedBy (toRoll.inverted());
}

struct DesignPanelLayout
{
    static constexpr int maxTiles = 9;
    static constexpr float width = 420.0f, height = 550.0f, trackLength = 380.0f;

    DesignPanelLayout (int rollWidth, int rollHeight) noexcept
        : left ((float) rollWidth * 0.5f - 210.0f), top ((float) rollHeight * 0.5f - 275.0f),
          toRoll (fitPanelInRoll (panel(), rollWidth, rollHeight)) {}

    juce::Rectangle<float> panel() const noexcept { return { left, top, width, height }; }
    juce::Rectangle<float> closeBox() const noexcept { return { left + 388.0f, top + 10.0f, 24.0f, 20.0f }; }
    juce::Rectangle<float> tile (int i) const noexcept
    {
        return { left + 29.0f + (float) (i % 3) * 126.0f, top + 50.0f + (float) (i / 3) * 114.0f, 110.0f, 100.0f };
    }
    float sliderX() const noexcept { return left + 20.0f; }
    float opacityTrackY() const noexcept { return top + 468.0f; }
    float thicknessTrackY() const noexcept { return top + 508.0f; }
    // The press rectangle of a slider whose track is at y.
    juce::Rectangle<float> sliderBounds (float trackY) const noexcept { return { sliderX(), trackY - 6.0f, trackLength, 18.0f }; }

    float left, top;
    // From the panel's coordinates above to where it is shown in the roll.
    juce::AffineTransform toRoll;
};

struct ColourPanelLayout
{
    static constexpr float square = 170.0f;

    ColourPanelLayout (int rollWidth, int rollHeight, bool gradient) noexcept
        : left ((rollWidth - 300) / 2), top ((rollHeight - 290) / 2),
          l ((float) left + 12.0f), t ((float) top + 34.0f), gradientMode (gradient),
          toRoll (fitPanelInRoll (backgroundIn (true).toFloat(), rollWidth, rollHeight)) {}

    juce::Rectangle<int> panel() const noexcept { return { left, top, 300, 290 }; }
    juce::Rectangle<float> svSquare() const noexcept { return { l, t, square, square }; }
    juce::Rectangle<float> hueBar() const noexcept { return { l + 178.0f, t, 16.0f, square }; }
    float modeRowY() const noexcept { return t + 180.0f; }
    juce::Rectangle<float> solidButton() const noexcept { return { l, modeRowY(), 136.0f, 20.0f }; }
    juce::Rectangle<float> gradientButton() const noexcept { return { l + 140.0f, modeRowY(), 136.0f, 20.0f }; }
    juce::Rectangle<float> topButton() const noexcept { return { l, modeRowY() + 26.0f, 136.0f, 20.0f }; }
    juce::Rectangle<float> bottomButton() const noexcept { return { l + 140.0f, modeRowY() + 26.0f, 136.0f, 20.0f }; }
    float previewY() const noexcept { return previewYIn (gradientMode); }
    juce::Rectangle<float> previewBar() const noexcept { return { l, previewY(), 276.0f, 18.0f }; }
    juce::Rectangle<float> preset (int k) const noexcept { return { l + 1.0f + 34.5f * (float) k, previewY() + 28.0f, 32.5f, 18.0f }; }
    float buttonRowY() const noexcept { return buttonRowYIn (gradientMode); }
    juce::Rectangle<float> cancelButton() const noexcept { return { l, buttonRowY(), 134.0f, 22.0f }; }
    juce::Rectangle<float> applyButton() const noexcept { return { l + 142.0f, buttonRowY(), 134.0f, 22.0f }; }
    // The drawn background, tall enough for every row, so presses between
    // the lower rows stay with the panel.
    juce::Rectangle<int> background() const noexcept { return backgroundIn (gradientMode); }

    int left, top;
    float l, t;
    bool gradientMode;
    // From the panel's coordinates above to where it is shown in the roll:
    // fitted by its taller, gradient-mode background, so that switching the
    // mode neither moves nor rescales it.
    juce::AffineTransform toRoll;

private:
    float previewYIn (bool gradient) const noexcept { return modeRowY() + (gradient ? 52.0f : 26.0f); }
    float buttonRowYIn (bool gradient) const noexcept { return previewYIn (gradient) + 54.0f; }
    juce::Rectangle<int> backgroundIn (bool gradient) const noexcept
    {
        return { left, top, 300, juce::jmax (290, (int) std::ceil (buttonRowYIn (gradient) + 22.0f + 10.0f) - top) };
    }
};
