/*
 * Tests how companion audition messages are decoded into notes and a phrase name. These messages
 * are JSON text carrying a base64 MIDI file. Each case goes through decode and checks the Decoded
 * outcome. The outcome is phrase when notes were taken, ignored for malformed or out-of-bounds
 * input, and refused for input that is too deep or too large to parse.
 */
#include "tests/net/LinkTestSupport.h"
#include "net/CompanionMessage.h"

#include <gtest/gtest.h>

using namespace linktest;
using CompanionMessage::Decoded;

namespace
{
Decoded decode (const std::string& text, NoteList& notes, juce::String& name)
{
    // Passing data() with size() keeps embedded zero bytes, which the minus-before-zero cases
    // need; a C-string call would stop at the first zero.
    return CompanionMessage::decodeAudition (text.data(), text.size(), notes, name);
}

std::string midiBase64 (const juce::MidiFile& file)
{
    juce::MemoryOutputStream out;
    file.writeTo (out);
    return juce::Base64::toBase64 (out.getData(), out.getDataSize()).toStdString();
}

// One track of note-ons of one key at consecutive ticks and a single note-off
// at the end: the pairing closes each note at the next note-on.
std::string repeatedNoteOns (int count)
{
    juce::MidiMessageSequence track;

    for (int i = 0; i < count; ++i)
        track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), i * 10);

    // With count 3, the note-ons fall at ticks 0, 10 and 20 and this off at 30, giving notes 0 to
    // 10, 10 to 20 and 20 to 30: exactly count notes.
    track.addEvent (juce::MidiMessage::noteOff (1, 60), count * 10);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (track);
    return midiBase64 (file);
}
} // namespace

TEST (CompanionMessage, AMessageNestedDeeplyEnoughToExhaustTheStackIsRefusedUnparsed)
{
    NoteList notes;
    juce::String name;
    // Refused rather than ignored, and notes left empty, shows the text was turned away before
    // anything was written.
    EXPECT_EQ (decode (std::string (200000, '['), notes, name), Decoded::refused);
    EXPECT_TRUE (notes.empty());
}

TEST (CompanionMessage, PhrasesDecodeAtTheFilesResolution)
{
    struct Case
    {
        const char* what;
        short timeFormat;
        std::initializer_list<TickNote> midi;
        double start, length;
    };

    // Beats are ticks over ticks per quarter: 480/480 gives 1.0, 480/960 gives 0.5, and a negative
    // SMPTE format is read at 960, so 960 gives 1.0. A one-tick note at 960, about 0.001 beat, is
    // expected as 0.25.
    const Case cases[] = {
        { "480 ticks per quarter", 480, { { 480, 480, 64 } }, 1.0, 1.0 },
        { "960 ticks per quarter", 960, { { 480, 480, 64 } }, 0.5, 0.5 },
        { "SMPTE timing read at 960", -25, { { 960, 960, 64 } }, 1.0, 1.0 },
        { "a sliver becomes a quarter beat", 960, { { 960, 1, 64 } }, 1.0, 0.25 },
    };

    for (const auto& c : cases)
    {
        NoteList notes;
        juce::String name;
        ASSERT_EQ (decode (auditionMessage (midiFileBase64 (c.timeFormat, c.midi), "AUDITION_UPDATE", "Hook"), notes, name),
                   Decoded::phrase) << c.what;
        ASSERT_EQ (notes.size(), 1u) << c.what;
        EXPECT_EQ (notes[0].noteNumber, 64) << c.what;
        EXPECT_DOUBLE_EQ (notes[0].startBeat, c.start) << c.what;
        EXPECT_DOUBLE_EQ (notes[0].lengthBeats, c.length) << c.what;
        EXPECT_EQ (notes[0].velocity, 100) << c.what;
        EXPECT_EQ (name, "Hook");
    }
}

TEST (CompanionMessage, NotesPairAcrossTracksAndOverlapsEndAtTheNextNoteOn)
{
    juce::MidiMessageSequence first, second;
    first.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0);
    first.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 240);
    first.addEvent (juce::MidiMessage::noteOff (1, 60), 480);
    first.addEvent (juce::MidiMessage::noteOn (2, 72, (juce::uint8) 90), 960); // its note-off is in the other track
    second.addEvent (juce::MidiMessage::noteOff (2, 72), 1440);
    second.addEvent (juce::MidiMessage::noteOn (3, 48, (juce::uint8) 90), 1920); // never ends: dropped

    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (first);
    file.addTrack (second);

    NoteList notes;
    juce::String name;
    ASSERT_EQ (decode (auditionMessage (midiBase64 (file)), notes, name), Decoded::phrase);
    ASSERT_EQ (notes.size(), 3u);

    // Key 60 starts at 0 and again at 240 with one off at 480, so it yields half-beat notes at 0.0
    // and 0.5. Key 72 runs from 960 to 1440 across tracks, giving beat 2.0 for 1.0 beat. Key 48
    // has no off and is dropped.
    const struct { int key; double start, length; } expected[] = { { 60, 0.0, 0.5 }, { 60, 0.5, 0.5 }, { 72, 2.0, 1.0 } };

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (notes[i].noteNumber, expected[i].key) << i;
        EXPECT_DOUBLE_EQ (notes[i].startBeat, expected[i].start) << i;
        EXPECT_DOUBLE_EQ (notes[i].lengthBeats, expected[i].length) << i;
    }
}

TEST (CompanionMessage, AnythingButAnAuditionWithNotesIsIgnored)
{
    const auto valid = midiFileBase64 (480, { { 0, 480, 60 } });
    juce::MidiFile noTracks;
    juce::MidiMessageSequence onlyNoteOn;
    onlyNoteOn.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0);
    juce::MidiFile unpaired;
    unpaired.addTrack (onlyNoteOn);

    // The cases cover a wrong or non-string type, and a payload that is missing or not an object.
    // They also cover non-JSON text, bad or non-MIDI base64, MIDI without tracks or closed notes,
    // a payload cut to half rounded down to a multiple of four, invalid UTF-8, and numbers too
    // large to hold.
    const std::string cases[] = {
        auditionMessage (valid, "audition_update"),
        auditionMessage (valid, "OTHER"),
        R"({"type":"AUDITION_UPDATE","payload":"x"})",
        R"({"type":"AUDITION_UPDATE"})",
        R"({"type":7,"payload":{"data":")" + valid + R"("}})",
        R"(["AUDITION_UPDATE"])",
        "not json",
        "",
        auditionMessage (""),
        auditionMessage ("abc"),                      // not a multiple of four
        auditionMessage ("@@@@"),                     // outside the alphabet
        auditionMessage (juce::Base64::toBase64 ("hello, not MIDI", 15).toStdString()),
        auditionMessage (midiBase64 (noTracks)),
        auditionMessage (midiBase64 (unpaired)),
        auditionMessage (valid.substr (0, valid.size() / 2 / 4 * 4)), // cut short
        std::string ("{\"type\":\"AUDITION_UPDATE\",\"payload\":{\"data\":\"\xff\xfe\"}}"),
        R"({"n":88888888888888888888888888888888,"type":"AUDITION_UPDATE","payload":{"data":")" + valid + R"("}})",
        R"({"n":2e1253333333,"type":"AUDITION_UPDATE","payload":{"data":")" + valid + R"("}})",
    };

    for (const auto& text : cases)
    {
        // The outputs start non-empty, so each case also proves an ignored message leaves notes
        // and name untouched.
        NoteList notes { NoteData() };
        juce::String name ("kept");
        EXPECT_EQ (decode (text, notes, name), Decoded::ignored) << text;
        EXPECT_EQ (notes.size(), 1u);
        EXPECT_EQ (name, "kept");
    }
}

TEST (CompanionMessage, PhrasesBeyondTheBoundsAreIgnored)
{
    NoteList notes;
    juce::String name;

    // Each note-on but the last ends at the next one: count notes in all.
    EXPECT_EQ (decode (auditionMessage (repeatedNoteOns (CompanionMessage::maxNotes)), notes, name), Decoded::phrase);
    EXPECT_EQ ((int) notes.size(), CompanionMessage::maxNotes);
    EXPECT_EQ (decode (auditionMessage (repeatedNoteOns (CompanionMessage::maxNotes + 1)), notes, name), Decoded::ignored);

    // Too many events, whatever they pair into.
    juce::MidiMessageSequence controllers;
    // maxMidiEvents + 1 controller events plus a note pair exceed the event bound, even though the
    // pair alone would make one valid note.
    for (int i = 0; i <= CompanionMessage::maxMidiEvents; ++i)
        controllers.addEvent (juce::MidiMessage::controllerEvent (1, 7, i % 128), i);
    controllers.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0);
    controllers.addEvent (juce::MidiMessage::noteOff (1, 60), 10);
    juce::MidiFile file;
    file.addTrack (controllers);
    EXPECT_EQ (decode (auditionMessage (midiBase64 (file)), notes, name), Decoded::ignored);
}

TEST (CompanionMessage, AMinusBeforeAZeroByteHidesNothingFromTheScreen)
{
    using namespace std::string_literals;

    // The fuzzer's find: the parser steps over the zero byte after the minus
    // and gathers the bytes behind it, each decoded as a 9, into an overflowing
    // integer; behind it could as well lie nesting the screen never saw.
    const std::string cases[] = {
        "[-\0"s + std::string (18, '\xb9'),
        "{\"type\":\"AUDITION_UPDATE\",\"n\":[- \0,"s + std::string (200000, '['),
    };

    for (const auto& text : cases)
    {
        NoteList notes;
        juce::String name;
        // Either non-phrase outcome passes; the check is only that nothing behind the zero byte
        // yields notes.
        EXPECT_NE (decode (text, notes, name), Decoded::phrase);
        EXPECT_TRUE (notes.empty());
    }
}

TEST (CompanionMessage, AMessageWithManyMembersIsRefusedUnparsed)
{
    const auto valid = midiFileBase64 (480, { { 0, 480, 60 } });
    const auto withExtra = [&] (int members, bool distinctNames)
    {
        // The extra members follow a complete valid audition, so only their number can turn the
        // result from phrase to refused.
        std::string text = R"({"type":"AUDITION_UPDATE","payload":{"data":")" + valid + R"("})";

        for (int i = 0; i < members; ++i)
            text += ",\"" + (distinctNames ? "k" + std::to_string (i) : std::string ("k")) + "\":0";

        return text + "}";
    };

    NoteList notes;
    juce::String name;
    EXPECT_EQ (decode (withExtra (20, true), notes, name), Decoded::phrase); // room for a few more
    EXPECT_EQ (decode (withExtra (96000, true), notes, name), Decoded::refused);
    // Members that all share the name k still count toward maxJsonItems.
    EXPECT_EQ (decode (withExtra (CompanionMessage::maxJsonItems, false), notes, name), Decoded::refused);
    // A bare array of 100000 commas is refused, not ignored, though it is not valid JSON at all.
    EXPECT_EQ (decode ("[" + std::string (100000, ',') + "]", notes, name), Decoded::refused);
}
