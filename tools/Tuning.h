#pragma once

#include "PointEdits.h"

#include <juce_core/juce_core.h>

#include <set>
#include <vector>

class NoteStore;

enum TuningScale : int
{
    tuningJustMajor = 0,
    tuningJustMinor = 1,
    tuningPythagorean = 2
};

// Note names of the tuning tools and Set Pitch: note 60 is "C3" (the roll's
// keyboard names it differently, on purpose).
juce::String pitchClassName (int pitch);
juce::String noteName (int pitch);
// "C3", "C3 +12¢", "A4 -7¢": the nearest note and the cents from it.
juce::String noteNameWithCents (int noteNumber, double pitchOffset);

// Cents of the scale for an interval above the root (taken mod 12); 0 for an
// unknown scale.
double intervalCents (int interval, int scale) noexcept;

// The correction of a note in semitones.
double tuningOffset (int noteNumber, int root, int scale) noexcept;

// Minor when the minor third above the root is present and the major one is not.
bool isMinorKey (const std::vector<NoteData>& notes, int root);

// The detected root: the pitch class of the lowest note (0 without notes).
int detectTuningRoot (const std::vector<NoteData>& notes) noexcept;

// "Detected: C major" for the notes' detected root and key.
juce::String detectedKeyText (const std::vector<NoteData>& notes);

// The scale of a scale-combo item id (1 Just Major, 2 Just Minor, 3 Pythagorean).
int tuningScaleForComboId (int comboId) noexcept;

// The notes as the dialog lists them: highest first.
std::vector<NoteData> notesForTuningPreview (std::vector<NoteData> notes);

// One preview line, e.g. "E3   -13.7¢  (flatter)" or "C3   no change".
juce::String tuningPreviewLine (const NoteData& note, int root, int scale);

// The preview text: one line per note in the given order, each ended by "\n".
juce::String tuningPreviewText (const std::vector<NoteData>& notes, int root, int scale);

// Retunes the store's notes with these ids: notes without pitch points get a
// flat curve at the correction, the others have every point raised by it.
// Applying twice adds the correction twice.
void applyJustIntonation (NoteStore& store, const std::set<int>& ids, int root, int scale);

// The notes the points dialog shows: one per existing selected point, at the
// point's pitch rounded to a whole note, carrying its note's id.
std::vector<NoteData> tunePointNotes (const NoteList& notes, const PointPairs& pairs);

// Each existing selected point moves onto its nearest tempered pitch corrected
// for its interval above the root. Only the pairs' points move.
std::vector<PointMove> tunePointMoves (const NoteList& notes, const PointPairs& pairs,
                                       int root, int scale);
