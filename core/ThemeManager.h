#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

struct Theme
{
    juce::String name;
    std::array<uint32_t, 5> colours {};
};

// The process-wide table of the eight colour themes and the current index.
// Message thread only.
class ThemeManager
{
public:
    static constexpr int numThemes = 8;

    static ThemeManager& get();

    const Theme& current() const { return themes[(size_t) currentIndex]; }
    uint32_t colour (int which) const { return current().colours[(size_t) juce::jlimit (0, 4, which)]; }

    // Ignores an index outside the table (saved states are outside input).
    void setCurrentIndex (int index);
    int getCurrentIndex() const { return currentIndex; }

    // The user's pick of a theme: as setCurrentIndex, and counted when it
    // changes the theme, so every instance (each saves the one theme) can tell
    // its project changed; a state load's theme is not counted.
    void chooseTheme (int index);
    int getChoiceCount() const noexcept { return choices.load(); }

    std::unique_ptr<juce::XmlElement> createXml() const;

    std::array<Theme, numThemes> themes;
    int currentIndex = 0;

private:
    ThemeManager();

    std::atomic<int> choices { 0 };
};
