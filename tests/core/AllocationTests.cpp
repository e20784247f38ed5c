// The audio callback must not touch the heap. This program replaces the global
// operator new and delete, and also malloc, calloc, realloc and free (JUCE's
// buffers grow through those), with versions that count while the calling
// thread has counting switched on. It is a program of its own because the
// replacement affects everything linked into it.
#include "plugin/PluginProcessor.h"
#include "tests/FakePlayHead.h"
#include "tests/scan/ScanFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace
{
thread_local bool countingOnThisThread = false;
std::atomic<int> heapCalls { 0 };

inline void noteHeapCall() noexcept
{
    if (countingOnThisThread)
        heapCalls.fetch_add (1, std::memory_order_relaxed);
}

void* allocateOrThrow (size_t size)
{
    noteHeapCall();

    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (size_t size, std::align_val_t align)
{
    noteHeapCall();

    if (auto* p = __libc_memalign ((size_t) align, size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    if (p != nullptr)
        noteHeapCall();

    __libc_free (p);
}

// Counts heap calls made by this thread while in scope.
struct HeapCallCounter
{
    HeapCallCounter() { heapCalls = 0; countingOnThisThread = true; }
    ~HeapCallCounter() { countingOnThisThread = false; }
    int count() const { return heapCalls.load(); }
};
} // namespace

extern "C"
{
void* malloc (size_t size) { noteHeapCall(); return __libc_malloc (size); }
void* calloc (size_t n, size_t size) { noteHeapCall(); return __libc_calloc (n, size); }
void* realloc (void* p, size_t size) { noteHeapCall(); return __libc_realloc (p, size); }
void free (void* p) { release (p); }
}

void* operator new (size_t size) { return allocateOrThrow (size); }
void* operator new[] (size_t size) { return allocateOrThrow (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { noteHeapCall(); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { noteHeapCall(); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new (size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new[] (size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a); }
void* operator new (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { noteHeapCall(); return __libc_memalign ((size_t) a, size == 0 ? 1 : size); }
void* operator new[] (size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { noteHeapCall(); return __libc_memalign ((size_t) a, size == 0 ? 1 : size); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, size_t) noexcept { release (p); }
void operator delete[] (void* p, size_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }

namespace
{
// Eighteen notes overlap at any beat, so every start from the sixteenth on
// steals a voice; every note bends and moves all three lanes.
NoteData makeBusyNote (int i)
{
    NoteData n;
    n.noteNumber = 40 + (i * 5) % 50;
    n.startBeat = 0.25 * i + 0.01;
    n.lengthBeats = 4.5;
    n.velocity = 30 + i % 90;
    n.releaseVelocity = i % 128;

    for (int p = 0; p < 8; ++p)
    {
        PitchPoint pt;
        pt.time = p / 7.0;
        pt.pitchOffset = ((p * 3 + i) % 13) - 6.0;
        pt.handleInX = p > 0 ? -0.04 : 0.0;
        pt.handleInY = 1.0;
        pt.handleOutX = p < 7 ? 0.04 : 0.0;
        pt.handleOutY = -1.0;
        n.pitchPoints.push_back (pt);
    }

    for (int p = 0; p < 5; ++p)
    {
        const double t = p / 4.0;
        n.pressurePoints.push_back ({ t, (p % 2) == 0 ? 0.1 : 0.9 });
        n.slidePoints.push_back ({ t, 0.2 * p });
        n.panPoints.push_back ({ t, 1.0 - 0.2 * p });
    }

    return n;
}

struct BlockStats
{
    int noteOns = 0, noteOffs = 0, bends = 0, lanes = 0;
};

void tally (const juce::MidiBuffer& midi, BlockStats& stats)
{
    for (const auto m : midi)
    {
        const int kind = m.data[0] & 0xF0;
        stats.noteOns += kind == 0x90 ? 1 : 0;
        stats.noteOffs += kind == 0x80 ? 1 : 0;
        stats.bends += kind == 0xE0 ? 1 : 0;
        stats.lanes += (kind == 0xD0 || kind == 0xB0) ? 1 : 0;
    }
}
} // namespace

TEST (HeapCounting, SeesEveryKindOfHeapCall)
{
    HeapCallCounter counter;
    auto number = std::make_unique<int> (3);
    number.reset();
    std::free (std::malloc (16));

    juce::MidiBuffer buffer;

    for (int i = 0; i < 64; ++i)
        buffer.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), i);

    const int calls = counter.count();
    EXPECT_GE (calls, 5);
}

// Many blocks of host playback through a looping phrase with note starts,
// bends, lane moves, voice stealing, ends and loop wraps; recording of
// incoming notes, audition messages, a host stop and restart, the output
// switched off and on, local playback and its stop. After one warm-up pass
// (the snapshot copy after the edits, the buffers' first growth) not one
// heap call may happen inside processBlock.
TEST (AudioThreadAllocations, NoneInSteadyStateBlocks)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int numNotes = 48;

    auto processor = std::make_unique<QuaverlyAudioProcessor>();
    FakePlayHead playHead;
    playHead.playing = true;
    processor->setPlayHead (&playHead);
    processor->prepareToPlay (sampleRate, blockSize);

    for (int i = 0; i < numNotes; ++i)
        processor->noteStore.addNote (makeBusyNote (i));

    processor->updateLoopLengthFromNotes();
    processor->loopCount.store (2.0);
    processor->recordArmed.store (true);
    const double loopLength = processor->loopLengthBeats.load();
    ASSERT_EQ (loopLength, 20.0);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (65536);
    const double blockBeats = blockSize / sampleRate * 2.0;
    const int blocksPerPass = (int) (loopLength / blockBeats) + 1;

    BlockStats stats;
    int heapCallsInBlocks = 0;
    int maxVoices = 0;

    auto runPass = [&] (bool measure)
    {
        for (int b = 0; b < blocksPerPass + 40; ++b)
        {
            // Message-thread work between blocks, not counted.
            midi.clear();

            if (b % 7 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1 + b % 16, 30 + b % 60, (juce::uint8) 90), b % blockSize);

            if (b % 7 == 3)
                midi.addEvent (juce::MidiMessage::noteOff (1, 30 + (b - 3) % 60), 100);

            if (b % 50 == 0)
                processor->pushPreviewMidi (juce::MidiMessage::noteOn (16, 72, (juce::uint8) 80));

            if (b == 300)
                playHead.playing = false; // host stop ...

            if (b == 305)
                playHead.playing = true;  // ... and start again

            if (b == 400)
                processor->outputEnabled.store (false);

            if (b == 410)
                processor->outputEnabled.store (true);

            if (b == 500)
            {
                playHead.playing = false;
                processor->togglePlayback (3.0);
            }

            if (b == 560)
                processor->togglePlayback (0.0);

            if (b == 565)
                playHead.playing = true;

            {
                HeapCallCounter counter;
                processor->processBlock (audio, midi);
                heapCallsInBlocks += measure ? counter.count() : 0;
            }

            playHead.ppq += blockBeats;

            if (measure)
            {
                tally (midi, stats);
                maxVoices = std::max (maxVoices, processor->voiceEngine.activeVoiceCount.load());
            }

            NoteData recorded;

            while (processor->popRecordedNote (recorded)) {}
        }
    };

    runPass (false);
    runPass (true);

    EXPECT_EQ (heapCallsInBlocks, 0);

    // The measured blocks did what they were meant to.
    EXPECT_EQ (maxVoices, 15);
    EXPECT_GT (stats.noteOns, numNotes);
    EXPECT_GT (stats.noteOffs, numNotes);
    EXPECT_GT (stats.bends, 1000);
    EXPECT_GT (stats.lanes, 500);

    processor->setPlayHead (nullptr);
}

//==============================================================================
namespace
{
// A processor playing 15 busy notes at 48 kHz in 512-sample blocks.
struct PlayingProcessor
{
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    PlayingProcessor()
    {
        playHead.playing = true;
        processor->setPlayHead (&playHead);
        processor->prepareToPlay (sampleRate, blockSize);
        midi.ensureSize (65536);

        for (int i = 0; i < 15; ++i)
            processor->noteStore.addNote (makeBusyNote (i));
    }

    ~PlayingProcessor() { processor->setPlayHead (nullptr); }

    // Heap calls the audio callback made in this block.
    int block()
    {
        midi.clear();
        int calls = 0;

        {
            HeapCallCounter counter;
            processor->processBlock (audio, midi);
            calls = counter.count();
        }

        tally (midi, stats);
        playHead.ppq += blockSize / sampleRate * 2.0;

        if (playHead.ppq > 6.0)
            playHead.ppq = 0.5; // a loop: a relocation now and then

        return calls;
    }

    std::unique_ptr<QuaverlyAudioProcessor> processor = std::make_unique<QuaverlyAudioProcessor>();
    FakePlayHead playHead;
    juce::AudioBuffer<float> audio { 2, blockSize };
    juce::MidiBuffer midi;
    BlockStats stats;
};
} // namespace

// Every kind of edit between two blocks, with no warm-up: the block after the
// edit plays the edited list, and no block touches the heap, the first one
// after each edit included.
TEST (AudioThreadAllocations, NoneInTheBlocksAfterAnEdit)
{
    PlayingProcessor rig;
    auto& store = rig.processor->noteStore;

    struct Edit
    {
        const char* what;
        std::function<void()> apply;
    };

    const Edit edits[] = {
        { "nothing yet", [] {} },
        { "velocity", [&] { store.setNoteVelocity (3, 20); } },
        { "pitch point", [&] { store.movePitchPoint (4, 2, 0.3, 7.0); } },
        { "lane point", [&] { store.addPressurePoint (5, 0.5, 1.0); } },
        { "note added where the playhead is", [&] { store.createNote (90, 0.4, 3.0); } },
        { "sounding note deleted", [&] { store.deleteNote (2); } },
        { "split", [&] { store.splitNote (6, 2.5); } },
        { "snapshot, then length", [&] { store.pushUndoSnapshot(); store.setNoteLength (7, 0.5); } },
        { "undo", [&] { store.undo(); } },
        { "redo", [&] { store.redo(); } },
        { "whole list in place", [&] { store.editInPlace ([] (NoteList& l) { for (auto& n : l) n.velocity = 99; }); } },
        { "one note in place", [&] { store.editNoteInPlace (8, [] (NoteData& n) { n.ghost = true; }); } },
        { "state reloaded", [&] { juce::MemoryBlock state; rig.processor->getStateInformation (state);
                                  rig.processor->setStateInformation (state.getData(), (int) state.getSize()); } },
        { "cleared and refilled in a batch", [&] { NoteStore::Batch batch (store); store.clearNotes();
                                                  for (int i = 0; i < 40; ++i) store.addNote (makeBusyNote (i)); } },
        { "cleared", [&] { store.clearNotes(); } },
    };

    for (const auto& e : edits)
    {
        for (int repeat = 0; repeat < 3; ++repeat)
        {
            e.apply();
            EXPECT_EQ (rig.block(), 0) << e.what << ": first block after the edit";
            EXPECT_EQ (store.getAudioSnapshot(), store.getNotesCopy()) << e.what << ": played from the next block";

            for (int b = 0; b < 4; ++b)
                EXPECT_EQ (rig.block(), 0) << e.what << ": block " << b + 2;
        }
    }

    EXPECT_GT (rig.stats.noteOns, 15);
    EXPECT_GT (rig.stats.bends, 100);
}

// Edits from another thread while blocks run: the audio thread never touches
// the heap, and once the edits stop, the next block plays the final list.
TEST (AudioThreadAllocations, NoneWhileAnotherThreadEdits)
{
    PlayingProcessor rig;
    auto& store = rig.processor->noteStore;
    std::atomic<bool> stop { false };
    std::atomic<int> editsDone { 0 };

    std::thread editor ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            const int id = 1 + i % 15;

            if (i % 5 == 0)
                store.pushUndoSnapshot();

            if (i % 7 == 3)
                store.undo();
            else
                store.movePitchPoint (id, i % 8, (i % 8) / 7.0, (i % 13) - 6.0);

            editsDone.fetch_add (1);
        }
    });

    int heapCallsInBlocks = 0;

    for (int b = 0; b < 3000 || editsDone.load() < 300; ++b)
        heapCallsInBlocks += rig.block();

    stop.store (true);
    editor.join();

    heapCallsInBlocks += rig.block();
    EXPECT_EQ (heapCallsInBlocks, 0);
    EXPECT_EQ (store.getAudioSnapshot(), store.getNotesCopy());
    EXPECT_GE (editsDone.load(), 300);
}

// The play-along mix of an audio scan on the same path: playing blocks with the
// scan's audio mixed in, while the message thread changes the gain and clears
// the scan between blocks.
TEST (AudioThreadAllocations, NoneWithAScanPlayingAlong)
{
    PlayingProcessor rig;
    auto& scan = rig.processor->audioScan;

    juce::TemporaryFile wav (".wav");
    ASSERT_TRUE (scantest::writeWav (wav.getFile(), 44100.0, 2, 44100 * 2, [] (int ch, int i)
    {
        return scantest::sineAt (ch == 0 ? 220.0 : 330.0, 44100.0, i) * 0.5f;
    }));

    scan.startAnalysis (wav.getFile().getFullPathName(), 120.0, 0.0);
    scan.waitForWorker();
    ASSERT_EQ (scan.sampleCount.load(), 44100 * 2);
    scan.audioEnabled.store (true);

    int heapCalls = 0;
    float loudest = 0.0f;

    for (int b = 0; b < 400; ++b)
    {
        if (b == 200)
            scan.audioGain.store (0.9f);

        if (b == 300)
            scan.clearScan(); // the mix stops, without touching the heap

        const int calls = rig.block();
        heapCalls += b >= 20 ? calls : 0;

        if (b < 300)
            loudest = std::max (loudest, rig.audio.getMagnitude (0, PlayingProcessor::blockSize));
    }

    EXPECT_EQ (heapCalls, 0);
    EXPECT_GT (loudest, 0.1f); // the scan's audio was mixed in
}

// Host blocks longer than the prepared size, cut into prepared-size slices
// while 15 busy notes play and incoming notes are recorded: no heap call.
TEST (AudioThreadAllocations, NoneInBlocksLongerThanPrepared)
{
    struct Case
    {
        int prepared, hostBlock;
    };

    for (const auto& c : { Case { 512, 4096 }, Case { 512, 16384 }, Case { 1, 2 } })
    {
        SCOPED_TRACE (std::to_string (c.prepared) + " prepared, blocks of " + std::to_string (c.hostBlock));
        constexpr double sampleRate = 48000.0;
        auto processor = std::make_unique<QuaverlyAudioProcessor>();
        FakePlayHead playHead;
        playHead.playing = true;
        processor->setPlayHead (&playHead);
        processor->prepareToPlay (sampleRate, c.prepared);
        processor->recordArmed.store (true);

        for (int i = 0; i < 15; ++i)
            processor->noteStore.addNote (makeBusyNote (i));

        juce::AudioBuffer<float> audio (2, c.hostBlock);
        juce::MidiBuffer midi;
        midi.ensureSize (1 << 20);
        BlockStats stats;
        int heapCallsInBlocks = 0;
        const int numBlocks = (int) sampleRate * 2 / c.hostBlock;

        for (int b = 0; b < numBlocks; ++b)
        {
            midi.clear();

            if (b % 3 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 30 + b % 60, (juce::uint8) 90), c.hostBlock - 1);
            else if (b % 3 == 1)
                midi.addEvent (juce::MidiMessage::noteOff (1, 30 + (b - 1) % 60), 0);

            {
                HeapCallCounter counter;
                processor->processBlock (audio, midi);
                heapCallsInBlocks += b >= 2 ? counter.count() : 0;
            }

            tally (midi, stats);
            playHead.ppq += c.hostBlock / sampleRate * 2.0;

            NoteData recorded;

            while (processor->popRecordedNote (recorded)) {}
        }

        EXPECT_EQ (heapCallsInBlocks, 0);
        EXPECT_GT (stats.noteOns, 10);
        EXPECT_GT (stats.bends, 100);
        processor->setPlayHead (nullptr);
    }
}
