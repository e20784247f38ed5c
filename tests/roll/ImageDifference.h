#pragma once

// How two images differ, pixel by pixel.
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace rolltest
{
// Pixels of a that differ from b's pixels shift further on: how many, the
// largest difference on any channel, and where it lies.
struct Difference
{
    int worst = 0, count = 0;
    std::string where;
};

// Within area of a (all of a when empty).
inline Difference compare (const juce::Image& a, const juce::Image& b, juce::Point<int> shift = {}, juce::Rectangle<int> area = {})
{
    Difference d;

    if (area.isEmpty())
        area = a.getBounds();

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pa = a.getPixelAt (x, y), pb = b.getPixelAt (x + shift.x, y + shift.y);
            const int diff = std::max ({ std::abs (pa.getRed() - pb.getRed()), std::abs (pa.getGreen() - pb.getGreen()),
                                         std::abs (pa.getBlue() - pb.getBlue()), std::abs (pa.getAlpha() - pb.getAlpha()) });

            if (diff > 0)
                ++d.count;

            if (diff > d.worst)
            {
                d.worst = diff;
                d.where = "(" + std::to_string (x) + ", " + std::to_string (y) + "): " + pa.toDisplayString (true).toStdString()
                          + " vs " + pb.toDisplayString (true).toStdString();
            }
        }

    return d;
}

// The smallest rectangle holding every pixel for which the test holds.
template <typename Test>
juce::Rectangle<int> boundsWhere (const juce::Image& image, Test&& test)
{
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (test (x, y))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }

    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
}
} // namespace rolltest
