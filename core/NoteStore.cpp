/*
 * Holds the notes as a shared list of shared, immutable notes, edited copy-on-write under a mutex.
 * History and the audio side keep the lists they hold, and notes that did not change are never
 * copied. The edits end in markChanged, which publishes a PlaybackNotes built from the list, or,
 * inside a Batch, leaves that to the end of the outermost Batch. The audio thread picks up the
 * newest published copy in refreshAudioSnapshot through three atomics, announcing what it reads so
 * publish can recycle the rest. Undo and redo keep whole list pointers on bounded stacks, each
 * paired with an integer serial that lets restoreNoteFromSnapshot bring back one note from a named
 * snapshot.
 */
#include "NoteStore.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_set>

namespace
{
double sanitiseLength (double lengthBeats) noexcept
{
    // A length at or below 0.25 beats, or an infinite or NaN one, becomes 0.25: 0.1 gives 0.25, 3
    // stays 3.
    return (std::isfinite (lengthBeats) && lengthBeats > 0.25) ? lengthBeats : 0.25;
}

double sanitiseStart (double startBeat) noexcept
{
    // A negative start becomes 0, and so does NaN, since NaN > 0 is false.
    return startBeat > 0.0 ? startBeat : 0.0;
}

void giveDefaultLanes (NoteData& note)
{
    // Each lane left empty gets a flat line at 0 from time 0 to 1; a lane that already has points
    // is kept.
    for (auto* lane : { &note.pressurePoints, &note.slidePoints, &note.panPoints })
        if (lane->empty())
            *lane = { PitchPoint { 0.0, 0.0 }, PitchPoint { 1.0, 0.0 } };
}

template <typename Fn>
void forEachPoint (NoteData& note, Fn&& fn)
{
    // Visits every point of all four lists and tells fn whether it is a pitch point, since only
    // pitch points carry handle x offsets that need rescaling.
    for (auto* list : { &note.pitchPoints, &note.pressurePoints, &note.slidePoints, &note.panPoints })
        for (auto& p : *list)
            fn (p, list == &note.pitchPoints);
}

} // namespace

NoteStore::NoteStore()
{
    published.reserve (8);
}

NoteStore::~NoteStore() = default;

int NoteStore::findIndex (int id) const noexcept
{
    // Linear search over the current list: with duplicate ids the first one wins, and -1 means
    // absent.
    for (size_t i = 0; i < notes->size(); ++i)
        if ((*notes)[i]->id == id)
            return (int) i;

    return -1;
}

SharedNoteList& NoteStore::mutableNotes()
{
    // Shared with the history or the audio thread's copy: edit a copy of the
    // pointers, leaving theirs as it was.
    if (notes.use_count() > 1)
        notes = std::make_shared<SharedNoteList> (*notes);

    // Only the pointer vector is copied and the notes stay shared, so a caller changes a note by
    // storing a new pointer, never by writing through an old one.
    return *notes;
}

NoteList NoteStore::materialise() const
{
    // A deep copy: each shared note is copied into a plain NoteList.
    NoteList list;
    list.reserve (notes->size());

    for (const auto& n : *notes)
        list.push_back (*n);

    return list;
}

void NoteStore::adoptEdited (NoteList&& edited)
{
    // Swaps in an edited plain copy but keeps the old pointers wherever a note is unchanged, so
    // history and the audio side keep sharing them.
    const auto& old = *notes;
    auto fresh = std::make_shared<SharedNoteList>();
    fresh->reserve (edited.size());

    for (size_t i = 0; i < edited.size(); ++i)
    {
        // Compared place by place: an equal note is shared on. A note fn
        // inserted or removed makes the ones after it new copies: still
        // right, only less shared.
        if (i < old.size() && *old[i] == edited[i])
            fresh->push_back (old[i]);
        else
            fresh->push_back (std::make_shared<const NoteData> (std::move (edited[i])));
    }

    notes = std::move (fresh);
    markChanged();
}

void NoteStore::markChanged()
{
    // editCount counts every change, batched or not; only publishing waits while a Batch is open.
    editCount.fetch_add (1, std::memory_order_relaxed);

    if (batchDepth > 0)
        publishPending = true;
    else
        publish();
}

void NoteStore::publish()
{
    publishPending = false;

    // The audio thread announces the copy it reads before reading it and then
    // checks that it is still the newest, so a copy that is neither the newest
    // nor announced is surely no longer read. One of those is rebuilt for this
    // list (its memory reused), the others are freed.
    const auto* reading = inUse.load (std::memory_order_seq_cst);
    const auto* newest = latest.load (std::memory_order_seq_cst);
    std::unique_ptr<PlaybackNotes> fresh;

    std::erase_if (published, [&] (auto& copy)
    {
        if (copy.get() == reading || copy.get() == newest)
            return false;

        if (fresh == nullptr)
            fresh = std::move (copy);

        return true;
    });

    // Rebuilding a retired copy reuses its memory; a new copy is made only when none is free.
    if (fresh != nullptr)
        fresh->rebuild (notes);
    else
        fresh = std::make_unique<PlaybackNotes> (notes);

    published.push_back (std::move (fresh));
    // latest is stored only once the copy is fully built, and changed is raised after that, so a
    // reader that loads latest finds it ready.
    latest.store (published.back().get(), std::memory_order_seq_cst);
    changed.store (true, std::memory_order_release);
}

// audio thread
bool NoteStore::refreshAudioSnapshot() noexcept
{
    // The plain load skips the read-modify-write when nothing changed; the exchange then claims
    // the flag, so each raise is taken once.
    if (! changed.load (std::memory_order_acquire) || ! changed.exchange (false, std::memory_order_acq_rel))
        return false;

    const PlaybackNotes* copy = latest.load (std::memory_order_seq_cst);

    // Announce, then recheck. If publish moved latest in between, the announced copy is no longer
    // protected as the newest, so announce the newer one and check again.
    for (;;)
    {
        inUse.store (copy, std::memory_order_seq_cst);
        const PlaybackNotes* again = latest.load (std::memory_order_seq_cst);

        if (again == copy)
            break;

        copy = again;
    }

    // audioCurrent is what the audio thread reads until its next refresh; it stays as it was
    // whenever this returns false.
    audioCurrent = copy;
    return true;
}

NoteStore::Batch::Batch (NoteStore& s) : store (s)
{
    std::lock_guard<std::mutex> lock (store.mutex);
    // Batches nest: publishing waits until the outermost one closes, then happens once for all
    // their edits.
    ++store.batchDepth;
}

NoteStore::Batch::~Batch()
{
    std::lock_guard<std::mutex> lock (store.mutex);

    if (--store.batchDepth == 0 && store.publishPending)
        store.publish();
}

template <typename Fn>
void NoteStore::editPoint (int id, PointList NoteData::* list, int index, Fn&& fn)
{
    // Copies the note, lets fn change one point of one list and swaps the copy in. An unknown id
    // or an out-of-range index changes nothing and publishes nothing.
    std::lock_guard<std::mutex> lock (mutex);
    const int i = findIndex (id);

    if (i < 0)
        return;

    const auto& note = *(*notes)[(size_t) i];

    if (index < 0 || index >= (int) (note.*list).size())
        return;

    NoteData copy = note;
    fn (copy.*list, (size_t) index);
    mutableNotes()[(size_t) i] = std::make_shared<const NoteData> (std::move (copy));
    markChanged();
}

int NoteStore::addNote (NoteData note)
{
    std::lock_guard<std::mutex> lock (mutex);
    // The store assigns the id from nextId, overwriting any id the caller set, and returns it.
    note.id = nextId++;
    giveDefaultLanes (note);
    const int id = note.id;
    mutableNotes().push_back (std::make_shared<const NoteData> (std::move (note)));
    markChanged();
    return id;
}

int NoteStore::createNote (int noteNumber, double startBeat, double lengthBeats)
{
    NoteData note;
    note.noteNumber = noteNumber;
    note.startBeat = startBeat;
    note.lengthBeats = lengthBeats;
    // Start and length pass through as given; only addNote's lane defaults are applied.
    return addNote (std::move (note));
}

void NoteStore::deleteNote (int id)
{
    std::lock_guard<std::mutex> lock (mutex);

    // The early return keeps an unknown id from copying the list or publishing; erase_if then
    // removes every note with that id.
    if (findIndex (id) < 0)
        return;

    std::erase_if (mutableNotes(), [id] (const NotePtr& n) { return n->id == id; });
    markChanged();
}

std::vector<int> NoteStore::replaceNotes (const std::vector<int>& idsToRemove, std::vector<NoteData> notesToAdd)
{
    std::vector<int> ids;
    ids.reserve (notesToAdd.size());
    std::lock_guard<std::mutex> lock (mutex);
    // Removal and addition happen under one lock and one publish, so readers never see the list
    // between them. Ids that match no note are ignored, and the returned ids follow the order of
    // notesToAdd.
    const std::unordered_set<int> removed (idsToRemove.begin(), idsToRemove.end());
    const auto isRemoved = [&removed] (const NotePtr& n) { return removed.count (n->id) > 0; };

    // With nothing to add and nothing that matches, return without copying or publishing.
    if (notesToAdd.empty() && std::none_of (notes->begin(), notes->end(), isRemoved))
        return ids;

    auto& list = mutableNotes();
    std::erase_if (list, isRemoved);
    list.reserve (list.size() + notesToAdd.size());

    for (auto& note : notesToAdd)
    {
        note.id = nextId++;
        giveDefaultLanes (note);
        ids.push_back (note.id);
        list.push_back (std::make_shared<const NoteData> (std::move (note)));
    }

    markChanged();
    return ids;
}

void NoteStore::clearNotes()
{
    std::lock_guard<std::mutex> lock (mutex);
    // The old list stays with whatever still shares it, such as an undo snapshot or the published
    // copy.
    notes = std::make_shared<SharedNoteList>();
    markChanged();
}

NoteList NoteStore::getNotesCopy() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return materialise();
}

std::shared_ptr<const SharedNoteList> NoteStore::getNotesShared() const
{
    std::lock_guard<std::mutex> lock (mutex);
    // Returns the list itself, not a copy. Its notes are const, and a later edit copies the list
    // before changing it because this pointer raises the use count.
    return notes;
}

int NoteStore::getNextId() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return nextId;
}

std::pair<int, int> NoteStore::splitNote (int id, double beat)
{
    std::lock_guard<std::mutex> lock (mutex);
    const int index = findIndex (id);

    if (index < 0)
        return { -1, -1 };

    const auto it = (*notes)[(size_t) index]; // kept alive through the erase below

    const double a = it->startBeat;
    const double len = it->lengthBeats;

    // Rejects an unknown id's peers: a beat within 0.01 beats of either end, or a NaN beat, which
    // fails both comparisons.
    if (! (beat > a + 0.01 && beat < a + len - 0.01))
        return { -1, -1 };

    // Example: start 4, length 2 and beat 5 give c = 0.5, a first half from 4 to 5 and a second
    // from 5 to 6, with ids nextId and nextId + 1.
    const double c = (beat - a) / len;

    if (! (c > 0.0 && c < 1.0)) // an infinite length
        return { -1, -1 };

    // Both halves keep everything of the cut note but its extent and curves.
    NoteData first = *it, second = *it;
    first.startBeat = a;
    first.lengthBeats = beat - a;
    second.startBeat = beat;
    second.lengthBeats = a + len - beat;
    first.id = nextId;
    second.id = nextId + 1;
    nextId += 2;

    std::tie (first.pitchPoints, second.pitchPoints) = splitPitchCurve (it->pitchPoints, c);
    std::tie (first.pressurePoints, second.pressurePoints) = splitLane (it->pressurePoints, c);
    std::tie (first.slidePoints, second.slidePoints) = splitLane (it->slidePoints, c);
    std::tie (first.panPoints, second.panPoints) = splitLane (it->panPoints, c);

    const std::pair<int, int> ids { first.id, second.id };
    auto& list = mutableNotes();
    // The halves are appended at the end of the list rather than put in the original's place.
    list.erase (list.begin() + index);
    list.push_back (std::make_shared<const NoteData> (std::move (first)));
    list.push_back (std::make_shared<const NoteData> (std::move (second)));
    markChanged();
    return ids;
}

void NoteStore::setNotePitchAndStart (int id, int noteNumber, double startBeat)
{
    editNoteInPlace (id, [&] (NoteData& n)
    {
        n.noteNumber = std::clamp (noteNumber, 0, 127);
        n.startBeat = sanitiseStart (startBeat);
    });
}

void NoteStore::setNoteLength (int id, double lengthBeats)
{
    editNoteInPlace (id, [&] (NoteData& n)
    {
        const double newLength = sanitiseLength (lengthBeats);
        const double oldLength = n.lengthBeats;

        // Point times are rescaled so each point stays on its beat: length 2 becoming 4 turns time
        // 0.5 (beat 1) into 0.25, and points past the new end clamp to 1. With a tiny or infinite
        // old length the times are left as they are.
        if (oldLength > 0.0001 && std::isfinite (oldLength))
        {
            const double ratio = oldLength / newLength;

            forEachPoint (n, [&] (PitchPoint& p, bool isPitch)
            {
                p.time = clamp01 (p.time * ratio);

                if (isPitch)
                {
                    // Pitch handle x offsets are note fractions too, so they scale by the same
                    // ratio.
                    p.handleInX *= ratio;
                    p.handleOutX *= ratio;
                }
            });
        }

        n.lengthBeats = newLength;
    });
}

void NoteStore::setNoteStartAndLength (int id, double startBeat, double lengthBeats)
{
    editNoteInPlace (id, [&] (NoteData& n)
    {
        const double newStart = sanitiseStart (startBeat);
        const double newLength = sanitiseLength (lengthBeats);
        const double oldStart = n.startBeat;
        const double oldLength = n.lengthBeats;

        if (oldLength > 0.0001 && std::isfinite (oldLength))
        {
            const double ratio = oldLength / newLength;

            forEachPoint (n, [&] (PitchPoint& p, bool isPitch)
            {
                // Each point's beat, oldStart + oldLength * time, is mapped into the new extent.
                // Example: start 0, length 4 and time 0.5 (beat 2), with a new start 1 and length
                // 2, give (2 - 1) / 2 = 0.5. Points that now fall outside clamp to 0 or 1.
                p.time = clamp01 ((oldLength * p.time + oldStart - newStart) / newLength);

                if (isPitch)
                {
                    p.handleInX *= ratio;
                    p.handleOutX *= ratio;
                }
            });
        }

        n.startBeat = newStart;
        n.lengthBeats = newLength;
    });
}

void NoteStore::setNoteVelocity (int id, int velocity)
{
    // Kept in 1..127, since a MIDI note-on with velocity 0 reads as a note-off; release velocity
    // may be 0.
    editNoteInPlace (id, [&] (NoteData& n) { n.velocity = std::clamp (velocity, 1, 127); });
}

void NoteStore::setReleaseVelocity (int id, int velocity)
{
    editNoteInPlace (id, [&] (NoteData& n) { n.releaseVelocity = std::clamp (velocity, 0, 127); });
}

void NoteStore::setNoteColours (int id, uint32_t colourA, uint32_t colourB)
{
    editNoteInPlace (id, [&] (NoteData& n)
    {
        n.colourA = colourA;
        n.colourB = colourB;
        n.hasCustomColour = true;
    });
}

void NoteStore::setNoteGhost (int id, bool ghost)
{
    editNoteInPlace (id, [&] (NoteData& n) { n.ghost = ghost; });
}

void NoteStore::setPitchPoints (int id, const PointList& points)
{
    editNoteInPlace (id, [&] (NoteData& n)
    {
        n.pitchPoints = points;
        // Stored sorted so the segment scans in evaluation see times in order.
        sortPointsByTime (n.pitchPoints);
    });
}

void NoteStore::addPitchPoint (int id, double time, double pitchOffset)
{
    editNoteInPlace (id, [&] (NoteData& n)
    {
        // Time and offset are stored as given, and the sort places the point.
        n.pitchPoints.push_back (PitchPoint { time, pitchOffset });
        sortPointsByTime (n.pitchPoints);
    });
}

void NoteStore::movePitchPoint (int id, int index, double time, double pitchOffset)
{
    editPoint (id, &NoteData::pitchPoints, index, [&] (PointList& points, size_t i)
    {
        // Keeps the point at least 0.001 inside its neighbours, and inside 0..1 at the ends, so
        // the list stays sorted. Example: neighbours at 0.3 and 0.5 with time 0.6 give 0.499.
        const double lower = i > 0 ? points[i - 1].time + 0.001 : 0.0;
        const double upper = i + 1 < points.size() ? points[i + 1].time - 0.001 : 1.0;

        double t;
        // Neighbours closer than 0.002 leave no room: the point takes lower if asked below it,
        // otherwise upper.
        if (lower > upper)
            t = time < lower ? lower : upper;
        else
            t = time < lower ? lower : (time > upper ? upper : time);

        // A NaN time stays where the point was rather than entering the list.
        if (std::isnan (time))
            t = points[i].time;

        points[i].time = t;
        points[i].pitchOffset = pitchOffset;
    });
}

void NoteStore::removePitchPoint (int id, int index)
{
    editPoint (id, &NoteData::pitchPoints, index,
               [] (PointList& points, size_t i) { points.erase (points.begin() + (std::ptrdiff_t) i); });
}

void NoteStore::setPitchPointHandles (int id, int index, double inX, double inY, double outX, double outY)
{
    editPoint (id, &NoteData::pitchPoints, index, [&] (PointList& points, size_t i)
    {
        auto& p = points[i];
        p.handleInX = inX;
        p.handleInY = inY;
        p.handleOutX = outX;
        p.handleOutY = outY;
    });
}

void NoteStore::setPitchPointHandle (int id, int index, bool inHandle, double x, double y)
{
    editPoint (id, &NoteData::pitchPoints, index, [&] (PointList& points, size_t i)
    {
        auto& p = points[i];
        (inHandle ? p.handleInX : p.handleOutX) = x;
        (inHandle ? p.handleInY : p.handleOutY) = y;
    });
}

void NoteStore::setHandlesBroken (int id, int index, bool broken)
{
    editPoint (id, &NoteData::pitchPoints, index,
               [&] (PointList& points, size_t i) { points[i].handlesBroken = broken; });
}

void NoteStore::clearPitchPointHandles (int id, int index)
{
    // These are two separate edits, each taking the lock and each publishing unless inside a
    // Batch.
    setPitchPointHandles (id, index, 0.0, 0.0, 0.0, 0.0);
    setHandlesBroken (id, index, false);
}

void NoteStore::addLanePoint (int id, PointList NoteData::* list, double time, double value)
{
    editNoteInPlace (id, [&] (NoteData& n)
    {
        (n.*list).push_back (PitchPoint { time, clamp01 (value) });
        sortPointsByTime (n.*list);
    });
}

void NoteStore::addPressurePoint (int id, double time, double value) { addLanePoint (id, &NoteData::pressurePoints, time, value); }
void NoteStore::addSlidePoint (int id, double time, double value)    { addLanePoint (id, &NoteData::slidePoints, time, value); }
void NoteStore::addPanPoint (int id, double time, double value)      { addLanePoint (id, &NoteData::panPoints, time, value); }

static void erasePoint (PointList& points, size_t i) { points.erase (points.begin() + (std::ptrdiff_t) i); }

void NoteStore::removePressurePoint (int id, int index) { editPoint (id, &NoteData::pressurePoints, index, erasePoint); }
void NoteStore::removeSlidePoint (int id, int index)    { editPoint (id, &NoteData::slidePoints, index, erasePoint); }
void NoteStore::removePanPoint (int id, int index)      { editPoint (id, &NoteData::panPoints, index, erasePoint); }

void NoteStore::pushBounded (std::deque<ListPtr>& stack, ListPtr list)
{
    stack.push_back (std::move (list));

    // Beyond maxHistory the oldest entries are dropped from the front.
    while (stack.size() > maxHistory)
        stack.pop_front();
}

void NoteStore::pushUndoSnapshot()
{
    pushUndoSnapshotWithSerial();
}

void NoteStore::undo()
{
    std::lock_guard<std::mutex> lock (mutex);

    if (undoStack.empty())
        return;

    // The current list moves onto the redo stack and the newest snapshot becomes current. Its
    // serial moves with it, so serials stay paired with their lists across undo and redo.
    pushBounded (redoStack, std::move (notes));
    notes = std::move (undoStack.back());
    undoStack.pop_back();
    pushSerial (redoSerials, undoSerials.back(), redoStack.size());
    undoSerials.pop_back();
    markChanged();
}

void NoteStore::redo()
{
    std::lock_guard<std::mutex> lock (mutex);

    if (redoStack.empty())
        return;

    // The mirror of undo, moving one list and its serial back the other way.
    pushBounded (undoStack, std::move (notes));
    notes = std::move (redoStack.back());
    redoStack.pop_back();
    pushSerial (undoSerials, redoSerials.back(), undoStack.size());
    redoSerials.pop_back();
    markChanged();
}

bool NoteStore::canUndo() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return ! undoStack.empty();
}

bool NoteStore::canRedo() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return ! redoStack.empty();
}

//==============================================================================
void NoteStore::pushSerial (std::deque<int>& serials, int serial, size_t stackSize)
{
    // Serials run parallel to a stack: the serial at index i names the list at index i of that
    // stack.
    serials.push_back (serial);

    // The stack has just dropped its oldest entries the same way.
    while (serials.size() > stackSize)
        serials.pop_front();
}

int NoteStore::pushUndoSnapshotWithSerial()
{
    // The snapshot shares the list: the next edit copies the pointers, and
    // only the notes it changes. Taken as one step under the lock, so the
    // serial is surely this push's.
    std::lock_guard<std::mutex> lock (mutex);
    pushBounded (undoStack, notes);
    // A new snapshot starts a new branch, so everything that could be redone is dropped along with
    // its serials.
    redoStack.clear();
    // Serials only grow, so a serial keeps naming one snapshot even after older ones are dropped.
    const int serial = nextUndoSerial++;
    pushSerial (undoSerials, serial, undoStack.size());
    redoSerials.clear();
    return serial;
}

int NoteStore::getNewestUndoSerial() const
{
    std::lock_guard<std::mutex> lock (mutex);
    // -1 when there is no snapshot.
    return undoSerials.empty() ? -1 : undoSerials.back();
}

bool NoteStore::restoreNoteFromSnapshot (int serial, int noteId)
{
    // Puts back one note as it was in the snapshot with this serial, sharing that note's pointer.
    // Returns false when the serial has left the undo stack (trimmed away or undone), or when the
    // note is missing from the snapshot or the current list.
    std::lock_guard<std::mutex> lock (mutex);

    const auto entry = std::find (undoSerials.begin(), undoSerials.end(), serial);

    if (entry == undoSerials.end())
        return false;

    // The serial's position indexes the stack directly, by the pairing that pushSerial keeps.
    const auto& snapshot = *undoStack[(size_t) std::distance (undoSerials.begin(), entry)];
    const auto old = std::find_if (snapshot.begin(), snapshot.end(), [noteId] (const NotePtr& n) { return n->id == noteId; });
    const int current = findIndex (noteId);

    if (old == snapshot.end() || current < 0)
        return false;

    mutableNotes()[(size_t) current] = *old;
    markChanged();
    return true;
}
