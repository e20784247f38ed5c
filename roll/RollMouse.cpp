// Press routing: which part of the roll handles a press, and the presses that
// are not note or curve editing (selection, razor stroke, ruler, toolbar,
// keyboard column, panning, help).
#include "PianoRollEditor.h"

#include "core/NoteStore.h"

#include <cmath>

namespace
{
// Every audition message goes out on this one channel, so the note-off sent by
// stopKeyboardAudition or by a pitch change matches the note-on sent by auditionKeyboardPitch.
constexpr int auditionChannel = 16;

// Handles 3 and 7 move only the right or left edge in dragSelectionScaling, so they change time
// but never pitch; handles 1 and 5 move only the top or bottom edge, so they never change start or
// length.
bool isHorizontalOnlyHandle (int handle) { return handle == 3 || handle == 7; }
bool isVerticalOnlyHandle (int handle)   { return handle == 1 || handle == 5; }
} // namespace

// Sounds a pitch from the keyboard column. Without a previewMidi callback nothing is sent and
// keyboardNote is left as it was, so mouseDrag and mouseUp see no audition in progress.
void PianoRollEditor::auditionKeyboardPitch (int pitch)
{
    if (! previewMidi)
        return;

    // Sliding onto a new key releases the old one first; pressing the same pitch again sends no
    // note-off, only a fresh note-on.
    if (audition.keyboardNote >= 0 && audition.keyboardNote != pitch)
        previewMidi (juce::MidiMessage::noteOff (auditionChannel, audition.keyboardNote, (juce::uint8) 0));

    audition.keyboardNote = pitch;
    // The pitch wheel is set to its centre value (8192 of 0..16383) before the note-on, so the
    // audition starts unbent whatever bend the channel last held.
    previewMidi (juce::MidiMessage::pitchWheel (auditionChannel, 8192));
    previewMidi (juce::MidiMessage::noteOn (auditionChannel, pitch, (juce::uint8) 100));
}

// Releases the held note if there is one and always resets keyboardNote to -1, even without a
// callback, so the keyboardNote >= 0 checks in mouseDrag and mouseUp stop treating the gesture as
// an audition.
void PianoRollEditor::stopKeyboardAudition()
{
    if (audition.keyboardNote >= 0 && previewMidi != nullptr)
        previewMidi (juce::MidiMessage::noteOff (auditionChannel, audition.keyboardNote, (juce::uint8) 0));

    audition.keyboardNote = -1;
}

// Starts a rubber-band box at one point; mouseDrag widens it through updateBoxSelection and
// mouseUp applies it once more at the release point. A non-additive start drops the selected
// notes, points and current note, so the box replaces the selection instead of adding to it.
void PianoRollEditor::startBoxSelection (float x, float y, bool additive)
{
    boxSelection.selecting = true;
    boxSelection.startX = boxSelection.endX = x;
    boxSelection.startY = boxSelection.endY = y;

    if (! additive)
    {
        selectedNoteIds.clear();
        selectedPoints.clear();
        currentNoteId = -1;
    }
}

// Begins scaling the selection by a handle. The undo snapshot is pushed once here, before any drag
// edits a note, so the whole scale undoes in one step. The bounds and each note's start, length,
// pitch and pitch points are kept as origins, and every drag step recomputes from them, not from
// the previous step, so rounding never accumulates.
void PianoRollEditor::startSelectionScaling (int handle, float y)
{
    if (noteStore != nullptr)
        noteStore->pushUndoSnapshot();

    selectionScale.active = true;
    selectionScale.handle = handle;
    selectionScale.bounds = getSelectionBounds();
    selectionScale.pressY = y;
    selectionScale.origins.clear();

    // Only selected notes present in noteCache get an origin; a selected id missing from the cache
    // is not scaled.
    for (const auto& n : noteCache)
        if (selectedNoteIds.count (n.id) > 0)
            selectionScale.origins[n.id] = { n.startBeat, n.lengthBeats, n.noteNumber, n.pitchPoints };
}

void PianoRollEditor::dragSelectionScaling (const juce::MouseEvent& e)
{
    if (noteStore == nullptr)
        return;

    // Every scaled note reaches playback at once, for the cost of one copy.
    NoteStore::Batch batch (*noteStore);

    const int handle = selectionScale.handle;
    const double beat = snapBeat (xToBeat (e.position.x), e.mods.isCtrlDown());
    // The vertical distance in semitones counted from the press, not from the previous mouse
    // event.
    const double pitchDelta = pixelsToSemitones (e.position.y - selectionScale.pressY);

    const double left = selectionScale.bounds.startBeat, right = selectionScale.bounds.endBeat;
    const double bottom = selectionScale.bounds.lowPitch, top = selectionScale.bounds.highPitch;
    double left2 = left, right2 = right, bottom2 = bottom, top2 = top;

    // Handles 0, 6 and 7 move the left edge and 2, 3 and 4 the right; each edge stops a quarter
    // beat short of the opposite one, so the box cannot turn inside out. Example: bounds 4..8 with
    // the left edge dragged to beat 9 gives left2 = 7.75.
    if (handle == 0 || handle == 6 || handle == 7) left2 = juce::jmin (right - 0.25, beat);
    if (handle == 2 || handle == 3 || handle == 4) right2 = juce::jmax (left + 0.25, beat);
    // w0 is the original width in beats and h0 the original height in semitones.
    const double w0 = right - left, h0 = top - bottom;

    // Notes of one pitch span nothing: their new span is only what the edge was
    // dragged, so a sideways drag leaves them where they are.
    const bool flat = h0 <= 0.001;
    // A selection spanning several pitches keeps at least one semitone between top and bottom.
    const double minSpan = flat ? 0.0 : 1.0;

    // Handles 0, 1 and 2 move the top, 4, 5 and 6 the bottom; the pitch delta is added to the old
    // edge and held at minSpan from the other edge.
    if (handle == 0 || handle == 1 || handle == 2) top2 = juce::jmax (bottom + minSpan, top + pitchDelta);
    if (handle == 4 || handle == 5 || handle == 6) bottom2 = juce::jmin (top - minSpan, bottom + pitchDelta);

    // sx is the time factor, left at 1 for the vertical-only handles. Example: a 4-beat box
    // stretched to 6 beats gives sx = 1.5, so a 1-beat note becomes 1.5 beats.
    const double w = juce::jmax (0.25, right2 - left2);
    const double h = juce::jmax (minSpan, top2 - bottom2);
    const double sx = isVerticalOnlyHandle (handle) ? 1.0 : w / juce::jmax (w0, 0.001);
    // A handle without a vertical part never scales pitch, whatever the span.
    const bool scalesPitch = ! isHorizontalOnlyHandle (handle);
    // sy scales the pitch curves; a single-pitch selection has h0 of zero and so always keeps sy =
    // 1.
    const double sy = (scalesPitch && h0 > 0.001) ? h / h0 : 1.0;

    for (const auto& [id, origin] : selectionScale.origins)
    {
        // Each note keeps its relative place in the box: rx is its start as a fraction of the old
        // width, mapped onto the new edges. Example: box 4..8 stretched to 4..12, a note at beat 6
        // has rx = 0.5 and moves to beat 8. Starts that would fall below beat 0 are clamped to 0.
        const double rx = w0 > 0.001 ? (origin.startBeat - left) / w0 : 0.0;
        const double newStart = isVerticalOnlyHandle (handle) ? origin.startBeat : juce::jmax (0.0, rx * w + left2);

        int newPitch = origin.noteNumber;

        if (scalesPitch)
        {
            // Pitch maps the same way, rounded to a whole note number and held to 0..127. A
            // single-pitch selection uses ry = 0.5: notes at 60 with the top dragged up 4
            // semitones give h = 4 and land on 62.
            const double ry = h0 > 0.001 ? (origin.noteNumber - bottom) / h0 : 0.5;
            newPitch = juce::jlimit (0, 127, (int) std::round (ry * h + bottom2));
        }

        noteStore->setNotePitchAndStart (id, newPitch, newStart);
        // The length is the original length times sx, never below an eighth of a beat, so a
        // squeeze cannot shrink a note to nothing.
        const double newLength = juce::jmax (0.125, sx * origin.lengthBeats);

        noteStore->editNoteInPlace (id, [newLength] (NoteData& n) { n.lengthBeats = newLength; });

        // Pitch offsets and both handle heights are scaled by sy from the original points, and
        // only when sy differs from 1 by more than 0.001, so a sideways drag leaves curves
        // untouched.
        if (std::abs (sy - 1.0) > 0.001 && ! origin.pitchPoints.empty())
        {
            auto points = origin.pitchPoints;

            for (auto& p : points)
            {
                p.pitchOffset *= sy;
                p.handleInY *= sy;
                p.handleOutY *= sy;
            }

            noteStore->setPitchPoints (id, points);
        }
    }

    // noteCache is reloaded from the store so the repaint that follows shows the scaled notes.
    refreshNotesFromStore();
}

//==============================================================================
void PianoRollEditor::mouseDown (const juce::MouseEvent& e)
{
    // Routes a press by a fixed priority: design panel, help button, scan and image panels, colour
    // dialog, help overlay, join-scale and playback panels, lane strip, middle button, right
    // double-click, lane and tool buttons, ruler, keyboard column, then the grid by tool. The
    // first match returns, so a new control must sit in this chain where its area should win.
    clickFocus.pressed();
    const float x = e.position.x, y = e.position.y;
    const auto W = (float) getWidth();
    const auto grid = getGridArea();
    const float gridBottom = grid.getBottom();
    const bool right = e.mods.isPopupMenu();
    const bool middle = e.mods.isMiddleButtonDown();

    // While the design panel is open, every press is its own.
    if (designPanel.open)
    {
        designPanelPress (x, y);
        return;
    }

    // The small help button in the grid's lower-left corner toggles the overlay; it is tested
    // before every panel but the design panel, so it still answers while another overlay is open.
    if (x >= grid.getX() + 6 && x < grid.getX() + 24 && y >= gridBottom - 25 && y < gridBottom - 5)
    {
        view.helpVisible = ! view.helpVisible;
        repaint();
        return;
    }

    // The scan and image panels each return true when the press fell on them.
    if (scanPress (e) || imagePanelPress (e))
        return;

    // An open colour dialog takes every press the earlier panels left.
    if (colourPanel.open)
    {
        colourDialogPress (x, y);
        return;
    }

    // With help shown, a press only picks a tab or closes the overlay; a press inside the panel
    // but off the tab row does nothing. The geometry must match paintHelpOverlay's layout, so both
    // change together.
    if (view.helpVisible)
    {
        const float bw = juce::jmin (520.0f, W - 40.0f), bh = juce::jmin (440.0f, (float) getHeight() - 40.0f);
        const float left = (W - bw) / 2.0f, top = ((float) getHeight() - bh) / 2.0f;

        // The tab row is 22 px high, 44 px below the panel top, split into four equal tabs.
        // Example: a 520-px panel has 120-px tabs, so a press 250 px right of the row's left end
        // picks tab 2.
        if (y >= top + 44 && y <= top + 66 && x >= left + 20 && x <= left + bw - 20)
            view.helpTab = juce::jlimit (0, 3, (int) std::trunc ((x - (left + 20)) / juce::jmax (1.0f, (bw - 40) / 4)));
        else if (! juce::Rectangle<float> (left, top, bw, bh).contains (x, y))
            view.helpVisible = false;

        repaint();
        return;
    }

    if (joinScalePanelPress (e) || playbackPanelPress (e))
        return;

    // The strip under the grid is 24 px high, or 144 px with the lanes shown; a press there ends
    // here whether or not lanesPanelPress used it, so it never reaches the grid tools.
    if (y >= gridBottom && y < gridBottom + 24 + (view.lanesVisible ? 120.0f : 0.0f))
    {
        if (lanesPanelPress (e))
            repaint();

        return;
    }

    // A middle press on a pitch point goes to pointMiddlePress; elsewhere it starts a pan from the
    // current scroll, which mouseDrag updates and mouseUp ends.
    if (middle)
    {
        if (pointMiddlePress (e))
        {
            repaint();
            return;
        }

        viewPan.active = true;
        viewPan.startX = x;
        viewPan.startY = y;
        viewPan.startScrollX = view.scrollX;
        viewPan.startScrollY = view.scrollY;
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        return;
    }

    // A right double-click in the grid, right of the 40-px keyboard column and below the 20-px
    // ruler, starts ghost painting.
    if (right && e.getNumberOfClicks() > 1 && x >= 40.0f && y >= 20.0f)
    {
        startGhostPainting (x, y);
        return;
    }

    // Four lane buttons stacked at the right edge, 22 px apart; the one pressed selects the lane
    // that laneButtonOrder holds at that place.
    for (int i = 0; i < 4; ++i)
    {
        if (x >= W - 53 && x <= W - 3 && y >= 45 + 22 * i && y <= 65 + 22 * i)
        {
            view.activeLane = laneButtonOrder[i];
            repaint();
            return;
        }
    }

    // Four tool buttons in a row near the top right, 25 px apart; the button's index becomes
    // currentTool, which the switch at the end of this method reads.
    for (int i = 0; i < 4; ++i)
    {
        if (x >= W - 103 + 25 * i && x <= W - 81 + 25 * i && y >= 23 && y <= 41)
        {
            currentTool = i;
            setMouseCursor (getCursorForTool());
            repaint();
            return;
        }
    }

    // The ruler strip above the grid; its part above the keyboard column ignores presses.
    if (y < 20)
    {
        if (x < 40)
            return;

        // Tool 2, or a right press with tool 0 or 1, starts a time range at the snapped beat;
        // otherwise a press within 8 px of the loop end drags that marker, and anything else moves
        // the playhead marker and keeps it following the drag.
        if (currentTool == 2 || (right && (currentTool == 0 || currentTool == 1)))
        {
            const double b = snapBeat (xToBeat (x), e.mods.isAltDown());
            rulerDrag.timeRangeDragging = true;
            rulerDrag.timeRangeAnchor = b;
            view.timeRangeStart = view.timeRangeEnd = b;
            view.hasTimeRange = true;
        }
        else if (std::abs (x - beatToX (getLoopLengthBeats())) < 8.0f)
        {
            rulerDrag.loopEndDragging = true;
        }
        else
        {
            view.playheadMarkerBeat = snapBeat (juce::jmax (0.0, xToBeat (x)), e.mods.isAltDown());
            rulerDrag.playheadDragging = true;
        }

        repaint();
        return;
    }

    // A press on the keyboard column sounds the pitch under the mouse, and only when previewMidi
    // is set.
    if (x < 40)
    {
        if (previewMidi != nullptr)
        {
            auditionKeyboardPitch (yToPitch (y));
            repaint();
        }

        return;
    }

    // Left multi-clicks in the grid go no further in mouseDown; right double-clicks were taken
    // above.
    if (e.getNumberOfClicks() > 1)
        return;

    // With tool 0 and an expression lane other than lane 0 active, a left press edits that lane
    // and never falls through to note editing.
    if (currentTool == 0 && view.activeLane != 0 && ! right)
    {
        if (expressionLanePress (e))
            repaint();

        return;
    }

    if (currentTool == 0)
    {
        // With tool 0 the selection handles respond only while hold.liftCommitted is set; any
        // other tool-0 press clears that flag, so the handles need a new hold.
        if (! right && hold.liftCommitted)
        {
            const int handle = hitTestSelectionHandle (x, y);

            if (handle >= 0)
            {
                startSelectionScaling (handle, y);
                repaint();
                return;
            }
        }

        hold.liftCommitted = false;

        // With lane 0 and Shift held, extendCurvePress gets the press first.
        if (view.activeLane == 0 && e.mods.isShiftDown() && extendCurvePress (e))
        {
            repaint();
            return;
        }
    }

    if (right)
    {
        // The cache is refreshed so the hit tests below see the store's latest notes.
        refreshNotesFromStore();

        // A right-click on one of several selected notes: the multi-note menu, whatever the tool or lane.
        if (selectedNoteIds.size() >= 2 && selectedNoteIds.count (hitTestNote (x, y)) > 0)
        {
            openMultiNoteMenu (e.position);
            return;
        }

        // On another lane a right press is offered to the lane first; only if it declines does the
        // tool's right action run.
        if (view.activeLane != 0 && expressionLanePress (e))
        {
            repaint();
            return;
        }

        // Tool 2 right-drags a box too, tool 3 clears the selection, and the other tools try a
        // pitch point before the general right-button handling.
        if (currentTool == 2)
        {
            startBoxSelection (x, y, e.mods.isShiftDown());
        }
        else if (currentTool == 3)
        {
            currentNoteId = -1;
            selectedNoteIds.clear();
            selectedPoints.clear();
        }
        else if (! pointRightPress (e))
        {
            rightButtonPress (e);
        }

        repaint();
        return;
    }

    // Left presses by tool: tool 2 scales from a hit handle or else box-selects, tool 3 starts a
    // razor stroke at the snapped point, tool 1 with Shift tries a point or handle before
    // pointToolPress, and tool 0 or any other value tries a point or handle and falls back to the
    // pencil.
    switch (currentTool)
    {
        case 2:
        {
            const int handle = hitTestSelectionHandle (x, y);

            if (handle >= 0)
            {
                startSelectionScaling (handle, y);
            }
            else
            {
                startBoxSelection (x, y, e.mods.isShiftDown());
            }
            break;
        }

        case 3:
        {
            const auto p = razorSnap (e);
            razor.active = true;
            razor.startX = razor.endX = p.x;
            razor.startY = razor.endY = p.y;
            break;
        }

        case 1:
            if (e.mods.isShiftDown() && pointOrHandlePress (e))
                break;

            pointToolPress (e);
            break;

        default:
            if (! pointOrHandlePress (e))
                pencilPress (e);
            break;
    }

    repaint();
}

// Routes a drag to the gesture its press started; the checks run in a fixed order and the first
// that claims the drag ends it, so panel drags win over any gesture in the grid.
void PianoRollEditor::mouseDrag (const juce::MouseEvent& e)
{
    const float x = e.position.x, y = e.position.y;

    if (designPanelDrag (x) || scanDrag (e) || imagePanelDrag (e) || colourDialogDrag (x, y))
        return;

    if (rightButtonDrag (e))
        return;

    if (viewPan.active)
    {
        // The scroll moves against the mouse, converted from pixels to beats and rows, and is held
        // between 0 and the last position that still fills the view: total beats minus visible
        // beats, and 128 rows minus visible rows.
        view.scrollX = juce::jlimit (0.0f, juce::jmax (0.0f, (float) view.totalBeats - getVisibleBeats()),
                                viewPan.startScrollX - (x - viewPan.startX) / getPixelsPerBeat());
        view.scrollY = juce::jlimit (0.0f, juce::jmax (0.0f, 128.0f - getVisibleRows()),
                                viewPan.startScrollY - (y - viewPan.startY) / getRowHeight());
        repaint();
        return;
    }

    if (rulerDrag.timeRangeDragging)
    {
        const double b = snapBeat (xToBeat (x), e.mods.isAltDown());
        // Anchor and current beat are ordered, so the range is correct whichever way the mouse
        // moves.
        view.timeRangeStart = juce::jmin (rulerDrag.timeRangeAnchor, b);
        view.timeRangeEnd = juce::jmax (rulerDrag.timeRangeAnchor, b);
        repaint();
        return;
    }

    if (rulerDrag.loopEndDragging)
    {
        // The loop end never goes below beat 1 and is rounded to a whole beat, or to a quarter
        // beat with Alt: a drag to 5.3 gives 5, or 5.25 with Alt.
        const double b = juce::jmax (1.0, xToBeat (x));
        settings.loopEndBeat = e.mods.isAltDown() ? std::round (b * 4.0) / 4.0 : std::round (b);
        settings.loopEndManual = true;
        settingsChanged();
        repaint();
        return;
    }

    if (rulerDrag.playheadDragging)
    {
        view.playheadMarkerBeat = snapBeat (juce::jmax (0.0, xToBeat (x)), e.mods.isAltDown());
        repaint();
        return;
    }

    // During an audition a drag changes the sounding pitch only while the mouse is over the
    // keyboard column and on another row; leaving the column keeps the last note sounding.
    if (audition.keyboardNote >= 0)
    {
        if (x < 40 && yToPitch (y) != audition.keyboardNote)
            auditionKeyboardPitch (yToPitch (y));

        return;
    }

    if (laneDrag (e))
    {
        repaint();
        return;
    }

    if (pencilAndPointDrag (e))
    {
        repaint();
        return;
    }

    if (selectionScale.active)
    {
        dragSelectionScaling (e);
        repaint();
        return;
    }

    if (boxSelection.selecting)
    {
        boxSelection.endX = x;
        boxSelection.endY = y;
        // The box is rebuilt from its fixed start on each drag with Shift read every time, and the
        // view scrolls when the mouse nears an edge.
        updateBoxSelection (boxSelection.startX, boxSelection.startY, boxSelection.endX, boxSelection.endY, e.mods.isShiftDown());
        autoScrollNearEdges (x, y);
        repaint();
        return;
    }

    if (razor.active)
    {
        const auto p = razorSnap (e);
        razor.endX = p.x;
        razor.endY = p.y;
        repaint();
        return;
    }

}

// Ends whichever gesture is active; the first branch that owns one clears its flag and returns.
void PianoRollEditor::mouseUp (const juce::MouseEvent& e)
{
    releaseToolPanelDrags();

    clickFocus.released();

    // A slider drag in the scan or image panel ends by resetting both indices.
    if (scanPanel.sliderDrag >= 0 || imagePanel.sliderIndex >= 0)
    {
        scanPanel.sliderDrag = -1;
        imagePanel.sliderIndex = -1;
        return;
    }

    if (rightButtonUp (e))
        return;

    if (viewPan.active)
    {
        viewPan.active = false;
        setMouseCursor (getCursorForTool());
        return;
    }

    if (rulerDrag.timeRangeDragging)
    {
        rulerDrag.timeRangeDragging = false;

        // A non-empty range selects each note overlapping it, moves the playhead marker to its
        // start and makes the first such note in cache order current. Example: range 4..8 selects
        // a note at 7 lasting 2 and one at 2 lasting 3, but not one ending exactly at 4. An empty
        // range leaves the selection as it was.
        if (view.timeRangeStart < view.timeRangeEnd)
        {
            view.playheadMarkerBeat = view.timeRangeStart;
            selectedNoteIds.clear();
            currentNoteId = -1;

            for (const auto& n : noteCache)
                if (n.startBeat < view.timeRangeEnd && n.startBeat + n.lengthBeats > view.timeRangeStart)
                    selectedNoteIds.insert (n.id);

            for (const auto& n : noteCache)
            {
                if (selectedNoteIds.count (n.id) > 0)
                {
                    currentNoteId = n.id;
                    break;
                }
            }
        }

        repaint();
        return;
    }

    if (rulerDrag.loopEndDragging)
    {
        rulerDrag.loopEndDragging = false;
        repaint();
        return;
    }

    if (rulerDrag.playheadDragging)
    {
        rulerDrag.playheadDragging = false;
        view.playheadMarkerBeat = juce::jmax (0.0, view.playheadMarkerBeat);
        repaint();
        return;
    }

    // Releasing the mouse ends the audition wherever the pointer is.
    if (audition.keyboardNote >= 0)
    {
        stopKeyboardAudition();
        repaint();
        return;
    }

    if (pencilAndPointUp (e) || laneUp (e))
    {
        repaint();
        return;
    }

    // Ending a scale drops only the origins; the edits and their undo snapshot stay.
    if (selectionScale.active)
    {
        selectionScale.active = false;
        selectionScale.handle = -1;
        selectionScale.origins.clear();
        repaint();
        return;
    }

    if (boxSelection.selecting)
    {
        // The box is taken one last time at the release point, which can differ from the last drag
        // event.
        updateBoxSelection (boxSelection.startX, boxSelection.startY, e.position.x, e.position.y, e.mods.isShiftDown());
        boxSelection.selecting = false;
        repaint();
        return;
    }

    if (razor.active)
    {
        razor.active = false;

        // A stroke of 5 px or less counts as a click and cuts nothing.
        if (std::hypot (razor.endX - razor.startX, razor.endY - razor.startY) > 5.0f && noteStore != nullptr)
        {
            noteStore->pushUndoSnapshot(); // one stroke, one undo step
            razorSlice (razor.startX, razor.startY, razor.endX, razor.endY);
        }

        repaint();
        return;
    }

}
