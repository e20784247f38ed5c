// Cost of the plug-in's saved state: what a host's save, autosave or project
// load waits for, with big phrases and with one note holding many points.
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
// A busy note: 8 bezier pitch points and three points in each lane.
NoteData makeStateNote (int i)
{
    // A busy note whose fields all come from i, so the same i always yields the same note.
    NoteData n;
    n.noteNumber = 36 + i % 60;
    // Four consecutive notes share a start half a beat after the previous four: i = 0..3 start at
    // beat 0 and i = 4..7 at 0.5, so 100000 notes reach beat 12499.5.
    n.startBeat = (i / 4) * 0.5;
    // i % 5 gives lengths from 1.0 to 2.0 beats in quarter-beat steps.
    n.lengthBeats = 1.0 + (i % 5) * 0.25;
    // Velocities run from 30 to 119.
    n.velocity = 30 + i % 90;

    for (int k = 0; k < 8; ++k)
        n.pitchPoints.push_back ({ (k + 0.5) / 8.0, 3.0 * std::sin (k + i), -0.05, 0.7, 0.05, -0.7, false });

    // Each of the three lanes gets the same three-point shape, and its middle value (0.3 to 0.75)
    // depends on i % 10.
    for (auto* lane : { &n.pressurePoints, &n.slidePoints, &n.panPoints })
        *lane = { { 0.0, 0.2 }, { 0.5, 0.3 + 0.05 * (i % 10) }, { 1.0, 0.1 } };

    return n;
}

NoteData makeLongCurve (int numPoints)
{
    NoteData n;
    n.lengthBeats = 64.0;

    // Only a position and a value are given per point: positions k / numPoints fill [0, 1) evenly
    // and values stay within ±12.
    for (int k = 0; k < numPoints; ++k)
        n.pitchPoints.push_back ({ (double) k / numPoints, std::sin (k * 0.01) * 12.0 });

    return n;
}

std::unique_ptr<QuaverlyAudioProcessor> processorWith (const NoteList& notes)
{
    auto processor = std::make_unique<QuaverlyAudioProcessor>();
    // The batch lives until the return, so it spans every addNote of the loop.
    NoteStore::Batch batch (processor->noteStore);

    for (const auto& n : notes)
        processor->noteStore.addNote (n);

    return processor;
}

NoteList manyNotes (int count)
{
    NoteList notes;

    for (int i = 0; i < count; ++i)
        notes.push_back (makeStateNote (i));

    return notes;
}

void saveState (benchmark::State& state, const NoteList& notes)
{
    const auto processor = processorWith (notes);
    juce::MemoryBlock blob;

    for (auto _ : state)
    {
        // The block is emptied before each save, so each timed save starts from an empty block.
        blob.reset();
        processor->getStateInformation (blob);
        benchmark::DoNotOptimize (blob.getData());
    }

    // Reports the size of the last saved state, which gives the byte cost of the phrase.
    state.counters["bytes"] = (double) blob.getSize();
}

void loadState (benchmark::State& state, const NoteList& notes)
{
    juce::MemoryBlock blob;
    // One filled processor produces the state once; a second, separate processor loads it, so only
    // setStateInformation is timed.
    processorWith (notes)->getStateInformation (blob);
    QuaverlyAudioProcessor processor;

    for (auto _ : state)
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

    // The restored note count lets a run show that the load kept the notes it was given.
    state.counters["notes"] = (double) processor.noteStore.getNotesCopy().size();
}
} // namespace

static void BM_SaveState (benchmark::State& state)
{
    // The benchmark argument is the number of notes, e.g. 10000 or 100000.
    saveState (state, manyNotes ((int) state.range (0)));
}
// Iterations(1): each case times a single save of the whole phrase, which is what one host save
// waits for.
BENCHMARK (BM_SaveState)->Arg (10000)->Arg (100000)->Iterations (1)->Unit (benchmark::kMillisecond);

static void BM_LoadState (benchmark::State& state)
{
    loadState (state, manyNotes ((int) state.range (0)));
}
BENCHMARK (BM_LoadState)->Arg (10000)->Arg (100000)->Iterations (1)->Unit (benchmark::kMillisecond);

static void BM_SaveStateOneNotePoints (benchmark::State& state)
{
    saveState (state, { makeLongCurve ((int) state.range (0)) });
}
BENCHMARK (BM_SaveStateOneNotePoints)->Arg (40000)->Iterations (1)->Unit (benchmark::kMillisecond);

static void BM_LoadStateOneNotePoints (benchmark::State& state)
{
    loadState (state, { makeLongCurve ((int) state.range (0)) });
}
BENCHMARK (BM_LoadStateOneNotePoints)->Arg (40000)->Iterations (1)->Unit (benchmark::kMillisecond);

// A state whose <Notes> holds only elements that are not notes: read past.
static void BM_LoadStateOfNonNotes (benchmark::State& state)
{
    juce::MemoryBlock blob;
    processorWith ({})->getStateInformation (blob);
    // The empty processor's saved state is unpacked to XML so that its Notes element can be
    // padded.
    auto root = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    auto* notes = root->getChildByName ("Notes");

    // Each "X" is put ahead of the element's other children, which gives one million non-note
    // elements to read past.
    for (int i = 0; i < (int) state.range (0); ++i)
        notes->prependChildElement (new juce::XmlElement ("X"));

    // The padded XML replaces the blob's contents, and that padded state is what the loop below
    // loads.
    juce::AudioProcessor::copyXmlToBinary (*root, blob);
    QuaverlyAudioProcessor processor;

    for (auto _ : state)
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

    // The processor that saved this state had no notes, so only the "X" elements are there to be
    // read.
    state.counters["notes"] = (double) processor.noteStore.getNotesCopy().size();
    state.counters["bytes"] = (double) blob.getSize();
}
BENCHMARK (BM_LoadStateOfNonNotes)->Arg (1000000)->Iterations (1)->Unit (benchmark::kMillisecond);
