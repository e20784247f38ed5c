// Pencil tool: drawing, moving, copying and resizing notes, the segment drag
// and the hold, and the helpers the point gestures share.
#include "PianoRollEditor.h"

#include "core/NoteStore.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int auditionChannel = 16;

bool isUsableLength (double length) noexcept
{
    return length > 0.0 && std::isfinite (length);
}
} // namespace

//==============================================================================
double PianoRollEditor::gridStepBeats() const
{
    const float ppb = getPixelsPerBeat();
    return ppb > 50.0f ? 0.25 : (ppb >= 15.0f ? 1.0 : 4.0);
}

double PianoRollEditor::gridRoundBeat (double beat) const
{
    if (! std::isfinite (beat))
        return 0.0;

    const double step = gridStepBeats();
    return std::round (beat / step) * step; // halves away from zero, no floor at 0
}

double PianoRollEditor::fractionOfNote (const NoteData& note, double beat) const
{
    // A zero-length note (possible in loaded files) has no extent to divide by.
    if (! isUsableLength (note.lengthBeats))
        return 0.0;

    const double t = (beat - note.startBeat) / note.lengthBeats;
    return std::isfinite (t) ? t : 0.0;
}

double PianoRollEditor::relativeTimeInNote (const NoteData& note, float x) const
{
    return fractionOfNote (note, note.startBeat + beatOffsetInNote (note, x));
}

double PianoRollEditor::beatOffsetInNote (const NoteData& note, float x) const
{
    return (double) (x - beatToX (note.startBeat)) / (double) getPixelsPerBeat();
}

float PianoRollEditor::rowCentreY (int pitch) const
{
    return pitchToY (pitch) + getRowHeight() * 0.5f;
}

bool PianoRollEditor::isInEditGrid (float x, float y) const
{
    return x >= 40.0f && y >= 20.0f && y < getGridArea().getBottom();
}

juce::Rectangle<float> PianoRollEditor::getEndHandleBounds (const NoteData& note) const
{
    const float side = juce::jmin (20.0f, getRowHeight() - 2.0f);

    if (! (side > 0.0f))
        return {};

    const float left = noteX (note) + noteWidth (note) + 6.0f;
    const float centreY = rowCentreY (note.noteNumber)
                        + semitonesToPixels (pitchAt (note, note.startBeat + note.lengthBeats));
    return { left, centreY - side * 0.5f, side, side };
}

// Starts moving a note from a press at (x, y).
void PianoRollEditor::beginNoteMove (const NoteData& note, float x, float y)
{
    movingNote = true;
    moveNoteId = note.id;
    moveOrigPitch = note.noteNumber;
    moveOrigStart = note.startBeat;
    moveStartX = x;
    moveStartY = y;
    setMouseCursor (handCursor);
}

void PianoRollEditor::rememberNoteLength (const NoteData& note)
{
    // A zero length would make every note drawn next invisible.
    if (isUsableLength (note.lengthBeats))
        lastNoteLength = note.lengthBeats;
}

void PianoRollEditor::setPointTargets (int noteId, const std::map<int, std::pair<double, double>>& targets)
{
    if (noteStore == nullptr || targets.empty())
        return;

    const auto notes = noteStore->getNotesCopy();
    const auto note = std::find_if (notes.begin(), notes.end(), [noteId] (const NoteData& n) { return n.id == noteId; });

    if (note == notes.end())
        return;

    auto points = note->pitchPoints;
    const int count = (int) points.size();

    for (const auto& [index, target] : targets)
    {
        if (index < 0 || index >= count)
            continue;

        if (std::isfinite (target.first))
            points[(size_t) index].time = target.first;

        if (std::isfinite (target.second))
            points[(size_t) index].pitchOffset = target.second;
    }

    // Every target is in place before any is clamped, so a moved point is kept
    // between where its neighbours end up, never pinned by where they were.
    for (const auto& entry : targets)
    {
        const int i = entry.first;

        if (i < 0 || i >= count)
            continue;

        const double lower = i == 0 ? 0.0 : points[(size_t) i - 1].time + 0.001;
        const double upper = i == count - 1 ? 1.0 : points[(size_t) i + 1].time - 0.001;
        double& t = points[(size_t) i].time;

        if (lower <= upper)
            t = juce::jlimit (lower, upper, t);
        else
            t = t < lower ? lower : upper;
    }

    noteStore->setPitchPoints (noteId, points);
}

//==============================================================================
void PianoRollEditor::auditionDrawStart (int noteNumber, int velocity)
{
    if (! previewMidi)
        return;

    if (drawAuditionNote >= 0)
        previewMidi (juce::MidiMessage::noteOff (auditionChannel, drawAuditionNote, (juce::uint8) 0));

    drawAuditionNote = noteNumber;
    previewMidi (juce::MidiMessage::pitchWheel (auditionChannel, 8192));
    previewMidi (juce::MidiMessage::noteOn (auditionChannel, noteNumber, (juce::uint8) velocity));
}

void PianoRollEditor::auditionDrawStop()
{
    if (drawAuditionNote < 0)
        return;

    if (previewMidi != nullptr)
        previewMidi (juce::MidiMessage::noteOff (auditionChannel, drawAuditionNote, (juce::uint8) 0));

    drawAuditionNote = -1;
}

//==============================================================================
void PianoRollEditor::pencilPress (const juce::MouseEvent& e)
{
    const float x = e.position.x, y = e.position.y;

    // The second press of a double-click belongs to mouseDoubleClick.
    if (noteStore == nullptr || currentTool != 0 || activeLane != 0 || ! e.mods.isLeftButtonDown()
        || e.getNumberOfClicks() > 1 || ! isInEditGrid (x, y))
        return;

    refreshNotesFromStore();

    if (pencilNotePress (e))
        return;

    if (e.mods.isCtrlDown())
    {
        // The router's box selection takes the drag and the release from here.
        if (! e.mods.isShiftDown())
            selectedNoteIds.clear();

        boxSelecting = true;
        boxStartX = boxEndX = x;
        boxStartY = boxEndY = y;
        setMouseCursor (selectCursor);
        repaint();
        return;
    }

    currentNoteId = -1;
    selectedPoints.clear();

    const int pitch = yToPitch (y);
    double beat = xToBeat (x);

    if (! e.mods.isAltDown())
        beat = gridRoundBeat (beat);

    beat = juce::jmax (0.0, beat);

    if (isNoteAt (pitch, beat))
    {
        repaint();
        return;
    }

    noteStore->pushUndoSnapshot();
    const int id = noteStore->createNote (pitch, beat, lastNoteLength);
    currentNoteId = id;
    selectedNoteIds = { id };
    selectedPoints.clear();
    drawingNote = true;
    auditionDrawStart (pitch, 80);

    refreshNotesFromStore();
    repaint();
}

void PianoRollEditor::rebuildResizeOrigins (int noteId, bool withStarts)
{
    resizeOrigLengths.clear();
    resizeOrigStarts.clear();

    std::set<int> ids (selectedNoteIds);
    ids.insert (noteId);

    if (currentNoteId >= 0)
        ids.insert (currentNoteId);

    for (const int id : ids)
    {
        if (const auto* note = findCachedNote (id))
        {
            resizeOrigLengths[id] = note->lengthBeats;

            if (withStarts)
                resizeOrigStarts[id] = note->startBeat;
        }
    }
}

bool PianoRollEditor::pencilNotePress (const juce::MouseEvent& e)
{
    const float x = e.position.x, y = e.position.y;

    if (currentNoteId >= 0)
    {
        if (const auto* current = findCachedNote (currentNoteId);
            current != nullptr && getEndHandleBounds (*current).contains (x, y))
        {
            endHandleNoteId = currentNoteId;
            endHandlePressX = x;
            endHandlePressY = y;
            setMouseCursor (juce::MouseCursor::DraggingHandCursor);
            repaint();
            return true;
        }
    }

    if (const int startId = hitTestNoteStart (x, y); startId >= 0)
    {
        noteStore->pushUndoSnapshot();
        resizingNote = true;
        resizeFromStart = true;
        resizeNoteId = startId;
        currentNoteId = startId;
        rebuildResizeOrigins (startId, true);
        repaint();
        return true;
    }

    const int id = hitTestNote (x, y);
    const auto* found = findCachedNote (id);

    if (found == nullptr)
        return false;

    const NoteData note = *found;

    if (e.mods.isShiftDown())
        pencilShiftNotePress (e, note);
    else
        pencilPlainNotePress (e, note);

    repaint();
    return true;
}

void PianoRollEditor::pencilPlainNotePress (const juce::MouseEvent& e, const NoteData& note)
{
    const float x = e.position.x, y = e.position.y;

    if (selectedNoteIds.count (note.id) == 0)
        selectedNoteIds = { note.id };

    currentNoteId = note.id;
    rememberNoteLength (note);

    // A click past the curve's last point resizes the end of a curved note.
    if (! note.pitchPoints.empty())
    {
        double last = 0.0;

        for (const auto& p : note.pitchPoints)
            if (std::isfinite (p.time))
                last = juce::jmax (last, p.time);

        if (relativeTimeInNote (note, x) > last + 0.02 && last < 0.95)
        {
            noteStore->pushUndoSnapshot();
            resizingNote = true;
            resizeFromStart = false;
            resizeNoteId = note.id;
            rebuildResizeOrigins (note.id, false);
            return;
        }
    }

    beginNoteMove (note, x, y);

    const bool armHold = note.pitchPoints.size() >= 2;

    if (armHold)
    {
        const auto& points = note.pitchPoints;
        const double r = juce::jlimit (0.0, 1.0, relativeTimeInNote (note, x));
        int c = 0;

        for (size_t k = 0; k + 1 < points.size(); ++k)
        {
            if (points[k].time <= r && r <= points[k + 1].time)
            {
                c = (int) k;
                break;
            }
        }

        holdNoteId = note.id;
        holdStartX = x;
        holdStartY = y;
        holdStartMs = juce::Time::getMillisecondCounter();
        holdPending = true;
        holdSegmentStart = c;
        holdSegmentEnd = c + 1;
        holdPitchStart = points[(size_t) c].pitchOffset;
        holdPitchEnd = points[(size_t) c + 1].pitchOffset;
        holdTimeStart = points[(size_t) c].time;
        holdTimeEnd = points[(size_t) c + 1].time;
        holdNoteStart = note.startBeat;
        holdNoteLength = note.lengthBeats;
        holdPointBeats.clear();

        for (const auto& p : points)
            holdPointBeats.emplace_back (note.startBeat + p.time * note.lengthBeats, p.pitchOffset);

        setMouseCursor (juce::MouseCursor::CrosshairCursor);
    }

    moveOrigins.clear();

    for (const int id : selectedNoteIds)
        if (const auto* selected = findCachedNote (id))
            moveOrigins[id] = { selected->noteNumber, selected->startBeat };

    // The hold's time-out undoes exactly this entry, so it keeps its serial.
    if (armHold)
        holdUndoSerial = noteStore->pushUndoSnapshotWithSerial();
    else
        noteStore->pushUndoSnapshot();
}

void PianoRollEditor::pencilShiftNotePress (const juce::MouseEvent& e, const NoteData& note)
{
    const float x = e.position.x, y = e.position.y;

    // A Shift-click on the lone current note places a point there on release,
    // unless the press turns into a copy drag.
    if (note.id == currentNoteId && selectedNoteIds.size() <= 1)
    {
        double r = juce::jlimit (0.0, 1.0, relativeTimeInNote (note, x));

        if (! e.mods.isAltDown())
            r = juce::jlimit (0.0, 1.0, fractionOfNote (note, gridRoundBeat (note.startBeat + r * note.lengthBeats)));

        pendingPointAdd = true;
        pendingPointNoteId = note.id;
        pendingPointTime = r;
        pendingPointValue = e.mods.isCtrlDown() ? pixelsToSemitones (y - rowCentreY (note.noteNumber))
                                                : pitchAt (note, note.startBeat + r * note.lengthBeats);
    }

    if (selectedNoteIds.count (note.id) == 0)
        selectedNoteIds = { note.id };

    currentNoteId = note.id;

    beginNoteMove (note, x, y);

    copyDragArmed = true;
    copyDragNoteId = note.id;
    copyDragOrigins.clear();

    for (const int id : selectedNoteIds)
        if (const auto* selected = findCachedNote (id))
            copyDragOrigins[id] = { selected->noteNumber, selected->startBeat };
}

//==============================================================================
void PianoRollEditor::dragEndHandle (const juce::MouseEvent& e)
{
    if (std::hypot (e.position.x - endHandlePressX, e.position.y - endHandlePressY) <= 4.0f)
        return;

    noteStore->pushUndoSnapshot();
    resizingNote = true;
    resizeFromStart = false;
    resizeNoteId = endHandleNoteId;
    rebuildResizeOrigins (endHandleNoteId, false);
    endHandleNoteId = -1;
}

void PianoRollEditor::dragResize (const juce::MouseEvent& e)
{
    setMouseCursor (handCursor);

    const auto* resized = findCachedNote (resizeNoteId);

    if (resized == nullptr)
        return;

    const bool noSnap = e.mods.isAltDown();
    double beat = xToBeat (e.position.x);

    if (! noSnap)
        beat = gridRoundBeat (beat);

    if (! resizeFromStart)
    {
        const double start = resized->startBeat;
        const auto origEntry = resizeOrigLengths.find (resizeNoteId);
        const double orig = origEntry != resizeOrigLengths.end() ? origEntry->second : resized->lengthBeats;
        double len = beat - start;

        if (! noSnap)
            len = gridRoundBeat (len);

        len = juce::jmax (0.25, len);

        // Every affected note changes by the same amount.
        for (const auto& [id, length0] : resizeOrigLengths)
            noteStore->setNoteLength (id, juce::jmax (0.25, length0 + len - orig));
    }
    else
    {
        const auto lengthOf = [this] (int id)
        {
            const auto it = resizeOrigLengths.find (id);
            return it != resizeOrigLengths.end() ? it->second : 0.25;
        };

        const auto startEntry = resizeOrigStarts.find (resizeNoteId);
        const double start0 = startEntry != resizeOrigStarts.end() ? startEntry->second : 0.0;
        const double len0 = lengthOf (resizeNoteId);
        const double newStart = beat < 0.0 ? 0.0 : juce::jmin (beat, start0 + len0 - 0.25);
        const double delta = newStart - start0;

        // Each note's end stays where it was.
        for (const auto& [id, s0] : resizeOrigStarts)
        {
            const double s = juce::jmax (0.0, s0 + delta);
            noteStore->setNoteStartAndLength (id, s, juce::jmax (0.25, s0 + lengthOf (id) - s));
        }
    }

    refreshNotesFromStore();
}

void PianoRollEditor::makeDragCopies()
{
    NoteStore::Batch batch (*noteStore);
    noteStore->pushUndoSnapshot();
    copyIdMap.clear();

    const auto sources = noteCache;
    std::set<int> copies;

    for (const auto& note : sources)
    {
        if (selectedNoteIds.count (note.id) == 0)
            continue;

        const int copyId = noteStore->addNote (note);
        copyIdMap[note.id] = copyId;
        copies.insert (copyId);

        if (note.id == copyDragNoteId)
            moveNoteId = currentNoteId = copyId;
    }

    selectedNoteIds = copies;
    copyDragArmed = false;
    copyDragDone = true;
    pendingPointAdd = false;
    pendingPointNoteId = -1;
    refreshNotesFromStore();
}

void PianoRollEditor::dragMove (const juce::MouseEvent& e)
{
    setMouseCursor (handCursor);

    const float x = e.position.x, y = e.position.y;

    // Moving before the time-out cancels the hold; an armed hold that has not
    // lifted drags the curve's segment instead of the note.
    holdPending = false;

    if (holdNoteId >= 0)
    {
        dragSegment (x, y);
        return;
    }

    const float dx = x - moveStartX, dy = y - moveStartY;

    if (copyDragArmed)
    {
        if (std::hypot (dx, dy) < 5.0f)
            return;

        makeDragCopies();
    }

    const float ppb = getPixelsPerBeat(), rowH = getRowHeight();
    double beatDelta = (double) (dx / ppb);
    const int semitones = (int) std::round (dy / rowH);

    // The dragged note lands on the grid; the others keep their offsets to it.
    if (! e.mods.isAltDown())
        beatDelta = gridRoundBeat (moveOrigStart + beatDelta) - moveOrigStart;

    // Every moved note reaches playback at once, for the cost of one copy.
    NoteStore::Batch batch (*noteStore);

    const auto moveTo = [this, semitones, beatDelta] (int id, const std::pair<int, double>& origin)
    {
        noteStore->setNotePitchAndStart (id, juce::jlimit (0, 127, origin.first - semitones),
                                         juce::jmax (0.0, origin.second + beatDelta));
    };

    if (copyDragDone && ! copyIdMap.empty())
    {
        for (const auto& [source, copy] : copyIdMap)
            if (const auto origin = copyDragOrigins.find (source); origin != copyDragOrigins.end())
                moveTo (copy, origin->second);

        autoScrollNearEdges (x, y);
        refreshNotesFromStore();
        return;
    }

    if (selectedNoteIds.size() >= 2 && ! moveOrigins.empty())
    {
        for (const int id : selectedNoteIds)
            if (const auto origin = moveOrigins.find (id); origin != moveOrigins.end())
                moveTo (id, origin->second);
    }
    else
    {
        const int pitch = juce::jlimit (0, 127, moveOrigPitch - semitones);
        moveTo (moveNoteId, { moveOrigPitch, moveOrigStart });

        if (selectedNoteIds.size() <= 1 && pitch != drawAuditionNote)
            auditionDrawStart (pitch, 80);
    }

    // Shift the anchor with the view so the note stays under the mouse.
    const float oldScrollX = scrollX, oldScrollY = scrollY;
    autoScrollNearEdges (x, y);
    moveStartX -= ppb * (scrollX - oldScrollX);
    moveStartY -= rowH * (scrollY - oldScrollY);

    refreshNotesFromStore();
}

void PianoRollEditor::dragSegment (float x, float y)
{
    refreshNotesFromStore();

    const double semitones = std::round (-(double) (y - holdStartY) / (double) getRowHeight());
    const double beats = gridRoundBeat ((double) (x - holdStartX) / (double) getPixelsPerBeat());

    const double a = juce::jmax (0.0, holdNoteStart + holdNoteLength * holdTimeStart + beats);
    const double b = juce::jmax (0.0, holdNoteStart + holdNoteLength * holdTimeEnd + beats);
    double lo = juce::jmin (a, b, holdNoteStart);
    double hi = juce::jmax (a, b, holdNoteStart + holdNoteLength);

    for (int i = 0; i < (int) holdPointBeats.size(); ++i)
    {
        if (i != holdSegmentStart && i != holdSegmentEnd)
        {
            lo = juce::jmin (lo, holdPointBeats[(size_t) i].first);
            hi = juce::jmax (hi, holdPointBeats[(size_t) i].first);
        }
    }

    const double newLength = juce::jmax (0.25, hi - lo);
    noteStore->setNoteStartAndLength (holdNoteId, lo, newLength);

    std::map<int, std::pair<double, double>> targets;

    for (int i = 0; i < (int) holdPointBeats.size(); ++i)
    {
        double beat = holdPointBeats[(size_t) i].first;
        double value = holdPointBeats[(size_t) i].second;

        if (i == holdSegmentStart)
        {
            beat = a;
            value = holdPitchStart + semitones;
        }
        else if (i == holdSegmentEnd)
        {
            beat = b;
            value = holdPitchEnd + semitones;
        }

        targets[i] = { juce::jlimit (0.0, 1.0, (beat - lo) / newLength), value };
    }

    setPointTargets (holdNoteId, targets);
    refreshNotesFromStore();
}

//==============================================================================
void PianoRollEditor::releasePencilGestures (const juce::MouseEvent& e)
{
    const float x = e.position.x, y = e.position.y;

    auditionDrawStop();

    // A click on the end handle adds a one-step note there, even over another note.
    if (endHandleNoteId >= 0 && std::hypot (x - endHandlePressX, y - endHandlePressY) < 4.0f)
    {
        const int pitch = yToPitch (y);
        double beat = xToBeat (x);

        if (! e.mods.isAltDown())
            beat = gridRoundBeat (beat);

        noteStore->pushUndoSnapshot();
        const int id = noteStore->createNote (pitch, juce::jmax (0.0, beat), gridStepBeats());

        if (id >= 0)
        {
            currentNoteId = id;
            selectedNoteIds = { id };
        }
    }

    if (resizingNote && resizeNoteId >= 0)
    {
        refreshNotesFromStore();

        if (const auto* found = findCachedNote (resizeNoteId))
        {
            const NoteData note = *found;
            rememberNoteLength (note);

            // The curve keeps a point on the note's new end.
            if (! note.pitchPoints.empty() && std::abs (note.pitchPoints.back().time - 1.0) > 0.01)
                noteStore->addPitchPoint (note.id, 1.0, pitchAt (note, note.startBeat + note.lengthBeats));
        }

        resizeOrigLengths.clear();
        resizeOrigStarts.clear();
    }

    const bool restoreCursor = movingNote || resizingNote || endHandleNoteId >= 0; // the end handle's grab too

    movingNote = false;
    moveNoteId = -1;
    resizingNote = false;
    resizeFromStart = false;
    resizeNoteId = -1;
    holdPending = false;
    holdNoteId = holdSegmentStart = holdSegmentEnd = -1;
    holdUndoSerial = -1;
    copyDragArmed = copyDragDone = false;
    copyDragNoteId = -1;
    copyIdMap.clear();
    copyDragOrigins.clear();
    endHandleNoteId = -1;
    drawingNote = false;

    if (restoreCursor)
        setMouseCursor (getCursorForTool());

    refreshNotesFromStore();
    repaint();
}
