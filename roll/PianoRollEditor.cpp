// Construction, the note cache, shared helpers and the repaint timer.
#include "PianoRollEditor.h"

#include "core/LoopLength.h"
#include "core/NoteStore.h"
#include "core/ShutdownTrace.h"
#include "core/ThemeManager.h"
#include "tools/LfoDialog.h"
#include "tools/ArpDialog.h"
#include "tools/TuneDialog.h"
#include "scan/AudioScan.h"

namespace
{
// Wraps the theme manager's colour at an index as a juce::Colour; the theme helpers below read
// indices 0, 3 and 4 through it.
juce::Colour themeColour (int index)
{
    return juce::Colour (ThemeManager::get().colour (index));
}

// Each row marks with 1 the semitones above the root that belong to the scale, starting at the
// root itself; getScale falls back to row 0 for an unknown mode.
const ScaleDefinition scales[12] = {
    { "Major (Ionian)", { 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1 } },
    { "Natural Minor",  { 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0 } },
    { "Dorian",         { 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 1, 0 } },
    { "Phrygian",       { 1, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0 } },
    { "Lydian",         { 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1 } },
    { "Mixolydian",     { 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0 } },
    { "Locrian",        { 1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0 } },
    { "Harmonic Minor", { 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 0, 1 } },
    { "Melodic Minor",  { 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1 } },
    { "Pentatonic Maj", { 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0 } },
    { "Pentatonic Min", { 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0 } },
    { "Blues",          { 1, 0, 0, 1, 0, 1, 1, 1, 0, 0, 1, 0 } },
};

inline int floorMod12 (int n) noexcept
{
    // C++ % keeps the dividend's sign, so -13 % 12 is -1; adding 12 and taking % again gives 11, a
    // pitch class in 0..11.
    return ((n % 12) + 12) % 12;
}
} // namespace

bool isBlackKey (int noteNumber) noexcept
{
    switch (floorMod12 (noteNumber))
    {
        case 1: case 3: case 6: case 8: case 10: return true;
        default: return false;
    }
}

juce::String noteNameWithOctave (int noteNumber)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int pitchClass = floorMod12 (noteNumber);
    // Subtracting the pitch class leaves a multiple of 12, so this division is exact floor
    // division: 60 gives 0 and octave 5 ("C5"), -1 gives 11 and (-1 - 11) / 12 = -1 ("B-1").
    const int octave = (noteNumber - pitchClass) / 12;
    return juce::String (names[pitchClass]) + juce::String (octave);
}

juce::Colour themeBackgroundColour() { return themeColour (0); }
juce::Colour themeSurfaceLight()     { return themeColour (4).brighter (0.35f); }
juce::Colour themeAccentLight()      { return themeColour (3).brighter (0.2f); }
juce::Colour themeAccentPale()       { return themeColour (3).brighter (0.5f).withAlpha (0.95f); }

const ScaleDefinition& getScale (int scaleMode) noexcept
{
    return scales[(scaleMode >= 0 && scaleMode < 12) ? scaleMode : 0];
}

bool isInScale (int pitch, int scaleRoot, int scaleMode) noexcept
{
    const int root = floorMod12 (scaleRoot);
    // Indexes by the distance above the root: pitch 64 with root 2 gives 4 - 2 + 12 = 14, then 14
    // mod 12 = 2.
    return getScale (scaleMode).inScale[floorMod12 (floorMod12 (pitch) - root + 12)];
}

//==============================================================================
PianoRollEditor::PianoRollEditor (NoteStore* store)
    : noteStore (store)
{
    // The images must be loaded before the pencil cursor is taken from them.
    setWantsKeyboardFocus (true);
    loadImagesAndCursors();
    setMouseCursor (images.pencilCursor);
}

PianoRollEditor::~PianoRollEditor()
{
    shutdownTrace ("    ~PianoRollEditor: BEGIN");
    // The timer stops first, so no repaint tick reaches a roll being destroyed; an open
    // arpeggiation then keeps its notes.
    stopTimer();
    keepOpenArpeggiation();
    shutdownTrace ("    ~PianoRollEditor: END (members destruct now)");
}

void PianoRollEditor::refreshNotesFromStore()
{
    if (noteStore == nullptr)
        return;

    // Paints come every timer tick: copy (under the store's lock, which the
    // audio thread also wants) only when something was edited since the last copy.
    const auto edits = noteStore->getEditCount();

    // cacheValid forces the first copy even when the store's count equals the initial 0.
    if (edits == cachedEditCount && cacheValid)
        return;

    // The whole cache is replaced, so a pointer from findCachedNote should not be kept across a
    // refresh.
    noteCache = noteStore->getNotesCopy();
    cachedEditCount = edits;
    cacheValid = true;
}

double PianoRollEditor::getLoopLengthBeats() const
{
    // This reads the cache, so it reflects the notes as of the last refresh.
    return computeLoopLengthBeats (noteCache, settings.loopEndBeat, settings.loopEndManual);
}

juce::MouseCursor PianoRollEditor::getCursorForTool() const
{
    // Tool numbers outside 1..3 get the pencil cursor.
    switch (currentTool)
    {
        case 1: return images.pointCursor;
        case 2: return images.selectCursor;
        case 3: return images.razorCursor;
        default: return images.pencilCursor;
    }
}

void PianoRollEditor::timerCallback()
{
    // Only the audio scan starts this timer: it runs while the scan analyses.
    if (audioScan == nullptr || ! audioScan->analysing.load())
        stopTimer();

    // The repaint still runs on the tick that stops the timer, so the frame after analysis ends is
    // painted.
    repaint();
}

const NoteData* PianoRollEditor::findCachedNote (int id) const
{
    // This is a linear search of the cache; it returns null when no note has the id.
    for (const auto& n : noteCache)
        if (n.id == id)
            return &n;

    return nullptr;
}
