/*
 * Checks the shared theme table, its index rules and its XML form, then checks that the shutdown
 * trace appends stamped lines under one header per process. The theme test changes the singleton
 * and sets index 0 back at its end, because it expects index 0 when it starts.
 */
#include "core/ShutdownTrace.h"
#include "core/ThemeManager.h"

#include <gtest/gtest.h>

TEST (ThemeManager, TableAndIndexRules)
{
    auto& themes = ThemeManager::get();
    ASSERT_EQ (themes.themes.size(), 8u);
    // This expects the default index, so it relies on no earlier test in the process leaving
    // another theme selected.
    EXPECT_EQ (themes.getCurrentIndex(), 0);
    EXPECT_EQ (themes.current().name, "Midnight");
    EXPECT_EQ (themes.themes[7].name, "Green Screen");
    EXPECT_EQ (themes.themes[0].colours[2], 0xFF22C55Eu); // the default note colour
    EXPECT_EQ (themes.themes[6].colours[0], 0xFFF0F0F0u);

    themes.setCurrentIndex (7);
    EXPECT_EQ (themes.current().name, "Green Screen");
    // Indexes 8 and -1 are outside the eight themes and are ignored, so the index stays at 7.
    themes.setCurrentIndex (8);
    themes.setCurrentIndex (-1);
    EXPECT_EQ (themes.getCurrentIndex(), 7);

    const auto xml = themes.createXml();
    // The theme is written as one element whose only attribute is the index.
    EXPECT_EQ (xml->toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()), "<Theme skinIndex=\"7\"/>");
    themes.setCurrentIndex (0);
}

TEST (ShutdownTrace, AppendsStampedLinesUnderOneSessionHeader)
{
    // The test run's HOME is a fresh folder with .config/Quaverly in place.
    const juce::File file (getShutdownTracePath());
    EXPECT_TRUE (file.getFullPathName().endsWith (".config/Quaverly/shutdown_trace.log"));

    shutdownTrace ("first line");
    shutdownTrace ("second line");

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    // The header must follow a blank line, and ASSERT_GE of 1 keeps header - 1 a valid index.
    const int header = lines.indexOf ("=== SHUTDOWN TRACE SESSION ===");
    ASSERT_GE (header, 1);
    EXPECT_EQ (lines[header - 1], "");

    // The first line of a process is stamped 0 ms, whoever wrote it.
    EXPECT_TRUE (lines[header + 1].startsWith ("[0ms] ")) << lines[header + 1];
    // This searches instead of checking header + 1 directly, because other code in the process may
    // have traced first.
    int first = -1;
    for (int i = header + 1; i < lines.size() && first < 0; ++i)
        if (lines[i].matchesWildcard ("[*ms] first line", false))
            first = i;
    ASSERT_GT (first, header) << file.loadFileAsString();
    EXPECT_TRUE (lines[first + 1].matchesWildcard ("[*ms] second line", false));
    // Searching past the first header must find no second one.
    EXPECT_EQ (lines.indexOf ("=== SHUTDOWN TRACE SESSION ===", false, header + 1), -1); // one header per process
}
