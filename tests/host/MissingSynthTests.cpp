// A project whose hosted synth is not where it was saved, through the real
// VST3 hosting: Quaverly keeps the synth and its settings in every save until
// the synth is back, and finds the same synth in the user's VST3 folder.
// Each case runs in a child process with a home folder of its own, so its
// ~/.vst3 and settings are the case's alone.
#include "ChildTestRun.h"
#include "HostedQuaverly.h"
#include "HostedSynthProject.h"
#include "SynthTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace hosttest;

namespace
{
const juce::File testSynthBundle { QUAVERLY_TESTSYNTH_PATH };

// The test synth's description, as if it had been installed at bundle.
juce::PluginDescription testSynthAt (const juce::File& bundle)
{
    auto description = describe (testSynthBundle);
    description.fileOrIdentifier = bundle.getFullPathName();
    return description;
}

std::unique_ptr<juce::AudioPluginInstance> openQuaverly()
{
    // Only the home folder's ~/.vst3 and the system's folders are looked in.
    unsetenv ("QUAVERLY_VST3_DEFAULT_PATHS");
    juce::String error;
    auto quaverly = loadPlugin (quaverlyBundle(), error);
    EXPECT_NE (quaverly, nullptr) << error;
    return quaverly;
}

void restore (juce::AudioPluginInstance& quaverly, const juce::MemoryBlock& state)
{
    quaverly.setStateInformation (state.getData(), (int) state.getSize());
    pump (300);
}

bool waitForSynthInPlace (juce::AudioPluginInstance& quaverly)
{
    return synthtest::pumpUntil ([&] { return save (quaverly).synthInPlace(); }, 10000);
}

void runWithOwnHome (const juce::String& childTest)
{
    const juce::TemporaryFile home;
    ASSERT_TRUE (home.getFile().createDirectory());
    const auto result = runTestInChild (childTest, { "HOME=" + home.getFile().getFullPathName() }, 120000);
    EXPECT_TRUE (result.passed()) << result.output;
    home.getFile().deleteRecursively();
}
} // namespace

// Saved on another machine: the synth's folder does not exist here. Every
// save writes the synth back as it came; once the synth is at that path, the
// project brings it back with its own settings.
TEST (MissingSynthChild, DISABLED_KeptInEverySaveUntilItIsBack)
{
    const auto studio = juce::File ("~/studio-synths/QuaverlyTestSynth.vst3");
    ASSERT_FALSE (studio.exists());
    const auto project = projectHosting (testSynthAt (studio), "studio-patch");

    auto quaverly = openQuaverly();
    ASSERT_NE (quaverly, nullptr);
    restore (*quaverly, project);

    const auto givenRoot = componentStateXml (project);
    const auto* given = givenRoot->getChildByName ("HostedPlugin");
    const auto givenState = given->getChildByName ("PluginState")->getAllSubText();
    const auto* givenPlugin = given->getChildByName ("PLUGIN");

    juce::MemoryBlock saved;
    for (int i = 0; i < 2; ++i) // and again from the save of a save
    {
        const auto kept = save (*quaverly);
        ASSERT_NE (kept.plugin(), nullptr) << "save " << i << " lost the synth";
        EXPECT_TRUE (kept.plugin()->isEquivalentTo (givenPlugin, false)) << kept.plugin()->toString();
        ASSERT_NE (kept.hosted()->getChildByName ("PluginState"), nullptr);
        EXPECT_EQ (kept.hosted()->getChildByName ("PluginState")->getAllSubText(), givenState);
        EXPECT_EQ (kept.hosted()->getStringAttribute ("filePath"), studio.getFullPathName());
        EXPECT_FALSE (kept.synthInPlace());
        EXPECT_EQ (kept.notes(), 1);

        quaverly->getStateInformation (saved);
        restore (*quaverly, saved);
    }

    // The synth is installed where the project says: it comes back with its settings.
    ASSERT_TRUE (testSynthBundle.copyDirectoryTo (studio));
    auto reopened = openQuaverly();
    ASSERT_NE (reopened, nullptr);
    restore (*reopened, saved);
    ASSERT_TRUE (waitForSynthInPlace (*reopened));
    EXPECT_EQ (save (*reopened).synthTag(), "studio-patch");
    EXPECT_EQ (save (*reopened).hosted()->getStringAttribute ("filePath"), studio.getFullPathName());

    reopened.reset();
    quaverly.reset();
}

// The synth's saved folder is missing and the user has the same synth in
// ~/.vst3: it is hosted from there with the saved settings, sounds, and saves
// name its new place. A bundle of that name holding another synth is not taken.
TEST (MissingSynthChild, DISABLED_FoundInTheUsersVst3Folder)
{
    const auto installed = juce::File ("~/.vst3/QuaverlyTestSynth.vst3");
    ASSERT_TRUE (testSynthBundle.copyDirectoryTo (installed));
    const auto studio = juce::File ("~/studio-synths/QuaverlyTestSynth.vst3");

    auto quaverly = openQuaverly();
    ASSERT_NE (quaverly, nullptr);
    restore (*quaverly, projectHosting (testSynthAt (studio), "moved-patch"));
    ASSERT_TRUE (waitForSynthInPlace (*quaverly));

    const auto found = save (*quaverly);
    EXPECT_EQ (found.synthTag(), "moved-patch");
    EXPECT_EQ (found.hosted()->getStringAttribute ("filePath"), installed.getFullPathName());
    EXPECT_EQ (found.plugin()->getStringAttribute ("file"), installed.getFullPathName());

    FakePlayHead head;
    head.playing = true;
    quaverly->setPlayHead (&head);
    quaverly->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    int sounding = 0;
    for (int b = 0; b < 200; ++b)
    {
        juce::MidiBuffer midi;
        block.clear();
        quaverly->processBlock (block, midi);
        sounding += block.getMagnitude (0, 0, 512) > 0.001f ? 1 : 0;
        head.ppq += 512 / 48000.0 * head.bpm / 60.0;
    }
    EXPECT_GT (sounding, 20);
    quaverly->releaseResources();

    auto another = testSynthAt (studio);
    another.uniqueId = another.deprecatedUid = another.uniqueId + 1;
    restore (*quaverly, projectHosting (another, "another-patch"));
    const auto notTaken = save (*quaverly);
    EXPECT_FALSE (notTaken.synthInPlace());
    ASSERT_NE (notTaken.plugin(), nullptr);
    EXPECT_EQ (notTaken.plugin()->getStringAttribute ("file"), studio.getFullPathName());
    EXPECT_EQ (notTaken.synthTag(), "another-patch");

    quaverly.reset();
}

TEST (MissingSynth, AProjectKeepsItsSynthInEverySaveUntilTheSynthIsBack)
{
    runWithOwnHome ("MissingSynthChild.DISABLED_KeptInEverySaveUntilItIsBack");
}

TEST (MissingSynth, TheSameSynthInTheUsersVst3FolderIsFound)
{
    runWithOwnHome ("MissingSynthChild.DISABLED_FoundInTheUsersVst3Folder");
}
