#include "MpeVoiceEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
inline int status (int kind, int channel) noexcept { return kind | ((channel - 1) & 0x0F); }
inline int channelOf (int v) noexcept { return v + 2; }

constexpr int cc74 = 74;
constexpr int cc10 = 10;

// MidiBuffer's storage (JUCE 7): per event an int32 sample position, a uint16
// size, then the bytes. Writing it directly appends after the last event
// without the scan from the start that addEvent makes.
void appendRaw (juce::MidiBuffer& out, int sample, const juce::uint8* bytes, int size)
{
    constexpr int header = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
    juce::uint8 head[header];
    juce::writeUnaligned<juce::int32> (head, sample);
    juce::writeUnaligned<juce::uint16> (head + sizeof (juce::int32), (juce::uint16) size);
    out.data.addArray (head, header);
    out.data.addArray (bytes, size);
}
} // namespace

void appendMidiInOrder (juce::MidiBuffer& dest, const juce::MidiBuffer& src)
{
    if (dest.isEmpty())
    {
        dest.data.addArray (src.data.begin(), src.data.size());
        return;
    }

    int last = dest.getLastEventTime();

    for (const auto m : src)
    {
        if (m.samplePosition >= last)
        {
            appendRaw (dest, m.samplePosition, m.data, m.numBytes);
            last = m.samplePosition;
        }
        else
        {
            dest.addEvent (m.data, m.numBytes, m.samplePosition);
        }
    }
}

MpeVoiceEngine::MpeVoiceEngine()
{
    startedNoteIds.reserve (16384);
}

int MpeVoiceEngine::pitchBendFor (double semitones) noexcept
{
    // Clamp in double before converting: stored curves may hold any value.
    const double t = (semitones / -bendRangeSemitones) * 8192.0;
    const double bend = std::isfinite (t) ? 8192.0 - std::trunc (t) : 8192.0;
    return (int) std::clamp (bend, 0.0, 16383.0);
}

int MpeVoiceEngine::laneValueToMidi (double value) noexcept
{
    const double v = std::trunc (value * 127.0);
    return std::isfinite (v) ? (int) std::clamp (v, 0.0, 127.0) : 0;
}

void MpeVoiceEngine::resetVoices() noexcept
{
    for (auto& v : voices)
        v = MpeVoice {};

    nextVoice = 0;
    activeVoiceCount.store (0, std::memory_order_relaxed);
}

void MpeVoiceEngine::resetPlaybackState() noexcept
{
    startedNoteIds.clear();
    playing = false;
    mpeConfigSent = false;
    lastBlockEndBeat = -1.0;
}

int MpeVoiceEngine::allocateVoice() noexcept
{
    int chosen = -1;

    for (int i = 0; i < numVoices; ++i)
    {
        const int v = (nextVoice + i) % numVoices;

        if (! voices[(size_t) v].active)
        {
            chosen = v;
            break;
        }
    }

    if (chosen < 0)
    {
        chosen = 0;

        for (int v = 1; v < numVoices; ++v)
            if (voices[(size_t) v].startBeat < voices[(size_t) chosen].startBeat)
                chosen = v;
    }

    nextVoice = (chosen + 1) % numVoices;
    return chosen;
}

bool MpeVoiceEngine::hasStarted (int noteId) const noexcept
{
    return std::binary_search (startedNoteIds.begin(), startedNoteIds.end(), noteId);
}

void MpeVoiceEngine::markStarted (int noteId)
{
    auto it = std::lower_bound (startedNoteIds.begin(), startedNoteIds.end(), noteId);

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

const NoteData* MpeVoiceEngine::findNote (const NoteList& notes, MpeVoice& voice) const noexcept
{
    const auto idx = voice.noteIndex;

    if (idx >= 0 && idx < (int) notes.size() && notes[(size_t) idx].id == voice.noteId)
        return &notes[(size_t) idx];

    // The list changed since the voice last looked: search once, then remember.
    for (size_t i = 0; i < notes.size(); ++i)
    {
        if (notes[i].id == voice.noteId)
        {
            voice.noteIndex = (int) i;
            return &notes[i];
        }
    }

    voice.noteIndex = -1;
    return nullptr;
}

void MpeVoiceEngine::releaseVoice (juce::MidiBuffer& out, MpeVoice& voice, int channel, int releaseVelocity, int pos)
{
    out.addEvent (bendMessage (channel, 8192), pos);
    out.addEvent (pressureMessage (channel, 0), pos);
    out.addEvent (noteOffMessage (channel, voice.noteNumber, std::clamp (releaseVelocity, 0, 127)), pos);

    voice.active = false;
    voice.noteId = -1;
    voice.noteIndex = -1;
    voice.lastPitchBend = 8192;
    voice.lastPressure = 0;
    voice.lastTimbre = 0;
    voice.lastPan = 0;
}

void MpeVoiceEngine::startNote (juce::MidiBuffer& out, const NoteList& notes, int noteIndex, int v,
                                double evalBeat, int controllerPos, int noteOnPos)
{
    const auto& note = notes[(size_t) noteIndex];
    auto& voice = voices[(size_t) v];
    const int channel = channelOf (v);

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

    voice.lastPitchBend = pitchBendFor (pitchAt (note, evalBeat));
    voice.lastPressure = laneValueToMidi (pressureAt (note, evalBeat));
    voice.lastTimbre = laneValueToMidi (slideAt (note, evalBeat));
    voice.lastPan = laneValueToMidi (panAt (note, evalBeat));

    out.addEvent (bendMessage (channel, voice.lastPitchBend), controllerPos);
    out.addEvent (pressureMessage (channel, voice.lastPressure), controllerPos);
    out.addEvent (ccMessage (channel, cc74, voice.lastTimbre), controllerPos);
    out.addEvent (ccMessage (channel, cc10, voice.lastPan), controllerPos);
    out.addEvent (noteOnMessage (channel, note.noteNumber, std::clamp (note.velocity, 1, 127)), noteOnPos);

    markStarted (note.id);
    updateActiveCount();
}

void MpeVoiceEngine::allNotesOff (juce::MidiBuffer& out)
{
    for (int v = 0; v < numVoices; ++v)
    {
        const auto& voice = voices[(size_t) v];

        if (! voice.active)
            continue;

        const int channel = channelOf (v);
        out.addEvent (bendMessage (channel, 8192), 0);
        out.addEvent (pressureMessage (channel, 0), 0);
        out.addEvent (ccMessage (channel, cc74, 0), 0);
        out.addEvent (ccMessage (channel, cc10, 0), 0);
        out.addEvent (noteOffMessage (channel, voice.noteNumber, 0), 0);
    }

    resetVoices();
}

void MpeVoiceEngine::relocate (juce::MidiBuffer& out, const NoteList& notes, double beat)
{
    allNotesOff (out);
    startedNoteIds.clear();

    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& n = notes[i];

        if (! n.ghost && n.startBeat <= beat && beat < n.startBeat + n.lengthBeats)
            startNote (out, notes, (int) i, allocateVoice(), beat, 0, 1);
    }
}

void MpeVoiceEngine::renderBlock (juce::MidiBuffer& out, const NoteList& notes, double blockStartBeat,
                                  double blockEndBeat, int numSamples, bool isPlaying)
{
    if (numSamples <= 0)
        return;

    if (! isPlaying)
    {
        if (playing)
        {
            allNotesOff (out);
            playing = false;
            lastBlockEndBeat = -1.0;
            startedNoteIds.clear();
        }

        return;
    }

    const bool jump = ! playing
                      || (lastBlockEndBeat >= 0.0 && std::abs (blockStartBeat - lastBlockEndBeat) > 0.1);
    lastBlockEndBeat = blockEndBeat;
    playing = true;

    if (! mpeConfigSent)
    {
        out.addEvent (juce::MidiMessage (0xB0, 0x65, 0x00), 0);
        out.addEvent (juce::MidiMessage (0xB0, 0x64, 0x06), 0);
        out.addEvent (juce::MidiMessage (0xB0, 0x06, 0x0F), 0);
        out.addEvent (juce::MidiMessage (0xB0, 0x26, 0x00), 0);
        out.addEvent (juce::MidiMessage (0xE0, 0x00, 0x40), 0);
        mpeConfigSent = true;
    }

    if (jump)
    {
        // Chase what sounds at the block's start; the notes that begin inside
        // this block are then started below like in any other block, so a jump
        // never swallows a note that starts just after it.
        relocate (out, notes, blockStartBeat);
    }
    else
    {
        for (int v = 0; v < numVoices; ++v)
        {
            auto& voice = voices[(size_t) v];

            if (! voice.active)
                continue;

            const auto* note = findNote (notes, voice);

            if (note == nullptr)
                releaseVoice (out, voice, channelOf (v), 0, 0);
            else if (! (blockStartBeat < note->startBeat + note->lengthBeats)) // a NaN length ends too
                releaseVoice (out, voice, channelOf (v), note->releaseVelocity, 0);
        }

        updateActiveCount();
    }

    const double span = blockEndBeat - blockStartBeat;

    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& n = notes[i];

        if (n.ghost || ! (blockStartBeat <= n.startBeat && n.startBeat < blockEndBeat))
            continue;

        bool held = false;

        for (const auto& voice : voices)
            held = held || (voice.active && voice.noteId == n.id);

        if (held || hasStarted (n.id))
            continue;

        int pos = 0;

        if (span > 0.0001)
        {
            const double p = std::trunc ((n.startBeat - blockStartBeat) / span * numSamples);
            pos = (int) std::clamp (p, 0.0, (double) (numSamples - 1));
        }

        startNote (out, notes, (int) i, allocateVoice(), n.startBeat, pos, pos);
    }

    if (span >= 0.0001)
    {
        const int step = std::max (1, numSamples / 16);

        for (int k = 0; k < 16 && k * step < numSamples; ++k)
        {
            const int sample = k * step;
            const double beat = (double) sample / numSamples * span + blockStartBeat;

            for (int v = 0; v < numVoices; ++v)
            {
                auto& voice = voices[(size_t) v];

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

                if (bend != voice.lastPitchBend)
                {
                    out.addEvent (bendMessage (channel, bend), sample);
                    voice.lastPitchBend = bend;
                }

                if (pressure != voice.lastPressure)
                {
                    out.addEvent (pressureMessage (channel, pressure), sample);
                    voice.lastPressure = pressure;
                }

                if (timbre != voice.lastTimbre)
                {
                    out.addEvent (ccMessage (channel, cc74, timbre), sample);
                    voice.lastTimbre = timbre;
                }

                if (pan != voice.lastPan)
                {
                    out.addEvent (ccMessage (channel, cc10, pan), sample);
                    voice.lastPan = pan;
                }
            }
        }
    }

    for (auto& v : voices)
        v.noteOnSample = -1;
}
