/*
 * Tests for the plug-in editor window, run with GoogleTest. Each test builds a processor and then
 * an editor on it, and checks that state flows both ways. The editor reads the processor's saved
 * settings and size when it is built. It writes them back through gestures, resizes, timer ticks
 * and its own destruction. Helpers either render the editor off-screen and read single pixels, or
 * pump the message loop so deferred calls, timers and deletions run. The processor is always
 * created before the editor and destroyed after it.
 */
#include "core/ShutdownTrace.h"
#include "core/ThemeManager.h"
#include "ui/Fonts.h"
#include "window/PluginEditor.h"
#include "tests/ProcessorXml.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Renders the component and all its children into a fresh, fully transparent software ARGB image
// of the component's size, then returns one pixel; x and y must lie inside the component's bounds.
juce::Colour pixelAt (juce::Component& c, int x, int y)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    {
        // The Graphics lives in its own block, so it is gone before the pixel is read.
        juce::Graphics g (image);
        // Passing false means the component's own alpha level is applied while painting.
        c.paintEntireComponent (g, false);
    }
    return image.getPixelAt (x, y);
}

// Dispatches pending messages, timer callbacks and async calls on this thread for up to ms
// milliseconds, so that work the editor defers actually runs inside the test.
void runMessageLoop (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}
} // namespace

// The piano roll keeps a 6 px margin left, right and bottom and sits 46 px from the top: 1000 - 12
// = 988 wide and 650 - 52 = 598 high.
TEST (Editor, LayoutFollowsTheWindowAndIsSavedInTheProcessor)
{
    QuaverlyAudioProcessor processor;
    QuaverlyAudioProcessorEditor editor (processor);
    EXPECT_EQ (editor.getWidth(), 1000);
    EXPECT_EQ (editor.getHeight(), 650);
    EXPECT_EQ (editor.getPianoRoll().getBounds(), juce::Rectangle<int> (6, 46, 988, 598));

    // A resize alone must store the new size in the processor's editorW/editorH, and re-lay the
    // roll out to 1188 x 748.
    editor.setSize (1200, 800);
    EXPECT_EQ (processor.editorW, 1200);
    EXPECT_EQ (processor.editorH, 800);
    EXPECT_EQ (editor.getPianoRoll().getBounds(), juce::Rectangle<int> (6, 46, 1188, 748));
}

// A saved size larger than the default must be applied in the constructor itself, and the
// constrainer's maximum must admit it so a host accepts it; the minimum width stays 600.
TEST (Editor, SavedSizeBeyondTheLimitsComesBackAfterConstruction)
{
    QuaverlyAudioProcessor processor;
    processor.editorW = 2212;
    processor.editorH = 1092;
    QuaverlyAudioProcessorEditor editor (processor);

    // At once, and within the limits a host checks sizes against.
    EXPECT_EQ (editor.getWidth(), 2212);
    EXPECT_EQ (editor.getHeight(), 1092);
    ASSERT_NE (editor.getConstrainer(), nullptr);
    EXPECT_GE (editor.getConstrainer()->getMaximumWidth(), 2212);
    EXPECT_GE (editor.getConstrainer()->getMaximumHeight(), 1092);
    EXPECT_EQ (editor.getConstrainer()->getMinimumWidth(), 600);

    // Pumping the loop lets any deferred resize run; it must leave the saved size untouched.
    runMessageLoop (50);
    EXPECT_EQ (editor.getWidth(), 2212);
    EXPECT_EQ (editor.getHeight(), 1092);

    // Closed before the deferred call runs: nothing happens, nothing crashes.
    auto closed = std::make_unique<QuaverlyAudioProcessorEditor> (processor);
    // The editor is destroyed before the loop runs, so anything it queued must not reach the dead
    // object.
    closed.reset();
    runMessageLoop (50);
}

// The strip gets the processor pointer at construction and starts hidden. A higher child index
// means it was added after the panel, so it is drawn on top of it.
TEST (Editor, MappingStripShowsOnlyUnderTheSynthPanel)
{
    QuaverlyAudioProcessor processor;
    QuaverlyAudioProcessorEditor editor (processor);
    auto& strip = editor.getParamMappingStrip();
    auto& panel = editor.getSynthPanel();
    EXPECT_EQ (strip.processor, &processor);
    EXPECT_FALSE (strip.isVisible());
    EXPECT_GT (editor.getIndexOfChildComponent (&strip), editor.getIndexOfChildComponent (&panel));

    struct Size { int w, h; };
    for (const auto& size : { Size { 1000, 650 }, Size { 1200, 800 }, Size { 600, 400 } })
    {
        SCOPED_TRACE (juce::String (size.w) + "x" + juce::String (size.h));
        editor.setSize (size.w, size.h);
        // The content area uses the roll's margins. At 600x400 it is (6, 46, 588, 348), so the
        // strip is y 354..394 and the panel is 308 high.
        const juce::Rectangle<int> area (6, 46, size.w - 12, size.h - 52);

        // View 1 shows the panel with the strip; view 0 hides both and shows the piano roll.
        editor.setView (1);
        EXPECT_TRUE (strip.isVisible());
        EXPECT_TRUE (panel.isVisible());
        // The bottom 40 pixels of the content area; the panel has the rest above.
        EXPECT_EQ (strip.getBounds(), area.withTop (area.getBottom() - 40));
        EXPECT_EQ (panel.getBounds(), area.withTrimmedBottom (40));

        editor.setView (0);
        EXPECT_FALSE (strip.isVisible());
        EXPECT_FALSE (panel.isVisible());
        EXPECT_TRUE (editor.getPianoRoll().isVisible());
    }
}

// Space is consumed (returns true) with no modifier, shift or ctrl, even when playback is refused.
// A refusal only sets the roll's status title and leaves localPlaying false.
TEST (Editor, SpaceTogglesPlaybackOrSaysWhyNot)
{
    QuaverlyAudioProcessor processor;
    QuaverlyAudioProcessorEditor editor (processor);
    auto& roll = editor.getPianoRoll();
    // Local playback must start from this marker beat, which is checked later as playheadBeat 8.0.
    roll.view.playheadMarkerBeat = 8.0;

    for (auto mods : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::shiftModifier),
                       juce::ModifierKeys (juce::ModifierKeys::ctrlModifier) })
    {
        const juce::KeyPress space (juce::KeyPress::spaceKey, mods, ' ');

        processor.outputEnabled = false;
        EXPECT_TRUE (editor.keyPressed (space));
        EXPECT_EQ (roll.statusMessage.title, "Output is disabled");
        EXPECT_FALSE (processor.localPlaying.load());

        processor.outputEnabled = true;
        processor.hostIsPlaying = true;
        EXPECT_TRUE (editor.keyPressed (space));
        EXPECT_EQ (roll.statusMessage.title, "Pause the DAW to use plugin playback");
        EXPECT_FALSE (processor.localPlaying.load());

        processor.hostIsPlaying = false;
        EXPECT_TRUE (editor.keyPressed (space));
        EXPECT_TRUE (processor.localPlaying.load());
        EXPECT_EQ (processor.playheadBeat.load(), 8.0);
        // A second press stops playback and raises stopRequested. The test clears the flag so the
        // next modifier round starts from the same state.
        EXPECT_TRUE (editor.keyPressed (space));
        EXPECT_FALSE (processor.localPlaying.load());
        EXPECT_TRUE (processor.stopRequested.load());
        processor.stopRequested = false;
    }

    // Keys the editor does not handle return false, so they pass on to the host.
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('a')));
}

// The constructor copies processor settings into the roll's settings, for example loopStartBar
// into startAtBar. The changes made below reach the processor by the time the editor's block ends.
TEST (Editor, SettingsTravelThroughTheProcessorAndClosingIsTraced)
{
    QuaverlyAudioProcessor processor;
    processor.loopStartBar = 3.0;
    processor.loopEndBeat = 12.0;
    processor.scaleRoot = 5;

    {
        QuaverlyAudioProcessorEditor editor (processor);
        auto& roll = editor.getPianoRoll();
        EXPECT_EQ (roll.settings.startAtBar, 3.0);
        EXPECT_EQ (roll.settings.loopEndBeat, 12.0);
        EXPECT_EQ (roll.settings.scaleRoot, 5);

        roll.settings.loopEndBeat = 20.0;
        roll.settings.loopEndManual = true;
        roll.settings.scaleHighlight = true;
        roll.settings.scaleRoot = 7;
        roll.settings.scaleMode = 2;
    }

    EXPECT_EQ (processor.loopEndBeat, 20.0);
    EXPECT_TRUE (processor.loopEndManual);
    EXPECT_TRUE (processor.scaleHighlight);
    EXPECT_EQ (processor.scaleRoot, 7);
    EXPECT_EQ (processor.scaleMode, 2);

    const auto trace = juce::File (getShutdownTracePath()).loadFileAsString();
    // The last BEGIN marker is used, so entries left in the trace file by earlier runs are
    // ignored.
    int from = trace.lastIndexOf ("] ~Editor: BEGIN");
    ASSERT_GE (from, 0);

    // Each line must appear after the previous one, in this order. The indented lines are member
    // destructors, which run after the destructor body's END line.
    for (const char* line : { "~Editor: stopTimer() done", "~Editor: callbacks nulled", "~Editor: hostedEditor.clearEditor() done",
                              "~Editor: paramMappingStrip.setProcessor(nullptr)...",
                              "~Editor: paramMappingStrip.setProcessor() done", "~Editor: removeAllChildren()...",
                              "~Editor: removeAllChildren() done", "~Editor: END (members will destruct now)",
                              "    ~ParamMappingStrip: BEGIN", "    ~PianoRollEditor: BEGIN",
                              "    ~Editor: ALL members destroyed, base class dtors next" })
    {
        // The search starts at from, and the "] " prefix matches the text that follows a bracketed
        // line prefix.
        const int at = trace.indexOf (from, juce::String ("] ") + line);
        EXPECT_GT (at, from) << line;
        // jmax keeps from from moving backwards when a line is missing and indexOf returns -1.
        from = juce::jmax (from, at);
    }
}

namespace
{
// Builds a left-button event with the roll as both event and origin component. `at` is the current
// position and `downAt` is where the button went down, so a drag is expressed by the two points
// differing.
juce::MouseEvent rollEvent (PianoRollEditor& roll, juce::Point<float> at, juce::Point<float> downAt)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &roll, &roll, now, downAt, now, 1, false);
}

// A press and release at the same point, with no drag between them.
void clickRoll (PianoRollEditor& roll, juce::Point<float> at)
{
    roll.mouseDown (rollEvent (roll, at, at));
    roll.mouseUp (rollEvent (roll, at, at));
}
} // namespace

// A host saves while the window is open: the save holds every setting as the
// window shows it, whether the host saves on the message thread or another.
TEST (Editor, SaveWithTheWindowOpenHoldsWhatTheWindowShows)
{
    QuaverlyAudioProcessor processor;
    QuaverlyAudioProcessorEditor editor (processor);
    auto& roll = editor.getPianoRoll();

    // The loop end dragged in the ruler, from 16 beats to 9.
    const juce::Point<float> from (roll.beatToX (16.0) + 3.0f, 10.0f), to (roll.beatToX (9.1), 10.0f);
    roll.mouseDown (rollEvent (roll, from, from));
    roll.mouseDrag (rollEvent (roll, to, from));
    roll.mouseUp (rollEvent (roll, to, from));
    ASSERT_EQ (roll.settings.loopEndBeat, 9.0);

    // The scale highlight switched on, root and mode picked in its panel.
    auto panel = roll.getJoinScalePanelBounds();
    // Each click lands at a fixed offset from the scale panel's corner. The asserts pin which
    // toggle, root and mode those offsets choose, so changing the panel layout means changing
    // these offsets.
    clickRoll (roll, { panel.getX() + 10.0f + 48.0f + 15.0f, panel.getY() + 66.0f + 9.0f });
    ASSERT_TRUE (roll.settings.scaleHighlight);
    panel = roll.getJoinScalePanelBounds();
    clickRoll (roll, { panel.getX() + 10.0f + 16.666666f * 4.0f + 7.0f, panel.getY() + 92.0f + 9.0f });
    clickRoll (roll, { panel.getX() + 10.0f + 33.333332f * 1.0f + 16.0f, panel.getY() + 116.0f + 23.0f + 9.0f });
    ASSERT_EQ (roll.settings.scaleRoot, 4);
    ASSERT_EQ (roll.settings.scaleMode, 7);

    // A host thread's save, no timer tick in between: the gestures have told the processor.
    std::unique_ptr<juce::XmlElement> saved;
    // The save runs on another thread and is joined before any check. No timer tick runs between
    // the gestures and the save, so the gestures themselves must already have stored the values in
    // the processor.
    std::thread hostThread ([&] { saved = saveXml (processor); });
    hostThread.join();
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getDoubleAttribute ("loopEndBeat"), 9.0);
    // Boolean settings are saved as the string "1".
    EXPECT_EQ (saved->getStringAttribute ("loopEndManual"), "1");
    EXPECT_EQ (saved->getStringAttribute ("scaleHighlight"), "1");
    EXPECT_EQ (saved->getIntAttribute ("scaleRoot"), 4);
    EXPECT_EQ (saved->getIntAttribute ("scaleMode"), 7);

    // Settings changed any other way are read when the message thread saves.
    roll.settings.startAtBar = 3.5;
    roll.settings.loopCount = 2.0;
    roll.settings.triggerNote = 61;
    roll.settings.loopEndBeat = 12.0;
    roll.settings.scaleMode = 3;
    editor.setSize (1300, 900);
    saved = saveXml (processor);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getDoubleAttribute ("loopStartBar"), 3.5);
    EXPECT_EQ (saved->getDoubleAttribute ("loopCount"), 2.0);
    EXPECT_EQ (saved->getIntAttribute ("triggerNote"), 61);
    EXPECT_EQ (saved->getDoubleAttribute ("loopEndBeat"), 12.0);
    EXPECT_EQ (saved->getIntAttribute ("scaleMode"), 3);
    EXPECT_EQ (saved->getIntAttribute ("editorW"), 1300);
    EXPECT_EQ (saved->getIntAttribute ("editorH"), 900);

    // A state loaded with the window open is what the window shows and the next save holds.
    auto loaded = saveXml (processor);
    loaded->setAttribute ("scaleRoot", 9);
    loaded->setAttribute ("loopEndBeat", 20.0);
    loadXml (processor, *loaded);
    saved = saveXml (processor);
    EXPECT_EQ (saved->getIntAttribute ("scaleRoot"), 9);
    EXPECT_EQ (saved->getDoubleAttribute ("loopEndBeat"), 20.0);
    EXPECT_EQ (roll.settings.scaleRoot, 9);
    EXPECT_EQ (roll.settings.loopEndBeat, 20.0);
}

TEST (Editor, EveryTickPushesTheLoopIntoPlayback)
{
    QuaverlyAudioProcessor processor;
    QuaverlyAudioProcessorEditor editor (processor);
    auto& roll = editor.getPianoRoll();

    // A loop end dragged in the ruler plays at once, before the window closes.
    roll.settings.loopEndBeat = 12.0;
    roll.settings.loopEndManual = true;
    roll.settings.startAtBar = 2.0;
    roll.settings.loopCount = 3.0;
    // The timer callback is called directly rather than waited for; one tick copies the loop end,
    // start bar and count into the processor's playback values.
    editor.timerCallback();
    EXPECT_EQ (processor.loopLengthBeats.load(), 12.0);
    EXPECT_EQ (processor.loopStartBar.load(), 2.0);
    EXPECT_EQ (processor.loopCount.load(), 3.0);

    // The play position follows the host through the same start bar and loop.
    processor.hostIsPlaying = true;
    processor.hostPpq = 4.0 + 13.0; // bar 2 starts at 4: phrase beat 13 wraps to 1
    editor.timerCallback();
    // 17 - 4 = 13 beats into the phrase; with a 12-beat loop, 13 wraps to 1.
    EXPECT_DOUBLE_EQ (roll.view.playPositionBeats.load(), 1.0);
    processor.hostIsPlaying = false;
}

TEST (Editor, TopBarPaintsInTheThemeColours)
{
    QuaverlyAudioProcessor processor;
    QuaverlyAudioProcessorEditor editor (processor);

    // Checked for theme 0 and theme 6, so the colours must follow the current theme rather than
    // being fixed.
    for (int theme : { 0, 6 })
    {
        ThemeManager::get().setCurrentIndex (theme);
        const auto c0 = juce::Colour (ThemeManager::get().colour (0));
        const auto c1 = juce::Colour (ThemeManager::get().colour (1));
        // The background is theme colour 1 with each channel scaled by 0.8333333 and truncated;
        // for example, a red of 120 becomes 100.
        const auto background = juce::Colour ((juce::uint8) (int) (c1.getRed() * 0.8333333f),
                                              (juce::uint8) (int) (c1.getGreen() * 0.8333333f),
                                              (juce::uint8) (int) (c1.getBlue() * 0.8333333f));

        EXPECT_EQ (pixelAt (editor, 995, 5), c0) << theme;                        // top bar, right of the brand
        // The bar's bottom line is the same fixed colour in both themes.
        EXPECT_EQ (pixelAt (editor, 995, 39), juce::Colour (0xff334155)) << theme; // its bottom line
        EXPECT_EQ (pixelAt (editor, 2, 300), background) << theme;               // window background beside the roll
    }

    // ThemeManager is shared across tests, so index 0 is restored for the ones that follow.
    ThemeManager::get().setCurrentIndex (0);
}

// A real window on the (virtual) display, notes drawn into it with the mouse
// handlers, and a screenshot taken by an outside tool.
TEST (EditorWindow, NotesDrawnWithTheMouseShowOnScreen)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (the test command provides Xvfb)";

    QuaverlyAudioProcessor processor;
    QuaverlyAudioProcessorEditor editor (processor);
    // Right of the VST3 host test's window, which may be open at the same time.
    editor.setTopLeftPosition (1200, 0);
    // Flags 0 adds a plain native window, and the loop run after it gives the window time to
    // appear and paint.
    editor.addToDesktop (0);
    editor.setVisible (true);
    runMessageLoop (300);

    auto& roll = editor.getPianoRoll();
    juce::Point<float> downAt;
    // kind 0 is press, 1 drag, 2 release, anything else double-click. A press records downAt for
    // later events, and the final flag is false only for a press.
    auto send = [&] (int kind, juce::Point<float> p, int mods, int clicks = 1)
    {
        if (kind == 0)
            downAt = p;
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys (mods),
                                  1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &roll, &roll, juce::Time::getCurrentTime(), downAt,
                                  juce::Time::getCurrentTime(), clicks, kind != 0);
        if (kind == 0) roll.mouseDown (e);
        else if (kind == 1) roll.mouseDrag (e);
        else if (kind == 2) roll.mouseUp (e);
        else roll.mouseDoubleClick (e);
    };
    const int left = juce::ModifierKeys::leftButtonModifier;
    // Maps a beat and pitch to a point in roll coordinates, vertically in the middle of the
    // pitch's row.
    auto at = [&] (double beat, double pitch)
    {
        return juce::Point<float> (roll.beatToX (beat), roll.pitchToYFractional (pitch) + roll.getRowHeight() / 2.0f);
    };

    // Three notes with the pencil, then a curve: a point added by double-click and dragged up.
    for (auto [beat, pitch] : { std::pair<double, int> { 1.0, 67 }, { 3.0, 64 }, { 5.0, 69 } })
    {
        // Each note is one pencil press and release 0.2 beats into its beat; the release carries
        // no modifiers.
        send (0, at (beat + 0.2, pitch), left);
        send (2, at (beat + 0.2, pitch), 0);
    }

    ASSERT_EQ (processor.noteStore.getNotesCopy().size(), 3u);
    const auto first = processor.noteStore.getNotesCopy()[0];
    // The first note is lengthened directly in the store, so refreshNotesFromStore is needed for
    // the roll to see the change.
    processor.noteStore.setNoteLength (first.id, 1.8);
    roll.refreshNotesFromStore();
    // The double-click at beat 1.9 adds a curve point, and the following drag from pitch 67 to 70
    // moves it up.
    send (3, at (1.9, 67), left, 2);
    send (0, at (1.9, 67), left);
    send (1, at (1.9, 70), left);
    send (2, at (1.9, 70), 0);

    const auto curved = processor.noteStore.getNotesCopy()[0];
    EXPECT_FALSE (curved.pitchPoints.empty());
    editor.repaint();
    runMessageLoop (500);

    // Any earlier screenshot is deleted first, so a stale file cannot make the checks pass.
    const auto shot = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quaverly-editor.png");
    shot.deleteFile();
    juce::ChildProcess grab;
    // An outside screenshot command crops the 1000x650 window region at (1200, 0), and the test
    // waits up to 20 seconds for it.
    ASSERT_TRUE (grab.start (juce::StringArray { "import", "-window", "root", "-crop", "1000x650+1200+0", "+repage",
                                                 shot.getFullPathName() }));
    grab.waitForProcessToFinish (20000);
    const auto image = juce::ImageFileFormat::loadFrom (shot);
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 1000);

    // The pencil's notes are drawn in the theme accent: the middle of the
    // second note's bar differs from the grid around it.
    const auto notePos = at (3.5, 64).translated (6.0f, 46.0f).toInt();
    EXPECT_NE (image.getPixelAt (notePos.x, notePos.y), image.getPixelAt (notePos.x, notePos.y + 60));

    // The screenshot is kept only when the environment variable names a directory.
    const auto keep = juce::SystemStats::getEnvironmentVariable ("QUAVERLY_SCREENSHOT_DIR", {});
    if (keep.isNotEmpty())
        shot.copyFileTo (juce::File (keep).getChildFile ("window-drawn.png"));

    // The window is taken off the desktop before the editor is destroyed at the end of the scope.
    editor.removeFromDesktop();
}

// "v0.7.0" stands on the logo's line: the logo's lettering (rows up to 91 of
// its 126, drawn 21 high from y 9) ends at y 24, and so does the version's.
TEST (Editor, VersionStandsOnTheLogosLine)
{
    QuaverlyAudioProcessor processor;
    QuaverlyAudioProcessorEditor editor (processor);
    // The timer is stopped and paint is called directly, so only the editor's own drawing, without
    // children, lands in the image.
    editor.stopTimer();

    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        editor.paint (g);
    }

    // Where the version starts: after "MIDI", the logo and their gaps.
    const float brand = getInterExtraBoldFont (25.5f).getStringWidthFloat ("MIDI");
    const int left = (int) (brand + 12.0f + 355.0f / 126.0f * 21.32f + 6.0f + 2.0f);
    const juce::Colour versionColour (0xff64748b);

    // Rows are scanned top to bottom, so the last match within the brightness (0.08) and hue
    // (0.05) tolerances is the lowest row of version text in the 36 px wide strip.
    int lowestRow = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = left; x < left + 36; ++x)
            if (std::abs (image.getPixelAt (x, y).getBrightness() - versionColour.getBrightness()) < 0.08f
                && std::abs (image.getPixelAt (x, y).getHue() - versionColour.getHue()) < 0.05f)
                lowestRow = y;

    const float logoLine = 9.0f + 21.0f * 92.0f / 126.0f; // 24.33
    // The text's bottom edge is lowestRow + 1, which must lie between 23.33 and 24.83; a lowest
    // row of 23 gives 24 and passes.
    EXPECT_GE ((float) lowestRow + 1.0f, logoLine - 1.0f);
    EXPECT_LE ((float) lowestRow + 1.0f, logoLine + 0.5f);
}

// Every file chooser the window opens is closed with the window: its dialog
// leaves the modal stack and is deleted, instead of being left for the
// framework's shutdown to delete (which aborts the host: the dialog is not a
// heap object of its own).
namespace
{
// One chooser case: a name for test names and output, and a function that opens that chooser
// through the editor.
struct ChooserCase
{
    const char* name;
    void (*open) (QuaverlyAudioProcessorEditor&);
};

// Lets GoogleTest print a case by its name instead of its raw bytes.
void PrintTo (const ChooserCase& c, std::ostream* os) { *os << c.name; }

class EditorChooser : public ::testing::TestWithParam<ChooserCase>
{
};

// Returns the first framework file-chooser dialog on the modal stack, or nullptr when none is
// open.
juce::Component* openChooserDialog()
{
    auto* modal = juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal->getNumModalComponents(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (modal->getModalComponent (i)))
            return box;
    return nullptr;
}
} // namespace

TEST_P (EditorChooser, ClosingTheWindowClosesTheOpenChooser)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "choosers need a display (the test command provides Xvfb)";
    // With no platform dialog available, the framework's own chooser component opens, so it can be
    // found on the modal stack.
    ASSERT_FALSE (juce::FileChooser::isPlatformDialogAvailable()) << "the framework's own chooser is driven here";

    const auto& row = GetParam();
    auto processor = std::make_unique<QuaverlyAudioProcessor>();
    auto editor = std::make_unique<QuaverlyAudioProcessorEditor> (*processor);
    row.open (*editor);
    runMessageLoop (20);

    // A SafePointer becomes null once the dialog is deleted, so deletion can be checked without
    // touching freed memory.
    juce::Component::SafePointer<juce::Component> dialog (openChooserDialog());
    ASSERT_NE (dialog.getComponent(), nullptr) << "no chooser opened";

    // The window goes first, then the plug-in, as a host unloads it.
    editor.reset();
    processor.reset();
    runMessageLoop (50);

    EXPECT_EQ (dialog.getComponent(), nullptr);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

// Each case opens a chooser through a different editor entry point, and the last lambda names each
// instance after its case.
INSTANTIATE_TEST_SUITE_P (Editor, EditorChooser, ::testing::Values (
    ChooserCase { "importNotes", [] (QuaverlyAudioProcessorEditor& e) { e.chooseImportFile(); } },
    ChooserCase { "mergeNotes", [] (QuaverlyAudioProcessorEditor& e) { e.chooseMergeFile(); } },
    ChooserCase { "exportMidi", [] (QuaverlyAudioProcessorEditor& e) { e.exportMidi(); } },
    ChooserCase { "exportMpe", [] (QuaverlyAudioProcessorEditor& e) { e.exportMpe(); } },
    ChooserCase { "saveRenderedAudio", [] (QuaverlyAudioProcessorEditor& e) { e.showExportResult (1); } },
    ChooserCase { "importAudio", [] (QuaverlyAudioProcessorEditor& e) { e.chooseScanAudioFile(); } },
    ChooserCase { "importImage", [] (QuaverlyAudioProcessorEditor& e) { e.chooseOverlayImageFile(); } },
    ChooserCase { "browseSynth", [] (QuaverlyAudioProcessorEditor& e) { e.chooseVst3File(); } },
    ChooserCase { "scanFolder", [] (QuaverlyAudioProcessorEditor& e) { e.scanPathsMenuResult (100); } }),
    [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });
