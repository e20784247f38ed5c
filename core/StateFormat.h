#pragma once

// Reading and writing the pieces of the saved state. Depends on juce_core only,
// so the parser can be fuzzed on its own: saved states are outside input.
#include "NoteData.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string>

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
};

// JUCE's binary XML envelope, refusing nesting too deep for the recursive parser.
std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes);
bool isStateRoot (const juce::XmlElement& root);

SavedSettings readSettings (const juce::XmlElement& root);
// Root attributes are written in two groups around the theme element.
void writeLoopAndPlaybackSettings (juce::XmlElement& root, const SavedSettings&);
void writeScaleSettings (juce::XmlElement& root, const SavedSettings&);
std::optional<int> readThemeIndex (const juce::XmlElement& root);

NoteData readNote (const juce::XmlElement& xml);
std::unique_ptr<juce::XmlElement> writeNote (const NoteData& note);

// The same note as the text the framework writes for writeNote's element on
// one line, made without building the element: a big phrase is saved in a
// fraction of the time.
void appendNoteText (std::string& out, const NoteData& note);
