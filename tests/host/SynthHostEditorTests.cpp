// The hosted synth's editor never outlives its plug-in: whoever holds it is
// told before the plug-in goes away, and one still around is deleted first.
#include "tests/host/SynthTestSupport.h"
#include "host/SynthHost.h"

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

enum class Removal { unload, restoreOnMessageThread, loadAnother, destroyHost };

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
        case Removal::restoreOnMessageThread:
        {
            auto saved = host->saveState();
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

    if (row.removal != Removal::unload)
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
    Row { "restore_holderLetsGo", Removal::restoreOnMessageThread, true },
    Row { "restore_hostDeletes", Removal::restoreOnMessageThread, false },
    Row { "loadAnother_holderLetsGo", Removal::loadAnother, true },
    Row { "loadAnother_hostDeletes", Removal::loadAnother, false },
    Row { "destroyHost", Removal::destroyHost, false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
