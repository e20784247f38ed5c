// The hosted synth's editor never outlives its plug-in: whoever holds it is
// told before the plug-in goes away, and one still around is deleted first.
#include "tests/host/SynthTestSupport.h"
#include "tests/host/XErrorCounter.h"
#include "host/SynthHost.h"
#include "window/PluginEditor.h"

#include <gtest/gtest.h>

namespace
{
using synthtest::pumpUntil;
using synthtest::mouseAt;
const juce::File testSynthBundle { QUAVERLY_TESTSYNTH_PATH };

bool loadTestSynth (SynthHost& host)
{
    bool done = false, ok = false;
    host.loadPlugin (testSynthBundle.getFullPathName(), [&] (bool result, juce::String) { ok = result; done = true; });
    return pumpUntil ([&] { return done; }) && ok;
}

// A restore naming another synth replaces the instance (here one that cannot
// be created: the test synth's description with another id); a restore of the
// same synth keeps it, and its editor with it.
enum class Removal { unload, restoreOtherSynth, loadAnother, destroyHost };

struct Row
{
    const char* name;
    Removal removal;
    bool holderDeletesOnNotice; // the panel lets go itself, or leaves it to the host
};

void PrintTo (const Row& r, std::ostream* os) { *os << r.name; }

class EditorRelease : public ::testing::TestWithParam<Row>
{
};
} // namespace

TEST_P (EditorRelease, EditorGoesBeforeItsPlugin)
{
    const auto row = GetParam();
    auto host = std::make_unique<SynthHost>();
    host->prepare (48000.0, 512);
    ASSERT_TRUE (loadTestSynth (*host));

    juce::Component::SafePointer<juce::AudioProcessorEditor> editor (host->getOrCreateEditor());
    ASSERT_NE (editor.getComponent(), nullptr);
    auto* pluginOfEditor = host->getPlugin();

    int notices = 0;
    bool loadedAtNotice = false, editorAliveAtNotice = false;
    host->onBeforeUnload = [&]
    {
        ++notices;
        loadedAtNotice = host->getPlugin() == pluginOfEditor && host->isPluginLoaded();
        editorAliveAtNotice = editor != nullptr;
        if (row.holderDeletesOnNotice)
            delete editor.getComponent();
    };

    switch (row.removal)
    {
        case Removal::unload:
            host->unloadPlugin();
            break;
        case Removal::restoreOtherSynth:
        {
            auto saved = host->saveState();
            auto* description = saved->getChildByName ("PLUGIN");
            ASSERT_NE (description, nullptr);
            description->setAttribute ("uniqueId", juce::String::toHexString (description->getStringAttribute ("uniqueId").getHexValue32() + 1));
            host->restoreState (*saved);
            break;
        }
        case Removal::loadAnother:
            ASSERT_TRUE (loadTestSynth (*host));
            break;
        case Removal::destroyHost:
            host->onBeforeUnload = {}; // the window is long gone by then
            host.reset();
            EXPECT_EQ (editor.getComponent(), nullptr);
            return;
    }

    host->onBeforeUnload = {};
    EXPECT_EQ (notices, 1);
    EXPECT_TRUE (loadedAtNotice);
    EXPECT_TRUE (editorAliveAtNotice);
    EXPECT_EQ (editor.getComponent(), nullptr);

    if (row.removal == Removal::loadAnother)
    {
        // The new instance hands out an editor of its own.
        ASSERT_TRUE (pumpUntil ([&] { return host->isPluginLoaded(); }));
        std::unique_ptr<juce::AudioProcessorEditor> fresh (host->getOrCreateEditor());
        EXPECT_NE (fresh, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P (SynthHost, EditorRelease, ::testing::Values (
    Row { "unload_holderLetsGo", Removal::unload, true },
    Row { "unload_hostDeletes", Removal::unload, false },
    Row { "restore_holderLetsGo", Removal::restoreOtherSynth, true },
    Row { "restore_hostDeletes", Removal::restoreOtherSynth, false },
    Row { "loadAnother_holderLetsGo", Removal::loadAnother, true },
    Row { "loadAnother_hostDeletes", Removal::loadAnother, false },
    Row { "destroyHost", Removal::destroyHost, false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (SynthHost, RestoringTheSameSynthKeepsItsInstanceAndEditor)
{
    SynthHost host;
    host.prepare (48000.0, 512);
    ASSERT_TRUE (loadTestSynth (host));
    auto* instance = host.getPlugin();
    juce::Component::SafePointer<juce::AudioProcessorEditor> editor (host.getOrCreateEditor());
    ASSERT_NE (editor.getComponent(), nullptr);

    int notices = 0;
    host.onBeforeUnload = [&] { ++notices; };
    const int loads = host.getLoadCount();
    const auto saved = host.saveState();

    for (int i = 0; i < 3; ++i)
        host.restoreState (*saved);

    EXPECT_EQ (notices, 0);
    EXPECT_EQ (host.getPlugin(), instance);
    EXPECT_EQ (host.getLoadCount(), loads);
    EXPECT_TRUE (host.isPluginLoaded());
    EXPECT_NE (editor.getComponent(), nullptr);
    host.onBeforeUnload = {};
    delete editor.getComponent();
}

// The window hands the hosted editor back while it is still embedded in the
// window: its plug-in takes its own view down first, and no X request ever
// names a window that is already gone. Under a host with Xlib's default error
// handler, one such error ends the host.
namespace
{
enum class HandBack { closeWindow, unload, loadAnother, projectReload };

struct HandBackRow
{
    const char* name;
    HandBack handBack;
};

void PrintTo (const HandBackRow& r, std::ostream* os) { *os << r.name; }

class EditorHandBack : public ::testing::TestWithParam<HandBackRow>
{
};
} // namespace

TEST_P (EditorHandBack, RaisesNoXError)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (the test command provides Xvfb)";

    const auto row = GetParam();
    QuaverlyAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (loadTestSynth (processor.synthHost));
    juce::MemoryBlock project;
    processor.getStateInformation (project);

    auto window = std::make_unique<QuaverlyAudioProcessorEditor> (processor);
    window->setTopLeftPosition (60, 700);
    window->addToDesktop (0);
    window->setVisible (true);
    window->setView (1);
    auto& panel = window->getSynthPanel();
    ASSERT_TRUE (pumpUntil ([&] { return panel.isPluginEditorAttached(); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300); // the synth's view is up and mapped

    XErrorCounter errors;
    const int loadsBefore = processor.synthHost.getLoadCount();

    switch (row.handBack)
    {
        case HandBack::closeWindow:
            window.reset();
            break;
        case HandBack::unload:
            window->synthBrowseMenuResult (2);
            EXPECT_EQ (panel.getPluginEditor(), nullptr);
            break;
        case HandBack::loadAnother:
            processor.synthHost.loadPlugin (testSynthBundle.getFullPathName(), window->postPluginLoadResult());
            ASSERT_TRUE (pumpUntil ([&] { return processor.synthHost.getLoadCount() != loadsBefore
                                                 && panel.isPluginEditorAttached(); }));
            break;
        case HandBack::projectReload:
        {
            // The same synth keeps its instance and editor; one naming another
            // synth (the test synth's description with another id) replaces it.
            processor.setStateInformation (project.getData(), (int) project.getSize());
            EXPECT_TRUE (panel.isPluginEditorAttached());
            const auto other = synthtest::projectNamingAnotherSynth (project);
            ASSERT_FALSE (other.isEmpty());
            processor.setStateInformation (other.getData(), (int) other.getSize());
            EXPECT_EQ (panel.getPluginEditor(), nullptr);
            break;
        }
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    window.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (errors.count(), 0) << "last failed request: " << errors.lastRequestCode();
}

INSTANTIATE_TEST_SUITE_P (SynthHost, EditorHandBack, ::testing::Values (
    HandBackRow { "closeWindow", HandBack::closeWindow },
    HandBackRow { "unload", HandBack::unload },
    HandBackRow { "loadAnother", HandBack::loadAnother },
    HandBackRow { "projectReload", HandBack::projectReload }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
