#pragma once

// The roll's context menus as plain data: what each menu lists (texts and
// result ids) is decided here, apart from showing it, so the lists and the
// results can be checked without a pop-up on screen.
#include "core/NoteData.h"

#include <juce_core/juce_core.h>

#include <set>
#include <utility>
#include <vector>

struct RollMenuItem
{
    int id = 0;          // 0 for a separator
    juce::String text;

    bool isSeparator() const noexcept { return id == 0; }
    bool operator== (const RollMenuItem&) const = default;
};

using RollMenu = std::vector<RollMenuItem>;

// The tools that menu entries open. An entry whose tool does not exist yet is
// left out, so no entry does nothing: each tool switches its flag on in
// PianoRollEditor::getMenuTools when it lands.
struct RollMenuTools
{
    bool lfo = false;          // "Add LFO..." (note, point and segment menus)
    bool arpeggiator = false;  // "Arpeggiate ..."
    bool tuning = false;       // "Tune ..." and "Tune Points..."
    bool join = false;         // "Join ..."
    bool setPitch = false;     // "Set Pitch..."
    bool noteColours = false;  // "Change Color..."
};

// Result ids of the note menu.
namespace NoteMenuId
{
enum { remove = 1, arpeggiate = 2, tune = 3, ghost = 4, follow = 5, changeColour = 6, resetColour = 7, addLfo = 8 };
}

// Result ids of the multi-note menu.
namespace MultiNoteMenuId
{
enum { remove = 1, arpeggiate = 2, join = 3, tune = 4, ghost = 5 };
}

struct NoteMenuFacts
{
    int selectedCount = 1;       // at least 1: the clicked note is selected
    bool noteInCache = true;     // the clicked note still exists
    bool anyGhost = false;       // a selected note is a ghost
    bool followingThisNote = false;
    bool hasCustomColour = false;
};

RollMenu buildNoteMenu (const NoteMenuFacts&, const RollMenuTools&);
RollMenu buildMultiNoteMenu (int selectedCount, bool anyGhost, const RollMenuTools&);

// The curve segment "Add LFO..." works on, chosen from where the note was
// clicked (u: 0 at its left edge, 1 at its right). Notes with fewer than two
// points get 0..1 and need their end points added first.
struct LfoSegment
{
    int first = -1, last = -1;
    bool addEndPoints = false;
};

LfoSegment lfoSegmentAt (const NoteData& note, double u);

// The point menu and what its callback needs: the ids given to its items
// (-1 for an item not shown) and the selection as it was when the menu opened.
struct PointMenu
{
    RollMenu items;
    int noteId = -1, lowIndex = -1, highIndex = -1;
    int lfoId = -1, setPitchId = -1, tuneId = -1, deleteId = -1;
    std::set<std::pair<int, int>> points;
};

PointMenu buildPointMenu (const std::set<std::pair<int, int>>& selectedPoints, const RollMenuTools&);

// The typed values of the "Start At Bar" and "Loop Count" windows. Only a
// finite value from 1 to maxBarOrCount is taken; anything else (text that is
// not a number, inf, nan, 1e300) keeps the current value.
constexpr double maxBarOrCount = 100000.0;
double acceptTypedBarOrCount (const juce::String& text, double current);
