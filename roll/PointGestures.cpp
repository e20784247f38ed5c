// Pitch points and bezier handles by mouse: pencil point drags, the point
// tool's handles, the middle button, double-clicks, right-clicks, Shift-clicks
// that add or extend, and the point tool's box selection of points.
#include "PianoRollEditor.h"

#include "core/NoteStore.h"

#include <algorithm>
#include <cmath>

namespace
{
// Returns the point at index in the note's pitch points, or null when the note is null or the
// index is out of range; callers treat null as nothing to act on. The pointer refers into the
// note's vector, so it lasts only while that vector is unchanged.
const PitchPoint* pointAt (const NoteData* note, int index) noexcept
{
    if (note == nullptr || index < 0 || index >= (int) note->pitchPoints.size())
        return nullptr;

    return &note->pitchPoints[(size_t) index];
}

// Straight-line pixel distance between two mouse positions. The release code uses it to tell a
// click from a drag, and dragHandle uses it for its pull-out threshold.
float distance (float x0, float y0, float x1, float y1) noexcept
{
    return std::hypot (x1 - x0, y1 - y0);
}
} // namespace

//==============================================================================
bool PianoRollEditor::grabBezierHandle (float x, float y, bool makeBroken)
{
    // Notes are scanned in cache order, and the first note whose hit test reports a handle wins.
    // If nothing is hit, no state changes and false is returned.
    for (const auto& note : noteCache)
    {
        bool isIn = false;
        // The hit test returns the point index, or a negative number for no handle, and reports
        // through isIn which of the two handles was hit.
        const int index = hitTestBezierHandle (note.id, x, y, isIn);

        if (index < 0)
            continue;

        const int id = note.id;
        // The snapshot is pushed once at press time, so the whole drag undoes as one step back to
        // the handles before it.
        noteStore->pushUndoSnapshot();
        currentNoteId = id;
        handleDrag.dragging = true;
        handleDrag.noteId = id;
        handleDrag.pointIndex = index;
        handleDrag.side = isIn ? 1 : 0;
        handleDrag.pullOut = false;
        // The release compares against this to tell a click from a drag.
        handleDrag.startX = x;
        handleDrag.startY = y;

        // This happens before the first drag event, so dragHandle already reads the point as
        // broken and moves only the grabbed handle.
        if (makeBroken)
            noteStore->setHandlesBroken (id, index, true);

        // Refreshing lets the cache show the broken flag before dragHandle copies the point.
        refreshNotesFromStore();
        repaint();
        return true;
    }

    return false;
}

// Starts a handle drag from the point itself rather than from a handle. With pullOut set,
// dragHandle waits for the mouse to move away and then picks the side from the direction of
// movement. A point that already has handles drags its out-handle at once.
void PianoRollEditor::pullHandlesFromPoint (int noteId, int index, float x, float y)
{
    // A missing point only sets pullOut here; dragHandle returns early on every event while the
    // point cannot be found.
    const auto* point = pointAt (findCachedNote (noteId), index);

    currentNoteId = noteId;
    noteStore->pushUndoSnapshot();
    handleDrag.dragging = true;
    handleDrag.noteId = noteId;
    handleDrag.pointIndex = index;
    handleDrag.side = 0;
    handleDrag.pullOut = point == nullptr || ! hasHandles (*point);
    handleDrag.startX = x;
    handleDrag.startY = y;
    repaint();
}

// The box starts with zero size at the press. Unless the press is additive, the earlier point
// selection is dropped now.
void PianoRollEditor::startPointBox (float x, float y, bool additive)
{
    boxSelection.ofPoints = true;
    boxSelection.selecting = true;
    boxSelection.startX = boxSelection.endX = x;
    boxSelection.startY = boxSelection.endY = y;

    if (! additive)
        selectedPoints.clear();

    repaint();
}

// Handles a left press meant for a point or a handle, in two modes: the pencil on lane 0, or the
// point tool with Shift. Handles are tried before points, so a handle drawn over a point takes the
// press. Alt breaks the grabbed point's handles.
bool PianoRollEditor::pointOrHandlePress (const juce::MouseEvent& e)
{
    const float x = e.position.x, y = e.position.y;
    const bool pencil = currentTool == 0 && view.activeLane == 0;
    const bool pointToolWithShift = currentTool == 1 && e.mods.isShiftDown();

    // Double clicks are left to mouseDoubleClick, and presses outside the edit grid are ignored.
    if (noteStore == nullptr || ! e.mods.isLeftButtonDown() || e.getNumberOfClicks() > 1
        || ! (pencil || pointToolWithShift) || ! isInEditGrid (x, y))
        return false;

    refreshNotesFromStore();

    if (grabBezierHandle (x, y, e.mods.isAltDown()))
        return true;

    // With the point tool and Shift on another lane, only handles can be grabbed; points are hit
    // only on lane 0.
    if (view.activeLane != 0)
        return false;

    const auto [noteId, index] = hitTestPitchPoint (x, y);
    const auto* point = pointAt (findCachedNote (noteId), index);

    if (point == nullptr)
        return false;

    currentNoteId = noteId;
    // The start position lets the release tell a click from a drag, and origTime/origValue are the
    // base that dragPitchPoint measures its shift from.
    pointDrag.dragging = true;
    pointDrag.index = index;
    pointDrag.startX = x;
    pointDrag.startY = y;
    setMouseCursor (images.handCursor);
    pointDrag.origTime = point->time;
    pointDrag.origValue = point->pitchOffset;

    // Every selected point's time and offset at press time is recorded, keyed by note id and
    // index. Later drag events add the dragged point's total change to these, so movement does not
    // build up from event to event. Selected points that no longer resolve are skipped.
    pointDrag.origins.clear();

    for (const auto& key : selectedPoints)
        if (const auto* selected = pointAt (findCachedNote (key.first), key.second))
            pointDrag.origins[key] = { selected->time, selected->pitchOffset };

    // Pushed after the origins are read, so the whole drag is one undo step.
    noteStore->pushUndoSnapshot();
    repaint();
    return true;
}

// Point tool left press. The order of tries is: a handle, a pitch point on lane 0, a note, and
// finally empty grid, which starts a box of points.
bool PianoRollEditor::pointToolPress (const juce::MouseEvent& e)
{
    const float x = e.position.x, y = e.position.y;

    if (noteStore == nullptr || currentTool != 1 || ! e.mods.isLeftButtonDown() || e.getNumberOfClicks() > 1
        || ! isInEditGrid (x, y))
        return false;

    refreshNotesFromStore();

    // The point tool always breaks the grabbed handle's point, so its two
    // handles move independently from then on.
    if (grabBezierHandle (x, y, true))
        return true;

    if (view.activeLane == 0)
    {
        if (const auto [noteId, index] = hitTestPitchPoint (x, y); noteId >= 0)
        {
            // A press on the point pulls new handles out of it, or drags its out-handle if it
            // already has handles.
            pullHandlesFromPoint (noteId, index, x, y);
            return true;
        }
    }

    // With Shift the press goes to the pencil's note handling. Without Shift it only makes the
    // note current and remembers its length.
    if (const auto* note = findCachedNote (hitTestNote (x, y)))
    {
        if (e.mods.isShiftDown())
            return pencilNotePress (e);

        currentNoteId = note->id;
        rememberNoteLength (*note);
        repaint();
        return true;
    }

    // Empty grid starts a point box; with Shift it adds to the existing point selection.
    startPointBox (x, y, e.mods.isShiftDown());
    return true;
}

// A middle press on a pitch point starts a handle pull with any tool and on any lane.
bool PianoRollEditor::pointMiddlePress (const juce::MouseEvent& e)
{
    const float x = e.position.x, y = e.position.y;

    if (noteStore == nullptr || ! e.mods.isMiddleButtonDown() || ! isInEditGrid (x, y))
        return false;

    refreshNotesFromStore();

    const auto [noteId, index] = hitTestPitchPoint (x, y);

    if (noteId < 0)
        return false;

    pullHandlesFromPoint (noteId, index, x, y);
    return true;
}

// Right press: it deletes the pitch point under the mouse. Otherwise, depending on tool and
// selection, it opens the point menu or a segment's LFO menu, or starts a point box.
bool PianoRollEditor::pointRightPress (const juce::MouseEvent& e)
{
    const float x = e.position.x, y = e.position.y;

    // isPopupMenu covers the right button and the platform's other popup gesture. Only tools 0 and
    // 1 on lane 0 are handled.
    if (noteStore == nullptr || ! e.mods.isPopupMenu() || view.activeLane != 0 || (currentTool != 0 && currentTool != 1)
        || ! isInEditGrid (x, y))
        return false;

    refreshNotesFromStore();

    const int noteUnder = hitTestNote (x, y);

    // A right-click on one of several selected notes opens the multi-note menu first.
    if (selectedNoteIds.size() >= 2 && selectedNoteIds.count (noteUnder) > 0)
        return false;

    if (const auto [noteId, index] = hitTestPitchPoint (x, y); noteId >= 0)
    {
        // Refreshing after the snapshot makes wasLast come from the store's current state.
        noteStore->pushUndoSnapshot();
        refreshNotesFromStore();

        const auto* note = findCachedNote (noteId);
        // Worked out before removal, because the removed index is past the end afterwards.
        const bool wasLast = note != nullptr && index == (int) note->pitchPoints.size() - 1;

        noteStore->removePitchPoint (noteId, index);

        // The note ends at its new last point.
        if (wasLast)
        {
            // The cache is stale after the removal, so the note is read again. The new length is
            // the old length times the new last point's time, at least 0.25. For example, 4 beats
            // with the new last point at 0.75 gives 3 beats.
            const auto notes = noteStore->getNotesCopy();
            const auto fresh = std::find_if (notes.begin(), notes.end(), [id = noteId] (const NoteData& n) { return n.id == id; });

            if (fresh != notes.end() && ! fresh->pitchPoints.empty())
                noteStore->setNoteLength (noteId, juce::jmax (0.25, fresh->lengthBeats * fresh->pitchPoints.back().time));
        }

        forgetDeletedPitchPoint (noteId, index);
        // Refreshing again brings in both the removal and any length change.
        refreshNotesFromStore();
        repaint();
        return true;
    }

    // With the pencil the point menu opens only on empty grid. With the point tool, any selected
    // points open it even over a note.
    if (currentTool == 0)
    {
        // On empty grid with points selected the pitch-point menu opens. Other
        // right presses are the note menus' and erasing's.
        if (noteUnder >= 0 || selectedPoints.empty())
            return false;

        showPointMenu (x, y);
        return true;
    }

    if (! selectedPoints.empty())
    {
        showPointMenu (x, y);
        return true;
    }

    // Near a curve: the "Add LFO..." menu for the segment under the click.
    for (const auto& note : noteCache)
    {
        // Only notes with at least one segment whose span covers x are checked for a curve hit.
        const auto& points = note.pitchPoints;

        if (points.size() < 2 || ! (x >= noteX (note) && x <= noteX (note) + noteWidth (note)))
            continue;

        // The time is clamped to the note, so the pitch is sampled within it.
        const double t = juce::jlimit (0.0, 1.0, relativeTimeInNote (note, x));
        const float curveY = rowCentreY (note.noteNumber)
                           + semitonesToPixels (pitchAt (note, note.startBeat + t * note.lengthBeats));

        // The curve counts as hit within 0.6 of a row height above or below it. The negated
        // comparison also skips a non-finite curveY, since a comparison with NaN is false.
        if (! (std::abs (y - curveY) < 0.6f * getRowHeight()))
            continue;

        // The first segment containing t wins, so a click exactly on a shared point picks the
        // earlier segment.
        for (size_t k = 0; k + 1 < points.size(); ++k)
        {
            if (points[k].time <= t && t <= points[k + 1].time)
            {
                showSegmentLfoMenu (note.id, (int) k, { x, y });
                return true;
            }
        }
    }

    // A right press that hits nothing else starts a point box.
    startPointBox (x, y, e.mods.isShiftDown());
    return true;
}

// Pencil Shift-click on empty grid, without Ctrl. With no current note, it creates a 1-beat note
// at the clicked pitch and beat, starting with a point at 0. Otherwise it adds a point to the
// current note, lengthening the note first when the click is past its end.
bool PianoRollEditor::extendCurvePress (const juce::MouseEvent& e)
{
    const float x = e.position.x, y = e.position.y;

    if (noteStore == nullptr || currentTool != 0 || view.activeLane != 0 || ! e.mods.isShiftDown()
        || ! e.mods.isLeftButtonDown() || e.mods.isCtrlDown() || e.mods.isPopupMenu()
        || e.getNumberOfClicks() > 1 || ! isInEditGrid (x, y))
        return false;

    refreshNotesFromStore();

    // Clicks on notes or points are left to the other press handlers.
    if (hitTestNote (x, y) >= 0 || hitTestPitchPoint (x, y).first >= 0)
        return false;

    // Clicks left of beat 0 are clamped to 0.
    const double beat = juce::jmax (0.0, xToBeat (x));

    if (currentNoteId < 0)
    {
        noteStore->pushUndoSnapshot();
        const int id = noteStore->createNote (yToPitch (y), beat, 1.0);
        currentNoteId = id;
        noteStore->addPitchPoint (id, 0.0, 0.0);
    }
    else if (const auto* found = findCachedNote (currentNoteId))
    {
        // A copy, because the store calls below can change the cached note.
        const NoteData note = *found;
        const double value = pixelsToSemitones (y - rowCentreY (note.noteNumber));

        noteStore->pushUndoSnapshot();

        // The length only grows; a click inside or before the note leaves it as it is.
        if (note.startBeat + note.lengthBeats < beat)
            noteStore->setNoteLength (note.id, beat - note.startBeat);

        // Read again after the length change, so the fraction is taken against the lengthened
        // note. The fraction is clamped to 0..1.
        const auto notes = noteStore->getNotesCopy();
        const auto fresh = std::find_if (notes.begin(), notes.end(), [&note] (const NoteData& n) { return n.id == note.id; });

        if (fresh != notes.end())
            noteStore->addPitchPoint (note.id, juce::jlimit (0.0, 1.0, fractionOfNote (*fresh, beat)), value);
    }

    // When the current note is not in the cache, nothing changes, but the press is still consumed.
    refreshNotesFromStore();
    repaint();
    return true;
}

//==============================================================================
void PianoRollEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Other buttons' double-clicks are the ghost painting's.
    if (noteStore == nullptr || ! e.mods.isLeftButtonDown())
        return;

    // The strip less than 20 px from the top, from x 40 on, clears an existing time range.
    const float x = e.position.x, y = e.position.y;

    if (y < 20.0f && x >= 40.0f && view.hasTimeRange)
    {
        view.hasTimeRange = false;
        view.timeRangeStart = view.timeRangeEnd = 0.0;
        repaint();
        return;
    }

    if (! isInEditGrid (x, y))
        return;

    refreshNotesFromStore();

    // Double clicks on empty grid do nothing here; a note must be under the mouse.
    const auto* found = findCachedNote (hitTestNote (x, y));

    if (found == nullptr)
        return;

    const NoteData note = *found;

    if (view.activeLane == 0)
    {
        // On lane 0, a double click on a point deletes it. Unlike a right-click deletion, this
        // leaves the note's length alone even for the last point.
        if (const auto [noteId, index] = hitTestPitchPoint (x, y); noteId >= 0)
        {
            noteStore->pushUndoSnapshot();
            noteStore->removePitchPoint (noteId, index);
            forgetDeletedPitchPoint (noteId, index);
            refreshNotesFromStore();
            repaint();
            return;
        }
    }

    currentNoteId = note.id;
    // The time is a fraction of the note, clamped to 0..1.
    double t = juce::jlimit (0.0, 1.0, relativeTimeInNote (note, x));

    // Without Alt the time is snapped to the grid as an absolute beat and then turned back into a
    // fraction.
    if (! e.mods.isAltDown())
        t = juce::jlimit (0.0, 1.0, fractionOfNote (note, gridRoundBeat (note.startBeat + t * note.lengthBeats)));

    // Without Ctrl the point lands on the curve, so adding it changes no pitch.
    const double value = e.mods.isCtrlDown() ? -(double) (y - rowCentreY (note.noteNumber)) / (double) getRowHeight()
                                             : pitchAt (note, note.startBeat + t * note.lengthBeats);

    noteStore->pushUndoSnapshot();
    // One snapshot covers the added point and any end points added with it.
    addPitchPointWithEnds (note.id, t, value);
    refreshNotesFromStore();
    repaint();
}

//==============================================================================
void PianoRollEditor::dragHandle (const juce::MouseEvent& e)
{
    const float x = e.position.x, y = e.position.y;
    // The note and point are looked up on every event, because the cache is refreshed after each
    // change.
    const auto* note = findCachedNote (handleDrag.noteId);
    const auto* point = pointAt (note, handleDrag.pointIndex);

    if (point == nullptr)
        return;

    if (handleDrag.pullOut)
    {
        // Until the mouse is 8 px away, pulling out changes nothing; a release within 4 px then
        // counts as a click.
        if (distance (handleDrag.startX, handleDrag.startY, x, y) < 8.0f)
            return;

        // The side follows the mouse across the point.
        handleDrag.side = x < handleDrag.startX ? 1 : 0;
    }

    // The handle is the mouse offset from the point's on-screen position.
    const auto pos = pitchPointPosition (*note, *point);
    float dx = x - pos.x, dy = y - pos.y;

    // Shift keeps only the larger axis of movement; on a tie dx is zeroed, so the move is
    // vertical.
    if (e.mods.isShiftDown())
    {
        if (std::abs (dx) <= std::abs (dy))
            dx = 0.0f;
        else
            dy = 0.0f;
    }

    // A zero-length note has no width: its handles get no horizontal part.
    const double width = (double) getPixelsPerBeat() * note->lengthBeats;
    // hx is in note widths and hy in rows, upward positive. For example, 50 px right on a 2-beat
    // note at 100 px per beat gives hx 0.25, and 30 px up with 15 px rows gives hy 2.
    const double hx = width > 0.0 && std::isfinite (width) ? (double) dx / width : 0.0;
    const double hy = -(double) dy / (double) getRowHeight();

    // A copy of the handles before the change, which the Ctrl case needs.
    const PitchPoint old = *point;
    const int id = handleDrag.noteId, index = handleDrag.pointIndex;
    const bool inSide = handleDrag.side == 1;

    // Unbroken handles mirror through the point: the dragged side gets (hx, hy) and the other gets
    // the negation. The setter takes the in-handle pair first.
    if (! old.handlesBroken)
    {
        if (inSide)
            noteStore->setPitchPointHandles (id, index, hx, hy, -hx, -hy);
        else
            noteStore->setPitchPointHandles (id, index, -hx, -hy, hx, hy);
    }
    else if (! e.mods.isCtrlDown())
    {
        // A broken point without Ctrl moves only the dragged handle.
        noteStore->setPitchPointHandle (id, index, inSide, hx, hy);
    }
    else if (inSide)
    {
        // The other handle moves by the opposite of the dragged one's change.
        noteStore->setPitchPointHandles (id, index, hx, hy,
                                         old.handleOutX - (hx - old.handleInX), old.handleOutY - (hy - old.handleInY));
    }
    else
    {
        // For example, an out-handle at x 0.2 dragged to 0.3 moves the in-handle from -0.2 to
        // -0.3.
        noteStore->setPitchPointHandles (id, index,
                                         old.handleInX - (hx - old.handleOutX), old.handleInY - (hy - old.handleOutY), hx, hy);
    }

    // The other selected points receive the same handle values. Whether they are mirrored or set
    // singly follows the dragged point's broken flag, not their own.
    for (const auto& [otherId, otherIndex] : selectedPoints)
    {
        if (otherId == id && otherIndex == index)
            continue;

        if (! old.handlesBroken)
            noteStore->setPitchPointHandles (otherId, otherIndex, -hx, -hy, hx, hy);
        else
            noteStore->setPitchPointHandle (otherId, otherIndex, inSide, hx, hy);
    }

    refreshNotesFromStore();
}

// Moves the dragged pitch point. The last and first points instead move the note's end or start,
// and other points in the time range keep their absolute beats. Any other point moves the whole
// selected group.
void PianoRollEditor::dragPitchPoint (const juce::MouseEvent& e)
{
    const float x = e.position.x, y = e.position.y;
    const auto* found = findCachedNote (currentNoteId);

    // Stops when the point index no longer resolves.
    if (pointAt (found, pointDrag.index) == nullptr)
        return;

    // A copy, because the store calls below change the cached note.
    const NoteData note = *found;
    const int i = pointDrag.index;
    const int count = (int) note.pitchPoints.size();

    // Worked in beats from the note's start, so a zero-length note still moves.
    double offset = beatOffsetInNote (note, x);

    // Without Alt the absolute beat snaps to the grid.
    if (! e.mods.isAltDown())
        offset = gridRoundBeat (note.startBeat + offset) - note.startBeat;

    const double t = fractionOfNote (note, note.startBeat + offset);
    // v is in rows above the row centre, rounded to whole rows unless Ctrl is held.
    double v = -(double) (y - rowCentreY (note.noteNumber)) / (double) getRowHeight();

    if (! e.mods.isCtrlDown())
        v = std::round (v);

    // Each point's absolute beat before the change, so the other points keep their place in time
    // when the start or length changes.
    std::vector<double> beats;

    for (const auto& p : note.pitchPoints)
        beats.push_back (note.startBeat + p.time * note.lengthBeats);

    std::map<int, std::pair<double, double>> targets;

    // For example, a note at beat 4, 2 beats long, with a point at 0.5 (beat 5): dragging the last
    // point to offset 4 gives length 4, and the point gets (5-4)/4 = 0.25, staying at beat 5.
    if (i == count - 1)
    {
        // The last point stays on the note's end; the length follows it.
        const double newLength = juce::jmax (0.25, offset);
        noteStore->setNoteLength (note.id, newLength);

        for (int k = 0; k < i; ++k)
            targets[k] = { juce::jlimit (0.0, 1.0, (beats[(size_t) k] - note.startBeat) / newLength),
                           note.pitchPoints[(size_t) k].pitchOffset };

        targets[i] = { 1.0, v };
        setPointTargets (note.id, targets);
    }
    else if (i == 0 && (t < 0.0 || t > 0.01))
    {
        // The first point stays on the note's start; the start follows it.
        double newStart, newLength;

        if (t < 0.0)
        {
            // Dragging earlier moves the start back, not below beat 0, and keeps the end fixed.
            newStart = juce::jmax (0.0, note.startBeat + offset);
            newLength = juce::jmax (0.25, note.startBeat + note.lengthBeats - newStart);
        }
        else
        {
            // Dragging later shrinks the note from the front to at least 0.25 beats, keeping the
            // end fixed.
            newLength = juce::jmax (0.25, note.lengthBeats - offset);
            newStart = note.startBeat + note.lengthBeats - newLength;
        }

        noteStore->setNoteStartAndLength (note.id, newStart, newLength);

        // Other points are clamped to at least 0.001, so none lands on the first point's time.
        for (int k = 1; k < count; ++k)
            targets[k] = { juce::jlimit (0.001, 1.0, (beats[(size_t) k] - newStart) / newLength),
                           note.pitchPoints[(size_t) k].pitchOffset };

        targets[0] = { 0.0, v };
        setPointTargets (note.id, targets);
    }
    else
    {
        // A group of selected points moves together, each in its own note's units.
        std::map<int, std::map<int, std::pair<double, double>>> byNote;
        // The dragged point takes the new values directly. The others add the dragged point's
        // change in fraction and rows to their press-time origins, each as a fraction of its own
        // note.
        byNote[note.id][i] = { t, v };

        const double dt = t - pointDrag.origTime, dv = v - pointDrag.origValue;

        for (const auto& [key, origin] : pointDrag.origins)
            if (key != std::make_pair (note.id, i))
                byNote[key.first][key.second] = { origin.first + dt, origin.second + dv };

        // One call per note, covering all of that note's moved points.
        for (const auto& [id, noteTargets] : byNote)
            setPointTargets (id, noteTargets);
    }

    refreshNotesFromStore();
}

// Updates the box corner and selects every pitch point whose on-screen position lies inside the
// box.
void PianoRollEditor::dragPointBox (const juce::MouseEvent& e)
{
    boxSelection.endX = e.position.x;
    boxSelection.endY = e.position.y;

    // Without Shift the selection is rebuilt on each move, so shrinking the box drops points. With
    // Shift, points only accumulate.
    if (! e.mods.isShiftDown())
        selectedPoints.clear();

    // Normalised so that a drag in any direction gives a proper rectangle.
    const auto box = juce::Rectangle<float>::leftTopRightBottom (juce::jmin (boxSelection.startX, boxSelection.endX), juce::jmin (boxSelection.startY, boxSelection.endY),
                                                                 juce::jmax (boxSelection.startX, boxSelection.endX), juce::jmax (boxSelection.startY, boxSelection.endY));

    for (const auto& note : noteCache)
    {
        for (int i = 0; i < (int) note.pitchPoints.size(); ++i)
        {
            const auto pos = pitchPointPosition (note, note.pitchPoints[(size_t) i]);

            // Bounds inclusive on every side.
            if (pos.x >= box.getX() && pos.x <= box.getRight() && pos.y >= box.getY() && pos.y <= box.getBottom())
                selectedPoints.insert ({ note.id, i });
        }
    }
}

// Routes a drag to whichever gesture its press began, in this priority: end handle, point box,
// handle, resize, move, pitch point. It returns false when none is active, so the drag goes
// elsewhere.
bool PianoRollEditor::pencilAndPointDrag (const juce::MouseEvent& e)
{
    if (noteStore == nullptr)
        return false;

    if (pencilDrag.endHandleNoteId >= 0)
        dragEndHandle (e);
    else if (boxSelection.ofPoints)
    {
        dragPointBox (e);
        // Only the point box scrolls the view when the mouse nears an edge.
        autoScrollNearEdges (e.position.x, e.position.y);
    }
    else if (handleDrag.dragging)
        dragHandle (e);
    else if (pencilDrag.resizingNote)
        dragResize (e);
    else if (pencilDrag.movingNote)
        dragMove (e);
    else if (pointDrag.dragging)
        dragPitchPoint (e);
    else
        return false;

    repaint();
    return true;
}

//==============================================================================
void PianoRollEditor::releasePointGestures (const juce::MouseEvent& e)
{
    // Ends every active point gesture on release; more than one block may run.
    const float x = e.position.x, y = e.position.y;

    // A click (not a drag) on a curved point, or on a handle, makes the point a corner.
    const auto clearIfClick = [this] (int noteId, int index, bool isClick)
    {
        if (! isClick)
            return;

        // The point is read from the store again, and its handles are cleared with their own undo
        // step only if it has any.
        refreshNotesFromStore();

        if (const auto* point = pointAt (findCachedNote (noteId), index); point != nullptr && hasHandles (*point))
        {
            noteStore->pushUndoSnapshot();
            noteStore->clearPitchPointHandles (noteId, index);
        }
    };

    if (handleDrag.dragging)
    {
        // A handle release within 4 px of its press is a click, which clears the handles.
        clearIfClick (handleDrag.noteId, handleDrag.pointIndex, distance (handleDrag.startX, handleDrag.startY, x, y) < 4.0f);
        handleDrag.dragging = false;
        // Reset here so a later drag event is not routed to dragHandle.
        handleDrag.noteId = handleDrag.pointIndex = -1;
        handleDrag.pullOut = false;
    }

    if (pointDrag.dragging)
    {
        // A point release within 3 px is a click; a click on a curved point makes it a corner.
        clearIfClick (currentNoteId, pointDrag.index, distance (pointDrag.startX, pointDrag.startY, x, y) < 3.0f);
        pointDrag.dragging = false;
        pointDrag.index = -1;
        setMouseCursor (getCursorForTool());
    }

    if (pointDrag.pendingAdd)
    {
        // The pending Shift-click point is added only when no copy drag happened.
        if (! pencilDrag.copyDragDone)
        {
            refreshNotesFromStore();
            noteStore->pushUndoSnapshot();
            addPitchPointWithEnds (pointDrag.pendingNoteId, pointDrag.pendingTime, pointDrag.pendingValue);
        }

        pointDrag.pendingAdd = false;
        pointDrag.pendingNoteId = -1;
    }

    if (boxSelection.ofPoints)
    {
        // A final box update at the release position before the box ends.
        dragPointBox (e);
        boxSelection.ofPoints = false;
        boxSelection.selecting = false;
    }
}

// Returns false when no pencil or point gesture is active, leaving the release to other handlers.
bool PianoRollEditor::pencilAndPointUp (const juce::MouseEvent& e)
{
    if (noteStore == nullptr)
        return false;

    const bool pencilActive = pencilDrag.movingNote || pencilDrag.resizingNote || pencilDrag.endHandleNoteId >= 0 || pencilDrag.drawingNote || audition.drawNote >= 0;
    const bool pointActive = handleDrag.dragging || pointDrag.dragging || pointDrag.pendingAdd || boxSelection.ofPoints;

    if (! pencilActive && ! pointActive)
        return false;

    // Before the pencil's reset: a pending point needs to know whether copies were made.
    releasePointGestures (e);

    if (pencilActive)
        releasePencilGestures (e);

    // One refresh and repaint after both release passes.
    refreshNotesFromStore();
    repaint();
    return true;
}
