#pragma once

#include "NoteData.h"
#include "PlaybackNotes.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// The one note list of a plug-in instance, with its undo and redo history.
// Every operation takes the mutex, except the audio thread's, which never locks.
//
// Notes are shared, immutable, between the list, the history and the audio
// thread's copy: a snapshot shares the whole list, and an edit copies only the
// list of pointers (when something else shares it) and the notes it changes.
// At the end of every edit, the editing thread builds the audio thread's copy
// and publishes it by pointer; the audio thread swaps it in at its next block,
// and the copies it is done with are freed by the next edit.
class NoteStore
{
public:
    static constexpr size_t maxHistory = 100;

    NoteStore();
    ~NoteStore();

    // Notes
    int addNote (NoteData note);
    int createNote (int noteNumber, double startBeat, double lengthBeats);
    void deleteNote (int id);
    // Takes out the notes with these ids and appends these notes (with new
    // ids, returned in order) as one edit: one pass over the list and one
    // copy for the audio thread however many notes change.
    std::vector<int> replaceNotes (const std::vector<int>& idsToRemove, std::vector<NoteData> notesToAdd);
    void clearNotes();
    NoteList getNotesCopy() const;

    // The list as it is now, without copying any note; it never changes.
    std::shared_ptr<const SharedNoteList> getNotesShared() const;
    std::pair<int, int> splitNote (int id, double beat);
    void setNotePitchAndStart (int id, int noteNumber, double startBeat);
    void setNoteLength (int id, double lengthBeats);
    void setNoteStartAndLength (int id, double startBeat, double lengthBeats);
    void setNoteVelocity (int id, int velocity);
    void setReleaseVelocity (int id, int velocity);
    void setNoteColours (int id, uint32_t colourA, uint32_t colourB);
    void setNoteGhost (int id, bool ghost);

    // Pitch points of one note
    void setPitchPoints (int id, const PointList& points);
    void addPitchPoint (int id, double time, double pitchOffset);
    void movePitchPoint (int id, int index, double time, double pitchOffset);
    void removePitchPoint (int id, int index);
    void setPitchPointHandles (int id, int index, double inX, double inY, double outX, double outY);
    void setPitchPointHandle (int id, int index, bool inHandle, double x, double y);
    void setHandlesBroken (int id, int index, bool broken);
    void clearPitchPointHandles (int id, int index);

    // Expression lanes
    void addPressurePoint (int id, double time, double value);
    void addSlidePoint (int id, double time, double value);
    void addPanPoint (int id, double time, double value);
    void removePressurePoint (int id, int index);
    void removeSlidePoint (int id, int index);
    void removePanPoint (int id, int index);

    // History
    void pushUndoSnapshot();
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;

    int getNextId() const;

    // True while a copy published by an edit waits for the audio thread.
    bool isChanged() const noexcept { return changed.load (std::memory_order_acquire); }

    // Grows with every edit; lets readers skip copying a list that did not change.
    uint64_t getEditCount() const noexcept { return editCount.load (std::memory_order_relaxed); }

    // audio thread: takes up the newest published copy, if there is one it
    // has not taken yet; a pointer exchange, no lock, no allocation. Returns
    // true when it took one (and clears the change flag).
    bool refreshAudioSnapshot() noexcept;

    // audio thread: the copy the audio thread took last.
    const PlaybackNotes& getAudioSnapshot() const noexcept { return *audioCurrent; }

    // Edits made while a Batch lives are handed to the audio thread together,
    // when the outermost Batch ends: bulk loads and pastes build one copy
    // instead of one per note.
    class Batch
    {
    public:
        explicit Batch (NoteStore& s);
        ~Batch();

    private:
        NoteStore& store;
        Batch (const Batch&) = delete;
        Batch& operator= (const Batch&) = delete;
    };

    // For edits that need the raw list: runs fn on a copy of the whole list
    // under the lock, then keeps sharing every note fn left equal. Costs a
    // copy of every note; editNoteInPlace edits one note for far less.
    template <typename Fn>
    void editInPlace (Fn&& fn)
    {
        std::lock_guard<std::mutex> lock (mutex);
        NoteList list = materialise();
        fn (list);
        adoptEdited (std::move (list));
    }

    // Runs fn on the note with this id (nothing when there is none) under the
    // lock; the note is replaced by the edited copy.
    template <typename Fn>
    void editNoteInPlace (int id, Fn&& fn)
    {
        std::lock_guard<std::mutex> lock (mutex);
        const int i = findIndex (id);

        if (i < 0)
            return;

        NoteData copy = *(*notes)[(size_t) i];
        fn (copy);
        mutableNotes()[(size_t) i] = std::make_shared<const NoteData> (std::move (copy));
        markChanged();
    }

    // Every history entry carries a serial (pushUndoSnapshot's too) that stays
    // with it through undo and redo, so a gesture can tell whether the newest
    // undo entry is still its own before undoing it.
    int pushUndoSnapshotWithSerial();
    int getNewestUndoSerial() const; // -1 when there is nothing to undo

    // Puts back the note with this id as the undo entry with this serial holds
    // it, leaving every other note alone. False, changing nothing, when the
    // entry, or the note in it or in the list, is missing.
    bool restoreNoteFromSnapshot (int serial, int noteId);

private:
    using ListPtr = std::shared_ptr<SharedNoteList>;

    int findIndex (int id) const noexcept;
    SharedNoteList& mutableNotes();
    NoteList materialise() const;
    void adoptEdited (NoteList&& edited);
    void markChanged();
    void publish();
    static void pushBounded (std::deque<ListPtr>& stack, ListPtr list);

    template <typename Fn>
    void editPoint (int id, PointList NoteData::* list, int index, Fn&& fn);

    void addLanePoint (int id, PointList NoteData::* list, double time, double value);

    mutable std::mutex mutex;
    ListPtr notes = std::make_shared<SharedNoteList>();
    std::atomic<bool> changed { false };
    std::atomic<uint64_t> editCount { 0 };
    int nextId = 1;
    std::deque<ListPtr> undoStack;
    std::deque<ListPtr> redoStack;

    // Publishing to the audio thread. The editing side owns every copy; latest
    // is the newest, inUse the one the audio thread announced it reads. A copy
    // that is neither is freed by the next publish.
    int batchDepth = 0;
    bool publishPending = false;
    std::vector<std::unique_ptr<PlaybackNotes>> published;
    std::atomic<PlaybackNotes*> latest { nullptr };
    std::atomic<const PlaybackNotes*> inUse { nullptr };
    const PlaybackNotes emptyCopy;
    const PlaybackNotes* audioCurrent = &emptyCopy; // the audio thread's

    // Serials of the history entries, in step with undoStack and redoStack.
    static void pushSerial (std::deque<int>& serials, int serial, size_t stackSize);
    std::deque<int> undoSerials, redoSerials;
    int nextUndoSerial = 0;
};
