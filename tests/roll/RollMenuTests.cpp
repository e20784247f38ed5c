// The context menus: their item lists as data, and their results by id.
#include "RollRig.h"

namespace
{
// Flattens a menu into one string per item so whole menus compare as string arrays. A separator
// becomes "---" and any other item becomes its id, a space, then its text, so an item with id 4
// and text "Ghost 1 note" gives "4 Ghost 1 note".
juce::StringArray describe (const RollMenu& menu)
{
    juce::StringArray out;
    for (const auto& item : menu)
        out.add (item.isSeparator() ? juce::String ("---") : juce::String (item.id) + " " + item.text);
    return out;
}

// Sets every tool flag the menus look at. The cases set it against a default-constructed
// RollMenuTools {} to show which items depend on the tools.
RollMenuTools allTools()
{
    RollMenuTools t;
    t.lfo = t.arpeggiator = t.tuning = t.join = t.setPitch = t.noteColours = true;
    return t;
}

TEST (RollMenuLists, NoteMenu)
{
    // The expected lists show that each action keeps one id whatever is left out: Delete is always
    // 1, Ghost/Unghost 4, Follow 5, Change Color 6, Reset Color 7 and Add LFO 8. A result id
    // therefore means the same action in every variant of this menu.
    struct Case { const char* name; NoteMenuFacts facts; bool tools; juce::StringArray expected; };
    const Case cases[] = {
        { "one note, the tools of today", { 1, true, false, false, false }, false,
          { "1 Delete 1 note", "---", "4 Ghost 1 note", "---", "5 Follow Note" } },
        { "ghosts, following, own colour", { 3, true, true, true, true }, false,
          { "1 Delete 3 notes", "---", "4 Unghost 3 notes", "---", "5 Stop Following Note", "---", "7 Reset Color" } },
        { "every tool, one note", { 1, true, false, false, false }, true,
          { "8 Add LFO...", "---", "1 Delete 1 note", "---", "2 Arpeggiate 1 note", "---", "4 Ghost 1 note", "---",
            "5 Follow Note", "---", "6 Change Color..." } },
        { "every tool, two notes, own colour", { 2, true, false, false, true }, true,
          { "8 Add LFO...", "---", "1 Delete 2 notes", "---", "2 Arpeggiate 2 notes", "3 Tune 2 notes (JI)", "---",
            "4 Ghost 2 notes", "---", "5 Follow Note", "---", "6 Change Color...", "7 Reset Color" } },
        { "every tool, note gone", { 1, false, false, false, false }, true,
          { "1 Delete 1 note", "---", "2 Arpeggiate 1 note", "---", "4 Ghost 1 note", "---", "5 Follow Note", "---",
            "6 Change Color..." } },
    };

    // Each case passes its facts and either allTools() or a default RollMenuTools, and streams its
    // name on failure. In the "note gone" case Add LFO (8) is missing even with every tool on, and
    // Tune (3) shows only in the two-note case.
    for (const auto& c : cases)
        EXPECT_EQ (describe (buildNoteMenu (c.facts, c.tools ? allTools() : RollMenuTools {})), c.expected) << c.name;
}

TEST (RollMenuLists, MultiNoteMenu)
{
    // This menu numbers its own ids, so Ghost is 5 here but 4 in the single-note menu. The second
    // argument switches the label from "Ghost" (false) to "Unghost" (true).
    EXPECT_EQ (describe (buildMultiNoteMenu (3, false, {})), (juce::StringArray { "1 Delete 3 notes", "---", "5 Ghost 3 notes" }));
    EXPECT_EQ (describe (buildMultiNoteMenu (2, true, allTools())),
               (juce::StringArray { "1 Delete 2 notes", "---", "2 Arpeggiate 2 notes", "3 Join 2 notes  (J)",
                                    "4 Tune 2 notes", "---", "5 Unghost 2 notes" }));
}

TEST (RollMenuLists, PointMenuIds)
{
    using Points = std::set<std::pair<int, int>>;
    // The ids are the expected id of each action, with -1 where the action is absent. noteId, low
    // and high describe a selection whose points all lie on one note: the note's id and its lowest
    // and highest point index. Points on two notes, 4 and 5, give -1 for all three.
    struct Case { Points points; bool tools; juce::StringArray expected; int lfo, setPitch, tune, del, noteId, low, high; };
    // Ids count from 1 in display order, so one action's id depends on what is shown. Delete is 3
    // after Set Pitch and Tune, 4 when Add LFO leads the list, and still 3 when it is the only
    // item. Add LFO appears only when the tools are on and two points lie on one note. An empty
    // set gives an empty menu with every id at -1.
    const Case cases[] = {
        { {}, true, {}, -1, -1, -1, -1, -1, -1, -1 },
        { { { 4, 2 } }, false, { "3 Delete 1 Point" }, -1, -1, -1, 3, 4, 2, 2 },
        { { { 4, 2 } }, true, { "1 Set Pitch...", "2 Tune Points...", "3 Delete 1 Point" }, -1, 1, 2, 3, 4, 2, 2 },
        { { { 4, 1 }, { 4, 3 } }, true, { "1 Add LFO...", "2 Set Pitch...", "3 Tune Points...", "4 Delete 2 Points" },
          1, 2, 3, 4, 4, 1, 3 },
        { { { 4, 1 }, { 4, 3 } }, false, { "3 Delete 2 Points" }, -1, -1, -1, 3, 4, 1, 3 },
        { { { 4, 1 }, { 5, 0 } }, true, { "1 Set Pitch...", "2 Tune Points...", "3 Delete 2 Points" }, -1, 1, 2, 3, -1, -1, -1 },
    };

    for (const auto& c : cases)
    {
        const auto menu = buildPointMenu (c.points, c.tools ? allTools() : RollMenuTools {});
        EXPECT_EQ (describe (menu.items), c.expected);
        EXPECT_EQ (menu.lfoId, c.lfo);
        EXPECT_EQ (menu.setPitchId, c.setPitch);
        EXPECT_EQ (menu.tuneId, c.tune);
        EXPECT_EQ (menu.deleteId, c.del);
        EXPECT_EQ (menu.noteId, c.noteId);
        EXPECT_EQ (menu.lowIndex, c.low);
        EXPECT_EQ (menu.highIndex, c.high);
        // The menu holds its own copy of the points, equal to the set it was built from.
        // PointMenuDeletesItsOwnCopyOfTheSelection relies on that copy.
        EXPECT_EQ (menu.points, c.points);
    }
}

TEST (RollMenuLists, LfoSegmentFollowsTheClick)
{
    NoteData note;
    // A note with no pitch points gives segment start 0 and asks for end points to be added.
    EXPECT_EQ (lfoSegmentAt (note, 0.5).first, 0);
    EXPECT_TRUE (lfoSegmentAt (note, 0.5).addEndPoints);

    // Each pitch point is { time, pitchOffset }. PointMenuDeletesItsOwnCopyOfTheSelection reads
    // both fields back in that order.
    note.pitchPoints = { { 0.2, 0.0 }, { 0.5, 1.0 }, { 0.8, 0.0 } };
    struct Case { double u; int first, last; };
    // A click between two points picks that pair: 0.3 gives 0–1 and 0.6 gives 1–2. A click exactly
    // on 0.5 belongs to the earlier segment. Clicks before the first point or after the last,
    // however far outside, span the whole curve 0–2. Once points exist, end points are never
    // requested.
    for (const auto& c : { Case { 0.3, 0, 1 }, Case { 0.5, 0, 1 }, Case { 0.6, 1, 2 }, Case { 0.1, 0, 2 },
                           Case { 0.9, 0, 2 }, Case { -3.0, 0, 2 }, Case { 7.0, 0, 2 } })
    {
        const auto s = lfoSegmentAt (note, c.u);
        EXPECT_EQ (s.first, c.first) << c.u;
        EXPECT_EQ (s.last, c.last) << c.u;
        EXPECT_FALSE (s.addEndPoints);
    }
}

TEST (RollMenuLists, TypedBarAndCountTakeOnlyFiniteValuesInRange)
{
    struct Case { const char* text; double expected; };
    // A value is accepted only if it parses to a finite number from 1 to 100000. Surrounding
    // spaces are allowed, as " 2 " shows. The fallback 7.0 comes back for text below 1, above
    // 100000 (100000.5, 1e300), overflowing (1e400), infinite, NaN, empty or unparsable.
    const Case cases[] = {
        { "3.25", 3.25 }, { " 2 ", 2.0 }, { "1", 1.0 }, { "100000", 100000.0 },
        { "0.5", 7.0 }, { "0", 7.0 }, { "-4", 7.0 }, { "abc", 7.0 }, { "", 7.0 },
        { "inf", 7.0 }, { "-inf", 7.0 }, { "nan", 7.0 }, { "1e300", 7.0 }, { "1e400", 7.0 }, { "100000.5", 7.0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (acceptTypedBarOrCount (c.text, 7.0), c.expected) << c.text;
}

//==============================================================================
struct RollMenus : public ::testing::Test, public rolltest::RollRig
{
    // Replaces the real popup with a recorder. It counts each menu, keeps its kind and its items
    // as strings, and stores the done callback in answer. A test then calls answer (id) to stand
    // for the user's choice, so the effects appear only when that call runs.
    RollMenus()
    {
        roll.menuPresenter = [this] (PianoRollEditor::MenuKind kind, const RollMenu& items, std::function<void (int)> done)
        {
            ++shown;
            lastKind = kind;
            lastItems = describe (items);
            // Only the latest callback is kept, and each opened menu overwrites it.
            answer = std::move (done);
        };
    }

    int shown = 0;
    PianoRollEditor::MenuKind lastKind {};
    juce::StringArray lastItems;
    std::function<void (int)> answer;
};

TEST_F (RollMenus, NoteMenuResults)
{
    const int a = addNote (60, 0.0, 1.0);
    const int b = addNote (62, 1.0, 1.0);
    // Only b is a ghost, so the selection of a and b starts mixed.
    store.setNoteGhost (b, true);
    roll.refreshNotesFromStore();

    // Ghost: a mixed selection is unghosted; an all-normal one becomes ghosts.
    roll.selectedNoteIds = { a, b };
    roll.openNoteMenu (a, roll.beatToX (0.5), { 100, 100 });
    EXPECT_EQ (lastKind, PianoRollEditor::MenuKind::note);
    EXPECT_TRUE (lastItems.contains ("4 Unghost 2 notes"));
    // A mixed selection is unghosted. The second answer, made with both notes normal, turns both
    // into ghosts. Each answer is one undo step, which gives the 2 steps checked below.
    answer (NoteMenuId::ghost);
    EXPECT_FALSE (note (a).ghost);
    EXPECT_FALSE (note (b).ghost);
    roll.openNoteMenu (a, roll.beatToX (0.5), { 100, 100 });
    answer (NoteMenuId::ghost);
    EXPECT_TRUE (note (a).ghost);
    EXPECT_TRUE (note (b).ghost);
    EXPECT_EQ (undoSteps(), 2);

    // Follow toggles mode 3 on this note.
    roll.openNoteMenu (a, 0, {});
    // Follow sets follow mode 3 on the clicked note. Answering Follow again while it is followed
    // puts the mode back to 0 and the id to -1, and the label changes to "Stop Following Note".
    answer (NoteMenuId::follow);
    EXPECT_EQ (roll.view.followMode, 3);
    EXPECT_EQ (roll.view.followedNoteId, a);
    roll.openNoteMenu (a, 0, {});
    EXPECT_TRUE (lastItems.contains ("5 Stop Following Note"));
    answer (NoteMenuId::follow);
    EXPECT_EQ (roll.view.followMode, 0);
    EXPECT_EQ (roll.view.followedNoteId, -1);

    // Reset Color drops the note's own colour, outside the history.
    store.setNoteColours (a, 0xFF112233, 0xFF445566);
    roll.refreshNotesFromStore();
    roll.openNoteMenu (a, 0, {});
    EXPECT_TRUE (lastItems.contains ("7 Reset Color"));
    // steps is the baseline for the following checks: Reset Color, dismissals and unknown ids must
    // add no undo step.
    const int steps = undoSteps();
    answer (NoteMenuId::resetColour);
    EXPECT_FALSE (note (a).hasCustomColour);
    EXPECT_EQ (undoSteps(), steps);

    // Dismissed, or an id that is not shown: nothing changes.
    const auto before = store.getNotesCopy();
    // 0 stands for a dismissed menu and 99 for an id the menu never showed. Neither changes the
    // notes or the history.
    for (int id : std::vector<int> { 0, 99 })
    {
        roll.openNoteMenu (a, 0, {});
        answer (id);
    }
    EXPECT_EQ (store.getNotesCopy(), before);
    EXPECT_EQ (undoSteps(), steps);

    // Delete removes the selection (as it is when the answer comes) in one step.
    roll.openNoteMenu (a, 0, {});
    // The selection changes between opening the menu and answering it. Delete acts on the
    // selection at answer time, b, so a survives. It then clears the selection and sets
    // currentNoteId to -1, in one undo step.
    roll.selectedNoteIds = { b };
    answer (NoteMenuId::remove);
    ASSERT_EQ (store.getNotesCopy().size(), 1u);
    EXPECT_EQ (store.getNotesCopy()[0].id, a);
    EXPECT_TRUE (roll.selectedNoteIds.empty());
    EXPECT_EQ (roll.currentNoteId, -1);
    EXPECT_EQ (undoSteps(), steps + 1);
}

TEST_F (RollMenus, MultiNoteMenuResults)
{
    const int a = addNote (60, 0.0, 1.0);
    const int b = addNote (62, 1.0, 1.0);
    const int c = addNote (64, 2.0, 1.0);
    roll.selectedNoteIds = { a, b, c };

    roll.openMultiNoteMenu ({ 10, 10 });
    EXPECT_EQ (lastKind, PianoRollEditor::MenuKind::multiNote);
    // No note in this selection is a ghost, so the last item reads "Ghost" and the answer ghosts
    // all three.
    EXPECT_EQ (lastItems, (juce::StringArray { "1 Delete 3 notes", "---", "2 Arpeggiate 3 notes", "3 Join 3 notes  (J)",
                                               "4 Tune 3 notes", "---", "5 Ghost 3 notes" }));
    answer (MultiNoteMenuId::ghost);
    for (int id : { a, b, c })
        EXPECT_TRUE (note (id).ghost);

    // Dismissed (0) and unknown (99) answers leave all three notes in place.
    for (int id : std::vector<int> { 0, 99 })
    {
        roll.openMultiNoteMenu ({});
        answer (id);
    }
    EXPECT_EQ (store.getNotesCopy().size(), 3u);

    roll.openMultiNoteMenu ({});
    answer (MultiNoteMenuId::remove);
    EXPECT_TRUE (store.getNotesCopy().empty());
    // One step for the ghosting and one for the delete.
    EXPECT_EQ (undoSteps(), 2);
}

TEST_F (RollMenus, PointMenuDeletesItsOwnCopyOfTheSelection)
{
    const int a = addNote (60, 0.0, 2.0, { { 0.0, 0.0 }, { 0.25, 1.0 }, { 0.5, 2.0 }, { 0.75, 3.0 } });
    const int b = addNote (64, 2.0, 2.0, { { 0.0, 5.0 }, { 1.0, 0.0 } });
    roll.selectedPoints = { { a, 1 }, { a, 3 }, { b, 0 } };

    roll.showPointMenu (300, 300);
    EXPECT_EQ (lastKind, PianoRollEditor::MenuKind::point);
    // The three points lie on two notes, so Add LFO is absent and Delete is id 3, after Set Pitch
    // (1) and Tune (2).
    EXPECT_EQ (lastItems[lastItems.size() - 1], "3 Delete 3 Points");

    answer (0); // dismissed
    EXPECT_EQ (note (a).pitchPoints.size(), 4u);
    EXPECT_EQ (undoSteps(), 0);

    roll.showPointMenu (300, 300);
    // Unlike the note menu, which uses the selection at answer time, this menu deletes the copy it
    // took when opened. Indices 1 and 3 go from a, leaving offsets 0 and 2, and index 0 goes from
    // b, leaving its point at time 1. Both notes change in one undo step, and the selection is
    // emptied.
    roll.selectedPoints = { { a, 0 } }; // edited meanwhile: the copy still decides
    answer (3);
    ASSERT_EQ (note (a).pitchPoints.size(), 2u);
    EXPECT_DOUBLE_EQ (note (a).pitchPoints[0].pitchOffset, 0.0);
    EXPECT_DOUBLE_EQ (note (a).pitchPoints[1].pitchOffset, 2.0);
    ASSERT_EQ (note (b).pitchPoints.size(), 1u);
    EXPECT_DOUBLE_EQ (note (b).pitchPoints[0].time, 1.0);
    EXPECT_TRUE (roll.selectedPoints.empty());
    EXPECT_EQ (undoSteps(), 1);

    // No points selected: no menu at all.
    const int before = shown;
    // With nothing selected the presenter is never called, so shown does not move.
    roll.showPointMenu (300, 300);
    EXPECT_EQ (shown, before);
}

TEST (RollMenuLifetime, AnswersAfterTheRollIsGoneAreIgnored)
{
    NoteStore store;
    const int id = store.createNote (60, 0.0, 1.0);
    std::function<void (int)> answer;
    {
        PianoRollEditor roll (&store);
        roll.refreshNotesFromStore();
        roll.selectedNoteIds = { id };
        // The callback is copied out so it outlives the roll, which is destroyed at the end of
        // this scope.
        roll.menuPresenter = [&] (PianoRollEditor::MenuKind, const RollMenu&, std::function<void (int)> done) { answer = done; };
        roll.openNoteMenu (id, 0, {});
    }
    ASSERT_TRUE (answer != nullptr);
    // Answering after the roll is gone deletes nothing and records no undo step.
    answer (NoteMenuId::remove);
    EXPECT_EQ (store.getNotesCopy().size(), 1u);
    EXPECT_FALSE (store.canUndo());
}

TEST (RollMenuLifetime, TypedValueResults)
{
    NoteStore store;
    PianoRollEditor roll (&store);
    roll.settings.startAtBar = 2.0;
    roll.settings.loopCount = 3.0;

    // The first argument is the button. 0 (Cancel) ignores even valid text, while 1 applies the
    // text only if it passes the same range and finite checks as acceptTypedBarOrCount; otherwise
    // the old value stays.
    roll.handleStartAtBarResult (0, "5"); // Cancel
    EXPECT_EQ (roll.settings.startAtBar, 2.0);
    roll.handleStartAtBarResult (1, "inf");
    EXPECT_EQ (roll.settings.startAtBar, 2.0);
    roll.handleStartAtBarResult (1, "3.25");
    EXPECT_EQ (roll.settings.startAtBar, 3.25);

    roll.handleLoopCountResult (1, "nan");
    EXPECT_EQ (roll.settings.loopCount, 3.0);
    roll.handleLoopCountResult (1, "1e300");
    EXPECT_EQ (roll.settings.loopCount, 3.0);
    roll.handleLoopCountResult (1, "4");
    EXPECT_EQ (roll.settings.loopCount, 4.0);
}
} // namespace

namespace
{
// Takes the active modal component, which is index 0 for the ModalComponentManager, and returns it
// as an AlertWindow. It returns null when nothing is modal or the modal component is not an
// AlertWindow.
juce::AlertWindow* openAlert()
{
    return dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
}

// Types text into the named field and closes the window with the given button's value. It then
// runs the message loop for 50 ms, so the window's result callback, which reaches the roll through
// the message loop, has run before the test checks anything.
void answerAlert (juce::AlertWindow& window, const juce::String& field, const juce::String& text, int button)
{
    window.getTextEditor (field)->setText (text);
    window.exitModalState (button);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

TEST (RollValueWindows, TypedValuesAreCheckedAndAClosedRollIsLeftAlone)
{
    // Real windows need an X display. Without one the test is skipped rather than failed.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (the test command provides Xvfb)";

    NoteStore store;
    auto roll = std::make_unique<PianoRollEditor> (&store);
    roll->settings.startAtBar = 2.5;

    struct Case { const char* text; int button; double expected; };
    // 1e300 and nan are rejected even with OK (1). Button 0 discards valid text, and only OK with
    // 4.25 changes the value.
    for (const auto& c : { Case { "1e300", 1, 2.5 }, Case { "nan", 1, 2.5 }, Case { "4.25", 0, 2.5 }, Case { "4.25", 1, 4.25 } })
    {
        roll->openStartAtBarWindow();
        auto* window = openAlert();
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getName(), "Start At Bar");
        answerAlert (*window, "bar", c.text, c.button);
        EXPECT_EQ (roll->settings.startAtBar, c.expected) << c.text << " " << c.button;
    }

    roll->openLoopCountWindow();
    auto* window = openAlert();
    ASSERT_NE (window, nullptr);
    // A fresh roll's loop-count field opens reading "1.00".
    EXPECT_EQ (window->getTextEditorContents ("lc"), "1.00");
    answerAlert (*window, "lc", "3", 1);
    EXPECT_EQ (roll->settings.loopCount, 3.0);

    // The roll closes while its window is open: OK afterwards does nothing.
    roll->openLoopCountWindow();
    window = openAlert();
    ASSERT_NE (window, nullptr);
    // The roll is destroyed while its window is still open. The later OK must then do nothing, and
    // the window must be gone afterwards.
    roll.reset();
    answerAlert (*window, "lc", "5", 1);
    EXPECT_EQ (openAlert(), nullptr);
}
} // namespace

TEST (RollMenuLifetime, ARealPopUpDismissedAfterTheRollClosedChangesNothing)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (the test command provides Xvfb)";

    NoteStore store;
    const int id = store.createNote (60, 0.0, 1.0);
    auto roll = std::make_unique<PianoRollEditor> (&store);
    roll->setSize (800, 500);
    roll->refreshNotesFromStore();
    roll->selectedNoteIds = { id };
    // Dismissed (here or by the menu itself, on a display without a window
    // manager): a result of 0, nothing happens.
    roll->openNoteMenu (id, 100, { 100, 100 });
    // The message loop runs so the real popup can open before it is dismissed. Dismissal gives a
    // result of 0, which must leave the note in place.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    juce::PopupMenu::dismissAllActiveMenus();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (store.getNotesCopy().size(), 1u);

    roll->openNoteMenu (id, 100, { 100, 100 });
    // The roll goes before the menu is dismissed. The late result must neither delete the note nor
    // record an undo step.
    roll.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (store.getNotesCopy().size(), 1u);
    EXPECT_FALSE (store.canUndo());
}
