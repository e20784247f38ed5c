// Expression lanes and the velocity lane by mouse: presses, drags and releases.
#include "PianoRollEditor.h"

#include "core/NoteStore.h"

#include <cmath>
#include <optional>

namespace
{
// What differs between the three expression lanes.
struct LaneGesture
{
    // Member pointers into NoteData and NoteStore let one press, drag and release path serve all
    // three expression lanes; drag is that lane's own state, held in the roll's laneDrags.
    PointList NoteData::* points;
    void (NoteStore::*add) (int, double, double);
    void (NoteStore::*remove) (int, int);
    LaneDrag& drag;
};

// Maps a lane index to its gesture: 1 pan, 2 pressure, 3 slide. Any other index gives nullopt,
// which expressionLanePress checks; laneDrag and laneUp pass only 1 to 3.
std::optional<LaneGesture> laneGesture (PianoRollEditor& r, int lane)
{
    switch (lane)
    {
        case 1: return LaneGesture { &NoteData::panPoints, &NoteStore::addPanPoint, &NoteStore::removePanPoint, r.laneDrags[1] };
        case 2: return LaneGesture { &NoteData::pressurePoints, &NoteStore::addPressurePoint, &NoteStore::removePressurePoint, r.laneDrags[2] };
        case 3: return LaneGesture { &NoteData::slidePoints, &NoteStore::addSlidePoint, &NoteStore::removeSlidePoint, r.laneDrags[3] };
        default: return std::nullopt;
    }
}

// The note's lane area spans the note's width, from five rows above its lane base down to half a
// row below it.
bool laneAreaContains (const PianoRollEditor& r, const NoteData& note, float x, float y)
{
    const float left = r.noteX (note);
    const float base = r.laneBaseY (note);
    const float rowH = r.getRowHeight();

    return x >= left && x <= left + r.noteWidth (note) && y >= base - 5.0f * rowH && y <= base + rowH * 0.5f;
}

// The time under x as a fraction of the note, grid-rounded through the beat
// unless Alt. Always finite and within 0..1: a zero-length note gives 0.
double laneTimeAt (const PianoRollEditor& r, const NoteData& note, float x, bool noSnap)
{
    const float w = r.noteWidth (note);

    // Written as negated comparisons so a NaN width or length also returns 0.
    if (! (w > 0.0f) || ! (note.lengthBeats > 0.0))
        return 0.0;

    double t = (double) (x - r.noteX (note)) / (double) w;

    if (! std::isfinite (t))
        return 0.0;

    t = juce::jlimit (0.0, 1.0, t);

    if (! noSnap)
    {
        const float ppb = r.getPixelsPerBeat();
        // The snap step follows the zoom: a quarter beat above 50 pixels per beat, one beat from
        // 15 up to 50, four beats below 15. For example, a note at beat 1 that is 2 beats long, at
        // 60 px per beat: t 0.3 is beat 1.6, which snaps to 1.5, so t becomes 0.25.
        const double step = ppb > 50.0f ? 0.25 : (ppb >= 15.0f ? 1.0 : 4.0);
        const double beat = note.startBeat + t * note.lengthBeats;
        const double snapped = (std::round (beat / step) * step - note.startBeat) / note.lengthBeats;

        // A grid beat that falls outside the note is clamped back to one of its ends.
        if (std::isfinite (snapped))
            t = juce::jlimit (0.0, 1.0, snapped);
    }

    return t;
}

// Between its neighbours, 0.001 apart; when they leave no room (points loaded
// too close together) the pitch points' rule decides.
double clampBetweenNeighbours (const PointList& points, size_t i, double t)
{
    // With neighbours at 0.2 and 0.5, t is held within 0.201 to 0.499. With neighbours at 0.3 and
    // 0.3005, lower is 0.301 and upper is 0.2995, so a t below 0.301 gets 0.301 and any other t
    // gets 0.2995.
    const double lower = i > 0 ? points[i - 1].time + 0.001 : 0.0;
    const double upper = i + 1 < points.size() ? points[i + 1].time - 0.001 : 1.0;

    if (lower > upper)
        return t < lower ? lower : upper;

    return t < lower ? lower : (t > upper ? upper : t);
}

// Scans in list order and returns the first point within 0.002 of t, or -1 when none is that
// close.
int firstPointNear (const PointList& points, double t)
{
    for (size_t i = 0; i < points.size(); ++i)
        if (std::abs (points[i].time - t) <= 0.002)
            return (int) i;

    return -1;
}
} // namespace

//==============================================================================
// Sets the shown velocity of a note from a y in the lane; the first change of a
// gesture takes its one undo snapshot.
void PianoRollEditor::setVelocityFromLane (int noteId, float y)
{
    if (noteStore == nullptr)
        return;

    // The flag is reset on each press in lanesPanelPress, so a whole press-and-drag makes one undo
    // step, taken at the first velocity actually set.
    if (! velocityDrag.snapshotTaken)
    {
        noteStore->pushUndoSnapshot();
        velocityDrag.snapshotTaken = true;
    }

    const int v = yToVelocity (y);

    // velocityField is chosen in the lanes header: 1 edits the release velocity, anything else the
    // note-on velocity.
    if (velocityField == 1)
        noteStore->setReleaseVelocity (noteId, v);
    else
        noteStore->setNoteVelocity (noteId, v);

    velocityDrag.noteId = noteId;
    refreshNotesFromStore();
}

bool PianoRollEditor::lanesPanelPress (const juce::MouseEvent& e)
{
    const float x = e.position.x;
    const float y = e.position.y;
    // The lanes panel sits at the bottom of the roll. Its top 24 pixels are the header, and the
    // header is the only part that takes presses while the lanes are hidden.
    const float headerTop = (float) (getHeight() - getLanesPanelHeight());

    if (y < headerTop || (! view.lanesVisible && y >= headerTop + 24.0f))
        return false;

    if (y < headerTop + 24.0f)
    {
        // Within the header's field switch (x 98 to 206), a press from 150 onward picks release
        // velocity and one left of it picks note-on velocity. A press anywhere else in the header
        // shows or hides the lanes.
        if (view.lanesVisible && x >= 98.0f && x <= 206.0f && y >= headerTop + 4.0f && y <= headerTop + 20.0f)
            velocityField = x >= 150.0f ? 1 : 0;
        else
            view.lanesVisible = ! view.lanesVisible;

        repaint();
        return true;
    }

    // Below the header: the velocity lane.
    int n = velocityStemAt (x);

    // A stem under x comes first; failing that, a handle under both x and y.
    if (n < 0)
        n = velocityHandleAt (x, y);

    velocityDrag.snapshotTaken = false;

    if (n >= 0)
        setVelocityFromLane (n, y);

    // Dragging begins even when no note was hit, so the drag can sweep onto stems later.
    velocityDrag.dragging = true;
    repaint();
    return true;
}

bool PianoRollEditor::expressionLanePress (const juce::MouseEvent& e)
{
    auto lane = laneGesture (*this, view.activeLane);

    // A middle-button press is left for the caller to handle.
    if (! lane.has_value() || noteStore == nullptr || e.mods.isMiddleButtonDown())
        return false;

    const float x = e.position.x;
    const float y = e.position.y;
    const auto hit = hitTestLanePoint (view.activeLane, x, y);

    // Right button erases. Erasing is set even when nothing was hit, so laneDrag goes on removing
    // points the mouse passes over, taking its own snapshot at the first removal.
    if (e.mods.isRightButtonDown())
    {
        // The first point anchors the lane at the note's start: never deleted.
        if (hit.first >= 0 && hit.second > 0)
        {
            noteStore->pushUndoSnapshot();
            (noteStore->*(lane->remove)) (hit.first, hit.second);
            refreshNotesFromStore();
            repaint();
        }

        lane->drag.erasing = true;
        lane->drag.eraseSnapshotTaken = false;
        return true;
    }

    // Only tool 0 edits lane points with the left button.
    if (currentTool != 0)
        return false;

    // A press on an existing point grabs it; the undo snapshot is taken now, before any move.
    if (hit.first >= 0)
    {
        currentNoteId = hit.first;
        lane->drag.dragging = true;
        lane->drag.noteId = hit.first;
        lane->drag.pointIndex = hit.second;
        setMouseCursor (images.handCursor);
        noteStore->pushUndoSnapshot();
        repaint();
        return true;
    }

    // The note under the press, or else the first cached note whose lane area contains it.
    const NoteData* note = findCachedNote (hitTestNote (x, y));

    for (size_t i = 0; note == nullptr && i < noteCache.size(); ++i)
        if (laneAreaContains (*this, noteCache[i], x, y))
            note = &noteCache[i];

    // With a lane active the pencil neither draws notes nor selects.
    if (note == nullptr)
        return true;

    const int id = note->id;
    const double t = laneTimeAt (*this, *note, x, e.mods.isAltDown());
    const double v = offsetToLaneValue (y - laneBaseY (*note));

    noteStore->pushUndoSnapshot();

    // A point already at that time (a click snapped onto an end point) takes
    // the value instead of getting a twin the drag could not separate from it.
    const int existing = firstPointNear (note->*(lane->points), t);

    if (existing >= 0)
    {
        noteStore->editNoteInPlace (id, [&] (NoteData& n)
        {
            if ((size_t) existing < (n.*(lane->points)).size())
                (n.*(lane->points))[(size_t) existing].pitchOffset = v;
        });
    }
    else
    {
        (noteStore->*(lane->add)) (id, t, v);
    }

    currentNoteId = id;
    lane->drag.dragging = true;
    lane->drag.noteId = id;
    lane->drag.pointIndex = -1;

    // Reading the store back after the edit gives the index where the new or updated point sits;
    // if it is not found, the index stays -1 and laneDrag makes no edits.
    for (const auto& n : noteStore->getNotesCopy())
        if (n.id == id)
            lane->drag.pointIndex = firstPointNear (n.*(lane->points), t);

    refreshNotesFromStore();
    repaint();
    return true;
}

bool PianoRollEditor::laneDrag (const juce::MouseEvent& e)
{
    const float x = e.position.x;
    const float y = e.position.y;

    // The first lane that is erasing or dragging handles the move and ends the loop, so one
    // gesture never edits two lanes.
    for (const int laneIndex : { 3, 1, 2 }) // slide, pan, pressure
    {
        auto lane = laneGesture (*this, laneIndex);

        if (lane->drag.erasing)
        {
            const auto hit = hitTestLanePoint (laneIndex, x, y);

            if (hit.first >= 0 && hit.second > 0 && noteStore != nullptr)
            {
                if (! lane->drag.eraseSnapshotTaken)
                {
                    noteStore->pushUndoSnapshot();
                    lane->drag.eraseSnapshotTaken = true;
                }

                (noteStore->*(lane->remove)) (hit.first, hit.second);
                refreshNotesFromStore();
                repaint();
            }

            return true;
        }

        if (lane->drag.dragging)
        {
            const auto* note = findCachedNote (lane->drag.noteId);

            // If the note has left the cache or no point is held, the move is absorbed without any
            // edit.
            if (note == nullptr || lane->drag.pointIndex < 0 || noteStore == nullptr)
                return true;

            const int id = lane->drag.noteId;
            const auto index = (size_t) lane->drag.pointIndex;
            const double t = laneTimeAt (*this, *note, x, e.mods.isAltDown());
            const double v = offsetToLaneValue (y - laneBaseY (*note));
            const auto points = lane->points;

            noteStore->editNoteInPlace (id, [&] (NoteData& n)
            {
                auto& list = n.*points;

                if (index < list.size())
                {
                    // Keeping the time between its neighbours keeps the list in time order; the
                    // value is kept within 0..1.
                    list[index].time = clampBetweenNeighbours (list, index, t);
                    list[index].pitchOffset = juce::jlimit (0.0, 1.0, v);
                }
            });

            refreshNotesFromStore();
            repaint();
            return true;
        }
    }

    // While dragging, velocity follows stems under x only, not handles.
    if (velocityDrag.dragging)
    {
        const int n = velocityStemAt (x);

        if (n >= 0)
            setVelocityFromLane (n, y);

        repaint();
        return true;
    }

    return false;
}

bool PianoRollEditor::laneUp (const juce::MouseEvent&)
{
    // Every lane's drag state is cleared whether or not it was active; the return value tells the
    // caller whether this release ended a lane or velocity gesture.
    bool wasActive = velocityDrag.dragging;
    bool wasDraggingPoint = false;

    for (const int laneIndex : { 1, 2, 3 })
    {
        auto lane = laneGesture (*this, laneIndex);
        wasActive = wasActive || lane->drag.dragging || lane->drag.erasing;
        wasDraggingPoint = wasDraggingPoint || lane->drag.dragging;
        lane->drag.clear();
    }

    velocityDrag.dragging = false;
    velocityDrag.noteId = -1;
    velocityDrag.snapshotTaken = false;

    // Only a point drag changes the cursor, so only a point drag puts back the current tool's
    // cursor.
    if (wasDraggingPoint)
        setMouseCursor (getCursorForTool());

    if (wasActive)
        repaint();

    return wasActive;
}
