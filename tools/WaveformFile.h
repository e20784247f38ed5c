#pragma once

#include "core/NoteData.h"

#include <juce_core/juce_core.h>

#include <optional>

// LFO shapes saved by the user: ".qvwav" files, UTF-8 JSON without a byte-order
// mark, CR LF line breaks: { "points": [ { "t", "v", "hix", "hiy", "hox",
// "hoy", "hb" }, ... ], "version": 1 }.

// Documents/Quaverly/LFO Presets, created (with its parents) on every call.
juce::File lfoPresetsFolder();

// The chosen file with its extension forced to ".qvwav".
juce::File withWaveformExtension (const juce::File& chosen);

// The file's text for these points.
juce::String waveformFileText (const PointList& points);

// The points of a waveform text, in file order. Elements that are not objects
// and missing members read as 0 (false); a point with a value that is not a
// finite number, a time outside 0..1 or a value outside -1..1 is skipped.
// Nothing when the text is not such a file or no point is left.
std::optional<PointList> parseWaveformText (const juce::String& text);

// Replaces the file's contents through a hidden temporary file beside it, so a
// failed write leaves the old file whole. False when writing failed.
bool writeWaveformFile (const juce::File& file, const PointList& points);

// The points of an existing waveform file; nothing for a folder, a missing or
// unreadable file, or text that is not a waveform.
std::optional<PointList> readWaveformFile (const juce::File& file);
