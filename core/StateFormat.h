#pragma once

// Reading and writing the pieces of the saved state. Depends on juce_core only,
// so the parser can be fuzzed on its own: saved states are outside input.
#include "NoteData.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct SavedSettings
{
    int editorW = 1000;
    int editorH = 650;
    double loopStartBar = 1.0;
    double loopEndBeat = -1.0;
    bool loopEndManual = false;
    double loopCount = 1.0;
    bool outputEnabled = true;
    int playbackMode = 0;
    int triggerNote = -1;
    bool scaleHighlight = false;
    int scaleRoot = 0;
    int scaleMode = 0;

    bool operator== (const SavedSettings&) const = default;
};

// JUCE's binary XML envelope, refusing nesting too deep for the recursive parser.
std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes);

// A saved state with the notes of its "Notes" element read out. A "Notes"
// section written as appendNoteText writes it is read straight from the text
// (the framework's parser takes minutes over a big phrase), and that element
// is left empty in root; any other section goes through parseStateBlob whole.
// Either way the notes equal those readNotes gives for parseStateBlob's tree.
struct LoadedState
{
    std::unique_ptr<juce::XmlElement> root;
    std::optional<NoteList> notes; // empty when root has no "Notes" element
    bool notesReadFromText = false;
};

LoadedState loadStateBlob (const void* data, int sizeInBytes);
bool isStateRoot (const juce::XmlElement& root);

// A number attribute of the saved state, read as every reader here reads one:
// missing gives the fallback, text that is not a number 0, a number past the
// double's range the largest finite value of its sign, one that is not finite
// the fallback; ints are truncated and limited to lo..hi.
double readStateDouble (const juce::XmlElement& e, const char* name, double fallback);
int readStateInt (const juce::XmlElement& e, const char* name, int fallback, int lo, int hi);

SavedSettings readSettings (const juce::XmlElement& root);
// Root attributes are written in two groups around the theme element.
void writeLoopAndPlaybackSettings (juce::XmlElement& root, const SavedSettings&);
void writeScaleSettings (juce::XmlElement& root, const SavedSettings&);
std::optional<int> readThemeIndex (const juce::XmlElement& root);

NoteData readNote (const juce::XmlElement& xml);
// The "Note" children of a "Notes" element; anything else in there is not the
// user's and could be millions of elements.
NoteList readNotes (const juce::XmlElement& notesElement);
std::unique_ptr<juce::XmlElement> writeNote (const NoteData& note);

// The same note as the text the framework writes for writeNote's element on
// one line, made without building the element: a big phrase is saved in a
// fraction of the time.
void appendNoteText (std::string& out, const NoteData& note);

// The same text written at out, which must have room for maxNoteTextSize
// bytes; returns the end. Allocates nothing, so a save of a big phrase costs
// little more than writing its text once.
size_t maxNoteTextSize (const NoteData& note);
char* writeNoteText (char* out, const NoteData& note);

// True when a save writes the two lists alike: the same notes in the same
// order, each written as writeNoteText writes it (ids and ghost flags are not
// saved). A note shared by both lists is not written at all.
bool savesSameNotes (const std::vector<std::shared_ptr<const NoteData>>& a,
                     const std::vector<std::shared_ptr<const NoteData>>& b);

// A double as the framework's XML writer spells it, written at out (room for
// maxNumberTextSize bytes); returns the end.
constexpr size_t maxNumberTextSize = 32;
char* writeNumberText (char* out, double value);
