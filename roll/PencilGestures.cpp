// Pencil tool: drawing, moving, copying and resizing notes, the segment drag
// and the hold, and the helpers the point gestures share.
#include "PianoRollEditor.h"

#include "core/NoteStore.h"

#include <algorithm>
#include <cmath>

namespace
{
// Every audition message the pencil sends through previewMidi uses this MIDI channel.
constexpr int auditionChannel = 16;

bool isUsableLength (double length) noexcept
{
    // Rejects zero, negative, NaN and infinite lengths.
    return length > 0.0 && std::isfinite (length);
}
} // namespace

//==============================================================================
double PianoRollEditor::gridStepBeats() const
{
    const float ppb = getPixelsPerBeat();
    // The step grows coarser as the view zooms out. Above 50 pixels per beat it is 0.25 beat, from
    // 15 to 50 it is one beat, and below 15 it is four beats.
    return ppb > 50.0f ? 0.25 : (ppb >= 15.0f ? 1.0 : 4.0);
}

double PianoRollEditor::gridRoundBeat (double beat) const
{
    if (! std::isfinite (beat))
        return 0.0;

    const double step = gridStepBeats();
    // For example, with a 0.25 step, beat 1.13 gives 4.52 steps, which rounds to 5, so the result
    // is 1.25.
    return std::round (beat / step) * step; // halves away from zero, no floor at 0
}

double PianoRollEditor::fractionOfNote (const NoteData& note, double beat) const
{
    // A zero-length note (possible in loaded files) has no extent to divide by.
    if (! isUsableLength (note.lengthBeats))
        return 0.0;

    // For a note at beat 2 of length 4, beat 3 gives 0.25. The result is not clamped, so beats
    // outside the note give values below 0 or above 1.
    const double t = (beat - note.startBeat) / note.lengthBeats;
    return std::isfinite (t) ? t : 0.0;
}

double PianoRollEditor::relativeTimeInNote (const NoteData& note, float x) const
{
    // Converts x to a beat offset from the note's start, then to a fraction of the note's length.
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
    // Excludes a 40-pixel strip at the left, a 20-pixel strip at the top, and everything from the
    // grid area's bottom down.
    return x >= 40.0f && y >= 20.0f && y < getGridArea().getBottom();
}

juce::Rectangle<float> PianoRollEditor::getEndHandleBounds (const NoteData& note) const
{
    // The handle is a square of up to 20 pixels. In short rows it shrinks to two pixels less than
    // the row height, and rows of 2 pixels or less get no handle.
    const float side = juce::jmin (20.0f, getRowHeight() - 2.0f);

    if (! (side > 0.0f))
        return {};

    // Sits 6 pixels past the note's right edge, shifted by the curve's pitch at the note's end so
    // the handle follows a bent tail.
    const float left = noteX (note) + noteWidth (note) + 6.0f;
    const float centreY = rowCentreY (note.noteNumber)
                        + semitonesToPixels (pitchAt (note, note.startBeat + note.lengthBeats));
    return { left, centreY - side * 0.5f, side, side };
}

// Starts moving a note from a press at (x, y).
void PianoRollEditor::beginNoteMove (const NoteData& note, float x, float y)
{
    // Records the origin that dragMove measures every later offset from.
    pencilDrag.movingNote = true;
    pencilDrag.moveNoteId = note.id;
    pencilDrag.moveOrigPitch = note.noteNumber;
    pencilDrag.moveOrigStart = note.startBeat;
    pencilDrag.moveStartX = x;
    pencilDrag.moveStartY = y;
    setMouseCursor (images.handCursor);
}

void PianoRollEditor::rememberNoteLength (const NoteData& note)
{
    // A zero length would make every note drawn next invisible.
    if (isUsableLength (note.lengthBeats))
        lastNoteLength = note.lengthBeats;
}

// Targets map a point index to a new note fraction and pitch offset. A non-finite part leaves that
// part unchanged, and indices outside the curve are skipped. The function edits a copy of the
// stored points and writes them back in one call.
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

        // Keeps each targeted point at least 0.001 inside its neighbours, and the first and last
        // points inside 0..1. For example, neighbours at 0.4 and 0.6 hold a target of 0.7 to
        // 0.599.
        const double lower = i == 0 ? 0.0 : points[(size_t) i - 1].time + 0.001;
        const double upper = i == count - 1 ? 1.0 : points[(size_t) i + 1].time - 0.001;
        double& t = points[(size_t) i].time;

        // When the neighbours are closer than 0.002 the window is empty. The point then goes to
        // the lower bound if it was below it, and to the upper bound otherwise.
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
    // Without a preview output nothing sounds, and drawNote is left as it was.
    if (! previewMidi)
        return;

    // Stops the previous audition note first, so only one sounds at a time.
    if (audition.drawNote >= 0)
        previewMidi (juce::MidiMessage::noteOff (auditionChannel, audition.drawNote, (juce::uint8) 0));

    audition.drawNote = noteNumber;
    // Centres the pitch wheel at 8192 before the note-on, so the note starts unbent.
    previewMidi (juce::MidiMessage::pitchWheel (auditionChannel, 8192));
    previewMidi (juce::MidiMessage::noteOn (auditionChannel, noteNumber, (juce::uint8) velocity));
}

void PianoRollEditor::auditionDrawStop()
{
    if (audition.drawNote < 0)
        return;

    // The note is marked stopped even without an output, so a later start sends no note-off for
    // it.
    if (previewMidi != nullptr)
        previewMidi (juce::MidiMessage::noteOff (auditionChannel, audition.drawNote, (juce::uint8) 0));

    audition.drawNote = -1;
}

//==============================================================================
void PianoRollEditor::pencilPress (const juce::MouseEvent& e)
{
    const float x = e.position.x, y = e.position.y;

    // The second press of a double-click belongs to mouseDoubleClick.
    if (noteStore == nullptr || currentTool != 0 || view.activeLane != 0 || ! e.mods.isLeftButtonDown()
        || e.getNumberOfClicks() > 1 || ! isInEditGrid (x, y))
        return;

    // The cache is refreshed before any hit test, so the press sees the store's current notes.
    refreshNotesFromStore();

    // Presses on an end handle, on a note's start or on a note's body are handled there. Only
    // presses on empty grid continue below.
    if (pencilNotePress (e))
        return;

    // Ctrl on empty grid starts a box selection. Holding Shift as well adds to the current
    // selection instead of replacing it.
    if (e.mods.isCtrlDown())
    {
        // The router's box selection takes the drag and the release from here.
        if (! e.mods.isShiftDown())
            selectedNoteIds.clear();

        boxSelection.selecting = true;
        boxSelection.startX = boxSelection.endX = x;
        boxSelection.startY = boxSelection.endY = y;
        setMouseCursor (images.selectCursor);
        repaint();
        return;
    }

    // A press on empty grid drops the current note and any selected curve points before drawing.
    currentNoteId = -1;
    selectedPoints.clear();

    const int pitch = yToPitch (y);
    double beat = xToBeat (x);

    // Alt places the note off the grid. Either way, the note never starts before beat 0.
    if (! e.mods.isAltDown())
        beat = gridRoundBeat (beat);

    beat = juce::jmax (0.0, beat);

    // When isNoteAt reports a note at this pitch and beat, nothing is created.
    if (isNoteAt (pitch, beat))
    {
        repaint();
        return;
    }

    // The snapshot is pushed before createNote, so one undo removes the new note.
    noteStore->pushUndoSnapshot();
    // The new note takes the last remembered length.
    const int id = noteStore->createNote (pitch, beat, lastNoteLength);
    currentNoteId = id;
    selectedNoteIds = { id };
    selectedPoints.clear();
    // drawingNote and the velocity-80 audition last until the release, where auditionDrawStop ends
    // the sound.
    pencilDrag.drawingNote = true;
    auditionDrawStart (pitch, 80);

    refreshNotesFromStore();
    repaint();
}

// Records each affected note's length, and its start when resizing from the start, before the drag
// begins. dragResize then applies its change to these originals instead of compounding it on every
// move. The affected set is the selection plus the pressed note and the current note. Ids missing
// from the cache are skipped.
void PianoRollEditor::rebuildResizeOrigins (int noteId, bool withStarts)
{
    pencilDrag.resizeOrigLengths.clear();
    pencilDrag.resizeOrigStarts.clear();

    std::set<int> ids (selectedNoteIds);
    ids.insert (noteId);

    if (currentNoteId >= 0)
        ids.insert (currentNoteId);

    for (const int id : ids)
    {
        if (const auto* note = findCachedNote (id))
        {
            pencilDrag.resizeOrigLengths[id] = note->lengthBeats;

            if (withStarts)
                pencilDrag.resizeOrigStarts[id] = note->startBeat;
        }
    }
}

bool PianoRollEditor::pencilNotePress (const juce::MouseEvent& e)
{
    const float x = e.position.x, y = e.position.y;

    // The end handle is tested before anything else, and only for the current note. The press only
    // arms it; dragEndHandle or the release decides what it becomes.
    if (currentNoteId >= 0)
    {
        if (const auto* current = findCachedNote (currentNoteId);
            current != nullptr && getEndHandleBounds (*current).contains (x, y))
        {
            pencilDrag.endHandleNoteId = currentNoteId;
            pencilDrag.endHandlePressX = x;
            pencilDrag.endHandlePressY = y;
            setMouseCursor (juce::MouseCursor::DraggingHandCursor);
            repaint();
            return true;
        }
    }

    // A press on a note's start edge begins a start resize at once. Starts are recorded so that
    // each note's end stays where it is.
    if (const int startId = hitTestNoteStart (x, y); startId >= 0)
    {
        noteStore->pushUndoSnapshot();
        pencilDrag.resizingNote = true;
        pencilDrag.resizeFromStart = true;
        pencilDrag.resizeNoteId = startId;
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

    // Pressing a note that is already in a selection keeps the whole selection, so the group moves
    // together. Otherwise the note becomes the only selected note.
    if (selectedNoteIds.count (note.id) == 0)
        selectedNoteIds = { note.id };

    currentNoteId = note.id;
    rememberNoteLength (note);

    // A click past the curve's last point resizes the end of a curved note.
    if (! note.pitchPoints.empty())
    {
        // last ends up as the latest finite point time, never below 0.
        double last = 0.0;

        for (const auto& p : note.pitchPoints)
            if (std::isfinite (p.time))
                last = juce::jmax (last, p.time);

        // For example, with the last point at 0.5, a click at 0.6 of the note resizes its end. If
        // the last point is at 0.95 or later, the click moves the note instead.
        if (relativeTimeInNote (note, x) > last + 0.02 && last < 0.95)
        {
            noteStore->pushUndoSnapshot();
            pencilDrag.resizingNote = true;
            pencilDrag.resizeFromStart = false;
            pencilDrag.resizeNoteId = note.id;
            rebuildResizeOrigins (note.id, false);
            return;
        }
    }

    beginNoteMove (note, x, y);

    // A curve of at least two points arms the hold, which can turn the press into a drag of one
    // segment.
    const bool armHold = note.pitchPoints.size() >= 2;

    if (armHold)
    {
        const auto& points = note.pitchPoints;
        const double r = juce::jlimit (0.0, 1.0, relativeTimeInNote (note, x));
        // c is the segment whose times bracket the click. If no segment does, for instance when
        // the click falls before the first point, segment 0 is used.
        int c = 0;

        for (size_t k = 0; k + 1 < points.size(); ++k)
        {
            if (points[k].time <= r && r <= points[k + 1].time)
            {
                c = (int) k;
                break;
            }
        }

        // The hold keeps the segment's end values and every point's absolute beat and offset.
        // dragSegment rebuilds the curve from these originals on each move.
        hold.noteId = note.id;
        hold.startX = x;
        hold.startY = y;
        hold.startMs = juce::Time::getMillisecondCounter();
        hold.pending = true;
        hold.segmentStart = c;
        hold.segmentEnd = c + 1;
        hold.pitchStart = points[(size_t) c].pitchOffset;
        hold.pitchEnd = points[(size_t) c + 1].pitchOffset;
        hold.timeStart = points[(size_t) c].time;
        hold.timeEnd = points[(size_t) c + 1].time;
        hold.noteStart = note.startBeat;
        hold.noteLength = note.lengthBeats;
        hold.pointBeats.clear();

        for (const auto& p : points)
            hold.pointBeats.emplace_back (note.startBeat + p.time * note.lengthBeats, p.pitchOffset);

        setMouseCursor (juce::MouseCursor::CrosshairCursor);
    }

    // Records the origin of every selected note, so a multi-note move applies one offset to each
    // note from where it started.
    pencilDrag.moveOrigins.clear();

    for (const int id : selectedNoteIds)
        if (const auto* selected = findCachedNote (id))
            pencilDrag.moveOrigins[id] = { selected->noteNumber, selected->startBeat };

    // The hold's time-out undoes exactly this entry, so it keeps its serial.
    if (armHold)
        hold.undoSerial = noteStore->pushUndoSnapshotWithSerial();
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

        // Unless Alt is held, the point's time snaps to the grid by converting to a beat and back.
        // For example, a note at beat 2 of length 2 clicked at 0.3 gives beat 2.6. With a 0.25
        // step that rounds to 2.5, which is 0.25 of the note.
        if (! e.mods.isAltDown())
            r = juce::jlimit (0.0, 1.0, fractionOfNote (note, gridRoundBeat (note.startBeat + r * note.lengthBeats)));

        pointDrag.pendingAdd = true;
        pointDrag.pendingNoteId = note.id;
        pointDrag.pendingTime = r;
        // With Ctrl, the point takes the pitch offset under the mouse. Without it, the point takes
        // the curve's pitch at that time, so it lands on the curve.
        pointDrag.pendingValue = e.mods.isCtrlDown() ? pixelsToSemitones (y - rowCentreY (note.noteNumber))
                                                : pitchAt (note, note.startBeat + r * note.lengthBeats);
    }

    if (selectedNoteIds.count (note.id) == 0)
        selectedNoteIds = { note.id };

    currentNoteId = note.id;

    beginNoteMove (note, x, y);

    // The press only arms the copy. No notes are copied until dragMove sees 5 pixels of travel, so
    // a Shift-click on its own copies nothing.
    pencilDrag.copyDragArmed = true;
    pencilDrag.copyDragNoteId = note.id;
    pencilDrag.copyDragOrigins.clear();

    for (const int id : selectedNoteIds)
        if (const auto* selected = findCachedNote (id))
            pencilDrag.copyDragOrigins[id] = { selected->noteNumber, selected->startBeat };
}

//==============================================================================
void PianoRollEditor::dragEndHandle (const juce::MouseEvent& e)
{
    // Within 4 pixels of the press the handle is still a click, which the release turns into a new
    // note.
    if (std::hypot (e.position.x - pencilDrag.endHandlePressX, e.position.y - pencilDrag.endHandlePressY) <= 4.0f)
        return;

    // Beyond that distance the grab becomes an ordinary end resize. Clearing the handle id ends
    // the grab.
    noteStore->pushUndoSnapshot();
    pencilDrag.resizingNote = true;
    pencilDrag.resizeFromStart = false;
    pencilDrag.resizeNoteId = pencilDrag.endHandleNoteId;
    rebuildResizeOrigins (pencilDrag.endHandleNoteId, false);
    pencilDrag.endHandleNoteId = -1;
}

void PianoRollEditor::dragResize (const juce::MouseEvent& e)
{
    setMouseCursor (images.handCursor);

    const auto* resized = findCachedNote (pencilDrag.resizeNoteId);

    if (resized == nullptr)
        return;

    const bool noSnap = e.mods.isAltDown();
    double beat = xToBeat (e.position.x);

    if (! noSnap)
        beat = gridRoundBeat (beat);

    // The new length is measured from the dragged note's start, snapped, and never less than 0.25
    // beat. Every affected note gets the same change. For example, if the dragged note was 1 beat
    // long and is pulled to 1.5, a selected 2-beat note becomes 2.5.
    if (! pencilDrag.resizeFromStart)
    {
        const double start = resized->startBeat;
        const auto origEntry = pencilDrag.resizeOrigLengths.find (pencilDrag.resizeNoteId);
        const double orig = origEntry != pencilDrag.resizeOrigLengths.end() ? origEntry->second : resized->lengthBeats;
        double len = beat - start;

        if (! noSnap)
            len = gridRoundBeat (len);

        len = juce::jmax (0.25, len);

        // Every affected note changes by the same amount.
        for (const auto& [id, length0] : pencilDrag.resizeOrigLengths)
            noteStore->setNoteLength (id, juce::jmax (0.25, length0 + len - orig));
    }
    else
    {
        // A note missing from the recorded lengths counts as 0.25 beat long.
        const auto lengthOf = [this] (int id)
        {
            const auto it = pencilDrag.resizeOrigLengths.find (id);
            return it != pencilDrag.resizeOrigLengths.end() ? it->second : 0.25;
        };

        const auto startEntry = pencilDrag.resizeOrigStarts.find (pencilDrag.resizeNoteId);
        const double start0 = startEntry != pencilDrag.resizeOrigStarts.end() ? startEntry->second : 0.0;
        const double len0 = lengthOf (pencilDrag.resizeNoteId);
        // The dragged start stays at or after beat 0 and at least 0.25 beat before its original
        // end. For example, a note at beat 4 of length 2 can have its start moved to 5.75 at most.
        const double newStart = beat < 0.0 ? 0.0 : juce::jmin (beat, start0 + len0 - 0.25);
        const double delta = newStart - start0;

        // Each note's end stays where it was.
        for (const auto& [id, s0] : pencilDrag.resizeOrigStarts)
        {
            // A note pushed to beat 0 stops there while its end holds, so it grows instead of
            // moving.
            const double s = juce::jmax (0.0, s0 + delta);
            noteStore->setNoteStartAndLength (id, s, juce::jmax (0.25, s0 + lengthOf (id) - s));
        }
    }

    refreshNotesFromStore();
}

void PianoRollEditor::makeDragCopies()
{
    // The batch and the single snapshot cover every copy, so one undo removes them all.
    NoteStore::Batch batch (*noteStore);
    noteStore->pushUndoSnapshot();
    pencilDrag.copyIdMap.clear();

    const auto sources = noteCache;
    std::set<int> copies;

    for (const auto& note : sources)
    {
        if (selectedNoteIds.count (note.id) == 0)
            continue;

        // Each copy starts as a duplicate lying over its source. dragMove then moves the copies
        // while the sources stay put.
        const int copyId = noteStore->addNote (note);
        pencilDrag.copyIdMap[note.id] = copyId;
        copies.insert (copyId);

        // The copy of the pressed note becomes the note that is dragged and the current note.
        if (note.id == pencilDrag.copyDragNoteId)
            pencilDrag.moveNoteId = currentNoteId = copyId;
    }

    selectedNoteIds = copies;
    pencilDrag.copyDragArmed = false;
    pencilDrag.copyDragDone = true;
    // A pending Shift-click point is dropped once the press turns into a copy.
    pointDrag.pendingAdd = false;
    pointDrag.pendingNoteId = -1;
    refreshNotesFromStore();
}

void PianoRollEditor::dragMove (const juce::MouseEvent& e)
{
    setMouseCursor (images.handCursor);

    const float x = e.position.x, y = e.position.y;

    // Moving before the time-out cancels the hold; an armed hold that has not
    // lifted drags the curve's segment instead of the note.
    hold.pending = false;

    // An armed hold (noteId set) sends every move to dragSegment, even after pending has been
    // cleared.
    if (hold.noteId >= 0)
    {
        dragSegment (x, y);
        return;
    }

    const float dx = x - pencilDrag.moveStartX, dy = y - pencilDrag.moveStartY;

    if (pencilDrag.copyDragArmed)
    {
        // Under 5 pixels of travel, a Shift press can still become a point add or a plain click.
        if (std::hypot (dx, dy) < 5.0f)
            return;

        makeDragCopies();
    }

    const float ppb = getPixelsPerBeat(), rowH = getRowHeight();
    double beatDelta = (double) (dx / ppb);
    // Counts whole rows. Rows go down the screen, so a positive dy lowers the pitch.
    const int semitones = (int) std::round (dy / rowH);

    // The dragged note lands on the grid; the others keep their offsets to it.
    if (! e.mods.isAltDown())
        beatDelta = gridRoundBeat (pencilDrag.moveOrigStart + beatDelta) - pencilDrag.moveOrigStart;

    // Every moved note reaches playback at once, for the cost of one copy.
    NoteStore::Batch batch (*noteStore);

    // Each note goes to its origin plus the shared offsets, with pitch clamped to 0..127 and start
    // kept at 0 or later. For example, a note that started at 1.1, dragged 0.3 beat with a 0.25
    // step, lands on 1.5, so every note moves 0.4.
    const auto moveTo = [this, semitones, beatDelta] (int id, const std::pair<int, double>& origin)
    {
        noteStore->setNotePitchAndStart (id, juce::jlimit (0, 127, origin.first - semitones),
                                         juce::jmax (0.0, origin.second + beatDelta));
    };

    // After a copy, only the copies move, each one from its source's recorded origin.
    if (pencilDrag.copyDragDone && ! pencilDrag.copyIdMap.empty())
    {
        for (const auto& [source, copy] : pencilDrag.copyIdMap)
            if (const auto origin = pencilDrag.copyDragOrigins.find (source); origin != pencilDrag.copyDragOrigins.end())
                moveTo (copy, origin->second);

        autoScrollNearEdges (x, y);
        refreshNotesFromStore();
        return;
    }

    // A multi-selection moves every selected note that has an origin. Otherwise only the pressed
    // note moves, and it re-auditions whenever its pitch changes.
    if (selectedNoteIds.size() >= 2 && ! pencilDrag.moveOrigins.empty())
    {
        for (const int id : selectedNoteIds)
            if (const auto origin = pencilDrag.moveOrigins.find (id); origin != pencilDrag.moveOrigins.end())
                moveTo (id, origin->second);
    }
    else
    {
        // Computes the same clamped pitch that moveTo produces, so the audition is compared
        // against the note's new pitch.
        const int pitch = juce::jlimit (0, 127, pencilDrag.moveOrigPitch - semitones);
        moveTo (pencilDrag.moveNoteId, { pencilDrag.moveOrigPitch, pencilDrag.moveOrigStart });

        if (selectedNoteIds.size() <= 1 && pitch != audition.drawNote)
            auditionDrawStart (pitch, 80);
    }

    // Shift the anchor with the view so the note stays under the mouse.
    const float oldScrollX = view.scrollX, oldScrollY = view.scrollY;
    autoScrollNearEdges (x, y);
    // For example, a scroll of 0.5 beat at 40 pixels per beat moves the anchor 20 pixels left.
    pencilDrag.moveStartX -= ppb * (view.scrollX - oldScrollX);
    pencilDrag.moveStartY -= rowH * (view.scrollY - oldScrollY);

    refreshNotesFromStore();
}

void PianoRollEditor::dragSegment (float x, float y)
{
    refreshNotesFromStore();

    // Whole semitones, with upward drags positive. The beat offset always snaps to the grid; Alt
    // does not turn snapping off here.
    const double semitones = std::round (-(double) (y - hold.startY) / (double) getRowHeight());
    const double beats = gridRoundBeat ((double) (x - hold.startX) / (double) getPixelsPerBeat());

    // a and b are the new beats of the segment's two ends, kept at or after beat 0.
    const double a = juce::jmax (0.0, hold.noteStart + hold.noteLength * hold.timeStart + beats);
    const double b = juce::jmax (0.0, hold.noteStart + hold.noteLength * hold.timeEnd + beats);
    // The note's new span covers its old extent, the moved ends and every other point. The note
    // can grow during this drag but never shrink.
    double lo = juce::jmin (a, b, hold.noteStart);
    double hi = juce::jmax (a, b, hold.noteStart + hold.noteLength);

    for (int i = 0; i < (int) hold.pointBeats.size(); ++i)
    {
        if (i != hold.segmentStart && i != hold.segmentEnd)
        {
            lo = juce::jmin (lo, hold.pointBeats[(size_t) i].first);
            hi = juce::jmax (hi, hold.pointBeats[(size_t) i].first);
        }
    }

    // The note is never given a length below 0.25 beat.
    const double newLength = juce::jmax (0.25, hi - lo);
    noteStore->setNoteStartAndLength (hold.noteId, lo, newLength);

    std::map<int, std::pair<double, double>> targets;

    for (int i = 0; i < (int) hold.pointBeats.size(); ++i)
    {
        double beat = hold.pointBeats[(size_t) i].first;
        double value = hold.pointBeats[(size_t) i].second;

        if (i == hold.segmentStart)
        {
            beat = a;
            value = hold.pitchStart + semitones;
        }
        else if (i == hold.segmentEnd)
        {
            beat = b;
            value = hold.pitchEnd + semitones;
        }

        // Each point is expressed again as a fraction of the new span. For example, a span from
        // beat 2 to beat 6 puts a point at beat 3 at 0.25. setPointTargets then keeps the points
        // in order.
        targets[i] = { juce::jlimit (0.0, 1.0, (beat - lo) / newLength), value };
    }

    setPointTargets (hold.noteId, targets);
    refreshNotesFromStore();
}

//==============================================================================
void PianoRollEditor::releasePencilGestures (const juce::MouseEvent& e)
{
    const float x = e.position.x, y = e.position.y;

    // Any draw or move audition stops on every release.
    auditionDrawStop();

    // A click on the end handle adds a one-step note there, even over another note.
    if (pencilDrag.endHandleNoteId >= 0 && std::hypot (x - pencilDrag.endHandlePressX, y - pencilDrag.endHandlePressY) < 4.0f)
    {
        // The new note takes the grid step as its length instead of the remembered length. It
        // becomes the only selected note only if createNote returned an id.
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

    if (pencilDrag.resizingNote && pencilDrag.resizeNoteId >= 0)
    {
        // When a resize ends, its final length becomes the length new notes are drawn with.
        refreshNotesFromStore();

        if (const auto* found = findCachedNote (pencilDrag.resizeNoteId))
        {
            const NoteData note = *found;
            rememberNoteLength (note);

            // The curve keeps a point on the note's new end.
            if (! note.pitchPoints.empty() && std::abs (note.pitchPoints.back().time - 1.0) > 0.01)
                noteStore->addPitchPoint (note.id, 1.0, pitchAt (note, note.startBeat + note.lengthBeats));
        }

        // Cleared so the next resize records its own origins.
        pencilDrag.resizeOrigLengths.clear();
        pencilDrag.resizeOrigStarts.clear();
    }

    // Decided before the flags are cleared below, because clearing them would lose which gesture
    // was active.
    const bool restoreCursor = pencilDrag.movingNote || pencilDrag.resizingNote || pencilDrag.endHandleNoteId >= 0; // the end handle's grab too

    // Every drag, copy and hold state is reset whichever gesture was active, so the next press
    // starts with none of them armed.
    pencilDrag.movingNote = false;
    pencilDrag.moveNoteId = -1;
    pencilDrag.resizingNote = false;
    pencilDrag.resizeFromStart = false;
    pencilDrag.resizeNoteId = -1;
    hold.pending = false;
    hold.noteId = hold.segmentStart = hold.segmentEnd = -1;
    hold.undoSerial = -1;
    pencilDrag.copyDragArmed = pencilDrag.copyDragDone = false;
    pencilDrag.copyDragNoteId = -1;
    pencilDrag.copyIdMap.clear();
    pencilDrag.copyDragOrigins.clear();
    pencilDrag.endHandleNoteId = -1;
    pencilDrag.drawingNote = false;

    if (restoreCursor)
        setMouseCursor (getCursorForTool());

    refreshNotesFromStore();
    repaint();
}
