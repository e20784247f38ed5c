#pragma once

// A roll of 1064 x 660 over a note store, driven by synthetic mouse events:
// 32 pixels per beat, rows 25.6 pixels high, pitch 72 in the top row, beat 0 at x 40.
#include "core/NoteStore.h"
#include "roll/PianoRollEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace rolltest
{
using Mods = juce::ModifierKeys;
constexpr int leftButton = Mods::leftButtonModifier;

// A pitch point with its handles (fractions of the note's length, semitones).
inline PitchPoint point (double time, double offset, double inX = 0.0, double inY = 0.0,
                         double outX = 0.0, double outY = 0.0)
{
    PitchPoint p;
    p.time = time;
    p.pitchOffset = offset;
    p.handleInX = inX;
    p.handleInY = inY;
    p.handleOutX = outX;
    p.handleOutY = outY;
    return p;
}

// Paint threads for the rolls made while it lives: set before their paint
// threads start.
struct PaintThreads
{
    explicit PaintThreads (const char* count) { setenv ("QUAVERLY_PAINT_THREADS", count, 1); }
    ~PaintThreads() { unsetenv ("QUAVERLY_PAINT_THREADS"); }

    JUCE_DECLARE_NON_COPYABLE (PaintThreads)
};

struct RollRig
{
    RollRig() : store (ownStore) { roll.setSize (1064, 660); }
    explicit RollRig (NoteStore& s) : store (s) { roll.setSize (1064, 660); }

    int addNote (int pitch, double start, double length, const PointList& points = {})
    {
        NoteData note;
        note.noteNumber = pitch;
        note.startBeat = start;
        note.lengthBeats = length;
        note.pitchPoints = points;
        const int id = store.addNote (note);
        roll.refreshNotesFromStore();
        return id;
    }

    NoteData note (int id)
    {
        roll.refreshNotesFromStore();
        const auto* n = roll.findCachedNote (id);
        EXPECT_NE (n, nullptr);
        return n != nullptr ? *n : NoteData {};
    }

    float xAt (double beat) const { return roll.beatToX (beat); }
    // The y of a pitch's row centre, raised by a number of semitones.
    float yAt (int pitch, double semitonesUp = 0.0) const
    {
        return roll.pitchToY (pitch) + roll.getRowHeight() * 0.5f - (float) semitonesUp * roll.getRowHeight();
    }

    // Where a point of a note is drawn, and where its handles end.
    juce::Point<float> pointAt (int id, int index)
    {
        const auto n = note (id);
        return roll.pitchPointPosition (n, n.pitchPoints[(size_t) index]);
    }

    juce::Point<float> handleAt (int id, int index, bool in)
    {
        const auto n = note (id);
        const auto& p = n.pitchPoints[(size_t) index];
        const double w = roll.getPixelsPerBeat() * n.lengthBeats;
        return pointAt (id, index) + juce::Point<float> ((float) ((in ? p.handleInX : p.handleOutX) * w),
                                                         (float) (-(in ? p.handleInY : p.handleOutY) * roll.getRowHeight()));
    }

    juce::MouseEvent event (float x, float y, int mods, int clicks = 1) const
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, Mods (mods),
                                 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, const_cast<PianoRollEditor*> (&roll),
                                 const_cast<PianoRollEditor*> (&roll), now, downAt, now, clicks, false);
    }

    void press (juce::Point<float> p, int mods = leftButton)
    {
        downAt = p;
        roll.mouseDown (event (p.x, p.y, mods));
    }

    void drag (juce::Point<float> p, int mods = leftButton) { roll.mouseDrag (event (p.x, p.y, mods)); }
    void release (juce::Point<float> p, int mods = leftButton) { roll.mouseUp (event (p.x, p.y, mods)); }

    void click (juce::Point<float> p, int mods = leftButton)
    {
        press (p, mods);
        release (p, mods);
    }

    void press (float x, float y, int mods = leftButton) { press (juce::Point<float> (x, y), mods); }
    void drag (float x, float y, int mods = leftButton) { drag (juce::Point<float> (x, y), mods); }
    void release (float x, float y, int mods = leftButton) { release (juce::Point<float> (x, y), mods); }
    void click (float x, float y, int mods = leftButton) { click (juce::Point<float> (x, y), mods); }

    void dragGesture (juce::Point<float> from, juce::Point<float> to, int mods = leftButton, int dragMods = 0)
    {
        press (from, mods);
        drag (to, dragMods != 0 ? dragMods : mods);
        release (to, dragMods != 0 ? dragMods : mods);
    }

    // The framework calls this after the second release of a double-click.
    void doubleClick (juce::Point<float> p, int mods = leftButton)
    {
        downAt = p;
        roll.mouseDoubleClick (event (p.x, p.y, mods, 2));
    }

    // Entries the gestures left in the history (counted by undoing and redoing).
    int undoSteps()
    {
        int n = 0;

        for (; store.canUndo(); ++n)
            store.undo();

        for (int i = 0; i < n; ++i)
            store.redo();

        roll.refreshNotesFromStore();
        return n;
    }

    NoteStore ownStore;
    NoteStore& store;
    PianoRollEditor roll { &store };
    juce::Point<float> downAt;
};
} // namespace rolltest
