// Cost of one audio callback with the host playing through a dense phrase:
// 512 samples at 48 kHz, 15 voices sounding, every note with a bent pitch
// curve and all three lanes, so each block sends control updates.
#include "tests/FakePlayHead.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double bpm = 120.0;
constexpr double noteSpacing = 0.25;
constexpr int overlap = 15; // notes sounding at any beat

NoteData makeDenseNote (int i)
{
    NoteData n;
    n.id = i + 1;
    n.noteNumber = 36 + (i * 7) % 60;
    n.startBeat = i * noteSpacing;
    n.lengthBeats = noteSpacing * overlap;
    n.velocity = 60 + i % 60;

    for (int p = 0; p < 8; ++p)
    {
        PitchPoint pt;
        pt.time = p / 7.0;
        pt.pitchOffset = ((p * 5 + i) % 11) - 5.0;
        pt.handleInX = p > 0 ? -0.03 : 0.0;
        pt.handleInY = 0.7;
        pt.handleOutX = p < 7 ? 0.03 : 0.0;
        pt.handleOutY = -0.7;
        n.pitchPoints.push_back (pt);
    }

    for (int p = 0; p < 4; ++p)
    {
        const double t = p / 3.0;
        n.pressurePoints.push_back ({ t, 0.2 + 0.2 * p });
        n.slidePoints.push_back ({ t, 0.9 - 0.2 * p });
        n.panPoints.push_back ({ t, (p % 2) == 0 ? 0.1 : 0.9 });
    }

    return n;
}

// A processor playing through numNotes dense notes with the host's transport.
struct PlayingRig
{
    explicit PlayingRig (int numNotes)
        : lastBeat (numNotes * noteSpacing)
    {
        playHead.playing = true;
        processor->setPlayHead (&playHead);
        processor->prepareToPlay (sampleRate, blockSize);

        {
            NoteStore::Batch batch (processor->noteStore);

            for (int i = 0; i < numNotes; ++i)
                processor->noteStore.addNote (makeDenseNote (i));
        }

        midi.ensureSize (65536);
        playHead.ppq = firstBeat;

        // Take the snapshot and reach the steady state before measuring.
        for (int i = 0; i < 64; ++i)
            runBlock();
    }

    ~PlayingRig() { processor->setPlayHead (nullptr); }

    void runBlock()
    {
        midi.clear();
        processor->processBlock (audio, midi);
        playHead.ppq += blockBeats;

        if (playHead.ppq >= lastBeat)
            playHead.ppq = firstBeat;
    }

    static constexpr double blockBeats = blockSize / sampleRate * bpm / 60.0;
    // Walk the part of the phrase where all fifteen voices sound; the jump
    // back to its start is a relocation, as a host loop would be.
    static constexpr double firstBeat = overlap * noteSpacing;
    const double lastBeat;

    std::unique_ptr<QuaverlyAudioProcessor> processor = std::make_unique<QuaverlyAudioProcessor>();
    FakePlayHead playHead;
    juce::AudioBuffer<float> audio { 2, blockSize };
    juce::MidiBuffer midi;
};

void BM_ProcessBlockHostPlaying (benchmark::State& state)
{
    PlayingRig rig ((int) state.range (0));
    size_t events = 0;

    for (auto _ : state)
    {
        rig.runBlock();
        events += (size_t) rig.midi.getNumEvents();
    }

    state.counters["voices"] = rig.processor->voiceEngine.activeVoiceCount.load();
    state.counters["events/block"] = benchmark::Counter ((double) events / (double) state.iterations());
}

// The first block after an edit of one note (the edit itself not timed): the
// audio thread's share of taking up a changed list.
void BM_ProcessBlockAfterEdit (benchmark::State& state)
{
    const int numNotes = (int) state.range (0);
    PlayingRig rig (numNotes);
    int step = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        rig.processor->noteStore.setNoteVelocity (1 + (step++ * 7919) % numNotes, 1 + step % 127);
        state.ResumeTiming();
        rig.runBlock();
    }

    state.counters["voices"] = rig.processor->voiceEngine.activeVoiceCount.load();
}
} // namespace

BENCHMARK (BM_ProcessBlockHostPlaying)->Arg (100)->Arg (1000)->Arg (10000)->Arg (100000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessBlockAfterEdit)->Arg (10000)->Arg (100000)->Unit (benchmark::kMicrosecond);
