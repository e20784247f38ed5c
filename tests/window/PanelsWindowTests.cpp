// Real X input into a real window at the smallest, a middle and the largest
// size, with an image, a scan and the scale on: each panel's buttons do their
// own job (no panel lies over another's), and the hint bar takes no clicks.
#include "WindowRig.h"
#include "window/PluginEditor.h"

using namespace windowtest;

namespace
{
// A window of its own on the test display, clicked through xdotool.
struct RealWindow
{
    RealWindow()
    {
        editor.setName ("quaverly-panels-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        // Right of the 2,400 px where the other programs' real windows sit (the
        // test command's screen is wider), so the largest size covers none of them.
        const auto screen = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
        editor.setTopLeftPosition (juce::jmax (0, screen.getWidth() - 2000), 0);
        editor.addToDesktop (0);
        editor.setVisible (true);
        runMessageLoop (300);

        if (auto* peer = editor.getPeer())
            windowId = juce::String ((juce::uint64) (juce::pointer_sized_uint) peer->getNativeHandle());
    }

    ~RealWindow() { editor.removeFromDesktop(); }

    void resize (int w, int h)
    {
        editor.setSize (w, h);
        runMessageLoop (200);
    }

    // A click at a point of the roll; the window is raised first, as other
    // tests' windows share the display.
    void clickRoll (juce::Point<float> inRoll)
    {
        const auto at = (inRoll + roll.getPosition().toFloat()).toInt();
        runWithLoop ({ "xdotool", "windowraise", windowId, "mousemove", "--window", windowId, juce::String (at.x),
                       juce::String (at.y), "click", "1" });
    }

    QuaverlyAudioProcessor processor;
    QuaverlyAudioProcessorEditor editor { processor };
    PianoRollEditor& roll = editor.getPianoRoll();
    juce::String windowId;
};

bool readyForXInput()
{
    return hasDisplay() && haveXdotool();
}
} // namespace

TEST (PanelsWindow, EveryPanelAnswersItsOwnButtonsAtEachSize)
{
    if (! readyForXInput())
        GTEST_SKIP() << "needs a display and xdotool (the test command provides Xvfb)";

    RealWindow w;
    ASSERT_TRUE (w.windowId.isNotEmpty());
    auto& roll = w.roll;
    auto& scan = w.processor.audioScan;
    juce::StringArray asked;
    roll.askToConfirm = [&] (const juce::String& title, const juce::String&, std::function<void()>) { asked.add (title); };

    struct Size
    {
        int w, h;
        bool scanAndImage; // both fit beside the always-shown panels
    };

    for (const auto& size : { Size { 600, 400, false }, Size { 1000, 650, true }, Size { 2000, 1200, true } })
    {
        SCOPED_TRACE (juce::String (size.w) + "x" + juce::String (size.h));
        scan.setFrames (std::vector<ScanFrame> (4));
        roll.imageOverlay.image = juce::Image (juce::Image::ARGB, 10, 10, true);
        roll.imageOverlay.hasImage = true;
        roll.settings.scaleHighlight = true;
        w.resize (size.w, size.h);

        const auto l = roll.getPanelLayout();
        ASSERT_FALSE (l.playback.isEmpty());
        ASSERT_FALSE (l.joinScale.isEmpty());
        EXPECT_EQ (! l.scan.isEmpty() && ! l.image.isEmpty(), size.scanAndImage);
        const float W = (float) roll.getWidth();

        // The toolbar and the lane buttons.
        w.clickRoll ({ W - 103.0f + 25.0f * 2.0f + 11.0f, 32.0f });
        EXPECT_TRUE (waitUntil ([&] { return roll.currentTool == 2; }));
        const float thresholdBefore = scan.thresholdDb;
        w.clickRoll ({ W - 28.0f, 45.0f + 22.0f * 2.0f + 10.0f }); // "MPE (Y)"
        EXPECT_TRUE (waitUntil ([&] { return roll.view.activeLane == 3; }));
        EXPECT_EQ (scan.thresholdDb, thresholdBefore);

        // Playback: "+" of Start At Bar, then "Disabled".
        const auto p = l.playback;
        roll.settings.startAtBar = 1.0;
        w.clickRoll ({ p.getX() + 10.0f + 179.0f, p.getY() + 56.0f + 12.0f });
        EXPECT_TRUE (waitUntil ([&] { return roll.settings.startAtBar == 1.25; }));
        w.clickRoll ({ p.getX() + 10.0f + 181.0f, p.getY() + 112.0f + 12.0f });
        EXPECT_TRUE (waitUntil ([&] { return ! w.processor.outputEnabled.load(); }));
        w.processor.outputEnabled.store (true);

        // Join/Scale: the join length "2", root "D", mode "Dor".
        const auto j = l.joinScale;
        roll.settings.glideBeats = 1.0;
        w.clickRoll ({ j.getX() + 10.0f + 40.0f * 3.0f + 18.0f, j.getY() + 45.0f });
        EXPECT_TRUE (waitUntil ([&] { return roll.settings.glideBeats == 2.0; }));
        EXPECT_TRUE (roll.imageOverlay.hasImage);
        w.clickRoll ({ j.getX() + 10.0f + 16.666666f * 2.0f + 8.0f, j.getY() + 101.0f });
        EXPECT_TRUE (waitUntil ([&] { return roll.settings.scaleRoot == 2; }));
        w.clickRoll ({ j.getX() + 10.0f + 33.333332f * 2.0f + 16.0f, j.getY() + 125.0f });
        EXPECT_TRUE (waitUntil ([&] { return roll.settings.scaleMode == 2; }));

        // SCAN: the threshold slider at half, and "Clear Scan" asks.
        if (const auto s = l.scan; ! s.isEmpty())
        {
            w.clickRoll ({ s.getX() + 6.0f + 64.0f, s.getY() + 37.0f });
            EXPECT_TRUE (waitUntil ([&] { return std::abs (scan.thresholdDb + 30.0f) < 0.5f; }));
            w.clickRoll ({ s.getX() + 70.0f, s.getBottom() - 14.0f });
            EXPECT_TRUE (waitUntil ([&] { return asked.contains ("Clear Scan"); }));
        }

        // IMAGE: the opacity slider at a quarter, and "Clear Image" asks.
        if (const auto i = l.image; ! i.isEmpty())
        {
            w.clickRoll ({ i.getX() + 6.0f + 138.0f * 0.25f, i.getY() + 36.0f });
            EXPECT_TRUE (waitUntil ([&] { return std::abs (roll.imageOverlay.opacity - 0.25f) < 0.01f; }));
            w.clickRoll ({ i.getX() + 75.0f, i.getY() + 196.0f });
            EXPECT_TRUE (waitUntil ([&] { return asked.contains ("Clear Image"); }));
        }

        asked.clear();
        roll.currentTool = 0;
        roll.view.activeLane = 0;
    }
}

// The pencil hint is shown whole where there is room, on as many lines as it
// needs where there is not, never over a panel; a click where it lies draws a note.
TEST (PanelsWindow, HintBarShowsItsTextAndLetsClicksThrough)
{
    if (! readyForXInput())
        GTEST_SKIP() << "needs a display and xdotool (the test command provides Xvfb)";

    RealWindow w;
    ASSERT_TRUE (w.windowId.isNotEmpty());
    auto& roll = w.roll;
    auto& bar = w.editor.getStatusBar();

    for (const auto& [width, height, lines] : { std::tuple { 1000, 650, 1 }, std::tuple { 600, 400, 3 } })
    {
        SCOPED_TRACE (juce::String (width) + "x" + juce::String (height));
        w.resize (width, height);
        roll.currentTool = 0;
        ASSERT_TRUE (waitUntil ([&] { return bar.shownText.startsWith ("LClick: Draw") && bar.alpha >= 1.0f; }));
        runMessageLoop (100);

        const auto textWidth = juce::Font (11.0f).getStringWidthFloat (bar.shownText);
        const auto shown = bar.wrappedLines (bar.getWidth() - 26 - 8);
        EXPECT_EQ (shown.size(), lines);
        EXPECT_EQ (shown.joinIntoString ("").removeCharacters (" "), bar.shownText.removeCharacters (" ")); // every word
        EXPECT_GE (bar.getHeight(), shown.size() * 13);
        if (lines == 1)
        {
            EXPECT_GE ((float) bar.getWidth(), 26.0f + textWidth);
        }

        const auto l = roll.getPanelLayout();
        const auto barInRoll = (bar.getBounds() - roll.getPosition()).toFloat();
        for (const auto& panel : { l.playback, l.joinScale, l.scan, l.image })
            EXPECT_FALSE (barInRoll.intersects (panel)) << barInRoll.toString() << " " << panel.toString();

        // A pencil click in the middle of the bar draws a note there.
        const auto before = w.processor.noteStore.getNotesCopy().size();
        EXPECT_EQ (w.editor.getComponentAt (bar.getBounds().getCentre()), &roll);
        w.clickRoll (barInRoll.getCentre());
        EXPECT_TRUE (waitUntil ([&] { return w.processor.noteStore.getNotesCopy().size() == before + 1; }));
    }
}
