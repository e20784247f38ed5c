/*
 * Exercises the editor's File menu, transport buttons, top-bar layout and synth-unload menu
 * through a rig that owns a processor and its editor with the editor's timer stopped. Tests read
 * the File menu through createFileMenu, feed item ids straight into fileMenuResult or
 * unloadSynthMenuResult, and press buttons with synthetic mouse events. They then check processor
 * and roll state. Tests that must actually pop a menu up are skipped when no display is available.
 * The rig's destructor dismisses any menu still open before the editor goes away.
 */
#include "WindowRig.h"
#include "window/PluginEditor.h"

using namespace windowtest;

namespace
{
struct MenuRig
{
    // With the timer stopped, no tick can change state between a menu action and its check; tests
    // that need a tick call timerCallback themselves.
    MenuRig() { editor.stopTimer(); }

    ~MenuRig()
    {
        // Menus opened by a test are closed here, while the editor still exists, because members
        // are destroyed only after this body. The loop then runs so their endings are processed.
        juce::PopupMenu::dismissAllActiveMenus();
        runMessageLoop (20);
    }

    // The File menu's items as (id, text, enabled), separators left out.
    juce::StringArray fileMenu()
    {
        // Each entry reads as "id text" plus " (greyed)" when disabled, e.g. "4 Undo        Ctrl+Z
        // (greyed)"; separators are skipped, so indexes count only real items.
        juce::StringArray items;
        const auto menu = editor.createFileMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
                items.add (juce::String (it.getItem().itemID) + " " + it.getItem().text + (it.getItem().isEnabled ? "" : " (greyed)"));
        return items;
    }

    // Counts notes by taking a full copy from the store.
    size_t noteCount() const { return processor.noteStore.getNotesCopy().size(); }

    // Declared before the editor so the editor is built on a live processor and destroyed before
    // it.
    QuaverlyAudioProcessor processor;
    QuaverlyAudioProcessorEditor editor { processor };
    PianoRollEditor& roll = editor.getPianoRoll();
};
} // namespace

// Undo and Redo greying follows the store's history, the other eight items stay fixed, and id 9
// toggles the grid and its label.
TEST (FileMenu, ItemsFollowTheHistoryAndTheGrid)
{
    MenuRig rig;
    auto& store = rig.processor.noteStore;

    struct Step
    {
        std::function<void()> action;
        const char* undo;
        const char* redo;
    };

    // Three states: an empty history, a snapshot pushed before a new note so Undo is possible, and
    // that undo done so only Redo is possible.
    const Step steps[] = {
        { [] {}, "4 Undo        Ctrl+Z (greyed)", "5 Redo        Ctrl+Y (greyed)" },
        { [&] { store.pushUndoSnapshot(); store.createNote (60, 0.0, 1.0); }, "4 Undo        Ctrl+Z", "5 Redo        Ctrl+Y (greyed)" },
        { [&] { store.undo(); }, "4 Undo        Ctrl+Z (greyed)", "5 Redo        Ctrl+Y" },
    };

    for (const auto& step : steps)
    {
        step.action();
        const auto items = rig.fileMenu();
        // Ids do not follow menu order: Merge (13) sits right after Import (1), and Design (6)
        // comes last.
        ASSERT_EQ (items.size(), 10);
        EXPECT_EQ (items[0], step.undo);
        EXPECT_EQ (items[1], step.redo);
        EXPECT_EQ (items[2], "1 Import MIDI / MPE...");
        EXPECT_EQ (items[3], "13 Merge MIDI / MPE...");
        // No scan and no overlay image exist yet: nothing to clear.
        EXPECT_EQ (items[4], "7 Import Audio...");
        EXPECT_EQ (items[5], "8 Clear Scan (greyed)");
        EXPECT_EQ (items[6], "10 Import Image...");
        EXPECT_EQ (items[7], "11 Clear Image (greyed)");
        EXPECT_EQ (items[8], "9 Hide Grid Lines");
        EXPECT_EQ (items[9], "6 Design...");
    }

    // Id 9 flips showGridLines, and the next menu built offers the opposite action, "Show Grid
    // Lines".
    rig.editor.fileMenuResult (9);
    EXPECT_FALSE (rig.roll.view.showGridLines);
    EXPECT_EQ (rig.fileMenu()[8], "9 Show Grid Lines");
    rig.editor.fileMenuResult (9);
    EXPECT_TRUE (rig.roll.view.showGridLines);
}

TEST (FileMenu, UndoAndRedoResultsActOnlyWhenPossible)
{
    MenuRig rig;
    auto& store = rig.processor.noteStore;

    // Stale results with an empty history change nothing.
    store.createNote (60, 0.0, 1.0);
    rig.editor.fileMenuResult (4);
    rig.editor.fileMenuResult (5);
    EXPECT_EQ (rig.noteCount(), 1u);

    store.pushUndoSnapshot();
    store.createNote (62, 1.0, 1.0);
    // The undo restores the snapshot taken before note 62, leaving one note.
    rig.editor.fileMenuResult (4);
    EXPECT_EQ (rig.noteCount(), 1u);
    rig.editor.fileMenuResult (4); // nothing left to undo
    EXPECT_EQ (rig.noteCount(), 1u);
    rig.editor.fileMenuResult (5);
    EXPECT_EQ (rig.noteCount(), 2u);
    rig.editor.fileMenuResult (5); // nothing left to redo
    EXPECT_EQ (rig.noteCount(), 2u);

    // Dismissed menus, clearing what is not there and unknown ids do nothing.
    for (int id : { 0, 8, 11, 99, -1 })
        rig.editor.fileMenuResult (id);
    // None of the ids 0, 8, 11, 99 and -1 removed a note or hid the grid.
    EXPECT_EQ (rig.noteCount(), 2u);
    EXPECT_TRUE (rig.roll.view.showGridLines);

    // Id 6 opens the design panel.
    rig.editor.fileMenuResult (6);
    EXPECT_TRUE (rig.roll.designPanel.open);
}

// "Design..." with the colour panel or a tool dialog open: that one is
// cancelled first, as by its Cancel, and the design panel shows alone.
TEST (FileMenu, DesignCancelsTheOpenPanelOrDialogFirst)
{
    struct Case
    {
        const char* what;
        std::function<void (PianoRollEditor&, int chordNote, int curvedNote)> open;
    };

    // Each case opens a different panel or dialog from the roll before Design is chosen.
    const Case cases[] = {
        { "colour panel, preset picked", [] (PianoRollEditor& roll, int chordNote, int)
          {
              roll.openColourDialog (chordNote);
              // A pick is set as if a preset were chosen. Cancelling must not apply it to the
              // notes, which the equality check below verifies.
              roll.colourPanel.pick.top = 0xFFF87171;
              roll.colourPanel.pick.bottom = 0xFFDC2626;
          } },
        { "arpeggiator", [] (PianoRollEditor& roll, int, int) { roll.openArpeggiator(); } },
        { "tuning", [] (PianoRollEditor& roll, int, int) { roll.openTuneDialog(); } },
        { "LFO", [] (PianoRollEditor& roll, int, int curvedNote) { roll.openLfoDialog (curvedNote, 0, 1); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MenuRig rig;
        auto& store = rig.processor.noteStore;
        // Two notes share beat 1.0 and are selected as a chord for the colour panel; the third
        // gets two pitch points so the LFO dialog has a curved note.
        const int low = store.createNote (60, 1.0, 1.0), high = store.createNote (64, 1.0, 1.0);
        const int curved = store.createNote (67, 4.0, 2.0);
        PitchPoint a, b;
        b.time = 1.0;
        store.setPitchPoints (curved, { a, b });
        auto& roll = rig.roll;
        // The roll reloads from the store so its selection and dialogs see the notes just created.
        roll.refreshNotesFromStore();
        roll.selectedNoteIds = { low, high };
        const auto before = store.getNotesCopy();

        c.open (roll, low, curved);
        runMessageLoop (50);
        // Either the colour panel is open or the roll holds exactly one child, the tool dialog.
        ASSERT_TRUE (roll.colourPanel.open || roll.getNumChildComponents() == 1);

        rig.editor.fileMenuResult (6);

        EXPECT_TRUE (roll.designPanel.open);
        EXPECT_FALSE (roll.colourPanel.open);
        EXPECT_EQ (roll.getNumChildComponents(), 0);
        // Note data is unchanged, so the panel or dialog was cancelled rather than applied.
        EXPECT_TRUE (store.getNotesCopy() == before);
    }
}

TEST (FileMenu, OpensFromTheButtonAndOutlivesNoWindow)
{
    // Popup menus need a display.
    if (! hasDisplay())
        GTEST_SKIP() << "menus need a display (the test command provides Xvfb)";

    QuaverlyAudioProcessor processor;
    auto editor = std::make_unique<QuaverlyAudioProcessorEditor> (processor);
    const juce::Point<float> at (10.0f, 10.0f);
    // A left press on the File button opens its menu; dismissAllActiveMenus returns true only when
    // a menu was open.
    editor->getFileButton().mouseDown (mouseEvent (editor->getFileButton(), at, left, at));
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    runMessageLoop (20);

    // The window closes while its menu is open: the late result finds no window.
    editor->showFileMenu();
    // The editor is destroyed while its File menu is showing. Dismissing afterwards delivers a
    // result with no window, and the test passes if that does nothing.
    editor.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    runMessageLoop (50);
}

TEST (UnloadMenu, NothingToUnloadShowsNothing)
{
    if (! hasDisplay())
        GTEST_SKIP() << "menus need a display (the test command provides Xvfb)";

    MenuRig rig;
    const juce::Point<float> at (10.0f, 10.0f);
    auto& tab = rig.editor.getSynthTabButton();
    // With no synth loaded, a right press on the synth tab opens nothing, so there is nothing to
    // dismiss.
    tab.mouseDown (mouseEvent (tab, at, right, at));
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());

    // A stale "Unload Synth" with nothing loaded leaves the roll showing.
    rig.editor.unloadSynthMenuResult (1);
    EXPECT_EQ (rig.editor.getCurrentView(), 0);
    EXPECT_TRUE (rig.roll.isVisible());
    EXPECT_EQ (tab.getText(), "Synth");
    EXPECT_FALSE (rig.editor.canExportAudio());
}

TEST (Transport, PlayTwiceStartsAtTheMarkerThenStops)
{
    MenuRig rig;
    rig.roll.view.playheadMarkerBeat = 6.0;
    auto& play = rig.editor.getPlayButton();
    const juce::Point<float> at (12.0f, 12.0f);

    // The first release starts local playback from the marker, at beat 6.0.
    play.mouseUp (mouseEvent (play, at, 0, at));
    EXPECT_TRUE (rig.processor.localPlaying.load());
    EXPECT_EQ (rig.processor.playheadBeat.load(), 6.0);
    EXPECT_FALSE (rig.processor.stopRequested.load());

    // The second release stops playback and raises stopRequested.
    play.mouseUp (mouseEvent (play, at, 0, at));
    EXPECT_FALSE (rig.processor.localPlaying.load());
    EXPECT_TRUE (rig.processor.stopRequested.load());

    // The roll's own play callback starts at the beat it names.
    rig.processor.stopRequested = false;
    // The roll's callback starts playback at the beat it is given, not at the marker.
    rig.roll.onTogglePlayback (10.5);
    EXPECT_TRUE (rig.processor.localPlaying.load());
    EXPECT_EQ (rig.processor.playheadBeat.load(), 10.5);
    // When it stops playback, the beat it names is ignored and the playhead stays at 10.5.
    rig.roll.onTogglePlayback (3.0);
    EXPECT_FALSE (rig.processor.localPlaying.load());
    EXPECT_EQ (rig.processor.playheadBeat.load(), 10.5);
}

TEST (Transport, RecordButtonArmsAndDisarms)
{
    MenuRig rig;
    auto& record = rig.editor.getRecordButton();
    const juce::Point<float> at (12.0f, 12.0f);

    // Three clicks alternate armed, disarmed and armed, and the processor and button agree each
    // time.
    for (bool expected : { true, false, true })
    {
        record.mouseUp (mouseEvent (record, at, 0, at));
        EXPECT_EQ (rig.processor.recordArmed.load(), expected);
        EXPECT_EQ (record.armed, expected);
    }

    // A window opened while armed shows it lit, and its click disarms.
    QuaverlyAudioProcessorEditor reopened (rig.processor);
    // A new editor reads the armed state from the processor rather than starting unlit.
    EXPECT_TRUE (reopened.getRecordButton().armed);
    reopened.toggleRecordArm();
    EXPECT_FALSE (rig.processor.recordArmed.load());
    EXPECT_FALSE (reopened.getRecordButton().armed);
}

TEST (Transport, FollowCyclesOffAndPlayheadAndTurnsOtherModesOff)
{
    MenuRig rig;
    struct Case
    {
        int rollMode, followedNote;
        int modeAfter, followedAfter;
    };

    // Only mode 0 moves to 1. Every other mode, including note-follow mode 3, goes to 0 and clears
    // the followed note to -1.
    const Case cases[] = {
        { 0, -1, 1, -1 },  // off -> playhead
        { 1, -1, 0, -1 },  // playhead -> off
        { 2, -1, 0, -1 },  // camera (set from the roll) -> off
        { 3, 17, 0, -1 },  // following a note -> off, note forgotten
    };

    for (const auto& c : cases)
    {
        rig.roll.view.followMode = c.rollMode;
        rig.roll.view.followedNoteId = c.followedNote;
        auto& follow = rig.editor.getFollowButton();
        follow.mouseDown (mouseEvent (follow, { 5.0f, 5.0f }, left, { 5.0f, 5.0f }));
        EXPECT_EQ (rig.roll.view.followMode, c.modeAfter) << "from " << c.rollMode;
        EXPECT_EQ (rig.roll.view.followedNoteId, c.followedAfter) << "from " << c.rollMode;
        EXPECT_EQ (follow.mode, c.modeAfter);
    }
}

TEST (TopBarLayout, ButtonsAtTheirPlaces)
{
    MenuRig rig;
    // At width 1000 the tab sits at 890, File at 838 and Export at 768, each with a 4-pixel gap.
    // Play, Record and Follow sit at 438, 466 and 494 around C = 500; at width 1201, integer
    // division gives C = 600.
    for (auto [W, H] : { std::pair { 1000, 650 }, { 1201, 800 } })
    {
        rig.editor.setSize (W, H);
        const int C = W / 2;
        EXPECT_EQ (rig.editor.getSynthTabButton().getBounds(), juce::Rectangle<int> (W - 110, 8, 100, 24));
        EXPECT_EQ (rig.editor.getFileButton().getBounds(), juce::Rectangle<int> (W - 162, 8, 48, 24));
        EXPECT_EQ (rig.editor.getExportButton().getBounds(), juce::Rectangle<int> (W - 232, 8, 66, 24));
        EXPECT_EQ (rig.editor.getPlayButton().getBounds(), juce::Rectangle<int> (C - 62, 8, 24, 24));
        EXPECT_EQ (rig.editor.getRecordButton().getBounds(), juce::Rectangle<int> (C - 34, 8, 24, 24));
        EXPECT_EQ (rig.editor.getFollowButton().getBounds(), juce::Rectangle<int> (C - 6, 8, 68, 24));
        // The status bar's width follows its text.
        EXPECT_EQ (rig.editor.getStatusBar().getBounds().withWidth (480), juce::Rectangle<int> (76, H - 6 - 49, 480, 22));
    }

    // The status bar floats over the roll.
    EXPECT_GT (rig.editor.getIndexOfChildComponent (&rig.editor.getStatusBar()),
               rig.editor.getIndexOfChildComponent (&rig.roll));
    // With no synth loaded, the tab keeps its default label.
    EXPECT_EQ (rig.editor.getSynthTabButton().getText(), "Synth");
}

TEST (UnloadMenu, UnloadingTheSynthReturnsToTheRollAndAReloadIsAdoptedAgain)
{
    MenuRig rig;
    auto& host = rig.processor.synthHost;
    auto& tab = rig.editor.getSynthTabButton();

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        // Two rounds check that a synth loaded again after an unload is adopted again.
        ASSERT_TRUE (loadTestSynth (host));
        const auto name = host.getPluginName();
        ASSERT_TRUE (name.isNotEmpty());

        // The tick adopts a newly loaded synth: the tab names it.
        rig.editor.timerCallback();
        EXPECT_EQ (tab.getText(), name);
        EXPECT_TRUE (rig.editor.canExportAudio());

        // The menu is only popped up when a display exists; the result handling below runs either
        // way.
        if (hasDisplay())
        {
            const juce::Point<float> at (10.0f, 10.0f);
            tab.mouseDown (mouseEvent (tab, at, right, at));
            EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
            runMessageLoop (20);
        }

        // Dismissed: nothing happens.
        rig.editor.unloadSynthMenuResult (0);
        // Result 0, a dismissed menu, keeps the plugin loaded.
        EXPECT_NE (host.getPlugin(), nullptr);

        // The synth view hides the roll, and the tab then offers the way back.
        rig.editor.setView (1);
        EXPECT_EQ (tab.getText(), "Piano Roll");
        EXPECT_FALSE (rig.roll.isVisible());

        // Result 1 unloads the plugin and returns to the roll view, with the tab reset to "Synth"
        // and audio export no longer possible.
        rig.editor.unloadSynthMenuResult (1);
        EXPECT_EQ (host.getPlugin(), nullptr);
        EXPECT_EQ (rig.editor.getCurrentView(), 0);
        EXPECT_TRUE (rig.roll.isVisible());
        EXPECT_EQ (tab.getText(), "Synth");
        EXPECT_FALSE (rig.editor.canExportAudio());

        // A tick after unloading finds no synth to adopt, so the label stays "Synth".
        rig.editor.timerCallback();
        EXPECT_EQ (tab.getText(), "Synth");
    }
}

// "Clear Scan" and "Clear Image" are offered once there is something to clear,
// and clear it once the user agrees.
TEST (FileMenu, ClearScanAndClearImage)
{
    MenuRig rig;
    // Three default frames are enough to make the scan count as present.
    rig.processor.audioScan.setFrames (std::vector<ScanFrame> (3));
    rig.roll.imageOverlay.image = juce::Image (juce::Image::ARGB, 8, 8, true);
    rig.roll.imageOverlay.hasImage = true;
    rig.roll.imagePanel.bounds = { 1.0f, 2.0f, 3.0f, 4.0f };

    auto items = rig.fileMenu();
    EXPECT_EQ (items[5], "8 Clear Scan");
    EXPECT_EQ (items[7], "11 Clear Image");

    // Neither can be undone: each asks first, and only a yes clears.
    juce::StringArray asked;
    std::function<void()> yes;
    // The confirmation hook records each title and keeps the yes callback without calling it, so
    // nothing is cleared until the test runs it.
    rig.roll.askToConfirm = [&] (const juce::String& title, const juce::String&, std::function<void()> onYes)
    {
        asked.add (title);
        yes = std::move (onYes);
    };

    rig.editor.fileMenuResult (8);
    EXPECT_TRUE (rig.processor.audioScan.hasScanData());
    ASSERT_TRUE (yes != nullptr);
    yes();
    EXPECT_FALSE (rig.processor.audioScan.hasScanData());
    // The second request replaces the stored callback, so the next yes clears the image, not the
    // scan again.
    rig.editor.fileMenuResult (11);
    EXPECT_TRUE (rig.roll.imageOverlay.hasImage);
    ASSERT_TRUE (yes != nullptr);
    yes();
    EXPECT_EQ (asked, juce::StringArray ({ "Clear Scan", "Clear Image" }));
    EXPECT_FALSE (rig.roll.imageOverlay.hasImage);
    // Clearing also drops the image itself and empties the panel bounds.
    EXPECT_FALSE (rig.roll.imageOverlay.image.isValid());
    EXPECT_TRUE (rig.roll.imagePanel.bounds.isEmpty());

    // With nothing left to clear, both items are greyed again.
    items = rig.fileMenu();
    EXPECT_EQ (items[5], "8 Clear Scan (greyed)");
    EXPECT_EQ (items[7], "11 Clear Image (greyed)");
}
