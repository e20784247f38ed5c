// The processor's audio callback driven by a fake play head: whole MIDI output
// compared byte for byte with sample positions. Blocks are 375 samples at
// 48 kHz and 120 bpm, exactly 1/64 beat, so positions are exact.
#include "core/LoopLength.h"
#include "plugin/PluginProcessor.h"

#include "tests/core/MidiText.h"
#include "tests/FakePlayHead.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace miditext;

// A plain note's five start messages on voice 0 (channel 2).
Lines plainStart (int controllerPos, int noteOnPos, const char* noteHex, const char* chan = "1")
{
    const std::string c (chan);
    const auto at = [] (int pos) { return std::to_string (pos) + ": "; };
    return { at (controllerPos) + "E" + c + " 00 40", at (controllerPos) + "D" + c + " 00",
             at (controllerPos) + "B" + c + " 4A 00", at (controllerPos) + "B" + c + " 0A 00",
             at (noteOnPos) + "9" + c + " " + noteHex + " 64" };
}

Lines allOff (const char* noteHex, const char* chan = "1")
{
    const std::string c (chan);
    return { "0: E" + c + " 00 40", "0: D" + c + " 00", "0: B" + c + " 4A 00", "0: B" + c + " 0A 00",
             "0: 8" + c + " " + noteHex + " 00" };
}

NoteData makeNote (int noteNumber, double start, double length)
{
    NoteData n;
    n.noteNumber = noteNumber;
    n.startBeat = start;
    n.lengthBeats = length;
    return n;
}

constexpr double blockBeats = 1.0 / 64.0;

class AudioCallback : public ::testing::Test
{
protected:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 375;

    void SetUp() override { reset(); }
    void TearDown() override { processor->setPlayHead (nullptr); }

    void reset()
    {
        if (processor != nullptr)
            processor->setPlayHead (nullptr);

        processor = std::make_unique<QuaverlyAudioProcessor>();
        processor->setPlayHead (&playHead);
        processor->prepareToPlay (sampleRate, blockSize);
        playHead = {};
    }

    Lines block (const juce::MidiBuffer& incoming = {})
    {
        juce::AudioBuffer<float> audio (2, blockSize);
        audio.clear();
        audio.setSample (0, 10, 0.5f);
        midi = incoming;
        processor->processBlock (audio, midi);
        audioWasSilent = audio.getMagnitude (0, blockSize) == 0.0f;
        return describe (midi);
    }

    // The host plays from ppq and advances one block per call.
    Lines hostBlock (const juce::MidiBuffer& incoming = {})
    {
        playHead.playing = true;
        auto lines = block (incoming);
        playHead.ppq += blockBeats;
        return lines;
    }

    void addNotes (std::initializer_list<NoteData> notes)
    {
        for (const auto& n : notes)
            processor->noteStore.addNote (n);
    }

    std::vector<NoteData> popAllRecorded()
    {
        std::vector<NoteData> all;
        NoteData n;

        while (processor->popRecordedNote (n))
            all.push_back (n);

        return all;
    }

    std::unique_ptr<QuaverlyAudioProcessor> processor;
    FakePlayHead playHead;
    juce::MidiBuffer midi;
    bool audioWasSilent = false;
};
} // namespace

// The fixed fault: a block that starts playback chases what sounds at its
// start and still starts the notes beginning inside it.
TEST_F (AudioCallback, NoteStartingInsideTheFirstBlockPlays)
{
    addNotes ({ makeNote (60, 1.0 / 128.0, 1.0) });

    EXPECT_EQ (hostBlock(), join ({ mpeConfig, plainStart (187, 187, "3C") }));
    EXPECT_TRUE (audioWasSilent);
    EXPECT_TRUE (processor->hostIsPlaying.load());
    EXPECT_EQ (processor->voiceEngine.activeVoiceCount.load(), 1);
}

TEST_F (AudioCallback, TransportReading)
{
    struct Row
    {
        const char* what;
        bool withPlayHead, hasPosition;
        double ppq, bpm;
        bool playing;
        double expectedPpq, expectedBpm;
        bool expectedPlaying;
    };

    const Row rows[] = {
        { "position", true, true, 3.5, 90.0, true, 3.5, 90.0, true },
        { "no play head", false, true, 3.5, 90.0, true, 0.0, 120.0, false },
        { "no position", true, false, 3.5, 90.0, true, 0.0, 120.0, false },
    };

    for (const auto& r : rows)
    {
        reset();
        playHead.ppq = r.ppq;
        playHead.bpm = r.bpm;
        playHead.playing = r.playing;
        playHead.hasPosition = r.hasPosition;
        processor->setPlayHead (r.withPlayHead ? &playHead : nullptr);
        block();

        EXPECT_EQ (processor->hostPpq.load(), r.expectedPpq) << r.what;
        EXPECT_EQ (processor->hostBpm.load(), r.expectedBpm) << r.what;
        EXPECT_EQ (processor->hostIsPlaying.load(), r.expectedPlaying) << r.what;
    }
}

// Where the host's position lands in the phrase: the note chased at the first
// block tells the beat.
TEST_F (AudioCallback, StartBarAndLoopMapTheHostPosition)
{
    struct Row
    {
        double startBar, loopCount, loopLength, ppq;
        const char* chasedNote; // nullptr: nothing sounds
    };

    const Row rows[] = {
        { 3.0, 1.0, 16.0, 8.0, "3C" },   // beat 0
        { 3.0, 1.0, 16.0, 7.0, nullptr }, // beat -1: before the phrase
        { 1.0, 2.0, 16.0, 20.0, "40" },  // beat 4 in the second pass
        { 1.0, 1.0, 16.0, 20.0, "50" },  // beat 20: no repeat
        { 2.0, 2.0, 8.0, 15.0, "3F" },   // beat 11, looped to 3
        { 1.0, 2.0, 0.0, 20.0, "50" },   // no loop length: no repeat
    };

    for (const auto& r : rows)
    {
        reset();
        addNotes ({ makeNote (60, 0.0, 1.0), makeNote (63, 3.0, 1.0), makeNote (64, 4.0, 1.0), makeNote (80, 20.0, 1.0) });
        processor->loopStartBar.store (r.startBar);
        processor->loopCount.store (r.loopCount);
        processor->loopLengthBeats.store (r.loopLength);
        playHead.ppq = r.ppq;

        const auto expected = r.chasedNote == nullptr ? mpeConfig : join ({ mpeConfig, plainStart (0, 1, r.chasedNote) });
        EXPECT_EQ (hostBlock(), expected) << r.ppq << " bar " << r.startBar;
    }
}

TEST_F (AudioCallback, StartBarBeforeThePhraseStartsTheFirstNoteOnTime)
{
    addNotes ({ makeNote (60, 0.0, 1.0) });
    processor->loopStartBar.store (2.0);
    playHead.ppq = 4.0 - blockBeats;

    EXPECT_EQ (hostBlock(), mpeConfig);
    EXPECT_EQ (hostBlock(), plainStart (0, 0, "3C"));
}

// The host starts before the start bar (phrase beat -1) and then jumps into
// a note: the note sounds from the jump on.
TEST_F (AudioCallback, JumpFromBeforeTheStartBarIntoANoteChasesIt)
{
    addNotes ({ makeNote (60, 0.0, 8.0) });
    processor->loopStartBar.store (3.0);
    playHead.ppq = 7.0;

    EXPECT_EQ (hostBlock(), mpeConfig);
    EXPECT_EQ (hostBlock(), Lines {});

    playHead.ppq = 10.0;
    EXPECT_EQ (hostBlock(), plainStart (0, 1, "3C"));
    EXPECT_EQ (processor->voiceEngine.activeVoiceCount.load(), 1);
}

// The loop length comes from the notes (a note ending at beat 4: one bar);
// at the wrap the sounding note ends, the one at the loop start is chased and
// the one just after it starts in the same block.
TEST_F (AudioCallback, LoopWrap)
{
    addNotes ({ makeNote (72, 3.5, 0.5), makeNote (48, 0.0, 2.0), makeNote (50, 1.0 / 128.0, 1.0) });
    processor->updateLoopLengthFromNotes();
    EXPECT_EQ (processor->loopLengthBeats.load(), 4.0);

    processor->loopCount.store (2.0);
    playHead.ppq = 8.0 - blockBeats; // second pass, last block of the loop

    EXPECT_EQ (hostBlock(), join ({ mpeConfig, plainStart (0, 1, "48") }));
    EXPECT_EQ (hostBlock(), join ({ allOff ("48"), plainStart (0, 1, "30"), plainStart (187, 187, "32", "2") }));
}

TEST (LoopLength, FromNotesOrTheLoopEnd)
{
    struct Row
    {
        const char* what;
        std::vector<std::pair<double, double>> notes; // start, length
        double loopEnd;
        bool manual;
        double expected;
    };

    const Row rows[] = {
        { "no notes", {}, -1.0, false, 16.0 },
        { "whole bars", { { 0.0, 1.0 }, { 2.0, 6.0 } }, -1.0, false, 8.0 },
        { "a note ending at 4.01", { { 3.0, 1.01 } }, -1.0, false, 8.0 },
        { "hand-set end", { { 0.0, 30.0 } }, 10.0, true, 10.0 },
        { "hand-set flag without an end", { { 3.0, 1.01 } }, -1.0, true, 8.0 },
        { "end not hand-set", { { 0.0, 1.0 } }, 10.0, false, 4.0 },
    };

    for (const auto& r : rows)
    {
        NoteList notes;

        for (const auto& [start, length] : r.notes)
            notes.push_back (makeNote (60, start, length));

        EXPECT_EQ (computeLoopLengthBeats (notes, r.loopEnd, r.manual), r.expected) << r.what;
    }
}

TEST_F (AudioCallback, HostStopEndsNotesOnce)
{
    addNotes ({ makeNote (60, 0.0, 4.0) });
    playHead.ppq = 1.0;
    hostBlock();

    playHead.playing = false;
    EXPECT_EQ (block(), allOff ("3C"));
    EXPECT_TRUE (audioWasSilent);
    EXPECT_FALSE (processor->hostIsPlaying.load());
    EXPECT_EQ (block(), Lines {});
}

TEST_F (AudioCallback, IncomingMidiNeverReachesTheOutputWithoutASynth)
{
    juce::MidiBuffer incoming;
    incoming.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 10);
    incoming.addEvent (juce::MidiMessage::controllerEvent (3, 7, 100), 20);

    EXPECT_EQ (block (incoming), Lines {});
    EXPECT_EQ (hostBlock (incoming), mpeConfig);
}

// Switching the output off ends what sounds at once; after that the block
// is silent, the local playhead stands still and audition messages wait.
// Switching it on again picks up where the playhead stood.
TEST_F (AudioCallback, OutputOff)
{
    addNotes ({ makeNote (60, 0.0, 4.0) });
    processor->togglePlayback (0.5);
    EXPECT_EQ (block(), join ({ mpeConfig, plainStart (0, 1, "3C") }));
    EXPECT_EQ (processor->playheadBeat.load(), 0.5 + blockBeats);

    processor->outputEnabled.store (false);
    EXPECT_EQ (block(), allOff ("3C"));
    EXPECT_EQ (processor->voiceEngine.activeVoiceCount.load(), 0);

    processor->pushPreviewMidi (juce::MidiMessage::noteOn (16, 72, (juce::uint8) 80));

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (block(), Lines {});

    EXPECT_TRUE (audioWasSilent);
    EXPECT_EQ (processor->playheadBeat.load(), 0.5 + blockBeats);
    EXPECT_NE (processor->previewReadIndex.load(), processor->previewWriteIndex.load());

    processor->outputEnabled.store (true);
    EXPECT_EQ (block(), join ({ mpeConfig, { "0: E1 00 40", "0: D1 00", "0: B1 4A 00", "0: B1 0A 00", "0: 9F 48 50", "1: 91 3C 64" } }));
}

// prepareToPlay and releaseResources may come between blocks while notes
// sound: their note-offs go out first in the next block, then playback picks
// the notes up again by relocation.
TEST_F (AudioCallback, PrepareAndReleaseEndSoundingNotes)
{
    struct Row
    {
        const char* what;
        std::function<void (QuaverlyAudioProcessor&)> action;
        bool outputOff;
        Lines expected;
    };

    const Row rows[] = {
        { "prepareToPlay", [] (QuaverlyAudioProcessor& p) { p.prepareToPlay (sampleRate, blockSize); }, false,
          join ({ allOff ("3C"), mpeConfig, plainStart (0, 1, "3C") }) },
        { "releaseResources", [] (QuaverlyAudioProcessor& p) { p.releaseResources(); }, false,
          join ({ allOff ("3C"), plainStart (0, 1, "3C") }) },
        { "releaseResources, then prepareToPlay", [] (QuaverlyAudioProcessor& p) { p.releaseResources(); p.prepareToPlay (sampleRate, blockSize); }, false,
          join ({ allOff ("3C"), mpeConfig, plainStart (0, 1, "3C") }) },
        { "output off, then prepareToPlay", [] (QuaverlyAudioProcessor& p) { p.prepareToPlay (sampleRate, blockSize); }, true,
          allOff ("3C") },
    };

    for (const auto& r : rows)
    {
        reset();
        addNotes ({ makeNote (60, 0.0, 4.0) });
        playHead.ppq = 1.0;
        hostBlock();

        if (r.outputOff)
            processor->outputEnabled.store (false);

        r.action (*processor);
        EXPECT_EQ (processor->voiceEngine.activeVoiceCount.load(), 0) << r.what;
        EXPECT_EQ (hostBlock(), r.expected) << r.what;
        EXPECT_EQ (hostBlock(), Lines {}) << r.what;
    }
}

TEST_F (AudioCallback, Recording)
{
    struct Event { int block, sample; juce::MidiMessage message; };
    struct Expected { int noteNumber; double start, length; int velocity; };
    struct Row
    {
        const char* what;
        bool armed, hostPlaying;
        std::vector<Event> events;
        std::vector<Expected> expected;
    };

    using M = juce::MidiMessage;
    const double at75 = 75.0 / 375.0 * blockBeats; // 0.003125

    const Row rows[] = {
        { "note-on and note-off in one block, on different channels", true, true,
          { { 0, 75, M::noteOn (1, 64, (juce::uint8) 90) }, { 0, 150, M::noteOff (5, 64) } },
          { { 64, 2.0 + at75, 0.0625, 90 } } },
        { "note-on with velocity 0 ends a note held over several blocks", true, true,
          { { 0, 0, M::noteOn (2, 40, (juce::uint8) 20) }, { 6, 75, M (0x91, 40, 0) } },
          { { 40, 2.0, 6.0 * blockBeats + at75, 20 } } },
        { "a second note-on restarts the slot", true, true,
          { { 0, 0, M::noteOn (1, 50, (juce::uint8) 100) }, { 2, 0, M::noteOn (1, 50, (juce::uint8) 70) },
            { 9, 0, M::noteOff (1, 50) } },
          { { 50, 2.0 + 2.0 * blockBeats, 7.0 * blockBeats, 70 } } },
        { "note-off without a note-on", true, true, { { 0, 5, M::noteOff (1, 50) } }, {} },
        { "not armed", false, true,
          { { 0, 0, M::noteOn (1, 64, (juce::uint8) 90) }, { 0, 10, M::noteOff (1, 64) } }, {} },
        { "host stopped", true, false,
          { { 0, 0, M::noteOn (1, 64, (juce::uint8) 90) }, { 0, 10, M::noteOff (1, 64) } }, {} },
    };

    for (const auto& r : rows)
    {
        reset();
        processor->recordArmed.store (r.armed);
        playHead.ppq = 2.0;

        for (int b = 0; b < 10; ++b)
        {
            juce::MidiBuffer incoming;

            for (const auto& e : r.events)
                if (e.block == b)
                    incoming.addEvent (e.message, e.sample);

            playHead.playing = r.hostPlaying;
            const auto lines = block (incoming);
            playHead.ppq += blockBeats;

            for (const auto& line : lines)
                EXPECT_TRUE (line.rfind ("0: B0", 0) == 0 || line == "0: E0 00 40") << r.what << ": " << line;
        }

        const auto recorded = popAllRecorded();
        ASSERT_EQ (recorded.size(), r.expected.size()) << r.what;

        for (size_t i = 0; i < recorded.size(); ++i)
        {
            const auto& n = recorded[i];
            const auto& e = r.expected[i];
            EXPECT_EQ (n.noteNumber, e.noteNumber) << r.what;
            EXPECT_NEAR (n.startBeat, e.start, 1e-12) << r.what;
            EXPECT_NEAR (n.lengthBeats, e.length, 1e-12) << r.what;
            EXPECT_EQ (n.velocity, e.velocity) << r.what;
            EXPECT_EQ (n.releaseVelocity, 64) << r.what;
            EXPECT_TRUE (n.pitchPoints.empty() && n.pressurePoints.empty() && n.slidePoints.empty() && n.panPoints.empty()) << r.what;
            EXPECT_FALSE (n.ghost) << r.what;
        }
    }
}

TEST_F (AudioCallback, RecordedNoteRingHolds255)
{
    processor->recordArmed.store (true);
    juce::MidiBuffer incoming;

    for (int i = 0; i < 256; ++i)
    {
        incoming.addEvent (juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) (1 + i % 127)), 0);
        incoming.addEvent (juce::MidiMessage::noteOff (1, i % 128), 0);
    }

    hostBlock (incoming);
    const auto recorded = popAllRecorded();
    ASSERT_EQ (recorded.size(), 255u);
    EXPECT_EQ (recorded.back().velocity, 1 + 254 % 127);

    // Room again once the consumer has read.
    juce::MidiBuffer more;
    more.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 99), 0);
    more.addEvent (juce::MidiMessage::noteOff (1, 60), 1);
    hostBlock (more);
    ASSERT_EQ (popAllRecorded().size(), 1u);
}

// Local playback from the playhead marker loops over the loop length; a second
// toggle stops it and the next block ends the notes.
TEST_F (AudioCallback, LocalPlayback)
{
    addNotes ({ makeNote (72, 15.0, 1.0), makeNote (60, blockBeats, 1.0) });
    processor->togglePlayback (16.0 - 0.5 * blockBeats);
    EXPECT_TRUE (processor->localPlaying.load());

    EXPECT_EQ (block(), join ({ mpeConfig, plainStart (0, 1, "48") }));
    EXPECT_EQ (processor->playheadBeat.load(), 0.5 * blockBeats);

    EXPECT_EQ (block(), join ({ allOff ("48"), plainStart (187, 187, "3C") }));
    EXPECT_EQ (processor->playheadBeat.load(), 1.5 * blockBeats);

    processor->togglePlayback (3.0);
    EXPECT_FALSE (processor->localPlaying.load());
    EXPECT_TRUE (processor->stopRequested.load());
    EXPECT_EQ (block(), allOff ("3C"));
    EXPECT_FALSE (processor->stopRequested.load());
    EXPECT_EQ (block(), Lines {});
    EXPECT_EQ (processor->playheadBeat.load(), 1.5 * blockBeats);
}

// The host's transport takes over from local playback: that block renders at
// the host's position, the next one carries out the stop, and the one after
// relocates to the host's position again.
TEST_F (AudioCallback, HostStartEndsLocalPlayback)
{
    addNotes ({ makeNote (60, 0.0, 4.0) });
    processor->togglePlayback (0.5);
    block();

    playHead.ppq = 2.0;
    EXPECT_EQ (hostBlock(), join ({ allOff ("3C"), plainStart (0, 1, "3C") }));
    EXPECT_FALSE (processor->localPlaying.load());

    EXPECT_EQ (hostBlock(), allOff ("3C"));
    EXPECT_EQ (hostBlock(), join ({ mpeConfig, plainStart (0, 1, "3C") }));
}

TEST_F (AudioCallback, PreviewRingHolds31AndFollowsTheEnginesFirstMessages)
{
    for (int i = 0; i < 32; ++i)
        processor->pushPreviewMidi (juce::MidiMessage::noteOn (16, i, (juce::uint8) 64));

    Lines expected = mpeConfig;

    for (int i = 0; i < 31; ++i)
        expected.push_back ("0: 9F " + juce::String::toHexString (i).paddedLeft ('0', 2).toUpperCase().toStdString() + " 40");

    EXPECT_EQ (hostBlock(), expected);

    processor->pushPreviewMidi (juce::MidiMessage::noteOff (16, 5));
    playHead.playing = false;
    EXPECT_EQ (block(), (Lines { "0: 8F 05 00" }));
}

TEST_F (AudioCallback, ZeroSampleBlockChangesNothing)
{
    addNotes ({ makeNote (60, 0.0, 4.0) });
    processor->togglePlayback (1.0);
    processor->togglePlayback (1.0); // stop request pending
    processor->pushPreviewMidi (juce::MidiMessage::noteOn (16, 60, (juce::uint8) 64));
    playHead.ppq = 5.0;
    playHead.playing = true;

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer incoming;
    incoming.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 0);
    processor->processBlock (empty, incoming);

    EXPECT_EQ (describe (incoming), (Lines { "0: 90 40 5A" }));
    EXPECT_TRUE (processor->stopRequested.load());
    EXPECT_EQ (processor->hostPpq.load(), 0.0);
    EXPECT_EQ (processor->previewReadIndex.load(), 0);
    EXPECT_EQ (processor->voiceEngine.activeVoiceCount.load(), 0);
}

//==============================================================================
namespace
{
// Notes that start, bend, move their lanes and end all through the first
// beats; with a 32768 Hz rate at 120 bpm a sample is exactly 2^-14 beat, so
// every position is exact however the blocks are cut.
NoteData slicingNote (int i)
{
    NoteData n;
    n.noteNumber = 50 + (i * 7) % 30;
    n.startBeat = 0.0625 + 0.23 * i;
    n.lengthBeats = 0.9;
    n.velocity = 40 + i;
    n.pitchPoints = { { 0.0, 0.0 }, { 0.5, 2.0 + i % 3, -0.1, 0.5, 0.1, -0.5 }, { 1.0, -1.0 } };
    n.pressurePoints = { { 0.0, 0.1 }, { 1.0, 0.9 } };
    n.slidePoints = { { 0.0, 0.9 }, { 1.0, 0.2 } };
    return n;
}

struct SlicedRun
{
    std::vector<std::string> events; // "absolute sample: bytes"
    std::vector<std::pair<int, double>> recorded; // note number, start beat
};

// Plays the notes for totalSamples in host blocks of the sizes given (used in
// turn), after preparing for prepared; incoming notes at fixed samples.
SlicedRun runSliced (int prepared, const std::vector<int>& hostBlocks, int totalSamples)
{
    constexpr double rate = 32768.0;
    auto processor = std::make_unique<QuaverlyAudioProcessor>();
    FakePlayHead head;
    head.sampleRate = rate;
    head.playing = true;
    processor->setPlayHead (&head);
    processor->prepareToPlay (rate, prepared);
    processor->recordArmed.store (true);

    for (int i = 0; i < 8; ++i)
        processor->noteStore.addNote (slicingNote (i));

    processor->updateLoopLengthFromNotes();

    SlicedRun run;
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 20);
    const std::pair<int, juce::MidiMessage> incoming[] = {
        { 777, juce::MidiMessage::noteOn (1, 41, (juce::uint8) 90) }, { 1500, juce::MidiMessage::noteOn (1, 42, (juce::uint8) 90) },
        { 4000, juce::MidiMessage::noteOff (1, 41) }, { 5000, juce::MidiMessage::noteOn (1, 43, (juce::uint8) 90) },
        { 8000, juce::MidiMessage::noteOff (1, 42) }, { 12000, juce::MidiMessage::noteOff (1, 43) },
    };

    for (int start = 0, b = 0; start < totalSamples; ++b)
    {
        const int length = hostBlocks[(size_t) b % hostBlocks.size()];
        juce::AudioBuffer<float> audio (2, length);
        midi.clear();

        for (const auto& [at, message] : incoming)
            if (at >= start && at < start + length)
                midi.addEvent (message, at - start);

        processor->processBlock (audio, midi);

        for (const auto& line : describe (midi))
        {
            const auto colon = line.find (':');
            run.events.push_back (std::to_string (start + std::stoi (line.substr (0, colon))) + line.substr (colon));
        }

        head.ppq += length / rate * 2.0;
        start += length;
    }

    NoteData note;

    while (processor->popRecordedNote (note))
        run.recorded.emplace_back (note.noteNumber, note.startBeat);

    processor->setPlayHead (nullptr);
    return run;
}
} // namespace

// A host block longer than prepared plays as the prepared blocks would have:
// every event at the same sample, incoming notes recorded at the same beats.
TEST (OversizedBlocks, PlayAsThePreparedBlocksWould)
{
    struct Case
    {
        int prepared, hostBlock, totalSamples;
        std::vector<int> preparedBlocks; // the same time as the slices cut it
    };

    const Case cases[] = {
        { 512, 4096, 32768, { 512 } },
        { 512, 16384, 32768, { 512 } },
        { 512, 1000, 32000, { 512, 488 } },
        { 1, 2, 32768, { 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("prepared " + std::to_string (c.prepared) + ", blocks of " + std::to_string (c.hostBlock));
        const auto sliced = runSliced (c.prepared, { c.hostBlock }, c.totalSamples);
        const auto expected = runSliced (c.prepared, c.preparedBlocks, c.totalSamples);

        EXPECT_EQ (sliced.events, expected.events);
        EXPECT_EQ (sliced.recorded, expected.recorded);
        EXPECT_GT (sliced.events.size(), 100u);
        EXPECT_EQ (sliced.recorded.size(), 3u);
    }
}
