#pragma once

#include "PlaybackNotes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

struct MpeVoice
{
    bool active = false;
    int noteId = -1;
    int noteNumber = 0;
    double startBeat = 0.0;
    int lastPitchBend = 8192;
    int lastPressure = 0;
    int lastTimbre = 0;
    int lastPan = 0;
    int noteOnSample = -1;
    // Position of the voice's note in the list last rendered; checked against
    // the id before use, looked up by id again only when the list changed.
    int noteIndex = -1;
};

// Turns the note list into MPE on the lower zone (voice v on channel v + 2),
// one audio block at a time. Belongs to the thread that renders: no locks, and
// no allocation once the started-id record and the MIDI buffer have their
// capacity.
class MpeVoiceEngine
{
public:
    static constexpr int numVoices = 15;
    static constexpr double bendRangeSemitones = 48.0;

    MpeVoiceEngine();

    void renderBlock (juce::MidiBuffer& out, const PlaybackNotes& notes, double blockStartBeat,
                      double blockEndBeat, int numSamples, bool isPlaying);
    void relocate (juce::MidiBuffer& out, const PlaybackNotes& notes, double beat);
    void allNotesOff (juce::MidiBuffer& out);
    void resetVoices() noexcept;
    int allocateVoice() noexcept;

    // Ends the current pass as a host stop does (the caller has ended the
    // voices): the next playing block relocates.
    void endPass() noexcept;

    // As endPass, and the next playing block sends the MPE configuration again.
    void resetPlaybackState() noexcept;

    bool hasStarted (int noteId) const noexcept;
    void clearStartedNoteIds() noexcept { startedNoteIds.clear(); }

    const MpeVoice& getVoice (int v) const noexcept { return voices[(size_t) v]; }

    // Conversions shared with anything that must agree with playback.
    static int pitchBendFor (double semitones) noexcept;
    static int laneValueToMidi (double value) noexcept;

    std::array<MpeVoice, numVoices> voices;
    int nextVoice = 0;
    bool playing = false;
    bool mpeConfigSent = false;
    // Where the previous playing block ended; any beat is a real position
    // (before the start bar they are negative), so "none" has its own flag.
    bool hasLastBlock = false;
    double lastBlockEndBeat = 0.0;
    std::atomic<int> activeVoiceCount { 0 };

private:
    // The block's messages are staged here and handed to the MIDI buffer in
    // sample order at the end of each public call: MidiBuffer::addEvent looks
    // for its place from the buffer's start, which makes a busy block quadratic.
    struct StagedEvent
    {
        int sample;
        juce::uint8 size;
        juce::uint8 bytes[3];
    };

    static constexpr int stagingCapacity = 1024;

    void emit (juce::MidiBuffer& out, int sample, int b0, int b1, int b2 = -1);
    void flush (juce::MidiBuffer& out);

    void endVoices (juce::MidiBuffer& out);
    void relocateVoices (juce::MidiBuffer& out, const PlaybackNotes& notes, double beat, int noteOnPos);
    void startNote (juce::MidiBuffer& out, const PlaybackNotes& notes, int noteIndex, int v,
                    double evalBeat, int controllerPos, int noteOnPos);
    void releaseVoice (juce::MidiBuffer& out, MpeVoice& voice, int channel, int releaseVelocity, int pos);
    const NoteData* findNote (const PlaybackNotes& notes, MpeVoice& voice) const noexcept;
    void markStarted (int noteId);
    void updateActiveCount() noexcept;

    std::array<StagedEvent, stagingCapacity> staged {};
    int numStaged = 0;

    // Sorted ids of the notes started in this pass; a flat vector with reserved
    // capacity instead of a node-based set, so the audio thread does not allocate.
    std::vector<int> startedNoteIds;
};

// Appends src's events to dest, keeping MidiBuffer order; linear when src's
// events do not come before dest's last one (e.g. dest empty).
void appendMidiInOrder (juce::MidiBuffer& dest, const juce::MidiBuffer& src);

// Adds one event where addEvent would put it; linear for events in order.
// last is dest's last position (INT_MIN when empty), kept up to date.
void addMidiInOrder (juce::MidiBuffer& dest, int& last, int sample, const juce::uint8* data, int size);

// Appends src's events in [fromSample, toSample) to dest, each moved by shift;
// dest's own events must not lie after any of them (e.g. dest empty).
void appendMidiSlice (juce::MidiBuffer& dest, const juce::MidiBuffer& src, int fromSample, int toSample, int shift);

// Appends the events of first and second that lie in [0, endSample) to dest,
// merged in one linear pass, in the order MidiBuffer::addEvent would give
// (at equal positions first's events come first); dest's own events must not
// lie after any of them (e.g. dest empty).
void mergeMidiInOrder (juce::MidiBuffer& dest, const juce::MidiBuffer& first,
                       const juce::MidiBuffer& second, int endSample);
