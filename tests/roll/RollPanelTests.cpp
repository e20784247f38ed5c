// The roll's panels driven by presses at the positions their layout fixes:
// playback settings, join/scale, IMAGE panel, SCAN panel and the loop-end marker.
#include "RollRig.h"

#include "scan/AudioScan.h"

#include <atomic>

namespace
{
using namespace rolltest;
constexpr int alt = Mods::altModifier;
constexpr int rightButton = Mods::rightButtonModifier;

// A press in the middle of a rectangle given as (x, y, w, h).
juce::Point<float> centreOf (float x, float y, float w, float h) { return { x + w / 2.0f, y + h / 2.0f }; }

class RollPanels : public ::testing::Test
{
protected:
    RollRig rig;
    PianoRollEditor& roll = rig.roll;
    const float W = 1064.0f, H = 660.0f;

    void paintOnce()
    {
        juce::Image image (juce::Image::ARGB, (int) W, (int) H, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        roll.paintEntireComponent (g, false);
    }

    // Playback panel: left column x0 and the row tops.
    float x0() const { return W - 288.0f + 10.0f; }
    float rowY (int row) const { return H - 152.0f + 28.0f + 28.0f * (float) row; } // 0 mode .. 3 output
};
} // namespace

TEST_F (RollPanels, StartBarAndLoopCountSteppers)
{
    struct Case
    {
        int row;         // 1 start bar, 2 loop count
        bool plus;
        int presses;
        double from, to;
    };

    const Case cases[] = {
        { 1, false, 1, 1.0, 1.0 },  // never below 1
        { 1, true, 4, 1.0, 2.0 },
        { 1, false, 1, 2.5, 2.25 },
        { 1, true, 1, 99.0, 99.25 }, // no upper limit
        { 2, false, 3, 1.25, 1.0 },
        { 2, true, 2, 1.0, 1.5 },
    };

    for (const auto& c : cases)
    {
        double& value = c.row == 1 ? roll.settings.startAtBar : roll.settings.loopCount;
        value = c.from;
        const auto at = centreOf (x0() + (c.plus ? 168.0f : 142.0f), rowY (c.row) + 2.0f, 22.0f, 20.0f);

        for (int i = 0; i < c.presses; ++i)
            rig.click (at);

        EXPECT_DOUBLE_EQ (value, c.to) << "row " << c.row << (c.plus ? " +" : " -") << " from " << c.from;
    }

    EXPECT_TRUE (rig.store.getNotesCopy().empty()); // the presses drew nothing
}

TEST_F (RollPanels, OutputSwitchAndModeBox)
{
    std::atomic<bool> output { true };
    roll.outputEnabled = &output;
    const auto enabled = centreOf (x0() + 68.0f, rowY (3) + 2.0f, 72.0f, 20.0f);
    const auto disabled = centreOf (x0() + 145.0f, rowY (3) + 2.0f, 72.0f, 20.0f);

    rig.click (disabled);
    EXPECT_FALSE (output.load());
    rig.click (disabled);
    EXPECT_FALSE (output.load());
    rig.click (enabled);
    EXPECT_TRUE (output.load());

    // Without the processor's switch the buttons do nothing, and still take the press.
    roll.outputEnabled = nullptr;
    rig.click (disabled);
    EXPECT_TRUE (output.load());

    roll.settings.playbackMode = 3;
    rig.click (centreOf (x0() + 44.0f, rowY (0) + 2.0f, 65.0f, 20.0f));
    EXPECT_EQ (roll.settings.playbackMode, 0);

    // A press anywhere in the panel is the panel's.
    rig.click (W - 288.0f + 4.0f, H - 152.0f + 4.0f);
    EXPECT_TRUE (rig.store.getNotesCopy().empty());
}

TEST_F (RollPanels, ValuesShowWholeNumbersWithoutDecimals)
{
    struct Case { double value; const char* text; };
    const Case cases[] = { { 1.0, "1" }, { 1.25, "1.25" }, { 3.25, "3.25" }, { 12.0, "12" }, { 2.5, "2.50" } };

    for (const auto& c : cases)
        EXPECT_EQ (PianoRollEditor::panelValueText (c.value), juce::String (c.text)) << c.value;
}

TEST_F (RollPanels, JoinLengthButtons)
{
    const float jy = H - 90.0f - 164.0f, jx0 = W - 228.0f + 10.0f;
    const double values[] = { 0.25, 0.5, 1.0, 2.0, 4.0 };

    for (int i = 4; i >= 0; --i)
    {
        rig.click (centreOf (jx0 + 40.0f * (float) i, jy + 36.0f, 37.0f, 18.0f));
        EXPECT_DOUBLE_EQ (roll.settings.glideBeats, values[i]) << i;
    }
}

TEST_F (RollPanels, ScaleSwitchRootsAndModes)
{
    const float jx0 = W - 228.0f + 10.0f;
    const auto onButton = [&] (float h) { return centreOf (jx0 + 48.0f, H - h - 164.0f + 66.0f, 30.0f, 18.0f); };
    const auto offButton = [&] (float h) { return centreOf (jx0 + 81.0f, H - h - 164.0f + 66.0f, 30.0f, 18.0f); };

    EXPECT_EQ (roll.getJoinScalePanelBounds().getHeight(), 90.0f);
    rig.click (onButton (90.0f));
    ASSERT_TRUE (roll.settings.scaleHighlight);
    EXPECT_EQ (roll.getJoinScalePanelBounds(), juce::Rectangle<float> (W - 228.0f, H - 170.0f - 164.0f, 220.0f, 170.0f));

    const float jy = H - 170.0f - 164.0f;

    for (int i : { 11, 0, 6, 1 })
    {
        rig.click (centreOf (jx0 + 16.666666f * (float) i, jy + 92.0f, 15.666666f, 18.0f));
        EXPECT_EQ (roll.settings.scaleRoot, i);
    }

    for (int i : { 11, 0, 7, 5, 6 })
    {
        rig.click (centreOf (jx0 + 33.333332f * (float) (i % 6), jy + 116.0f + 23.0f * (float) (i / 6), 32.333332f, 18.0f));
        EXPECT_EQ (roll.settings.scaleMode, i);
    }

    rig.click (offButton (170.0f));
    EXPECT_FALSE (roll.settings.scaleHighlight);

    // With the scale off the root and mode buttons are gone: their old place changes nothing.
    const int rootBefore = roll.settings.scaleRoot;
    rig.click (centreOf (jx0 + 16.666666f * 3.0f, jy + 92.0f, 15.666666f, 18.0f));
    EXPECT_EQ (roll.settings.scaleRoot, rootBefore);

    // A right press is not the panel's.
    EXPECT_FALSE (roll.joinScalePanelPress (rig.event (jx0 + 5.0f, H - 90.0f - 164.0f + 5.0f, rightButton)));
    EXPECT_TRUE (roll.joinScalePanelPress (rig.event (jx0 + 5.0f, H - 90.0f - 164.0f + 5.0f, leftButton)));
}

TEST_F (RollPanels, ImagePanelSlidersLockAndClear)
{
    roll.imageOverlay.image = juce::Image (juce::Image::ARGB, 10, 10, true);
    roll.imageOverlay.hasImage = true;
    paintOnce();

    // Centred on the grid would put it over the Join/Scale panel: it sits just above that.
    const auto expected = roll.getPanelLayout().image;
    EXPECT_EQ (expected, juce::Rectangle<float> (W - 158.0f, roll.getJoinScalePanelBounds().getY() - 8.0f - 210.0f, 150.0f, 210.0f));
    ASSERT_EQ (roll.imagePanel.bounds, expected);

    const float ix = expected.getX(), iy = expected.getY();
    const auto rowAt = [&] (int k, float f)
    {
        const float top = k < 4 ? iy + 20.0f + 26.0f * (float) k : iy + 146.0f;
        return juce::Point<float> (ix + 6.0f + 138.0f * f, top + 16.0f);
    };

    rig.click (rowAt (0, 0.25f));
    EXPECT_FLOAT_EQ (roll.imageOverlay.opacity, 0.25f);
    rig.click (rowAt (1, 0.5f));
    EXPECT_FLOAT_EQ (roll.imageOverlay.x, (float) roll.view.totalBeats * 0.5f);
    rig.click (rowAt (2, 1.0f));
    EXPECT_FLOAT_EQ (roll.imageOverlay.y, 127.0f);

    // Locked: Scale W moves both.
    rig.click (rowAt (3, 0.5f));
    EXPECT_FLOAT_EQ (roll.imageOverlay.scaleW, 0.1f + 4.9f * 0.5f);
    EXPECT_FLOAT_EQ (roll.imageOverlay.scaleH, roll.imageOverlay.scaleW);

    // Free: Scale H alone; dragging follows the mouse and beyond the track clamps.
    rig.click (ix + 55.0f + 20.0f, iy + 127.0f);
    ASSERT_FALSE (roll.imageOverlay.locked);
    rig.press (rowAt (4, 0.1f));
    rig.drag (rowAt (4, 2.0f));
    rig.release (rowAt (4, 2.0f));
    EXPECT_FLOAT_EQ (roll.imageOverlay.scaleH, 5.0f);
    EXPECT_FLOAT_EQ (roll.imageOverlay.scaleW, 0.1f + 4.9f * 0.5f);
    EXPECT_EQ (roll.imagePanel.sliderIndex, -1);

    // Locking again copies W into H.
    rig.click (ix + 55.0f + 20.0f, iy + 127.0f);
    EXPECT_TRUE (roll.imageOverlay.locked);
    EXPECT_FLOAT_EQ (roll.imageOverlay.scaleH, roll.imageOverlay.scaleW);

    // Clear Image asks first: "Cancel" keeps the image, "Clear" clears it,
    // and its former place reaches the grid again.
    juce::StringArray asked;
    std::function<void()> yes;
    roll.askToConfirm = [&] (const juce::String& title, const juce::String&, std::function<void()> onYes)
    {
        asked.add (title);
        yes = std::move (onYes);
    };
    rig.click (centreOf (ix + 6.0f, iy + 188.0f, 138.0f, 16.0f));
    EXPECT_EQ (asked, juce::StringArray ("Clear Image"));
    EXPECT_TRUE (roll.imageOverlay.hasImage);
    yes = nullptr; // answered "Cancel"
    paintOnce();
    EXPECT_EQ (roll.imagePanel.bounds, expected);
    rig.click (centreOf (ix + 6.0f, iy + 188.0f, 138.0f, 16.0f));
    ASSERT_TRUE (yes != nullptr);
    yes();
    EXPECT_FALSE (roll.imageOverlay.hasImage);
    EXPECT_FALSE (roll.imageOverlay.image.isValid());
    EXPECT_TRUE (roll.imagePanel.bounds.isEmpty());
    paintOnce();
    EXPECT_TRUE (roll.imagePanel.bounds.isEmpty());
    rig.click (ix + 40.0f, iy + 60.0f);
    EXPECT_EQ (rig.store.getNotesCopy().size(), 1u);
}

TEST_F (RollPanels, ImagePanelSitsBelowTheScanPanel)
{
    AudioScan scan;
    scan.setFrames (std::vector<ScanFrame> (4));
    roll.audioScan = &scan;
    roll.imageOverlay.image = juce::Image (juce::Image::ARGB, 10, 10, true);
    roll.imageOverlay.hasImage = true;
    paintOnce();

    // Under the lane buttons, not over them; the IMAGE panel would reach the
    // Join/Scale panel below SCAN, so it goes beside it.
    EXPECT_EQ (roll.scanPanel.bounds, juce::Rectangle<float> (W - 148.0f, 139.0f, 140.0f, 160.0f));
    EXPECT_FALSE (roll.imagePanel.bounds.isEmpty());
    EXPECT_FALSE (roll.imagePanel.bounds.intersects (roll.getJoinScalePanelBounds()));

    // A taller roll has room below SCAN.
    roll.setSize ((int) W, 900);
    juce::Image image (juce::Image::ARGB, (int) W, 900, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    roll.paintEntireComponent (g, false);
    EXPECT_EQ (roll.imagePanel.bounds, juce::Rectangle<float> (W - 158.0f, 139.0f + 160.0f + 8.0f, 150.0f, 210.0f));
}

TEST_F (RollPanels, ScanPanelControls)
{
    AudioScan scan;
    scan.setFrames (std::vector<ScanFrame> (4));
    roll.audioScan = &scan;
    paintOnce();

    const float px = W - 148.0f, py = 139.0f, l = px + 6.0f, iw = 128.0f;
    ASSERT_EQ (roll.scanPanel.bounds, juce::Rectangle<float> (px, py, 140.0f, 160.0f));
    std::function<void()> yes;
    roll.askToConfirm = [&] (const juce::String& title, const juce::String&, std::function<void()> onYes)
    {
        EXPECT_EQ (title, "Clear Scan");
        yes = std::move (onYes);
    };
    const auto slider = [&] (int i, float f) { return juce::Point<float> (l + iw * f, py + 37.0f + 28.0f * (float) i); };

    rig.click (slider (0, 0.5f));
    EXPECT_FLOAT_EQ (scan.thresholdDb, -30.0f);
    rig.click (slider (1, 0.25f));
    EXPECT_FLOAT_EQ (scan.opacity, 0.25f);
    rig.press (slider (2, 0.0f));
    rig.drag (slider (2, 0.75f));
    rig.release (slider (2, 0.75f));
    EXPECT_FLOAT_EQ (scan.brightness, 3.0f);
    EXPECT_EQ (roll.scanPanel.sliderDrag, -1);

    // The gain bar answers only while the play-along is on.
    const juce::Point<float> gainAt (l + 70.0f + (iw - 70.0f) * 0.2f, py + 115.0f);
    rig.click (gainAt);
    EXPECT_FLOAT_EQ (scan.audioGain.load(), 0.5f);

    const juce::Point<float> audioSwitch (l + 10.0f, py + 116.0f);
    rig.click (audioSwitch);
    EXPECT_TRUE (scan.audioEnabled.load());
    rig.click (gainAt);
    EXPECT_NEAR (scan.audioGain.load(), 0.2f, 1.0e-6f);
    rig.click (audioSwitch);
    EXPECT_FALSE (scan.audioEnabled.load());

    // Clear Scan empties the scan and switches the play-along off.
    rig.click (audioSwitch);
    rig.click (l + 64.0f, py + 160.0f - 14.0f);
    EXPECT_TRUE (scan.hasScanData()); // asked, not yet answered
    ASSERT_TRUE (yes != nullptr);
    yes();
    EXPECT_FALSE (scan.hasScanData());
    EXPECT_FALSE (scan.audioEnabled.load());
    EXPECT_TRUE (rig.store.getNotesCopy().empty());

    // No data: no panel, and the press goes on to the grid.
    paintOnce();
    EXPECT_TRUE (roll.scanPanel.bounds.isEmpty());
    rig.click (slider (0, 0.5f));
    EXPECT_EQ (rig.store.getNotesCopy().size(), 1u);
}

TEST_F (RollPanels, AnalysingBoxCancelButton)
{
    AudioScan scan;
    roll.audioScan = &scan;
    scan.analysing.store (true);
    paintOnce();

    const auto area = roll.getGridArea();
    const float cx = area.getCentreX() - 110.0f, cy = area.getCentreY() - 14.0f;
    EXPECT_EQ (roll.scanPanel.cancelBounds, juce::Rectangle<float> (cx + 234.0f, cy + 6.0f, 16.0f, 16.0f));

    rig.click (roll.scanPanel.cancelBounds.getCentre());
    EXPECT_TRUE (scan.cancelRequested.load());
    scan.analysing.store (false);
}

TEST_F (RollPanels, LoopEndMarkerDrag)
{
    struct Case { double toBeat; int mods; double loopEnd; };
    const Case cases[] = { { 0.3, leftButton, 1.0 }, { 7.6, leftButton, 8.0 }, { 7.6, leftButton | alt, 7.5 },
                           { 5.3, leftButton | alt, 5.25 } };

    for (const auto& c : cases)
    {
        roll.settings.loopEndManual = false;
        roll.settings.loopEndBeat = -1.0;
        const float markerX = roll.beatToX (roll.getLoopLengthBeats());
        rig.press (markerX + 3.0f, 10.0f);
        EXPECT_TRUE (roll.rulerDrag.loopEndDragging);
        rig.drag (rig.xAt (c.toBeat), 10.0f, c.mods);
        rig.release (rig.xAt (c.toBeat), 10.0f, c.mods);
        EXPECT_DOUBLE_EQ (roll.settings.loopEndBeat, c.loopEnd) << c.toBeat;
        EXPECT_TRUE (roll.settings.loopEndManual);
        EXPECT_FALSE (roll.rulerDrag.loopEndDragging);
    }
}

// The value boxes open the typed-value windows: 3.25 typed into the start bar's
// is taken; OK on the loop count's keeps what it shows.
TEST_F (RollPanels, ValueBoxesOpenTheirWindows)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (the test command provides Xvfb)";

    const auto openAlert = []
    {
        auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        return dynamic_cast<juce::AlertWindow*> (modal);
    };

    struct Case { int row; const char* title; const char* field; const char* typed; double expected; };
    const Case cases[] = { { 1, "Start At Bar", "bar", "3.25", 3.25 }, { 2, "Loop Count", "lc", "2", 2.0 } };

    for (const auto& c : cases)
    {
        rig.click (centreOf (x0() + 88.0f, rowY (c.row) + 2.0f, 50.0f, 20.0f));
        auto* window = openAlert();
        ASSERT_NE (window, nullptr) << c.title;
        EXPECT_EQ (window->getName(), c.title);
        window->getTextEditor (c.field)->setText (c.typed);
        window->exitModalState (1);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_DOUBLE_EQ (c.row == 1 ? roll.settings.startAtBar : roll.settings.loopCount, c.expected);
    }

    EXPECT_EQ (openAlert(), nullptr);
}

namespace
{
// The roll's size in a window of the given size (top bar 40, margins 6).
RollPanelLayoutInput rollIn (int windowW, int windowH, bool lanes, bool scale, bool scan, bool image)
{
    RollPanelLayoutInput in;
    in.width = (float) windowW - 12.0f;
    in.height = (float) windowH - 52.0f;
    in.lanesPanelHeight = lanes ? 144 : 24;
    in.scaleOn = scale;
    in.scanShown = scan;
    in.imageShown = image;
    return in;
}

// Every control the layout places, with a name for the failure message.
std::vector<std::pair<juce::String, juce::Rectangle<float>>> placedControls (const RollPanelLayoutInput& in, const RollPanelLayout& l)
{
    std::vector<std::pair<juce::String, juce::Rectangle<float>>> all;
    int i = 0;
    for (const auto& r : rollFixedControls (in))
        all.push_back ({ "fixed " + juce::String (i++), r });

    for (const auto& [name, r] : { std::pair { "Playback", l.playback }, std::pair { "Join/Scale", l.joinScale },
                                   std::pair { "SCAN", l.scan }, std::pair { "IMAGE", l.image }, std::pair { "hint", l.hintRoom } })
        if (! r.isEmpty())
            all.push_back ({ name, r });

    return all;
}

juce::String describe (const RollPanelLayoutInput& in)
{
    return juce::String (in.width) + "x" + juce::String (in.height) + (in.lanesPanelHeight > 24 ? " lanes" : "")
         + (in.scaleOn ? " scale" : "") + (in.scanShown ? " scan" : "") + (in.imageShown ? " image" : "");
}

// No two controls overlap, all lie inside the roll; returns the count of
// panels asked for that found no place.
int expectApart (const RollPanelLayoutInput& in)
{
    const auto l = layoutRollPanels (in);
    const auto all = placedControls (in, l);
    const juce::Rectangle<float> roll (0.0f, 0.0f, in.width, in.height);

    for (size_t a = 0; a < all.size(); ++a)
    {
        EXPECT_TRUE (roll.contains (all[a].second)) << describe (in) << ": " << all[a].first << " " << all[a].second.toString();

        for (size_t b = a + 1; b < all.size(); ++b)
            EXPECT_FALSE (all[a].second.intersects (all[b].second))
                << describe (in) << ": " << all[a].first << " " << all[a].second.toString() << " over " << all[b].first
                << " " << all[b].second.toString();
    }

    EXPECT_FALSE (l.playback.isEmpty()) << describe (in);
    EXPECT_FALSE (l.joinScale.isEmpty()) << describe (in);
    EXPECT_GE (l.hintRoom.getWidth(), 150.0f) << describe (in);
    return (in.scanShown && l.scan.isEmpty() ? 1 : 0) + (in.imageShown && l.image.isEmpty() ? 1 : 0);
}
} // namespace

// The panels, the toolbar, the lane and help buttons and the hint bar's room
// never overlap, at the smallest, a middle and the largest window, with every
// mix of image, scan and scale; from 1000 x 650 up every panel is shown.
TEST (RollPanelLayout, ControlsNeverLieOverEachOther)
{
    struct Case
    {
        int w, h;
        int missingAtMost; // panels with no room left, with everything on
    };

    for (const auto& c : { Case { 600, 400, 2 }, Case { 1000, 650, 0 }, Case { 2000, 1200, 0 } })
        for (int flags = 0; flags < 16; ++flags)
        {
            const auto in = rollIn (c.w, c.h, (flags & 8) != 0, (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0);
            const int missing = expectApart (in);
            EXPECT_LE (missing, (flags & 8) == 0 && c.w >= 1000 ? 0 : c.missingAtMost) << describe (in);
        }
}

TEST (RollPanelLayout, EveryWindowSizeKeepsControlsApart)
{
    for (int w = 600; w <= 2000; w += 25)
        for (int h = 400; h <= 1200; h += 25)
            for (int flags = 0; flags < 16; ++flags)
                expectApart (rollIn (w, h, (flags & 8) != 0, (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0));
}

// Where the whole window has room, the panels keep their usual corner: the
// Playback panel at the bottom right, Join/Scale above it, SCAN under the
// lane buttons and IMAGE under SCAN.
TEST (RollPanelLayout, RoomyWindowsKeepTheUsualPlaces)
{
    const auto in = rollIn (2000, 1200, false, true, true, true);
    const auto l = layoutRollPanels (in);
    const float W = in.width, H = in.height;
    EXPECT_EQ (l.playback, juce::Rectangle<float> (W - 288.0f, H - 152.0f, 280.0f, 144.0f));
    EXPECT_EQ (l.joinScale, juce::Rectangle<float> (W - 228.0f, H - 170.0f - 164.0f, 220.0f, 170.0f));
    EXPECT_EQ (l.scan, juce::Rectangle<float> (W - 148.0f, 139.0f, 140.0f, 160.0f));
    EXPECT_EQ (l.image, juce::Rectangle<float> (W - 158.0f, 139.0f + 168.0f, 150.0f, 210.0f));
}

// Without a stand-in the roll asks in a window of its own: "Clear" clears,
// "Cancel" keeps, and a roll closed with the question open leaves nothing behind.
TEST (RollPanelClearing, AsksInAWindowOfItsOwn)
{
    for (const bool yes : { false, true })
    {
        RollRig rig;
        rig.roll.imageOverlay.image = juce::Image (juce::Image::ARGB, 10, 10, true);
        rig.roll.imageOverlay.hasImage = true;
        rig.roll.askToClearImage();
        ASSERT_NE (rig.roll.confirmWindow, nullptr);
        EXPECT_EQ (rig.roll.confirmWindow->getName(), "Clear Image");
        EXPECT_TRUE (rig.roll.confirmWindow->isCurrentlyModal());

        rig.roll.confirmWindow->triggerButtonClick (yes ? "Clear" : "Cancel");
        for (int i = 0; i < 50 && rig.roll.confirmWindow != nullptr; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        EXPECT_EQ (rig.roll.confirmWindow, nullptr);
        EXPECT_EQ (rig.roll.imageOverlay.hasImage, ! yes);
    }

    {
        auto rig = std::make_unique<RollRig>();
        AudioScan scan;
        scan.setFrames (std::vector<ScanFrame> (4));
        rig->roll.audioScan = &scan;
        rig->roll.askToClearScan();
        ASSERT_NE (rig->roll.confirmWindow, nullptr);
        EXPECT_EQ (rig->roll.confirmWindow->getName(), "Clear Scan");
        rig.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        EXPECT_TRUE (scan.hasScanData());
    }
}
