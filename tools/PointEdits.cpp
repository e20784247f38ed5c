/*
 * Helpers the pitch-point tools use to turn (note id, point index) pairs into pointers and to
 * change points through NoteStore. Lookups scan the note list linearly, and resolvePoints drops
 * pairs that no longer name a point. Moves and deletions run inside one NoteStore::Batch.
 */
#include "PointEdits.h"

#include "core/NoteStore.h"

#include <algorithm>

const NoteData* findNoteById (const NoteList& notes, int id) noexcept
{
    for (const auto& n : notes)
        if (n.id == id)
            return &n;

    return nullptr;
}

const PitchPoint* findPitchPoint (const NoteList& notes, std::pair<int, int> pair) noexcept
{
    const auto* note = findNoteById (notes, pair.first);

    // Negative or past-the-end indices give nullptr, as does a missing note.
    if (note == nullptr || pair.second < 0 || (size_t) pair.second >= note->pitchPoints.size())
        return nullptr;

    return &note->pitchPoints[(size_t) pair.second];
}

std::vector<SelectedPoint> resolvePoints (const NoteList& notes, const PointPairs& pairs)
{
    std::vector<SelectedPoint> found;

    for (const auto& pair : pairs)
        if (const auto* point = findPitchPoint (notes, pair))
            found.push_back ({ findNoteById (notes, pair.first), point, pair.second });

    return found;
}

void applyPointMoves (NoteStore& store, const std::vector<PointMove>& moves)
{
    NoteStore::Batch batch (store);

    for (const auto& m : moves)
        store.movePitchPoint (m.noteId, m.index, m.time, m.pitchOffset);
}

std::vector<std::pair<int, int>> pointDeletionOrder (const PointPairs& pairs)
{
    std::vector<std::pair<int, int>> order (pairs.begin(), pairs.end());
    std::sort (order.begin(), order.end(), [] (const auto& a, const auto& b)
    {
        // Example: {(3,1), (3,4), (5,0)} becomes (3,4), (3,1), (5,0); removing index 4 first
        // leaves index 1 in place.
        return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
    return order;
}

void deletePitchPoints (NoteStore& store, const PointPairs& pairs)
{
    // The snapshot is taken before the batch opens, so the whole deletion undoes as one step.
    store.pushUndoSnapshot();
    NoteStore::Batch batch (store);

    for (const auto& [id, index] : pointDeletionOrder (pairs))
        store.removePitchPoint (id, index);
}
