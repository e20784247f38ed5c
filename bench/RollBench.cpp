// One full software-rendered paint of a busy roll.
#include "core/NoteStore.h"
#include "roll/PianoRollEditor.h"

#include <benchmark/benchmark.h>

static void BM_RollFullPaint (benchmark::State& state)
{
    NoteStore store;
    juce::Random random (7);

    for (int i = 0; i < 2000; ++i)
    {
        NoteData n;
        n.noteNumber = 48 + random.nextInt (36);
        n.startBeat = (i % 500) * 0.125;
        n.lengthBeats = 0.5 + random.nextInt (8) * 0.25;

        if (i < 500)
            for (int p = 0; p < 8; ++p)
                n.pitchPoints.push_back ({ p / 7.0, random.nextDouble() * 4.0 - 2.0, -0.05, 0.3, 0.05, -0.3, false });

        store.addNote (n);
    }

    PianoRollEditor roll (&store);
    roll.setSize (1000, 650);
    roll.scrollY = 40.0f;
    roll.currentTool = 1;
    juce::Image image (juce::Image::ARGB, 1000, 650, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        roll.paintEntireComponent (g, false);
    }

    state.counters["notes"] = 2000;
    state.counters["curved"] = 500;
}
BENCHMARK (BM_RollFullPaint)->Unit (benchmark::kMillisecond);
