/*
 * Names pitches and retunes notes to just or Pythagorean intervals above a root. intervalCents
 * reads a per-scale cents table by interval mod 12, tuningOffset turns the cents into semitones,
 * and applyJustIntonation writes those offsets into a NoteStore inside one batch. The preview
 * helpers print one line per note, and the point functions do the same for selected pitch points
 * after rounding each point to a whole note.
 */
#include "Tuning.h"

#include "core/NoteStore.h"

#include <algorithm>
#include <cmath>

namespace
{
// Rows follow TuningScale and columns the interval above the root mod 12; entries are cents, so
// row 0 column 4 gives -13.7.
constexpr double centsTable[3][12] = {
    { 0.0, 11.7, 3.9, 15.6, -13.7, -2.0, -10.3, 2.0, 13.7, -15.6, 18.2, -11.7 },
    { 0.0, 11.7, 3.9, 15.6, -13.7, -2.0, -10.3, 2.0, 13.7, -15.6, -17.6, -11.7 },
    { 0.0, -9.8, 3.9, -5.9, 7.8, -2.0, 11.7, 2.0, -7.8, 5.9, -3.9, 9.8 },
};

const char* const pitchClassNames[12] = { "C", "C#", "D", "D#", "E", "F",
                                          "F#", "G", "G#", "A", "A#", "B" };

// Never negative, unlike %: mod12 (-1) is (-1 + 12) % 12 = 11.
int mod12 (int x) noexcept
{
    return ((x % 12) + 12) % 12;
}

// Pitches from curve offsets can be anything a file held; beyond this they are
// not notes, and rounding them to int would overflow.
constexpr double pitchLimit = 1.0e6;

// Rounds a pitch to the nearest note, halves away from zero; false when the
// pitch is not a usable number.
bool nearestNote (double pitch, int& note) noexcept
{
    if (! std::isfinite (pitch) || std::abs (pitch) > pitchLimit)
        return false;

    note = (int) std::round (pitch);
    return true;
}

juce::String centSign()
{
    return juce::String (juce::CharPointer_UTF8 ("\xc2\xa2"));
}
} // namespace

juce::String pitchClassName (int pitch)
{
    return pitchClassNames[mod12 (pitch)];
}

// Subtracting the pitch class leaves an exact multiple of 12, so the division never truncates:
// note 60 gives 60 / 12 - 2 = octave 3.
juce::String noteName (int pitch)
{
    // Floor division, so pitches below 0 keep counting down (-1 is "B-3").
    const int octave = (pitch - mod12 (pitch)) / 12 - 2;
    return pitchClassName (pitch) + juce::String (octave);
}

// Offset 0.38 on note 60 gives C3 +38, while 0.6 rounds to 61 and gives C#3 -40; a pitch that
// cannot be rounded falls back to the plain name of noteNumber.
juce::String noteNameWithCents (int noteNumber, double pitchOffset)
{
    const double p = noteNumber + pitchOffset;
    int r = 0;

    if (! nearestNote (p, r))
        return noteName (noteNumber);

    const double cents = (p - r) * 100.0;

    if (std::abs (cents) < 0.5)
        return noteName (r);

    return noteName (r) + (cents > 0.0 ? " +" : " ") + juce::String ((int) std::round (cents)) + centSign();
}

double intervalCents (int interval, int scale) noexcept
{
    if (scale < 0 || scale > 2)
        return 0.0;

    return centsTable[scale][mod12 (interval)];
}

double tuningOffset (int noteNumber, int root, int scale) noexcept
{
    // Note 64 over root 60 in just major is interval 4, which is -13.7 cents or -0.137 semitones.
    return intervalCents (noteNumber - root, scale) / 100.0;
}

// With no notes, or with both thirds present, the key reads as major.
bool isMinorKey (const std::vector<NoteData>& notes, int root)
{
    bool minorThird = false, majorThird = false;

    for (const auto& n : notes)
    {
        const int interval = mod12 (n.noteNumber - root);
        minorThird |= interval == 3;
        majorThird |= interval == 4;
    }

    return minorThird && ! majorThird;
}

int detectTuningRoot (const std::vector<NoteData>& notes) noexcept
{
    if (notes.empty())
        return 0;

    int lowest = notes.front().noteNumber;

    for (const auto& n : notes)
        lowest = std::min (lowest, n.noteNumber);

    return mod12 (lowest);
}

juce::String detectedKeyText (const std::vector<NoteData>& notes)
{
    const int root = detectTuningRoot (notes);
    return "Detected: " + pitchClassName (root) + (isMinorKey (notes, root) ? " minor" : " major");
}

// Any other id, including 0 for an empty combo, maps to just major.
int tuningScaleForComboId (int comboId) noexcept
{
    return comboId == 2 ? tuningJustMinor : (comboId == 3 ? tuningPythagorean : tuningJustMajor);
}

std::vector<NoteData> notesForTuningPreview (std::vector<NoteData> notes)
{
    std::stable_sort (notes.begin(), notes.end(),
                      [] (const NoteData& a, const NoteData& b) { return a.noteNumber > b.noteNumber; });
    return notes;
}

juce::String tuningPreviewLine (const NoteData& note, int root, int scale)
{
    const double c = intervalCents (note.noteNumber - root, scale);
    const auto name = noteName (note.noteNumber);

    // Under a hundredth of a cent counts as no change; negative values print their own minus sign.
    if (std::abs (c) < 0.01)
        return name + "   no change";

    return name + "   " + (c > 0.0 ? "+" : "") + juce::String (c, 1) + centSign()
           + "  (" + (c > 0.0 ? "sharper" : "flatter") + ")";
}

juce::String tuningPreviewText (const std::vector<NoteData>& notes, int root, int scale)
{
    juce::String text;

    for (const auto& n : notes)
        text << tuningPreviewLine (n, root, scale) << "\n";

    return text;
}

// The batch lives for the whole loop. Only notes found in the store are walked, so ids without a
// note are ignored.
void applyJustIntonation (NoteStore& store, const std::set<int>& ids, int root, int scale)
{
    NoteStore::Batch batch (store);

    for (const auto& note : store.getNotesCopy())
    {
        if (ids.count (note.id) == 0)
            continue;

        // Tiny offsets are skipped, so notes on the root (0 cents) are left untouched.
        const double offset = tuningOffset (note.noteNumber, root, scale);

        if (std::abs (offset) < 0.0001)
            continue;

        if (note.pitchPoints.empty())
        {
            store.addPitchPoint (note.id, 0.0, offset);
            store.addPitchPoint (note.id, 1.0, offset);
            continue;
        }

        // Each point keeps its index and time; the offset is added to the value read from the
        // copied list.
        for (size_t i = 0; i < note.pitchPoints.size(); ++i)
        {
            const auto& p = note.pitchPoints[i];
            store.movePitchPoint (note.id, (int) i, p.time, p.pitchOffset + offset);
        }
    }
}

std::vector<NoteData> tunePointNotes (const NoteList& notes, const PointPairs& pairs)
{
    std::vector<NoteData> result;

    for (const auto& [note, point, index] : resolvePoints (notes, pairs))
    {
        NoteData n;

        if (! nearestNote (note->noteNumber + point->pitchOffset, n.noteNumber))
            continue;

        n.id = note->id;
        // Point time is a fraction of the note's length: a note at beat 4 lasting 2 beats with a
        // point at 0.5 yields beat 5.
        n.startBeat = point->time * note->lengthBeats + note->startBeat;
        n.lengthBeats = 0.0;
        n.velocity = 100;
        n.releaseVelocity = 64;
        result.push_back (n);
    }

    return result;
}

std::vector<PointMove> tunePointMoves (const NoteList& notes, const PointPairs& pairs,
                                       int root, int scale)
{
    std::vector<PointMove> moves;

    for (const auto& [note, point, index] : resolvePoints (notes, pairs))
    {
        int r = 0;

        if (! nearestNote (note->noteNumber + point->pitchOffset, r))
            continue;

        const double c = intervalCents (r - root, scale);
        // The new value stays relative to the note's own number: note 60 with a point at +4.2,
        // root 60, just major, rounds to 64 and becomes 4 - 0.137 = 3.863.
        moves.push_back ({ note->id, index, point->time, r - note->noteNumber + c / 100.0 });
    }

    return moves;
}
