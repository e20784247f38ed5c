// The roll's fixed layers, checked by rendering the component in software and
// reading pixels where the layout puts them. Expected colours are built from
// the theme table with the framework's colour operations; glyphs and
// anti-aliased edges are kept out of the checked pixels.
#include "core/NoteStore.h"
#include "core/ThemeManager.h"
#include "roll/PianoRollEditor.h"
#include "ImageDifference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>

namespace
{
// 1000 x 645 at the default view: 30 pixels per beat from x 40, rows 25
// pixels high from y 20 with pitch 72 at the top, lanes panel closed.
constexpr int rollWidth = 1000, rollHeight = 645;

int rowTop (int pitch) { return 20 + (72 - pitch) * 25; }
int rowMiddle (int pitch) { return rowTop (pitch) + 12; }

juce::Colour theme (int index)
{
    return juce::Colour (ThemeManager::get().colour (index));
}

// What the software renderer leaves when a colour is drawn over an opaque pixel.
juce::Colour over (juce::Colour below, std::initializer_list<juce::Colour> layers)
{
    auto pixel = below.getPixelARGB();

    for (auto layer : layers)
        pixel.blend (layer.getPixelARGB());

    return juce::Colour (pixel);
}

bool blackKey (int pitch)
{
    const int pc = ((pitch % 12) + 12) % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

// The 4-bar block shading of a grid row.
juce::Colour blockColour (int pitch, bool oddBlock)
{
    const auto c0 = theme (0);

    if (oddBlock)
        return blackKey (pitch) ? c0.darker (0.02f) : c0.brighter (0.06f).withMultipliedSaturation (1.1f);

    return blackKey (pitch) ? c0.brighter (0.03f) : c0.brighter (0.08f);
}

juce::Colour rowLineColour (float opacity = 0.75f) { return theme (4).withMultipliedAlpha (opacity); }
juce::Colour barLineColour (float opacity = 0.75f) { return theme (4).brighter (0.35f).withMultipliedAlpha (opacity); }
juce::Colour beatLineColour (float opacity = 0.75f) { return theme (4).brighter (0.15f).withMultipliedAlpha (opacity); }
juce::Colour quarterLineColour (float opacity = 0.75f) { return theme (4).withAlpha (opacity * 0.4f); }

const juce::Colour amber (0xFFFBBF24u);

class RollPaint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ThemeManager::get().setCurrentIndex (0);
        roll.setSize (rollWidth, rollHeight);
        // These layers are checked without the shading beyond the loop end.
        roll.settings.loopEndBeat = 1000.0;
        roll.settings.loopEndManual = true;
    }

    void TearDown() override { ThemeManager::get().setCurrentIndex (0); }

    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, roll.getWidth()), juce::jmax (1, roll.getHeight()),
                           true, juce::SoftwareImageType());
        juce::Graphics g (image);
        roll.paintEntireComponent (g, false);
        return image;
    }

    // gridShowsThrough: false for pixels that an opaque layer covers.
    void expectPixel (const juce::Image& image, int x, int y, juce::Colour expected, const std::string& what,
                      bool gridShowsThrough = true) const
    {
        // The grid's texture lightens the top-left 2 x 2 pixels of every 4 x 4
        // cell; its tiles move with the scroll.
        if (gridShowsThrough && x >= 40 && y >= 20)
        {
            const auto origin = roll.getTextureOrigin();
            const int cellX = ((x - origin.x) % 4 + 4) % 4, cellY = ((y - origin.y) % 4 + 4) % 4;
            ASSERT_TRUE (cellX >= 2 || cellY >= 2) << what << ": (" << x << ", " << y << ") is textured";
        }

        const auto actual = image.getPixelAt (x, y);
        EXPECT_EQ (actual.getARGB(), expected.getARGB())
            << what << " at (" << x << ", " << y << "): got " << actual.toDisplayString (true)
            << ", expected " << expected.toDisplayString (true);
    }

    NoteStore store;
    PianoRollEditor roll { &store };
};

//==============================================================================
TEST_F (RollPaint, BlockShadingFollowsBlockParityKeyColourAndCurrentTheme)
{
    // One roll for every theme: colours are read afresh at each paint.
    for (int themeIndex = 0; themeIndex < ThemeManager::numThemes; ++themeIndex)
    {
        ThemeManager::get().setCurrentIndex (themeIndex);
        const auto image = render();

        for (const int pitch : { 71, 70 })          // B (white key), A# (black key)
            for (const bool odd : { false, true })  // beats 0..15 and 16..31
                expectPixel (image, odd ? 595 : 115, rowMiddle (pitch), blockColour (pitch, odd),
                             "theme " + std::to_string (themeIndex) + " pitch " + std::to_string (pitch)
                                 + (odd ? " odd block" : " even block"));
    }
}

TEST_F (RollPaint, TextureRepeatsTheSeededSpeckleTileOverTheGrid)
{
    // The speck of the 4 x 4 cell (cellX, cellY) of the 256 x 256 tile: one
    // value of the seeded generator per cell, row by row.
    const auto speck = [] (int cellX, int cellY)
    {
        juce::Random random (42);

        for (int i = 0; i < cellY * 64 + cellX; ++i)
            random.nextFloat();

        return juce::Colours::white.withAlpha (random.nextFloat() * 0.025f);
    };

    struct Case { int x, y, pitch; bool oddBlock; };

    // The tiles start where the scroll puts them: 1,375 pixels down the rows
    // here, so 75 pixels above the grid.
    const Case cases[] = {
        { 45, 57, 71, false },    // tile pixel (5, 132)
        { 109, 81, 70, false },   // tile pixel (69, 156)
        { 565, 341, 60, true },   // third tile across, second down: tile pixel (13, 160)
    };

    const auto image = render();
    const auto origin = roll.getTextureOrigin();
    EXPECT_EQ (origin, juce::Point<int> (40, 20 - 1375 % 256));

    for (const auto& c : cases)
    {
        const int tileX = ((c.x - origin.x) % 256 + 256) % 256, tileY = ((c.y - origin.y) % 256 + 256) % 256;
        ASSERT_TRUE (tileX % 4 < 2 && tileY % 4 < 2) << "(" << c.x << ", " << c.y << ") is not textured";

        const auto actual = image.getPixelAt (c.x, c.y);
        const auto expected = over (blockColour (c.pitch, c.oddBlock), { speck (tileX / 4, tileY / 4) });
        EXPECT_EQ (actual.getARGB(), expected.getARGB()) << "(" << c.x << ", " << c.y << ")";
    }

    // A scroll by whole pixels moves the tiles by as many pixels.
    roll.view.scrollX += 37.0f / roll.getPixelsPerBeat();
    roll.view.scrollY += 11.0f / roll.getRowHeight();
    render();
    EXPECT_EQ (roll.getTextureOrigin(), juce::Point<int> (40 - 37, 20 - (1375 + 11) % 256));
}

TEST_F (RollPaint, ScaleShadingDarkensNotesOutsideAndTintsTheRoot)
{
    enum Kind { inScale, outside, root };
    struct Case { int root, mode, pitch; Kind kind; };

    const Case cases[] = {
        { 0, 0, 71, inScale }, { 0, 0, 70, outside }, { 0, 0, 72, root },  // C major
        { 9, 1, 72, inScale }, { 9, 1, 70, outside }, { 9, 1, 69, root },  // A natural minor
        { 0, 11, 66, inScale }, { 0, 11, 64, outside },                    // C blues
        { 2, 9, 66, inScale }, { 2, 9, 60, outside }, { 2, 9, 62, root },  // D major pentatonic
    };

    roll.settings.scaleHighlight = true;

    for (const auto& c : cases)
    {
        roll.settings.scaleRoot = c.root;
        roll.settings.scaleMode = c.mode;
        const auto image = render();

        const auto base = blockColour (c.pitch, false);
        const auto expected = c.kind == outside ? over (base, { juce::Colour (0x59000000u) })
                            : c.kind == root    ? over (base, { theme (2).withAlpha ((juce::uint8) 15) })
                                                : base;

        expectPixel (image, 115, rowMiddle (c.pitch), expected,
                     "root " + std::to_string (c.root) + " mode " + std::to_string (c.mode) + " pitch " + std::to_string (c.pitch));
    }

    roll.settings.scaleHighlight = false;
    expectPixel (render(), 115, rowMiddle (70), blockColour (70, false), "highlight off");
}

TEST_F (RollPaint, GridLinesThinOutWithZoomAndHide)
{
    enum Line { none, row, bar, beat, quarter };
    struct Case { float zoomX; bool shown; float opacity; int x, y; Line line; const char* what; };

    // Pitch 67's row runs from y 145 to 170. Pixels per beat: 30 at zoom 2,
    // 960 / 68 at zoom 1 (the timeline grows to 68 beats), 60 at zoom 4.
    const Case cases[] = {
        { 2.0f, true,  0.75f, 115, 145, row,     "row line" },
        { 2.0f, true,  0.3f,  115, 145, row,     "row line, faint" },
        { 2.0f, true,  0.75f, 160, 151, bar,     "bar line at beat 4" },
        { 2.0f, true,  0.75f, 190, 151, beat,    "beat line at beat 5" },
        { 2.0f, true,  0.3f,  190, 151, beat,    "beat line, faint" },
        { 2.0f, true,  0.75f, 175, 151, none,    "no quarter lines at 30 pixels per beat" },
        { 1.0f, true,  0.75f, 96,  151, bar,     "bar line below 15 pixels per beat" },
        { 1.0f, true,  0.75f, 110, 151, none,    "no beat line below 15 pixels per beat" },
        { 4.0f, true,  0.75f, 280, 151, bar,     "bar line at 60 pixels per beat" },
        { 4.0f, true,  0.75f, 100, 151, beat,    "beat line at 60 pixels per beat" },
        { 4.0f, true,  0.75f, 55,  150, quarter, "quarter line at 60 pixels per beat" },
        { 2.0f, false, 0.75f, 160, 151, none,    "hidden bar line" },
        { 2.0f, false, 0.75f, 115, 145, none,    "hidden row line" },
    };

    for (const auto& c : cases)
    {
        roll.view.zoomX = c.zoomX;
        roll.view.showGridLines = c.shown;
        roll.view.gridOpacity = c.opacity;
        const auto image = render();

        const auto base = blockColour (67, false);
        const auto expected = c.line == row     ? over (base, { rowLineColour (c.opacity) })
                            : c.line == bar     ? over (base, { barLineColour (c.opacity) })
                            : c.line == beat    ? over (base, { beatLineColour (c.opacity) })
                            : c.line == quarter ? over (base, { quarterLineColour (c.opacity) })
                                                : base;

        expectPixel (image, c.x, c.y, expected, c.what);
    }
}

TEST_F (RollPaint, StartBarDimsTheBeatsBeforeIt)
{
    struct Case { double startAtBar; int x; bool dimmed; };

    const Case cases[] = {
        { 3.0, 115, true }, { 3.0, 275, true }, { 3.0, 295, false },  // beats 0..8
        { 2.5, 215, true }, { 2.5, 235, false },                      // beats 0..6
        { 1.0, 115, false },
    };

    for (const auto& c : cases)
    {
        roll.settings.startAtBar = c.startAtBar;
        const auto base = blockColour (71, false);
        expectPixel (render(), c.x, rowMiddle (71), c.dimmed ? over (base, { juce::Colour (0x50000000u) }) : base,
                     "start bar " + std::to_string (c.startAtBar));
    }
}

TEST_F (RollPaint, BarLabelsCountFromTheStartBar)
{
    struct Case { double beat, startAtBar; const char* label; };

    const Case cases[] = {
        { 0.0, 1.0, "1" }, { 4.0, 1.0, "2" }, { 28.0, 1.0, "8" },
        { 0.0, 3.0, "3" }, { 4.0, 3.0, "4" },
        { 0.0, 2.5, "2.3" }, { 4.0, 2.5, "3.3" },
        { 0.0, 1.125, "1.2" },   // half a beat rounds away from zero
        { 0.0, 1.875, "1.1" },   // 3.5 rounds to 4, brought back to beat 0
        { 0.0, 1.005, "1" },     // a fraction up to 0.01 is ignored
        { 0.0, 0.5, "0.3" },     // negative position within the bar
        { -8.0, 1.0, "-1" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PianoRollEditor::barLabelText (c.beat, c.startAtBar), juce::String (c.label))
            << "beat " << c.beat << ", start bar " << c.startAtBar;
}

TEST_F (RollPaint, KeyboardColumnShowsKeysSeparatorsAndEdge)
{
    for (const int themeIndex : { 0, 6 })
    {
        ThemeManager::get().setCurrentIndex (themeIndex);
        const auto image = render();
        const auto c0 = theme (0), c4 = theme (4);

        // x 34 lies right of every label in this view.
        expectPixel (image, 34, rowMiddle (67), c4, "white key");
        expectPixel (image, 34, rowMiddle (68), c0, "black key");
        expectPixel (image, 34, rowTop (68), c4, "separator on a black key");
        expectPixel (image, 40, 300, c4.brighter (0.35f), "column edge", false);
    }
}

TEST_F (RollPaint, HeaderRulerMarkerAndTimeRange)
{
    roll.view.playheadMarkerBeat = 10.0;    // x 340
    roll.view.hasTimeRange = true;
    roll.view.timeRangeStart = 2.0;         // x 100
    roll.view.timeRangeEnd = 6.0;           // x 220

    for (const bool dragging : { false, true })
    {
        roll.rulerDrag.playheadDragging = dragging;
        const auto image = render();
        const auto c0 = theme (0), c1 = theme (1);
        const auto gridAt340 = over (blockColour (61, false), { beatLineColour() });

        expectPixel (image, 300, 8, c0, "header");
        expectPixel (image, 300, 20, theme (4).brighter (0.35f), "header's lower edge", false);
        expectPixel (image, 300, 17, c1, "ruler strip");
        expectPixel (image, 300, 14, over (c1, { juce::Colour (0x991E293Bu) }), "ruler's top line");
        expectPixel (image, 340, 15, juce::Colour (dragging ? 0xFFFDE68Au : 0xFFFBBF24u), "marker triangle");
        expectPixel (image, 340, 303, over (gridAt340, { amber.withAlpha (dragging ? 0.3f : 0.1f) }), "marker line");

        const auto rangeFill = juce::Colour (0x0FEF4444u);
        expectPixel (image, 150, 8, over (c0, { juce::Colour (0x59EF4444u) }), "time range over the header");
        expectPixel (image, 150, 17, over (c1, { juce::Colour (0x59EF4444u) }), "time range over the ruler");
        expectPixel (image, 155, 303, over (blockColour (61, false), { rangeFill }), "time range over the grid");
        expectPixel (image, 100, 303, over (blockColour (61, false), { beatLineColour(), rangeFill, juce::Colour (0x80EF4444u) }),
                     "time range's left edge");
        expectPixel (image, 235, 303, blockColour (61, false), "right of the time range");
    }
}

TEST_F (RollPaint, ToolButtonsShowTheCurrentTool)
{
    for (int tool = 0; tool < 4; ++tool)
    {
        roll.currentTool = tool;
        const auto image = render();

        // Inside each button, between its outline and its icon.
        for (int button = 0; button < 4; ++button)
            expectPixel (image, rollWidth - 103 + 25 * button + 11, 24,
                         button == tool ? theme (2) : juce::Colour (0xFF323237u),
                         "tool " + std::to_string (tool) + ", button " + std::to_string (button), false);
    }
}

TEST_F (RollPaint, LaneButtonsHighlightTheActiveLane)
{
    // Rows top to bottom: Pitch (lane 0), MPE (X) (1), MPE (Y) (3), MPE (Z) (2).
    const int laneOfRow[] = { 0, 1, 3, 2 };
    const juce::Colour rowColour[] = { theme (2), juce::Colour (0xFFF472B6u), juce::Colour (0xFF22D3EEu), amber };
    const int pitchBehindRow[] = { 71, 71, 70, 69 };

    for (int lane = 0; lane < 4; ++lane)
    {
        roll.view.activeLane = lane;
        const auto image = render();

        // Near each row's top-left corner, above its caption; the grid behind is in an odd block.
        for (int row = 0; row < 4; ++row)
        {
            const auto base = blockColour (pitchBehindRow[row], true);
            expectPixel (image, rollWidth - 50, 47 + 22 * row,
                         laneOfRow[row] == lane ? over (base, { rowColour[row].withAlpha ((juce::uint8) 31) }) : base,
                         "lane " + std::to_string (lane) + ", row " + std::to_string (row));
        }
    }
}

TEST_F (RollPaint, PlayPositionShowsOnlyWhilePlayingWithinTheTimeline)
{
    const auto glow = juce::Colour (0x26FBBF24u), line = juce::Colour (0xE6FBBF24u);

    struct Case { bool playing; int followMode; double position; int x, y; juce::Colour expected; const char* what; };

    const Case cases[] = {
        { true,  0, 10.0, 338, 303, over (blockColour (61, false), { glow }), "glow" },
        { true,  0, 10.0, 340, 303, over (blockColour (61, false), { beatLineColour(), glow, line }), "line" },
        { true,  0, 10.0, 339, 22,  amber, "head" },
        { false, 0, 10.0, 338, 303, blockColour (61, false), "stopped: no glow" },
        { false, 0, 10.0, 339, 22,  blockColour (72, false), "stopped: no head" },
        // Following centres the position (x 520), in an odd block left of beat 0.
        { true,  1, 0.0,  518, 303, over (blockColour (61, true), { glow }), "followed at beat 0" },
        { true,  1, -1.0, 518, 303, blockColour (61, true), "followed before the timeline" },
    };

    for (const auto& c : cases)
    {
        roll.view.scrollX = 0.0f; // following moves it
        roll.view.followMode = c.followMode;
        roll.view.isPlaying = c.playing;
        roll.view.playPositionBeats = c.position;
        expectPixel (render(), c.x, c.y, c.expected, c.what);
    }
}

TEST_F (RollPaint, ModifierGuidesAndHelpButton)
{
    const auto cyan = juce::Colour (0xFF00E5FFu).withAlpha (0.7f);

    for (const bool preview : { false, true })
    {
        roll.modifierPreview.shown = preview;
        roll.modifierPreview.x = 500.7f;
        roll.modifierPreview.y = 302.3f;
        const auto image = render();

        const auto vertical = blockColour (63, false), horizontal = blockColour (61, false);
        expectPixel (image, 500, 251, preview ? over (vertical, { cyan }) : vertical, "vertical guide");
        expectPixel (image, 203, 302, preview ? over (horizontal, { cyan }) : horizontal, "horizontal guide");
    }

    struct Case { bool helpVisible, lanesVisible; };

    for (const auto c : { Case { false, false }, Case { true, false }, Case { false, true }, Case { true, true } })
    {
        roll.view.helpVisible = c.helpVisible;
        roll.view.lanesVisible = c.lanesVisible;

        // The button sits 25 pixels above the lanes panel; this pixel is clear of its corner and the "?".
        const int top = rollHeight - (c.lanesVisible ? 144 : 24) - 25;
        // While the help is shown its overlay dims the button with the rest of the roll.
        const auto dim = juce::Colour (0xDD0F172Au);
        expectPixel (render(), 48, top + 3, c.helpVisible ? over (theme (2), { dim }) : juce::Colour (0xFF475569u),
                     std::string ("help button") + (c.helpVisible ? ", help shown" : "") + (c.lanesVisible ? ", lanes open" : ""));
    }
}

//==============================================================================
TEST_F (RollPaint, TinySizesAndExtremeViewsPaintSafely)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    struct View { float zoomX, zoomY, scrollX, scrollY; int followMode; bool playing; double position; };

    const View views[] = {
        { 2.0f, 5.12f, 0.0f, 55.0f, 0, false, 0.0 },
        { 2.0f, 5.12f, 1.0e30f, 1.0e30f, 0, false, 0.0 },
        { 2.0f, 5.12f, -1.0e30f, -1.0e30f, 0, false, 0.0 },
        { 0.0f, 0.0f, 3.0f, 3.0f, 0, false, 0.0 },
        { 1.0e30f, 1.0e30f, 3.0f, 3.0f, 0, true, 5.0 },
        { -5.0f, -5.0f, 3.0f, 3.0f, 0, true, 5.0 },
        { nan, nan, nan, nan, 0, true, (double) nan },
        { inf, -inf, -inf, inf, 0, false, 0.0 },
        { 2.0f, 5.12f, 0.0f, 1.0e30f, 1, true, 1.0e300 },
        { 2.0f, 5.12f, 0.0f, -1.0e30f, 2, true, -1.0e300 },
        { 8.0f, 8.0f, 0.0f, 0.0f, 3, true, 1.0e12 },
    };

    const juce::Point<int> sizes[] = { { 40, 20 }, { 0, 0 }, { 41, 21 }, { 1, 1 }, { 39, 19 }, { 300, 30 }, { 1000, 645 } };

    // Notes far out stretch the timeline far beyond the pixels that show it.
    store.createNote (60, 0.0, 1.0);
    store.createNote (-20, 1.0e9, 1.0e9);
    roll.view.followedNoteId = store.createNote (130, 4.0, 1.0e12);

    for (const auto& size : sizes)
    {
        for (const auto& view : views)
        {
            roll.setSize (size.x, size.y);
            roll.view.zoomX = view.zoomX;
            roll.view.zoomY = view.zoomY;
            roll.view.scrollX = view.scrollX;
            roll.view.scrollY = view.scrollY;
            roll.view.followMode = view.followMode;
            roll.view.isPlaying = view.playing;
            roll.view.playPositionBeats = view.position;
            roll.settings.startAtBar = 1.0e300;
            roll.view.playheadMarkerBeat = -1.0e300;
            roll.view.hasTimeRange = true;
            roll.view.timeRangeStart = -1.0e300;
            roll.view.timeRangeEnd = 1.0e300;
            roll.modifierPreview.shown = true;
            roll.modifierPreview.x = 1.0e30f;
            roll.modifierPreview.y = -1.0e30f;
            roll.settings.scaleHighlight = true;
            roll.settings.scaleRoot = -7;
            roll.settings.scaleMode = 99;
            roll.view.gridOpacity = 5.0f;

            render();

            const std::string where = std::to_string (size.x) + " x " + std::to_string (size.y);
            EXPECT_TRUE (std::isfinite (roll.view.scrollX) && std::isfinite (roll.view.scrollY)) << where;
            EXPECT_GE (roll.view.totalBeats, 64) << where;

            if (view.followMode == 0 || ! view.playing)
            {
                EXPECT_GE (roll.view.scrollX, 0.0f) << where;
                EXPECT_LE (roll.view.scrollX, juce::jmax (0.0f, (float) roll.view.totalBeats - roll.getVisibleBeats())) << where;
            }
        }
    }
}
} // namespace

// The loop flag's outline is the body lightened by the theme rule for
// outlines: brighter (0.3), i.e. each channel 255 - (255 - c) / 1.3.
TEST_F (RollPaint, LoopFlagOutlineIsTheBodyLightenedForOutlines)
{
    roll.settings.loopEndBeat = 8.0; // flag at x 280
    roll.settings.loopEndManual = true;

    for (const bool dragging : { false, true })
    {
        roll.rulerDrag.loopEndDragging = dragging;
        const auto body = dragging ? juce::Colour (0xFF86EFACu) : theme (2);
        const auto outline = body.brighter (0.3f);

        if (! dragging)
        {
            EXPECT_EQ (outline.getARGB(), 0xFF55D283u);
        }

        // The flag's top edge runs along y 2: the 1-pixel outline covers the
        // lower half of row 1 and the upper half of row 2, over the body.
        const auto image = render();
        const auto actual = image.getPixelAt (280, 2);
        const auto expected = over (body, { outline.withAlpha (0.5f) });
        EXPECT_NEAR (actual.getRed(), expected.getRed(), 3) << dragging;
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 3) << dragging;
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 3) << dragging;
    }
}

// The background is filled only where the grid's rows leave it showing:
// nothing an image held before the roll painted it shows through, at any
// row height, scroll or 4-bar block edge.
TEST_F (RollPaint, NothingUnderTheRollShowsThrough)
{
    roll.cachePaintLayers = false;
    juce::Random random (9);

    for (int view = 0; view < 24; ++view)
    {
        roll.view.zoomX = 1.0f + random.nextFloat() * 7.0f;
        roll.view.zoomY = 0.5f + random.nextFloat() * 7.5f;
        roll.view.scrollX = random.nextFloat() * 20.0f;
        roll.view.scrollY = random.nextFloat() * 100.0f;
        roll.view.showGridLines = view % 2 == 0;
        roll.settings.scaleHighlight = view % 3 == 0;
        roll.view.lanesVisible = view % 4 == 1;

        const auto paintOver = [this] (juce::Colour before)
        {
            juce::Image image (juce::Image::RGB, rollWidth, rollHeight, false, juce::SoftwareImageType());
            image.clear (image.getBounds(), before);
            juce::Graphics g (image);
            roll.paintEntireComponent (g, false);
            return image;
        };

        // A view set from outside settles at its first paint (the timeline's
        // length follows the clamped scroll): compared from the second.
        paintOver (juce::Colours::black);
        const auto a = paintOver (juce::Colours::black), b = paintOver (juce::Colour (0xFFFF00FFu));
        const auto d = rolltest::compare (a, b);
        EXPECT_EQ (d.count, 0) << d.where << ", view " << view << ": zoom " << roll.view.zoomX << " x " << roll.view.zoomY;
    }
}
