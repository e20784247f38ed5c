#include "NoteStore.h"

#include <algorithm>
#include <cmath>

namespace
{
double sanitiseLength (double lengthBeats) noexcept
{
    return (std::isfinite (lengthBeats) && lengthBeats > 0.25) ? lengthBeats : 0.25;
}

double sanitiseStart (double startBeat) noexcept
{
    return startBeat > 0.0 ? startBeat : 0.0;
}

void giveDefaultLanes (NoteData& note)
{
    for (auto* lane : { &note.pressurePoints, &note.slidePoints, &note.panPoints })
        if (lane->empty())
            *lane = { PitchPoint { 0.0, 0.0 }, PitchPoint { 1.0, 0.0 } };
}

template <typename Fn>
void forEachPoint (NoteData& note, Fn&& fn)
{
    for (auto* list : { &note.pitchPoints, &note.pressurePoints, &note.slidePoints, &note.panPoints })
        for (auto& p : *list)
            fn (p, list == &note.pitchPoints);
}

// The pitch at a cut, from straight lines between points (handles ignored).
double straightPitchAt (const PointList& points, double c)
{
    if (points.empty())
        return 0.0;

    const auto& first = points.front();

    if (c <= first.time)
        return first.time < 0.0001 ? first.pitchOffset : first.pitchOffset * (c / first.time);

    if (c >= points.back().time)
        return points.back().pitchOffset;

    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        const auto& a = points[i];
        const auto& b = points[i + 1];

        if (a.time <= c && c <= b.time)
        {
            const double w = b.time - a.time;
            return w < 0.0001 ? a.pitchOffset : a.pitchOffset + (b.pitchOffset - a.pitchOffset) * ((c - a.time) / w);
        }
    }

    return 0.0;
}
} // namespace

NoteData* NoteStore::find (int id)
{
    auto it = std::find_if (notes.begin(), notes.end(), [id] (const NoteData& n) { return n.id == id; });
    return it != notes.end() ? &*it : nullptr;
}

template <typename Fn>
void NoteStore::editNote (int id, Fn&& fn)
{
    std::lock_guard<std::mutex> lock (mutex);

    if (auto* note = find (id))
    {
        fn (*note);
        markChanged();
    }
}

template <typename Fn>
void NoteStore::editPoint (int id, PointList NoteData::* list, int index, Fn&& fn)
{
    std::lock_guard<std::mutex> lock (mutex);

    if (auto* note = find (id))
    {
        auto& points = note->*list;

        if (index >= 0 && index < (int) points.size())
        {
            fn (points, (size_t) index);
            markChanged();
        }
    }
}

int NoteStore::addNote (NoteData note)
{
    std::lock_guard<std::mutex> lock (mutex);
    note.id = nextId++;
    giveDefaultLanes (note);
    notes.push_back (std::move (note));
    markChanged();
    return notes.back().id;
}

int NoteStore::createNote (int noteNumber, double startBeat, double lengthBeats)
{
    NoteData note;
    note.noteNumber = noteNumber;
    note.startBeat = startBeat;
    note.lengthBeats = lengthBeats;
    return addNote (std::move (note));
}

void NoteStore::deleteNote (int id)
{
    std::lock_guard<std::mutex> lock (mutex);
    const auto before = notes.size();
    std::erase_if (notes, [id] (const NoteData& n) { return n.id == id; });

    if (notes.size() != before)
        markChanged();
}

void NoteStore::clearNotes()
{
    std::lock_guard<std::mutex> lock (mutex);
    notes.clear();
    markChanged();
}

NoteList NoteStore::getNotesCopy() const
{
    std::lock_guard<std::mutex> lock (mutex);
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
    auto it = std::find_if (notes.begin(), notes.end(), [id] (const NoteData& n) { return n.id == id; });

    if (it == notes.end())
        return { -1, -1 };

    const double a = it->startBeat;
    const double len = it->lengthBeats;

    if (! (beat > a + 0.01 && beat < a + len - 0.01))
        return { -1, -1 };

    const double c = (beat - a) / len;
    const double p = straightPitchAt (it->pitchPoints, c);

    NoteData first, second;
    first.noteNumber = second.noteNumber = it->noteNumber;
    first.ghost = second.ghost = it->ghost;
    first.startBeat = a;
    first.lengthBeats = beat - a;
    second.startBeat = beat;
    second.lengthBeats = a + len - beat;
    first.id = nextId;
    second.id = nextId + 1;
    nextId += 2;

    for (auto pt : it->pitchPoints)
    {
        if (pt.time < c - 0.001)
        {
            pt.time = pt.time / c;
            pt.handleInX /= c;
            pt.handleOutX /= c;
            first.pitchPoints.push_back (pt);
        }
        else if (pt.time > c + 0.001)
        {
            pt.time = (pt.time - c) / (1.0 - c);
            pt.handleInX /= (1.0 - c);
            pt.handleOutX /= (1.0 - c);
            second.pitchPoints.push_back (pt);
        }
    }

    if (! it->pitchPoints.empty())
    {
        std::erase_if (first.pitchPoints, [] (const PitchPoint& pt) { return pt.time >= 0.999; });
        first.pitchPoints.push_back (PitchPoint { 1.0, p });
        std::erase_if (second.pitchPoints, [] (const PitchPoint& pt) { return pt.time <= 0.001; });
        second.pitchPoints.insert (second.pitchPoints.begin(), PitchPoint { 0.0, p });
        sortPointsByTime (first.pitchPoints);
        sortPointsByTime (second.pitchPoints);
    }

    notes.erase (it);
    notes.push_back (std::move (first));
    notes.push_back (std::move (second));
    markChanged();
    return { notes[notes.size() - 2].id, notes.back().id };
}

void NoteStore::setNotePitchAndStart (int id, int noteNumber, double startBeat)
{
    editNote (id, [&] (NoteData& n)
    {
        n.noteNumber = std::clamp (noteNumber, 0, 127);
        n.startBeat = sanitiseStart (startBeat);
    });
}

void NoteStore::setNoteLength (int id, double lengthBeats)
{
    editNote (id, [&] (NoteData& n)
    {
        const double newLength = sanitiseLength (lengthBeats);
        const double oldLength = n.lengthBeats;

        if (oldLength > 0.0001 && std::isfinite (oldLength))
        {
            const double ratio = oldLength / newLength;

            forEachPoint (n, [&] (PitchPoint& p, bool isPitch)
            {
                p.time = clamp01 (p.time * ratio);

                if (isPitch)
                {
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
    editNote (id, [&] (NoteData& n)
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
    editNote (id, [&] (NoteData& n) { n.velocity = std::clamp (velocity, 1, 127); });
}

void NoteStore::setReleaseVelocity (int id, int velocity)
{
    editNote (id, [&] (NoteData& n) { n.releaseVelocity = std::clamp (velocity, 0, 127); });
}

void NoteStore::setNoteColours (int id, uint32_t colourA, uint32_t colourB)
{
    editNote (id, [&] (NoteData& n)
    {
        n.colourA = colourA;
        n.colourB = colourB;
        n.hasCustomColour = true;
    });
}

void NoteStore::setNoteGhost (int id, bool ghost)
{
    editNote (id, [&] (NoteData& n) { n.ghost = ghost; });
}

void NoteStore::setPitchPoints (int id, const PointList& points)
{
    editNote (id, [&] (NoteData& n)
    {
        n.pitchPoints = points;
        sortPointsByTime (n.pitchPoints);
    });
}

void NoteStore::addPitchPoint (int id, double time, double pitchOffset)
{
    editNote (id, [&] (NoteData& n)
    {
        n.pitchPoints.push_back (PitchPoint { time, pitchOffset });
        sortPointsByTime (n.pitchPoints);
    });
}

void NoteStore::movePitchPoint (int id, int index, double time, double pitchOffset)
{
    editPoint (id, &NoteData::pitchPoints, index, [&] (PointList& points, size_t i)
    {
        const double lower = i > 0 ? points[i - 1].time + 0.001 : 0.0;
        const double upper = i + 1 < points.size() ? points[i + 1].time - 0.001 : 1.0;

        double t;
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
    setPitchPointHandles (id, index, 0.0, 0.0, 0.0, 0.0);
    setHandlesBroken (id, index, false);
}

void NoteStore::addLanePoint (int id, PointList NoteData::* list, double time, double value)
{
    editNote (id, [&] (NoteData& n)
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

void NoteStore::pushBounded (std::deque<NoteList>& stack, NoteList list)
{
    stack.push_back (std::move (list));

    while (stack.size() > maxHistory)
        stack.pop_front();
}

void NoteStore::pushUndoSnapshot()
{
    std::lock_guard<std::mutex> lock (mutex);
    pushBounded (undoStack, notes);
    redoStack.clear();
    pushSerial (undoSerials, nextUndoSerial++, undoStack.size());
    redoSerials.clear();
}

void NoteStore::undo()
{
    std::lock_guard<std::mutex> lock (mutex);

    if (undoStack.empty())
        return;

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

bool NoteStore::refreshAudioSnapshot() noexcept
{
    if (! changed.load (std::memory_order_acquire))
        return false;

    std::unique_lock<std::mutex> lock (mutex, std::try_to_lock);

    if (! lock.owns_lock())
        return false;

    // Element-wise assignment reuses the snapshot's capacity after the first copies.
    audioSnapshot = notes;
    changed.store (false, std::memory_order_release);
    return true;
}

//==============================================================================
void NoteStore::pushSerial (std::deque<int>& serials, int serial, size_t stackSize)
{
    serials.push_back (serial);

    // The stack has just dropped its oldest entries the same way.
    while (serials.size() > stackSize)
        serials.pop_front();
}

int NoteStore::pushUndoSnapshotWithSerial()
{
    // Taken as one step under the lock, so the serial is surely this push's.
    std::lock_guard<std::mutex> lock (mutex);
    pushBounded (undoStack, notes);
    redoStack.clear();
    const int serial = nextUndoSerial++;
    pushSerial (undoSerials, serial, undoStack.size());
    redoSerials.clear();
    return serial;
}

int NoteStore::getNewestUndoSerial() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return undoSerials.empty() ? -1 : undoSerials.back();
}

bool NoteStore::restoreNoteFromSnapshot (int serial, int noteId)
{
    std::lock_guard<std::mutex> lock (mutex);

    const auto entry = std::find (undoSerials.begin(), undoSerials.end(), serial);

    if (entry == undoSerials.end())
        return false;

    const auto& snapshot = undoStack[(size_t) std::distance (undoSerials.begin(), entry)];
    const auto old = std::find_if (snapshot.begin(), snapshot.end(), [noteId] (const NoteData& n) { return n.id == noteId; });
    auto* current = find (noteId);

    if (old == snapshot.end() || current == nullptr)
        return false;

    *current = *old;
    markChanged();
    return true;
}
