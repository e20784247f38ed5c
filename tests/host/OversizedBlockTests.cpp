// Host blocks longer than prepared. With the test synth loaded in the synth
// host, the synth only ever sees blocks of the prepared length at most, and
// gets each event at the sample it would have had in prepared-size blocks.
// Through the framework's VST3 wrapper, whose buffer holds only the prepared
// length, nothing is written past it.
#include "plugin/PluginProcessor.h"
#include "testsynth/TestSynthRecord.h"
#include "tests/FakePlayHead.h"
#include "tests/TestSynthLoader.h"
#include "tests/host/ChildTestRun.h"
#include "tests/host/HostedQuaverly.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 32768.0; // a sample is exactly 2^-14 beat at 120 bpm

NoteData bentNote (int i)
{
    NoteData n;
    n.noteNumber = 52 + (i * 5) % 24;
    n.startBeat = 0.05 + 0.3 * i;
    n.lengthBeats = 0.8;
    n.pitchPoints = { { 0.0, 0.0 }, { 0.6, 3.0, -0.1, 1.0, 0.1, -1.0 }, { 1.0, 0.0 } };
    n.pressurePoints = { { 0.0, 0.2 }, { 1.0, 0.8 } };
    return n;
}

struct SynthRun
{
    std::vector<std::string> events; // "absolute sample: bytes", as the synth got them
    std::vector<int> blockSizes;
    float loudest = 0.0f;
};

SynthRun playThroughSynth (int prepared, int hostBlock, int totalSamples)
{
    SynthRun run;
    QuaverlyAudioProcessor processor;
    EXPECT_TRUE (loadTestSynthInto (processor.synthHost));

    if (processor.synthHost.getPlugin() == nullptr)
        return run;

    FakePlayHead head;
    head.sampleRate = rate;
    head.playing = true;
    processor.setPlayHead (&head);
    processor.prepareToPlay (rate, prepared);

    for (int i = 0; i < 6; ++i)
        processor.noteStore.addNote (bentNote (i));

    juce::AudioBuffer<float> audio (2, hostBlock);
    juce::MidiBuffer midi;

    for (int start = 0; start < totalSamples; start += hostBlock)
    {
        midi.clear();
        audio.clear();
        processor.processBlock (audio, midi);
        run.loudest = std::max (run.loudest, audio.getMagnitude (0, hostBlock));
        EXPECT_TRUE (midi.isEmpty()); // the synth plays it; the host gets none
        head.ppq += hostBlock / rate * 2.0;
    }

    processor.setPlayHead (nullptr);

    juce::MemoryBlock blob;
    processor.synthHost.getPlugin()->getStateInformation (blob);
    const auto state = hosttest::componentStateXml (blob);
    EXPECT_NE (state, nullptr);

    if (state == nullptr)
        return run;

    const auto record = testsynth::parseRecord (*state);
    run.blockSizes = record.blockSizes;
    std::vector<int> blockStarts { 0 };

    for (const int size : record.blockSizes)
        blockStarts.push_back (blockStarts.back() + size);

    for (const auto& e : record.events)
        if (e.block < (int) blockStarts.size())
            run.events.push_back (std::to_string (blockStarts[(size_t) e.block] + e.sample) + ": " + e.bytes.toStdString());

    return run;
}
} // namespace

TEST (OversizedBlocks, HostedSynthGetsPreparedSizeSlicesWithEventsInPlace)
{
    struct Case
    {
        int prepared, hostBlock, totalSamples;
    };

    // Kept within the synth's record of its first 4096 blocks.
    for (const auto& c : { Case { 512, 4096, 65536 }, Case { 512, 16384, 65536 }, Case { 1, 2, 4000 } })
    {
        SCOPED_TRACE (std::to_string (c.prepared) + " prepared, blocks of " + std::to_string (c.hostBlock));
        const auto sliced = playThroughSynth (c.prepared, c.hostBlock, c.totalSamples);
        const auto expected = playThroughSynth (c.prepared, c.prepared, c.totalSamples);

        ASSERT_FALSE (sliced.blockSizes.empty());
        EXPECT_EQ (sliced.blockSizes, expected.blockSizes);
        EXPECT_EQ (sliced.events, expected.events);

        if (c.prepared > 1)
        {
            EXPECT_GT (sliced.events.size(), 50u);
            EXPECT_GT (sliced.loudest, 0.0f);
        }
    }
}

namespace
{
// What the built plug-in sends to the host's MIDI output, "absolute sample:
// bytes", playing its notes from the start in host blocks of blockSize after
// a prepare for `prepared`; and the loudest sample within the prepared
// length of each block.
struct WrapperRun
{
    std::vector<std::string> midiOut;
    float loudest = 0.0f;
};

WrapperRun playThroughWrapper (int prepared, int blockSize, int totalSamples, bool withSynth)
{
    WrapperRun run;
    juce::String error;
    auto plugin = hosttest::loadPlugin (hosttest::quaverlyBundle(), error);
    EXPECT_NE (plugin, nullptr) << error;

    if (plugin == nullptr)
        return run;

    {
        QuaverlyAudioProcessor source;
        for (int i = 0; i < 6; ++i)
            source.noteStore.addNote (bentNote (i));
        if (withSynth)
            EXPECT_TRUE (loadTestSynthInto (source.synthHost));

        juce::MemoryBlock blob;
        source.getStateInformation (blob);
        const auto wrapped = hosttest::wrapComponentState (blob);
        plugin->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    }

    // The synth comes in on the plug-in's own message thread.
    for (int i = 0; i < 500 && withSynth; ++i)
    {
        juce::MemoryBlock saved;
        plugin->getStateInformation (saved);
        const auto state = hosttest::componentStateXml (saved);
        const auto* hosted = state != nullptr ? state->getChildByName ("HostedPlugin") : nullptr;
        const auto* synthState = hosted != nullptr ? hosted->getChildByName ("PluginState") : nullptr;
        juce::MemoryBlock synthBlob;

        // In place once the synth's own state comes back, with its record.
        if (synthState != nullptr && synthBlob.fromBase64Encoding (synthState->getAllSubText()))
            if (const auto own = hosttest::componentStateXml (synthBlob); own != nullptr && own->getChildByName (testsynth::ids::received) != nullptr)
                break;
        juce::Thread::sleep (10);
    }

    FakePlayHead head;
    head.sampleRate = rate;
    head.playing = true;
    plugin->setPlayHead (&head);
    plugin->prepareToPlay (rate, prepared);

    juce::AudioBuffer<float> audio (2, blockSize);

    for (int start = 0; start < totalSamples; start += blockSize)
    {
        juce::MidiBuffer midi;
        audio.clear();
        plugin->processBlock (audio, midi);
        run.loudest = std::max (run.loudest, audio.getMagnitude (0, std::min (prepared, blockSize)));

        for (const auto m : midi)
            run.midiOut.push_back (std::to_string (start + m.samplePosition) + ": "
                                   + juce::String::toHexString (m.data, m.numBytes, 1).toUpperCase().toStdString());

        head.ppq += blockSize / rate * 2.0;
    }

    plugin->releaseResources();
    plugin->setPlayHead (nullptr);
    return run;
}
} // namespace

// Runs only in a child process with the C library's heap checks, which end the
// process on any write past an allocation (see the test below).
TEST (OversizedBlocksChild, DISABLED_LongerBlocksThroughTheWrapper)
{
    for (const bool withSynth : { false, true })
    {
        SCOPED_TRACE (withSynth ? "with the test synth" : "no synth");
        const auto longer = playThroughWrapper (512, 4096, 65536, withSynth);
        const auto prepared = playThroughWrapper (512, 512, 65536, withSynth);

        // The whole block keeps its timing: the same MIDI at the same samples.
        EXPECT_EQ (longer.midiOut, prepared.midiOut);

        if (withSynth)
        {
            EXPECT_TRUE (longer.midiOut.empty()); // the synth plays it
            EXPECT_GT (longer.loudest, 0.0f);
        }
        else
        {
            EXPECT_GT (longer.midiOut.size(), 50u);
        }
    }
}

// The framework's VST3 wrapper sizes its buffer for the prepared block and
// hands a longer block over in it: writing the whole block there overruns
// the allocation, and the heap checks end the child.
TEST (OversizedBlocks, ThroughTheVst3WrapperNothingIsWrittenPastThePreparedLength)
{
    const juce::File heapChecks ("/lib/x86_64-linux-gnu/libc_malloc_debug.so.0");

    if (! heapChecks.existsAsFile())
        GTEST_SKIP() << "needs the C library's malloc debugging library";

    const auto result = hosttest::runTestInChild ("OversizedBlocksChild.DISABLED_LongerBlocksThroughTheWrapper",
                                                  { "LD_PRELOAD=" + heapChecks.getFullPathName(), "MALLOC_CHECK_=3" },
                                                  120000);
    EXPECT_TRUE (result.passed()) << result.output;
}
