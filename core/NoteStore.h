#pragma once

#include "NoteData.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

// The one note list of a plug-in instance, with its undo and redo history.
// Every operation takes the mutex; the audio thread only ever try-locks it
// (refreshAudioSnapshot) after seeing the change flag.
class NoteStore
{
public:
    static constexpr size_t maxHistory = 100;

    NoteStore() = default;

    // Notes
    int addNote (NoteData note);
    int createNote (int noteNumber, double startBeat, double lengthBeats);
    void deleteNote (int id);
    void clearNotes();
    NoteList getNotesCopy() const;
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
    bool isChanged() const noexcept { return changed.load (std::memory_order_acquire); }

    // Grows with every edit; lets readers skip copying a list that did not change.
    uint64_t getEditCount() const noexcept { return editCount.load (std::memory_order_relaxed); }

    // audio thread: copies the list into the audio snapshot when it changed and
    // the lock is free. A busy lock leaves the flag set, so the next block tries
    // again and plays the previous snapshot meanwhile. Returns true when copied.
    bool refreshAudioSnapshot() noexcept;

    // audio thread: the copy owned by the audio thread.
    const NoteList& getAudioSnapshot() const noexcept { return audioSnapshot; }

    // For in-place edits by gestures that need the raw list (lane drags,
    // selection scaling): runs fn under the lock and sets the change flag.
    template <typename Fn>
    void editInPlace (Fn&& fn)
    {
        std::lock_guard<std::mutex> lock (mutex);
        fn (notes);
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
    NoteData* find (int id);
    void markChanged() noexcept
    {
        editCount.fetch_add (1, std::memory_order_relaxed);
        changed.store (true, std::memory_order_release);
    }
    static void pushBounded (std::deque<NoteList>& stack, NoteList list);

    template <typename Fn>
    void editNote (int id, Fn&& fn);

    template <typename Fn>
    void editPoint (int id, PointList NoteData::* list, int index, Fn&& fn);

    void addLanePoint (int id, PointList NoteData::* list, double time, double value);

    mutable std::mutex mutex;
    NoteList notes;
    NoteList audioSnapshot;
    std::atomic<bool> changed { false };
    std::atomic<uint64_t> editCount { 0 };
    int nextId = 1;
    std::deque<NoteList> undoStack;
    std::deque<NoteList> redoStack;

    // Serials of the history entries, in step with undoStack and redoStack.
    static void pushSerial (std::deque<int>& serials, int serial, size_t stackSize);
    std::deque<int> undoSerials, redoSerials;
    int nextUndoSerial = 0;
};
