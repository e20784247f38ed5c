// Host blocks longer than prepared, with the test synth loaded in the synth
// host: the synth only ever sees blocks of the prepared length at most, and
// gets each event at the sample it would have had in prepared-size blocks.
#include "plugin/PluginProcessor.h"
#include "testsynth/TestSynthRecord.h"
#include "tests/FakePlayHead.h"
#include "tests/TestSynthLoader.h"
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
