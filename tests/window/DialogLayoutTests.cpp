// The tool dialogs, the design and colour panels and the small typed-value
// windows lie whole inside the roll and clear of the hint bar at every window
// size, their controls visible and answering the real pointer; at the default
// size each is where and as it was. A tool dialog dragged by its title
// stops at the roll's edges.
#include "WindowRig.h"
#include "../roll/ImageDifference.h"
#include "roll/PanelLayout.h"
#include "roll/ToolPanelLayout.h"
#include "tools/ArpDialog.h"
#include "tools/LfoDialog.h"
#include "tools/TuneDialog.h"
#include "window/PluginEditor.h"

#include <optional>
#include <set>
#include <vector>

using namespace windowtest;

namespace
{
PitchPoint curvePoint (double time, double offset)
{
    PitchPoint p;
    p.time = time;
    p.pitchOffset = offset;
    return p;
}

// Three notes near the bottom of the roll at the default view (pitches 50,
// 54 and 57 from beat 4), and a note with a two-point curve for the LFO.
struct Scene
{
    explicit Scene (NoteStore& store)
    {
        for (const int pitch : { 50, 54, 57 })
            chord.insert (store.createNote (pitch, 4.0, 1.0));

        curved = store.createNote (52, 8.0, 2.0);
        store.setPitchPoints (curved, { curvePoint (0.0, 0.0), curvePoint (1.0, 0.0) });
    }

    std::set<int> chord;
    int curved = -1;
};

juce::Image render (PianoRollEditor& roll)
{
    juce::Image image (juce::Image::ARGB, roll.getWidth(), roll.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    roll.paintEntireComponent (g, false);
    return image;
}


// The design panel as painted: its body colour (0xE0101828) stands out from
// the dimmed roll around it.
juce::Rectangle<int> designPanelDrawn (PianoRollEditor& roll)
{
    const auto image = render (roll);
    return rolltest::boundsWhere (image, [&] (int x, int y)
    {
        const auto c = image.getPixelAt (x, y);
        return std::abs (c.getRed() - 0x0f) <= 4 && std::abs (c.getGreen() - 0x16) <= 4 && std::abs (c.getBlue() - 0x25) <= 5;
    });
}

// The colour panel as painted: what differs from the roll without it.
juce::Rectangle<int> colourPanelDrawn (PianoRollEditor& roll)
{
    roll.colourPanel.open = false;
    const auto without = render (roll);
    roll.colourPanel.open = true;
    const auto with = render (roll);
    return rolltest::boundsWhere (with, [&] (int x, int y) { return with.getPixelAt (x, y) != without.getPixelAt (x, y); });
}

// The hint bar in the roll's coordinates, empty while it shows nothing.
juce::Rectangle<int> hintBarInRoll (QuaverlyAudioProcessorEditor& editor)
{
    auto& bar = editor.getStatusBar();

    if (! bar.isVisible() || bar.shownText.isEmpty() || bar.alpha <= 0.0f)
        return {};

    return bar.getBounds() - editor.getPianoRoll().getPosition();
}

// The window that is modal now (the typed-value windows are).
juce::Component* modalWindow()
{
    auto* manager = juce::ModalComponentManager::getInstance();
    return manager->getNumModalComponents() > 0 ? manager->getModalComponent (0) : nullptr;
}

void closeModalWindows()
{
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    runMessageLoop (50);
}

struct LayoutRig
{
    LayoutRig() { editor.stopTimer(); } // ticks only when the test says so

    void tick (int times = 2)
    {
        for (int i = 0; i < times; ++i)
            editor.timerCallback();
    }

    QuaverlyAudioProcessor processor;
    Scene scene { processor.noteStore };
    QuaverlyAudioProcessorEditor editor { processor };
    PianoRollEditor& roll = editor.getPianoRoll();
};

// One dialog or panel: open says where it lies in the roll (empty when it
// did not open); close takes it away.
struct Shown
{
    const char* what;
    std::function<juce::Rectangle<int>()> open;
    std::function<void()> close;
};

std::vector<Shown> everyDialog (LayoutRig& rig, const std::set<int>& notes)
{
    auto& roll = rig.roll;
    const int curved = rig.scene.curved;
    const auto inParent = [] (const juce::Component* c) { return c != nullptr ? c->getBoundsInParent() : juce::Rectangle<int>(); };
    const auto windowInRoll = [&roll]
    {
        auto* window = modalWindow();
        return window != nullptr ? window->getScreenBounds() - roll.getScreenPosition() : juce::Rectangle<int>();
    };
    const auto select = [&roll, notes]
    {
        roll.refreshNotesFromStore();
        roll.selectedNoteIds = notes;
    };

    return {
        { "arpeggiator", [=, &roll] { select(); roll.openArpeggiator(); return inParent (roll.arpDialog.get()); },
          [&roll] { roll.cancelArpeggiator(); } },
        { "tuning", [=, &roll] { select(); roll.openTuneDialog(); return inParent (roll.tuneDialog.get()); },
          [&roll] { roll.closeTuneDialog(); } },
        { "LFO", [=, &roll] { roll.openLfoDialog (curved, 0, 1); return inParent (roll.lfoDialog.get()); },
          [&roll] { roll.cancelLfo(); } },
        { "design panel", [&roll] { roll.designPanel.open = true; return designPanelDrawn (roll); },
          [&roll] { roll.designPanel.open = false; } },
        { "colour panel, gradient", [=, &roll]
          {
              roll.refreshNotesFromStore();
              roll.openColourDialog (*notes.begin());
              roll.colourPanel.pick.gradient = true; // its taller form
              return colourPanelDrawn (roll);
          },
          [&roll] { roll.closeColourDialog(); } },
        { "Set Pitch", [=, &roll] { roll.showSetPitchWindow ({ { curved, 1 } }); return windowInRoll(); }, closeModalWindows },
        { "Start At Bar", [=, &roll] { roll.openStartAtBarWindow(); return windowInRoll(); }, closeModalWindows },
        { "Loop Count", [=, &roll] { roll.openLoopCountWindow(); return windowInRoll(); }, closeModalWindows },
    };
}
} // namespace

// From the smallest window to the largest, each dialog and panel opened over
// notes near the roll's bottom lies wholly inside the roll, and the hint bar
// never lies over it.
TEST (DialogLayout, EveryDialogInsideTheRollAndClearOfTheHintAtEverySize)
{
    if (! hasDisplay())
        GTEST_SKIP() << "the typed-value windows need a display (the test command provides Xvfb)";

    LayoutRig rig;
    auto& roll = rig.roll;

    for (const auto& [w, h] : { std::pair { 600, 400 }, std::pair { 700, 450 }, std::pair { 800, 520 }, std::pair { 1000, 650 },
                                std::pair { 1300, 800 }, std::pair { 1600, 1000 }, std::pair { 2000, 1200 } })
    {
        rig.editor.setSize (w, h);

        for (const auto& dialog : everyDialog (rig, rig.scene.chord))
        {
            SCOPED_TRACE (juce::String (w) + "x" + juce::String (h) + " " + dialog.what);
            const auto shown = dialog.open();
            rig.tick();
            const auto hint = hintBarInRoll (rig.editor);

            EXPECT_FALSE (shown.isEmpty());
            // A painted panel cut off by the roll's edge would touch it.
            EXPECT_TRUE (roll.getLocalBounds().reduced (1).contains (shown)) << shown.toString() << " in " << roll.getLocalBounds().toString();
            EXPECT_FALSE (hint.intersects (shown)) << "hint " << hint.toString() << " over " << shown.toString();
            dialog.close();
            rig.tick();
        }
    }
}

// A tool dialog opened in the largest window stays whole inside the roll,
// and clear of the hint bar, when the window shrinks to its smallest.
TEST (DialogLayout, OpenDialogsStayInsideWhenTheWindowShrinks)
{
    LayoutRig rig;
    auto& roll = rig.roll;

    for (auto& dialog : everyDialog (rig, rig.scene.chord))
    {
        if (juce::String (dialog.what) != "arpeggiator" && juce::String (dialog.what) != "tuning" && juce::String (dialog.what) != "LFO")
            continue;

        SCOPED_TRACE (dialog.what);
        rig.editor.setSize (2000, 1200);
        ASSERT_FALSE (dialog.open().isEmpty());
        rig.editor.setSize (600, 400);
        rig.tick();

        const auto* shown = roll.getChildren().getFirst();
        ASSERT_NE (shown, nullptr);
        EXPECT_TRUE (roll.getLocalBounds().contains (shown->getBoundsInParent())) << shown->getBoundsInParent().toString();
        EXPECT_FALSE (hintBarInRoll (rig.editor).intersects (shown->getBoundsInParent()));
        dialog.close();
    }
}

namespace
{
bool isToolDialog (const Shown& dialog)
{
    const juce::String what (dialog.what);
    return what == "arpeggiator" || what == "tuning" || what == "LFO";
}

// A press on the dialog's title strip, a drag of the pointer by this much
// (roll pixels) and the release, as the roll's window would hand them on.
void dragTitle (juce::Component& dialog, juce::Component& roll, juce::Point<int> by)
{
    const juce::Point<float> grip (60.0f, 12.0f); // in the dialog's own units
    const auto end = dialog.getLocalPoint (&roll, roll.getLocalPoint (&dialog, grip) + by.toFloat());
    dialog.mouseDown (mouseEvent (dialog, grip, left, grip));
    dialog.mouseDrag (mouseEvent (dialog, end, left, grip, true));
    dialog.mouseUp (mouseEvent (dialog, end, 0, grip, true));
}
} // namespace

// Each tool dialog dragged by its title, far past every side of the roll and
// back, at each window size: it stops at the roll's edges, whole inside the
// roll as drawn (scaled down in the smaller windows), and between them it
// follows the pointer.
TEST (DialogLayout, DraggedDialogsStopAtTheRollsEdgesAtEverySize)
{
    LayoutRig rig;
    auto& roll = rig.roll;
    const juce::Point<int> moves[] = { { 5000, 5000 }, { -40, -30 }, { -5000, 0 }, { 0, -5000 }, { 30, 20 },
                                       { 5000, -5000 }, { -5000, 5000 }, { 0, 0 } };

    for (const auto& [w, h] : { std::pair { 600, 400 }, std::pair { 700, 450 }, std::pair { 800, 520 }, std::pair { 1000, 650 },
                                std::pair { 1300, 800 }, std::pair { 1600, 1000 }, std::pair { 2000, 1200 } })
    {
        rig.editor.setSize (w, h);
        const auto inside = roll.getLocalBounds().reduced (dialogMargin);

        for (const auto& dialog : everyDialog (rig, rig.scene.chord))
        {
            if (! isToolDialog (dialog))
                continue;

            ASSERT_FALSE (dialog.open().isEmpty());
            auto* shown = roll.getChildren().getFirst();
            ASSERT_NE (shown, nullptr);

            for (const auto move : moves)
            {
                SCOPED_TRACE (juce::String (w) + "x" + juce::String (h) + " " + dialog.what + " moved by " + move.toString());
                const auto before = shown->getBoundsInParent();
                const auto expected = juce::Point<int> (
                    juce::jlimit (inside.getX(), juce::jmax (inside.getX(), inside.getRight() - before.getWidth()), before.getX() + move.x),
                    juce::jlimit (inside.getY(), juce::jmax (inside.getY(), inside.getBottom() - before.getHeight()), before.getY() + move.y));

                dragTitle (*shown, roll, move);
                const auto after = shown->getBoundsInParent();

                EXPECT_TRUE (roll.getLocalBounds().contains (after)) << after.toString() << " in " << roll.getLocalBounds().toString();
                EXPECT_LE (std::abs (after.getX() - expected.x), 1) << after.toString();
                EXPECT_LE (std::abs (after.getY() - expected.y), 1) << after.toString();
                // Drawn at the same size (a scaled one may straddle one more pixel).
                EXPECT_LE (std::abs (after.getWidth() - before.getWidth()), 1) << after.toString();
                EXPECT_LE (std::abs (after.getHeight() - before.getHeight()), 1) << after.toString();
            }

            dialog.close();
        }
    }
}

// At the default size a dialog beside notes in the middle of the roll goes
// where it always went, drawn at full size, and the panels keep their places.
TEST (DialogLayout, DefaultSizeKeepsEveryPlace)
{
    LayoutRig rig;
    auto& roll = rig.roll;
    std::set<int> middle;
    for (const int pitch : { 62, 65, 69 })
        middle.insert (rig.processor.noteStore.createNote (pitch, 10.0, 1.0));
    roll.refreshNotesFromStore();

    const int W = roll.getWidth(), H = roll.getHeight();
    ASSERT_EQ (rig.editor.getWidth(), 1000);
    ASSERT_EQ (rig.editor.getHeight(), 650);

    std::vector<NoteData> chordNotes, curvedNote;
    for (const auto& n : roll.noteCache)
    {
        if (middle.count (n.id) > 0)
            chordNotes.push_back (n);
        if (n.id == rig.scene.curved)
            curvedNote.push_back (n);
    }

    struct Case
    {
        const char* what;
        std::function<juce::Component*()> open;
        std::vector<NoteData> notes;
        int w, h;
        std::function<void()> close;
    };

    const Case cases[] = {
        { "arpeggiator", [&] { roll.selectedNoteIds = middle; roll.openArpeggiator(); return (juce::Component*) roll.arpDialog.get(); },
          chordNotes, 300, 230, [&] { roll.cancelArpeggiator(); } },
        { "tuning", [&] { roll.selectedNoteIds = middle; roll.openTuneDialog(); return (juce::Component*) roll.tuneDialog.get(); },
          chordNotes, 320, 300, [&] { roll.closeTuneDialog(); } },
        { "LFO", [&] { roll.openLfoDialog (rig.scene.curved, 0, 1); return (juce::Component*) roll.lfoDialog.get(); },
          curvedNote, 340, 385, [&] { roll.cancelLfo(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto expected = placeDialogBeside (roll.notesScreenBounds (c.notes), c.w, c.h, roll.getLocalBounds());
        auto* dialog = c.open();
        ASSERT_NE (dialog, nullptr);
        EXPECT_FALSE (dialog->isTransformed());
        EXPECT_EQ (dialog->getBounds(), expected);
        c.close();
    }

    // The design panel, painted at (W / 2 - 210, H / 2 - 275), 420 x 550.
    roll.designPanel.open = true;
    const auto design = designPanelDrawn (roll);
    const auto designAt = juce::Rectangle<int> (W / 2 - 210, H / 2 - 275, 420, 550).reduced (1); // inside its outline
    EXPECT_LE (std::abs (design.getX() - designAt.getX()) + std::abs (design.getRight() - designAt.getRight()), 1) << design.toString();
    EXPECT_LE (std::abs (design.getY() - designAt.getY()) + std::abs (design.getBottom() - designAt.getBottom()), 1) << design.toString();
    const DesignPanelLayout designLayout (W, H);
    EXPECT_EQ (roll.designPanel.gridOpacitySliderBounds, designLayout.sliderBounds (designLayout.opacityTrackY()));
    EXPECT_EQ (roll.designPanel.noteThicknessSliderBounds, designLayout.sliderBounds (designLayout.thicknessTrackY()));
    roll.designPanel.open = false;

    // The colour panel in both forms, where its background (and outline) lies.
    roll.openColourDialog (*middle.begin());
    for (const bool gradient : { false, true })
    {
        roll.colourPanel.pick.gradient = gradient;
        const auto drawn = colourPanelDrawn (roll);
        const auto body = ColourPanelLayout (W, H, gradient).background();
        EXPECT_TRUE (drawn.expanded (1).contains (body) && body.expanded (1).contains (drawn)) << drawn.toString() << " " << body.toString();
    }
    roll.closeColourDialog();
}

//==============================================================================
namespace
{
// A real window on the test display, driven through xdotool; right of where
// the other real-window tests sit.
struct RealWindow
{
    RealWindow (int w, int h)
    {
        editor.setName ("quaverly-dialogs-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        const auto screen = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
        editor.setTopLeftPosition (juce::jmax (0, screen.getWidth() - 2000), 0);
        editor.addToDesktop (0);
        editor.setVisible (true);
        runMessageLoop (300);

        if (auto* peer = editor.getPeer())
            windowId = juce::String ((juce::uint64) (juce::pointer_sized_uint) peer->getNativeHandle());

        // After the window's own return to its saved size.
        editor.setSize (w, h);
        runMessageLoop (200);
    }

    ~RealWindow()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        runMessageLoop (100);
        editor.removeFromDesktop();
    }

    // A click of this button at a point on the screen; the window is raised
    // first, as other tests' windows share the display.
    void clickAt (juce::Point<int> screen, int button = 1)
    {
        runWithLoop ({ "xdotool", "windowraise", windowId, "mousemove", juce::String (screen.x), juce::String (screen.y),
                       "click", juce::String (button) });
        runMessageLoop (100);
    }

    // A click on an open menu, which lies above the window: the pointer
    // rests on the item first, so the menu has highlighted it.
    void clickMenuAt (juce::Point<int> screen)
    {
        runWithLoop ({ "xdotool", "mousemove", juce::String (screen.x), juce::String (screen.y) });
        runMessageLoop (300);
        runWithLoop ({ "xdotool", "click", "1" });
        runMessageLoop (100);
    }

    void clickOn (juce::Component& c) { clickAt (c.getScreenBounds().getCentre()); }

    // A press of the left button at one point of the screen, the pointer
    // moved to another in steps, and the release there.
    void dragOnScreen (juce::Point<int> from, juce::Point<int> to)
    {
        runWithLoop ({ "xdotool", "windowraise", windowId, "mousemove", juce::String (from.x), juce::String (from.y), "mousedown", "1" });
        runMessageLoop (100);

        for (int step = 1; step <= 10; ++step)
        {
            const auto at = from + (to - from) * step / 10;
            runWithLoop ({ "xdotool", "mousemove", juce::String (at.x), juce::String (at.y) });
            runMessageLoop (30);
        }

        runWithLoop ({ "xdotool", "mouseup", "1" });
        runMessageLoop (100);
    }

    void key (const juce::String& keys)
    {
        runWithLoop ({ "xdotool", "windowfocus", "--sync", windowId, "key", keys });
        runMessageLoop (50);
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

// Where the open popup menu shows the item whose text starts so.
std::optional<juce::Point<int>> menuItemOnScreen (const juce::String& text)
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i))
            for (auto* item : window->getChildren())
                if (auto* handler = item->getAccessibilityHandler())
                    if (handler->getTitle().startsWith (text))
                        return item->getScreenBounds().getCentre();

    return std::nullopt;
}

// A right click at a point of the screen, then a click on the menu item whose
// text starts so, until opened() holds: on a loaded machine a menu may miss
// the first click, so either click is made again.
void chooseFromMenu (RealWindow& w, juce::Point<int> rightClickAt, const juce::String& itemText, const std::function<bool()>& opened)
{
    for (int attempt = 0; attempt < 3 && ! opened(); ++attempt)
    {
        std::optional<juce::Point<int>> item = menuItemOnScreen (itemText);

        if (! item.has_value())
        {
            w.clickAt (rightClickAt, 3);
            waitUntil ([&] { return (item = menuItemOnScreen (itemText)).has_value(); }, 3000);
        }

        if (item.has_value())
        {
            w.clickMenuAt (*item);
            waitUntil (opened, 3000);
        }
    }
}

// The screen as the X server shows it, over this area.
juce::Image grabScreen (juce::Rectangle<int> area)
{
    const auto shot = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("quaverly-dialogs-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".png");
    const auto crop = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+" + juce::String (area.getX()) + "+"
                    + juce::String (area.getY());

    if (! runTool ({ "import", "-window", "root", "-crop", crop, "+repage", shot.getFullPathName() }))
        return {};

    auto image = juce::ImageFileFormat::loadFrom (shot);
    shot.deleteFile();
    return image;
}

// How far a button as the screen shows it is from the button painted alone:
// the largest difference of any pixel's channel.
int worstDifference (const juce::Image& screen, juce::Component& button)
{
    const auto alone = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
    int worst = 0;

    for (int y = 2; y < alone.getHeight() - 2; ++y)
        for (int x = 2; x < alone.getWidth() - 2; ++x)
        {
            const auto a = alone.getPixelAt (x, y), b = screen.getPixelAt (x, y);
            worst = juce::jmax (worst, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                std::abs (a.getBlue() - b.getBlue()));
        }

    return worst;
}
} // namespace

// At the default size, three notes near the roll's bottom: Ctrl+A, a right
// click on one of them and "Tune 3 notes" open the tuning dialog beside them,
// and its buttons show whole, not under the hint bar.
TEST (DialogLayoutWindow, TuningDialogOverNotesNearTheBottomShowsItsButtons)
{
    if (! readyForXInput())
        GTEST_SKIP() << "needs a display and xdotool (the test command provides Xvfb)";

    RealWindow w (1000, 650);
    ASSERT_TRUE (w.windowId.isNotEmpty());
    auto& roll = w.roll;
    std::vector<int> ids;
    for (const int pitch : { 50, 54, 57 })
        ids.push_back (w.processor.noteStore.createNote (pitch, 4.0, 1.0));
    roll.refreshNotesFromStore();

    // A click in the ruler gives the roll the keyboard.
    const auto ruler = roll.localPointToGlobal (juce::Point<float> (roll.beatToX (20.0), 10.0f)).toInt();
    for (int attempt = 0; attempt < 3 && ! roll.hasKeyboardFocus (false); ++attempt)
    {
        w.clickAt (ruler);
        waitUntil ([&] { return roll.hasKeyboardFocus (false); }, 2000);
    }
    ASSERT_TRUE (roll.hasKeyboardFocus (false));

    w.key ("ctrl+a");
    ASSERT_TRUE (waitUntil ([&] { return roll.selectedNoteIds.size() == 3; }));

    const auto onNote = roll.localPointToGlobal (juce::Point<float> (roll.beatToX (4.5), roll.pitchToY (54) + roll.getRowHeight() / 2.0f)).toInt();
    chooseFromMenu (w, onNote, "Tune 3 notes", [&] { return roll.tuneDialog != nullptr; });
    ASSERT_NE (roll.tuneDialog, nullptr);
    EXPECT_EQ (roll.selectedNoteIds.size(), 3u);

    // The pointer away from the dialog's buttons, and the hint shown in full.
    auto& dialog = *roll.tuneDialog;
    auto& bar = w.editor.getStatusBar();
    runWithLoop ({ "xdotool", "mousemove", juce::String (onNote.x), juce::String (onNote.y) });
    ASSERT_TRUE (waitUntil ([&] { return bar.shownText.startsWith ("LClick: Draw") && bar.alpha >= 1.0f; }));
    runMessageLoop (300);

    const auto screen = grabScreen (w.editor.getScreenBounds());
    ASSERT_TRUE (screen.isValid());

    for (auto* button : { (juce::Button*) &dialog.applyButton, (juce::Button*) &dialog.cancelButton })
    {
        SCOPED_TRACE (button->getButtonText());
        const auto at = button->getScreenBounds();
        const bool barShown = bar.isVisible() && bar.getWidth() > 0;
        EXPECT_FALSE (barShown && bar.getScreenBounds().intersects (at)) << bar.getScreenBounds().toString() << " over " << at.toString();
        EXPECT_LE (worstDifference (screen.getClippedImage (at - w.editor.getScreenPosition()), *button), 24);
    }

    w.clickOn (dialog.cancelButton);
    EXPECT_TRUE (waitUntil ([&] { return roll.tuneDialog == nullptr; }));
}

// The real pointer drags a tool dialog by its title far out of the window:
// the dialog stops at the roll's edges, whole and at its drawn size, its
// preview still on the notes, and its Cancel, clicked, puts them back. At
// the default size the arpeggiator, opened from the lowest note's menu; in
// the smallest window the LFO dialog, drawn scaled down.
TEST (DialogLayoutWindow, DialogDraggedPastTheWindowStopsAtTheRollsEdges)
{
    if (! readyForXInput())
        GTEST_SKIP() << "needs a display and xdotool (the test command provides Xvfb)";

    struct Case
    {
        const char* what;
        int w, h;
        // Opens the dialog as the user would, in a window showing these notes.
        std::function<juce::Component*(RealWindow&, const std::vector<int>&)> open;
        // Where the drag starts (window pixels); none: on the dialog's title.
        std::optional<juce::Point<int>> from;
        juce::Point<int> to;
        std::function<bool(RealWindow&)> previewShown;
        std::function<juce::Component*(juce::Component&)> cancelButton;
    };

    const Case cases[] = {
        { "arpeggiator at the default size", 1000, 650,
          [] (RealWindow& w, const std::vector<int>& ids) -> juce::Component*
          {
              auto& roll = w.roll;
              const auto ruler = roll.localPointToGlobal (juce::Point<float> (roll.beatToX (20.0), 10.0f)).toInt();
              w.clickAt (ruler);

              const auto* lowest = roll.findCachedNote (ids.front());
              const auto onNote = roll.localPointToGlobal (juce::Point<float> (roll.beatToX (lowest->startBeat + 0.5),
                                                                               roll.pitchToY (lowest->noteNumber) + roll.getRowHeight() / 2.0f)).toInt();
              chooseFromMenu (w, onNote, "Arpeggiate", [&] { return roll.arpDialog != nullptr; });
              return roll.arpDialog.get();
          },
          juce::Point<int> (270, 330), { 1100, 800 },
          [] (RealWindow& w) { return w.roll.arpDialog != nullptr && ! w.roll.arpEdit.previewIds.empty(); },
          [] (juce::Component& d) -> juce::Component* { return &static_cast<ArpDialog&> (d).cancelButton; } },
        { "scaled LFO dialog in the smallest window", 600, 400,
          [] (RealWindow& w, const std::vector<int>& ids) -> juce::Component*
          {
              w.roll.openLfoDialog (ids.back(), 0, 1);
              return w.roll.lfoDialog.get();
          },
          std::nullopt, { 900, 1300 },
          [] (RealWindow& w)
          {
              w.roll.refreshNotesFromStore();
              const auto* n = w.roll.findCachedNote (w.roll.lfoEdit.noteId);
              return n != nullptr && n->pitchPoints.size() > 2;
          },
          [] (juce::Component& d) -> juce::Component* { return &static_cast<LFODialog&> (d).cancelButton; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RealWindow w (c.w, c.h);
        ASSERT_TRUE (w.windowId.isNotEmpty());
        auto& roll = w.roll;
        auto& store = w.processor.noteStore;
        std::vector<int> ids;
        for (const int pitch : { 50, 54, 57 })
            ids.push_back (store.createNote (pitch, 4.0, 1.0));
        store.setPitchPoints (ids.back(), { curvePoint (0.0, 0.0), curvePoint (1.0, 0.0) });
        roll.refreshNotesFromStore();
        const auto before = store.getNotesCopy();

        auto* dialog = c.open (w, ids);
        ASSERT_NE (dialog, nullptr);
        ASSERT_TRUE (waitUntil ([&] { return c.previewShown (w); }));
        runMessageLoop (200);

        const auto drawnBefore = dialog->getBoundsInParent();
        const auto title = w.editor.getLocalArea (dialog, juce::Rectangle<int> (0, 0, dialog->getWidth(), 28));
        const auto from = c.from.value_or (w.editor.getLocalPoint (dialog, juce::Point<int> (60, 12)));
        ASSERT_TRUE (title.contains (from)) << from.toString() << " off the title " << title.toString();

        w.dragOnScreen (w.editor.localPointToGlobal (from), w.editor.localPointToGlobal (c.to));

        const auto rollOnScreen = roll.getScreenBounds();
        auto* cancel = c.cancelButton (*dialog);
        EXPECT_TRUE (rollOnScreen.contains (dialog->getScreenBounds())) << dialog->getScreenBounds().toString() << " in " << rollOnScreen.toString();
        EXPECT_LE (std::abs (dialog->getBoundsInParent().getWidth() - drawnBefore.getWidth()), 1);
        EXPECT_LE (std::abs (dialog->getBoundsInParent().getHeight() - drawnBefore.getHeight()), 1);
        EXPECT_TRUE (rollOnScreen.contains (cancel->getScreenBounds())) << cancel->getScreenBounds().toString();
        EXPECT_TRUE (c.previewShown (w));

        // Moved as far as the roll goes towards where the pointer went.
        const auto drawn = dialog->getBoundsInParent();
        EXPECT_GE (drawn.getRight(), roll.getWidth() - dialogMargin - 1) << drawn.toString();
        EXPECT_GE (drawn.getBottom(), roll.getHeight() - dialogMargin - 1) << drawn.toString();

        if (rollOnScreen.contains (cancel->getScreenBounds().getCentre()))
            w.clickOn (*cancel);

        EXPECT_TRUE (waitUntil ([&] { return roll.getNumChildComponents() == 0; }));
        EXPECT_TRUE (store.getNotesCopy() == before);
    }
}

// In the smallest window the design panel lies whole in the roll, drawn
// scaled: the real pointer sets both sliders where they are drawn and closes
// the panel with its close mark.
TEST (DialogLayoutWindow, SmallestWindowDesignPanelAnswersTheRealPointer)
{
    if (! readyForXInput())
        GTEST_SKIP() << "needs a display and xdotool (the test command provides Xvfb)";

    RealWindow w (600, 400);
    ASSERT_TRUE (w.windowId.isNotEmpty());
    auto& roll = w.roll;
    roll.designPanel.open = true;
    roll.repaint();
    ASSERT_TRUE (waitUntil ([&] { return ! roll.designPanel.gridOpacitySliderBounds.isEmpty(); }));

    // Where it is painted; the panel is drawn as a whole, so its close mark
    // keeps its place in the top right corner at the panel's scale.
    const auto drawn = designPanelDrawn (roll);
    const float scale = (float) drawn.getWidth() / 420.0f;
    EXPECT_TRUE (roll.getLocalBounds().reduced (1).contains (drawn)) << drawn.toString();
    EXPECT_NEAR ((float) drawn.getHeight() / 550.0f, scale, 0.01f);

    const auto inRoll = [&] (juce::Point<float> p) { return roll.getLocalBounds().toFloat().contains (p); };
    const auto click = [&] (juce::Point<float> p)
    {
        if (inRoll (p))
            w.clickAt (roll.localPointToGlobal (p).roundToInt());
        else
            ADD_FAILURE() << "outside the roll: " << p.toString();
    };

    const auto opacity = roll.designPanel.gridOpacitySliderBounds;
    click ({ opacity.getX() + opacity.getWidth() * 0.25f, opacity.getCentreY() });
    EXPECT_TRUE (waitUntil ([&] { return std::abs (roll.view.gridOpacity - 0.25f) < 0.02f; })) << roll.view.gridOpacity;

    const auto thickness = roll.designPanel.noteThicknessSliderBounds;
    click ({ thickness.getX() + thickness.getWidth() * 0.75f, thickness.getCentreY() });
    EXPECT_TRUE (waitUntil ([&] { return std::abs (roll.view.noteThickness - (0.15f + 1.85f * 0.75f)) < 0.03f; })) << roll.view.noteThickness;
    EXPECT_TRUE (roll.designPanel.open);

    click ({ (float) drawn.getX() + 400.0f * scale, (float) drawn.getY() + 20.0f * scale });
    EXPECT_TRUE (waitUntil ([&] { return ! roll.designPanel.open; }));
}

// In the smallest window the LFO dialog lies whole in the roll, drawn
// scaled: its depth envelope shows, and the real pointer reaches "Apply"
// and "Cancel", which do their job.
TEST (DialogLayoutWindow, SmallestWindowLfoDialogAppliesAndCancels)
{
    if (! readyForXInput())
        GTEST_SKIP() << "needs a display and xdotool (the test command provides Xvfb)";

    RealWindow w (600, 400);
    ASSERT_TRUE (w.windowId.isNotEmpty());
    auto& roll = w.roll;
    auto& store = w.processor.noteStore;
    const int id = store.createNote (60, 2.0, 2.0);
    store.setPitchPoints (id, { curvePoint (0.0, 0.0), curvePoint (1.0, 0.0) });
    roll.refreshNotesFromStore();
    const auto pointsOf = [&] { roll.refreshNotesFromStore(); return roll.findCachedNote (id)->pitchPoints.size(); };

    const auto rollOnScreen = roll.getScreenBounds();

    for (const bool apply : { true, false })
    {
        SCOPED_TRACE (apply ? "Apply" : "Cancel");
        const auto before = pointsOf();
        roll.openLfoDialog (id, 0, 1);
        ASSERT_NE (roll.lfoDialog, nullptr);
        ASSERT_TRUE (waitUntil ([&] { return pointsOf() > 2; })); // the preview
        runMessageLoop (200);

        auto& dialog = *roll.lfoDialog;
        EXPECT_TRUE (roll.getLocalBounds().contains (dialog.getBoundsInParent())) << dialog.getBoundsInParent().toString();

        for (auto* part : { (juce::Component*) &dialog.depthCanvas, (juce::Component*) &dialog.applyButton, (juce::Component*) &dialog.cancelButton })
            EXPECT_TRUE (rollOnScreen.contains (part->getScreenBounds())) << part->getScreenBounds().toString();

        auto& button = apply ? (juce::Component&) dialog.applyButton : (juce::Component&) dialog.cancelButton;
        if (rollOnScreen.contains (button.getScreenBounds().getCentre()))
            w.clickOn (button);

        ASSERT_TRUE (waitUntil ([&] { return roll.lfoDialog == nullptr; }));

        if (apply)
            EXPECT_GT (pointsOf(), 2u); // the wobble is kept
        else
            EXPECT_EQ (pointsOf(), before); // the curve as it was
    }
}
