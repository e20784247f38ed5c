// Right-button gestures: note menus on press or release, erasing by dragging,
// ghost painting by double-click; and the pitch-point selection they touch.
#include "RollRig.h"

namespace
{
using rolltest::Mods;
// Passed as the modifier argument to press, release, drag and click, so each of these gestures
// runs with the right button down.
constexpr int rightButton = Mods::rightButtonModifier;

// The constructor swaps the editor's menu presenter for a recorder. No menu is shown. Each request
// logs its kind in menus and the item texts in lastItems, and stores its completion callback in
// answer, so a test can choose an item by calling answer with an id.
struct RightButton : public ::testing::Test, public rolltest::RollRig
{
    RightButton()
    {
        roll.menuPresenter = [this] (PianoRollEditor::MenuKind kind, const RollMenu& items, std::function<void (int)> done)
        {
            menus.push_back (kind);
            // Only the most recent menu's items are kept. Separators are skipped, so lastItems
            // indexes count text items alone; the point-menu test reads its last entry this way.
            lastItems.clear();
            for (const auto& item : items)
                if (! item.isSeparator())
                    lastItems.add (item.text);
            answer = std::move (done);
        };
    }

    juce::Point<float> at (double beat, int pitch) const { return { xAt (beat), yAt (pitch) }; }

    // A full right click comes first. The second press goes straight to roll.mouseDown with a
    // click count of 2 and gets no release, so the button stays down and the drags that follow
    // belong to the same double-click gesture.
    void rightDoubleClick (juce::Point<float> p)
    {
        click (p, rightButton);
        downAt = p;
        roll.mouseDown (event (p.x, p.y, rightButton, 2));
    }

    std::vector<PianoRollEditor::MenuKind> menus;
    juce::StringArray lastItems;
    std::function<void (int)> answer;
};

// Right-pressing a note outside the selection makes it the only selected note and the current
// note. Its single-note menu waits until release; it offers "Delete 1 note" and no item containing
// "Tune".
TEST_F (RightButton, UnselectedNoteGetsItsMenuOnRelease)
{
    const int a = addNote (60, 1.0, 1.0);
    const int b = addNote (62, 3.0, 1.0);
    roll.selectedNoteIds = { b };

    // Beat 1.5 on pitch 60 lies inside note a, which spans beats 1.0 to 2.0.
    press (at (1.5, 60), rightButton);
    EXPECT_TRUE (menus.empty()); // not before the release
    EXPECT_EQ (roll.selectedNoteIds, std::set<int> { a });
    EXPECT_EQ (roll.currentNoteId, a);
    release (at (1.5, 60), rightButton);
    ASSERT_EQ (menus.size(), 1u);
    EXPECT_EQ (menus[0], PianoRollEditor::MenuKind::note);
    EXPECT_TRUE (lastItems.contains ("Delete 1 note"));
    // Joining all the items with "|" lets a single substring test cover every item at once.
    EXPECT_FALSE (lastItems.joinIntoString ("|").contains ("Tune"));

    // Choosing the remove item deletes a. Of the two notes, only b is left.
    answer (NoteMenuId::remove);
    EXPECT_EQ (store.getNotesCopy().size(), 1u);
}

// Pressing on a note that belongs to a multi-note selection opens the multi-note menu at once.
// This holds for tools 0 to 3 in both lanes, and the release afterwards opens no second menu.
TEST_F (RightButton, OneOfSeveralSelectedNotesOpensTheMultiNoteMenuOnPress)
{
    const int a = addNote (60, 1.0, 1.0);
    const int b = addNote (62, 3.0, 1.0);
    const int c = addNote (64, 5.0, 1.0);

    for (int tool = 0; tool < 4; ++tool)
    {
        for (int lane : { 0, 1 })
        {
            menus.clear();
            roll.currentTool = tool;
            roll.view.activeLane = lane;
            // The three-note selection is restored on every pass, so each tool and lane
            // combination starts from the same state.
            roll.selectedNoteIds = { a, b, c };
            press (at (3.5, 62), rightButton);
            ASSERT_EQ (menus.size(), 1u) << tool << " " << lane;
            EXPECT_EQ (menus[0], PianoRollEditor::MenuKind::multiNote);
            EXPECT_TRUE (lastItems.contains ("Delete 3 notes"));
            release (at (3.5, 62), rightButton);
            EXPECT_EQ (menus.size(), 1u);
        }
    }
}

// Dragging 4 px still lets the menu open on release, while 4.6 px or 20 px cancels it. A drag that
// starts on a note never erases that note.
TEST_F (RightButton, DragBeyondFourPixelsCancelsThePendingMenu)
{
    addNote (60, 1.0, 2.0);
    for (auto [dx, opens] : { std::pair<float, bool> { 4.0f, true }, { 4.6f, false }, { 20.0f, false } })
    {
        menus.clear();
        const auto p = at (1.5, 60);
        press (p, rightButton);
        drag (p.translated (dx, 0), rightButton);
        release (p.translated (dx, 0), rightButton);
        EXPECT_EQ (menus.size(), opens ? 1u : 0u) << dx;
        EXPECT_EQ (store.getNotesCopy().size(), 1u) << dx;
    }
}

// A right press on empty grid arms erasing and clears the selection. Dragging across a, b and c on
// pitch 60 then deletes each of them. Note keep, on pitch 70, survives even though it was
// selected. Each erased note adds its own undo step, and no menu appears.
TEST_F (RightButton, DragFromEmptyGridErasesEachNoteWithItsOwnUndoStep)
{
    const int a = addNote (60, 1.0, 1.0);
    const int b = addNote (60, 3.0, 1.0);
    const int c = addNote (60, 5.0, 1.0);
    const int keep = addNote (70, 3.0, 1.0);
    roll.selectedNoteIds = { b, keep };

    press (at (0.5, 60), rightButton);
    EXPECT_TRUE (roll.rightButton.eraseArmed);
    EXPECT_TRUE (roll.selectedNoteIds.empty());
    // The samples pass through spans 1–2, 3–4 and 5–6. Beats 5.5 and 5.6 both fall inside c, yet c
    // still costs only one undo step.
    for (double beat : { 1.2, 1.5, 2.5, 3.5, 4.5, 5.5, 5.6 })
        drag (at (beat, 60), rightButton);
    release (at (5.6, 60), rightButton);

    EXPECT_FALSE (roll.rightButton.eraseArmed);
    ASSERT_EQ (store.getNotesCopy().size(), 1u);
    EXPECT_EQ (store.getNotesCopy()[0].id, keep);
    EXPECT_TRUE (menus.empty());
    EXPECT_EQ (undoSteps(), 3);

    // A single undo brings back only the last note erased, c; a stays deleted. The cache must be
    // refreshed before it shows the restored note.
    store.undo();
    roll.refreshNotesFromStore();
    EXPECT_EQ (store.getNotesCopy().size(), 2u);
    EXPECT_NE (roll.findCachedNote (c), nullptr); // the last one erased comes back first
    EXPECT_EQ (roll.findCachedNote (a), nullptr);
}

// The painted value is the opposite of the first note's ghost flag, and it is applied to every
// note crossed, the first one included. For example, first false and others true paints true on
// all three. The whole stroke is one undo step, and the trailing mouseDoubleClick adds no pitch
// point.
TEST_F (RightButton, DoubleClickDragPaintsTheGhostFlagOfTheFirstNote)
{
    struct Case { bool firstGhost; bool othersGhost; bool expected; };
    // Each case rebuilds the three notes and their flags from an empty store, so the cases do not
    // affect one another.
    for (const auto& c : { Case { false, true, true }, Case { true, false, false }, Case { false, false, true } })
    {
        store.clearNotes();
        const int first = addNote (60, 1.0, 1.0);
        const int second = addNote (60, 3.0, 1.0);
        const int third = addNote (60, 5.0, 1.0);
        store.setNoteGhost (first, c.firstGhost);
        store.setNoteGhost (second, c.othersGhost);
        store.setNoteGhost (third, c.othersGhost);
        roll.refreshNotesFromStore();
        const int before = undoSteps();

        rightDoubleClick (at (1.5, 60));
        EXPECT_TRUE (roll.rightButton.ghostPainting);
        for (double beat : { 2.0, 3.5, 3.6, 5.5 })
            drag (at (beat, 60), rightButton);
        release (at (5.5, 60), rightButton);
        roll.mouseDoubleClick (event (xAt (1.5), yAt (60), rightButton, 2));

        EXPECT_FALSE (roll.rightButton.ghostPainting);
        for (int id : { first, second, third })
        {
            EXPECT_EQ (note (id).ghost, c.expected) << c.firstGhost << c.othersGhost;
            EXPECT_TRUE (note (id).pitchPoints.empty()); // the double-click adds no point
        }
        EXPECT_EQ (undoSteps(), before + 1);
    }
}

// Starting on empty grid, the value comes from a, the first note crossed. Its ghost flag is true,
// so false is painted. b was already false and stays false, and nothing is erased.
TEST_F (RightButton, DoubleClickOnEmptyGridTakesTheValueFromTheFirstNoteCrossed)
{
    const int a = addNote (60, 2.0, 1.0);
    const int b = addNote (60, 4.0, 1.0);
    store.setNoteGhost (a, true);
    roll.refreshNotesFromStore();

    rightDoubleClick (at (0.5, 60));
    drag (at (2.5, 60), rightButton);
    drag (at (4.5, 60), rightButton);
    release (at (4.5, 60), rightButton);
    EXPECT_FALSE (note (a).ghost);
    EXPECT_FALSE (note (b).ghost);
    EXPECT_EQ (store.getNotesCopy().size(), 2u);
}

// With lane 1 active, right-clicking a single unselected note leaves no pending menu, opens none
// and deletes nothing.
TEST_F (RightButton, WithAnExpressionLaneOnlyTheMultiNoteMenuOpens)
{
    const int a = addNote (60, 1.0, 1.0);
    roll.view.activeLane = 1;
    click (at (1.5, 60), rightButton);
    EXPECT_TRUE (menus.empty());
    EXPECT_FALSE (roll.rightButton.pendingNoteMenu);
    EXPECT_EQ (store.getNotesCopy().size(), 1u);
    (void) a;
}

// A right click at beat 6 on pitch 50, well away from the note, opens the point menu because one
// point is selected. Erasing is not armed. Choosing id 3 removes the selected point, so three
// points become two.
TEST_F (RightButton, PencilRightClickOnEmptyGridWithPointsOpensThePointMenu)
{
    const int a = addNote (60, 1.0, 2.0, { { 0.0, 0.0 }, { 0.5, 1.0 }, { 1.0, 0.0 } });
    roll.selectedPoints = { { a, 1 } };
    click (at (6.0, 50), rightButton);
    ASSERT_EQ (menus.size(), 1u);
    EXPECT_EQ (menus[0], PianoRollEditor::MenuKind::point);
    EXPECT_EQ (lastItems[lastItems.size() - 1], "Delete 1 Point");
    EXPECT_FALSE (roll.rightButton.eraseArmed);
    answer (3);
    EXPECT_EQ (note (a).pitchPoints.size(), 2u);
}

// Deleting point 1 of a shifts every higher selected index of a down by one. The indexes of the
// other note are left alone. This is checked for both a right click and a double click on the
// point.
TEST_F (RightButton, DeletingAPointRenumbersTheSelectedPointsAfterIt)
{
    const PointList points { { 0.0, 0.0 }, { 0.25, 1.0 }, { 0.5, 2.0 }, { 0.75, 3.0 }, { 1.0, 0.0 } };

    for (bool byDoubleClick : { false, true })
    {
        store.clearNotes();
        const int a = addNote (60, 1.0, 4.0, points);
        const int other = addNote (70, 1.0, 4.0, points);
        roll.selectedPoints = { { a, 0 }, { a, 1 }, { a, 3 }, { a, 4 }, { other, 3 } };
        roll.currentTool = 0;

        const auto p = pointAt (a, 1);
        if (byDoubleClick)
            doubleClick (p);
        else
            click (p, rightButton);

        ASSERT_EQ (note (a).pitchPoints.size(), 4u);
        // Points 3 and 4 are now 2 and 3; point 1 is gone; the other note's stay.
        EXPECT_EQ (roll.selectedPoints, (std::set<std::pair<int, int>> { { a, 0 }, { a, 2 }, { a, 3 }, { other, 3 } }))
            << byDoubleClick;
        EXPECT_DOUBLE_EQ (note (a).pitchPoints[2].pitchOffset, 3.0); // the old point 3
        EXPECT_DOUBLE_EQ (note (a).pitchPoints[3].time, 1.0);        // the old point 4
    }
}

// Both selected notes sit on pitch 60, so the selection bounds span only that row. A corner handle
// is dragged 32 px sideways with 0 or ±4 rows of vertical motion. A purely sideways drag keeps
// pitch 60. Four rows up from the top gives 62, and four rows down from the bottom gives 58. Both
// notes always end up on the same pitch.
TEST_F (RightButton, SidewaysCornerDragKeepsTheSharedPitch)
{
    const int a = addNote (60, 2.0, 1.0);
    const int b = addNote (60, 4.0, 1.0);
    roll.currentTool = 2;
    roll.selectedNoteIds = { a, b };
    roll.refreshNotesFromStore();

    const auto bounds = roll.getSelectionBounds();
    // 15% into the top row and 85% into the bottom row is where the corner handles sit.
    const float topY = roll.pitchToYFractional (bounds.highPitch) + 0.15f * roll.getRowHeight();
    const float bottomY = roll.pitchToYFractional (bounds.lowPitch) + 0.85f * roll.getRowHeight();
    struct Case { float x, y; float dy; int expected; };
    const Case cases[] = {
        { xAt (2.0), topY, 0.0f, 60 },     // top-left, purely sideways
        { xAt (5.0), topY, 0.0f, 60 },     // top-right
        { xAt (2.0), bottomY, 0.0f, 60 },  // bottom-left
        { xAt (2.0), topY, -4.0f, 62 },    // four rows up: the middle of 60..64
        { xAt (5.0), bottomY, 4.0f, 58 },  // four rows down: the middle of 56..60
    };

    for (const auto& c : cases)
    {
        // This check makes sure the drag starts on a handle and not on a note or empty grid.
        ASSERT_GE (roll.hitTestSelectionHandle (c.x, c.y), 0);
        dragGesture ({ c.x, c.y }, { c.x + 32.0f, c.y + c.dy * roll.getRowHeight() });
        EXPECT_EQ (note (a).noteNumber, c.expected) << c.x << " " << c.y << " " << c.dy;
        EXPECT_EQ (note (b).noteNumber, c.expected);
        // Undo and refresh put both notes back on pitch 60 before the next case.
        store.undo();
        roll.refreshNotesFromStore();
    }
}
} // namespace
