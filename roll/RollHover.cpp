// Hover state: cursor, loop-end tooltip, lane-button hints, the pitch point and
// end handle under the mouse, and the point and razor tools' guide lines.
#include "PianoRollEditor.h"

#include <cmath>

namespace
{
const char* const laneButtonHints[4] = {
    "Pitch \xe2\x80\x94 note pitch bend curve (semitones)",
    "MPE (X) \xe2\x80\x94 Pan / stereo position",
    "MPE (Y) \xe2\x80\x94 Slide / Timbre (CC74)",
    "MPE (Z) \xe2\x80\x94 Pressure / Aftertouch",
};
} // namespace

void PianoRollEditor::mouseMove (const juce::MouseEvent& e)
{
    // All positions are in the roll's own pixel coordinates, and the shape tests below compare
    // against the component's current width.
    const float x = e.position.x, y = e.position.y;
    const auto W = (float) getWidth();
    const auto mods = juce::ModifierKeys::currentModifiers;

    // The tooltip reads "Loop End" only in the top 20 pixels and within 8 pixels either side of
    // the loop end's x; anywhere else the empty string clears it.
    setTooltip (y < 20.0f && std::abs (x - beatToX (getLoopLengthBeats())) < 8.0f ? "Loop End" : "");

    // Before any of the early returns below: a hint never outlives the
    // pointer's stay on its button, whatever the tool.
    juce::String hint;

    // The four hint buttons sit 3 pixels from the right edge, each 50 wide and 20 tall, with rows
    // 22 pixels apart starting at y 45; button 2 spans y 89 to 109. The rows don't overlap, so at
    // most one button matches.
    for (int i = 0; i < 4; ++i)
        if (x >= W - 53 && x <= W - 3 && y >= 45 + 22 * i && y <= 65 + 22 * i)
            hint = juce::String::fromUTF8 (laneButtonHints[i]);

    hoverHint = hint;

    // Selection handles come before anything else in tool 2, and in tool 0 once a lift is
    // committed. This early return leaves the hover fields and the modifier guide as they were.
    if ((currentTool == 2 || (currentTool == 0 && hold.liftCommitted)) && hitTestSelectionHandle (x, y) >= 0)
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        repaint();
        return;
    }

    if (currentTool == 1)
    {
        int zoneNote = -1;

        // Tool 1 looks for a zone just past the last point of each note's curve, 8 to 28 pixels to
        // its right and within 0.7 of a row height above or below. The first match in cache order
        // wins.
        for (const auto& note : noteCache)
        {
            if (note.pitchPoints.empty())
                continue;

            const auto last = pitchPointPosition (note, note.pitchPoints.back());

            if (x >= last.x + 8.0f && x <= last.x + 28.0f && std::abs (y - last.y) <= 0.7f * getRowHeight())
            {
                zoneNote = note.id;
                break;
            }
        }

        // The roll repaints only when the hovered zone moves to another note or disappears, not on
        // every mouse move.
        if (zoneNote != hover.noteId)
        {
            hover.noteId = zoneNote;
            repaint();
        }

        setMouseCursor (hover.noteId >= 0 ? juce::MouseCursor (juce::MouseCursor::CrosshairCursor) : images.pointCursor);

        // Ctrl snaps the guide's x to the grid and Alt moves its y to the centre of the row under
        // the pointer; holding either one alone still shows the guide.
        if (mods.isCtrlDown() || mods.isAltDown())
        {
            modifierPreview.shown = true;
            modifierPreview.x = mods.isCtrlDown() ? beatToX (gridRoundBeat (xToBeat (x))) : x;
            modifierPreview.y = mods.isAltDown() ? rowCentreY (yToPitch (y)) : y;
            repaint();
        }
        else
        {
            modifierPreview.shown = false;
        }

        return;
    }

    // A guide left over from tool 1 is cleared once any other tool is active.
    if (modifierPreview.shown)
    {
        modifierPreview.shown = false;
        repaint();
    }

    if (currentTool == 2)
    {
        setMouseCursor (images.selectCursor);
        return;
    }

    if (currentTool == 3)
    {
        setMouseCursor (images.razorCursor);

        // The razor guide shows unless Alt is held without Shift. Alt leaves x free (otherwise it
        // snaps to the grid), and Shift moves y to the row centre.
        if (mods.isShiftDown() || ! mods.isAltDown())
        {
            modifierPreview.shown = true;
            modifierPreview.x = mods.isAltDown() ? x : beatToX (gridRoundBeat (xToBeat (x)));
            modifierPreview.y = mods.isShiftDown() ? rowCentreY (yToPitch (y)) : y;
            repaint();
        }

        return;
    }

    // In lane 2, a lane point under the pointer takes the cursor before pitch points are tested.
    if (view.activeLane == 2 && hitTestLanePoint (2, x, y).first >= 0)
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        return;
    }

    const auto [pointNote, pointIndex] = hitTestPitchPoint (x, y);

    // Both the note and the index are compared, so moving between two points of the same note
    // still repaints.
    if (pointNote != hover.pointNoteId || pointIndex != hover.pointIndex)
    {
        hover.pointNoteId = pointNote;
        hover.pointIndex = pointIndex;
        repaint();
    }

    const auto* current = findCachedNote (currentNoteId);
    // Only the current note's end handle is tested; with no current note it is never hovered.
    const bool overEndHandle = current != nullptr && getEndHandleBounds (*current).contains (x, y);

    // Both ways: the highlight shows while the pointer is on the handle.
    if (hover.endHandle != overEndHandle)
        repaint();

    hover.endHandle = overEndHandle;

    if (pointNote >= 0)
    {
        setMouseCursor (images.handCursor);
        return;
    }

    // In lane 0 a note's start edge wins over the note's body, and the pencil is the fallback
    // everywhere else.
    if (view.activeLane == 0 && hitTestNoteStart (x, y) >= 0)
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else if (isOverPlayheadMarker (x, y) || hitTestNote (x, y) >= 0)
        setMouseCursor (images.handCursor);
    else
        setMouseCursor (images.pencilCursor);
}

void PianoRollEditor::mouseExit (const juce::MouseEvent&)
{
    // Only the hint is cleared on exit; the other hover fields wait for the next move.
    hoverHint = {};
}
