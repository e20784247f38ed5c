/*
 * Renders notes as MPE MIDI one audio block at a time, and offers helpers that add events to a
 * MidiBuffer in sample order without addEvent's scan from the buffer's start. In renderBlock, on
 * the first playing block or a jump of more than 0.1 beat, all voices end and the notes sounding
 * at the block start are restarted; otherwise voices whose notes ended or vanished are released.
 * It then starts the notes that begin in the block and samples each voice's curves at up to 16
 * points. Every message passes through emit into a fixed staging array, and flush sorts that array
 * into the buffer. startedNoteIds keeps a note from starting twice in one pass.
 */
#include "MpeVoiceEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Channel 1..16 goes to the low nibble, e.g. status (0x90, 2) = 0x91.
inline int status (int kind, int channel) noexcept { return kind | ((channel - 1) & 0x0F); }
// Voice 0 plays on channel 2 and voice 14 on channel 16, which leaves channel 1 for the
// configuration messages sent on 0xB0/0xE0.
inline int channelOf (int v) noexcept { return v + 2; }

constexpr int cc74 = 74;
constexpr int cc10 = 10;

// MidiBuffer's storage (JUCE 7): per event an int32 sample position, a uint16
// size, then the bytes. Writing it directly appends after the last event
// without the scan from the start that addEvent makes.
void appendRaw (juce::MidiBuffer& out, int sample, const juce::uint8* bytes, int size)
{
    // A header of 6 bytes: a 4-byte position, then a 2-byte size.
    constexpr int header = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
    juce::uint8 head[header];
    juce::writeUnaligned<juce::int32> (head, sample);
    juce::writeUnaligned<juce::uint16> (head + sizeof (juce::int32), (juce::uint16) size);
    out.data.addArray (static_cast<const juce::uint8*> (head), header);
    out.data.addArray (bytes, size);
}

// audio thread: adds one event where addEvent would put it (after every event
// at or before its position); last is the buffer's last position, kept up to date.
void addInOrder (juce::MidiBuffer& out, int& last, int sample, const juce::uint8* bytes, int size)
{
    // An equal position also appends, which matches addEvent putting an event after those already
    // at its position.
    if (sample >= last)
    {
        appendRaw (out, sample, bytes, size);
        last = sample;
    }
    else
    {
        // The slow path for an out-of-order event; last stays as it is because the event lands
        // before the end.
        out.addEvent (bytes, size, sample);
    }
}

int lastPosition (const juce::MidiBuffer& buffer) noexcept
{
    // INT_MIN for an empty buffer makes the first event always take the append path.
    return buffer.isEmpty() ? std::numeric_limits<int>::min() : buffer.getLastEventTime();
}
} // namespace

// audio thread
void appendMidiInOrder (juce::MidiBuffer& dest, const juce::MidiBuffer& src)
{
    if (dest.isEmpty())
    {
        // src is already in order and dest holds nothing, so its bytes are copied wholesale.
        dest.data.addArray (src.data.begin(), src.data.size());
        return;
    }

    int last = lastPosition (dest);

    for (const auto m : src)
        addInOrder (dest, last, m.samplePosition, m.data, m.numBytes);
}

// audio thread
void addMidiInOrder (juce::MidiBuffer& dest, int& last, int sample, const juce::uint8* data, int size)
{
    addInOrder (dest, last, sample, data, size);
}

// audio thread
void appendMidiSlice (juce::MidiBuffer& dest, const juce::MidiBuffer& src, int fromSample, int toSample, int shift)
{
    int last = lastPosition (dest);

    for (auto it = src.findNextSamplePosition (fromSample); it != src.cend(); ++it)
    {
        const auto m = *it;

        if (m.samplePosition >= toSample)
            break;

        // Example: the slice [256, 512) with a shift of -256 moves an event at 300 to 44.
        addInOrder (dest, last, m.samplePosition + shift, m.data, m.numBytes);
    }
}

// audio thread
void mergeMidiInOrder (juce::MidiBuffer& dest, const juce::MidiBuffer& first,
                       const juce::MidiBuffer& second, int endSample)
{
    auto a = first.findNextSamplePosition (0), aEnd = first.cend();
    auto b = second.findNextSamplePosition (0), bEnd = second.cend();
    int last = lastPosition (dest);

    auto inRange = [endSample] (const juce::MidiMessageMetadata& m) { return m.samplePosition < endSample; };

    for (;;)
    {
        const bool haveA = a != aEnd && inRange (*a);
        const bool haveB = b != bEnd && inRange (*b);

        if (! haveA && ! haveB)
            break;

        // On a tie, first's event goes out first; e.g. with both at sample 10, a's event is added
        // before b's.
        auto& from = (haveA && (! haveB || (*a).samplePosition <= (*b).samplePosition)) ? a : b;
        const auto m = *from;
        addInOrder (dest, last, m.samplePosition, m.data, m.numBytes);
        ++from;
    }
}

MpeVoiceEngine::MpeVoiceEngine()
{
    // With capacity reserved, markStarted does not allocate until a pass starts more than 16384
    // notes.
    startedNoteIds.reserve (16384);
}

int MpeVoiceEngine::pitchBendFor (double semitones) noexcept
{
    // Clamp in double before converting: stored curves may hold any value.
    const double t = (semitones / -bendRangeSemitones) * 8192.0;
    // t rounds toward zero. With a 48-semitone range: 0 gives 8192, +12 gives t = -2048 and so
    // 10240, and +48 gives 16384, which clamps to 16383. NaN or infinity gives the centre, 8192.
    const double bend = std::isfinite (t) ? 8192.0 - std::trunc (t) : 8192.0;
    return (int) std::clamp (bend, 0.0, 16383.0);
}

int MpeVoiceEngine::laneValueToMidi (double value) noexcept
{
    // Lane values map 0..1 to 0..127, e.g. 0.5 gives trunc(63.5) = 63; out-of-range values clamp
    // and NaN gives 0.
    const double v = std::trunc (value * 127.0);
    return std::isfinite (v) ? (int) std::clamp (v, 0.0, 127.0) : 0;
}

void MpeVoiceEngine::resetVoices() noexcept
{
    // Voices are cleared without emitting anything, so nothing here turns a sounding note off.
    for (auto& v : voices)
        v = MpeVoice {};

    nextVoice = 0;
    activeVoiceCount.store (0, std::memory_order_relaxed);
}

void MpeVoiceEngine::endPass() noexcept
{
    // The record is emptied, which lets every note start again in the next pass.
    startedNoteIds.clear();
    playing = false;
    hasLastBlock = false;
}

void MpeVoiceEngine::resetPlaybackState() noexcept
{
    endPass();
    // A false flag makes the next playing block send the MPE configuration again.
    mpeConfigSent = false;
}

int MpeVoiceEngine::allocateVoice() noexcept
{
    int chosen = -1;

    for (int i = 0; i < numVoices; ++i)
    {
        // Round robin from nextVoice: with nextVoice 14, voice 14 busy and voice 0 free, voice 0
        // is chosen.
        const int v = (nextVoice + i) % numVoices;

        if (! voices[(size_t) v].active)
        {
            chosen = v;
            break;
        }
    }

    // All 15 voices are busy: the one with the earliest startBeat is stolen, and ties go to the
    // lowest index.
    if (chosen < 0)
    {
        chosen = 0;

        for (int v = 1; v < numVoices; ++v)
            if (voices[(size_t) v].startBeat < voices[(size_t) chosen].startBeat)
                chosen = v;
    }

    // The next search starts after the chosen voice, which spreads notes over the channels.
    nextVoice = (chosen + 1) % numVoices;
    return chosen;
}

bool MpeVoiceEngine::hasStarted (int noteId) const noexcept
{
    // The binary search needs the vector sorted, and markStarted keeps it sorted.
    return std::binary_search (startedNoteIds.begin(), startedNoteIds.end(), noteId);
}

void MpeVoiceEngine::markStarted (int noteId)
{
    auto it = std::lower_bound (startedNoteIds.begin(), startedNoteIds.end(), noteId);

    // A duplicate id is not inserted again; an insert past the reserved capacity would allocate.
    if (it == startedNoteIds.end() || *it != noteId)
        startedNoteIds.insert (it, noteId);
}

void MpeVoiceEngine::updateActiveCount() noexcept
{
    int n = 0;

    for (const auto& v : voices)
        n += v.active ? 1 : 0;

    activeVoiceCount.store (n, std::memory_order_relaxed);
}

// audio thread
void MpeVoiceEngine::emit (juce::MidiBuffer& out, int sample, int b0, int b1, int b2)
{
    // A full staging array is flushed early. Later events at earlier samples still land in order
    // through addInOrder's addEvent path.
    if (numStaged == stagingCapacity)
        flush (out);

    auto& e = staged[(size_t) numStaged++];
    e.sample = sample;
    // The default b2 of -1 marks a two-byte message, such as channel pressure.
    e.size = (juce::uint8) (b2 < 0 ? 2 : 3);
    e.bytes[0] = (juce::uint8) b0;
    // Data bytes are masked to 7 bits; for a bend of 10240, b1 & 0x7F gives 0 and the MSB (10240
    // >> 7) is 80.
    e.bytes[1] = (juce::uint8) (b1 & 0x7F);
    e.bytes[2] = (juce::uint8) (b2 & 0x7F);
}

// audio thread
void MpeVoiceEngine::flush (juce::MidiBuffer& out)
{
    // Stable insertion sort: the messages come almost in order (note-ons at
    // their positions, then the control updates from sample 0 on).
    for (int i = 1; i < numStaged; ++i)
    {
        const auto e = staged[(size_t) i];
        int j = i;

        // A strict > keeps equal samples in emission order, so a stolen voice's note-off stays
        // ahead of the new note's controllers and note-on.
        for (; j > 0 && staged[(size_t) j - 1].sample > e.sample; --j)
            staged[(size_t) j] = staged[(size_t) j - 1];

        staged[(size_t) j] = e;
    }

    int last = lastPosition (out);

    for (int i = 0; i < numStaged; ++i)
        addInOrder (out, last, staged[(size_t) i].sample, staged[(size_t) i].bytes, staged[(size_t) i].size);

    numStaged = 0;
}

const NoteData* MpeVoiceEngine::findNote (const PlaybackNotes& notes, MpeVoice& voice) const noexcept
{
    // The cached index serves as the search hint, and the lookup's result replaces it, with -1
    // when the note is gone.
    voice.noteIndex = notes.find (voice.noteId, voice.noteIndex);
    return voice.noteIndex >= 0 ? &notes[(size_t) voice.noteIndex] : nullptr;
}

// audio thread
void MpeVoiceEngine::releaseVoice (juce::MidiBuffer& out, MpeVoice& voice, int channel, int releaseVelocity, int pos)
{
    // The release centres the bend (LSB 0, MSB 64) and zeroes pressure before the note-off, so the
    // channel is neutral for its next note.
    emit (out, pos, status (0xE0, channel), 8192 & 0x7F, 8192 >> 7);
    emit (out, pos, status (0xD0, channel), 0);
    emit (out, pos, status (0x80, channel), voice.noteNumber, std::clamp (releaseVelocity, 0, 127));

    voice.active = false;
    voice.noteId = -1;
    voice.noteIndex = -1;
    voice.lastPitchBend = 8192;
    voice.lastPressure = 0;
    voice.lastTimbre = 0;
    voice.lastPan = 0;
}

// audio thread
void MpeVoiceEngine::startNote (juce::MidiBuffer& out, const PlaybackNotes& notes, int noteIndex, int v,
                                double evalBeat, int controllerPos, int noteOnPos)
{
    const auto& note = notes[(size_t) noteIndex];
    auto& voice = voices[(size_t) v];
    const int channel = channelOf (v);

    // The voice is being stolen. It is released with its note's release velocity, or 0 when its
    // note has left the list.
    if (voice.active)
    {
        const auto* displaced = findNote (notes, voice);
        releaseVoice (out, voice, channel, displaced != nullptr ? displaced->releaseVelocity : 0, controllerPos);
    }

    voice.active = true;
    voice.noteId = note.id;
    voice.noteIndex = noteIndex;
    voice.noteNumber = note.noteNumber;
    voice.startBeat = note.startBeat;
    voice.noteOnSample = noteOnPos;

    // Controllers are evaluated at evalBeat and sent before the note-on, so the synth starts the
    // note at its curve values.
    voice.lastPitchBend = pitchBendFor (pitchAt (note, evalBeat));
    voice.lastPressure = laneValueToMidi (pressureAt (note, evalBeat));
    voice.lastTimbre = laneValueToMidi (slideAt (note, evalBeat));
    voice.lastPan = laneValueToMidi (panAt (note, evalBeat));

    emit (out, controllerPos, status (0xE0, channel), voice.lastPitchBend, voice.lastPitchBend >> 7);
    emit (out, controllerPos, status (0xD0, channel), voice.lastPressure);
    emit (out, controllerPos, status (0xB0, channel), cc74, voice.lastTimbre);
    emit (out, controllerPos, status (0xB0, channel), cc10, voice.lastPan);
    // A note-on with velocity 0 counts as a note-off in MIDI, so the velocity is clamped to at
    // least 1.
    emit (out, noteOnPos, status (0x90, channel), note.noteNumber, std::clamp (note.velocity, 1, 127));

    // The note is recorded so that later blocks of this pass do not start it again.
    markStarted (note.id);
    updateActiveCount();
}

// audio thread
void MpeVoiceEngine::endVoices (juce::MidiBuffer& out)
{
    for (int v = 0; v < numVoices; ++v)
    {
        const auto& voice = voices[(size_t) v];

        if (! voice.active)
            continue;

        const int channel = channelOf (v);
        // Everything goes at sample 0; unlike releaseVoice, this also zeroes CC74 and CC10.
        emit (out, 0, status (0xE0, channel), 8192 & 0x7F, 8192 >> 7);
        emit (out, 0, status (0xD0, channel), 0);
        emit (out, 0, status (0xB0, channel), cc74, 0);
        emit (out, 0, status (0xB0, channel), cc10, 0);
        emit (out, 0, status (0x80, channel), voice.noteNumber, 0);
    }

    // resetVoices also puts nextVoice back to 0.
    resetVoices();
}

// audio thread
void MpeVoiceEngine::allNotesOff (juce::MidiBuffer& out)
{
    endVoices (out);
    flush (out);
}

// audio thread
void MpeVoiceEngine::relocateVoices (juce::MidiBuffer& out, const PlaybackNotes& notes, double beat, int noteOnPos)
{
    endVoices (out);
    // The record is emptied, so notes started before the jump may start again after it.
    startedNoteIds.clear();

    // Each sounding note gets its controllers at sample 0 and its note-on at noteOnPos, with
    // curves evaluated at the new beat.
    for (const int i : notes.soundingAt (beat))
        startNote (out, notes, i, allocateVoice(), beat, 0, noteOnPos);
}

// audio thread
void MpeVoiceEngine::relocate (juce::MidiBuffer& out, const PlaybackNotes& notes, double beat)
{
    // The note-ons go at sample 1 so the controllers at sample 0 come before them.
    relocateVoices (out, notes, beat, 1);
    flush (out);
}

// audio thread
void MpeVoiceEngine::renderBlock (juce::MidiBuffer& out, const PlaybackNotes& notes, double blockStartBeat,
                                  double blockEndBeat, int numSamples, bool isPlaying)
{
    // An empty block does nothing at all, including stop handling.
    if (numSamples <= 0)
        return;

    if (! isPlaying)
    {
        // Stopping sends note-offs only once: after endPass, playing is false and later stopped
        // blocks return at once.
        if (playing)
        {
            allNotesOff (out);
            endPass();
        }

        return;
    }

    // Example: when the last block ended at 8.0, a block starting at 8.05 continues; one starting
    // at 12.0 is a jump.
    const bool jump = ! playing
                      || (hasLastBlock && std::abs (blockStartBeat - lastBlockEndBeat) > 0.1);
    hasLastBlock = true;
    lastBlockEndBeat = blockEndBeat;
    playing = true;

    if (! mpeConfigSent)
    {
        // MPE configuration on channel 1: RPN 6 (CC101 0, CC100 6) with data 15 sets a lower zone
        // of 15 member channels, matching numVoices; then channel 1's pitch bend is centred.
        emit (out, 0, 0xB0, 0x65, 0x00);
        emit (out, 0, 0xB0, 0x64, 0x06);
        emit (out, 0, 0xB0, 0x06, 0x0F);
        emit (out, 0, 0xB0, 0x26, 0x00);
        emit (out, 0, 0xE0, 0x00, 0x40);
        mpeConfigSent = true;
    }

    if (jump)
    {
        // Chase what sounds at the block's start; the notes that begin inside
        // this block are then started below like in any other block, so a jump
        // never swallows a note that starts just after it. A one-sample block
        // keeps the chased note-ons inside itself.
        relocateVoices (out, notes, blockStartBeat, std::min (1, numSamples - 1));
    }
    else
    {
        for (int v = 0; v < numVoices; ++v)
        {
            auto& voice = voices[(size_t) v];

            if (! voice.active)
                continue;

            const auto* note = findNote (notes, voice);

            // The note was removed from the list, so its voice is released with velocity 0.
            if (note == nullptr)
                releaseVoice (out, voice, channelOf (v), 0, 0);
            else if (! (blockStartBeat < note->startBeat + note->lengthBeats)) // a NaN length ends too
                releaseVoice (out, voice, channelOf (v), note->releaseVelocity, 0);
        }

        // The count changes only through the releases above, and this publishes it.
        updateActiveCount();
    }

    // Any block that moves forward at all updates the curves, however short
    // (a one-sample block at 48 kHz spans about 0.00004 beat).
    const double span = blockEndBeat - blockStartBeat;
    // A zero, backward or non-finite span skips curve updates and puts each note-on at sample 0.
    const bool advances = span > 0.0 && std::isfinite (span);

    // Only the notes that start in this block, from the index, in list order.
    for (const int i : notes.startingIn (blockStartBeat, blockEndBeat))
    {
        const auto& n = notes[(size_t) i];
        bool held = false;

        // A note starting exactly at the block start may already have been chased by
        // relocateVoices; the held and started checks keep it from starting twice.
        for (const auto& voice : voices)
            held = held || (voice.active && voice.noteId == n.id);

        if (held || hasStarted (n.id))
            continue;

        int pos = 0;

        if (advances)
        {
            // The start lies in [start, end), so the fraction is in [0, 1); the
            // clamp only guards the rounding of a tiny span.
            const double p = std::trunc ((n.startBeat - blockStartBeat) / span * numSamples);
            // Example: a block over beats 10..10.5 with 512 samples puts a note at 10.25 at
            // trunc(0.5 × 512) = sample 256.
            pos = p > 0.0 ? (int) std::min (p, (double) (numSamples - 1)) : 0;
        }

        startNote (out, notes, i, allocateVoice(), n.startBeat, pos, pos);
    }

    if (advances)
    {
        // Example: 512 samples give a step of 32 and updates at 0, 32, …, 480; 10 samples give a
        // step of 1 and only 10 updates.
        const int step = std::max (1, numSamples / 16);

        for (int k = 0; k < 16 && k * step < numSamples; ++k)
        {
            const int sample = k * step;
            const double beat = (double) sample / numSamples * span + blockStartBeat;

            for (int v = 0; v < numVoices; ++v)
            {
                auto& voice = voices[(size_t) v];

                // Voices whose note-on lies at or after this sample are skipped, since startNote
                // already sent their values; voices carried over from earlier blocks hold -1 and
                // are always updated.
                if (! voice.active || voice.noteOnSample >= sample)
                    continue;

                const auto* note = findNote (notes, voice);

                if (note == nullptr)
                    continue;

                const int channel = channelOf (v);
                const int bend = pitchBendFor (pitchAt (*note, beat));
                const int pressure = laneValueToMidi (pressureAt (*note, beat));
                const int timbre = laneValueToMidi (slideAt (*note, beat));
                const int pan = laneValueToMidi (panAt (*note, beat));

                // Only changed values are sent, so a flat curve adds no messages.
                if (bend != voice.lastPitchBend)
                {
                    emit (out, sample, status (0xE0, channel), bend, bend >> 7);
                    voice.lastPitchBend = bend;
                }

                if (pressure != voice.lastPressure)
                {
                    emit (out, sample, status (0xD0, channel), pressure);
                    voice.lastPressure = pressure;
                }

                if (timbre != voice.lastTimbre)
                {
                    emit (out, sample, status (0xB0, channel), cc74, timbre);
                    voice.lastTimbre = timbre;
                }

                if (pan != voice.lastPan)
                {
                    emit (out, sample, status (0xB0, channel), cc10, pan);
                    voice.lastPan = pan;
                }
            }
        }
    }

    // The reset makes every voice count as sounding from before sample 0 in the next block.
    for (auto& v : voices)
        v.noteOnSample = -1;

    // Everything staged in this block goes to the buffer here, in sample order.
    flush (out);
}
