#include <benchmark/benchmark.h>

#include "core/NoteData.h"
#include "core/NoteStore.h"

#include <cmath>
#include <malloc.h>
#include <sys/resource.h>
#include <memory>
#include <vector>

namespace
{
constexpr int storeSize = 10000;
constexpr int pitchPointsPerNote = 8;

// A busy phrase: 8 bezier pitch points per note and three points in each lane.
NoteData makeNote (int i)
{
    NoteData n;
    n.noteNumber = 36 + i % 60;
    n.startBeat = (i / 4) * 0.5;
    n.lengthBeats = 1.0 + (i % 5) * 0.25;

    for (int k = 0; k < pitchPointsPerNote; ++k)
    {
        const double t = (k + 0.5) / pitchPointsPerNote;
        const double h = 0.4 / pitchPointsPerNote;
        n.pitchPoints.push_back ({ t, 3.0 * std::sin (k + i), -h, 0.7, h, -0.7, false });
    }

    for (auto* lane : { &n.pressurePoints, &n.slidePoints, &n.panPoints })
        *lane = { { 0.0, 0.2 }, { 0.5, 0.3 + 0.05 * (i % 10) }, { 1.0, 0.1 } };

    return n;
}

// Heap bytes a note list owns: the notes themselves plus every point list.
size_t ownedBytes (const NoteList& notes)
{
    size_t bytes = notes.capacity() * sizeof (NoteData);

    for (const auto& n : notes)
        for (const auto* list : { &n.pitchPoints, &n.pressurePoints, &n.slidePoints, &n.panPoints })
            bytes += list->capacity() * sizeof (PitchPoint);

    return bytes;
}

// What the allocator actually holds, including its own per-block overhead.
double heapInUse()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd);
}

// Fresh pages are what a copy mostly pays for on some systems: counting the
// faults tells a slow allocator apart from a slow machine.
double minorFaults()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_minflt;
}

std::unique_ptr<NoteStore> makeFullStore (int size = storeSize)
{
    auto store = std::make_unique<NoteStore>();
    NoteStore::Batch batch (*store);

    for (int i = 0; i < size; ++i)
        store->addNote (makeNote (i));

    return store;
}

// One step of a session: the gesture's snapshot, then its edit of one note.
void snapshotAndEditOne (NoteStore& store, int step, int size = storeSize)
{
    store.pushUndoSnapshot();
    const int id = 1 + (step * 97) % size;
    store.movePitchPoint (id, 3, 0.45, 0.25 * (step % 9));
}

// Evaluation points spread over each note and a little beyond both ends.
struct EvalSet
{
    NoteList notes;
    std::vector<std::pair<size_t, double>> points;

    EvalSet()
    {
        for (int i = 0; i < 64; ++i)
            notes.push_back (makeNote (i));

        for (size_t k = 0; k < 4096; ++k)
        {
            const auto& n = notes[k % notes.size()];
            const double u = -0.05 + 1.1 * (double) ((k * 2654435761u) % 1000) / 999.0;
            points.emplace_back (k % notes.size(), n.startBeat + u * n.lengthBeats);
        }
    }
};

benchmark::Counter bytesCounter (double bytes)
{
    return benchmark::Counter (bytes, benchmark::Counter::kDefaults, benchmark::Counter::OneK::kIs1024);
}
} // namespace

//==============================================================================
static void BM_PitchAtBezier (benchmark::State& state)
{
    const EvalSet set;

    for (auto _ : state)
        for (const auto& [note, beat] : set.points)
            benchmark::DoNotOptimize (pitchAt (set.notes[note], beat));

    state.SetItemsProcessed ((int64_t) state.iterations() * (int64_t) set.points.size());
}
BENCHMARK (BM_PitchAtBezier);

// One item is one lane value: pressure, slide and pan each count.
static void BM_LaneFunctions (benchmark::State& state)
{
    const EvalSet set;

    for (auto _ : state)
        for (const auto& [note, beat] : set.points)
        {
            const auto& n = set.notes[note];
            benchmark::DoNotOptimize (pressureAt (n, beat));
            benchmark::DoNotOptimize (slideAt (n, beat));
            benchmark::DoNotOptimize (panAt (n, beat));
        }

    state.SetItemsProcessed ((int64_t) state.iterations() * (int64_t) set.points.size() * 3);
}
BENCHMARK (BM_LaneFunctions);

//==============================================================================
// One snapshot of 10,000 notes onto a full history: the steady state of a
// long session, where every gesture's snapshot also drops the oldest.
static void BM_PushUndoSnapshot (benchmark::State& state)
{
    auto store = makeFullStore();
    const double snapshotBytes = (double) ownedBytes (store->getNotesCopy());

    // Measured once on an empty history, where nothing is dropped.
    const double before = heapInUse();
    store->pushUndoSnapshot();
    const double snapshotHeap = heapInUse() - before;

    for (size_t i = 1; i < NoteStore::maxHistory; ++i)
        store->pushUndoSnapshot();

    const double faultsBefore = minorFaults();

    for (auto _ : state)
        store->pushUndoSnapshot();

    state.counters["page_faults"] = benchmark::Counter (minorFaults() - faultsBefore, benchmark::Counter::kAvgIterations);
    state.counters["snapshot_bytes"] = bytesCounter (snapshotBytes);
    state.counters["snapshot_heap"] = bytesCounter (snapshotHeap);
    state.counters["notes"] = storeSize;
}
BENCHMARK (BM_PushUndoSnapshot)->Unit (benchmark::kMicrosecond);

// A full history of 100 steps on 10,000 notes, each step a snapshot and an
// edit of one note, and what the history holds on the heap. cold:1 hands all
// free heap back to the system before each run, so every snapshot lands on
// fresh pages (a session's first minutes); cold:0 refills a heap already grown
// to that size.
static void BM_FullHistory (benchmark::State& state)
{
    const bool cold = state.range (0) != 0;
    double historyHeap = 0.0, faults = 0.0, notesBytes = 0.0;

    auto fill = [] (NoteStore& store)
    {
        for (size_t i = 0; i < NoteStore::maxHistory; ++i)
            snapshotAndEditOne (store, (int) i);
    };

    // Warm: grow the heap once, then keep a list allocated above that memory
    // so freeing the history cannot hand it back to the system.
    NoteList pin;

    if (! cold)
    {
        auto store = makeFullStore();
        fill (*store);
        pin = store->getNotesCopy();
    }

    for (auto _ : state)
    {
        state.PauseTiming();
        auto store = makeFullStore();

        if (cold)
            malloc_trim (0);

        const double before = heapInUse();
        const double faultsBefore = minorFaults();
        state.ResumeTiming();

        fill (*store);

        state.PauseTiming();
        faults += minorFaults() - faultsBefore;
        historyHeap = heapInUse() - before;
        notesBytes = (double) ownedBytes (store->getNotesCopy());
        store.reset();
        state.ResumeTiming();
    }

    // notes_bytes: one copy of the notes themselves, for scale.
    state.counters["history_heap"] = bytesCounter (historyHeap);
    state.counters["notes_bytes"] = bytesCounter (notesBytes);
    state.counters["snapshots"] = (double) NoteStore::maxHistory;
    state.counters["page_faults"] = benchmark::Counter (faults, benchmark::Counter::kAvgIterations);
}
BENCHMARK (BM_FullHistory)->ArgName ("cold")->Arg (0)->Iterations (3)->Unit (benchmark::kMillisecond);
// Seconds per run where page faults are slow: one run is enough to read it.
BENCHMARK (BM_FullHistory)->ArgName ("cold")->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond);

// One edit of one note in a store whose list the history shares: what a drag
// pays per mouse move, including building the audio thread's copy.
static void BM_SnapshotAndEditOneNote (benchmark::State& state)
{
    const int size = (int) state.range (0);
    auto store = makeFullStore (size);
    int step = 0;

    for (auto _ : state)
        snapshotAndEditOne (*store, step++, size);
}
BENCHMARK (BM_SnapshotAndEditOneNote)->Arg (10000)->Arg (100000)->Unit (benchmark::kMicrosecond);
