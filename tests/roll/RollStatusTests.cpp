#include "core/NoteStore.h"
#include "roll/PianoRollEditor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class RollStatus : public ::testing::Test
{
protected:
    RollStatus()
    {
        roll.setSize (1000, 650);
        roll.refreshNotesFromStore();
    }

    NoteStore store;
    PianoRollEditor roll { &store };
};

PointList pitchPointsOf (const NoteStore& store, int id)
{
    for (const auto& n : store.getNotesCopy())
        if (n.id == id)
            return n.pitchPoints;

    return {};
}
} // namespace

TEST_F (RollStatus, ToolHintsAndIcons)
{
    struct Case { int tool; const char* text; juce::Image* icon; };
    const Case cases[] = {
        { 0, "LClick: Draw  |  Shift+Click: Place Pts  |  Hold: Lift  |  RDrag: Erase  |  Scroll: Pan  |  Ctrl+Scroll: Zoom", &roll.images.pencilIcon },
        { 1, "Click note: Add pt  |  Click pt: Bezier  |  RClick: Delete  |  Ctrl: Free pitch  |  Alt: Free time", &roll.images.pointIcon },
        { 2, "Drag: Select  |  Shift: Add  |  Ctrl+A: All  |  Del: Delete", &roll.images.selectIcon },
        { 3, "Drag: Slice  |  Shift: Snap  |  Alt: Free", &roll.images.razorIcon },
    };

    for (const auto& c : cases)
    {
        roll.currentTool = c.tool;
        juce::String text;
        EXPECT_EQ (roll.getStatusHint (text), c.icon) << c.tool;
        EXPECT_EQ (text, c.text);
    }

    // A hover hint wins over every tool's, and comes without an icon.
    roll.hoverHint = "Drag to move the loop end";

    for (int tool = 0; tool < 4; ++tool)
    {
        roll.currentTool = tool;
        juce::String text;
        EXPECT_EQ (roll.getStatusHint (text), nullptr);
        EXPECT_EQ (text, roll.hoverHint);
    }
}

TEST_F (RollStatus, MessagesReplaceEachOtherAndFadeOverAbout182Ticks)
{
    struct Case { void (PianoRollEditor::*show)(); const char* title; const char* detail; };
    const Case cases[] = {
        { &PianoRollEditor::showPolyphonyWarning, "Max polyphony reached (15 voices)",
          "Some notes may be cut off -- reduce overlapping notes at the playhead" },
        { &PianoRollEditor::showOutputDisabledMessage, "Output is disabled", "Right-click the loop bar to re-enable output" },
        { &PianoRollEditor::showDawPlayingMessage, "Pause the DAW to use plugin playback", "Drag the playhead to set a start location" },
    };

    for (const auto& c : cases)
    {
        // Each one arrives while the previous one is half faded.
        for (int i = 0; i < 90; ++i)
            roll.updateStatusFade();

        (roll.*c.show)();
        EXPECT_EQ (roll.statusMessage.title, c.title);
        EXPECT_EQ (roll.statusMessage.detail, c.detail);
        EXPECT_TRUE (roll.statusMessage.visible);
        EXPECT_EQ (roll.statusMessage.alpha, 1.0f);
        EXPECT_EQ (roll.statusMessage.pulse, 0.0f);
    }

    for (int i = 0; i < 181; ++i)
        roll.updateStatusFade();

    EXPECT_TRUE (roll.statusMessage.visible);
    EXPECT_GT (roll.statusMessage.alpha, 0.0f);
    EXPECT_NEAR (roll.statusMessage.pulse, 181 * 0.4f, 0.01f);

    roll.updateStatusFade();
    EXPECT_FALSE (roll.statusMessage.visible);
    EXPECT_EQ (roll.statusMessage.alpha, 0.0f);

    // A hidden message no longer fades or pulses.
    const float pulse = roll.statusMessage.pulse;
    roll.updateStatusFade();
    EXPECT_EQ (roll.statusMessage.pulse, pulse);
    EXPECT_EQ (roll.statusMessage.alpha, 0.0f);
}

TEST_F (RollStatus, AddPitchPointWithEndsGivesAStraightNoteItsEnds)
{
    struct Case { PointList existing; double time; PointList expected; };
    const Case cases[] = {
        { {}, 0.5, { { 0.0, 0.0 }, { 0.5, 1.5 }, { 1.0, 0.0 } } },
        { {}, 0.005, { { 0.005, 1.5 }, { 1.0, 0.0 } } },
        { {}, 0.995, { { 0.0, 0.0 }, { 0.995, 1.5 } } },
        { {}, 0.01, { { 0.01, 1.5 }, { 1.0, 0.0 } } },
        { {}, 0.99, { { 0.0, 0.0 }, { 0.99, 1.5 } } },
        { { { 0.2, 1.0 }, { 0.9, -1.0 } }, 0.5, { { 0.2, 1.0 }, { 0.5, 1.5 }, { 0.9, -1.0 } } }, // a curve already: just the one
    };

    for (const auto& c : cases)
    {
        const int id = store.createNote (60, 0.0, 4.0);
        store.setPitchPoints (id, c.existing);
        roll.refreshNotesFromStore();

        roll.addPitchPointWithEnds (id, c.time, 1.5);
        EXPECT_EQ (pitchPointsOf (store, id), c.expected) << c.time;
    }

    // A note the cache has not seen yet counts as straight.
    const int fresh = store.createNote (62, 0.0, 1.0);
    roll.addPitchPointWithEnds (fresh, 0.25, -1.0);
    EXPECT_EQ (pitchPointsOf (store, fresh), (PointList { { 0.0, 0.0 }, { 0.25, -1.0 }, { 1.0, 0.0 } }));
}

//==============================================================================
namespace
{
// A curved note under a pencil press: the press took its undo entry, then
// changed the note (what a press does before the hold decides it is a lift).
class RollStatusHold : public RollStatus
{
protected:
    RollStatusHold()
    {
        heldId = store.createNote (60, 0.0, 4.0);
        store.setPitchPoints (heldId, { { 0.0, 0.0 }, { 0.5, 2.0 }, { 1.0, 0.0 } });
        otherId = store.createNote (64, 4.0, 2.0);
        beforePress = store.getNotesCopy();
        press();
    }

    void press()
    {
        pressSerial = store.pushUndoSnapshotWithSerial();
        store.movePitchPoint (heldId, 1, 0.6, 5.0);
        store.setNotePitchAndStart (otherId, 65, 4.0); // a second note the press moved along
        roll.refreshNotesFromStore();

        roll.hold.pending = true;
        roll.hold.noteId = heldId;
        roll.hold.segmentStart = 0;
        roll.hold.segmentEnd = 1;
        roll.hold.undoSerial = pressSerial;
    }

    // The press began this many milliseconds before now.
    void pressedAgo (juce::uint32 ms) { roll.hold.startMs = juce::Time::getMillisecondCounter() - ms; }

    void expectLifted()
    {
        EXPECT_TRUE (roll.hold.liftCommitted);
        EXPECT_FALSE (roll.hold.pending);
        EXPECT_EQ (roll.hold.noteId, -1);
        EXPECT_EQ (roll.hold.segmentStart, -1);
        EXPECT_EQ (roll.hold.segmentEnd, -1);
        EXPECT_EQ (roll.noteCache, store.getNotesCopy());
    }

    const NoteData& noteIn (const NoteList& list, int id)
    {
        for (const auto& n : list)
            if (n.id == id)
                return n;

        static const NoteData missing;
        ADD_FAILURE() << "note " << id << " missing";
        return missing;
    }

    int heldId = -1, otherId = -1, pressSerial = -1;
    NoteList beforePress;
};
} // namespace

TEST_F (RollStatusHold, BeforeFourHundredMillisecondsNothingLifts)
{
    // Only an attempt in which the counter stood still proves anything about
    // 399; after one that ticked over the press is made afresh.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto duringPress = store.getNotesCopy();
        const auto now = juce::Time::getMillisecondCounter();
        roll.hold.startMs = now - 399;
        roll.checkHoldTimeout();

        if (juce::Time::getMillisecondCounter() == now)
        {
            EXPECT_TRUE (roll.hold.pending);
            EXPECT_FALSE (roll.hold.liftCommitted);
            EXPECT_EQ (roll.hold.noteId, heldId);
            EXPECT_EQ (store.getNotesCopy(), duringPress);
            return;
        }

        // The counter moved during the check, before or after it read the
        // time: it may rightly have lifted or not. Start over either way.
        if (roll.hold.liftCommitted)
        {
            roll.hold.liftCommitted = false;
            press();
        }
    }

    FAIL() << "the millisecond counter never stood still";
}

TEST_F (RollStatusHold, AtFourHundredMillisecondsThePressIsUndoneAndTheLiftIsOneStep)
{
    pressedAgo (400);
    roll.checkHoldTimeout();

    expectLifted();
    EXPECT_EQ (store.getNotesCopy(), beforePress);

    // One Ctrl+Z after the lift's edits goes back to before the press, and that is all the history.
    store.movePitchPoint (heldId, 1, 0.5, 7.0);
    store.undo();
    EXPECT_EQ (store.getNotesCopy(), beforePress);
    EXPECT_FALSE (store.canUndo());
}

TEST_F (RollStatusHold, NotesRecordedDuringTheHoldSurviveTheLift)
{
    // The window's timer moved recorded notes in, with an undo entry of its own.
    store.pushUndoSnapshot();
    NoteData recorded;
    recorded.noteNumber = 72;
    recorded.startBeat = 8.0;
    const int recordedId = store.addNote (recorded);
    const auto beforeLift = store.getNotesCopy();

    pressedAgo (5000);
    roll.checkHoldTimeout();
    expectLifted();

    // Only the held note is put back; the recorded note and the rest stay.
    const auto after = store.getNotesCopy();
    ASSERT_EQ (after.size(), 3u);
    EXPECT_EQ (noteIn (after, heldId), noteIn (beforePress, heldId));
    EXPECT_EQ (noteIn (after, otherId), noteIn (beforeLift, otherId));
    EXPECT_EQ (noteIn (after, recordedId).noteNumber, 72);

    // The lift's edits are still one undoable step, back to this state.
    store.movePitchPoint (heldId, 1, 0.5, 7.0);
    store.undo();
    EXPECT_EQ (store.getNotesCopy(), after);
}

TEST_F (RollStatusHold, WithThePressEntryGoneTheNotesStayAsTheyAre)
{
    struct Case { const char* what; int serial; };
    for (const auto& c : { Case { "no entry recorded", -1 }, Case { "entry no longer in the history", pressSerial + 1000 } })
    {
        roll.hold.pending = true;
        roll.hold.noteId = heldId;
        roll.hold.undoSerial = c.serial;
        store.pushUndoSnapshot(); // something else's entry on top
        const auto before = store.getNotesCopy();

        pressedAgo (400);
        roll.checkHoldTimeout();

        expectLifted();
        EXPECT_EQ (store.getNotesCopy(), before) << c.what;
    }
}

TEST (RollStatusUndoSerials, SerialsFollowTheirEntriesThroughUndoAndRedo)
{
    NoteStore store;
    EXPECT_EQ (store.getNewestUndoSerial(), -1);

    const int first = store.pushUndoSnapshotWithSerial();
    store.createNote (60, 0.0, 1.0);
    store.pushUndoSnapshot();
    const int second = store.getNewestUndoSerial();
    store.createNote (62, 0.0, 1.0);
    EXPECT_NE (first, second);

    store.undo();
    EXPECT_EQ (store.getNewestUndoSerial(), first);
    store.redo();
    EXPECT_EQ (store.getNewestUndoSerial(), second);
    store.undo();
    store.undo();
    EXPECT_EQ (store.getNewestUndoSerial(), -1);
    store.redo();
    EXPECT_EQ (store.getNewestUndoSerial(), first);

    // A push clears the redo side; its serial is new.
    const int third = store.pushUndoSnapshotWithSerial();
    EXPECT_NE (third, first);
    EXPECT_NE (third, second);
    EXPECT_FALSE (store.canRedo());

    // A full history drops its oldest entries together with their serials.
    for (int i = 0; i < 150; ++i)
        store.pushUndoSnapshot();

    int undos = 0;
    int previous = store.getNewestUndoSerial();

    while (store.canUndo())
    {
        store.undo();
        ++undos;
        const int serial = store.getNewestUndoSerial();
        EXPECT_LT (serial, previous);
        previous = serial;
    }

    EXPECT_EQ (undos, 100);
    EXPECT_EQ (previous, -1);
}

TEST (RollStatusUndoSerials, RestoreNoteFromSnapshotPutsBackOneNote)
{
    NoteStore store;
    const int a = store.createNote (60, 0.0, 1.0);
    const int b = store.createNote (62, 1.0, 1.0);
    const int serial = store.pushUndoSnapshotWithSerial();
    store.setNoteVelocity (a, 10);
    store.setNoteVelocity (b, 20);
    store.pushUndoSnapshot();
    const int c = store.createNote (64, 2.0, 1.0);

    EXPECT_FALSE (store.restoreNoteFromSnapshot (serial + 99, a)); // no such entry
    EXPECT_FALSE (store.restoreNoteFromSnapshot (serial, c));      // not in that entry
    store.deleteNote (b);
    EXPECT_FALSE (store.restoreNoteFromSnapshot (serial, b));      // no longer in the list

    const auto edits = store.getEditCount();
    ASSERT_TRUE (store.restoreNoteFromSnapshot (serial, a));
    EXPECT_GT (store.getEditCount(), edits);

    const auto notes = store.getNotesCopy();
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[0].id, a);
    EXPECT_EQ (notes[0].velocity, 100);
    EXPECT_EQ (notes[1].id, c);
}
