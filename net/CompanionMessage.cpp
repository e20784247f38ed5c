/*
 * Turns a companion audition message into a note list. decodeAudition checks that the text is
 * valid UTF-8, bounds the JSON's depth and member count before parsing, requires the type and
 * payload, base64-decodes the embedded MIDI file and passes it to notesFromMidiFile. That function
 * counts events against the bounds, pairs note-ons with note-offs in each track and again across
 * the merged tracks, and converts ticks to quarter notes. Each failure ends in an empty list or a
 * non-phrase result, and the caller's outputs are written only for a phrase.
 */
#include "net/CompanionMessage.h"

#include "core/SafeJson.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace CompanionMessage
{
NoteList notesFromMidiFile (const void* data, size_t size)
{
    juce::MemoryInputStream input (data, size, false);
    juce::MidiFile file;

    // Pairing happens below, once the event count is known to be bounded.
    file.readFrom (input, false);

    if (file.getNumTracks() == 0)
        return {};

    int events = 0;

    for (int t = 0; t < file.getNumTracks(); ++t)
        events += file.getTrack (t)->getNumEvents();

    if (events > maxMidiEvents)
        return {};

    const short timeFormat = file.getTimeFormat();
    const double ticksPerQuarter = timeFormat > 0 ? (double) timeFormat : 960.0;

    // As the file reader does when asked: each track paired on its own first,
    // then all tracks merged in track order, sorted stably and paired again.
    std::vector<juce::MidiMessage> all;
    all.reserve ((size_t) events * 2);

    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        juce::MidiMessageSequence track (*file.getTrack (t));
        track.updateMatchedPairs();

        for (const auto* holder : track)
            all.push_back (holder->message);
    }

    // A stable sort keeps track order among equal timestamps, so at the same tick track 0's events
    // stay ahead of track 1's.
    std::stable_sort (all.begin(), all.end(), [] (const juce::MidiMessage& a, const juce::MidiMessage& b)
    {
        return a.getTimeStamp() < b.getTimeStamp();
    });

    juce::MidiMessageSequence merged;

    for (const auto& message : all)
        merged.addEvent (message); // in time order already: appended at the end

    merged.updateMatchedPairs();

    NoteList notes;

    for (const auto* holder : merged)
    {
        // Note-ons left without a partner after pairing yield no note.
        if (! holder->message.isNoteOn() || holder->noteOffObject == nullptr)
            continue;

        // Going past the bound discards the whole phrase rather than truncating it.
        if ((int) notes.size() >= maxNotes)
            return {};

        NoteData note;
        note.noteNumber = holder->message.getNoteNumber();
        note.startBeat = holder->message.getTimeStamp() / ticksPerQuarter;
        note.lengthBeats = holder->noteOffObject->message.getTimeStamp() / ticksPerQuarter - note.startBeat;

        // With 480 ticks per quarter, a note-on at tick 960 and its note-off at 1200 give start
        // 2.0 and length 0.5; a pair only a tick or two apart falls under 0.01 and is given a
        // quarter of a beat instead.
        if (note.lengthBeats < 0.01)
            note.lengthBeats = 0.25;

        notes.push_back (std::move (note));
    }

    return notes;
}

Decoded decodeAudition (const char* text, size_t length, NoteList& notes, juce::String& name)
{
    if (! juce::CharPointer_UTF8::isValidString (text, (int) length))
        return Decoded::ignored;

    const auto json = juce::String::fromUTF8 (text, (int) length);
    const auto shape = measureJson (json);

    // The shape is measured on the raw text, so a message that is too deep or too large is judged
    // before the parser sees it.
    if (shape.depth > maxJsonDepth || shape.items > maxJsonItems)
        return Decoded::refused;

    if (! isSafeForJsonParser (shape))
        return Decoded::ignored;

    const auto message = juce::JSON::parse (json);

    if (! message.isObject())
        return Decoded::ignored;

    const auto type = message.getProperty ("type", {});

    if (! type.isString() || type.toString() != "AUDITION_UPDATE")
        return Decoded::ignored;

    const auto payload = message.getProperty ("payload", {});

    if (! payload.isObject())
        return Decoded::ignored;

    const auto data = payload.getProperty ("data", {}).toString();

    if (data.isEmpty())
        return Decoded::ignored;

    juce::MemoryOutputStream midi;

    if (! juce::Base64::convertFromBase64 (midi, data))
        return Decoded::ignored;

    auto decoded = notesFromMidiFile (midi.getData(), midi.getDataSize());

    // An unreadable file, one over the bounds and one with no paired notes all end here as
    // ignored, not refused.
    if (decoded.empty())
        return Decoded::ignored;

    // The outputs are assigned only on this path, so on any other result the caller's previous
    // notes and name are untouched.
    notes = std::move (decoded);
    name = payload.getProperty ("name", {}).toString();
    return Decoded::phrase;
}
}
