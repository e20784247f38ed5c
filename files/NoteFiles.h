#pragma once

// The note files: the plug-in's own .mpe JSON format, the Standard MIDI File
// export and the reading of MIDI files. Plain functions over plain data; they
// need juce_core and juce_audio_basics only, so the readers can be fuzzed alone
// (note files come from anywhere).
#include "core/NoteData.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// Import reads notes for the File menu (every note keeps velocity 100); drop
// reads them for a file dropped on the roll (the file's velocities are kept).
enum class NoteFileForm
{
    import,
    drop
};

//==============================================================================
// Bounds of a note read from a file or written to a MIDI file. Without them a
// note far out (1e15 beats) stalls the export's curve sampling and drives the
// loop length and any render; a negative start shifts every later MIDI event.
constexpr double maxNoteFileBeat = 65536.0;

// A finite start and length with 0 <= start, 0 <= length and end <= maxNoteFileBeat.
bool isNoteTimingStorable (double startBeat, double lengthBeats) noexcept;
// The timing above and a note number 0..127.
bool isNoteStorable (const NoteData&) noexcept;

//==============================================================================
// The .mpe document on one line: "format", "version", then "notes" with each
// note's number, start, length and pitch points (nothing else of a note).
juce::String writeMpeText (const NoteList& notes);

// The notes of an .mpe text, in file order; none when it is not a JSON object
// with a "notes" array. Elements of other types are skipped, and so is any note
// whose numbers fail isNoteStorable; a pitch point with a non-finite number
// is dropped from its note.
NoteList readMpeText (const juce::String& text, NoteFileForm form);
// Reads the whole file as text (a UTF-8 or UTF-16 byte-order mark is honoured).
NoteList readMpeFile (const juce::File& file, NoteFileForm form);

//==============================================================================
// The MIDI export: 480 ticks per quarter note, one track, channel 1, pitch
// curves flattened into runs of plain notes, ghost notes left out.
constexpr int midiExportTicksPerQuarter = 480;

// The time-ordered note-on/note-off sequence (timestamps in ticks).
juce::MidiMessageSequence buildMidiExportSequence (const NoteList& notes);
// The whole file, format 1.
juce::MemoryBlock writeMidiExport (const NoteList& notes);

// The notes of a Standard MIDI File. Beats use the first track's first tempo
// (120 bpm without one); note-ons are matched to note-offs per channel and key,
// last in first out, across tracks. Notes come out in the order they close.
NoteList readMidiNotes (juce::InputStream& input, NoteFileForm form);
NoteList readMidiFile (const juce::File& file, NoteFileForm form);

//==============================================================================
// Extensions compared without regard to case, given as ".mid".
bool fileHasExtension (const juce::File& file, std::initializer_list<const char*> extensions);

// File menu import and merge: an .mpe file by its extension, anything else as MIDI.
NoteList loadNotesFromFile (const juce::File& file);
// A dropped note file: .mpe or MIDI, each in its drop form.
NoteList loadDroppedNotes (const juce::File& file);
