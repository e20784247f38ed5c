// Quaverly loaded in a VST3 host, with the test synth loaded inside it: the
// synth-host path end to end, through JUCE's real VST3 hosting on both sides.
#include "ChildTestRun.h"
#include "HostedQuaverly.h"
#include "SynthTestSupport.h"

#include "core/ShutdownTrace.h"
#include "host/SynthHost.h"
#include "plugin/PluginProcessor.h"
#include "testsynth/TestSynthRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <thread>
#include <vector>

using namespace hosttest;

namespace
{
const juce::File testSynthBundle { QUAVERLY_TESTSYNTH_PATH };

juce::PluginDescription testSynthDescription()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, testSynthBundle.getFullPathName());
    return types.isEmpty() ? juce::PluginDescription() : *types[0];
}

// A Quaverly state holding the given notes and the test synth with a tagged state.
juce::MemoryBlock stateWithSynth (const NoteList& notes, const juce::String& tag,
                                  const std::function<void (QuaverlyAudioProcessor&)>& configure = {})
{
    QuaverlyAudioProcessor source;
    for (const auto& n : notes)
        source.noteStore.addNote (n);
    if (configure)
        configure (source);

    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    auto root = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());

    auto* hosted = root->getChildByName ("HostedPlugin");
    hosted->setAttribute ("filePath", testSynthBundle.getFullPathName());
    hosted->addChildElement (testSynthDescription().createXml().release());

    testsynth::Settings settings;
    settings.tag = tag;
    juce::MemoryBlock synthState;
    juce::AudioProcessor::copyXmlToBinary (*testsynth::createStateXml (settings), synthState);
    // A hosted VST3's state, as JUCE's hosting saves it, wraps the plug-in's own.
    hosted->createNewChildElement ("PluginState")->addTextElement (wrapComponentState (synthState).toBase64Encoding());

    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (*root, out);
    return wrapComponentState (out);
}

std::unique_ptr<juce::XmlElement> hostedElement (juce::AudioPluginInstance& quaverly)
{
    juce::MemoryBlock saved;
    quaverly.getStateInformation (saved);
    auto state = componentStateXml (saved);
    if (state == nullptr || state->getChildByName ("HostedPlugin") == nullptr)
        return {};
    return std::make_unique<juce::XmlElement> (*state->getChildByName ("HostedPlugin"));
}

// The test synth's own state, as Quaverly saves it inside its project.
std::unique_ptr<juce::XmlElement> savedSynthState (juce::AudioPluginInstance& quaverly)
{
    auto hosted = hostedElement (quaverly);
    if (hosted == nullptr || hosted->getChildByName ("PluginState") == nullptr)
        return {};
    juce::MemoryBlock data;
    if (! data.fromBase64Encoding (hosted->getChildByName ("PluginState")->getAllSubText()))
        return {};
    return componentStateXml (data);
}

// The synth itself is in place once the saved state is its own (it records
// what it received), not the restored element written back while it loads.
bool synthInPlace (juce::AudioPluginInstance& quaverly)
{
    const auto state = savedSynthState (quaverly);
    return state != nullptr && state->getChildByName (testsynth::ids::received) != nullptr;
}

bool waitForHostedSynth (juce::AudioPluginInstance& quaverly)
{
    for (int i = 0; i < 500; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        if (synthInPlace (quaverly))
            return true;
    }
    return false;
}

double zeroCrossingFrequency (const float* samples, int count, double sampleRate)
{
    int crossings = 0, first = -1, last = -1;
    for (int i = 1; i < count; ++i)
    {
        if (samples[i - 1] <= 0.0f && samples[i] > 0.0f)
        {
            if (first < 0) first = i;
            last = i;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * sampleRate / (last - first) : 0.0;
}

class HostedSynthTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (testSynthBundle.isDirectory()) << testSynthBundle.getFullPathName();
        juce::String error;
        quaverly = loadPlugin (quaverlyBundle(), error);
        ASSERT_NE (quaverly, nullptr) << error;
    }

    void load (const juce::MemoryBlock& state)
    {
        quaverly->setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_TRUE (waitForHostedSynth (*quaverly)) << "the hosted synth never loaded";
    }

    // Prepares as a host does and renders straight away, with no pause between
    // (an offline bounce does just that); returns the audio of both channels.
    juce::AudioBuffer<float> render (int numBlocks, juce::MidiBuffer* hostMidiOut = nullptr)
    {
        quaverly->setPlayHead (&head);
        quaverly->prepareToPlay (48000.0, 512);
        return renderBlocks (numBlocks, hostMidiOut);
    }

    juce::AudioBuffer<float> renderBlocks (int numBlocks, juce::MidiBuffer* hostMidiOut = nullptr)
    {
        juce::AudioBuffer<float> all (2, numBlocks * 512);
        juce::AudioBuffer<float> block (2, 512);
        for (int b = 0; b < numBlocks; ++b)
        {
            juce::MidiBuffer midi;
            block.clear();
            quaverly->processBlock (block, midi);
            if (hostMidiOut != nullptr)
                hostMidiOut->addEvents (midi, 0, -1, b * 512);
            for (int ch = 0; ch < 2; ++ch)
                all.copyFrom (ch, b * 512, block, ch, 0, 512);
            head.ppq += 512 / 48000.0 * head.bpm / 60.0;
        }
        return all;
    }

    FakePlayHead head;
    std::unique_ptr<juce::AudioPluginInstance> quaverly;
};

NoteData note69 (double bendSemitones, double lengthBeats = 4.0)
{
    NoteData n;
    n.noteNumber = 69;
    n.startBeat = 0.0;
    n.lengthBeats = lengthBeats;
    n.velocity = 127;
    n.pitchPoints = { { 0.0, bendSemitones }, { 1.0, bendSemitones } };
    return n;
}
} // namespace

TEST_F (HostedSynthTest, SynthPlaysTheBentNoteOnBothChannels)
{
    load (stateWithSynth ({ note69 (2.0) }, "bent"));
    head.playing = true;

    juce::MidiBuffer hostMidi;
    const auto audio = render (40, &hostMidi);

    // A4 two semitones up: 440 * 2^(2/12).
    const int from = 10 * 512, count = 30 * 512;
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (zeroCrossingFrequency (audio.getReadPointer (ch, from), count, 48000.0), 493.88, 1.0) << "channel " << ch;
        EXPECT_GT (audio.getRMSLevel (ch, from, count), 0.01f) << "channel " << ch;
    }

    // With a synth loaded, nothing goes to the host's MIDI output.
    EXPECT_TRUE (hostMidi.isEmpty());
}

TEST_F (HostedSynthTest, ProjectStateKeepsTheSynthAndItsOwnState)
{
    load (stateWithSynth ({ note69 (0.0) }, "distinctive-tag-42"));

    const auto hosted = hostedElement (*quaverly);
    ASSERT_NE (hosted, nullptr);

    EXPECT_EQ (hosted->getStringAttribute ("filePath"), testSynthBundle.getFullPathName());
    ASSERT_NE (hosted->getChildByName ("PLUGIN"), nullptr);
    EXPECT_EQ (hosted->getChildByName ("PLUGIN")->getStringAttribute ("name"), "QuaverlyTestSynth");

    const auto synthState = savedSynthState (*quaverly);
    ASSERT_NE (synthState, nullptr);
    EXPECT_EQ (testsynth::parseSettings (*synthState).tag, "distinctive-tag-42");

    // Reopening the project in a fresh instance brings the synth and its state back.
    juce::MemoryBlock saved;
    quaverly->getStateInformation (saved);
    juce::String error;
    auto reopened = loadPlugin (quaverlyBundle(), error);
    ASSERT_NE (reopened, nullptr) << error;
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (waitForHostedSynth (*reopened));
    const auto reopenedState = savedSynthState (*reopened);
    ASSERT_NE (reopenedState, nullptr);
    EXPECT_EQ (testsynth::parseSettings (*reopenedState).tag, "distinctive-tag-42");
}

TEST_F (HostedSynthTest, RestoringTwiceLeavesOneWorkingSynth)
{
    // Hosts often restore state twice in a row: the first creation is superseded.
    const auto state = stateWithSynth ({ note69 (0.0) }, "twice");
    quaverly->setStateInformation (state.getData(), (int) state.getSize());
    load (state);
    head.playing = true;
    const auto audio = render (30);
    EXPECT_NEAR (zeroCrossingFrequency (audio.getReadPointer (0, 10 * 512), 20 * 512, 48000.0), 440.0, 1.0);
}

// What a hosted VST3 synth actually receives through JUCE's hosting: the MPE
// configuration queued on load, and a gliding note's bends. Kept as the
// baseline for smoother delivery.
TEST_F (HostedSynthTest, WhatTheSynthReceivesOfConfigurationAndGlide)
{
    NoteData glide = note69 (0.0, 1.0);
    glide.pitchPoints = { { 0.0, 0.0 }, { 1.0, 12.0 } };
    load (stateWithSynth ({ glide }, "glide"));
    head.playing = true;
    render (30);

    const auto synthState = savedSynthState (*quaverly);
    ASSERT_NE (synthState, nullptr);
    const auto record = testsynth::parseRecord (*synthState);

    // Pitch bend, pressure and controllers reach a hosted VST3 as parameter
    // changes: one value per block, at sample 0, however many the engine sent.
    int lastBend = -1, bendBlocks = 0;
    std::map<int, int> bendsPerBlock;
    juce::StringArray firstBlocksOnChannel1;

    for (const auto& e : record.events)
    {
        if (e.bytes.startsWith ("E1"))
        {
            EXPECT_EQ (e.sample, 0);
            const int bend = juce::String ("0x" + e.bytes.substring (6, 8)).getHexValue32() * 128
                           + e.bytes.substring (3, 5).getHexValue32();
            EXPECT_GE (bend, lastBend) << "the glide only rises";
            lastBend = bend;
            ++bendsPerBlock[e.block];
            ++bendBlocks;
        }
        if (e.bytes.startsWith ("B0") && e.block < 8)
            firstBlocksOnChannel1.add (juce::String (e.block) + ":" + e.bytes);
    }

    EXPECT_GE (bendBlocks, 25);
    for (const auto& [block, count] : bendsPerBlock)
        EXPECT_EQ (count, 1) << "block " << block;

    // The synth host's configuration goes out one message per block so each
    // controller value survives; the engine's own copy in block 0 arrives
    // merged, one value per controller.
    std::cout << "    controllers on channel 1: " << firstBlocksOnChannel1.joinIntoString (", ") << "\n";
    EXPECT_TRUE (firstBlocksOnChannel1.contains ("1:B0 64 06"));
    EXPECT_TRUE (firstBlocksOnChannel1.contains ("2:B0 06 0F"));
    EXPECT_TRUE (firstBlocksOnChannel1.contains ("4:B0 64 7F"));
    std::cout << "    bends received: " << bendBlocks << " (one per block), last " << lastBend << "\n";
}

// A slot mapped to a test-synth parameter: the host sees the parameter's name,
// the host's automation reaches the synth, and the mapping travels with the project.
TEST_F (HostedSynthTest, HostAutomationOfAMappedSlotReachesTheSynth)
{
    load (stateWithSynth ({}, "mapped", [] (QuaverlyAudioProcessor& p) { p.assignMapping (2, 7, "Param 8"); }));

    auto* slot = quaverly->getParameters()[2];
    EXPECT_EQ (slot->getName (100), "Param 8");
    EXPECT_EQ (quaverly->getParameters()[3]->getName (100), "Param 4");

    auto synthValue = [] (juce::AudioPluginInstance& instance, int index)
    {
        const auto state = savedSynthState (instance);
        return state != nullptr ? testsynth::parseSettings (*state).parameters[(size_t) index] : -1.0f;
    };

    EXPECT_FLOAT_EQ (synthValue (*quaverly, 7), 0.5f);
    slot->setValue (0.8f);
    render (2);
    EXPECT_NEAR (synthValue (*quaverly, 7), 0.8f, 1e-4f);
    EXPECT_FLOAT_EQ (synthValue (*quaverly, 8), 0.5f) << "only the mapped parameter moves";

    // An unmapped slot changes nothing in the synth.
    quaverly->getParameters()[3]->setValue (0.1f);
    render (2);
    const auto state = savedSynthState (*quaverly);
    ASSERT_NE (state, nullptr);
    const auto values = testsynth::parseSettings (*state).parameters;
    for (int i = 0; i < testsynth::numParameters; ++i)
        if (i != 7)
            EXPECT_FLOAT_EQ (values[(size_t) i], testsynth::parameterDefault (i)) << "parameter " << i;

    // The project keeps the mapping; a reopened instance names and forwards it.
    juce::MemoryBlock saved;
    quaverly->getStateInformation (saved);
    const auto xml = componentStateXml (saved);
    ASSERT_NE (xml, nullptr);
    auto* mappings = xml->getChildByName ("ParamMappings");
    ASSERT_NE (mappings, nullptr);
    ASSERT_EQ (mappings->getNumChildElements(), 1);
    EXPECT_EQ (mappings->getChildElement (0)->getIntAttribute ("index"), 2);
    EXPECT_EQ (mappings->getChildElement (0)->getIntAttribute ("hostedParam"), 7);
    EXPECT_EQ (mappings->getChildElement (0)->getStringAttribute ("name"), "Param 8");
    EXPECT_NEAR (mappings->getChildElement (0)->getDoubleAttribute ("value"), 0.8, 1e-4);

    juce::String error;
    auto reopened = loadPlugin (quaverlyBundle(), error);
    ASSERT_NE (reopened, nullptr) << error;
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (waitForHostedSynth (*reopened));
    EXPECT_EQ (reopened->getParameters()[2]->getName (100), "Param 8");
    EXPECT_NEAR (reopened->getParameters()[2]->getValue(), 0.8f, 1e-4f);

    reopened->getParameters()[2]->setValue (0.3f);
    reopened->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    reopened->processBlock (block, midi);
    EXPECT_NEAR (synthValue (*reopened, 7), 0.3f, 1e-4f);
}

// Offline bounce: the host prepares and renders at once on its own thread,
// which is not the plug-in's message thread. The first block already sounds.
TEST_F (HostedSynthTest, OfflineBounceSoundsFromTheFirstBlockAfterPrepare)
{
    load (stateWithSynth ({ note69 (0.0) }, "bounce"));
    head.playing = true;

    for (int pass = 0; pass < 2; ++pass) // a second prepare at another block size, as a render does
    {
        quaverly->setNonRealtime (true);
        quaverly->setPlayHead (&head);
        head.ppq = 0.0;
        const int blockSize = pass == 0 ? 512 : 256;
        quaverly->prepareToPlay (48000.0, blockSize);

        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        quaverly->processBlock (block, midi);
        EXPECT_GT (block.getRMSLevel (0, 0, blockSize), 0.01f) << "pass " << pass;
        EXPECT_GT (block.getRMSLevel (1, 0, blockSize), 0.01f) << "pass " << pass;
        quaverly->releaseResources();
    }
}

// A project load in a prepared, running host replaces the synth: the new
// instance must be prepared by the graph like the first one, not left silent.
TEST_F (HostedSynthTest, SynthReplacingAnotherInAPreparedHostSounds)
{
    load (stateWithSynth ({ note69 (0.0) }, "first"));
    head.playing = true;
    auto audio = render (20);
    ASSERT_GT (audio.getRMSLevel (0, 5 * 512, 15 * 512), 0.01f);

    for (const auto* tag : { "second", "third" })
    {
        load (stateWithSynth ({ note69 (2.0) }, tag));
        head.ppq = 0.0;
        audio = renderBlocks (30);
        EXPECT_NEAR (zeroCrossingFrequency (audio.getReadPointer (0, 10 * 512), 20 * 512, 48000.0), 493.88, 1.0) << tag;
        EXPECT_GT (audio.getRMSLevel (0, 10 * 512, 20 * 512), 0.01f) << tag;
        const auto synthState = savedSynthState (*quaverly);
        ASSERT_NE (synthState, nullptr);
        EXPECT_EQ (testsynth::parseSettings (*synthState).tag, tag);
    }
}

// Saving right after a project load, both on the host's thread, before the
// plug-in's message thread has put the synth in place: the save keeps the
// synth and its state, and never reads a synth that is being replaced.
TEST_F (HostedSynthTest, SaveRightAfterLoadKeepsTheSynth)
{
    for (int round = 0; round < 6; ++round)
    {
        const auto tag = "round-" + juce::String (round);
        const auto state = stateWithSynth ({ note69 (0.0) }, tag);
        quaverly->setStateInformation (state.getData(), (int) state.getSize());

        const auto hosted = hostedElement (*quaverly);
        ASSERT_NE (hosted, nullptr) << tag;
        ASSERT_NE (hosted->getChildByName ("PLUGIN"), nullptr) << tag;
        EXPECT_EQ (hosted->getStringAttribute ("filePath"), testSynthBundle.getFullPathName());
        const auto synthState = savedSynthState (*quaverly);
        ASSERT_NE (synthState, nullptr) << tag;
        EXPECT_EQ (testsynth::parseSettings (*synthState).tag, tag);

        // Saves keep coming while the restore completes on the message thread.
        for (int i = 0; i < round * 3; ++i)
        {
            juce::Thread::sleep (1);
            const auto again = savedSynthState (*quaverly);
            ASSERT_NE (again, nullptr) << tag << " save " << i;
            EXPECT_EQ (testsynth::parseSettings (*again).tag, tag);
        }
    }

    ASSERT_TRUE (waitForHostedSynth (*quaverly));
    EXPECT_EQ (testsynth::parseSettings (*savedSynthState (*quaverly)).tag, "round-5");
}

// A host restoring a project, then undoing, then restoring again calls the
// load back to back on its own thread, with or without its message loop
// running in between. Every load of the same synth keeps the instance and
// hands it the load's state; the last one wins, the synth plays, and the
// plug-in closes cleanly right after further loads.
TEST_F (HostedSynthTest, BackToBackLoadsKeepOneWorkingSynth)
{
    constexpr int loads = 200;
    const juce::MemoryBlock states[] = { stateWithSynth ({ note69 (0.0) }, "even"),
                                         stateWithSynth ({ note69 (2.0) }, "odd") };

    for (const bool pump : { false, true })
    {
        SCOPED_TRACE (pump ? "pumping" : "not pumping");

        for (int i = 0; i < loads; ++i)
        {
            const auto& state = states[i % 2];
            quaverly->setStateInformation (state.getData(), (int) state.getSize());
            if (pump)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        ASSERT_TRUE (waitForHostedSynth (*quaverly));
        const auto synthState = savedSynthState (*quaverly);
        ASSERT_NE (synthState, nullptr);
        EXPECT_EQ (testsynth::parseSettings (*synthState).tag, "odd");

        head.playing = true;
        head.ppq = 0.0;
        const auto audio = render (30);
        EXPECT_NEAR (zeroCrossingFrequency (audio.getReadPointer (0, 10 * 512), 20 * 512, 48000.0), 493.88, 1.0);

        // Loads still in flight when the host closes the plug-in.
        for (int i = 0; i < 3; ++i)
            quaverly->setStateInformation (states[i % 2].getData(), (int) states[i % 2].getSize());
        quaverly.reset();

        juce::String error;
        quaverly = loadPlugin (quaverlyBundle(), error);
        ASSERT_NE (quaverly, nullptr) << error;
    }
}

// Hosts restore a project several times in a row. Only the synth the last
// restore names is ever made: each instance made and dropped at once shuts
// the synth's own framework down and starts it again under the next one.
TEST (SynthHostLoads, BackToBackRestoresMakeOneInstance)
{
    const auto project = componentStateXml (stateWithSynth ({}, "once"));
    ASSERT_NE (project, nullptr);
    const auto* element = project->getChildByName ("HostedPlugin");
    ASSERT_NE (element, nullptr);

    auto instancesMade = [] (SynthHost& host)
    {
        juce::MemoryBlock blob;
        host.getPlugin()->getStateInformation (blob);
        const auto state = componentStateXml (blob);
        return state != nullptr ? state->getIntAttribute (testsynth::ids::instancesMade, -1) : -1;
    };
    auto pumpUntilLoaded = [] (SynthHost& host)
    {
        for (int i = 0; i < 500 && host.getPlugin() == nullptr; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        // Anything else still queued gets its turn too.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        return host.getPlugin() != nullptr;
    };

    SynthHost first;
    first.restoreState (*element);
    ASSERT_TRUE (pumpUntilLoaded (first));
    const int before = instancesMade (first);
    ASSERT_GT (before, 0);

    SynthHost host;
    for (int i = 0; i < 3; ++i)
        host.restoreState (*element);

    ASSERT_TRUE (pumpUntilLoaded (host));
    EXPECT_EQ (instancesMade (host), before + 1);
}

// A fresh instance given a project with the synth three times in a row, the
// host's loop never running in between, then closed at once; in a child
// process, where a close that never returns fails the run instead of
// blocking the whole program.
TEST (HostedSynthUnloadChild, DISABLED_ClosesRightAfterBackToBackLoads)
{
    const auto state = stateWithSynth ({ note69 (0.0) }, "close");
    const int rounds = juce::jmax (1, juce::SystemStats::getEnvironmentVariable ("QUAVERLY_CLOSE_ROUNDS", "1").getIntValue());

    for (int round = 0; round < rounds; ++round)
    {
        juce::String error;
        auto quaverly = loadPlugin (quaverlyBundle(), error);
        ASSERT_NE (quaverly, nullptr) << error;

        for (int i = 0; i < 3; ++i)
            quaverly->setStateInformation (state.getData(), (int) state.getSize());

        quaverly.reset();
    }
}

TEST (HostedSynthUnload, ClosingRightAfterBackToBackLoadsAlwaysReturns)
{
    // QUAVERLY_CLOSE_RUNS raises the count for a longer hunt by hand.
    const int runs = juce::SystemStats::getEnvironmentVariable ("QUAVERLY_CLOSE_RUNS", "25").getIntValue();
    int hung = 0;

    for (int run = 0; run < runs; ++run)
    {
        const auto result = runTestInChild ("HostedSynthUnloadChild.DISABLED_ClosesRightAfterBackToBackLoads",
                                            { "QUAVERLY_CLOSE_ROUNDS=2" }, 60000);
        hung += result.finished ? 0 : 1;
        EXPECT_TRUE (result.passed()) << "run " << run << "\n" << result.output;
    }

    EXPECT_EQ (hung, 0) << "of " << runs << " runs";
}

namespace
{
// What the host does with the synth itself between its loads of a project
// that has Quaverly host the same synth.
struct HostUseCase
{
    const char* name;
    int loads;
};

void PrintTo (const HostUseCase& useCase, std::ostream* out)
{
    *out << useCase.name << " between " << useCase.loads << " loads";
}

int readIntVariable (const char* name, int fallback)
{
    return juce::SystemStats::getEnvironmentVariable (name, juce::String (fallback)).getIntValue();
}
} // namespace

// The host hands Quaverly a project with the synth, then at once enters the
// synth's module itself on its own thread: it reads the bundle's description
// (a scan, another track's set-up) or makes an instance of its own (a second
// track), load after load, then closes Quaverly. The synth's framework starts
// up and shuts down with its instances and is not made to be entered from
// two threads at once, so Quaverly must make its instance within the host's
// call. The synth is made slow to start, so any overlap is caught.
TEST (HostedSynthOverlapChild, DISABLED_HostUsingTheSynthBetweenLoads)
{
    const bool ownInstance = juce::SystemStats::getEnvironmentVariable ("QUAVERLY_HOST_USE", "") == "instance";
    const int loads = readIntVariable ("QUAVERLY_LOADS", 2);
    const auto state = stateWithSynth ({ note69 (0.0) }, "overlap");
    const auto description = testSynthDescription();

    juce::String error;
    auto quaverly = loadPlugin (quaverlyBundle(), error);
    ASSERT_NE (quaverly, nullptr) << error;
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> own;

    for (int i = 0; i < loads; ++i)
    {
        // Straight on, with nothing between that would wait for Quaverly's
        // message thread.
        quaverly->setStateInformation (state.getData(), (int) state.getSize());

        if (ownInstance)
        {
            own.push_back (juce::VST3PluginFormat().createInstanceFromDescription (description, 48000.0, 512, error));
            EXPECT_NE (own.back(), nullptr) << error;
        }
        else
        {
            EXPECT_EQ (testSynthDescription().name, description.name);
        }

        EXPECT_TRUE (synthInPlace (*quaverly)) << "load " << i;
    }

    const auto synthState = savedSynthState (*quaverly);
    ASSERT_NE (synthState, nullptr);
    EXPECT_EQ (synthState->getIntAttribute (testsynth::ids::overlappingEntries, -1), 0)
        << "the synth was made or destroyed on two threads at once";

    quaverly.reset();
    own.clear();
}

class HostUsingTheSynth : public ::testing::TestWithParam<HostUseCase> {};

TEST_P (HostUsingTheSynth, NeverOverlapsQuaverlyAndTheCloseReturns)
{
    const auto& useCase = GetParam();
    const auto result = runTestInChild ("HostedSynthOverlapChild.DISABLED_HostUsingTheSynthBetweenLoads",
                                        { juce::String ("QUAVERLY_HOST_USE=") + useCase.name,
                                          "QUAVERLY_LOADS=" + juce::String (useCase.loads),
                                          juce::String (testsynth::startDelayVariable) + "=300" },
                                        90000);
    EXPECT_TRUE (result.passed()) << result.output;
}

INSTANTIATE_TEST_SUITE_P (HostedSynthUnload, HostUsingTheSynth,
                          ::testing::Values (HostUseCase { "describe", 2 }, HostUseCase { "describe", 3 },
                                             HostUseCase { "instance", 2 }),
                          [] (const auto& testCase) { return std::string (testCase.param.name) + std::to_string (testCase.param.loads); });

// A SynthHost given a project with the test synth, closed from another
// thread (closeAfterMs later) while this, the message thread, does
// `meanwhile`; true when the close returned. Without waitForTheSynth the close
// may come while the synth is still being made. The shutdown trace says what
// the close let go.
bool closedFromAnotherThread (const juce::String& tag, bool waitForTheSynth, int closeAfterMs,
                              const std::function<bool (const std::atomic<bool>& closed)>& meanwhile)
{
    const auto project = componentStateXml (stateWithSynth ({}, tag));
    const auto* element = project != nullptr ? project->getChildByName ("HostedPlugin") : nullptr;
    if (element == nullptr)
        return false;

    auto host = std::make_unique<SynthHost>();
    host->restoreState (*element); // made from a message of its own
    if (waitForTheSynth && ! synthtest::pumpUntil ([&] { return host->getPlugin() != nullptr; }))
        return false;

    std::atomic<bool> closed { false };
    std::thread closer ([&]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (closeAfterMs));
        host.reset();
        closed.store (true);
    });

    const bool ok = meanwhile (closed);
    closer.join();
    return ok && closed.load();
}

// A synth whose release outlasts the bound is let go: the host's thread comes
// back from closing while the synth is still releasing on the message thread,
// and the shutdown trace says so.
TEST (SynthHostCloseChild, DISABLED_ASynthReleasedTooSlowlyIsLetGo)
{
    const synthtest::TraceSince trace;

    // The message thread (this one) takes the release and stays inside the
    // synth's slow destruction meanwhile, past the close's bound.
    EXPECT_TRUE (closedFromAnotherThread ("slow", true, 0, [] (const std::atomic<bool>& closed)
    {
        return synthtest::pumpUntil ([&] { return closed.load(); }, 30000);
    }));

    EXPECT_TRUE (trace.added().contains ("hosted synth let go: its release did not end in time")) << trace.added();
}

TEST (SynthHostClose, ASynthReleasedTooSlowlyIsLetGo)
{
    const auto result = runTestInChild ("SynthHostCloseChild.DISABLED_ASynthReleasedTooSlowlyIsLetGo",
                                        { juce::String (testsynth::releaseDelayVariable) + "="
                                          + juce::String (SynthHost::unloadWaitMs + 4000) },
                                        60000);
    EXPECT_TRUE (result.passed()) << result.output;
}

// Closed from another thread while the message thread (this one) is still
// inside a slow synth's creation: the close lets go within its bound, and the
// load, ending after the host has gone, touches nothing of it.
TEST (SynthHostCloseChild, DISABLED_ClosedWhileTheSynthIsStillBeingMade)
{
    const synthtest::TraceSince trace;
    bool closedWhileMaking = false;

    EXPECT_TRUE (closedFromAnotherThread ("slow start", false, 500, [&] (const std::atomic<bool>& closed)
    {
        // The creation starts and holds this thread for the synth's start;
        // the close comes well inside it.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        closedWhileMaking = closed.load();
        return true;
    }));

    EXPECT_TRUE (closedWhileMaking) << "the close waited for the creation";
    EXPECT_TRUE (trace.added().contains ("hosted synth let go: a load still runs on the message thread")) << trace.added();
    // Whatever the load left queued runs without the host.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
}

TEST (SynthHostClose, ACloseWhileASynthIsBeingMadeLetsGoSafely)
{
    const auto result = runTestInChild ("SynthHostCloseChild.DISABLED_ClosedWhileTheSynthIsStillBeingMade",
                                        { juce::String (testsynth::startDelayVariable) + "="
                                          + juce::String (SynthHost::unloadWaitMs + 3000) },
                                        90000);
    EXPECT_TRUE (result.passed()) << result.output;
}
