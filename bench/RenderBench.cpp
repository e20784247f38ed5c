// Speed of the offline render through the test synth: a 16-beat loop at
// 120 bpm with a busy phrase plus the 2-second tail (10 s of audio). The
// "realtime" counter is seconds of audio rendered per second of wall time.
#include "plugin/PluginProcessor.h"
#include "tests/TestSynthLoader.h"
#include "window/OfflineRender.h"

#include <benchmark/benchmark.h>

namespace
{
NoteList busyPhrase()
{
    NoteList notes;

    for (int i = 0; i < 64; ++i)
    {
        NoteData n;
        n.id = i + 1;
        n.noteNumber = 48 + (i * 5) % 24;
        n.startBeat = i * 0.25;
        n.lengthBeats = 1.0;
        n.pitchPoints = { { 0.0, 0.0 }, { 0.5, 2.0 }, { 1.0, -1.0 } };
        n.pressurePoints = { { 0.0, 0.2 }, { 1.0, 0.8 } };
        notes.push_back (n);
    }

    return notes;
}

void BM_RenderThroughTestSynth (benchmark::State& state)
{
    QuaverlyAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    if (! loadTestSynthInto (processor.synthHost))
    {
        state.SkipWithError ("test synth did not load");
        return;
    }

    const auto notes = busyPhrase();
    const auto file = juce::File::createTempFile (".wav");
    RenderSettings settings;
    const double audioSeconds = (double) computeRenderLength (settings).totalSamples / settings.sampleRate;
    double rendered = 0.0;

    for (auto _ : state)
    {
        file.deleteFile();

        if (! renderToWavFile (file, processor.synthHost, notes, settings))
        {
            state.SkipWithError ("render failed");
            break;
        }

        rendered += audioSeconds;
    }

    file.deleteFile();
    state.counters["realtime"] = benchmark::Counter (rendered, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (BM_RenderThroughTestSynth)->Unit (benchmark::kMillisecond)->UseRealTime();
