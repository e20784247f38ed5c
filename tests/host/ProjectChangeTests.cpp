// The host learns that the project changed, through the framework's real VST3
// hosting: Quaverly's window in a real window, driven with real X input, and
// its "changed" notices (IComponentHandler2::setDirty, which the hosting turns
// into audioProcessorChanged) counted by a listener of the host's.
#include "HostedQuaverly.h"
#include "HostedSynthProject.h"
#include "SynthTestSupport.h"

#include "tests/ProjectNotices.h"
#include "tests/window/WindowRig.h"
#include "testsynth/TestSynthRecord.h"

#include <gtest/gtest.h>

#include <functional>

using namespace hosttest;

namespace
{
const juce::File testSynthBundle { QUAVERLY_TESTSYNTH_PATH };

// Quaverly loaded as a host loads it, its window shown at the screen's top
// left (1000 x 650: the roll's grid spans about x 46..994, y 66..620).
class HostedWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! windowtest::hasDisplay() || ! windowtest::haveXdotool())
            GTEST_SKIP() << "needs a display and xdotool (the test command provides both)";

        juce::Desktop::getInstance().getDisplays();
        juce::String error;
        plugin = loadPlugin (quaverlyBundle(), error);
        ASSERT_NE (plugin, nullptr) << error;
        notices = std::make_unique<ProjectNotices> (*plugin);
    }

    void TearDown() override
    {
        if (editor != nullptr)
        {
            juce::PopupMenu::dismissAllActiveMenus();
            editor->removeFromDesktop();
            editor.reset();
        }

        notices.reset();
        plugin.reset();
        pump (50);
    }

    void showWindow()
    {
        editor.reset (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pump (800);

        if (auto* peer = editor->getPeer())
            windowId = juce::String ((juce::uint64) (juce::pointer_sized_uint) peer->getNativeHandle());
    }

    void xdotool (const juce::StringArray& args)
    {
        juce::StringArray command { "xdotool" };
        command.addArray (args);
        windowtest::runWithLoop (command);
        pump (60);
    }

    void click (int x, int y, int button = 1)
    {
        xdotool ({ "mousemove", juce::String (x), juce::String (y), "click", juce::String (button) });
    }

    // Keys go to the window that has the X focus: Quaverly's own, inside the
    // host's, once a click in it gave it the keyboard.
    void key (const juce::String& keys)
    {
        if (clientId.isEmpty())
        {
            juce::ChildProcess focus;
            if (focus.start (juce::StringArray { "xdotool", "getwindowfocus" }))
                clientId = focus.readAllProcessOutput().trim();
        }

        ASSERT_NE (clientId, windowId) << "Quaverly's window does not have the keyboard";
        xdotool ({ "windowfocus", "--sync", clientId, "key", keys });
    }

    // The notices that follow an action, once Quaverly's timer has had time
    // to look (it looks every 50 ms).
    int noticesAfter (const std::function<void()>& action, int settleMs = 400)
    {
        return notices->after (action, settleMs);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<ProjectNotices> notices;
    juce::String windowId, clientId;
};

// The notes a save holds, as text, to tell that an action did what it says.
juce::String savedNotes (juce::AudioPluginInstance& quaverly)
{
    const auto saved = save (quaverly);
    auto* notes = saved.root != nullptr ? saved.root->getChildByName ("Notes") : nullptr;
    return notes != nullptr ? notes->toString (juce::XmlElement::TextFormat().singleLine()) : juce::String();
}
} // namespace

// A musician draws two notes with the pencil, undoes one and redoes it, then
// selects all and deletes them: the host hears of every step, and each step
// changed what a save holds.
TEST_F (HostedWindow, EveryNoteEditByMouseAndKeysTellsTheHost)
{
    showWindow();
    // Gives the roll the keyboard: a click on the ruler changes nothing saved.
    click (300, 56);

    struct Step
    {
        const char* name;
        std::function<void()> action;
        int notesAfter;
    };

    const Step steps[] = {
        { "pencil on empty grid", [&] { click (300, 300); }, 1 },
        { "pencil on more empty grid", [&] { click (520, 250); }, 2 },
        { "Ctrl+Z", [&] { key ("ctrl+z"); }, 1 },
        { "Ctrl+Y", [&] { key ("ctrl+y"); }, 2 },
        { "Ctrl+A, Delete", [&] { key ("ctrl+a"); key ("Delete"); }, 0 },
    };

    for (const auto& step : steps)
    {
        const auto before = savedNotes (*plugin);
        const int notices = noticesAfter (step.action);
        const auto saved = save (*plugin);

        EXPECT_EQ (saved.notes(), step.notesAfter) << step.name;
        EXPECT_NE (savedNotes (*plugin), before) << step.name;
        EXPECT_GE (notices, 1) << step.name;
    }
}

// What only the view shows (the pointer hovering, the wheel scrolling and
// zooming, a selection, playback starting and stopping) is not a change of
// the project.
TEST_F (HostedWindow, WhatOnlyTheViewShowsTellsTheHostNothing)
{
    showWindow();
    click (300, 56);
    click (300, 300);
    click (520, 250);
    pump (400);
    ASSERT_EQ (save (*plugin).notes(), 2);

    struct Step
    {
        const char* name;
        std::function<void()> action;
    };

    const Step steps[] = {
        { "hover", [&] { xdotool ({ "mousemove", "400", "400", "mousemove", "600", "200", "mousemove", "700", "500" }); } },
        { "wheel", [&] { xdotool ({ "mousemove", "500", "400", "click", "--repeat", "3", "5", "click", "--repeat", "3", "4" }); } },
        { "Ctrl+wheel", [&] { xdotool ({ "mousemove", "500", "400", "keydown", "ctrl", "click", "4", "keyup", "ctrl" }); pump (300); } },
        { "Ctrl+A", [&] { key ("ctrl+a"); } },
        { "space plays, space stops", [&] { key ("space"); pump (300); key ("space"); } },
    };

    const auto notes = savedNotes (*plugin);

    for (const auto& step : steps)
        EXPECT_EQ (noticesAfter (step.action), 0) << step.name;

    EXPECT_EQ (savedNotes (*plugin), notes);
}

// Opening a project is no change: the host's restores, with the window open
// or not and with or without a synth, tell it nothing.
TEST_F (HostedWindow, TheHostsRestoresTellItNothing)
{
    const auto synth = describe (testSynthBundle);
    ASSERT_TRUE (synth.name.isNotEmpty());

    const auto withSynth = projectHosting (synth, "restored");
    const auto own = quaverlyStateHosting (synth, {});
    auto withoutSynthXml = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
    ASSERT_NE (withoutSynthXml, nullptr);
    withoutSynthXml->removeChildElement (withoutSynthXml->getChildByName ("HostedPlugin"), true);
    withoutSynthXml->setAttribute ("loopStartBar", 3.0);
    withoutSynthXml->setAttribute ("scaleHighlight", 1);
    juce::MemoryBlock settings;
    juce::AudioProcessor::copyXmlToBinary (*withoutSynthXml, settings);
    const auto withoutSynth = wrapComponentState (settings);

    auto restore = [&] (const juce::MemoryBlock& state)
    {
        plugin->setStateInformation (state.getData(), (int) state.getSize());
    };

    EXPECT_EQ (noticesAfter ([&] { restore (withoutSynth); }), 0) << "no synth, window closed";
    EXPECT_EQ (noticesAfter ([&]
    {
        restore (withSynth);
        synthtest::pumpUntil ([&] { return save (*plugin).synthInPlace(); }, 10000);
    }, 1000), 0) << "the test synth, window closed";
    ASSERT_EQ (save (*plugin).synthTag(), "restored");

    EXPECT_EQ (noticesAfter ([&] { showWindow(); }, 1000), 0) << "the window opens";
    EXPECT_EQ (noticesAfter ([&] { restore (withoutSynth); }, 1000), 0) << "no synth, window open";
    EXPECT_EQ (noticesAfter ([&]
    {
        restore (withSynth);
        synthtest::pumpUntil ([&] { return save (*plugin).synthInPlace(); }, 10000);
    }, 1000), 0) << "the test synth, window open";
    EXPECT_EQ (save (*plugin).synthTag(), "restored");
}

namespace
{
// The X window of the given size inside another, as xwininfo lists it: the
// hosted synth's own window inside Quaverly's. Its id and its top left on the
// screen, or an empty id.
std::pair<juce::String, juce::Point<int>> innerWindowSized (const juce::String& outerId, int width, int height)
{
    juce::ChildProcess tree;
    if (! tree.start (juce::StringArray { "xwininfo", "-tree", "-id", outerId }))
        return {};

    const auto size = juce::String (width) + "x" + juce::String (height) + "+";

    for (const auto& line : juce::StringArray::fromLines (tree.readAllProcessOutput()))
    {
        if (! line.contains (size))
            continue;

        // "0x400031 (has no name): ()  420x260+290+0  +296+46": the last pair is the screen's.
        const auto id = line.trim().upToFirstOccurrenceOf (" ", false, false);
        const auto absolute = line.fromLastOccurrenceOf (" ", false, false).trim();
        const auto x = absolute.fromFirstOccurrenceOf ("+", false, false).upToFirstOccurrenceOf ("+", false, false);
        const auto y = absolute.fromLastOccurrenceOf ("+", false, false);
        return { id, { x.getIntValue(), y.getIntValue() } };
    }

    return {};
}
} // namespace

// The synth Quaverly hosts keeps its settings in Quaverly's save: the user's
// edit in the synth's own window and the synth's own "changed" notice reach
// the host through Quaverly, while the restore that brought the synth in told
// it nothing.
TEST_F (HostedWindow, TheHostedSynthsOwnChangesReachTheHost)
{
    const auto synth = describe (testSynthBundle);
    ASSERT_TRUE (synth.name.isNotEmpty());
    const auto project = projectHosting (synth, "restored");

    showWindow();
    EXPECT_EQ (noticesAfter ([&]
    {
        plugin->setStateInformation (project.getData(), (int) project.getSize());
        synthtest::pumpUntil ([&] { return save (*plugin).synthInPlace(); }, 10000);
    }, 1000), 0);

    // The synth tab shows the synth's own window in Quaverly's.
    EXPECT_EQ (noticesAfter ([&] { click (940, 20); }, 1000), 0);
    juce::String synthWindow;
    juce::Point<int> synthAt;
    synthtest::pumpUntil ([&]
    {
        std::tie (synthWindow, synthAt) = innerWindowSized (windowId, testsynth::defaultEditorWidth, testsynth::defaultEditorHeight);
        return synthWindow.isNotEmpty();
    }, 5000);
    ASSERT_TRUE (synthWindow.isNotEmpty()) << "the synth's window is not shown";

    auto editedValue = [&]
    {
        const auto state = save (*plugin).synthState();
        return state != nullptr ? testsynth::parseSettings (*state).parameters[(size_t) testsynth::editedParameterIndex] : -1.0f;
    };
    const auto valueBefore = editedValue();

    EXPECT_GE (noticesAfter ([&] { click (synthAt.x + 100, synthAt.y + 100); }), 1) << "an edit in the synth's window";
    EXPECT_NE (editedValue(), valueBefore);

    EXPECT_GE (noticesAfter ([&] { click (synthAt.x + 100, synthAt.y + 100, 3); }), 1) << "the synth's own notice";
    EXPECT_EQ (save (*plugin).synthTag(), testsynth::editedTag);

    EXPECT_EQ (noticesAfter ([&]
    {
        plugin->setStateInformation (project.getData(), (int) project.getSize());
        pump (500);
    }, 1000), 0) << "the project opened again";
    EXPECT_EQ (save (*plugin).synthTag(), "restored");
}
