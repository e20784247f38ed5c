#pragma once

#include "PointEdits.h"

#include <juce_core/juce_core.h>

class NoteStore;

// The highest pitch any note can sound: note 127 bent up by the engine's full
// 48-semitone range. Typed targets above it are refused, like negative ones.
constexpr double maxSetPitch = 127.0 + 48.0;

// A typed pitch such as "G#5 +40", "Db3" or "C4 -20¢" as a fractional note
// number (60 is "C3"); -1 when the text is not a pitch. Case and surrounding
// blanks are ignored; the octave defaults to 5 and is one digit.
double parsePitchText (const juce::String& text);

// Only finite targets from 0 to maxSetPitch are applied.
bool isSettablePitch (double target) noexcept;

// The window's starting text: the first selected point's pitch, or "C5".
juce::String setPitchDefaultText (const NoteList& notes, const PointPairs& pairs);

// Every existing selected point moved to the target pitch at its own time;
// nothing for an unsettable target.
std::vector<PointMove> setPitchMoves (const NoteList& notes, const PointPairs& pairs, double target);

// OK in the Set Pitch window: parses the text and, for a settable pitch, moves
// the points as one undo step. False (nothing changed, no undo step) otherwise.
bool applySetPitch (NoteStore& store, const NoteList& notes, const PointPairs& pairs,
                    const juce::String& text);
