// The synth panel: its geometry, the tier panels filled from the model, and a
// click on a listed plug-in; no window needed.
#include "tests/host/SynthTestSupport.h"
#include "host/SynthPanel.h"

#include <gtest/gtest.h>

namespace
{
using synthtest::pumpUntil;
using synthtest::mouseAt;
using juce::Rectangle;

// Paints the component and its children into a transparent software image of the component's size,
// so pixels can be checked without a window or a screen.
juce::Image snapshot (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

// Each name becomes an empty "<name>.vst3/Contents" folder under a temp root with a unique name,
// so a scan finds that many bundles; the destructor removes the whole tree.
struct TempSynths
{
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("quaverly-panel-" + juce::Uuid().toString());
    explicit TempSynths (std::initializer_list<const char*> names)
    {
        for (const auto* n : names)
            root.getChildFile (juce::String (n) + ".vst3/Contents").createDirectory();
    }
    ~TempSynths() { root.deleteRecursively(); }
};
} // namespace

TEST (SynthPanelLayout, BrowserFaceFromThePanelSize)
{
    // Across, 8 + 488 + 8 + 488 + 8 = 1000; down, the top tiers start at 50, and the lower ones
    // start at 50 + 290 + 8 = 348. The settings button ends 10 short of the right edge, and browse
    // sits 4 to its left.
    const auto b = SynthPanelLayout::browserLayout (1000, 600); // pw 488, th 298
    EXPECT_EQ (b.scan, Rectangle<int> (8, 10, 100, 28));
    EXPECT_EQ (b.browse, Rectangle<int> (854, 10, 100, 28));
    EXPECT_EQ (b.settings, Rectangle<int> (958, 10, 32, 28));
    EXPECT_EQ (b.verified, Rectangle<int> (8, 50, 488, 290));
    EXPECT_EQ (b.compatible, Rectangle<int> (504, 50, 488, 290));
    EXPECT_EQ (b.unknown, Rectangle<int> (8, 348, 488, 236));
    EXPECT_EQ (b.notCompatible, Rectangle<int> (504, 348, 488, 236));
}

TEST (SynthPanelLayout, HostedEditorPlacementRowsAndWindowGrowth)
{
    const juce::Point<int> panel (6, 46);
    // The editor is centred in the panel's width: (1000 - 400) / 2 = 300 past the panel's x of 6
    // gives 306. One wider than the panel, or of zero size, keeps the panel's own corner.
    EXPECT_EQ (SynthPanelLayout::pluginEditorBounds (panel, 1000, 400, 300), Rectangle<int> (306, 46, 400, 300));
    EXPECT_EQ (SynthPanelLayout::pluginEditorBounds (panel, 1000, 1200, 300), Rectangle<int> (6, 46, 1200, 300));
    EXPECT_EQ (SynthPanelLayout::pluginEditorBounds (panel, 1000, 0, 0), Rectangle<int> (6, 46, 0, 0));
    EXPECT_EQ (SynthPanelLayout::pluginEditorBounds (panel, 1000, 999, 10).getX(), 6); // a half-pixel margin is none

    struct Row { float y; int row; };
    // With rows of 44, y 1 and 47 fall in row 0, and 48 starts row 1; 140 and any negative y hit
    // no row and give -1.
    for (const auto& r : { Row { 1.0f, 0 }, Row { 47.0f, 0 }, Row { 48.0f, 1 }, Row { 139.0f, 2 }, Row { 140.0f, -1 }, Row { -50.0f, -1 } })
        EXPECT_EQ (SynthPanelLayout::rowAt (r.y, 44.0f, 3), r.row) << r.y;
    // Three rows of 44 give a list 142 high, and an empty list still takes 20.
    EXPECT_EQ (SynthPanelLayout::listHeight (44.0f, 3), 142);
    EXPECT_EQ (SynthPanelLayout::listHeight (44.0f, 0), 20);

    struct Fit { int ew, eh; bool changes; int w, h, maxW, maxH; };
    // For a 1000x650 window, a 1200x800 editor needs 1212x892, so 12 across and 92 down go around
    // it. The maximum stays 2000x1200 unless the editor needs more; then it is the needed size
    // plus 200. A 988x558 editor just fits, while 989 wide grows only the width, to 1001.
    const Fit fits[] = { { 1200, 800, true, 1212, 892, 2000, 1200 },
                         { 2000, 1000, true, 2012, 1092, 2212, 1292 },
                         { 300, 200, false, 1000, 650, 2000, 1200 },
                         { 988, 558, false, 1000, 650, 2000, 1200 },
                         { 989, 100, true, 1001, 650, 2000, 1200 } };
    for (const auto& f : fits)
    {
        const auto fit = SynthPanelLayout::fitWindowToEditor (1000, 650, f.ew, f.eh);
        EXPECT_EQ (fit.changes, f.changes) << f.ew << "x" << f.eh;
        EXPECT_EQ (fit.width, f.w) << f.ew << "x" << f.eh;
        EXPECT_EQ (fit.height, f.h) << f.ew << "x" << f.eh;
        if (fit.changes)
        {
            EXPECT_EQ (fit.maxWidth, f.maxW);
            EXPECT_EQ (fit.maxHeight, f.maxH);
            EXPECT_EQ (fit.minWidth, 600);
            EXPECT_EQ (fit.minHeight, 400);
        }
    }
}

TEST (SynthPanel, ScanFillsTheTierPanelsAndAClickAsksToLoad)
{
    // Five bundles are spread over the four tiers, one each except compatible, which gets two.
    TempSynths synths { "Serum", "Vital", "Diva", "Mystery", "Ozone 11" };
    auto model = createSynthBrowserModel (nullptr);
    model->getScanPaths = [&] { return juce::Array<juce::File> { synths.root }; };
    model->serviceBaseUrl = {};

    HostedPluginEditor panel;
    panel.setSize (1000, 600);
    panel.scanForSynths(); // no model yet: nothing
    EXPECT_TRUE (panel.verifiedPanel.list.entries.isEmpty());

    panel.model = model.get();
    panel.scanForSynths();

    struct Row { TierPanel* tier; int count; juce::Rectangle<int> bounds; };
    // The tier bounds match browserLayout (1000, 600), and each list's height follows its row
    // count.
    const Row rows[] = { { &panel.verifiedPanel, 1, { 8, 50, 488, 290 } },
                         { &panel.compatiblePanel, 2, { 504, 50, 488, 290 } },
                         { &panel.unknownPanel, 1, { 8, 348, 488, 236 } },
                         { &panel.notCompatiblePanel, 1, { 504, 348, 488, 236 } } };
    for (const auto& r : rows)
    {
        EXPECT_EQ (r.tier->list.entries.size(), r.count) << r.tier->title;
        EXPECT_EQ (r.tier->getBounds(), r.bounds) << r.tier->title;
        EXPECT_EQ (r.tier->list.getHeight(), SynthPanelLayout::listHeight (r.tier->list.rowHeight, r.count));
        EXPECT_EQ (r.tier->list.tierColour, r.tier->colour);
    }
    // Compatible entries are listed by name, so Diva comes before Vital.
    EXPECT_EQ (panel.compatiblePanel.list.entries[0].name, "Diva");
    EXPECT_EQ (panel.compatiblePanel.list.entries[1].name, "Vital");

    juce::Array<juce::File> chosen;
    panel.onSynthChosen = [&] (juce::File f) { chosen.add (f); };
    auto& list = panel.compatiblePanel.list; // rows of 40: the second starts at y 44
    // y 50 falls in the second row, so Vital is chosen; y 500 is below the last row and chooses
    // nothing.
    list.mouseUp (mouseAt (list, 20.0f, 50.0f));
    list.mouseUp (mouseAt (list, 20.0f, 500.0f)); // below the rows
    ASSERT_EQ (chosen.size(), 1);
    EXPECT_EQ (chosen[0], synths.root.getChildFile ("Vital.vst3"));

    // Deleted since the scan: the click does nothing.
    synths.root.getChildFile ("Diva.vst3").deleteRecursively();
    // y 10 lands in the first row, whose bundle is gone, so onSynthChosen is not called.
    list.mouseUp (mouseAt (list, 20.0f, 10.0f));
    EXPECT_EQ (chosen.size(), 1);

    // Hovering a row lights its accent bar.
    list.mouseMove (mouseAt (list, 20.0f, 50.0f));
    EXPECT_EQ (list.hoverRow, 1);
    const auto image = snapshot (list);
    // x 5 lies on the accent bar; y 64 is in the hovered second row and y 20 in the first.
    EXPECT_NE (image.getPixelAt (5, 64), image.getPixelAt (5, 20)); // hovered bar brighter than the other row's
    list.mouseExit (mouseAt (list, 0.0f, 0.0f));
    EXPECT_EQ (list.hoverRow, -1);
}

TEST (SynthPanel, BrowserFacePaintsTitleAndTierHeadings)
{
    HostedPluginEditor panel;
    panel.setSize (1000, 600);
    const auto image = snapshot (panel);
    EXPECT_EQ (image.getPixelAt (112, 4), juce::Colour (0xff0d1117));
    EXPECT_EQ (image.getPixelAt (300, 200), juce::Colour (0xff0a1018)); // inside the VERIFIED box

    // The counts are drawn even at 0, and the warning sits right of its title.
    bool red = false;
    const auto heading = snapshot (panel.unknownPanel);
    // Looks for any strongly red pixel in the unknown tier's heading band, x 100 to 399 and y 4 to
    // 19, stopping at the first one found.
    for (int x = 100; x < 400 && ! red; ++x)
        for (int y = 4; y < 20 && ! red; ++y)
            red = heading.getPixelAt (x, y).getRed() > 150 && heading.getPixelAt (x, y).getGreen() < 120;
    EXPECT_TRUE (red) << "the red warning";
}

TEST (SynthPanel, HeldEditorHidesTheBrowserAndGoesWhenDeletedElsewhere)
{
    HostedPluginEditor panel;
    panel.setSize (800, 500);

    auto* editor = new juce::Component();
    editor->setSize (300, 200);
    juce::Component::SafePointer<juce::Component> watch (editor);
    // Handing over an editor hides every browser control, even before the editor can be attached.
    panel.showPluginEditor (editor);
    EXPECT_FALSE (panel.scanButton.isVisible());
    EXPECT_FALSE (panel.unknownPanel.isVisible());
    EXPECT_FALSE (panel.isPluginEditorAttached()); // no window yet: the timer keeps trying

    // A second hand-over deletes the first editor.
    auto* second = new juce::Component();
    panel.showPluginEditor (second);
    EXPECT_EQ (watch.getComponent(), nullptr);

    // Its plug-in went away and took the editor with it: the browser comes back.
    delete second;
    EXPECT_EQ (panel.getPluginEditor(), nullptr);
    // The timer run by hand notices that the held editor is gone and brings the browser back.
    panel.timerCallback();
    EXPECT_TRUE (panel.scanButton.isVisible());

    auto* third = new juce::Component();
    watch = third;
    panel.showPluginEditor (third);
    // clearEditor deletes the editor the panel still holds and shows the browser again.
    panel.clearEditor();
    EXPECT_EQ (watch.getComponent(), nullptr);
    EXPECT_TRUE (panel.browseButton.isVisible());
}
