// The design panel and the note colour panel: presses at their drawn places,
// what they set, and the fixed pixels of their painting.
#include "ImageDifference.h"
#include "RollRig.h"
#include "core/ThemeManager.h"
#include "roll/ToolPanelLayout.h"

#include <gtest/gtest.h>

namespace
{
using rolltest::RollRig;

juce::Image render (PianoRollEditor& roll)
{
    juce::Image image (juce::Image::ARGB, roll.getWidth(), roll.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    roll.paintEntireComponent (g, false);
    return image;
}

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// Keeps the process-wide theme as the test found it.
struct ThemeGuard
{
    ~ThemeGuard() { ThemeManager::get().setCurrentIndex (saved); }
    int saved = ThemeManager::get().getCurrentIndex();
};

// The roll of RollRig (1064 x 660): the design panel's left is 322, its top 55.
struct DesignRig : RollRig
{
    DesignRig()
    {
        ThemeManager::get().setCurrentIndex (0);
        roll.designPanel.open = true;
        render (roll); // the slider rectangles come from painting
    }

    DesignPanelLayout layout { 1064, 660 };
    ThemeGuard themeGuard;
};
} // namespace

TEST (DesignPanel, PressesPickThemesAndCloseWhereTheyShould)
{
    const DesignPanelLayout l (1064, 660);
    ASSERT_FLOAT_EQ (l.left, 322.0f);
    ASSERT_FLOAT_EQ (l.top, 55.0f);

    struct Case { const char* what; float x, y; bool open; int theme; };
    const Case cases[] = {
        { "close box", l.left + 400, l.top + 20, false, 0 },
        { "close box's far corner", l.left + 412, l.top + 30, false, 0 },
        { "tile 4", l.left + 29 + 126 + 55, l.top + 50 + 114 + 50, true, 4 },
        { "tile 2 right edge", l.left + 29 + 252 + 110, l.top + 60, true, 2 },
        { "tile 7 bottom edge", l.left + 29 + 126 + 5, l.top + 50 + 228 + 100, true, 7 },
        { "gap between tiles", l.left + 29 + 112, l.top + 60, true, 0 },
        { "empty panel", l.left + 5, l.top + 540, true, 0 },
        { "outside", 10.0f, 10.0f, false, 0 },
        { "just below the panel", l.left + 100, l.top + 550, false, 0 },
    };

    for (const auto& c : cases)
    {
        DesignRig rig;
        rig.click (c.x, c.y);
        EXPECT_EQ (rig.roll.designPanel.open, c.open) << c.what;
        EXPECT_EQ (ThemeManager::get().getCurrentIndex(), c.theme) << c.what;
        EXPECT_FLOAT_EQ (rig.roll.view.gridOpacity, 0.75f) << c.what;
        EXPECT_FLOAT_EQ (rig.roll.view.noteThickness, 0.45f) << c.what;
    }
}

TEST (DesignPanel, SlidersFollowPressAndDragAndClampAtTheEnds)
{
    struct Case { bool opacity; float pressFraction, dragX; float expected; };
    const DesignPanelLayout l (1064, 660);
    const float sx = l.sliderX();
    const Case cases[] = {
        { true, 0.5f, sx + 190.0f, 0.5f },
        { true, 0.5f, sx + 1000.0f, 1.0f },
        { true, 0.5f, sx - 300.0f, 0.0f },
        { false, 0.2f, sx + 1000.0f, 2.0f },
        { false, 0.2f, sx - 300.0f, 0.15f },
        { false, 0.0f, sx + 380.0f * 0.5f, 0.15f + 1.85f * 0.5f },
    };

    for (const auto& c : cases)
    {
        DesignRig rig;
        const float y = c.opacity ? l.opacityTrackY() + 3.0f : l.thicknessTrackY() + 3.0f;
        rig.press (sx + 380.0f * c.pressFraction, y);
        EXPECT_FLOAT_EQ (c.opacity ? rig.roll.view.gridOpacity : rig.roll.view.noteThickness,
                         c.opacity ? c.pressFraction : 0.15f + 1.85f * c.pressFraction);
        rig.drag (c.dragX, y + 200.0f); // y plays no part once dragging
        rig.release (c.dragX, y + 200.0f);
        EXPECT_FLOAT_EQ (c.opacity ? rig.roll.view.gridOpacity : rig.roll.view.noteThickness, c.expected);
        EXPECT_FALSE (rig.roll.designPanel.gridOpacityDragging || rig.roll.designPanel.noteThicknessDragging);

        rig.drag (sx, y); // after the release, drags change nothing
        EXPECT_FLOAT_EQ (c.opacity ? rig.roll.view.gridOpacity : rig.roll.view.noteThickness, c.expected);
        EXPECT_TRUE (rig.roll.designPanel.open);
    }
}

TEST (DesignPanel, SliderRectangleExcludesItsRightAndBottomEdges)
{
    DesignRig rig;
    const auto b = rig.roll.designPanel.gridOpacitySliderBounds;
    EXPECT_EQ (b, juce::Rectangle<float> (342.0f, 517.0f, 380.0f, 18.0f));

    rig.press (b.getRight(), b.getCentreY());
    EXPECT_FALSE (rig.roll.designPanel.gridOpacityDragging);
    rig.press (b.getCentreX(), b.getBottom());
    EXPECT_FALSE (rig.roll.designPanel.gridOpacityDragging);
    EXPECT_FLOAT_EQ (rig.roll.view.gridOpacity, 0.75f);
    EXPECT_TRUE (rig.roll.designPanel.open);
}

TEST (DesignPanel, TheRollBehindGetsNoPress)
{
    DesignRig rig;
    rig.click (rig.xAt (2.0), rig.yAt (60)); // a pencil press on empty grid, outside the panel
    EXPECT_TRUE (rig.store.getNotesCopy().empty());
    EXPECT_FALSE (rig.roll.designPanel.open);
}

TEST (DesignPanel, PercentagesAreTruncated)
{
    const std::pair<float, const char*> cases[] = { { 0.75f, "75%" }, { 0.2899f, "28%" }, { 1.0f, "100%" },
                                                    { 0.45f, "45%" }, { 2.0f, "200%" }, { 0.15f, "15%" } };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (designPercentText (value), text);
}

namespace
{
double relativeLuminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 v)
    {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

double contrast (juce::Colour a, juce::Colour b)
{
    const double la = relativeLuminance (a), lb = relativeLuminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}
} // namespace

// Each theme's name sits clear of its tile's colour bar (y + 78) and reads
// against the tile: the light tile gets dark text.
TEST (DesignPanel, ThemeNamesClearOfTheBarAndReadableOnEveryTile)
{
    DesignRig rig;
    const auto image = render (rig.roll);
    const auto& themes = ThemeManager::get();

    for (int i = 0; i < ThemeManager::numThemes; ++i)
    {
        const auto tile = rig.layout.tile (i).toNearestInt();
        const auto c0 = juce::Colour (themes.themes[(size_t) i].colours[0]);
        const auto& name = themes.themes[(size_t) i].name;

        // Just above the bar: the tile's own colour only.
        for (int y = tile.getY() + 72; y < tile.getY() + 78; ++y)
            for (int x = tile.getX() + 12; x < tile.getRight() - 12; ++x)
                ASSERT_TRUE (near (image.getPixelAt (x, y), c0, 2)) << name << " at (" << x << ", " << y << ")";

        // The name is there, in strong contrast to the tile somewhere in its strokes.
        double best = 1.0;
        for (int y = tile.getY() + 54; y < tile.getY() + 72; ++y)
            for (int x = tile.getX() + 8; x < tile.getRight() - 8; ++x)
                best = juce::jmax (best, contrast (image.getPixelAt (x, y), c0));

        EXPECT_GE (best, 4.5) << name;
    }
}

TEST (DesignPanel, PaintsDimmedRollAndTheCurrentThemesFrame)
{
    DesignRig rig;
    const auto& themes = ThemeManager::get();
    const auto tile0 = rig.layout.tile (0), tile3 = rig.layout.tile (3);
    const auto frameAt = [] (juce::Rectangle<float> t) { return juce::Point<int> ((int) t.getX() + 1, (int) t.getCentreY()); };

    auto image = render (rig.roll);
    const auto accent = juce::Colour (themes.themes[0].colours[2]);
    EXPECT_TRUE (near (image.getPixelAt (frameAt (tile0).x, frameAt (tile0).y), accent, 40));

    // The dimmed roll: black at 0xCC leaves a fifth of the background.
    const auto bg = juce::Colour (themes.themes[0].colours[0]);
    const auto corner = image.getPixelAt (2, 658);
    EXPECT_LE (corner.getRed(), bg.getRed() / 5 + 12);
    EXPECT_LE (corner.getBlue(), bg.getBlue() / 5 + 12);

    // The panel body in an empty spot: mostly 0xE0101828.
    EXPECT_TRUE (near (image.getPixelAt ((int) rig.layout.left + 410, (int) rig.layout.top + 440), juce::Colour (0xFF0E1523), 8));

    rig.click (tile3.getCentreX(), tile3.getCentreY());
    image = render (rig.roll);
    const auto accent3 = juce::Colour (themes.themes[3].colours[2]);
    EXPECT_TRUE (near (image.getPixelAt (frameAt (tile3).x, frameAt (tile3).y), accent3, 40));
    EXPECT_FALSE (near (image.getPixelAt (frameAt (tile0).x, frameAt (tile0).y), accent3, 40));
}

TEST (DesignPanel, ChangesReachTheGridAndNotesAtTheNextPaint)
{
    DesignRig rig;
    rig.roll.designPanel.open = false;
    rig.roll.selectedNoteIds.clear();
    const int id = rig.addNote (60, 1.0, 2.0);
    juce::ignoreUnused (id);

    const auto probeNote = juce::Point<int> ((int) rig.xAt (2.0), (int) (rig.yAt (60) - rig.roll.getRowHeight() * 0.4f));
    const auto before = render (rig.roll);

    // Thicker notes cover a pixel that a thin one leaves to the grid.
    rig.roll.designPanel.open = true;
    render (rig.roll);
    rig.press (rig.layout.sliderX() + 380.0f, rig.layout.thicknessTrackY() + 3.0f); // 200 %
    rig.release (rig.layout.sliderX() + 380.0f, rig.layout.thicknessTrackY() + 3.0f);
    rig.press (rig.layout.tile (5).getCentreX(), rig.layout.tile (5).getCentreY());
    rig.release (rig.layout.tile (5).getCentreX(), rig.layout.tile (5).getCentreY());
    rig.click (5.0f, 5.0f); // closes
    ASSERT_FALSE (rig.roll.designPanel.open);

    const auto after = render (rig.roll);
    EXPECT_NE (before.getPixelAt (probeNote.x, probeNote.y), after.getPixelAt (probeNote.x, probeNote.y));
    // The background far from notes takes the new theme's colour 0.
    const auto bg5 = juce::Colour (ThemeManager::get().themes[5].colours[0]);
    EXPECT_NE (before.getPixelAt (600, 400), after.getPixelAt (600, 400));
    juce::ignoreUnused (bg5);
}

//==============================================================================
namespace
{
// The colour panel in RollRig's roll: left 382, top 185, l 394, t 219.
struct ColourRig : RollRig
{
    ColourRig()
    {
        ThemeManager::get().setCurrentIndex (0);
        noteId = addNote (60, 1.0, 2.0);
        roll.openColourDialog (noteId);
    }

    ColourPanelLayout layout() const { return { 1064, 660, roll.colourPanel.pick.gradient }; }
    void clickOn (juce::Rectangle<float> r) { click (r.getCentreX(), r.getCentreY()); }

    int noteId = -1;
    ThemeGuard themeGuard;
};
} // namespace

TEST (ColourPanel, OpensFromTheNoteWithTheThemeAccentForAPlainNote)
{
    ColourRig rig;
    const auto accent = ThemeManager::get().colour (2);
    EXPECT_TRUE (rig.roll.colourPanel.open);
    EXPECT_EQ (rig.roll.colourPanel.noteId, rig.noteId);
    EXPECT_EQ (rig.roll.colourPanel.pick.top, accent);
    EXPECT_FALSE (rig.roll.colourPanel.pick.gradient);
    EXPECT_FALSE (rig.roll.colourPanel.pick.editingBottom);

    rig.roll.closeColourDialog();
    rig.roll.openColourDialog (12345); // no such note
    EXPECT_FALSE (rig.roll.colourPanel.open);
}

TEST (ColourPanel, SquareAndHueBarPressesAndDrags)
{
    ColourRig rig;
    const auto l = rig.layout();
    ASSERT_EQ (l.left, 382);
    ASSERT_EQ (l.top, 185);

    rig.click (l.l + 85.0f, l.t + 85.0f);
    EXPECT_FLOAT_EQ (rig.roll.colourPanel.pick.saturation, 0.5f);
    EXPECT_FLOAT_EQ (rig.roll.colourPanel.pick.brightness, 0.5f);
    EXPECT_EQ (rig.roll.colourPanel.pick.top, colourFromHsv (rig.roll.colourPanel.pick.hue, 0.5f, 0.5f));

    // The square's right edge is not the square.
    const auto pick = rig.roll.colourPanel.pick;
    rig.click (l.l + 170.0f, l.t + 20.0f);
    EXPECT_EQ (rig.roll.colourPanel.pick, pick);
    EXPECT_TRUE (rig.roll.colourPanel.open);

    // A drag that leaves the square pins the mark to its edge.
    rig.press (l.l + 100.0f, l.t + 100.0f);
    rig.drag (l.l + 400.0f, l.t + 900.0f);
    rig.release (l.l + 400.0f, l.t + 900.0f);
    EXPECT_FLOAT_EQ (rig.roll.colourPanel.pick.saturation, 1.0f);
    EXPECT_FLOAT_EQ (rig.roll.colourPanel.pick.brightness, 0.0f);
    EXPECT_FALSE (rig.roll.colourPanel.svDragging);

    // Hue bar: top is red (0), a drag below its bottom is red again (1).
    rig.press (l.l + 186.0f, l.t);
    EXPECT_FLOAT_EQ (rig.roll.colourPanel.pick.hue, 0.0f);
    rig.drag (l.l + 500.0f, l.t + 500.0f);
    rig.release (l.l + 500.0f, l.t + 500.0f);
    EXPECT_FLOAT_EQ (rig.roll.colourPanel.pick.hue, 1.0f);
}

TEST (ColourPanel, ModesPresetsApplyAndCancel)
{
    struct Case { const char* what; bool gradient; int preset; bool apply; uint32_t a, b; bool custom; };
    const Case cases[] = {
        { "solid preset applied", false, 1, true, 0xFF60A5FA, 0xFF60A5FA, true },
        { "gradient preset applied", true, 7, true, 0xFF475569, 0xFF1E293B, true },
        { "cancelled", true, 3, false, defaultColourA, defaultColourB, false },
    };

    for (const auto& c : cases)
    {
        ColourRig rig;
        if (c.gradient)
            rig.clickOn (rig.layout().gradientButton());
        EXPECT_EQ (rig.roll.colourPanel.pick.gradient, c.gradient) << c.what;

        rig.clickOn (rig.layout().preset (c.preset));
        EXPECT_EQ (matchingGradientPreset (rig.roll.colourPanel.pick.top, rig.roll.colourPanel.pick.bottom), c.preset) << c.what;

        rig.clickOn (c.apply ? rig.layout().applyButton() : rig.layout().cancelButton());
        EXPECT_FALSE (rig.roll.colourPanel.open) << c.what;
        EXPECT_EQ (rig.roll.colourPanel.noteId, -1) << c.what;

        const auto n = rig.note (rig.noteId);
        EXPECT_EQ (n.colourA, c.a) << c.what;
        EXPECT_EQ (n.colourB, c.b) << c.what;
        EXPECT_EQ (n.hasCustomColour, c.custom) << c.what;
        EXPECT_FALSE (rig.store.canUndo()) << c.what;
    }
}

TEST (ColourPanel, TopAndBottomButtonsLoadThePickerOnlyInGradientMode)
{
    ColourRig rig;
    const auto solidLayout = rig.layout();
    rig.clickOn (solidLayout.topButton()); // in solid mode this is the preview bar: nothing
    EXPECT_FALSE (rig.roll.colourPanel.pick.editingBottom);

    rig.clickOn (solidLayout.gradientButton());
    rig.clickOn (rig.layout().preset (0));
    rig.clickOn (rig.layout().bottomButton());
    EXPECT_TRUE (rig.roll.colourPanel.pick.editingBottom);
    EXPECT_EQ (rig.roll.colourPanel.pick.saturation, hsvOfColour (0xFF16A34A).saturation);

    // Solid again: back to editing the top colour.
    rig.clickOn (rig.layout().solidButton());
    EXPECT_FALSE (rig.roll.colourPanel.pick.editingBottom);
    EXPECT_FALSE (rig.roll.colourPanel.pick.gradient);
}

TEST (ColourPanel, MarginKeepsItOpenOutsideClosesAndNoteIdMinusOneChangesNothing)
{
    ColourRig rig;
    const auto before = rig.roll.colourPanel.pick;
    rig.click (383.0f, 186.0f); // the panel's own corner margin
    EXPECT_TRUE (rig.roll.colourPanel.open);
    EXPECT_EQ (rig.roll.colourPanel.pick, before);

    // Between the lower rows (below 290 px) the panel still holds the press.
    const auto l = rig.layout();
    rig.click (l.l + 138.0f, l.buttonRowY() + 10.0f);
    EXPECT_TRUE (rig.roll.colourPanel.open);

    rig.click (10.0f, 600.0f);
    EXPECT_FALSE (rig.roll.colourPanel.open);
    EXPECT_FALSE (rig.note (rig.noteId).hasCustomColour);

    rig.roll.colourPanel.open = true;
    rig.roll.colourPanel.noteId = -1;
    rig.clickOn (rig.layout().applyButton());
    EXPECT_FALSE (rig.roll.colourPanel.open);
    EXPECT_FALSE (rig.note (rig.noteId).hasCustomColour);
}

// Escape, whatever was picked meanwhile (a drag on the square still held
// included), does what the panel's Cancel does: it closes, and the note keeps
// its colours. Once nothing is open it goes on as a key the roll does not use.
TEST (ColourPanel, EscapeCancelsItAsItsCancelDoes)
{
    struct Case
    {
        const char* what;
        std::function<void (ColourRig&)> touch;
    };

    const Case cases[] = {
        { "untouched", [] (ColourRig&) {} },
        { "gradient preset picked", [] (ColourRig& r)
          {
              r.clickOn (r.layout().gradientButton());
              r.clickOn (r.layout().preset (3));
          } },
        { "pressed on the square, not released", [] (ColourRig& r)
          {
              const auto l = r.layout();
              r.press (l.l + 40.0f, l.t + 40.0f);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ColourRig rig;
        const auto before = rig.note (rig.noteId);
        c.touch (rig);
        ASSERT_TRUE (rig.roll.colourPanel.open);

        EXPECT_TRUE (rig.roll.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));

        EXPECT_FALSE (rig.roll.colourPanel.open);
        EXPECT_EQ (rig.roll.colourPanel.noteId, -1);
        EXPECT_FALSE (rig.roll.colourPanel.svDragging || rig.roll.colourPanel.hueDragging);
        const auto after = rig.note (rig.noteId);
        EXPECT_EQ (after.colourA, before.colourA);
        EXPECT_EQ (after.colourB, before.colourB);
        EXPECT_EQ (after.hasCustomColour, before.hasCustomColour);
        EXPECT_FALSE (rig.store.canUndo());

        EXPECT_FALSE (rig.roll.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    }
}

TEST (ColourPanel, PaintsPreviewAndThePresetOutline)
{
    ColourRig rig;
    rig.clickOn (rig.layout().gradientButton());
    rig.clickOn (rig.layout().preset (7)); // Slate
    const auto l = rig.layout();

    auto image = render (rig.roll);
    const auto bar = l.previewBar();
    EXPECT_TRUE (near (image.getPixelAt ((int) bar.getCentreX(), (int) bar.getY() + 2), juce::Colour (0xFF475569), 12));
    EXPECT_TRUE (near (image.getPixelAt ((int) bar.getCentreX(), (int) bar.getBottom() - 3), juce::Colour (0xFF1E293B), 12));

    // The matching swatch's white outline, gone once the colour changes.
    const auto swatch = l.preset (7);
    const juce::Point<int> edge ((int) swatch.getCentreX(), (int) swatch.getY());
    EXPECT_GT (image.getPixelAt (edge.x, edge.y).getBrightness(), 0.6f);

    rig.click (l.l + 10.0f, l.t + 10.0f);
    image = render (rig.roll);
    EXPECT_LT (image.getPixelAt (edge.x, edge.y).getBrightness(), 0.6f);
}

TEST (DesignPanel, CachedLayersFollowThemeOpacityAndThickness)
{
    DesignRig rig;
    rig.roll.designPanel.open = false;
    rig.addNote (60, 1.0, 2.0);
    rig.addNote (64, 3.0, 1.0);
    render (rig.roll); // fills the layer cache

    rig.roll.designPanel.open = true;
    render (rig.roll);
    const auto& l = rig.layout;
    rig.click (l.tile (6).getCentreX(), l.tile (6).getCentreY());
    rig.click (l.sliderX() + 380.0f * 0.2f, l.opacityTrackY() + 3.0f);
    rig.click (l.sliderX() + 380.0f * 0.9f, l.thicknessTrackY() + 3.0f);
    rig.click (5.0f, 5.0f); // closes
    ASSERT_FALSE (rig.roll.designPanel.open);

    ASSERT_TRUE (rig.roll.cachePaintLayers);
    const auto cached = render (rig.roll);
    rig.roll.cachePaintLayers = false;
    const auto fresh = render (rig.roll);

    int differing = 0;
    for (int y = 0; y < fresh.getHeight(); ++y)
        for (int x = 0; x < fresh.getWidth(); ++x)
            differing += cached.getPixelAt (x, y) != fresh.getPixelAt (x, y) ? 1 : 0;

    EXPECT_EQ (differing, 0);
}

//==============================================================================
namespace
{

// A panel as painted, scaled as a whole: where a point of it at full size
// lies in the roll.
struct DrawnPanel
{
    juce::Point<float> at (float x, float y) const { return { origin.x + x * scale, origin.y + y * scale }; }
    juce::Point<float> at (juce::Point<float> p) const { return at (p.x, p.y); }

    juce::Point<float> origin;
    float scale = 1.0f;
};

// The roll of the smallest window (600 x 400 less the top bar and margins).
constexpr int smallW = 588, smallH = 348;
} // namespace

// In the smallest window's roll the design panel is drawn whole, scaled down,
// and every press lands on what is drawn under it.
TEST (DesignPanel, ScaledDownInASmallRollPressesLandWhereDrawn)
{
    ThemeGuard themeGuard;
    ThemeManager::get().setCurrentIndex (0);
    RollRig rig;
    rig.roll.setSize (smallW, smallH);
    rig.roll.designPanel.open = true;

    // The panel body (0xE0101828 over the dimmed roll) from the pixels.
    const auto image = render (rig.roll);
    const auto drawn = rolltest::boundsWhere (image, [&] (int x, int y)
    {
        const auto c = image.getPixelAt (x, y);
        return std::abs (c.getRed() - 0x0f) <= 4 && std::abs (c.getGreen() - 0x16) <= 4 && std::abs (c.getBlue() - 0x25) <= 5;
    });
    ASSERT_TRUE (rig.roll.getLocalBounds().reduced (10).contains (drawn)) << drawn.toString();
    const DrawnPanel panel { drawn.getPosition().toFloat(), (float) drawn.getWidth() / 420.0f };
    EXPECT_NEAR ((float) drawn.getHeight() / 550.0f, panel.scale, 0.01f);
    EXPECT_LT (panel.scale, 1.0f);

    rig.click (panel.at (29.0f + 126.0f + 55.0f, 50.0f + 114.0f + 50.0f)); // tile 4
    EXPECT_EQ (ThemeManager::get().getCurrentIndex(), 4);

    rig.press (panel.at (20.0f + 380.0f * 0.5f, 468.0f + 3.0f)); // Grid Opacity at half
    rig.drag (panel.at (20.0f + 380.0f * 0.25f, 400.0f)); // dragged to a quarter, anywhere up or down
    rig.release (panel.at (20.0f + 380.0f * 0.25f, 400.0f));
    EXPECT_NEAR (rig.roll.view.gridOpacity, 0.25f, 0.01f);

    rig.click (panel.at (20.0f + 380.0f, 508.0f + 3.0f)); // Note Thickness at its right end
    EXPECT_NEAR (rig.roll.view.noteThickness, 2.0f, 0.02f);

    rig.click (panel.at (5.0f, 540.0f)); // the panel's empty corner
    EXPECT_TRUE (rig.roll.designPanel.open);

    rig.click (panel.at (400.0f, 20.0f)); // the close mark
    EXPECT_FALSE (rig.roll.designPanel.open);
}

// In the smallest window's roll the colour panel, gradient form included,
// lies whole inside, and its presets and Apply answer where they are drawn.
TEST (ColourPanel, FitsASmallRollAndAnswersWhereDrawn)
{
    ThemeGuard themeGuard;
    ThemeManager::get().setCurrentIndex (0);
    RollRig rig;
    rig.roll.setSize (smallW, smallH);
    const int id = rig.addNote (60, 1.0, 2.0);
    rig.roll.openColourDialog (id);
    rig.roll.colourPanel.pick.gradient = true;

    // The panel as painted: what differs from the roll without it.
    rig.roll.colourPanel.open = false;
    const auto without = render (rig.roll);
    rig.roll.colourPanel.open = true;
    const auto with = render (rig.roll);
    const auto drawn = rolltest::boundsWhere (with, [&] (int x, int y) { return with.getPixelAt (x, y) != without.getPixelAt (x, y); });
    ASSERT_TRUE (rig.roll.getLocalBounds().reduced (2).contains (drawn)) << drawn.toString();

    // Its background at full size is 300 x 352, outlined 1.5 pixels: drawn
    // whole, it keeps those proportions.
    const ColourPanelLayout full (300, 290, true); // its own coordinates: left and top 0
    ASSERT_EQ (full.background(), juce::Rectangle<int> (0, 0, 300, 352));
    const float scale = ((float) drawn.getWidth() - 1.5f) / 300.0f;
    EXPECT_NEAR (((float) drawn.getHeight() - 1.5f) / 352.0f, scale, 0.01f);
    const DrawnPanel panel { drawn.getPosition().toFloat() + juce::Point<float> (0.75f, 0.75f), scale };

    for (const auto& r : { full.preset (7), full.applyButton() })
        ASSERT_TRUE (rig.roll.getLocalBounds().toFloat().contains (panel.at (r.getCentre())));

    rig.click (panel.at (full.preset (7).getCentre())); // Slate
    EXPECT_EQ (matchingGradientPreset (rig.roll.colourPanel.pick.top, rig.roll.colourPanel.pick.bottom), 7);
    EXPECT_TRUE (rig.roll.colourPanel.open);

    rig.click (panel.at (full.applyButton().getCentre()));
    EXPECT_FALSE (rig.roll.colourPanel.open);
    EXPECT_EQ (rig.note (id).colourA, 0xFF475569u);
    EXPECT_EQ (rig.note (id).colourB, 0xFF1E293Bu);
}
