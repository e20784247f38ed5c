#pragma once

#include "core/NoteData.h"

#include <juce_core/juce_core.h>

// Decoding of the companion application's audition message: a JSON object
// whose payload carries a base64 Standard MIDI File. Pure functions over
// plain data; the link calls them on its I/O thread.
namespace CompanionMessage
{
// A companion message is two levels deep: deeper ones are refused unread, and
// their sender dropped.
constexpr int maxJsonDepth = 16;
// It holds four members; a message with many more is refused unread, since
// every distinct member name the parser meets stays in the framework's string
// pool for half a minute.
constexpr int maxJsonItems = 256;
// Bounds on the phrase a message may carry; the pairing of note-ons with
// note-offs costs more than linear time in the event count.
constexpr int maxMidiEvents = 20000;
constexpr int maxNotes = 10000;

// The notes of a Standard MIDI File: every note-on paired with its note-off,
// times in quarter notes (ticks per quarter from the file, 960 for SMPTE),
// velocity left at the default. Empty when the file cannot be read, has no
// tracks, or exceeds the bounds above.
NoteList notesFromMidiFile (const void* data, size_t size);

enum class Decoded
{
    phrase,  // notes and name were filled in
    ignored, // not an audition message, or one without notes
    refused  // hostile input (nested too deep, too many members): the sender is dropped
};

// Decodes an "AUDITION_UPDATE" message (UTF-8 text). Only a phrase fills in
// notes and name.
Decoded decodeAudition (const char* text, size_t length, NoteList& notes, juce::String& name);
}
