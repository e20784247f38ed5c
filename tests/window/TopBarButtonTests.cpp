/*
 * These tests check the top bar's buttons and the status bar: which edge of a click each button
 * acts on, their tooltips, and how the EXPORT button tells a click from a drag and what its menu
 * offers. They also check the colours and geometry the painter draws and how captions shrink or
 * get cut to fit. The helpers in the anonymous namespace build a button wired to counters, wrap a
 * MidiDragButton whose hooks record every request, flatten a PopupMenu into comparable entries and
 * predict a gradient colour. Tests that open a popup menu or modal box skip without a display, and
 * they close any menu or box before the rig that opened it is destroyed.
 */
#include "WindowRig.h"
#include "core/ThemeManager.h"
#include "window/PluginEditor.h"

#include <memory>

using namespace windowtest;

namespace
{
// Counters bumped by the callbacks that makeButton installs; each case creates a fresh instance,
// so both counts start at zero.
struct ClickCounts
{
    int click = 0, rightClick = 0;
};

// Any kind other than "tab", "file", "follow" or "record" builds a PlayButton, so "play" and a
// misspelt kind give the same button. Only the tab gets an onRightClick, so for every other kind
// rightClick stays 0. The lambdas capture counts by reference, so counts must outlive the returned
// button.
std::unique_ptr<juce::Component> makeButton (const juce::String& kind, ClickCounts& counts)
{
    auto countClick = [&counts] { ++counts.click; };

    if (kind == "tab")
    {
        auto b = std::make_unique<SynthTabButton>();
        b->onClick = countClick;
        b->onRightClick = [&counts] { ++counts.rightClick; };
        return b;
    }
    if (kind == "file")
    {
        auto b = std::make_unique<FileButton>();
        b->onClick = countClick;
        return b;
    }
    if (kind == "follow")
    {
        auto b = std::make_unique<FollowButton>();
        b->onClick = countClick;
        return b;
    }
    if (kind == "record")
    {
        auto b = std::make_unique<RecordButton>();
        b->onClick = countClick;
        return b;
    }
    // The fallthrough for "play" and every unmatched kind.
    auto b = std::make_unique<PlayButton>();
    b->onClick = countClick;
    return b;
}

// Replaces each MidiDragButton hook with a lambda that records the request. fileRequests counts
// calls to getFileToDrag, dragged collects the files passed to startExternalDrag, menusOpened
// counts calls to canExportAudio (the tests read each one as a menu being built), and exported
// collects the ids passed to onExport. The lambdas capture this, so they always write to this
// rig's fields.
struct ExportRig
{
    ExportRig()
    {
        // 66 x 24 keeps the press point (20, 12) inside the button.
        button.setSize (66, 24);
        dragFile = juce::File::createTempFile (".mid");
        // Gives the drag file some content; the empty-file test swaps in a default juce::File
        // instead.
        dragFile.replaceWithText ("MThd");
        button.getFileToDrag = [this] { ++fileRequests; return dragFile; };
        button.startExternalDrag = [this] (const juce::File& f) { dragged.add (f); };
        // Returning false builds the menu without audio export, and the count is how the tests see
        // that a menu was requested.
        button.canExportAudio = [this] { ++menusOpened; return false; };
        button.onExport = [this] (int id) { exported.add (id); };
    }

    ~ExportRig()
    {
        // A click case leaves a menu open, so it is dismissed and the message loop is run briefly
        // before the rig goes away. Only then is the temp file deleted.
        juce::PopupMenu::dismissAllActiveMenus();
        runMessageLoop (20);
        dragFile.deleteFile();
    }

    // A press at (20, 12), one drag by the offset, and the release there.
    void pressDragRelease (juce::Point<float> offset)
    {
        const juce::Point<float> down (20.0f, 12.0f);
        // The release passes 0 as its modifiers because no button is held once it is released,
        // while the press and the drag both pass left.
        button.mouseDown (mouseEvent (button, down, left, down));
        button.mouseDrag (mouseEvent (button, down + offset, left, down, true));
        button.mouseUp (mouseEvent (button, down + offset, 0, down, true));
    }

    MidiDragButton button;
    juce::File dragFile;
    juce::Array<juce::File> dragged;
    juce::Array<int> exported;
    int fileRequests = 0, menusOpened = 0;
};

// Field-wise equality lets EXPECT_EQ compare whole vectors of entries.
struct MenuEntry
{
    int id;
    juce::String text;
    bool enabled;
    bool operator== (const MenuEntry& o) const { return id == o.id && text == o.text && enabled == o.enabled; }
};

// Walks only the menu's top-level items, the iterator's default. Separators are dropped, so the
// expected lists hold just the four real items.
std::vector<MenuEntry> entries (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> out;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (! item.isSeparator)
            out.push_back ({ item.itemID, item.text, item.isEnabled });
    }
    return out;
}

juce::Colour gradientAt (juce::Colour top, juce::Colour bottom, float y0, float y1, float y)
{
    // Samples a vertical gradient running from top at y0 to bottom at y1, at proportion (y - y0) /
    // (y1 - y0). For example, y0 1, y1 20 and y 10.5 give 9.5 / 19 = 0.5, the midpoint colour.
    // Callers pass y0 different from y1, since equal values would divide by zero.
    return juce::ColourGradient (top, 0.0f, y0, bottom, 0.0f, y1, false).getColourAtPosition ((y - y0) / (y1 - y0));
}
} // namespace

// Each row gives the click count after the press and after the release. For example, "file" with
// the right button released outside reads 1 then still 1: FILE fires once on the press and the
// release adds nothing.
TEST (TopBarButtons, EachButtonActsOnItsOwnEdgeOfTheClick)
{
    struct Case
    {
        const char* kind;
        int mods;
        bool releaseInside;
        int clicksAfterDown, clicksAfterUp, rightClicks;
    };

    const Case cases[] = {
        { "tab", left, true, 0, 1, 0 },     // the tab acts on the release...
        { "tab", left, false, 0, 0, 0 },    // ...only inside it
        { "tab", right, true, 0, 0, 1 },    // a right click asks only for the unload menu
        { "file", left, true, 1, 1, 0 },    // FILE acts on the press
        { "file", right, false, 1, 1, 0 },  // with any button
        { "follow", left, true, 1, 1, 0 },
        { "follow", right, true, 1, 1, 0 },
        { "record", left, true, 0, 1, 0 },  // record and play act on the release inside
        { "record", left, false, 0, 0, 0 },
        { "play", left, true, 0, 1, 0 },
        { "play", left, false, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.kind) + " mods " + juce::String (c.mods) + (c.releaseInside ? " inside" : " outside"));
        ClickCounts counts;
        auto button = makeButton (c.kind, counts);
        button->setSize (48, 24);

        const juce::Point<float> down (20.0f, 12.0f);
        // x 70 lies past the 48-pixel width, so this is a release outside the button.
        const juce::Point<float> up = c.releaseInside ? down : juce::Point<float> (70.0f, 12.0f);
        button->mouseDown (mouseEvent (*button, down, c.mods, down));
        EXPECT_EQ (counts.click, c.clicksAfterDown);
        button->mouseUp (mouseEvent (*button, up, c.mods, down));
        EXPECT_EQ (counts.click, c.clicksAfterUp);
        EXPECT_EQ (counts.rightClick, c.rightClicks);
    }
}

TEST (TopBarButtons, FixedTooltips)
{
    EXPECT_EQ (SynthTabButton().getTooltip(), "Switch between Piano Roll and Synth view");
    EXPECT_EQ (FileButton().getTooltip(), "File menu");
    EXPECT_EQ (FollowButton().getTooltip(), "Follow playback");
    EXPECT_EQ (MidiDragButton().getTooltip(), "Click for export options, or drag to your DAW's piano roll");
    EXPECT_EQ (PlayButton().getTooltip(), "Play / Pause");

    // The window gives the record button a longer one.
    QuaverlyAudioProcessor processor;
    QuaverlyAudioProcessorEditor editor (processor);
    EXPECT_EQ (editor.getRecordButton().getTooltip(),
               juce::String::fromUTF8 ("Arm MIDI recording \xe2\x80\x94 play your keyboard while transport runs"));
}

TEST (ExportButton, MovingFourPixelsIsAClickFiveADrag)
{
    // Every click case opens the export menu, and that needs a display.
    if (! hasDisplay())
        GTEST_SKIP() << "the export menu needs a display (the test command provides Xvfb)";

    struct Case
    {
        juce::Point<float> offset;
        bool drags;
    };

    // The distance from the press is rounded before it is compared.
    const Case cases[] = {
        { { 4.0f, 0.0f }, false }, { { 0.0f, -4.0f }, false }, { { 4.4f, 0.0f }, false },
        { { 5.0f, 0.0f }, true },  { { 3.0f, 4.0f }, true },   { { 4.6f, 0.0f }, true },
    };

    // Worked thresholds: an offset of 4.4 rounds to 4 and stays a click, 4.6 rounds to 5 and
    // drags, and (3, 4) has a length of exactly 5 and drags.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.offset.toString());
        ExportRig rig;
        rig.pressDragRelease (c.offset);

        if (c.drags)
        {
            // ASSERT rather than EXPECT, so that dragged[0] below is only read when it exists.
            ASSERT_EQ (rig.dragged.size(), 1);
            EXPECT_EQ (rig.dragged[0], rig.dragFile);
            EXPECT_EQ (rig.menusOpened, 0);
            EXPECT_FALSE (rig.button.menuShown);
        }
        else
        {
            EXPECT_TRUE (rig.dragged.isEmpty());
            EXPECT_EQ (rig.fileRequests, 0);
            EXPECT_EQ (rig.menusOpened, 1);
            EXPECT_TRUE (rig.button.menuShown);
            // Returns true only if a menu was actually open, which confirms that the click showed
            // one.
            EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
        }

        // Whichever path a case took, the button must leave its dragging state and restore the
        // normal cursor.
        EXPECT_FALSE (rig.button.dragging);
        EXPECT_TRUE (rig.button.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NormalCursor));
    }
}

TEST (ExportButton, OnePressStartsOneDragAndAnEmptyFileNone)
{
    ExportRig rig;
    const juce::Point<float> down (20.0f, 12.0f);
    rig.button.mouseDown (mouseEvent (rig.button, down, left, down));
    // All three moves pass the threshold, yet only the first one may ask for the file and start a
    // drag.
    for (float dx : { 6.0f, 12.0f, 30.0f })
        rig.button.mouseDrag (mouseEvent (rig.button, down.translated (dx, 0.0f), left, down, true));
    EXPECT_EQ (rig.dragged.size(), 1);
    EXPECT_EQ (rig.fileRequests, 1);
    rig.button.mouseUp (mouseEvent (rig.button, down.translated (30.0f, 0.0f), 0, down, true));

    // No notes: the drag file is empty. The cursor says dragging, nothing is
    // handed over, and the release opens no menu.
    rig.dragFile = juce::File();
    rig.button.mouseDown (mouseEvent (rig.button, down, left, down));
    rig.button.mouseDrag (mouseEvent (rig.button, down.translated (8.0f, 0.0f), left, down, true));
    // The cursor still shows dragging even though no file will be handed over.
    EXPECT_TRUE (rig.button.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    rig.button.mouseUp (mouseEvent (rig.button, down.translated (8.0f, 0.0f), 0, down, true));
    // Still 1: the empty file was requested, which brings fileRequests to 2, but it was never
    // passed to startExternalDrag.
    EXPECT_EQ (rig.dragged.size(), 1);
    EXPECT_EQ (rig.fileRequests, 2);
    EXPECT_EQ (rig.menusOpened, 0);
    EXPECT_TRUE (rig.button.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST (ExportButton, MenuOffersAudioOnlyWithASynthAndPassesChoicesOn)
{
    const std::vector<MenuEntry> withoutSynth { { 1, "Export MIDI (.mid)", true },
                                                { 2, "Export MPE MIDI (.mpe)", true },
                                                { 3, "Export Audio (.wav) - load a synth first", false },
                                                { 4, "Drag to DAW...", true } };
    // Without a synth, item 3 stays in the menu but is disabled and carries a hint in its text;
    // createExportMenu is static and needs no button.
    EXPECT_EQ (entries (MidiDragButton::createExportMenu (false)), withoutSynth);

    auto withSynth = withoutSynth;
    withSynth[2] = { 3, "Export Audio (.wav)", true };
    EXPECT_EQ (entries (MidiDragButton::createExportMenu (true)), withSynth);

    ExportRig rig;
    // Id 0, which a menu returns when dismissed without a choice, is not passed on; ids 1 to 3
    // reach onExport in order.
    for (int id : { 0, 1, 2, 3 })
        rig.button.exportMenuResult (id);
    EXPECT_EQ (rig.exported, juce::Array<int> ({ 1, 2, 3 }));

    if (hasDisplay())
    {
        // The drag hint is an information box, not an export.
        rig.button.exportMenuResult (4);
        EXPECT_EQ (rig.exported.size(), 3);
        EXPECT_GT (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        // The information box is cancelled and the loop is pumped so the box is gone before the
        // rig is destroyed.
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        runMessageLoop (20);
    }
}

TEST (ExportButton, OneMenuPerPress)
{
    if (! hasDisplay())
        GTEST_SKIP() << "the export menu needs a display (the test command provides Xvfb)";

    ExportRig rig;
    const juce::Point<float> at (20.0f, 12.0f);
    rig.button.mouseDown (mouseEvent (rig.button, at, left, at));
    rig.button.mouseUp (mouseEvent (rig.button, at, 0, at));
    // A second release without a new press must not open another menu.
    rig.button.mouseUp (mouseEvent (rig.button, at, 0, at));
    EXPECT_EQ (rig.menusOpened, 1);

    juce::PopupMenu::dismissAllActiveMenus();
    // After the first menu is dismissed, a fresh press and release open the menu again.
    rig.button.mouseDown (mouseEvent (rig.button, at, left, at));
    rig.button.mouseUp (mouseEvent (rig.button, at, 0, at));
    EXPECT_EQ (rig.menusOpened, 2);
}

//==============================================================================
TEST (TopBarPainter, BodyLightensWhenHoveredAndSinksWhenPressed)
{
    // From the cases below, the first two colours are the body's top and bottom and the third is
    // the lip.
    const TopBarPalette palette { juce::Colour (0xff2a3548), juce::Colour (0xff1e293b), juce::Colour (0xff0f1729),
                                  juce::Colour (0xff334155), juce::Colour (0xff475569), juce::Colour (0xffe2e8f0),
                                  juce::Colour (0xffffffff) };

    struct Case
    {
        bool hovered, pressed;
        juce::Colour top, bottom; // hovered: 255 - (255 - c) * 0.9259259 per channel, truncated
        // The pressed body starts 2 pixels lower, at 3 instead of 1.
        float bodyTop;
    };

    const Case cases[] = {
        { false, false, juce::Colour (0xff2a3548), juce::Colour (0xff1e293b), 1.0f },
        { true, false, juce::Colour (0xff394355), juce::Colour (0xff2e3849), 1.0f },
        { false, true, juce::Colour (0xff2a3548), juce::Colour (0xff1e293b), 3.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("hovered ") + (c.hovered ? "yes" : "no") + ", pressed " + (c.pressed ? "yes" : "no"));
        // The image is cleared to transparent, so any pixel left unpainted has alpha 0.
        juce::Image image (juce::Image::ARGB, 48, 24, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            // The body is 19 rows tall from its top, so an unpressed button spans rows 1 to 19 of
            // body and then rows 20 to 22 of lip.
            drawTopBarButton (g, { 1.0f, 1.0f, 46.0f, 22.0f }, palette, c.hovered, c.pressed, "FILE", 4.0f);
        }

        // The body's vertical gradient, left of the caption.
        for (int y : { 6, 10, 14 })
            EXPECT_TRUE (colourNear (image.getPixelAt (4, y), gradientAt (c.top, c.bottom, c.bodyTop, c.bodyTop + 19.0f, (float) y + 0.5f), 3))
                << "y " << y;

        if (c.pressed)
        {
            // The body sinks 2 pixels onto a 1-pixel lip: its old first row is empty.
            EXPECT_EQ (image.getPixelAt (24, 1).getAlpha(), 0);
        }
        else
        {
            // A 3-pixel lip under the body.
            EXPECT_EQ (image.getPixelAt (24, 21), juce::Colour (0xff0f1729));
            EXPECT_EQ (image.getPixelAt (24, 22), juce::Colour (0xff0f1729));
        }
    }
}

TEST (TopBarPainting, ButtonsAtTheirPlacesInTheirColours)
{
    // Theme 0 fixes the bar colour that the lit bodies are blended over.
    ThemeManager::get().setCurrentIndex (0);
    QuaverlyAudioProcessor processor;
    QuaverlyAudioProcessorEditor editor (processor);
    const auto bar = juce::Colour (ThemeManager::get().colour (0));

    auto image = snapshot (editor);

    // Lips under EXPORT (x 768), FILE (x 838) and the synth tab (x 890): rows 21 and 22 of each.
    for (auto [x, lip] : { std::pair<int, juce::uint32> { 801, 0xff0f1729 }, { 862, 0xff0f1729 }, { 940, 0xff2c864d } })
        for (int y : { 29, 30 })
            EXPECT_EQ (image.getPixelAt (x, y), juce::Colour (lip)) << x << ", " << y;

    // Record (x 466) and play (x 438), off: slate bodies, a red dot and a green triangle.
    EXPECT_EQ (image.getPixelAt (469, 20), juce::Colour (0xff1e293b));
    EXPECT_EQ (image.getPixelAt (478, 20), juce::Colour (0xffef4444));
    EXPECT_EQ (image.getPixelAt (441, 20), juce::Colour (0xff1e293b));
    EXPECT_EQ (image.getPixelAt (450, 20), juce::Colour (0xff22c55e));

    // Lit: red and green bodies (alpha byte 217 over the bar), a white dot and a white pause sign.
    editor.getRecordButton().armed = true;
    editor.getPlayButton().playing = true;
    image = snapshot (editor);
    // An alpha byte of 217 is 0.85 of 255, rounded.
    EXPECT_TRUE (colourNear (image.getPixelAt (469, 20), bar.overlaidWith (juce::Colour (0x00dc2626).withAlpha ((juce::uint8) 217)), 1));
    EXPECT_EQ (image.getPixelAt (478, 20), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (445, 20), juce::Colours::white);
    EXPECT_TRUE (colourNear (image.getPixelAt (450, 20), bar.overlaidWith (juce::Colour (0x0022c55e).withAlpha ((juce::uint8) 217)), 1));

    // Follow (x 494): the lip in the mode colour times 0.625, the body a gradient from the mode colour.
    struct FollowCase
    {
        int mode;
        juce::uint32 lip, top, bottom;
    };
    // The lip is the mode colour times 0.625 and the body's bottom is about 0.8 of its top. For
    // mode 1, red gives 0x22 = 34 and 34 * 0.625 = 21.25, which truncates to 0x15, while green
    // gives 197 * 0.625 = 123.1, which truncates to 0x7b. Mode 7 falls back to the off colours of
    // mode 0.
    const FollowCase follow[] = {
        { 0, 0xff0f1729, 0xff2a3548, 0xff1e293b },
        { 1, 0xff157b3a, 0xff22c55e, 0xff1b9d4b },
        { 2, 0xff6f429f, 0xffb36bff, 0xff8f55cc },
        { 3, 0xff996206, 0xfff59e0b, 0xffc47e08 },
        { 7, 0xff0f1729, 0xff2a3548, 0xff1e293b },
    };

    for (const auto& c : follow)
    {
        editor.getFollowButton().mode = c.mode;
        image = snapshot (editor);
        EXPECT_EQ (image.getPixelAt (528, 30), juce::Colour (c.lip)) << "mode " << c.mode;
        // Window y 16 is button row 8, and 8.5 samples the centre of that row within the gradient
        // from 1 to 21.
        EXPECT_TRUE (colourNear (image.getPixelAt (497, 16), gradientAt (juce::Colour (c.top), juce::Colour (c.bottom), 1.0f, 21.0f, 8.5f), 3))
            << "mode " << c.mode;
    }
}

//==============================================================================
TEST (StatusBarPainting, BackgroundIconAndTextColumn)
{
    QuaverlyAudioProcessorEditor::StatusBar bar;
    bar.setSize (300, 22);

    // Nothing to show: nothing painted.
    EXPECT_EQ (snapshot (bar).getPixelAt (4, 11).getAlpha(), 0);

    // Returns the first column at or after from that holds any pixel differing from the background
    // at (3, 11) by more than 8, or -1 when there is none.
    auto firstInkColumn = [] (const juce::Image& image, int from)
    {
        const auto background = image.getPixelAt (3, 11);
        for (int x = from; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (! near (image.getPixelAt (x, y), background, 8))
                    return x;
        return -1;
    };

    // Text only: from x 8, over 0x1e293b at 0.85 alpha.
    bar.setTexts ({}, "WWWW", {});
    // setTexts with new text resets the fade to fully opaque.
    EXPECT_FLOAT_EQ (bar.alpha, 1.0f);
    auto image = snapshot (bar);
    // The alpha byte 0xd9 = 217 is the 0.85 background opacity.
    EXPECT_TRUE (colourNear (image.getPixelAt (3, 11), juce::Colour (0xd91e293b)));
    const int textStart = firstInkColumn (image, 4);
    EXPECT_GE (textStart, 8);
    EXPECT_LE (textStart, 10);

    // An icon stretched into (6, 3, 16, 16) and the text from x 26.
    juce::Image icon (juce::Image::ARGB, 4, 4, true);
    icon.clear (icon.getBounds(), juce::Colours::red);
    bar.setTexts ({}, "WWWW", icon);
    image = snapshot (bar);
    // (7, 4) and (20, 17) lie just inside opposite corners of the 16 x 16 box that spans 6 to 21
    // and 3 to 18.
    EXPECT_EQ (image.getPixelAt (7, 4), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (20, 17), juce::Colours::red);
    EXPECT_TRUE (colourNear (image.getPixelAt (23, 11), juce::Colour (0xd91e293b)));
    const int iconTextStart = firstInkColumn (image, 23);
    EXPECT_GE (iconTextStart, 26);
    EXPECT_LE (iconTextStart, 28);

    // Half faded: everything at half opacity.
    bar.alpha = 0.5f;
    image = snapshot (bar);
    // The background is at 0.5 * 0.85 = 0.425, and 0.425 * 255 is about 108.
    EXPECT_NEAR (image.getPixelAt (3, 11).getAlpha(), 108, 2);
    // 1 - (1 - 0.5) * (1 - 0.425) = 0.7125, and 0.7125 * 255 is about 182.
    EXPECT_NEAR (image.getPixelAt (12, 10).getAlpha(), 182, 3); // the icon at 0.5 over the background at 0.425

    bar.alpha = 0.0f;
    EXPECT_EQ (snapshot (bar).getPixelAt (3, 11).getAlpha(), 0);
}

TEST (StatusBar, SameTextsKeepAFadeRunning)
{
    QuaverlyAudioProcessorEditor::StatusBar bar;
    juce::Image icon (juce::Image::ARGB, 4, 4, true);

    bar.setTexts ({}, "Hint", icon);
    EXPECT_FLOAT_EQ (bar.alpha, 1.0f);

    // The same text and the very same icon: the fade goes on.
    bar.alpha = 0.4f;
    // The text is built by concatenation, so the match is on value; the icon has to be the same
    // image object.
    bar.setTexts ({}, juce::String ("Hi") + "nt", icon);
    EXPECT_FLOAT_EQ (bar.alpha, 0.4f);

    // An equal-looking but different icon, another text or an empty target: shown afresh.
    bar.setTexts ({}, "Hint", juce::Image (juce::Image::ARGB, 4, 4, true));
    EXPECT_FLOAT_EQ (bar.alpha, 1.0f);
    bar.alpha = 0.4f;
    bar.setTexts ({}, "Other", {});
    EXPECT_FLOAT_EQ (bar.alpha, 1.0f);
    EXPECT_EQ (bar.shownText, "Other");
    EXPECT_EQ (bar.targetText, "Other");
}

// The caption shrinks (not below 8) until it fits its button: a synth's
// name shows whole in the tab instead of ending in "...".
TEST (TopBarPainter, CaptionShrinksToFitDownToAFloor)
{
    struct Case
    {
        const char* caption;
        float width;
        bool shrinks;
    };

    const Case cases[] = {
        { "FILE", 46.0f, false },
        { "Piano Roll", 98.0f, false },
        { "QuaverlyTestSynth", 98.0f, true },
        { "A Synth With A Name Far Too Long For Any Tab", 98.0f, true },
    };

    for (const auto& c : cases)
    {
        // Cases that do not shrink keep height 11; shrunk ones fall below 11 but never below 8.
        const auto font = topBarCaptionFont (c.caption, c.width);
        EXPECT_TRUE (font.isBold()) << c.caption;
        EXPECT_GE (font.getHeight(), 8.0f) << c.caption;
        EXPECT_EQ (font.getHeight() < 11.0f, c.shrinks) << c.caption;

        // At the floor the caption may still be too wide, so the width is only checked above 8.
        if (font.getHeight() > 8.0f)
        {
            // The caption must leave 6 pixels of margin, so with a width of 98 it can be at most
            // 92 wide.
            EXPECT_LE (font.getStringWidthFloat (c.caption), c.width - 6.0f) << c.caption;
        }
    }

    // The test synth's name fits at a size still above the floor.
    EXPECT_GT (topBarCaptionFont ("QuaverlyTestSynth", 98.0f).getHeight(), 8.0f);
}

// A synth missing here keeps " (missing)" in the tab however long its name:
// the name is what is cut short. Captions that fit, or have no such ending,
// are drawn as they are (a caption too long for that is cut by the drawing).
TEST (TopBarPainter, AParenthesisedEndingStaysWhole)
{
    struct Case
    {
        const char* caption;
        bool cut;
    };

    const Case cases[] = {
        { "Piano Roll", false },
        { "Gone (missing)", false },
        { "A Synth With A Name Far Too Long For Any Tab", false },
        { "QuaverlyTestSynth (missing)", true },
        { "A Synth With A Name Far Too Long For Any Tab (missing)", true },
    };

    for (const auto& c : cases)
    {
        const juce::String caption (c.caption);
        // A caption that fits, or that has no " (missing)" ending, comes back unchanged.
        const auto drawn = topBarCaption (caption, 98.0f);

        if (! c.cut)
        {
            EXPECT_EQ (drawn, caption);
            continue;
        }

        EXPECT_TRUE (drawn.endsWith ("... (missing)")) << drawn;
        const auto head = drawn.upToFirstOccurrenceOf ("...", false, false);
        // At least 6 characters of the original name must survive before the "...".
        EXPECT_GE (head.length(), 6) << drawn;
        EXPECT_TRUE (caption.startsWith (head)) << drawn;
        // 92 is the 98-pixel width minus the 6-pixel margin.
        EXPECT_LE (topBarCaptionFont (drawn, 98.0f).getStringWidthFloat (drawn), 92.0f) << drawn;
    }
}
