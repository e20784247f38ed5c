// Real X input into a real window: a click in the roll gives it the keyboard,
// and Ctrl+A, Ctrl+C, Ctrl+V typed on the (virtual) keyboard paste the notes
// that the saved state then carries. The keys stay with the roll after the
// top-bar buttons, menus, windows and dialogs; its tooltip shows. Escape
// cancels the open tool dialog or colour panel, and only one of them is ever
// open.
#include "WindowRig.h"
#include "roll/ToolPanelLayout.h"
#include "tools/ArpDialog.h"
#include "tools/LfoDialog.h"
#include "tools/TuneDialog.h"
#include "window/PluginEditor.h"

using namespace windowtest;

TEST (RollKeysWindow, TypedCopyAndPasteReachTheRollAfterAClick)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (the test command provides Xvfb)";
    if (! haveXdotool())
        GTEST_SKIP() << "needs xdotool (scripts/setup.sh installs it)";

    QuaverlyAudioProcessor processor;
    const int a = processor.noteStore.createNote (60, 1.0, 1.0);
    const int b = processor.noteStore.createNote (64, 2.0, 1.0);
    juce::ignoreUnused (a, b);

    QuaverlyAudioProcessorEditor editor (processor);
    auto& roll = editor.getPianoRoll();
    roll.refreshNotesFromStore();
    roll.view.playheadMarkerBeat = 8.0;
    roll.currentTool = 2; // a click on empty grid then only clears the selection

    // A title of its own: tests run side by side on one display.
    const auto title = "quaverly-keys-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    editor.setName (title);
    // Below the host test's window and left of the other real-window tests' on
    // the wide test screen; on a smaller one, wherever the whole window fits.
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    editor.setTopLeftPosition (juce::jlimit (0, juce::jmax (0, screen.getWidth() - editor.getWidth()), 60),
                               juce::jlimit (0, juce::jmax (0, screen.getHeight() - editor.getHeight()), 720));
    editor.addToDesktop (0);
    editor.setVisible (true);
    runMessageLoop (400);

    // The window's own X id: a search by name races with the windows that
    // parallel tests open and close.
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto windowId = juce::String ((juce::uint64) (juce::pointer_sized_uint) peer->getNativeHandle());
    ASSERT_TRUE (windowId.containsOnly ("0123456789") && windowId.isNotEmpty()) << windowId;

    // Empty grid at beat 20, pitch 55, in window coordinates.
    const auto inRoll = juce::Point<float> (roll.beatToX (20.0), roll.pitchToY (55) + 4.0f) + roll.getPosition().toFloat();
    EXPECT_FALSE (roll.hasKeyboardFocus (false));

    // A click before the window is mapped goes nowhere: click again until the
    // roll has the keyboard.
    for (int attempt = 0; attempt < 3 && ! roll.hasKeyboardFocus (false); ++attempt)
    {
        runWithLoop ({ "xdotool", "windowraise", windowId, "mousemove", "--window", windowId, juce::String ((int) inRoll.x), juce::String ((int) inRoll.y),
                       "click", "1" });
        waitUntil ([&] { return roll.hasKeyboardFocus (false); }, 2000);
    }
    EXPECT_TRUE (roll.hasKeyboardFocus (false));

    runWithLoop ({ "xdotool", "windowfocus", "--sync", windowId, "key", "ctrl+a" });
    waitUntil ([&] { return roll.selectedNoteIds.size() == 2; }, 5000);
    runWithLoop ({ "xdotool", "windowfocus", "--sync", windowId, "key", "ctrl+c" });
    waitUntil ([&] { return roll.clipboardNotes.size() == 2; }, 5000);
    runWithLoop ({ "xdotool", "windowfocus", "--sync", windowId, "key", "ctrl+v" });
    waitUntil ([&] { return processor.noteStore.getNotesCopy().size() == 4; }, 5000);

    EXPECT_EQ (roll.selectedNoteIds.size(), 2u);
    EXPECT_EQ (roll.clipboardNotes.size(), 2u);

    // The saved state, loaded into a fresh processor, holds the copies at the marker.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    QuaverlyAudioProcessor reloaded;
    reloaded.setStateInformation (state.getData(), (int) state.getSize());

    std::vector<std::pair<int, double>> notes;
    for (const auto& n : reloaded.noteStore.getNotesCopy())
        notes.push_back ({ n.noteNumber, n.startBeat });
    std::sort (notes.begin(), notes.end(), [] (auto x, auto y) { return x.second < y.second; });

    EXPECT_EQ (notes, (std::vector<std::pair<int, double>> { { 60, 1.0 }, { 64, 2.0 }, { 60, 8.0 }, { 64, 9.0 } }));

    editor.removeFromDesktop();
}

namespace
{
// A real window at the test screen's lower left whose roll had the keyboard
// once (a click on empty grid), driven with real X input.
struct KeysWindow
{
    KeysWindow()
    {
        roll.currentTool = 2; // a click on empty grid then only clears the selection
        editor.setName ("quaverly-keys-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
        editor.setTopLeftPosition (juce::jlimit (0, juce::jmax (0, screen.getWidth() - editor.getWidth()), 60),
                                   juce::jlimit (0, juce::jmax (0, screen.getHeight() - editor.getHeight()), 720));
        editor.addToDesktop (0);
        editor.setVisible (true);
        runMessageLoop (400);

        if (auto* peer = editor.getPeer())
            windowId = juce::String ((juce::uint64) (juce::pointer_sized_uint) peer->getNativeHandle());
    }

    ~KeysWindow()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        runMessageLoop (100);
        editor.removeFromDesktop();
    }

    // A click at a point of the window (window coordinates); button 3 is the right one.
    void click (juce::Point<int> at, int button = 1)
    {
        const auto screen = editor.localPointToGlobal (at);
        runWithLoop ({ "xdotool", "windowraise", windowId, "mousemove", juce::String (screen.x), juce::String (screen.y),
                       "click", juce::String (button) });
        runMessageLoop (100);
    }

    void clickOn (juce::Component& c) { click (editor.getLocalPoint (&c, c.getLocalBounds().getCentre())); }

    // Other test programs' windows come and go on the same screen and may
    // take the system's focus: the keys go to this window, whose own focus
    // (which component gets them) is what the tests look at.
    void key (const juce::String& keys)
    {
        runWithLoop ({ "xdotool", "windowfocus", "--sync", windowId, "key", keys });
        runMessageLoop (50);
    }

    bool focusRoll()
    {
        const auto inRoll = (juce::Point<float> (roll.beatToX (20.0), roll.pitchToY (55) + 4.0f) + roll.getPosition().toFloat()).toInt();

        for (int attempt = 0; attempt < 3 && ! roll.hasKeyboardFocus (false); ++attempt)
        {
            runWithLoop ({ "xdotool", "windowraise", windowId, "mousemove", "--window", windowId, juce::String (inRoll.x),
                           juce::String (inRoll.y), "click", "1" });
            waitUntil ([&] { return roll.hasKeyboardFocus (false); }, 2000);
        }

        return roll.hasKeyboardFocus (false);
    }

    static bool anyModal() { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }

    // "Design..." is the File menu's last item: Up from no highlight reaches it.
    bool openDesignFromFileMenu()
    {
        clickOn (editor.getFileButton());
        waitUntil (anyModal);
        key ("Up");
        key ("Return");
        return waitUntil ([&] { return roll.designPanel.open; });
    }

    size_t noteCount() const { return processor.noteStore.getNotesCopy().size(); }

    // Entries in the undo history (counted by undoing and redoing them all).
    int undoDepth()
    {
        auto& store = processor.noteStore;
        int n = 0;

        for (; store.canUndo(); ++n)
            store.undo();

        for (int i = 0; i < n; ++i)
            store.redo();

        roll.refreshNotesFromStore();
        return n;
    }

    int openToolDialogs() const
    {
        return (roll.arpDialog != nullptr ? 1 : 0) + (roll.tuneDialog != nullptr ? 1 : 0) + (roll.lfoDialog != nullptr ? 1 : 0);
    }

    // One undoable step, a new note: what a Ctrl+Z typed afterwards takes back.
    void addUndoableNote()
    {
        processor.noteStore.pushUndoSnapshot();
        processor.noteStore.createNote (40 + (int) noteCount(), 24.0 + (double) noteCount(), 1.0);
        roll.refreshNotesFromStore();
    }

    // Ctrl+Z typed now undoes the last step: the roll has the keys.
    ::testing::AssertionResult ctrlZReachesTheRoll()
    {
        const auto before = noteCount();

        // The keyboard comes back once the closed window's focus change has
        // run, later on a loaded machine.
        waitUntil ([&] { return roll.hasKeyboardFocus (false); }, 5000);
        key ("ctrl+z");
        waitUntil ([&] { return noteCount() + 1 == before; });

        if (noteCount() + 1 == before)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "Ctrl+Z left " << (int) noteCount() << " notes of " << (int) before
                                             << "; roll focused: " << (roll.hasKeyboardFocus (false) ? "yes" : "no");
    }

    QuaverlyAudioProcessor processor;
    QuaverlyAudioProcessorEditor editor { processor };
    PianoRollEditor& roll = editor.getPianoRoll();
    juce::String windowId;
};

PitchPoint rollPoint (double time, double offset)
{
    PitchPoint p;
    p.time = time;
    p.pitchOffset = offset;
    return p;
}

bool canDriveKeys()
{
    return hasDisplay() && haveXdotool();
}
} // namespace

TEST (RollKeysWindow, KeysStayWithTheRollAfterTopBarButtonsAndMenus)
{
    if (! canDriveKeys())
        GTEST_SKIP() << "needs a display and xdotool (the test command provides both)";

    KeysWindow w;
    ASSERT_TRUE (w.windowId.isNotEmpty());
    ASSERT_TRUE (w.focusRoll());

    struct Step
    {
        const char* what;
        std::function<void()> act;
    };

    auto& editor = w.editor;
    const Step steps[] = {
        { "FILE, then Escape", [&]
          {
              w.clickOn (editor.getFileButton());
              waitUntil (KeysWindow::anyModal);
              w.key ("Escape");
              waitUntil ([] { return ! KeysWindow::anyModal(); });
          } },
        { "FILE, then \"Show Grid Lines\" chosen with the keys", [&]
          {
              const bool grid = w.roll.view.showGridLines;
              w.clickOn (editor.getFileButton());
              waitUntil (KeysWindow::anyModal);
              w.key ("Up");
              w.key ("Up");
              w.key ("Return");
              waitUntil ([&] { return w.roll.view.showGridLines != grid; });
              EXPECT_NE (w.roll.view.showGridLines, grid);
          } },
        { "follow", [&] { w.clickOn (editor.getFollowButton()); } },
        { "record", [&] { w.clickOn (editor.getRecordButton()); } },
        { "play", [&] { w.clickOn (editor.getPlayButton()); } },
        { "play again", [&] { w.clickOn (editor.getPlayButton()); } },
        { "EXPORT, then Escape", [&]
          {
              w.clickOn (editor.getExportButton());
              waitUntil (KeysWindow::anyModal);
              w.key ("Escape");
              waitUntil ([] { return ! KeysWindow::anyModal(); });
          } },
        { "synth tab twice", [&]
          {
              w.clickOn (editor.getSynthTabButton());
              waitUntil ([&] { return editor.getCurrentView() == 1; });
              w.clickOn (editor.getSynthTabButton());
              waitUntil ([&] { return editor.getCurrentView() == 0; });
          } },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        w.addUndoableNote();
        step.act();
        EXPECT_TRUE (w.ctrlZReachesTheRoll());
    }

    // F and P answer as well.
    const int follow = w.roll.view.followMode;
    w.key ("f");
    waitUntil ([&] { return w.roll.view.followMode != follow; });
    EXPECT_NE (w.roll.view.followMode, follow);
    w.key ("p");
    waitUntil ([&] { return w.roll.currentTool == 1; });
    EXPECT_EQ (w.roll.currentTool, 1);
}

TEST (RollKeysWindow, DesignItemOpensThePanelAndEscapeClosesIt)
{
    if (! canDriveKeys())
        GTEST_SKIP() << "needs a display and xdotool (the test command provides both)";

    KeysWindow w;
    ASSERT_TRUE (w.windowId.isNotEmpty());
    ASSERT_TRUE (w.focusRoll());

    ASSERT_TRUE (w.openDesignFromFileMenu());

    // A picture of the window with the panel open, for readers.
    const auto keep = juce::SystemStats::getEnvironmentVariable ("QUAVERLY_SCREENSHOT_DIR", {});
    if (keep.isNotEmpty())
    {
        runMessageLoop (300);
        const auto area = w.editor.getScreenBounds();
        const auto shot = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quaverly-design-panel.png");
        shot.deleteFile();
        const auto crop = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+" + juce::String (area.getX())
                        + "+" + juce::String (area.getY());
        if (runTool ({ "import", "-window", "root", "-crop", crop, "+repage", shot.getFullPathName() }))
            shot.copyFileTo (juce::File (keep).getChildFile ("window-design-panel.png"));
    }

    w.key ("Escape");
    waitUntil ([&] { return ! w.roll.designPanel.open; });
    EXPECT_FALSE (w.roll.designPanel.open);
}

TEST (RollKeysWindow, KeysComeBackToTheRollWhenItsWindowsAndDialogsClose)
{
    if (! canDriveKeys())
        GTEST_SKIP() << "needs a display and xdotool (the test command provides both)";

    KeysWindow w;
    ASSERT_TRUE (w.windowId.isNotEmpty());
    ASSERT_TRUE (w.focusRoll());
    auto& roll = w.roll;

    // The typed windows, closed by their keys (Return is OK, Escape Cancel).
    struct TypedWindow
    {
        const char* what;
        std::function<void()> open;
        const char* closeKey;
    };

    const TypedWindow windows[] = {
        { "Set Pitch, cancelled", [&] { roll.showSetPitchWindow ({}); }, "Escape" },
        { "Start At Bar, OK", [&] { roll.openStartAtBarWindow(); }, "Return" },
        { "Loop Count, cancelled", [&] { roll.openLoopCountWindow(); }, "Escape" },
    };

    for (const auto& window : windows)
    {
        SCOPED_TRACE (window.what);
        w.addUndoableNote();
        window.open();
        waitUntil (KeysWindow::anyModal);
        runMessageLoop (300);

        // On a loaded machine the window may not take keys yet: the key is
        // typed again while it stays open.
        for (int attempt = 0; attempt < 3 && KeysWindow::anyModal(); ++attempt)
        {
            w.key (window.closeKey);
            waitUntil ([] { return ! KeysWindow::anyModal(); }, 1500);
        }

        EXPECT_FALSE (KeysWindow::anyModal());
        EXPECT_TRUE (w.ctrlZReachesTheRoll());
    }

    // The tool dialogs, closed with a real click on Cancel.
    struct Dialog
    {
        const char* what;
        std::function<juce::Component*()> open;
    };

    // The tuning wants two notes: each step's new note and one that stays
    // (every step above was taken back).
    w.processor.noteStore.createNote (36, 20.0, 1.0);

    const auto selectNewestTwo = [&]
    {
        roll.refreshNotesFromStore();
        ASSERT_GE (roll.noteCache.size(), 2u);
        roll.selectedNoteIds = { roll.noteCache.back().id, roll.noteCache[roll.noteCache.size() - 2].id };
    };

    const Dialog dialogs[] = {
        { "arpeggiator", [&]() -> juce::Component*
          {
              selectNewestTwo();
              roll.openArpeggiator();
              return roll.arpDialog != nullptr ? &roll.arpDialog->cancelButton : nullptr;
          } },
        { "tuning", [&]() -> juce::Component*
          {
              selectNewestTwo();
              roll.openTuneDialog();
              return roll.tuneDialog != nullptr ? &roll.tuneDialog->cancelButton : nullptr;
          } },
        { "LFO", [&]() -> juce::Component*
          {
              roll.refreshNotesFromStore();
              const int id = roll.noteCache.back().id;
              w.processor.noteStore.setPitchPoints (id, { rollPoint (0.0, 0.0), rollPoint (1.0, 0.0) });
              roll.refreshNotesFromStore();
              roll.openLfoDialog (id, 0, 1);
              return roll.lfoDialog != nullptr ? &roll.lfoDialog->cancelButton : nullptr;
          } },
    };

    for (const auto& dialog : dialogs)
    {
        SCOPED_TRACE (dialog.what);
        w.addUndoableNote();
        const auto count = w.noteCount();
        auto* cancel = dialog.open();
        ASSERT_NE (cancel, nullptr);
        runMessageLoop (200);
        w.clickOn (*cancel);
        waitUntil ([&] { return roll.arpDialog == nullptr && roll.tuneDialog == nullptr && roll.lfoDialog == nullptr; });
        ASSERT_TRUE (roll.arpDialog == nullptr && roll.tuneDialog == nullptr && roll.lfoDialog == nullptr);
        EXPECT_EQ (w.noteCount(), count);
        EXPECT_TRUE (w.ctrlZReachesTheRoll());
    }
}

TEST (RollKeysWindow, LoopEndTooltipShowsOverTheMarker)
{
    if (! canDriveKeys())
        GTEST_SKIP() << "needs a display and xdotool (the test command provides both)";

    KeysWindow w;
    ASSERT_TRUE (w.windowId.isNotEmpty());
    auto& roll = w.roll;
    // Tooltips show in the active application: the user has clicked into it.
    ASSERT_TRUE (w.focusRoll());

    juce::TooltipWindow* tips = nullptr;
    for (auto* child : w.editor.getChildren())
        if (auto* t = dynamic_cast<juce::TooltipWindow*> (child))
            tips = t;
    ASSERT_NE (tips, nullptr);

    // Two moves: the first brings the pointer into the window, the second
    // onto the flag, so the roll sees a move over it.
    const auto flag = w.editor.getLocalPoint (&roll, juce::Point<float> (roll.beatToX (roll.getLoopLengthBeats()) + 2.0f, 10.0f)).toInt();
    for (const auto& at : { flag + juce::Point<int> (30, 30), flag })
    {
        const auto screen = w.editor.localPointToGlobal (at);
        runWithLoop ({ "xdotool", "mousemove", juce::String (screen.x), juce::String (screen.y) });
        runMessageLoop (100);
    }

    EXPECT_EQ (roll.getTooltip(), "Loop End");
    waitUntil ([&] { return tips->isVisible(); }, 4000);
    EXPECT_TRUE (tips->isVisible());
    EXPECT_EQ (tips->getTipFor (roll), "Loop End");
}

namespace
{
// Two chord notes and a note apart, the outer two with flat curves for an
// LFO; the chord selected. Window coordinates of a note's middle.
struct ToolNotes
{
    explicit ToolNotes (KeysWindow& w) : window (w)
    {
        auto& store = w.processor.noteStore;
        low = store.createNote (60, 1.0, 2.0);
        high = store.createNote (64, 1.0, 2.0);
        apart = store.createNote (67, 20.0, 2.0);

        for (const int id : { low, apart })
            store.setPitchPoints (id, { rollPoint (0.0, 0.0), rollPoint (1.0, 0.0) });

        w.roll.refreshNotesFromStore();
        w.roll.selectedNoteIds = { low, high };
    }

    juce::Point<int> middleOf (int id) const
    {
        auto& roll = window.roll;
        const auto* n = roll.findCachedNote (id);
        const auto inRoll = juce::Point<float> (roll.beatToX (n->startBeat + n->lengthBeats / 2.0),
                                                roll.pitchToY (n->noteNumber) + roll.getRowHeight() / 2.0f);
        return window.editor.getLocalPoint (&roll, inRoll).toInt();
    }

    KeysWindow& window;
    int low = -1, high = -1, apart = -1;
};

// Types keys into the open pop-up menu, one at a time.
void typeIntoMenu (KeysWindow& w, const juce::StringArray& keys)
{
    // Keys typed before the menu's window is up would go to the window under
    // it; a loaded machine can take a while to get there.
    waitUntil ([]
    {
        auto* menu = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        return menu != nullptr && menu->isShowing();
    });
    runMessageLoop (500);

    for (const auto& k : keys)
        w.key (k);
}
} // namespace

// A control of each tool dialog clicked (its preview changes, or the keys go
// into it), then a real Escape: the dialog is cancelled as by its Cancel
// button, the notes and the history are as before, and the roll has the keys.
TEST (RollKeysWindow, EscapeTypedInEachToolDialogCancelsIt)
{
    if (! canDriveKeys())
        GTEST_SKIP() << "needs a display and xdotool (the test command provides both)";

    KeysWindow w;
    ASSERT_TRUE (w.windowId.isNotEmpty());
    ASSERT_TRUE (w.focusRoll());
    ToolNotes notes (w);
    auto& roll = w.roll;

    struct Case
    {
        const char* what;
        std::function<juce::Component*()> open; // gives the control to click
    };

    const Case cases[] = {
        { "arpeggiator, Dot clicked", [&]() -> juce::Component*
          {
              roll.openArpeggiator();
              waitUntil ([&] { return roll.arpDialog != nullptr && ! roll.arpEdit.previewIds.empty(); });
              return roll.arpDialog != nullptr ? &roll.arpDialog->typeButtons[1] : nullptr;
          } },
        { "tuning, preview text clicked", [&]() -> juce::Component*
          {
              roll.openTuneDialog();
              return roll.tuneDialog != nullptr ? &roll.tuneDialog->previewEditor : nullptr;
          } },
        { "LFO, cycles slider clicked", [&]() -> juce::Component*
          {
              roll.openLfoDialog (notes.apart, 0, 1);
              return roll.lfoDialog != nullptr ? &roll.lfoDialog->cyclesSlider : nullptr;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        w.addUndoableNote();
        roll.selectedNoteIds = { notes.low, notes.high };
        const auto before = w.processor.noteStore.getNotesCopy();
        const int depth = w.undoDepth();

        auto* control = c.open();
        ASSERT_NE (control, nullptr);
        runMessageLoop (200);
        w.clickOn (*control);
        runMessageLoop (200);
        EXPECT_EQ (w.openToolDialogs(), 1);

        // A control that takes the keys has them: Escape starts inside the dialog.
        if (control->getWantsKeyboardFocus())
        {
            EXPECT_TRUE (waitUntil ([&] { return control->hasKeyboardFocus (false); }, 2000));
        }

        w.key ("Escape");
        waitUntil ([&] { return w.openToolDialogs() == 0; });

        EXPECT_EQ (w.openToolDialogs(), 0);
        EXPECT_EQ (roll.getNumChildComponents(), 0);
        EXPECT_TRUE (w.processor.noteStore.getNotesCopy() == before);
        EXPECT_EQ (w.undoDepth(), depth);
        EXPECT_TRUE (w.ctrlZReachesTheRoll());
    }
}

// With a tool dialog open, another tool chosen from the real right-click menu
// of a note: the open dialog is cancelled first and only the new one shows;
// Escape then brings back the notes as they were before either.
TEST (RollKeysWindow, AToolChosenFromTheNoteMenuCancelsTheOpenDialog)
{
    if (! canDriveKeys())
        GTEST_SKIP() << "needs a display and xdotool (the test command provides both)";

    KeysWindow w;
    ASSERT_TRUE (w.windowId.isNotEmpty());
    ASSERT_TRUE (w.focusRoll());
    ToolNotes notes (w);
    auto& roll = w.roll;
    roll.currentTool = 0; // the pencil: a right-click on a note opens its menu

    struct Case
    {
        const char* what;
        std::function<void()> openFirst;
        std::function<int()> noteToRightClick;
        // The note menu: "Add LFO...", "Delete 1 note", "Arpeggiate 1 note", ...;
        // the multi-note menu ends "Tune N notes", "Ghost N notes".
        juce::StringArray menuKeys;
        std::function<bool()> secondIsOpen;
    };

    const Case cases[] = {
        { "tuning open, Arpeggiate from another note's menu",
          [&] { roll.openTuneDialog(); },
          [&] { return notes.apart; },
          { "Down", "Down", "Down", "Return" },
          [&] { return roll.arpDialog != nullptr && roll.arpEdit.sourceNotes.size() == 1; } },
        { "arpeggiator open, Tune from the menu of its preview",
          [&]
          {
              roll.openArpeggiator();
              waitUntil ([&] { return ! roll.arpEdit.previewIds.empty(); });
          },
          [&] { return roll.arpEdit.previewIds.empty() ? -1 : roll.arpEdit.previewIds.front(); },
          { "Up", "Up", "Return" },
          [&] { return roll.tuneDialog != nullptr && roll.tuneDialog->notes.size() == 2; } },
        { "LFO open, Arpeggiate from another note's menu",
          [&]
          {
              roll.selectedNoteIds.clear();
              roll.openLfoDialog (notes.apart, 0, 1);
          },
          [&] { return notes.low; },
          { "Down", "Down", "Down", "Return" },
          [&] { return roll.arpDialog != nullptr && roll.arpEdit.sourceNotes.size() == 1; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        w.addUndoableNote();
        roll.selectedNoteIds = { notes.low, notes.high };
        const auto before = w.processor.noteStore.getNotesCopy();
        const int depth = w.undoDepth();

        c.openFirst();
        ASSERT_EQ (w.openToolDialogs(), 1);
        runMessageLoop (200);

        const int target = c.noteToRightClick();
        ASSERT_GE (target, 0);
        const auto at = notes.middleOf (target);
        ASSERT_FALSE (roll.getChildComponent (0)->getScreenBounds().contains (w.editor.localPointToGlobal (at)));

        w.click (at, 3);
        typeIntoMenu (w, c.menuKeys);
        waitUntil (c.secondIsOpen);

        EXPECT_TRUE (c.secondIsOpen());
        EXPECT_EQ (w.openToolDialogs(), 1);
        EXPECT_EQ (roll.getNumChildComponents(), 1);

        w.key ("Escape");
        waitUntil ([&] { return w.openToolDialogs() == 0; });
        EXPECT_EQ (w.openToolDialogs(), 0);
        EXPECT_TRUE (w.processor.noteStore.getNotesCopy() == before);
        EXPECT_EQ (w.undoDepth(), depth);
        EXPECT_TRUE (w.ctrlZReachesTheRoll());
    }
}

// The colour panel opened from a note's real right-click menu: a real Escape
// cancels it as its Cancel does. Opened again, with a preset picked by the
// real pointer, the File menu's "Design..." cancels it first, so the design
// panel shows alone; Escape then closes that, and the colour panel does not
// come back. The note keeps its colours throughout.
TEST (RollKeysWindow, EscapeCancelsTheColourPanelAndDesignOpensInItsPlace)
{
    if (! canDriveKeys())
        GTEST_SKIP() << "needs a display and xdotool (the test command provides both)";

    KeysWindow w;
    ASSERT_TRUE (w.windowId.isNotEmpty());
    ASSERT_TRUE (w.focusRoll());
    ToolNotes notes (w);
    auto& roll = w.roll;
    roll.currentTool = 0; // the pencil: a right-click on a note opens its menu
    roll.selectedNoteIds.clear();
    const auto before = w.processor.noteStore.getNotesCopy();

    // "Change Color..." ends the menu of a note without colours of its own.
    const auto openColourPanel = [&]
    {
        w.click (notes.middleOf (notes.apart), 3);
        typeIntoMenu (w, { "Up", "Return" });
        return waitUntil ([&] { return roll.colourPanel.open; });
    };

    ASSERT_TRUE (openColourPanel());
    EXPECT_EQ (roll.colourPanel.noteId, notes.apart);
    w.key ("Escape");
    EXPECT_TRUE (waitUntil ([&] { return ! roll.colourPanel.open; }));
    EXPECT_EQ (roll.colourPanel.noteId, -1);
    EXPECT_TRUE (w.processor.noteStore.getNotesCopy() == before);

    ASSERT_TRUE (openColourPanel());
    const ColourPanelLayout layout (roll.getWidth(), roll.getHeight(), roll.colourPanel.pick.gradient);
    const auto red = layout.preset (4).getCentre().transformedBy (layout.toRoll);
    w.click (w.editor.getLocalPoint (&roll, red).toInt());
    ASSERT_TRUE (waitUntil ([&] { return roll.colourPanel.pick.top == 0xFFF87171u; }));

    ASSERT_TRUE (w.openDesignFromFileMenu());
    EXPECT_FALSE (roll.colourPanel.open);

    w.key ("Escape");
    EXPECT_TRUE (waitUntil ([&] { return ! roll.designPanel.open; }));
    runMessageLoop (200);
    EXPECT_FALSE (roll.colourPanel.open);
    EXPECT_TRUE (w.processor.noteStore.getNotesCopy() == before);
}
