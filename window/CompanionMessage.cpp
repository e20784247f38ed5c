#include "CompanionMessage.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace CompanionMessage
{
JsonShape measureJson (const char* text, size_t length)
{
    JsonShape shape;
    int depth = 0, digits = 0;
    bool exponent = false;
    char quote = 0;
    const auto isExponentMark = [] (char c) { return c == 'e' || c == 'E'; };

    for (size_t i = 0; i < length; ++i)
    {
        const char c = text[i];

        if (quote == 0 && c >= '0' && c <= '9')
        {
            if (digits++ == 0)
                exponent = (i >= 1 && isExponentMark (text[i - 1]))
                        || (i >= 2 && (text[i - 1] == '+' || text[i - 1] == '-') && isExponentMark (text[i - 2]));

            shape.digitRun = juce::jmax (shape.digitRun, digits);

            if (exponent)
                shape.exponentRun = juce::jmax (shape.exponentRun, digits);

            continue;
        }

        digits = 0;

        if (quote != 0)
        {
            if (c == '\\')
                ++i; // the escaped character cannot end the string
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            shape.depth = juce::jmax (shape.depth, ++depth);
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            --depth; // stray closers never earn room for deeper nesting later
        }
        else if (c == '-')
        {
            // The parser takes whatever follows a minus (after blanks) as the
            // number's first digit, quotes and brackets included, worth up to
            // seven decimal places. Non-ASCII bytes are skipped like blanks,
            // which can only see more structure than the parser does.
            size_t j = i + 1;

            while (j < length && (text[j] == ' ' || (text[j] >= '\t' && text[j] <= '\r') || (unsigned char) text[j] >= 0x80))
                ++j;

            if (j < length && ! (text[j] >= '0' && text[j] <= '9'))
            {
                i = j;
                digits = 7;
                exponent = false;
            }
        }
    }

    return shape;
}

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
        if (! holder->message.isNoteOn() || holder->noteOffObject == nullptr)
            continue;

        if ((int) notes.size() >= maxNotes)
            return {};

        NoteData note;
        note.noteNumber = holder->message.getNoteNumber();
        note.startBeat = holder->message.getTimeStamp() / ticksPerQuarter;
        note.lengthBeats = holder->noteOffObject->message.getTimeStamp() / ticksPerQuarter - note.startBeat;

        if (note.lengthBeats < 0.01)
            note.lengthBeats = 0.25;

        notes.push_back (std::move (note));
    }

    return notes;
}

Decoded decodeAudition (const char* text, size_t length, NoteList& notes, juce::String& name)
{
    const auto shape = measureJson (text, length);

    if (shape.depth > maxJsonDepth)
        return Decoded::refused;

    if (shape.digitRun > maxJsonDigits || shape.exponentRun > maxJsonExponentDigits)
        return Decoded::ignored;

    if (! juce::CharPointer_UTF8::isValidString (text, (int) length))
        return Decoded::ignored;

    const auto message = juce::JSON::parse (juce::String::fromUTF8 (text, (int) length));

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

    if (decoded.empty())
        return Decoded::ignored;

    notes = std::move (decoded);
    name = payload.getProperty ("name", {}).toString();
    return Decoded::phrase;
}
}
