#pragma once

#include "core/NoteData.h"

#include <set>
#include <utility>
#include <vector>

class NoteStore;

// Selected pitch points: (note id, point index), ordered by id then index,
// as the roll's selectedPoints holds them.
using PointPairs = std::set<std::pair<int, int>>;

// One pitch-point move for NoteStore::movePitchPoint (which keeps the time
// between the neighbours' times).
struct PointMove
{
    int noteId = 0;
    int index = 0;
    double time = 0.0;
    double pitchOffset = 0.0;

    bool operator== (const PointMove&) const = default;
};

// The first note with this id, or nullptr.
const NoteData* findNoteById (const NoteList& notes, int id) noexcept;

// The point of a pair, or nullptr when its note or index no longer exists.
const PitchPoint* findPitchPoint (const NoteList& notes, std::pair<int, int> pair) noexcept;

// A selected pair whose note and point exist, with both found.
struct SelectedPoint
{
    const NoteData* note;
    const PitchPoint* point;
    int index;
};

// The pairs that still name an existing point, in pair order (pointers into notes).
std::vector<SelectedPoint> resolvePoints (const NoteList& notes, const PointPairs& pairs);

// Each move through the store in order (one lock per move).
void applyPointMoves (NoteStore& store, const std::vector<PointMove>& moves);

// The order in which selected points are removed: note id ascending, within one
// note higher indices first, so the indices still to come stay valid.
std::vector<std::pair<int, int>> pointDeletionOrder (const PointPairs& pairs);

// The point menu's delete: one undo step, then the points in deletion order.
// Pairs whose note or index vanished change nothing.
void deletePitchPoints (NoteStore& store, const PointPairs& pairs);
