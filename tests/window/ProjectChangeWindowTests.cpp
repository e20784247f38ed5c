// The host is told the project changed (a listener of the processor's sees
// the notice) after each edit the user makes in the window, and the save then
// holds something new; what only the view shows, dialogs and panels closed
// without applying, gestures that end where they began and state loads tell
// it nothing. Actions go through the roll's and the window's own handlers.
#include "WindowRig.h"
#include "core/ThemeManager.h"
#include "files/NoteFiles.h"
#include "roll/ToolPanelLayout.h"
#include "tests/ProcessorXml.h"
#include "tests/ProjectNotices.h"
#include "tools/ArpDialog.h"
#include "tools/LfoDialog.h"
#include "tools/TuneDialog.h"
#include "window/PluginEditor.h"

using namespace windowtest;

namespace
{
// Short names for the modifier flags. They are OR-ed with the mouse-button flags into the int that
// event() turns into modifier keys.
constexpr int ctrl = Mods::commandModifier, shift = Mods::shiftModifier, alt = Mods::altModifier;

// Returns the first modal component as an AlertWindow. It gives nullptr when nothing is modal or
// when the first modal component is something else.
juce::AlertWindow* openAlert()
{
    auto* modal = juce::ModalComponentManager::getInstance();
    return modal->getNumModalComponents() > 0 ? dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (0)) : nullptr;
}

// A processor holding three notes with its window open: a at pitch 60 from
// beat 1 (two beats, a flat curve with a point at each end and one in the
// middle), b at 64 from beat 4 (two beats), c at 67 from beat 7 (one beat).
// Notices are counted from the moment the seeded notes have been told.
struct ProjectChangeWindow : public ::testing::Test
{
    // Seeds three notes before the window opens. It then waits for the first notice and settles,
    // so each test starts with a count of zero and a baseline save.
    void SetUp() override
    {
        // Starts every test from theme 0. TearDown puts back themeBefore, which was read when the
        // fixture was built.
        ThemeManager::get().setCurrentIndex (0);
        folder.createDirectory();

        NoteData bent;
        bent.noteNumber = 60;
        bent.startBeat = 1.0;
        bent.lengthBeats = 2.0;
        bent.pitchPoints = { { 0.0, 0.0 }, { 0.5, 0.0 }, { 1.0, 0.0 } };
        // a is added whole so it keeps its three pitch points. b and c are made by createNote with
        // pitch, start beat and length, and they have no points.
        a = processor.noteStore.addNote (bent);
        b = processor.noteStore.createNote (64, 4.0, 2.0);
        c = processor.noteStore.createNote (67, 7.0, 1.0);

        openWindow();
        // The seeded notes are the first change the processor sees.
        ASSERT_TRUE (waitUntil ([this] { return notices.count > 0; }));
        // false: the seeding's notice has already been waited for.
        settle (false);
    }

    void TearDown() override
    {
        // Menus and modal windows are closed, and the loop is run so their closing is handled,
        // before the editor they sit over is destroyed.
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        runMessageLoop (30);
        editor.reset();
        // The folder is removed after the editor, since the editor may still have been given files
        // from it.
        folder.deleteRecursively();
        ThemeManager::get().setCurrentIndex (themeBefore);
    }

    // Builds a new editor and installs the menu presenter on its roll. Any test that reopens the
    // window must call this again, or menus would appear for real.
    void openWindow()
    {
        editor = std::make_unique<QuaverlyAudioProcessorEditor> (processor);

        // The context menus answer with the item whose text starts with menuPick.
        roll().menuPresenter = [this] (PianoRollEditor::MenuKind, const RollMenu& items, std::function<void (int)> done)
        {
            int id = 0;

            for (const auto& item : items)
                if (id == 0 && ! item.isSeparator() && menuPick.isNotEmpty() && item.text.startsWith (menuPick))
                    id = item.id;

            // Fails loudly when menuPick names an item the menu does not have, rather than
            // silently dismissing it.
            EXPECT_TRUE (menuPick.isEmpty() || id != 0) << "no menu item " << menuPick;
            done (id);
        };
    }

    PianoRollEditor& roll() { return editor->getPianoRoll(); }

    // The bytes a host would store. They are compared with `before` to tell whether a save holds
    // something new.
    juce::MemoryBlock savedState()
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    // Lets the processor take in what was done so far (a change is told
    // first), then counts afresh from what a save holds now.
    void settle (bool afterChange = true)
    {
        // After a preparing action, a notice must arrive first; otherwise the reset below could
        // hide one that comes late.
        if (afterChange)
        {
            EXPECT_TRUE (waitUntil ([this] { return notices.count > 0; })) << "the preparation was never told";
        }

        // The loop runs before the count is reset, so stray notices from the preparation land
        // before it and are not counted.
        runMessageLoop (150);
        show();
        notices.count = 0;
        // The baseline is taken last, after the painting, so the save is compared against the
        // state the user acts on.
        before = savedState();
    }

    // The window painted, as the screen shows it before the user acts: the
    // roll reads the notes it hit-tests as it paints.
    void show()
    {
        // The snapshot forces a paint. The roll fills its hit-test data as it paints, so the
        // clicks that follow find the notes.
        if (editor != nullptr)
            snapshot (*editor);
    }

    // Searches a copy of the store by id. A missing id records a failure and returns a default
    // NoteData, so the test goes on.
    NoteData note (int id)
    {
        for (const auto& n : processor.noteStore.getNotesCopy())
            if (n.id == id)
                return n;

        ADD_FAILURE() << "no note " << id;
        return {};
    }

    size_t noteCount() { return processor.noteStore.getNotesCopy().size(); }

    //==============================================================================
    // The middle of a pitch's row at a beat, raised by a number of rows.
    juce::Point<float> at (double beat, int pitch, double rowsUp = 0.0)
    {
        auto& r = roll();
        return { r.beatToX (beat), r.pitchToY (pitch) + r.getRowHeight() * (0.5f - (float) rowsUp) };
    }

    // The roll's note cache is refreshed from the store first, so the position follows edits made
    // by earlier steps.
    juce::Point<float> pointOf (int id, int index)
    {
        roll().refreshNotesFromStore();
        const auto n = note (id);
        return roll().pitchPointPosition (n, n.pitchPoints[(size_t) index]);
    }

    // The event carries pressure 1 and uses the roll as both the event and originating component.
    // downAt, set by press(), is its mouse-down position, so drags report how far they have gone.
    juce::MouseEvent event (juce::Point<float> p, int mods, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, Mods (mods), 1.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, &roll(), &roll(), now, downAt, now, clicks, false);
    }

    void press (juce::Point<float> p, int mods = left, int clicks = 1)
    {
        // Recorded before mouseDown so that the press event itself and every later drag share the
        // same down position.
        downAt = p;
        roll().mouseDown (event (p, mods, clicks));
    }

    void drag (juce::Point<float> p, int mods = left) { roll().mouseDrag (event (p, mods)); }
    void release (juce::Point<float> p, int mods = left) { roll().mouseUp (event (p, mods)); }

    void click (juce::Point<float> p, int mods = left)
    {
        press (p, mods);
        release (p, mods);
    }

    void rightClick (juce::Point<float> p) { click (p, right); }

    void dragGesture (juce::Point<float> from, juce::Point<float> to, int mods = left)
    {
        press (from, mods);
        drag (to, mods);
        release (to, mods);
    }

    // What the framework sends for a double-click.
    void doubleClick (juce::Point<float> p)
    {
        click (p);
        press (p, left, 2);
        release (p);
        roll().mouseDoubleClick (event (p, left, 2));
    }

    // Returns whether the roll's keyPressed took the key. typed passes the character as both the
    // key code and the text character.
    bool key (int code, int mods = 0, juce::juce_wchar ch = 0) { return roll().keyPressed (juce::KeyPress (code, Mods (mods), ch)); }
    bool typed (char ch, int mods = 0) { return key (ch, mods, (juce::juce_wchar) ch); }

    // The toolbar's buttons (pencil, point, select, razor) and the lane
    // buttons below them (pitch, pan, slide, pressure).
    void pickTool (int tool)
    {
        click ({ (float) roll().getWidth() - 103.0f + 25.0f * (float) tool + 5.0f, 30.0f });
        EXPECT_EQ (roll().currentTool, tool);
    }

    // The lane buttons stand in a column 30 pixels from the right edge, 22 pixels apart from y 45.
    // The check maps the button's position to its lane through laneButtonOrder.
    void pickLaneButton (int button)
    {
        click ({ (float) roll().getWidth() - 30.0f, 45.0f + 22.0f * (float) button + 5.0f });
        EXPECT_EQ (roll().view.activeLane, PianoRollEditor::laneButtonOrder[button]);
    }

    // A press in the ruler at a beat, clear of the loop end's marker.
    juce::Point<float> inRuler (double beat)
    {
        const float x = roll().beatToX (beat);
        EXPECT_GE (std::abs (x - roll().beatToX (roll().getLoopLengthBeats())), 10.0f) << "on the loop end's marker";
        return { x, 10.0f };
    }

    // A box drawn with the select tool around b and c.
    void selectBAndC()
    {
        pickTool (2);
        dragGesture (at (3.5, 69), at (8.5, 63));
        EXPECT_EQ (roll().selectedNoteIds, (std::set<int> { b, c }));
    }

    // A box drawn with the point tool around a's middle point.
    void selectMiddlePointOfA()
    {
        pickTool (1);
        const auto p = pointOf (a, 1);
        const float rowH = roll().getRowHeight();
        dragGesture (p + juce::Point<float> (-12.0f, -2.5f * rowH), p + juce::Point<float> (12.0f, 0.5f * rowH));
        EXPECT_EQ (roll().selectedPoints, (std::set<std::pair<int, int>> { { a, 1 } }));
    }

    // Beat 10.2 at pitch 62 is clear of the seeded notes, which all end by beat 8.
    void drawNote() { click (at (10.2, 62)); }

    // The playback panel's controls: row 1 start bar, 2 loop count, 3 output.
    juce::Point<float> playbackControl (int row, float dx, float w)
    {
        const auto p = roll().getPlaybackPanelBounds();
        return { p.getX() + 10.0f + dx + w / 2.0f, p.getY() + 28.0f + 28.0f * (float) row + 2.0f + 10.0f };
    }

    // Minus sits at 142, plus at 168 (both 22 wide), and the value box at 88 (50 wide). If the
    // panel's layout moves, these offsets must move with it.
    juce::Point<float> plusOf (int row) { return playbackControl (row, 168.0f, 22.0f); }
    juce::Point<float> minusOf (int row) { return playbackControl (row, 142.0f, 22.0f); }
    juce::Point<float> valueBoxOf (int row) { return playbackControl (row, 88.0f, 50.0f); }

    // The join and scale panel's controls.
    juce::Point<float> scaleOnButton()
    {
        const auto j = roll().getJoinScalePanelBounds();
        return { j.getX() + 58.0f + 15.0f, j.getY() + 66.0f + 9.0f };
    }

    juce::Point<float> rootButton (int i)
    {
        const auto j = roll().getJoinScalePanelBounds();
        return { j.getX() + 10.0f + 16.666666f * (float) i + 7.8f, j.getY() + 92.0f + 9.0f };
    }

    juce::Point<float> modeButton (int i)
    {
        const auto j = roll().getJoinScalePanelBounds();
        return { j.getX() + 10.0f + 33.333332f * (float) (i % 6) + 16.0f, j.getY() + 116.0f + 23.0f * (float) (i / 6) + 9.0f };
    }

    juce::Point<float> glideButton (int i)
    {
        const auto j = roll().getJoinScalePanelBounds();
        return { j.getX() + 10.0f + 40.0f * (float) i + 18.0f, j.getY() + 36.0f + 9.0f };
    }

    // Where the design and colour panels show a control of theirs.
    DesignPanelLayout designLayout() { return { roll().getWidth(), roll().getHeight() }; }
    juce::Point<float> inDesign (juce::Point<float> p) { return p.transformedBy (designLayout().toRoll); }

    // The colour panel's layout also depends on the picker's gradient state, so it is read from
    // the open panel.
    ColourPanelLayout colourLayout() { return { roll().getWidth(), roll().getHeight(), roll().colourPanel.pick.gradient }; }
    juce::Point<float> inColourPanel (juce::Rectangle<float> r) { return r.getCentre().transformedBy (colourLayout().toRoll); }

    // A press and release on one of the LFO dialog's buttons.
    static void clickButton (ClickOnReleaseButton& button)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, Mods (left), 1.0f,
                                  0.0f, 0.0f, 0.0f, 0.0f, &button, &button, now, { 5.0f, 5.0f }, now, 1, false);
        button.mouseDown (e);
        button.mouseUp (e);
    }

    // The lanes panel's header toggles it.
    void toggleLanesPanel()
    {
        click ({ 300.0f, (float) (roll().getHeight() - roll().getLanesPanelHeight()) + 12.0f });
    }

    // A point put into an expression lane of b by the pencil, dragged up.
    void drawLanePoint (int laneButton, PointList NoteData::* points)
    {
        pickLaneButton (laneButton);
        roll().refreshNotesFromStore();
        const auto* n = roll().findCachedNote (b);
        ASSERT_NE (n, nullptr);
        const float base = roll().laneBaseY (*n);
        const float x = roll().beatToX (5.0);
        const auto lanesBefore = note (b).*points;

        press ({ x, base + roll().laneValueToOffset (0.5) });
        drag ({ x, base + roll().laneValueToOffset (0.8) });
        release ({ x, base + roll().laneValueToOffset (0.8) });
        EXPECT_NE (note (b).*points, lanesBefore);
    }

    // The right-click lands on b at beat 5 while b and c are selected, so the picked item acts on
    // both. The wait makes sure the preview notes exist before the test applies or cancels.
    void openArpeggiatorOnBAndC()
    {
        selectBAndC();
        menuPick = "Arpeggiate";
        rightClick (at (5.0, 64));
        ASSERT_NE (roll().arpDialog, nullptr);
        ASSERT_TRUE (waitUntil ([this] { return ! roll().arpEdit.previewIds.empty(); }));
    }

    void openTuningOnBAndC()
    {
        selectBAndC();
        menuPick = "Tune";
        rightClick (at (5.0, 64));
        ASSERT_NE (roll().tuneDialog, nullptr);
    }

    void openLfoOnA()
    {
        menuPick = "Add LFO";
        rightClick (at (1.5, 60));
        ASSERT_NE (roll().lfoDialog, nullptr);
    }

    void openColourPanelOnB()
    {
        menuPick = "Change Color";
        rightClick (at (5.0, 64));
        ASSERT_TRUE (roll().colourPanel.open);
    }

    // What a user takes to look at an open dialog before answering it.
    static void look() { runMessageLoop (300); }

    juce::File writeFile (const char* name, const juce::MemoryBlock& data) { return writeFileIn (folder, name, data); }
    juce::File writeFile (const char* name, const juce::String& text) { return writeFileIn (folder, name, text); }

    // Two notes. The second keeps NoteData's default length. Importing replaces the three seeded
    // notes (giving 2), while merging adds to them (giving 5).
    static NoteList phrase()
    {
        NoteList notes (2);
        notes[0].noteNumber = 70;
        notes[0].startBeat = 0.5;
        notes[0].lengthBeats = 2.0;
        notes[1].noteNumber = 72;
        notes[1].startBeat = 3.0;
        return notes;
    }

    // A typed-value window (Start At Bar, Set Pitch) answered.
    static void answerAlert (const char* field, const juce::String& text, int button)
    {
        // ASSERT stops here when no alert has opened.
        auto* window = openAlert();
        ASSERT_NE (window, nullptr);

        // The field is filled only if the alert has one under that name.
        if (auto* editorField = window->getTextEditor (field))
            editorField->setText (text);

        // Its answer comes with the next messages.
        window->exitModalState (button);
        runMessageLoop (50);
    }

    int themeBefore = ThemeManager::get().getCurrentIndex();
    // A fresh folder name per fixture keeps runs from sharing files.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("quaverly-projectchange-" + juce::Uuid().toString());
    QuaverlyAudioProcessor processor;
    std::unique_ptr<QuaverlyAudioProcessorEditor> editor;
    // Declared after the processor, so it listens from construction. The notices from SetUp's
    // seeding are counted until settle resets the count.
    ProjectNotices notices { processor };
    juce::MemoryBlock before;
    juce::String menuPick;
    juce::Point<float> downAt;
    // -1 until SetUp stores the seeded notes' ids.
    int a = -1, b = -1, c = -1;
};

// A table row: the name becomes the parameterized test's name through rowName. PrintTo makes gtest
// print that name instead of the row's bytes, and names must stay unique within a suite.
struct Row
{
    const char* name;
    std::function<void (ProjectChangeWindow&)> act;
};

void PrintTo (const Row& row, std::ostream* os) { *os << row.name; }

std::string rowName (const ::testing::TestParamInfo<Row>& info) { return info.param.name; }

// Two suites share the fixture: one expects a notice and a changed save, the other neither.
struct ProjectEdits : ProjectChangeWindow, ::testing::WithParamInterface<Row> {};
struct ViewOnly : ProjectChangeWindow, ::testing::WithParamInterface<Row> {};
} // namespace

//==============================================================================
// Each edit is told, and once: the ticks after it stay quiet.
TEST_P (ProjectEdits, TellTheHostAndChangeTheSave)
{
    GetParam().act (*this);

    // GTEST_SKIP and ASSERT inside the row's lambda return only from the lambda, so the test
    // checks for them here before going on.
    if (IsSkipped() || HasFatalFailure())
        return;

    EXPECT_TRUE (waitUntil ([this] { return notices.count > 0; })) << "the host was never told";
    const int told = notices.count;
    // Quiet ticks afterwards: the count must not grow, so an edit that notified on every tick
    // would fail.
    runMessageLoop (300);
    EXPECT_EQ (notices.count, told) << "told again with nothing new";
    // The notice alone is not enough; the save must also differ from the baseline.
    EXPECT_NE (savedState(), before) << "the save holds nothing new";
}

INSTANTIATE_TEST_SUITE_P (ProjectChangeWindow, ProjectEdits, ::testing::Values (
    // Notes by mouse.
    Row { "PencilDrawsANote", [] (ProjectChangeWindow& w)
    {
        w.drawNote();
        EXPECT_EQ (w.noteCount(), 4u);
    } },
    Row { "RightDragErasesANote", [] (ProjectChangeWindow& w)
    {
        // The right-drag sweeps from beat 3.5 to 6.5 along pitch 64, crossing b only.
        w.press (w.at (3.5, 64), right);
        w.drag (w.at (4.5, 64), right);
        w.drag (w.at (5.5, 64), right);
        w.release (w.at (6.5, 64), right);
        EXPECT_EQ (w.noteCount(), 2u);
    } },
    Row { "NoteMoved", [] (ProjectChangeWindow& w)
    {
        // b is grabbed half a beat in and dropped at 6.5, so the offset is kept and its start
        // moves from 4 to 6, pitch 62.
        w.dragGesture (w.at (4.5, 64), w.at (6.5, 62));
        EXPECT_EQ (w.note (w.b).noteNumber, 62);
        EXPECT_DOUBLE_EQ (w.note (w.b).startBeat, 6.0);
    } },
    Row { "NoteResizedByItsEndHandle", [] (ProjectChangeWindow& w)
    {
        // The handle exists only on the current note, so the note is clicked before its bounds are
        // read.
        w.click (w.at (4.5, 64)); // makes it the current note, which shows the handle
        w.roll().refreshNotesFromStore();
        const auto handle = w.roll().getEndHandleBounds (w.note (w.b)).getCentre();
        w.press (handle);
        w.drag (handle.translated (6.0f, 0.0f));
        // From b's start at 4, an end dragged to beat 8 gives a length of 4.
        w.drag ({ w.roll().beatToX (8.0), handle.y });
        w.release ({ w.roll().beatToX (8.0), handle.y });
        EXPECT_DOUBLE_EQ (w.note (w.b).lengthBeats, 4.0);
    } },
    Row { "NoteStartDragged", [] (ProjectChangeWindow& w)
    {
        // A press 2 pixels inside b's start edge drags the start to beat 3. The end stays at 6, so
        // the length becomes 3.
        w.dragGesture (w.at (4.0, 64).translated (2.0f, 0.0f), w.at (3.0, 64));
        EXPECT_DOUBLE_EQ (w.note (w.b).startBeat, 3.0);
        EXPECT_DOUBLE_EQ (w.note (w.b).lengthBeats, 3.0);
    } },
    Row { "PitchPointDragged", [] (ProjectChangeWindow& w)
    {
        // a's middle point is dropped two rows up, which the check reads as an offset of 2.
        w.dragGesture (w.pointOf (w.a, 1), w.at (2.0, 60, 2.0));
        EXPECT_NEAR (w.note (w.a).pitchPoints[1].pitchOffset, 2.0, 1.0e-6);
    } },
    Row { "PitchPointAddedByDoubleClick", [] (ProjectChangeWindow& w)
    {
        // b was made with no points, so any point after the double-click is a new one.
        w.doubleClick (w.at (5.3, 64));
        EXPECT_FALSE (w.note (w.b).pitchPoints.empty());
    } },
    Row { "PitchPointDeletedByRightClick", [] (ProjectChangeWindow& w)
    {
        // a had three points; the right-click removes the middle one.
        w.rightClick (w.pointOf (w.a, 1));
        EXPECT_EQ (w.note (w.a).pitchPoints.size(), 2u);
    } },
    Row { "BezierHandlesPulledWithThePointTool", [] (ProjectChangeWindow& w)
    {
        // The point tool dragged sideways from a point pulls out its outgoing handle instead of
        // moving the point.
        w.pickTool (1);
        const auto p = w.pointOf (w.a, 1);
        w.dragGesture (p, p.translated (32.0f, 0.0f));
        EXPECT_GT (w.note (w.a).pitchPoints[1].handleOutX, 0.0);
    } },
    Row { "PressureLanePoint", [] (ProjectChangeWindow& w) { w.drawLanePoint (3, &NoteData::pressurePoints); } },
    Row { "SlideLanePoint", [] (ProjectChangeWindow& w) { w.drawLanePoint (2, &NoteData::slidePoints); } },
    Row { "PanLanePoint", [] (ProjectChangeWindow& w) { w.drawLanePoint (1, &NoteData::panPoints); } },
    Row { "VelocityLaneStem", [] (ProjectChangeWindow& w)
    {
        // The stem's exact x near b's start is not known, so the scan looks up to 15 pixels either
        // side of beat 4 and keeps the first x whose stem belongs to b.
        w.toggleLanesPanel();
        ASSERT_TRUE (w.roll().view.lanesVisible);
        w.roll().refreshNotesFromStore();
        float x = -1.0f;

        for (float dx = -15.0f; dx <= 15.0f && x < 0.0f; dx += 1.0f)
            if (w.roll().velocityStemAt (w.roll().beatToX (4.0) + dx) == w.b)
                x = w.roll().beatToX (4.0) + dx;

        ASSERT_GE (x, 0.0f) << "no stem of b";
        // Clicking at velocity 40's height on the stem sets b's velocity to 40.
        w.click ({ x, w.roll().velocityToY (40) });
        EXPECT_EQ (w.note (w.b).velocity, 40);
    } },
    Row { "RazorSlicesANote", [] (ProjectChangeWindow& w)
    {
        w.pickTool (3);
        // An alt-drag with the razor goes down across b at beat 5, from 0.45 row above its middle
        // to 0.45 below. It cuts b in two, making 4 notes.
        w.dragGesture (w.at (5.0, 64, 0.45), w.at (5.0, 64, -0.45), left | alt);
        EXPECT_EQ (w.noteCount(), 4u);
    } },

    // The tools.
    Row { "ArpeggiatorApplied", [] (ProjectChangeWindow& w)
    {
        w.openArpeggiatorOnBAndC();
        w.roll().arpDialog->applyButton.triggerClick();
        // The arpeggiator's dialog goes away only after the click is handled, so the test waits
        // for it.
        EXPECT_TRUE (waitUntil ([&w] { return w.roll().arpDialog == nullptr; }));
    } },
    Row { "LfoApplied", [] (ProjectChangeWindow& w)
    {
        w.openLfoOnA();
        ProjectChangeWindow::clickButton (w.roll().lfoDialog->applyButton);
        EXPECT_EQ (w.roll().lfoDialog, nullptr);
        // The LFO writes more points into a than the three it had.
        EXPECT_GT (w.note (w.a).pitchPoints.size(), 3u);
    } },
    Row { "JustTuningApplied", [] (ProjectChangeWindow& w)
    {
        w.openTuningOnBAndC();
        w.roll().tuneDialog->applyButton.triggerClick();
        EXPECT_TRUE (waitUntil ([&w] { return w.roll().tuneDialog == nullptr; }));
    } },
    Row { "SetPitchTyped", [] (ProjectChangeWindow& w)
    {
        // Skipping here happens inside the lambda; the test body sees IsSkipped and stops.
        if (! hasDisplay())
            GTEST_SKIP() << "the Set Pitch window needs a display (the test command provides Xvfb)";

        w.selectMiddlePointOfA();
        w.pickTool (0);
        w.menuPick = "Set Pitch";
        // The right-click lands on empty space with the pencil, while a's middle point stays
        // selected from the point tool. An offset of 2 is what "D3" gives against a's pitch 60.
        w.rightClick (w.at (10.0, 55));
        ProjectChangeWindow::answerAlert ("pitch", "D3", 1);
        EXPECT_TRUE (waitUntil ([&w] { return std::abs (w.note (w.a).pitchPoints[1].pitchOffset - 2.0) < 1.0e-9; }));
    } },
    Row { "JoinedByTheJKey", [] (ProjectChangeWindow& w)
    {
        w.selectBAndC();
        EXPECT_TRUE (w.typed ('j'));
        // The join merges b and c, leaving 2 notes.
        EXPECT_EQ (w.noteCount(), 2u);
    } },
    Row { "NoteColourApplied", [] (ProjectChangeWindow& w)
    {
        w.openColourPanelOnB();
        w.click (w.inColourPanel (w.colourLayout().preset (1)));
        w.click (w.inColourPanel (w.colourLayout().applyButton()));
        EXPECT_FALSE (w.roll().colourPanel.open);
        EXPECT_TRUE (w.note (w.b).hasCustomColour);
    } },

    // Keys.
    Row { "PastedAtTheMarker", [] (ProjectChangeWindow& w)
    {
        // Select all and copy, then a ruler click moves the marker to beat 11. The paste adds
        // three notes there, making 6.
        EXPECT_TRUE (w.key ('a', ctrl));
        EXPECT_TRUE (w.key ('c', ctrl));
        w.click (w.inRuler (11.0));
        EXPECT_TRUE (w.key ('v', ctrl));
        EXPECT_EQ (w.noteCount(), 6u);
    } },
    Row { "Duplicated", [] (ProjectChangeWindow& w)
    {
        EXPECT_TRUE (w.key ('a', ctrl));
        // Ctrl+B duplicates the three selected notes.
        EXPECT_TRUE (w.key ('b', ctrl));
        EXPECT_EQ (w.noteCount(), 6u);
    } },
    Row { "DeletedByTheDeleteKey", [] (ProjectChangeWindow& w)
    {
        w.click (w.at (4.5, 64));
        EXPECT_TRUE (w.key (juce::KeyPress::deleteKey));
        EXPECT_EQ (w.noteCount(), 2u);
    } },
    Row { "TransposedByShiftUp", [] (ProjectChangeWindow& w)
    {
        w.click (w.at (4.5, 64));
        // Shift+Up moves the clicked note up one pitch, from 64 to 65.
        EXPECT_TRUE (w.key (juce::KeyPress::upKey, shift));
        EXPECT_EQ (w.note (w.b).noteNumber, 65);
    } },
    Row { "UndoneByCtrlZ", [] (ProjectChangeWindow& w)
    {
        w.drawNote();
        // Settling after the draw uses up its notice and takes the four-note save as the baseline,
        // so only the undo itself can pass.
        w.settle();
        EXPECT_TRUE (w.key ('z', ctrl));
        EXPECT_EQ (w.noteCount(), 3u);
    } },
    Row { "RedoneByCtrlY", [] (ProjectChangeWindow& w)
    {
        w.drawNote();
        w.settle();
        EXPECT_TRUE (w.key ('z', ctrl));
        w.settle();
        EXPECT_TRUE (w.key ('y', ctrl));
        EXPECT_EQ (w.noteCount(), 4u);
    } },
    Row { "UndoneFromTheFileMenu", [] (ProjectChangeWindow& w)
    {
        w.drawNote();
        w.settle();
        // File menu result 4, the undo item here.
        w.editor->fileMenuResult (4);
        EXPECT_EQ (w.noteCount(), 3u);
    } },

    // Files and the companion link.
    Row { "MpeFileImported", [] (ProjectChangeWindow& w)
    {
        // The .mpe file replaces the seeded notes with the two from the phrase.
        w.editor->importNotesFromFile (w.writeFile ("phrase.mpe", writeMpeText (ProjectChangeWindow::phrase())));
        EXPECT_EQ (w.noteCount(), 2u);
    } },
    Row { "MidiFileImported", [] (ProjectChangeWindow& w)
    {
        w.editor->importNotesFromFile (w.writeFile ("phrase.mid", writeMidiExport (ProjectChangeWindow::phrase())));
        EXPECT_EQ (w.noteCount(), 2u);
    } },
    Row { "MidiFileMerged", [] (ProjectChangeWindow& w)
    {
        // The merge keeps the three seeded notes and adds the phrase's two.
        w.editor->mergeNotesFromFile (w.writeFile ("more.mid", writeMidiExport (ProjectChangeWindow::phrase())));
        EXPECT_EQ (w.noteCount(), 5u);
    } },
    Row { "MidiFileDroppedOnTheRoll", [] (ProjectChangeWindow& w)
    {
        const auto f = w.writeFile ("drop.mid", writeMidiExport (ProjectChangeWindow::phrase()));
        // A dropped .mid file replaces the notes, just as an import does.
        w.roll().filesDropped ({ f.getFullPathName() }, 100, 100);
        EXPECT_EQ (w.noteCount(), 2u);
    } },
    Row { "CompanionPhraseAdopted", [] (ProjectChangeWindow& w)
    {
        // The phrase comes from the processor's side; the window takes it in on its own time.
        w.processor.storeCompanionNotes (ProjectChangeWindow::phrase(), "phrase");
        EXPECT_TRUE (waitUntil ([&w] { return w.noteCount() == 2u; })) << "the window never took the phrase";
    } },

    // Settings.
    Row { "LoopEndDraggedInTheRuler", [] (ProjectChangeWindow& w)
    {
        auto& roll = w.roll();
        const double end = roll.getLoopLengthBeats();
        // The press is 3 pixels past the loop end's marker and the drag goes two beats back. That
        // makes the loop end manual at end - 2.
        const juce::Point<float> from (roll.beatToX (end) + 3.0f, 10.0f), to (roll.beatToX (end - 2.0), 10.0f);
        w.dragGesture (from, to);
        EXPECT_TRUE (roll.settings.loopEndManual);
        EXPECT_DOUBLE_EQ (roll.settings.loopEndBeat, end - 2.0);
    } },
    Row { "StartBarSteppedUp", [] (ProjectChangeWindow& w)
    {
        w.click (w.plusOf (1));
        // One step of plus moves the start bar from 1 to 1.25.
        EXPECT_DOUBLE_EQ (w.roll().settings.startAtBar, 1.25);
    } },
    Row { "LoopCountSteppedUp", [] (ProjectChangeWindow& w)
    {
        w.click (w.plusOf (2));
        EXPECT_DOUBLE_EQ (w.roll().settings.loopCount, 1.25);
    } },
    Row { "StartBarTypedInItsWindow", [] (ProjectChangeWindow& w)
    {
        if (! hasDisplay())
            GTEST_SKIP() << "the Start At Bar window needs a display (the test command provides Xvfb)";

        // Clicking the value box opens the Start At Bar alert, which is then answered with "3" and
        // button 1.
        w.click (w.valueBoxOf (1));
        ProjectChangeWindow::answerAlert ("bar", "3", 1);
        EXPECT_TRUE (waitUntil ([&w] { return w.roll().settings.startAtBar == 3.0; }));
    } },
    Row { "OutputSwitchedOff", [] (ProjectChangeWindow& w)
    {
        // The 72-wide toggle on the output row (row 3) switches output off.
        w.click (w.playbackControl (3, 145.0f, 72.0f));
        EXPECT_FALSE (w.processor.outputEnabled.load());
    } },
    Row { "ScaleHighlightSwitchedOn", [] (ProjectChangeWindow& w)
    {
        w.click (w.scaleOnButton());
        EXPECT_TRUE (w.roll().settings.scaleHighlight);
    } },
    Row { "ScaleRootPicked", [] (ProjectChangeWindow& w)
    {
        // The root buttons act once the highlight is on. The settle takes the switch-on's notice
        // and baseline, so the pick alone is tested.
        w.click (w.scaleOnButton());
        w.settle();
        w.click (w.rootButton (4));
        EXPECT_EQ (w.roll().settings.scaleRoot, 4);
    } },
    Row { "ScaleModePicked", [] (ProjectChangeWindow& w)
    {
        w.click (w.scaleOnButton());
        w.settle();
        w.click (w.modeButton (7));
        EXPECT_EQ (w.roll().settings.scaleMode, 7);
    } },
    Row { "ThemePickedInTheDesignPanel", [] (ProjectChangeWindow& w)
    {
        // File menu result 6 opens the design panel. Tile 3 picks theme 3, and the close box shuts
        // the panel.
        w.editor->fileMenuResult (6);
        ASSERT_TRUE (w.roll().designPanel.open);
        w.click (w.inDesign (w.designLayout().tile (3).getCentre()));
        w.click (w.inDesign (w.designLayout().closeBox().getCentre()));
        EXPECT_FALSE (w.roll().designPanel.open);
        EXPECT_EQ (ThemeManager::get().getCurrentIndex(), 3);
    } }),
    rowName);

//==============================================================================
// Nothing a save holds changes: the host hears nothing, and the save is as it was.
TEST_P (ViewOnly, TellTheHostNothing)
{
    GetParam().act (*this);

    if (IsSkipped() || HasFatalFailure())
        return;

    // A longer wait than the edit suite uses, so a late notice from a timer is not missed.
    runMessageLoop (400);
    EXPECT_EQ (notices.count, 0) << "the host was told of a change";
    EXPECT_EQ (savedState(), before) << "the save changed";
}

INSTANTIATE_TEST_SUITE_P (ProjectChangeWindow, ViewOnly, ::testing::Values (
    Row { "WindowLeftAlone", [] (ProjectChangeWindow&) {} },

    // Looking around.
    Row { "WheelScrolls", [] (ProjectChangeWindow& w)
    {
        const float before = w.roll().view.scrollY;
        // The wheel events pass no modifiers, ctrl or alt, which pick between scrolling, zooming
        // beats and zooming rows.
        w.roll().mouseWheelMove (w.event (w.at (5.0, 64), 0), { 0.0f, -1.0f, false, false, false });
        EXPECT_NE (w.roll().view.scrollY, before);
    } },
    Row { "CtrlWheelZooms", [] (ProjectChangeWindow& w)
    {
        w.roll().mouseWheelMove (w.event (w.at (5.0, 64), ctrl), { 0.0f, 1.0f, false, false, false });
        // Checked against 2.0, taken as the fixture's starting zoom.
        EXPECT_NE (w.roll().view.zoomX, 2.0f);
    } },
    Row { "AltWheelZoomsRows", [] (ProjectChangeWindow& w)
    {
        const float before = w.roll().view.zoomY;
        w.roll().mouseWheelMove (w.event (w.at (5.0, 64), alt), { 0.0f, 1.0f, false, false, false });
        EXPECT_NE (w.roll().view.zoomY, before);
    } },
    Row { "HoverOverNotesAndPoints", [] (ProjectChangeWindow& w)
    {
        w.roll().mouseMove (w.event (w.at (5.0, 64), 0));
        w.roll().mouseMove (w.event (w.pointOf (w.a, 1), 0));
        w.roll().mouseMove (w.event (w.roll().getEndHandleBounds (w.note (w.b)).getCentre(), 0));
        w.roll().mouseExit (w.event ({ -5.0f, -5.0f }, 0));
    } },
    Row { "FollowModeCycled", [] (ProjectChangeWindow& w)
    {
        // Three presses of F cycle the follow mode; each must be taken.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE (w.typed ('f'));
    } },
    Row { "HelpShownAndHidden", [] (ProjectChangeWindow& w)
    {
        EXPECT_TRUE (w.typed ('/'));
        EXPECT_TRUE (w.roll().view.helpVisible);
        EXPECT_TRUE (w.typed ('/'));
    } },
    Row { "LanesPanelOpenedAndLanesPicked", [] (ProjectChangeWindow& w)
    {
        w.toggleLanesPanel();
        EXPECT_TRUE (w.roll().view.lanesVisible);
        w.pickLaneButton (3);
        w.pickLaneButton (0);
        w.toggleLanesPanel();
        EXPECT_FALSE (w.roll().view.lanesVisible);
    } },
    Row { "GridLinesHiddenFromTheFileMenu", [] (ProjectChangeWindow& w)
    {
        // File menu result 9 hides the grid lines.
        w.editor->fileMenuResult (9);
        EXPECT_FALSE (w.roll().view.showGridLines);
    } },
    Row { "ImageOverlayLoaded", [] (ProjectChangeWindow& w)
    {
        // A 6 by 4 PNG with one red pixel, written to the folder and loaded as the roll's overlay.
        juce::Image image (juce::Image::ARGB, 6, 4, true);
        image.setPixelAt (1, 1, juce::Colours::red);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        w.editor->loadOverlayImage (w.writeFile ("picture.png", out.getMemoryBlock()));
        EXPECT_TRUE (w.roll().imageOverlay.hasImage);
    } },

    // Selecting.
    Row { "ClickSelectsANoteWithoutMovingIt", [] (ProjectChangeWindow& w)
    {
        w.click (w.at (4.5, 64));
        EXPECT_EQ (w.roll().selectedNoteIds, std::set<int> { w.b });
    } },
    Row { "BoxSelectsNotes", [] (ProjectChangeWindow& w) { w.selectBAndC(); } },
    Row { "CtrlASelectsAllAndCtrlCCopies", [] (ProjectChangeWindow& w)
    {
        EXPECT_TRUE (w.key ('a', ctrl));
        EXPECT_EQ (w.roll().selectedNoteIds.size(), 3u);
        EXPECT_TRUE (w.key ('c', ctrl));
        EXPECT_EQ (w.roll().clipboardNotes.size(), 3u);
    } },
    Row { "PointToolBoxSelectsAPoint", [] (ProjectChangeWindow& w) { w.selectMiddlePointOfA(); } },
    Row { "TimeRangeDraggedInTheRuler", [] (ProjectChangeWindow& w)
    {
        w.pickTool (2);
        // The select tool dragged in the ruler marks a time range, from beat 2 to 5.
        w.dragGesture (w.inRuler (2.0), w.inRuler (5.0));
        EXPECT_TRUE (w.roll().view.hasTimeRange);
    } },

    // Playing.
    Row { "PlayheadMarkerMovedInTheRuler", [] (ProjectChangeWindow& w)
    {
        // Without the select tool, the same drag moves the playhead marker to beat 3.
        w.dragGesture (w.inRuler (2.0), w.inRuler (3.0));
        EXPECT_DOUBLE_EQ (w.roll().view.playheadMarkerBeat, 3.0);
    } },
    Row { "PlaybackStartedAndStopped", [] (ProjectChangeWindow& w)
    {
        const juce::KeyPress space (juce::KeyPress::spaceKey, {}, ' ');
        // Space goes to the editor rather than the roll. It starts local play, and the second
        // press stops it after 200 ms.
        EXPECT_TRUE (w.editor->keyPressed (space));
        EXPECT_TRUE (w.processor.localPlaying.load());
        runMessageLoop (200);
        EXPECT_TRUE (w.editor->keyPressed (space));
        EXPECT_FALSE (w.processor.localPlaying.load());
    } },

    // Dialogs and panels closed without applying, after a look at them.
    Row { "ArpeggiatorCancelled", [] (ProjectChangeWindow& w)
    {
        w.openArpeggiatorOnBAndC();
        ProjectChangeWindow::look();
        w.roll().arpDialog->cancelButton.triggerClick();
        EXPECT_TRUE (waitUntil ([&w] { return w.roll().arpDialog == nullptr; }));
    } },
    Row { "TuningCancelled", [] (ProjectChangeWindow& w)
    {
        w.openTuningOnBAndC();
        ProjectChangeWindow::look();
        w.roll().tuneDialog->cancelButton.triggerClick();
        EXPECT_TRUE (waitUntil ([&w] { return w.roll().tuneDialog == nullptr; }));
    } },
    Row { "LfoCancelled", [] (ProjectChangeWindow& w)
    {
        w.openLfoOnA();
        ProjectChangeWindow::look();
        ProjectChangeWindow::clickButton (w.roll().lfoDialog->cancelButton);
        EXPECT_EQ (w.roll().lfoDialog, nullptr);
    } },
    Row { "LfoClosedByEscape", [] (ProjectChangeWindow& w)
    {
        w.openLfoOnA();
        ProjectChangeWindow::look();
        EXPECT_TRUE (w.key (juce::KeyPress::escapeKey));
        EXPECT_EQ (w.roll().lfoDialog, nullptr);
    } },
    Row { "ColourPanelCancelled", [] (ProjectChangeWindow& w)
    {
        w.openColourPanelOnB();
        // A preset is picked but not applied before the panel is cancelled.
        w.click (w.inColourPanel (w.colourLayout().preset (2)));
        ProjectChangeWindow::look();
        w.click (w.inColourPanel (w.colourLayout().cancelButton()));
        EXPECT_FALSE (w.roll().colourPanel.open);
    } },
    Row { "DesignPanelOpenedAndClosed", [] (ProjectChangeWindow& w)
    {
        w.editor->fileMenuResult (6);
        ASSERT_TRUE (w.roll().designPanel.open);
        ProjectChangeWindow::look();
        w.click (w.inDesign (w.designLayout().closeBox().getCentre()));
        EXPECT_FALSE (w.roll().designPanel.open);
    } },
    Row { "StartBarWindowCancelled", [] (ProjectChangeWindow& w)
    {
        if (! hasDisplay())
            GTEST_SKIP() << "the Start At Bar window needs a display (the test command provides Xvfb)";

        w.click (w.valueBoxOf (1));
        // Button 0 cancels, so the typed 4 is dropped and the start bar stays at 1.
        ProjectChangeWindow::answerAlert ("bar", "4", 0);
        EXPECT_DOUBLE_EQ (w.roll().settings.startAtBar, 1.0);
    } },

    // Gestures that end where they began, or change only what is not saved.
    Row { "UndoWithNothingToUndo", [] (ProjectChangeWindow& w) { EXPECT_TRUE (w.key ('z', ctrl)); } },
    Row { "NoteDraggedAwayAndBackInOneGesture", [] (ProjectChangeWindow& w)
    {
        // b is dragged to beat 6.5, pitch 66, then back to where it was picked up, all before the
        // release.
        w.press (w.at (4.5, 64));
        w.drag (w.at (6.5, 66));
        w.drag (w.at (4.5, 64));
        w.release (w.at (4.5, 64));
        EXPECT_DOUBLE_EQ (w.note (w.b).startBeat, 4.0);
    } },
    Row { "NoteHeldAndNudgedWithinItsGridStep", [] (ProjectChangeWindow& w)
    {
        const float rowH = w.roll().getRowHeight();
        w.press (w.at (4.5, 64));
        // A move of 0.2 beat and 0.3 row stays within b's grid step, so b is still at 4.0 and
        // pitch 64 after the release.
        w.drag (w.at (4.7, 64).translated (0.0f, 0.3f * rowH));
        runMessageLoop (200); // ticks pass while the note is held
        w.release (w.at (4.7, 64).translated (0.0f, 0.3f * rowH));
        EXPECT_EQ (w.note (w.b).noteNumber, 64);
        EXPECT_DOUBLE_EQ (w.note (w.b).startBeat, 4.0);
    } },
    Row { "GhostToggledFromTheNoteMenu", [] (ProjectChangeWindow& w)
    {
        // Ghosting b from the note menu must tell nothing, since this row is in the view-only
        // suite.
        w.menuPick = "Ghost";
        w.rightClick (w.at (5.0, 64));
        EXPECT_TRUE (w.note (w.b).ghost);
    } },
    Row { "GlideLengthPicked", [] (ProjectChangeWindow& w)
    {
        w.click (w.glideButton (4));
        EXPECT_DOUBLE_EQ (w.roll().settings.glideBeats, 4.0);
    } },
    Row { "GridOpacitySliderMoved", [] (ProjectChangeWindow& w)
    {
        w.editor->fileMenuResult (6);
        // The snapshot is needed because the sliders get their places only when the panel is
        // painted.
        snapshot (w.roll()); // the sliders are placed as the panel is painted
        const auto l = w.designLayout();
        const auto slider = l.sliderBounds (l.opacityTrackY());
        // A click 30% along the opacity track sets the grid opacity near 0.3.
        w.click (w.inDesign ({ slider.getX() + slider.getWidth() * 0.3f, slider.getCentreY() }));
        EXPECT_NEAR (w.roll().view.gridOpacity, 0.3f, 0.02f);
        w.click (w.inDesign (l.closeBox().getCentre()));
    } },
    Row { "StartBarSteppedDownAtBarOne", [] (ProjectChangeWindow& w)
    {
        // At bar 1, minus leaves the start bar where it is.
        w.click (w.minusOf (1));
        EXPECT_DOUBLE_EQ (w.roll().settings.startAtBar, 1.0);
    } },
    Row { "PlaybackModeBoxClicked", [] (ProjectChangeWindow& w)
    {
        w.click (w.playbackControl (0, 44.0f, 65.0f));
        EXPECT_EQ (w.roll().settings.playbackMode, 0);
    } },
    Row { "ScaleHighlightSwitchedOnAndOff", [] (ProjectChangeWindow& w)
    {
        w.click (w.scaleOnButton());
        const auto j = w.roll().getJoinScalePanelBounds();
        // The button 91 in from the panel's left, level with the on button, turns the highlight
        // off again.
        w.click ({ j.getX() + 91.0f + 15.0f, j.getY() + 66.0f + 9.0f });
        EXPECT_FALSE (w.roll().settings.scaleHighlight);
    } }),
    rowName);

//==============================================================================
namespace
{
// The state as saved now, with other settings and theme: what a host loads.
std::unique_ptr<juce::XmlElement> otherState (QuaverlyAudioProcessor& processor)
{
    // Starts from the current save and changes its settings and the theme, so that loading it is a
    // real change that must still tell nothing.
    auto state = saveXml (processor);
    state->setAttribute ("loopStartBar", 3.0);
    state->setAttribute ("loopCount", 2.0);
    state->setAttribute ("loopEndBeat", 12.0);
    state->setAttribute ("loopEndManual", 1);
    state->setAttribute ("outputEnabled", 0);
    state->setAttribute ("scaleHighlight", "1");
    state->setAttribute ("scaleRoot", 5);
    state->setAttribute ("scaleMode", 2);

    // The theme is changed only if the save has a Theme child.
    if (auto* theme = state->getChildByName ("Theme"))
        theme->setAttribute ("skinIndex", 4);

    return state;
}
} // namespace

TEST_F (ProjectChangeWindow, AWindowOpenedOnALoadedStateTellsNothing)
{
    const auto state = otherState (processor);

    // The window closes and the notes go: the project differs from the state.
    editor.reset();
    processor.noteStore.clearNotes();
    settle();

    loadXml (processor, *state);
    // The new editor is opened after the load, as a host would open it, and gets its menu
    // presenter again.
    openWindow();
    runMessageLoop (400);
    EXPECT_EQ (notices.count, 0);
    EXPECT_EQ (noteCount(), 3u);
    EXPECT_DOUBLE_EQ (roll().settings.startAtBar, 3.0);
    EXPECT_TRUE (roll().settings.scaleHighlight);
    EXPECT_EQ (ThemeManager::get().getCurrentIndex(), 4);

    // What the user does next is told.
    show();
    click (plusOf (1));
    EXPECT_TRUE (waitUntil ([this] { return notices.count > 0; }));
}

TEST_F (ProjectChangeWindow, AStateLoadedWithTheWindowOpenTellsNothing)
{
    const auto state = otherState (processor);

    // The notes go and the loop end is dragged: the project differs from the state.
    processor.noteStore.clearNotes();
    const double end = roll().getLoopLengthBeats();
    // The loop end is dragged 3 beats on, which the loaded state then sets back to 12.
    dragGesture ({ roll().beatToX (end) + 3.0f, 10.0f }, { roll().beatToX (end + 3.0), 10.0f });
    settle();

    loadXml (processor, *state);
    runMessageLoop (400);
    EXPECT_EQ (notices.count, 0);
    EXPECT_EQ (noteCount(), 3u);
    EXPECT_DOUBLE_EQ (roll().settings.loopEndBeat, 12.0);
    EXPECT_DOUBLE_EQ (roll().settings.startAtBar, 3.0);

    // What the user does next is told.
    show();
    click (plusOf (2));
    EXPECT_TRUE (waitUntil ([this] { return notices.count > 0; }));
}

// Hosts also save on timers of their own. A save in the middle of a drag holds
// the note where the drag had it; the drag then ends where it began, so the
// project is as it was but differs from that save: the host is told.
TEST_F (ProjectChangeWindow, ASaveInTheMiddleOfADragThatEndsWhereItBeganTellsTheHost)
{
    const auto from = at (4.5, 64), to = at (6.5, 67);
    press (from);
    drag (to);
    // A host's own save taken mid-drag holds b at beat 6.5, pitch 67.
    const auto midway = savedState();
    drag (from);
    release (from);

    EXPECT_NE (midway, before) << "the save holds the note moved";
    EXPECT_EQ (note (b).noteNumber, 64) << "the drag put it back";
    EXPECT_DOUBLE_EQ (note (b).startBeat, 4.0);
    // The project now differs from that mid-drag save, so a notice is required even though the
    // note is back where it began.
    EXPECT_TRUE (waitUntil ([this] { return notices.count > 0; }));
}
