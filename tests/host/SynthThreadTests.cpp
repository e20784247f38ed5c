// Whose thread makes, restores, reads and releases the hosted synth: state
// calls while the host shows the same synth's window (so that synth runs its
// messages on the host's main thread), from the host's main thread and from
// a worker of the host's; and Quaverly never hosting itself.
#include "ChildTestRun.h"
#include "HostedQuaverly.h"
#include "HostedSynthProject.h"
#include "SynthTestSupport.h"

#include "host/SynthHost.h"
#include "testsynth/TestSynthRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace hosttest;

namespace
{
const juce::File testSynthBundle { QUAVERLY_TESTSYNTH_PATH };

// Runs call on a worker of the host's while this (the host's main) thread
// keeps its loop running; the framework's hosting takes the host's message
// lock for a state call from there, so the main thread is held meanwhile.
template <typename Call>
void onHostWorker (Call&& call)
{
    std::atomic<bool> done { false };
    std::thread worker ([&] { call(); done = true; });

    for (int i = 0; i < 6000 && ! done.load(); ++i)
        pump (5);

    worker.join();
}

// A window of the host's own, showing a plug-in's editor.
struct ShownEditor
{
    explicit ShownEditor (juce::AudioPluginInstance& plugin) : editor (plugin.createEditorIfNeeded())
    {
        if (editor != nullptr)
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
        }
    }

    ~ShownEditor()
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

bool needsDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty();
}
} // namespace

// The host's own track shows the test synth's window, then Quaverly hosting
// the same synth gets its state calls from the host's main thread (Quaverly's
// window closed) or from a worker of the host's holding the host's message
// lock (Quaverly's window open, so its messages run on the host's main
// thread too). No call waits for a thread that waits for it: from the main
// thread the synth is in place when the call returns; from the worker it
// follows once the host's thread is free again, and a save meanwhile writes
// back the state being restored, never one without the synth.
TEST (SynthWindowChild, DISABLED_StateCallsWithTheSynthsWindowOpen)
{
    const bool fromWorker = juce::SystemStats::getEnvironmentVariable ("QUAVERLY_CALLER", "main") == "worker";
    juce::Desktop::getInstance().getDisplays();
    const auto synth = describe (testSynthBundle);
    juce::String error;

    auto hostSynth = juce::VST3PluginFormat().createInstanceFromDescription (synth, 48000.0, 512, error);
    ASSERT_NE (hostSynth, nullptr) << error;
    ShownEditor synthWindow (*hostSynth);
    ASSERT_NE (synthWindow.editor, nullptr);
    pump (300);

    auto quaverly = loadPlugin (quaverlyBundle(), error);
    ASSERT_NE (quaverly, nullptr) << error;
    std::unique_ptr<ShownEditor> quaverlyWindow;
    if (fromWorker)
    {
        quaverlyWindow = std::make_unique<ShownEditor> (*quaverly);
        pump (300);
    }

    const synthtest::TraceSince trace;

    // The host loads a project and saves at once, from the thread of the case.
    auto loadThenSave = [&] (const juce::MemoryBlock& state)
    {
        Saved saved;
        auto call = [&]
        {
            quaverly->setStateInformation (state.getData(), (int) state.getSize());
            saved = save (*quaverly);
        };

        if (fromWorker)
            onHostWorker (call);
        else
            call();

        return saved;
    };

    for (int round = 0; round < 2; ++round)
    {
        const auto tag = "window-" + juce::String (round);
        const auto state = projectHosting (synth, tag);
        const auto right = loadThenSave (state);

        ASSERT_NE (right.root, nullptr) << tag;
        EXPECT_EQ (right.synthName(), synth.name) << tag << ": a save right after the load lost the synth";
        ASSERT_NE (right.synthState(), nullptr) << tag;
        EXPECT_EQ (testsynth::parseSettings (*right.synthState()).tag, tag);

        if (! fromWorker)
        {
            EXPECT_TRUE (right.synthInPlace()) << tag << ": the synth was not in place when the host's call returned";
        }

        for (int i = 0; i < 300 && ! save (*quaverly).synthInPlace(); ++i)
            pump (10);

        const auto inPlace = save (*quaverly);
        EXPECT_TRUE (inPlace.synthInPlace()) << tag;
        EXPECT_EQ (inPlace.notes(), 1);

        // A state naming a synth that is not there replaces the one in place.
        auto missing = synth;
        missing.name = "MissingSynth";
        missing.fileOrIdentifier = testSynthBundle.getSiblingFile ("no-such-folder/MissingSynth.vst3").getFullPathName();
        missing.uniqueId = missing.deprecatedUid = 12345;
        const auto replacing = projectHosting (missing, tag);

        EXPECT_FALSE (loadThenSave (replacing).synthInPlace()) << tag;
        pump (300);
    }

    EXPECT_FALSE (trace.added().contains ("did not take a restore in time")) << trace.added();

    quaverlyWindow.reset();
    quaverly.reset();
    synthWindow.editor.reset();
    hostSynth.reset();
}

TEST (SynthThreadRule, StateCallsWithTheSynthsWindowOpenNeverWaitForEachOther)
{
    if (needsDisplay())
        GTEST_SKIP() << "needs a display (the test command provides Xvfb)";

    for (const char* caller : { "main", "worker" })
    {
        const auto result = runTestInChild ("SynthWindowChild.DISABLED_StateCallsWithTheSynthsWindowOpen",
                                            { juce::String ("QUAVERLY_CALLER=") + caller }, 90000);
        EXPECT_TRUE (result.passed()) << caller << "\n" << result.output;
    }
}

// A state naming Quaverly's own bundle, restored with Quaverly's window open,
// from the host's main thread and from a worker: everything else is restored,
// no synth is hosted, and the window's event loop keeps running.
TEST (SelfHostingChild, DISABLED_AStateNamingQuaverlyHostsNoSynth)
{
    juce::Desktop::getInstance().getDisplays();
    const auto self = describe (quaverlyBundle());
    juce::String error;
    auto quaverly = loadPlugin (quaverlyBundle(), error);
    ASSERT_NE (quaverly, nullptr) << error;
    ShownEditor window (*quaverly);
    ASSERT_NE (window.editor, nullptr);
    pump (300);

    const auto state = projectHosting (self, "self");
    quaverly->setStateInformation (state.getData(), (int) state.getSize());
    pump (1000);

    auto saved = save (*quaverly);
    EXPECT_EQ (saved.notes(), 1);
    EXPECT_TRUE (saved.synthName().isEmpty()) << saved.synthName();

    onHostWorker ([&] { quaverly->setStateInformation (state.getData(), (int) state.getSize()); });
    pump (1000);

    saved = save (*quaverly);
    EXPECT_EQ (saved.notes(), 1);
    EXPECT_TRUE (saved.synthName().isEmpty()) << saved.synthName();
    EXPECT_EQ (quaverly->getName(), "Quaverly");

    window.editor.reset();
    quaverly.reset();
}

TEST (SynthThreadRule, QuaverlyNeverHostsItself)
{
    if (needsDisplay())
        GTEST_SKIP() << "needs a display (the test command provides Xvfb)";

    const auto result = runTestInChild ("SelfHostingChild.DISABLED_AStateNamingQuaverlyHostsNoSynth", {}, 90000);
    EXPECT_TRUE (result.passed()) << result.output;
}

// The synth browser's load of Quaverly's own bundle, or of a copy of it under
// another name, says so and loads nothing: the synth in place stays.
TEST (SynthThreadRule, TheBrowserRefusesQuaverlyItself)
{
    const juce::TemporaryFile folder;
    const auto copy = folder.getFile().getChildFile ("Renamed.vst3");
    ASSERT_TRUE (quaverlyBundle().copyDirectoryTo (copy));
    const auto arch = copy.getChildFile ("Contents").findChildFiles (juce::File::findDirectories, false);
    ASSERT_EQ (arch.size(), 1);
    ASSERT_TRUE (arch[0].getChildFile ("Quaverly.so").moveFileTo (arch[0].getChildFile ("Renamed.so")));

    SynthHost host;
    bool loaded = false;
    host.loadPlugin (testSynthBundle.getFullPathName(), [&] (bool ok, juce::String) { loaded = ok; });
    ASSERT_TRUE (synthtest::pumpUntil ([&] { return loaded; }));

    for (const auto& bundle : { quaverlyBundle(), copy })
    {
        bool refused = false;
        juce::String answer;
        host.loadPlugin (bundle.getFullPathName(), [&] (bool ok, juce::String error)
        {
            refused = ! ok;
            answer = error;
        });
        pump (200);

        EXPECT_TRUE (refused) << bundle.getFullPathName();
        EXPECT_EQ (answer, SynthHost::ownBundleError);
        EXPECT_TRUE (host.isPluginLoaded());
        EXPECT_EQ (host.getPluginName(), describe (testSynthBundle).name);
    }

    copy.deleteRecursively();
}
