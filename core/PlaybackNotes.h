#pragma once

#include "NoteData.h"

#include <memory>
#include <span>
#include <utility>
#include <vector>

// Notes are immutable once stored and shared between the list, the undo
// history and the audio thread's copy; an edit replaces the notes it changes.
using NotePtr = std::shared_ptr<const NoteData>;
using SharedNoteList = std::vector<NotePtr>;

// The audio thread's read-only copy of the notes: the list itself (shared, not
// copied) in list order, with an index by start beat and one by id. Built off
// the audio thread; nothing the audio thread calls here allocates.
class PlaybackNotes
{
public:
    PlaybackNotes();
    explicit PlaybackNotes (std::shared_ptr<const SharedNoteList> notes);
    explicit PlaybackNotes (const NoteList& notes);

    // Not on the audio thread: makes this the copy of another list, reusing
    // the memory of its indexes.
    void rebuild (std::shared_ptr<const SharedNoteList> notes);

    size_t size() const noexcept { return list->size(); }
    bool empty() const noexcept { return list->empty(); }
    const NoteData& operator[] (size_t i) const noexcept { return *(*list)[i]; }
    const NoteData& at (size_t i) const { return *list->at (i); }

    class Iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = NoteData;
        using difference_type = std::ptrdiff_t;
        using pointer = const NoteData*;
        using reference = const NoteData&;

        explicit Iterator (SharedNoteList::const_iterator i) : it (i) {}
        const NoteData& operator*() const noexcept { return **it; }
        const NoteData* operator->() const noexcept { return it->get(); }
        Iterator& operator++() noexcept { ++it; return *this; }
        Iterator operator++ (int) noexcept { auto old = *this; ++it; return old; }
        bool operator== (const Iterator&) const = default;

    private:
        SharedNoteList::const_iterator it;
    };

    Iterator begin() const noexcept { return Iterator (list->cbegin()); }
    Iterator end() const noexcept { return Iterator (list->cend()); }

    NoteList toList() const;
    bool operator== (const NoteList& other) const;

    // Position of the first note with this id, or -1. The hint, a position the
    // caller found the note at before, is tried first.
    int find (int id, int hint = -1) const noexcept;

    // audio thread: positions, in list order, of the notes that are not ghosts
    // and start in [from, to). Valid until the next call of either query.
    std::span<const int> startingIn (double from, double to) const noexcept;

    // audio thread: positions, in list order, of the notes that are not ghosts
    // and sound at beat (start <= beat < end). Valid as startingIn's.
    std::span<const int> soundingAt (double beat) const noexcept;

private:
    void buildIndexes();
    int bucketOf (double beat) const noexcept;
    template <typename Keep>
    std::span<const int> gather (int firstBucket, int lastBucket, Keep&& keep) const noexcept;

    std::shared_ptr<const SharedNoteList> list;

    // Playable notes (finite start, not ghosts) bucketed by start beat: bucket
    // b holds positions byStart[bucketBegin[b] .. bucketBegin[b + 1]), in list
    // order. Buckets split [minStart, maxStart] evenly, one per note on average.
    std::vector<int> bucketBegin;
    std::vector<int> byStart;
    double minStart = 0.0;
    double bucketWidth = 1.0;
    double maxLength = 0.0;

    // (id, position), sorted; equal ids in list order.
    std::vector<std::pair<int, int>> byId;

    // Build space, kept for the next rebuild.
    std::vector<std::pair<int, double>> playable; // position, start
    std::vector<int> fill;

    // Result space of the queries, sized for every playable note: written by
    // the audio thread's queries, resized only by a rebuild, which happens
    // once the audio thread has left this copy.
    mutable std::vector<int> found;
};
