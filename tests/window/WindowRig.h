#pragma once

// Helpers for the window's tests: synthetic mouse events, software-rendered
// snapshots and colour comparisons with a small tolerance for anti-aliasing.
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>

#ifdef QUAVERLY_TESTSYNTH_PATH
 #include "host/SynthHost.h"
#endif

namespace windowtest
{
using Mods = juce::ModifierKeys;
constexpr int left = Mods::leftButtonModifier;
constexpr int right = Mods::rightButtonModifier;

inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> at, int mods,
                                    juce::Point<float> downAt = {}, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys (mods),
                             1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt, now, 1, dragged);
}

// The whole component painted into a transparent software image.
inline juce::Image snapshot (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

inline ::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    if (near (actual, expected, tolerance))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "got " << actual.toDisplayString (true) << ", expected "
                                         << expected.toDisplayString (true);
}

inline void runMessageLoop (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Runs the message loop until done() holds, or for limitMs at most: X
// events, timers and repaints take their time on a loaded machine, so tests
// wait for each outcome rather than for a fixed time.
template <typename Done>
bool waitUntil (Done&& done, int limitMs = 5000)
{
    for (int waited = 0; ! done() && waited < limitMs; waited += 20)
        runMessageLoop (20);

    return done();
}

#ifdef QUAVERLY_TESTSYNTH_PATH
// Loads the project's test synth into the host, pumping the message loop
// until the load completes; true when it loaded.
inline bool loadTestSynth (SynthHost& host)
{
    bool done = false, loaded = false;
    host.loadPlugin (juce::File (QUAVERLY_TESTSYNTH_PATH).getFullPathName(), [&] (bool ok, juce::String) { loaded = ok; done = true; });
    for (int i = 0; i < 500 && ! done; ++i)
        runMessageLoop (10);
    return loaded;
}
#endif

// A file of the test's own, written whole (a failed write fails the test).
inline juce::File writeFileIn (const juce::File& folder, const char* name, const juce::MemoryBlock& data)
{
    const auto f = folder.getChildFile (name);
    EXPECT_TRUE (f.replaceWithData (data.getData(), data.getSize()));
    return f;
}

inline juce::File writeFileIn (const juce::File& folder, const char* name, const juce::String& text)
{
    const auto f = folder.getChildFile (name);
    EXPECT_TRUE (f.replaceWithText (text));
    return f;
}

inline bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

// Runs an outside command (xdotool, import) to its end.
inline bool runTool (const juce::StringArray& args)
{
    juce::ChildProcess tool;
    if (! tool.start (args))
        return false;
    tool.waitForProcessToFinish (20000);
    return tool.getExitCode() == 0;
}

// Runs a command while the message loop keeps going, so the window answers
// the input the command sends; returns what it printed.
inline juce::String runWithLoop (const juce::StringArray& command, int timeoutMs = 20000)
{
    juce::ChildProcess process;

    if (! process.start (command))
        return "failed to start";

    for (int waited = 0; process.isRunning() && waited < timeoutMs; waited += 20)
        runMessageLoop (20);

    return process.readAllProcessOutput();
}

inline bool haveXdotool()
{
    juce::ChildProcess which;
    return which.start ("which xdotool") && which.readAllProcessOutput().trim().isNotEmpty();
}
} // namespace windowtest
