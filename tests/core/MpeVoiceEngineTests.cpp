// The engine's MIDI is compared byte for byte, with sample positions, against
// sequences worked out by hand from the note data.
#include "core/MpeVoiceEngine.h"

#include "MidiText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace miditext;

NoteData makeNote (int id, int noteNumber, double start, double length)
{
    NoteData n;
    n.id = id;
    n.noteNumber = noteNumber;
    n.startBeat = start;
    n.lengthBeats = length;
    return n;
}

PitchPoint point (double time, double value)
{
    PitchPoint p;
    p.time = time;
    p.pitchOffset = value;
    return p;
}

struct EngineRig
{
    MpeVoiceEngine engine;
    NoteList notes;

    Lines play (double start, double end, int numSamples, bool isPlaying = true)
    {
        juce::MidiBuffer out;
        engine.renderBlock (out, PlaybackNotes (notes), start, end, numSamples, isPlaying);
        return describe (out);
    }

    Lines stop() { return play (0.0, 0.0, 8, false); }

    std::vector<int> bendPositions (double start, double end, int numSamples)
    {
        juce::MidiBuffer out;
        engine.renderBlock (out, PlaybackNotes (notes), start, end, numSamples, true);
        std::vector<int> positions;

        for (const auto m : out)
            if ((m.data[0] & 0xF0) == 0xE0 && m.data[0] != 0xE0)
                positions.push_back (m.samplePosition);

        return positions;
    }
};
} // namespace

TEST (MpeVoiceEngineConversions, BendAndLaneValues)
{
    struct Row { double semitones; int bend; };
    const Row bends[] = {
        { 0.0, 8192 }, { 1.0, 8362 }, { -1.0, 8022 }, { 48.0, 16383 }, { -48.0, 0 },
        { 0.5, 8277 }, { 60.0, 16383 }, { -60.0, 0 }, { std::nan (""), 8192 },
    };

    for (const auto& r : bends)
        EXPECT_EQ (MpeVoiceEngine::pitchBendFor (r.semitones), r.bend) << r.semitones;

    struct LaneRow { double value; int midi; };
    const LaneRow lanes[] = {
        { 0.0, 0 }, { 0.5, 63 }, { 0.999, 126 }, { 1.0, 127 }, { 1.5, 127 }, { -0.2, 0 }, { std::nan (""), 0 },
    };

    for (const auto& r : lanes)
        EXPECT_EQ (MpeVoiceEngine::laneValueToMidi (r.value), r.midi) << r.value;
}

TEST (MpeVoiceEngineAllocation, RoundRobinThenEarliestStart)
{
    struct Row
    {
        const char* what;
        std::vector<int> activeVoices; // empty: none; {-1}: all
        std::vector<double> starts;    // per voice, when all are active
        int nextVoice;
        int expectedVoice;
        int expectedNext;
    };

    const std::vector<double> equalStarts (15, 2.0);
    std::vector<double> earliestAtNine (15, 3.0);
    earliestAtNine[9] = 1.0;
    earliestAtNine[12] = 1.5;

    const Row rows[] = {
        { "all idle", {}, {}, 0, 0, 1 },
        { "skips busy voices", { 0, 1, 2 }, {}, 0, 3, 4 },
        { "starts at nextVoice", { 0 }, {}, 6, 6, 7 },
        { "wraps round", { 14 }, {}, 14, 0, 1 },
        { "all busy: earliest start", { -1 }, earliestAtNine, 4, 9, 10 },
        { "all busy, equal starts: lowest index", { -1 }, equalStarts, 5, 0, 1 },
    };

    for (const auto& r : rows)
    {
        MpeVoiceEngine engine;
        engine.nextVoice = r.nextVoice;

        for (int v = 0; v < MpeVoiceEngine::numVoices; ++v)
        {
            const bool all = ! r.activeVoices.empty() && r.activeVoices.front() == -1;
            engine.voices[(size_t) v].active = all || std::find (r.activeVoices.begin(), r.activeVoices.end(), v) != r.activeVoices.end();

            if (all)
                engine.voices[(size_t) v].startBeat = r.starts[(size_t) v];
        }

        EXPECT_EQ (engine.allocateVoice(), r.expectedVoice) << r.what;
        EXPECT_EQ (engine.nextVoice, r.expectedNext) << r.what;
    }
}

// One note with a pitch ramp of +4 semitones over its length, constant
// pressure and pan and a slide step near its end, played in blocks of eight
// samples and half a beat: updates on every sample after the note-on, and
// only for the values that changed.
TEST (MpeVoiceEngineBlocks, PitchCurveAcrossSeveralBlocks)
{
    EngineRig rig;
    auto note = makeNote (7, 60, 0.25, 1.0);
    note.velocity = 100;
    note.releaseVelocity = 50;
    note.pitchPoints = { point (0.0, 0.0), point (1.0, 4.0) };
    note.pressurePoints = { point (0.0, 0.5) };
    note.slidePoints = { point (0.0, 0.0), point (0.8, 0.0), point (0.9, 1.0) };
    note.panPoints = { point (0.0, 1.0) };
    rig.notes = { note };

    EXPECT_EQ (rig.play (0.0, 0.5, 8), join ({ mpeConfig, {
        "4: E1 00 40", "4: D1 3F", "4: B1 4A 00", "4: B1 0A 7F", "4: 91 3C 64",
        "5: E1 2A 40", "6: E1 55 40", "7: E1 00 41" } }));
    EXPECT_EQ (rig.engine.activeVoiceCount.load(), 1);

    EXPECT_EQ (rig.play (0.5, 1.0, 8), (Lines {
        "0: E1 2A 41", "1: E1 55 41", "2: E1 00 42", "3: E1 2A 42",
        "4: E1 55 42", "5: E1 00 43", "6: E1 2A 43", "7: E1 55 43" }));

    EXPECT_EQ (rig.play (1.0, 1.5, 8), (Lines {
        "0: E1 00 44",
        "1: E1 2A 44", "1: B1 4A 0F",
        "2: E1 55 44", "2: B1 4A 5F",
        "3: E1 00 45", "3: B1 4A 7F",
        "4: E1 2A 45" }));

    // Ends at the first block that begins at or after its end; CC74 and CC10
    // are left as they were.
    EXPECT_EQ (rig.play (1.5, 2.0, 8), (Lines { "0: E1 00 40", "0: D1 00", "0: 81 3C 32" }));
    EXPECT_EQ (rig.engine.activeVoiceCount.load(), 0);
    EXPECT_EQ (rig.play (2.0, 2.5, 8), Lines {});
}

TEST (MpeVoiceEngineBlocks, ControlUpdatePositions)
{
    struct Row { int numSamples; std::vector<int> positions; };
    std::vector<int> every32;

    for (int s = 0; s < 512; s += 32)
        every32.push_back (s);

    const Row rows[] = {
        { 512, every32 },
        { 8, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { 20, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
    };

    for (const auto& r : rows)
    {
        EngineRig rig;
        auto note = makeNote (1, 60, -10.0, 20.0);
        note.pitchPoints = { point (0.0, -48.0), point (1.0, 48.0) };
        rig.notes = { note };

        rig.play (-1.0, -0.5, r.numSamples); // chases the note
        EXPECT_EQ (rig.bendPositions (-0.5, 0.0, r.numSamples), r.positions) << r.numSamples;
    }
}

// A jump chases what sounds at the target (controllers at sample 0, note-on at
// sample 1, curve values at the target beat) and still starts the notes that
// begin inside the jump block.
TEST (MpeVoiceEngineBlocks, ChaseAfterJump)
{
    EngineRig rig;
    auto longNote = makeNote (1, 62, 0.0, 4.0);
    longNote.pitchPoints = { point (0.0, 0.0), point (0.25, 0.0), point (0.5, 2.0), point (1.0, 2.0) };
    longNote.pressurePoints = { point (0.0, 0.25) };
    auto startsInside = makeNote (2, 64, 2.25, 1.0);
    auto ghost = makeNote (3, 65, 1.5, 2.0);
    ghost.ghost = true;
    auto endedBefore = makeNote (4, 67, 0.5, 1.0);
    rig.notes = { longNote, startsInside, ghost, endedBefore };

    EXPECT_EQ (rig.play (0.0, 0.5, 8), join ({ mpeConfig, {
        "0: E1 00 40", "0: D1 1F", "0: B1 4A 00", "0: B1 0A 00", "1: 91 3E 64" } }));

    EXPECT_EQ (rig.play (2.0, 2.5, 8), (Lines {
        "0: E1 00 40", "0: D1 00", "0: B1 4A 00", "0: B1 0A 00", "0: 81 3E 00",
        "0: E1 55 42", "0: D1 1F", "0: B1 4A 00", "0: B1 0A 00",
        "1: 91 3E 64",
        "4: E2 00 40", "4: D2 00", "4: B2 4A 00", "4: B2 0A 00", "4: 92 40 64" }));
    EXPECT_EQ (rig.engine.activeVoiceCount.load(), 2);
}

TEST (MpeVoiceEngineBlocks, OneSampleJumpBlockKeepsTheChasedNoteOnInside)
{
    EngineRig rig;
    rig.notes = { makeNote (1, 60, 0.0, 4.0) };

    EXPECT_EQ (rig.play (1.0, 1.001, 1), join ({ mpeConfig, {
        "0: E1 00 40", "0: D1 00", "0: B1 4A 00", "0: B1 0A 00", "0: 91 3C 64" } }));
}

// Blocks of one or two samples span a few hundred-thousandths of a beat: the
// curves still move in every one of them, at the block's own samples.
TEST (MpeVoiceEngineBlocks, TinyBlocksKeepTheCurvesMoving)
{
    constexpr double beatsPerSample = 2.0 / 48000.0; // 120 bpm at 48 kHz

    for (const int numSamples : { 1, 2 })
    {
        EngineRig rig;
        auto ramp = makeNote (1, 60, 0.0, 0.02);
        ramp.pitchPoints = { point (0.0, -48.0), point (1.0, 48.0) };
        rig.notes = { ramp };
        const double span = numSamples * beatsPerSample;
        rig.play (0.0, span, numSamples);

        int bends = 0;

        for (int b = 1; b <= 100; ++b)
        {
            const double start = b * span, end = start + span;
            juce::MidiBuffer out;
            rig.engine.renderBlock (out, PlaybackNotes (rig.notes), start, end, numSamples, true);

            for (const auto m : out)
            {
                ASSERT_EQ (m.data[0], 0xE1) << "only bends: block " << b;
                const double beat = (double) m.samplePosition / numSamples * (end - start) + start;
                const int bend = MpeVoiceEngine::pitchBendFor (pitchAt (ramp, beat));
                EXPECT_EQ (m.data[1] | (m.data[2] << 7), bend) << "block " << b << " sample " << m.samplePosition;
                ++bends;
            }
        }

        // The ramp moves about 68 bend steps per sample: every sample updates.
        EXPECT_EQ (bends, 100 * numSamples) << numSamples << "-sample blocks";
    }
}

// A block that spans no time at all updates nothing and breaks nothing.
TEST (MpeVoiceEngineBlocks, BlockWithoutTimeUpdatesNothing)
{
    EngineRig rig;
    auto ramp = makeNote (1, 60, 0.0, 1.0);
    ramp.pitchPoints = { point (0.0, -48.0), point (1.0, 48.0) };
    rig.notes = { ramp, makeNote (2, 62, 0.5, 1.0) };
    rig.play (0.0, 0.25, 8);

    EXPECT_EQ (rig.play (0.25, 0.25, 8), Lines {});
    EXPECT_EQ (rig.engine.activeVoiceCount.load(), 1);

    // Then on as before: the ramp moves and the second note starts on time.
    const auto next = rig.play (0.25, 0.75, 8);
    EXPECT_EQ (std::count (next.begin(), next.end(), "4: 92 3E 64"), 1);
    EXPECT_EQ (std::count_if (next.begin(), next.end(), [] (const std::string& l) { return l.find (": E1") != std::string::npos; }), 8);
}

// Positions before the phrase (before the start bar) are negative beats; a
// jump from there into the phrase is a jump like any other.
TEST (MpeVoiceEngineBlocks, JumpFromBeforeThePhraseChasesTheTarget)
{
    struct Row { double from, to; bool jumps; };
    const Row rows[] = {
        { -1.0, 2.0, true },
        { -4.0, 0.5, true },
        { -0.05, 7.0, true },
        { -0.02, 0.0, false }, // straight on: the note starts at its start
    };

    const Lines chased { "0: E1 00 40", "0: D1 00", "0: B1 4A 00", "0: B1 0A 00", "1: 91 3C 64" };
    const Lines onTime { "0: E1 00 40", "0: D1 00", "0: B1 4A 00", "0: B1 0A 00", "0: 91 3C 64" };

    for (const auto& r : rows)
    {
        EngineRig rig;
        rig.notes = { makeNote (1, 60, 0.0, 8.0) };
        EXPECT_EQ (rig.play (r.from, r.from + 0.02, 8), mpeConfig) << r.from;
        EXPECT_EQ (rig.play (r.to, r.to + 0.02, 8), r.jumps ? chased : onTime) << r.from << " to " << r.to;
    }
}

TEST (MpeVoiceEngineBlocks, JumpThreshold)
{
    struct Row { double gap; bool relocates; };
    const Row rows[] = { { 0.0, false }, { 0.05, false }, { -0.05, false }, { 0.2, true }, { -0.2, true } };

    for (const auto& r : rows)
    {
        EngineRig rig;
        rig.notes = { makeNote (1, 60, 0.0, 8.0) };
        rig.play (1.0, 1.5, 8);

        const auto lines = rig.play (1.5 + r.gap, 2.0 + r.gap, 8);
        const Lines relocation {
            "0: E1 00 40", "0: D1 00", "0: B1 4A 00", "0: B1 0A 00", "0: 81 3C 00",
            "0: E1 00 40", "0: D1 00", "0: B1 4A 00", "0: B1 0A 00", "1: 91 3C 64" };
        EXPECT_EQ (lines, r.relocates ? relocation : Lines {}) << r.gap;
    }
}

// Fifteen notes hold all voices (the earliest start sits on voice 3); the
// sixteenth releases that voice and takes it, at its own position.
TEST (MpeVoiceEngineBlocks, SixteenthNoteStealsTheEarliestVoice)
{
    EngineRig rig;

    for (int i = 0; i < 15; ++i)
    {
        const int slot = i == 0 ? 3 : (i == 3 ? 0 : i);
        rig.notes.push_back (makeNote (i + 1, 60 + i, 0.0625 * (slot + 1), 4.0));
    }

    rig.notes[3].releaseVelocity = 33;
    auto sixteenth = makeNote (16, 90, 1.5, 1.0);
    sixteenth.velocity = 127;
    rig.notes.push_back (sixteenth);

    rig.play (0.0, 1.0, 16);
    EXPECT_EQ (rig.engine.activeVoiceCount.load(), 15);

    EXPECT_EQ (rig.play (1.0, 2.0, 16), (Lines {
        "8: E4 00 40", "8: D4 00", "8: 84 3F 21",
        "8: E4 00 40", "8: D4 00", "8: B4 4A 00", "8: B4 0A 00", "8: 94 5A 7F" }));
    EXPECT_EQ (rig.engine.activeVoiceCount.load(), 15);
    EXPECT_EQ (rig.engine.nextVoice, 4);
    EXPECT_EQ (rig.engine.getVoice (3).noteId, 16);
}

TEST (MpeVoiceEngineBlocks, HostStopEndsEveryVoiceOnceAndRestartChases)
{
    EngineRig rig;
    auto bent = makeNote (2, 67, 0.25, 4.0);
    bent.pitchPoints = { point (0.0, 1.0) };
    rig.notes = { makeNote (1, 60, 0.25, 4.0), bent };
    rig.play (0.0, 0.5, 8);

    EXPECT_EQ (rig.stop(), (Lines {
        "0: E1 00 40", "0: D1 00", "0: B1 4A 00", "0: B1 0A 00", "0: 81 3C 00",
        "0: E2 00 40", "0: D2 00", "0: B2 4A 00", "0: B2 0A 00", "0: 82 43 00" }));
    EXPECT_EQ (rig.engine.activeVoiceCount.load(), 0);
    EXPECT_EQ (rig.stop(), Lines {});

    // Playing again relocates; the configuration went out already.
    EXPECT_EQ (rig.play (0.5, 1.0, 8), (Lines {
        "0: E1 00 40", "0: D1 00", "0: B1 4A 00", "0: B1 0A 00",
        "0: E2 2A 41", "0: D2 00", "0: B2 4A 00", "0: B2 0A 00",
        "1: 91 3C 64", "1: 92 43 64" }));
}

TEST (MpeVoiceEngineBlocks, EndedVoiceIsNotReusedBeforeTheNextInTurn)
{
    EngineRig rig;
    rig.notes = { makeNote (1, 60, 0.25, 0.25), makeNote (2, 62, 0.25, 4.0), makeNote (3, 64, 1.25, 1.0) };
    rig.play (0.0, 0.5, 8);

    EXPECT_EQ (rig.play (0.5, 1.0, 8), (Lines { "0: E1 00 40", "0: D1 00", "0: 81 3C 40" }));
    EXPECT_EQ (rig.play (1.0, 1.5, 8), (Lines {
        "4: E3 00 40", "4: D3 00", "4: B3 4A 00", "4: B3 0A 00", "4: 93 40 64" }));
}

TEST (MpeVoiceEngineBlocks, ListChangesBetweenBlocks)
{
    struct Row
    {
        const char* what;
        std::function<void (NoteList&)> edit;
        Lines expected;
    };

    const Row rows[] = {
        { "deleted while sounding: note-off velocity 0",
          [] (NoteList& n) { n.erase (n.begin()); },
          { "0: E1 00 40", "0: D1 00", "0: 81 3C 00" } },
        { "shortened to end before the block: its release velocity",
          [] (NoteList& n) { n[0].lengthBeats = 0.5; n[0].releaseVelocity = 200; },
          { "0: E1 00 40", "0: D1 00", "0: 81 3C 7F" } },
        { "started note moved later in the pass is not played again",
          [] (NoteList& n) { n[1].startBeat = 1.25; },
          {} },
        { "note added at the block's start: sample 0",
          [] (NoteList& n) { n.push_back (makeNote (9, 70, 1.0, 1.0)); },
          { "0: E3 00 40", "0: D3 00", "0: B3 4A 00", "0: B3 0A 00", "0: 93 46 64" } },
        { "ghost added: never sounds, takes no voice",
          [] (NoteList& n) { auto g = makeNote (9, 70, 1.0, 1.0); g.ghost = true; n.insert (n.begin(), g); },
          {} },
        { "same notes in a new order: nothing happens",
          [] (NoteList& n) { std::swap (n[0], n[1]); },
          {} },
    };

    for (const auto& r : rows)
    {
        EngineRig rig;
        rig.notes = { makeNote (1, 60, 0.25, 4.0), makeNote (2, 62, 0.25, 0.25) };
        rig.play (0.0, 0.5, 8);
        rig.play (0.5, 1.0, 8); // the second note ends; voice 1 is idle again

        r.edit (rig.notes);
        EXPECT_EQ (rig.play (1.0, 1.5, 8), r.expected) << r.what;
    }
}

// More messages in one block than the engine stages at once: 300 notes start
// together; from the sixteenth on, each takes voice 0 (equal starts: the
// lowest index) from the note before it. A last note starts earlier in the
// block, after the first messages have been handed over.
TEST (MpeVoiceEngineBlocks, CrowdedBlockKeepsEveryMessageInOrder)
{
    EngineRig rig;

    for (int i = 0; i < 300; ++i)
        rig.notes.push_back (makeNote (i + 1, i % 128, 0.25, 4.0));

    rig.notes.push_back (makeNote (301, 100, 0.125, 4.0));
    const auto hex = [] (int v) { return juce::String::toHexString (v).paddedLeft ('0', 2).toUpperCase().toStdString(); };
    Lines expected = join ({ mpeConfig, {
        "2: E1 00 40", "2: D1 00", "2: 81 2B 40",
        "2: E1 00 40", "2: D1 00", "2: B1 4A 00", "2: B1 0A 00", "2: 91 64 64" } });

    for (int i = 0; i < 300; ++i)
    {
        const auto ch = hex (i < 15 ? i + 1 : 1).substr (1);

        if (i >= 15)
        {
            const int held = i == 15 ? 0 : i - 1;
            expected.insert (expected.end(), { "4: E1 00 40", "4: D1 00", "4: 81 " + hex (held % 128) + " 40" });
        }

        expected.insert (expected.end(), { "4: E" + ch + " 00 40", "4: D" + ch + " 00", "4: B" + ch + " 4A 00",
                                           "4: B" + ch + " 0A 00", "4: 9" + ch + " " + hex (i % 128) + " 64" });
    }

    EXPECT_EQ (rig.play (0.0, 0.5, 8), expected);
    EXPECT_EQ (rig.engine.activeVoiceCount.load(), 15);
}

// The processor merges MIDI into buffers that may already hold events; the
// result must be what MidiBuffer's own ordered insert gives.
TEST (MidiAppend, MatchesMidiBufferOrder)
{
    struct Row
    {
        const char* what;
        std::vector<std::pair<int, int>> dest, src; // sample, note number
    };

    const Row rows[] = {
        { "into an empty buffer", {}, { { 0, 1 }, { 0, 2 }, { 7, 3 } } },
        { "after the last event", { { 0, 1 }, { 3, 2 } }, { { 3, 3 }, { 9, 4 } } },
        { "before and between", { { 2, 1 }, { 5, 2 }, { 5, 3 } }, { { 0, 4 }, { 2, 5 }, { 5, 6 }, { 6, 7 } } },
        { "nothing to add", { { 1, 1 } }, {} },
    };

    for (const auto& r : rows)
    {
        juce::MidiBuffer dest, src, reference;

        for (const auto& [sample, note] : r.dest)
        {
            dest.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), sample);
            reference.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), sample);
        }

        for (const auto& [sample, note] : r.src)
        {
            src.addEvent (juce::MidiMessage::noteOn (2, note, (juce::uint8) 100), sample);
            reference.addEvent (juce::MidiMessage::noteOn (2, note, (juce::uint8) 100), sample);
        }

        appendMidiInOrder (dest, src);
        EXPECT_EQ (describe (dest), describe (reference)) << r.what;
    }
}

// The hosted synth gets the generated and the incoming MIDI merged: the same
// order as adding the incoming events to the generated ones one by one, and
// only the events inside the block.
TEST (MidiMerge, MatchesMidiBufferOrderInsideTheBlock)
{
    struct Row
    {
        const char* what;
        std::vector<std::pair<int, int>> generated, incoming; // sample, note number
    };

    const Row rows[] = {
        { "both empty", {}, {} },
        { "only generated", { { 0, 1 }, { 0, 2 }, { 5, 3 } }, {} },
        { "only incoming", {}, { { 1, 1 }, { 7, 2 } } },
        { "interleaved, ties generated first", { { 0, 1 }, { 3, 2 }, { 3, 3 }, { 6, 4 } }, { { 0, 5 }, { 2, 6 }, { 3, 7 }, { 7, 8 } } },
        { "outside the block dropped", { { -2, 1 }, { 4, 2 }, { 8, 3 } }, { { -1, 4 }, { 0, 5 }, { 9, 6 } } },
    };

    constexpr int numSamples = 8;

    for (const auto& r : rows)
    {
        juce::MidiBuffer generated, incoming, merged, reference, all;

        for (const auto& [sample, note] : r.generated)
        {
            generated.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), sample);
            all.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), sample);
        }

        for (const auto& [sample, note] : r.incoming)
        {
            incoming.addEvent (juce::MidiMessage::noteOn (2, note, (juce::uint8) 100), sample);
            all.addEvent (juce::MidiMessage::noteOn (2, note, (juce::uint8) 100), sample);
        }

        reference.addEvents (all, 0, numSamples, 0);
        mergeMidiInOrder (merged, generated, incoming, numSamples);
        EXPECT_EQ (describe (merged), describe (reference)) << r.what;
    }
}
