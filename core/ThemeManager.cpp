/*
 * Holds the fixed table of eight named five-colour themes in one function-local static instance,
 * along with the current index. setCurrentIndex drops any index outside 0..numThemes-1.
 * chooseTheme goes through setCurrentIndex and bumps the atomic choice count only when the index
 * actually moved. createXml saves just that index, as a "skinIndex" attribute of a "Theme"
 * element.
 */
#include "ThemeManager.h"

ThemeManager::ThemeManager()
    : themes { {
        { "Midnight",     { 0xFF0F172A, 0xFF0A0F1A, 0xFF22C55E, 0xFF52BA63, 0xFF1E293B } },
        { "Obsidian",     { 0xFF111111, 0xFF0A0A0A, 0xFFA78BFA, 0xFF8B5CF6, 0xFF222222 } },
        { "Deep Ocean",   { 0xFF0C1929, 0xFF081320, 0xFF38BDF8, 0xFF0EA5E9, 0xFF162640 } },
        { "Ember",        { 0xFF1A0A0A, 0xFF120606, 0xFFF97316, 0xFFEA580C, 0xFF2A1515 } },
        { "Slate",        { 0xFF1E1E2E, 0xFF151520, 0xFF94A3B8, 0xFF64748B, 0xFF2A2A3A } },
        { "Sakura",       { 0xFF1A0F1A, 0xFF130A13, 0xFFF472B6, 0xFFEC4899, 0xFF2A1A2A } },
        { "Monochrome",   { 0xFFF0F0F0, 0xFFDEDEDE, 0xFF222222, 0xFF333333, 0xFFCCCCCC } },
        { "Green Screen", { 0xFF00B140, 0xFF009930, 0xFFFF2222, 0xFFFF3333, 0xFF00CC4A } },
    } }
{
}

ThemeManager& ThemeManager::get()
{
    static ThemeManager instance;
    return instance;
}

void ThemeManager::setCurrentIndex (int index)
{
    if (index >= 0 && index < numThemes)
        currentIndex = index;
}

void ThemeManager::chooseTheme (int index)
{
    const int before = currentIndex;
    setCurrentIndex (index);

    // Comparing before and after means that picking the theme already current, or an out-of-range
    // index, counts nothing.
    if (currentIndex != before)
        ++choices;
}

std::unique_ptr<juce::XmlElement> ThemeManager::createXml() const
{
    auto xml = std::make_unique<juce::XmlElement> ("Theme");
    xml->setAttribute ("skinIndex", currentIndex);
    return xml;
}
