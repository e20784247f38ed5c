// The top bar in a real window under the (virtual) display, driven with real X
// input from xdotool: hover hints, clicks, the File menu and the EXPORT drag.
#include "WindowRig.h"
#include "window/PluginEditor.h"

using namespace windowtest;

namespace
{
// Clear of the other real-window tests' windows and of the screen's centre,
// where other programs' message boxes appear while this one takes its picture.
const juce::Point<int> windowOrigin (2500, 0);

struct RealWindow
{
    RealWindow()
    {
        editor.setTopLeftPosition (windowOrigin);
        editor.addToDesktop (0);
        editor.setVisible (true);
        runMessageLoop (300);
    }

    ~RealWindow()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        runMessageLoop (20);
        editor.removeFromDesktop();
    }

    // Real pointer input at a point of the window, then time for X to deliver it.
    bool pointer (const juce::StringArray& actionAfterMove, juce::Point<int> at)
    {
        const auto screen = windowOrigin + at;
        juce::StringArray args { "xdotool", "mousemove", juce::String (screen.x), juce::String (screen.y) };
        args.addArray (actionAfterMove);
        const bool ok = runTool (args);
        runMessageLoop (150);
        return ok;
    }

    juce::Point<int> centreOf (juce::Component& c) const { return c.getBounds().getCentre(); }

    QuaverlyAudioProcessor processor;
    QuaverlyAudioProcessorEditor editor { processor };
};

bool screenFits()
{
    const auto area = juce::Desktop::getInstance().getDisplays().getTotalBounds (false);
    return area.contains (juce::Rectangle<int> (windowOrigin.x, windowOrigin.y, 1000, 650));
}

bool canDriveRealInput()
{
    return hasDisplay() && juce::File ("/usr/bin/xdotool").existsAsFile() && screenFits();
}
} // namespace

TEST (TopBarWindow, RealPointerHoversClicksAndDrags)
{
    if (! canDriveRealInput())
        GTEST_SKIP() << "needs a display of at least 2200 x 1350 and xdotool (the test command provides both)";

    RealWindow w;
    auto& editor = w.editor;

    // Hovering a control puts its hint in the status bar.
    ASSERT_TRUE (w.pointer ({}, w.centreOf (editor.getRecordButton())));
    EXPECT_EQ (editor.getHoverHint(), "Arm MIDI recording - play your keyboard while the transport runs");
    waitUntil ([&] { return editor.getStatusBar().shownText.isNotEmpty(); });
    EXPECT_EQ (editor.getStatusBar().shownText, "Arm MIDI recording - play your keyboard while the transport runs");

    // A click arms recording; moving off clears the hint.
    ASSERT_TRUE (w.pointer ({ "click", "1" }, w.centreOf (editor.getRecordButton())));
    EXPECT_TRUE (w.processor.recordArmed.load());
    EXPECT_TRUE (editor.getRecordButton().armed);
    ASSERT_TRUE (w.pointer ({}, { 500, 300 }));
    EXPECT_TRUE (editor.getHoverHint().isEmpty());

    // Play starts local playback from the marker; the tick lights the button.
    editor.getPianoRoll().view.playheadMarkerBeat = 4.0;
    ASSERT_TRUE (w.pointer ({ "click", "1" }, w.centreOf (editor.getPlayButton())));
    EXPECT_TRUE (w.processor.localPlaying.load());
    EXPECT_EQ (w.processor.playheadBeat.load(), 4.0);
    waitUntil ([&] { return editor.getPlayButton().playing; });
    EXPECT_TRUE (editor.getPlayButton().playing);
    ASSERT_TRUE (w.pointer ({ "click", "1" }, w.centreOf (editor.getPlayButton())));
    EXPECT_FALSE (w.processor.localPlaying.load());

    // FILE opens its menu on the press.
    ASSERT_TRUE (w.pointer ({ "click", "1" }, w.centreOf (editor.getFileButton())));
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    runMessageLoop (100);

    // EXPORT dragged 5 pixels hands the file over and opens no menu.
    auto& exportButton = editor.getExportButton();
    const auto file = juce::File::createTempFile (".mid");
    file.replaceWithText ("MThd");
    juce::Array<juce::File> handedOver;
    exportButton.getFileToDrag = [file] { return file; };
    exportButton.startExternalDrag = [&handedOver] (const juce::File& f) { handedOver.add (f); };

    const auto from = w.centreOf (exportButton);
    ASSERT_TRUE (w.pointer ({ "mousedown", "1" }, from));
    ASSERT_TRUE (w.pointer ({ "mouseup", "1" }, from + juce::Point<int> (5, 0)));
    ASSERT_EQ (handedOver.size(), 1);
    EXPECT_EQ (handedOver[0], file);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());

    // Moved 4 pixels it is a click: the export menu opens.
    ASSERT_TRUE (w.pointer ({ "mousedown", "1" }, from));
    ASSERT_TRUE (w.pointer ({ "mouseup", "1" }, from + juce::Point<int> (4, 0)));
    EXPECT_EQ (handedOver.size(), 1);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    runMessageLoop (100);

    // A picture of the window with its hint showing, for readers.
    ASSERT_TRUE (w.pointer ({}, w.centreOf (editor.getFollowButton())));
    runMessageLoop (300);
    const auto shot = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quaverly-top-bar.png");
    shot.deleteFile();
    ASSERT_TRUE (runTool ({ "import", "-window", "root", "-crop", "1000x650+2500+0", "+repage", shot.getFullPathName() }));
    const auto image = juce::ImageFileFormat::loadFrom (shot);
    ASSERT_TRUE (image.isValid());
    // The follow button shows hovered (white caption on slate) and the status bar its hint.
    EXPECT_EQ (editor.getStatusBar().shownText, "Follow mode - click: Off / Playhead (key F cycles Off > Playhead > Camera)");
    EXPECT_EQ (image.getPixelAt (862, 30), juce::Colour (0xff0f1729)); // FILE's lip

    const auto keep = juce::SystemStats::getEnvironmentVariable ("QUAVERLY_SCREENSHOT_DIR", {});
    if (keep.isNotEmpty())
        shot.copyFileTo (juce::File (keep).getChildFile ("window-top-bar.png"));

    file.deleteFile();
}
