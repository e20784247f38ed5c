// The roll's keyboard commands against a small store: ids, positions,
// selections and undo steps.
#include "RollRig.h"

namespace
{
using rolltest::Mods;
constexpr int ctrl = Mods::commandModifier, shift = Mods::shiftModifier, alt = Mods::altModifier;

struct RollKeys : public ::testing::Test, public rolltest::RollRig
{
    bool key (int code, int mods = 0, juce::juce_wchar ch = 0)
    {
        return roll.keyPressed (juce::KeyPress (code, Mods (mods), ch));
    }

    bool typed (char c, int mods = 0) { return key (c, mods, (juce::juce_wchar) c); }

    std::vector<std::pair<int, double>> pitchesAndStarts()
    {
        std::vector<std::pair<int, double>> out;
        for (const auto& n : store.getNotesCopy())
            out.push_back ({ n.noteNumber, n.startBeat });
        return out;
    }
};

// Ctrl+Z on an empty history still returns true, so the key never falls through to anything else.
TEST_F (RollKeys, UndoAndRedoGoThroughTheStoreAndDropTheCurrentNote)
{
    EXPECT_TRUE (key ('z', ctrl)); // nothing to undo: consumed, nothing changes
    EXPECT_EQ (undoSteps(), 0);

    const int a = addNote (60, 0.0, 1.0);
    roll.selectedNoteIds = { a };
    roll.currentNoteId = a;
    // Shift+Up moves the selected note up one semitone (60 to 61) and records the undo step that
    // the next Ctrl+Z reverts.
    ASSERT_TRUE (key (juce::KeyPress::upKey, shift));
    EXPECT_EQ (note (a).noteNumber, 61);

    // The current note is set again before each undo and redo so the checks below prove that those
    // keys reset it to -1.
    roll.currentNoteId = a;
    EXPECT_TRUE (key ('z', ctrl));
    EXPECT_EQ (note (a).noteNumber, 60);
    EXPECT_EQ (roll.currentNoteId, -1);

    // Ctrl+Shift+Z and Ctrl+Y are both redo; each pass redoes 60 to 61, and the store.undo at the
    // end puts the note back to 60 so the next pass has a step to redo.
    for (auto [code, mods] : { std::pair<int, int> { 'z', ctrl | shift }, { 'y', ctrl } })
    {
        roll.currentNoteId = a;
        EXPECT_TRUE (key (code, mods));
        EXPECT_EQ (note (a).noteNumber, 61);
        EXPECT_EQ (roll.currentNoteId, -1);
        store.undo();
    }
}

TEST_F (RollKeys, SelectAllCopyAndPasteAtTheMarker)
{
    const int a = addNote (60, 2.0, 1.0);
    const int b = addNote (64, 3.5, 0.5);

    // Only a current note, nothing selected: the clipboard stays empty and paste does nothing.
    roll.currentNoteId = a;
    // Copy acts on the selection only; a current note with nothing selected copies nothing, and
    // the paste that follows adds no notes and no undo step.
    EXPECT_TRUE (key ('c', ctrl));
    EXPECT_TRUE (roll.clipboardNotes.empty());
    EXPECT_TRUE (key ('v', ctrl));
    EXPECT_EQ (store.getNotesCopy().size(), 2u);
    EXPECT_EQ (undoSteps(), 0);

    // Ctrl+A selects every note and makes the first added note, a, the current one.
    EXPECT_TRUE (key ('a', ctrl));
    EXPECT_EQ (roll.selectedNoteIds, (std::set<int> { a, b }));
    EXPECT_EQ (roll.currentNoteId, a);
    EXPECT_TRUE (key ('c', ctrl));
    // The clipboard holds starts relative to the earliest copied note: 2.0 becomes 0.0 and 3.5
    // becomes 1.5.
    ASSERT_EQ (roll.clipboardNotes.size(), 2u);
    EXPECT_DOUBLE_EQ (roll.clipboardNotes[0].startBeat, 0.0);
    EXPECT_DOUBLE_EQ (roll.clipboardNotes[1].startBeat, 1.5);

    // Two pastes at the marker overlap; each selects only its own copies.
    roll.view.playheadMarkerBeat = 8.0;
    // before is kept across rounds, so in round two the ids from the first paste count as old and
    // fresh holds only the newest copies.
    std::set<int> before;
    for (int round = 1; round <= 2; ++round)
    {
        for (const auto& n : store.getNotesCopy())
            before.insert (n.id);

        EXPECT_TRUE (key ('v', ctrl));
        const auto notes = store.getNotesCopy();
        // Two originals plus two per paste: 4 notes after round 1, 6 after round 2.
        ASSERT_EQ (notes.size(), 2u + 2u * (size_t) round);
        std::set<int> fresh;
        for (const auto& n : notes)
            if (before.count (n.id) == 0)
                fresh.insert (n.id);
        EXPECT_EQ (roll.selectedNoteIds, fresh);
        // std::set is ordered, so begin is the lowest new id, which becomes the current note;
        // rbegin is the highest new id, which the checks below expect to be b's copy.
        EXPECT_EQ (roll.currentNoteId, *fresh.begin());
        // Offsets are added to the marker: 8.0 + 0.0 and 8.0 + 1.5 = 9.5.
        EXPECT_EQ (note (*fresh.begin()).startBeat, 8.0);
        EXPECT_EQ (note (*fresh.rbegin()).startBeat, 9.5);
        EXPECT_EQ (note (*fresh.rbegin()).noteNumber, 64);
    }

    // One step per successful paste; the empty paste earlier in the test added none.
    EXPECT_EQ (undoSteps(), 2);
}

TEST_F (RollKeys, DuplicateFollowsTheSelectionOrRepeatsAtTheTimeRange)
{
    struct Case { bool range; double rangeStart, rangeEnd; double expectedFirst; };
    // No range puts the copy right after the selection, which spans beats 2 to 5, so the first
    // copy starts at 5.0. The range 4 to 6 puts it at the range start, 4.0. The empty range 3 to 3
    // falls back to 5.0, as if there were no range.
    for (const auto& c : { Case { false, 0, 0, 5.0 }, Case { true, 4.0, 6.0, 4.0 }, Case { true, 3.0, 3.0, 5.0 } })
    {
        store.clearNotes();
        const int a = addNote (60, 2.0, 1.0);
        const int b = addNote (62, 4.0, 1.0); // the selection spans beats 2 to 5
        roll.selectedNoteIds = { a, b };
        roll.view.hasTimeRange = c.range;
        roll.view.timeRangeStart = c.rangeStart;
        roll.view.timeRangeEnd = c.rangeEnd;

        EXPECT_TRUE (key ('b', ctrl));
        ASSERT_EQ (store.getNotesCopy().size(), 4u);
        ASSERT_EQ (roll.selectedNoteIds.size(), 2u);
        // The lowest selected id should be a's copy (pitch 60), which shows that the copies
        // replace the originals in the selection.
        const int first = *roll.selectedNoteIds.begin();
        EXPECT_EQ (roll.currentNoteId, first);
        EXPECT_DOUBLE_EQ (note (first).startBeat, c.expectedFirst) << c.rangeStart << ".." << c.rangeEnd;
        EXPECT_EQ (note (first).noteNumber, 60);
    }

    roll.selectedNoteIds.clear();
    const auto count = store.getNotesCopy().size();
    EXPECT_TRUE (key ('b', ctrl)); // nothing selected: consumed, nothing added
    EXPECT_EQ (store.getNotesCopy().size(), count);
}

TEST_F (RollKeys, DeselectAllClearsNotesPointsRangeAndLift)
{
    const int a = addNote (60, 0.0, 1.0);
    roll.selectedNoteIds = { a };
    roll.currentNoteId = a;
    // selectedPoints holds pairs of note id and point index.
    roll.selectedPoints = { { a, 0 } };
    roll.view.hasTimeRange = true;
    roll.hold.liftCommitted = true;

    // Ctrl+D clears the note and point selection, the current note, the time range and the
    // committed lift in one press.
    EXPECT_TRUE (key ('d', ctrl));
    EXPECT_TRUE (roll.selectedNoteIds.empty());
    EXPECT_TRUE (roll.selectedPoints.empty());
    EXPECT_EQ (roll.currentNoteId, -1);
    EXPECT_FALSE (roll.view.hasTimeRange);
    EXPECT_FALSE (roll.hold.liftCommitted);
}

TEST_F (RollKeys, ToolAndLaneKeys)
{
    // handled is the expected return of keyPressed; tool, previous and lane are the expected
    // currentTool, previousTool and activeLane afterwards.
    struct Case { int code; int mods; juce::juce_wchar ch; bool handled; int tool; int previous; int lane; };
    const Case cases[] = {
        { 'p', 0, 'p', true, 1, 2, 0 },
        { 'P', shift, 'P', true, 1, 2, 0 },
        { 'b', 0, 'b', true, 0, 3, 0 },      // B and M remember the tool they replace
        { 'm', 0, 'm', true, 0, 3, 0 },
        { 'e', 0, 'e', true, 2, 2, 0 },
        { 'h', 0, 'h', true, 2, 2, 0 },
        { 'r', 0, 'r', true, 3, 2, 0 },
        { 'c', 0, 'c', true, 3, 2, 0 },
        { 'c', ctrl | shift, 'C', false, 2, 2, 0 }, // neither copy nor the razor
        { '1', alt, '1', true, 2, 2, 0 },
        { '2', alt, '2', true, 2, 2, 1 },    // pan
        { '3', alt, '3', true, 2, 2, 3 },    // slide
        { '4', alt, '4', true, 2, 2, 2 },    // pressure
        { '5', alt, '5', false, 2, 2, 0 },
    };

    for (const auto& c : cases)
    {
        // B and M start from tool 3, so that their remembering the replaced tool shows up as
        // previousTool 3; the other keys start from 2 and must leave previousTool at 2.
        roll.currentTool = c.code == 'b' || c.code == 'm' ? 3 : 2;
        roll.previousTool = 2;
        roll.view.activeLane = 0;
        // A one-item clipboard shows that neither C nor Ctrl+Shift+C copies or clears anything.
        roll.clipboardNotes = { NoteData {} };
        EXPECT_EQ (key (c.code, c.mods, c.ch), c.handled) << (char) c.code << " " << c.mods;
        EXPECT_EQ (roll.currentTool, c.tool) << (char) c.code;
        EXPECT_EQ (roll.previousTool, c.previous) << (char) c.code;
        EXPECT_EQ (roll.view.activeLane, c.lane) << (char) c.code;
        EXPECT_EQ (roll.clipboardNotes.size(), 1u);
        // Alt+digit changes the active lane without making the lanes visible.
        EXPECT_FALSE (roll.view.lanesVisible);
    }

    // A tool key brings that tool's cursor.
    EXPECT_TRUE (typed ('r'));
    // R selects tool 3, per the table, and the cursor changes with it.
    EXPECT_EQ (roll.getMouseCursor(), roll.images.razorCursor);
}

TEST_F (RollKeys, HelpFollowEscapeAndJoin)
{
    for (char c : { '?', '/' })
    {
        // '?' is sent with Shift, but the second, unshifted press of the same character also
        // closes the help.
        EXPECT_TRUE (typed (c, c == '?' ? shift : 0));
        EXPECT_TRUE (roll.view.helpVisible);
        EXPECT_TRUE (typed (c));
        EXPECT_FALSE (roll.view.helpVisible);
    }

    // F cycles the follow mode 0, 1, 2 and back to 0; an out-of-range 3 also goes to 0. Only a
    // return to 0 clears followedNoteId.
    for (auto [from, to] : { std::pair<int, int> { 0, 1 }, { 1, 2 }, { 2, 0 }, { 3, 0 } })
    {
        roll.view.followMode = from;
        roll.view.followedNoteId = 7;
        EXPECT_TRUE (typed ('f'));
        EXPECT_EQ (roll.view.followMode, to);
        EXPECT_EQ (roll.view.followedNoteId, to == 0 ? -1 : 7);
    }

    // Escape closes the design panel; otherwise it is no command of ours.
    EXPECT_FALSE (key (juce::KeyPress::escapeKey));
    roll.designPanel.open = true;
    EXPECT_TRUE (key (juce::KeyPress::escapeKey));
    EXPECT_FALSE (roll.designPanel.open);

    // J is consumed whatever the selection, and changes nothing by itself.
    const int a = addNote (60, 0.0, 1.0);
    roll.selectedNoteIds = { a };
    EXPECT_TRUE (typed ('j'));
    EXPECT_EQ (store.getNotesCopy().size(), 1u);
    EXPECT_FALSE (key ('j', shift, 'J')); // Shift+J is no command
}

TEST_F (RollKeys, SpaceStartsPlaybackAtTheMarkerOrSaysWhyNot)
{
    // The roll reads these flags through pointers, so changing the atomics between presses changes
    // how it answers.
    std::atomic<bool> output { true }, hostPlaying { false };
    roll.outputEnabled = &output;
    roll.hostIsPlaying = &hostPlaying;
    roll.view.playheadMarkerBeat = 6.0;
    std::vector<double> calls;
    roll.onTogglePlayback = [&calls] (double beat) { calls.push_back (beat); };

    // With output on and the host stopped, Space calls onTogglePlayback with the marker beat, 6.0.
    EXPECT_TRUE (key (juce::KeyPress::spaceKey, 0, ' '));
    EXPECT_EQ (calls, std::vector<double> { 6.0 });

    hostPlaying = true;
    EXPECT_TRUE (key (juce::KeyPress::spaceKey, 0, ' '));
    EXPECT_EQ (roll.statusMessage.title, "Pause the DAW to use plugin playback");

    // Both conditions now fail (the host is still playing), and the output message wins.
    output = false;
    EXPECT_TRUE (key (juce::KeyPress::spaceKey, 0, ' '));
    EXPECT_EQ (roll.statusMessage.title, "Output is disabled");
    // Only the first press reached the callback; the refused presses still return true.
    EXPECT_EQ (calls.size(), 1u);
}

TEST_F (RollKeys, DeleteTakesOneUndoStepPerPress)
{
    struct Case { const char* name; int tool; bool selectTwo; bool current; bool points; int keyCode; size_t notesLeft; size_t pointsLeft; };
    // The two selected notes go when a note tool is active, even with a current note set. A
    // current note alone is deleted by itself. With tool 1 the selected points are deleted instead
    // of the notes. With tool 0 the selected points are ignored and the notes go.
    const Case cases[] = {
        { "selection by Delete", 0, true, false, false, juce::KeyPress::deleteKey, 1, 2 },
        { "selection by Backspace", 2, true, true, false, juce::KeyPress::backspaceKey, 1, 2 },
        { "current note only", 0, false, true, false, juce::KeyPress::deleteKey, 2, 2 },
        { "points with the point tool", 1, true, false, true, juce::KeyPress::deleteKey, 3, 0 },
        { "points ignored by the pencil", 0, true, false, true, juce::KeyPress::deleteKey, 1, 2 },
    };

    for (const auto& c : cases)
    {
        store.clearNotes();
        // Undoing all the way brings back earlier notes, so the notes are cleared again
        // afterwards; this starts each case with an empty store and an empty history.
        while (store.canUndo())
            store.undo();
        store.clearNotes();
        const int a = addNote (60, 0.0, 1.0);
        // b gets four points given as (time, pitch offset), and the point case selects indices 1
        // and 3 of them.
        const int b = addNote (62, 1.0, 1.0, { { 0.0, 0.0 }, { 0.5, 1.0 }, { 1.0, 0.0 }, { 1.0, 0.5 } });
        const int keep = addNote (64, 2.0, 1.0);
        roll.currentTool = c.tool;
        roll.selectedNoteIds = c.selectTwo ? std::set<int> { a, b } : std::set<int> {};
        roll.currentNoteId = c.current ? keep : -1;
        roll.selectedPoints = c.points ? std::set<std::pair<int, int>> { { b, 1 }, { b, 3 } } : std::set<std::pair<int, int>> {};
        const int stepsBefore = undoSteps();

        EXPECT_TRUE (key (c.keyCode)) << c.name;
        EXPECT_EQ (store.getNotesCopy().size(), c.notesLeft) << c.name;
        // Whatever is removed, one press makes exactly one undo step.
        EXPECT_EQ (undoSteps(), stepsBefore + 1) << c.name;
        EXPECT_TRUE (roll.selectedPoints.empty()) << c.name;

        if (c.points && c.tool == 1)
        {
            // Points 3 and 1 went; points 0 and 2 stay as they were.
            const auto& points = note (b).pitchPoints;
            ASSERT_EQ (points.size(), 2u) << c.name;
            EXPECT_DOUBLE_EQ (points[0].time, 0.0);
            EXPECT_DOUBLE_EQ (points[1].time, 1.0);
            EXPECT_DOUBLE_EQ (points[1].pitchOffset, 0.0);
        }

        // One Ctrl+Z brings everything back.
        EXPECT_TRUE (key ('z', ctrl));
        // The single undo restores all three notes and all four of b's points.
        EXPECT_EQ (store.getNotesCopy().size(), 3u) << c.name;
        EXPECT_EQ (note (b).pitchPoints.size(), 4u) << c.name;
    }

    roll.selectedNoteIds.clear();
    roll.currentNoteId = -1;
    roll.selectedPoints.clear();
    // With nothing to delete, Delete and Backspace return false so that others may handle them.
    EXPECT_FALSE (key (juce::KeyPress::deleteKey)); // nothing to delete: not ours
    EXPECT_FALSE (key (juce::KeyPress::backspaceKey));
}

TEST_F (RollKeys, ArrowsTransposeNotesAllOrNothing)
{
    struct Case { int code; int mods; bool select; int expectA, expectB, expectC; };
    // Shift moves one semitone and Ctrl an octave. The selection {a} and the current note b both
    // move, while other stays put. With no selection and no current note, every note moves.
    const Case cases[] = {
        { juce::KeyPress::upKey, shift, true, 61, 71, 100 },
        { juce::KeyPress::downKey, ctrl, true, 48, 58, 100 },
        { juce::KeyPress::upKey, ctrl | shift, true, 72, 82, 100 }, // Ctrl wins
        { juce::KeyPress::downKey, shift, false, 59, 69, 99 },      // nothing selected: every note
    };

    for (const auto& c : cases)
    {
        store.clearNotes();
        const int a = addNote (60, 0.0, 1.0);
        const int b = addNote (70, 1.0, 1.0);
        const int other = addNote (100, 2.0, 1.0);
        roll.selectedNoteIds = c.select ? std::set<int> { a } : std::set<int> {};
        roll.currentNoteId = c.select ? b : -1;

        EXPECT_TRUE (key (c.code, c.mods));
        EXPECT_EQ (note (a).noteNumber, c.expectA);
        EXPECT_EQ (note (b).noteNumber, c.expectB);
        EXPECT_EQ (note (other).noteNumber, c.expectC);
        // Transposing changes pitch only; start beats stay as they were.
        EXPECT_DOUBLE_EQ (note (b).startBeat, 1.0);
    }

    // Plain arrows are not commands.
    EXPECT_FALSE (key (juce::KeyPress::upKey));
    EXPECT_FALSE (key (juce::KeyPress::downKey));

    // One note at 127 blocks the whole move, but the step is on the history.
    store.clearNotes();
    while (store.canUndo())
        store.undo();
    store.clearNotes();
    const int top = addNote (127, 0.0, 1.0);
    const int low = addNote (40, 0.0, 1.0);
    roll.selectedNoteIds = { top, low };
    // 127 + 1 is out of range, so neither note moves, yet the key is consumed and one undo step is
    // still recorded.
    EXPECT_TRUE (key (juce::KeyPress::upKey, shift));
    EXPECT_EQ (note (top).noteNumber, 127);
    EXPECT_EQ (note (low).noteNumber, 40);
    EXPECT_EQ (undoSteps(), 1);
}

TEST_F (RollKeys, ArrowsMoveSelectedPointsWithThePointTool)
{
    // The points are given as (time, pitch offset), with offsets 0, 2 and 0.
    const int a = addNote (60, 0.0, 2.0, { { 0.0, 0.0 }, { 0.5, 2.0 }, { 1.0, 0.0 } });
    roll.currentTool = 1;
    roll.selectedPoints = { { a, 1 }, { a, 2 } };

    // Shift+Up adds 1 to the offsets of selected points 1 and 2 (2 to 3, 0 to 1) and leaves their
    // times alone.
    EXPECT_TRUE (key (juce::KeyPress::upKey, shift));
    EXPECT_DOUBLE_EQ (note (a).pitchPoints[1].pitchOffset, 3.0);
    EXPECT_DOUBLE_EQ (note (a).pitchPoints[2].pitchOffset, 1.0);
    EXPECT_DOUBLE_EQ (note (a).pitchPoints[1].time, 0.5);

    // Ctrl wins over Shift again: -12 takes point 1 from 3 to -9, and unselected point 0 stays at
    // 0.
    EXPECT_TRUE (key (juce::KeyPress::downKey, ctrl | shift));
    EXPECT_DOUBLE_EQ (note (a).pitchPoints[1].pitchOffset, -9.0);
    EXPECT_DOUBLE_EQ (note (a).pitchPoints[0].pitchOffset, 0.0);
    EXPECT_EQ (note (a).noteNumber, 60); // points move, the note stays
    EXPECT_EQ (undoSteps(), 2);
}

TEST_F (RollKeys, ReleasingCtrlAndAltEndsThePointToolsPreview)
{
    struct Case { int tool; int mods; bool stays; };
    // Only tool 1 with neither Ctrl nor Alt held hides the preview; holding either key, or using
    // another tool, leaves it shown.
    for (const auto& c : { Case { 1, 0, false }, Case { 1, ctrl, true }, Case { 1, alt, true }, Case { 0, 0, true } })
    {
        roll.currentTool = c.tool;
        roll.modifierPreview.shown = true;
        roll.modifierKeysChanged (Mods (c.mods));
        EXPECT_EQ (roll.modifierPreview.shown, c.stays) << c.tool << " " << c.mods;
    }
}
} // namespace

// An undo (or redo) that takes notes away takes them out of the selection:
// the commands that act on the selection then find it empty, as it is.
TEST (RollKeysUndo, UndoAndRedoForgetNotesThatNoLongerExist)
{
    // A local helper is needed because this test has no fixture; it sends no character.
    const auto key = [] (rolltest::RollRig& rig, int code, int mods)
    {
        return rig.roll.keyPressed (juce::KeyPress (code, Mods (mods), 0));
    };

    // Through the roll's keys, and as the File menu does it (the store's undo, then the roll forgets).
    for (const bool byKey : { true, false })
    {
        rolltest::RollRig rig;
        auto& roll = rig.roll;
        const int kept = rig.addNote (60, 0.0, 1.0, { rolltest::point (0.0, 0.0), rolltest::point (1.0, 0.0) });

        // The snapshot is taken before the note is added and kept is edited, so one undo removes
        // added and returns kept to two points.
        rig.store.pushUndoSnapshot();
        const int added = rig.addNote (64, 2.0, 1.0, { rolltest::point (0.0, 0.0), rolltest::point (1.0, 0.0) });
        rig.store.setPitchPoints (kept, { rolltest::point (0.0, 0.0), rolltest::point (0.5, 1.0), rolltest::point (1.0, 0.0) });
        roll.refreshNotesFromStore();

        roll.selectedNoteIds = { added, kept };
        roll.currentNoteId = added;
        // Index 2 of kept exists only in its three-point curve, so the undo must drop that pair
        // while keeping (kept, 1).
        roll.selectedPoints = { { added, 0 }, { kept, 2 }, { kept, 1 } };

        if (byKey)
        {
            EXPECT_TRUE (key (rig, 'z', ctrl));
        }
        else
        {
            rig.store.undo();
            // The File menu pairs the store's undo with forgetVanishedSelection, and both paths
            // must end with the same selection.
            roll.forgetVanishedSelection();
        }

        EXPECT_EQ (roll.selectedNoteIds, std::set<int> { kept }) << byKey;
        // The current note was the note that vanished, so it is reset to -1.
        EXPECT_EQ (roll.currentNoteId, -1) << byKey;
        // The kept note is back to two points: its index 2 went with the undo.
        EXPECT_EQ (roll.selectedPoints, (std::set<std::pair<int, int>> { { kept, 1 } })) << byKey;
    }

    // Only vanished notes selected: Ctrl+B then duplicates nothing and adds no
    // undo step (the redo step stays).
    rolltest::RollRig rig;
    auto& roll = rig.roll;
    rig.addNote (60, 0.0, 1.0);
    // The snapshot sits between the two notes, so the undo removes only gone and consumes the only
    // step.
    rig.store.pushUndoSnapshot();
    const int gone = rig.addNote (62, 1.0, 1.0);
    roll.selectedNoteIds = { gone };
    ASSERT_TRUE (key (rig, 'z', ctrl));
    EXPECT_TRUE (roll.selectedNoteIds.empty());

    // Duplicate finds the pruned selection empty; no undo is possible afterwards while redo still
    // is, which shows no step was pushed.
    EXPECT_TRUE (key (rig, 'b', ctrl));
    EXPECT_FALSE (rig.store.canUndo());
    EXPECT_TRUE (rig.store.canRedo());
    EXPECT_EQ (rig.store.getNotesCopy().size(), 1u);

    // Redo brings the note back, but not into the selection it left.
    ASSERT_TRUE (key (rig, 'y', ctrl));
    EXPECT_EQ (rig.store.getNotesCopy().size(), 2u);
    EXPECT_TRUE (roll.selectedNoteIds.empty());
}
