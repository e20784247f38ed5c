// The note layer, checked by rendering it in software over a flat background
// and reading pixels where the note geometry puts them. Expected colours come
// from the theme table and the framework's colour operations; glyphs and
// anti-aliased edges are kept out of the checked pixels.
#include "core/NoteStore.h"
#include "core/ThemeManager.h"
#include "roll/PianoRollEditor.h"
#include "RollRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>

namespace
{
// 1000 x 620 with scrollY 55: 30 pixels per beat from x 40, rows exactly 24
// pixels high from y 20 with pitch 72 at the top, grid bottom at y 596.
constexpr int rollWidth = 1000, rollHeight = 620;

// Row top under the Scene geometry: pitch 72 at y 20 and 24 pixels per lower pitch, so pitch 60
// starts at 20 + 12 * 24 = 308.
int rowTop (int pitch) { return 20 + (72 - pitch) * 24; }
// Pitch 60's centre is 320, the lane baseline of an unbent note.
int rowCentre (int pitch) { return rowTop (pitch) + 12; }

// Reads the current theme at each call, so expectations follow any setCurrentIndex a test makes.
juce::Colour theme (int index) { return juce::Colour (ThemeManager::get().colour (index)); }
// The colour Scene::render fills behind the notes.
juce::Colour background() { return theme (0); }

const auto black = juce::Colours::black;
const auto white = juce::Colours::white;
// The colour the Bezier handle test expects at handle pixels.
const juce::Colour orange (0xFFF97316u);

// What the software renderer leaves when colours are drawn over an opaque pixel.
juce::Colour over (juce::Colour below, std::initializer_list<juce::Colour> layers)
{
    // Layers are blended in list order, first lowest, so a caller must list them in the order they
    // are painted.
    auto pixel = below.getPixelARGB();

    for (auto layer : layers)
        pixel.blend (layer.getPixelARGB());

    return juce::Colour (pixel);
}

juce::Colour lerp (juce::Colour a, juce::Colour b, float t)
{
    // At t 0 this gives a and at t 1 gives b, matching a vertical gradient sampled a fraction t
    // down from its top.
    return a.interpolatedWith (b, t);
}

// The largest absolute difference over the four channels, used as the pixel tolerance; 0 means an
// exact match.
int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

using rolltest::point;

// Pitch 60 from beat 2 for 4 beats: x 100 to 220, row 308 to 332, centre 320.
NoteData makeNote (int pitch = 60, double start = 2.0, double length = 4.0)
{
    // Other fields keep the NoteData defaults: no custom colour, no curve and not a ghost.
    NoteData n;
    n.noteNumber = pitch;
    n.startBeat = start;
    n.lengthBeats = length;
    return n;
}

// Colour A is the top of a custom gradient and B the bottom; equal colours give a flat fill.
NoteData withColours (NoteData n, juce::uint32 a, juce::uint32 b, bool ghost = false)
{
    n.hasCustomColour = true;
    n.colourA = a;
    n.colourB = b;
    n.ghost = ghost;
    return n;
}

// A flat curve: both points at the same offset, so the body is a bar that
// many rows away from the note's own row.
NoteData flatCurve (double offset)
{
    auto n = makeNote();
    // Two points at the same offset make a straight bar offset * 24 pixels above the row; 3.0 puts
    // its centre at 320 - 72 = 248.
    n.pitchPoints = { point (0.0, offset), point (1.0, offset) };
    return n;
}

// One roll with its own store, sized and scrolled as described above.
struct Scene
{
    Scene()
    {
        // Together these give the geometry listed at the top of the file; the pixel coordinates in
        // every test depend on them.
        roll.setSize (rollWidth, rollHeight);
        roll.view.scrollY = 55.0f;
    }

    // Adding does not refresh the editor; render refreshes, so notes and selections set after
    // adding are seen at paint time.
    int add (const NoteData& n) { return store.addNote (n); }

    juce::Image render()
    {
        roll.refreshNotesFromStore();
        juce::Image image (juce::Image::ARGB, juce::jmax (1, roll.getWidth()), juce::jmax (1, roll.getHeight()),
                           true, juce::SoftwareImageType());
        juce::Graphics g (image);
        // An opaque background makes every expected colour a blend onto a known opaque pixel,
        // which is what over assumes.
        g.fillAll (background());
        // Only the note layer is painted, so grid lines and the keyboard never reach the checked
        // pixels.
        roll.paintNotes (g);
        return image;
    }

    NoteStore store;
    PianoRollEditor roll { &store };
};

void expectPixel (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance, const std::string& what)
{
    const auto actual = image.getPixelAt (x, y);
    EXPECT_LE (channelDistance (actual, expected), tolerance)
        << what << " at (" << x << ", " << y << "): got " << actual.toDisplayString (true)
        << ", expected " << expected.toDisplayString (true);
}

// The theme choice outlives a single test, so it is reset before and after each one; a test
// switched to theme 6 would otherwise colour the tests that follow.
class NotePaint : public ::testing::Test
{
protected:
    void SetUp() override { ThemeManager::get().setCurrentIndex (0); }
    void TearDown() override { ThemeManager::get().setCurrentIndex (0); }
};

// Midnight, and Monochrome whose accents are grey: colours are read at each paint.
constexpr int themesChecked[] = { 0, 6 };

// Used for both custom colours, so the body has one flat colour.
constexpr juce::uint32 flatBlue = 0xFF3366CCu;
// Two distinct colours, so a gradient shows up between the bar's top and bottom.
constexpr juce::uint32 gradientTop = 0xFF7090B0u, gradientBottom = 0xFF9070A0u;
} // namespace

//==============================================================================
TEST_F (NotePaint, PlainBodyColoursFollowSelectionCustomColoursAndGhost)
{
    // Body pixels of the bar R = (102, 310, 116, 20), away from its highlight lines.
    enum Look { themeGradient, customFlat, customGradient, selectedCustom, selectedTheme, ghostFlat };
    struct Case { Look look; int y; const char* what; };

    const Case cases[] = {
        { themeGradient,  312, "theme gradient near the top" },
        { themeGradient,  327, "theme gradient near the bottom" },
        { customFlat,     314, "equal custom colours fill flat" },
        { customFlat,     327, "equal custom colours fill flat, lower" },
        { customGradient, 312, "custom gradient starts at colour A" },
        { customGradient, 327, "custom gradient ends at colour B" },
        { selectedCustom, 314, "selected custom colour: brighter, saturation 0.6" },
        { selectedTheme,  314, "selected theme note: pale accent, opaque" },
        { ghostFlat,      314, "ghost note at 0.3 opacity, shadows included" },
    };

    // Every case runs under both themes, so an expectation cannot pass on a colour cached from the
    // first theme.
    for (const int themeIndex : themesChecked)
    {
        ThemeManager::get().setCurrentIndex (themeIndex);

        for (const auto& c : cases)
        {
            Scene scene;
            auto note = makeNote();

            if (c.look == customFlat || c.look == selectedCustom)
                note = withColours (note, flatBlue, flatBlue);
            else if (c.look == customGradient)
                note = withColours (note, gradientTop, gradientBottom);
            else if (c.look == ghostFlat)
                note = withColours (note, flatBlue, flatBlue, true);

            // The note is added after its colours are set, since the store keeps what it is given.
            const int id = scene.add (note);

            if (c.look == selectedCustom || c.look == selectedTheme)
                scene.roll.selectedNoteIds.insert (id);

            // Fraction down the 20-pixel bar from its top at y 310: y 312 gives 0.1 and y 327
            // gives 0.85.
            const float t = (float) (c.y - 310) / 20.0f;
            juce::Colour expected;
            int tolerance = 0;

            switch (c.look)
            {
                // The theme gradient runs from the light accent to theme colour 3; tolerance 2
                // allows for gradient rounding.
                case themeGradient:  expected = lerp (themeAccentLight(), theme (3), t); tolerance = 2; break;
                case customFlat:     expected = juce::Colour (flatBlue); break;
                case customGradient: expected = lerp (juce::Colour (gradientTop), juce::Colour (gradientBottom), t); tolerance = 2; break;
                // A selected custom note brightens colour A by 0.55 and sets its saturation to
                // 0.6.
                case selectedCustom: expected = juce::Colour (flatBlue).brighter (0.55f).withSaturation (0.6f); break;
                // A selected theme note uses theme colour 3 brightened by 0.5, at full opacity.
                case selectedTheme:  expected = theme (3).brighter (0.5f); break;
                case ghostFlat:
                    // The ghost's two black shadows and its body are each scaled to 0.3 opacity
                    // and blended in paint order.
                    expected = over (background(), { black.withAlpha (0.22f * 0.3f), black.withAlpha (0.12f * 0.3f),
                                                     juce::Colour (flatBlue).withAlpha (0.3f) });
                    break;
            }

            // x 160 is mid-bar, away from the note's name and its ends.
            expectPixel (scene.render(), 160, c.y, expected, tolerance,
                         std::string (c.what) + " (theme " + std::to_string (themeIndex) + ")");
        }
    }
}

TEST_F (NotePaint, PlainBodyHasTopBottomAndCentreHighlights)
{
    Scene scene;
    // A flat body makes each highlight line a single blend over one known colour.
    scene.add (withColours (makeNote(), flatBlue, flatBlue));
    const auto image = scene.render();
    const juce::Colour body (flatBlue);

    // The lines run from x 104 to 216, 2 pixels inside the bar (the note's
    // name covers their left end).
    struct Case { int x, y; juce::Colour expected; const char* what; };

    // The edge lines are at y 310 (white 0.3) and y 329 (black 0.25). The centre pair is white
    // 0.22 on y 320 and black 0.12 on y 321. The lines stop after x 215, so x 216 shows the plain
    // body.
    const Case cases[] = {
        { 160, 310, over (body, { white.withAlpha (0.3f) }),  "top edge light" },
        { 160, 329, over (body, { black.withAlpha (0.25f) }), "bottom edge dark" },
        { 160, 320, over (body, { white.withAlpha (0.22f) }), "centre light" },
        { 160, 321, over (body, { black.withAlpha (0.12f) }), "centre dark below" },
        { 160, 318, body,                                     "plain body between" },
        { 215, 320, over (body, { white.withAlpha (0.22f) }), "centre light, last pixel" },
        { 215, 321, over (body, { black.withAlpha (0.12f) }), "centre dark, last pixel" },
        { 216, 320, body,                                     "right of the centre light" },
        { 216, 321, body,                                     "right of the centre dark" },
    };

    for (const auto& c : cases)
        expectPixel (image, c.x, c.y, c.expected, 0, c.what);
}

TEST_F (NotePaint, CurveBodyUsesTheNoteRowForItsGradient)
{
    // A body bent 3 rows up lies above the row's gradient span (top colour),
    // bent 3 rows down below it (bottom colour). Pixel rows 2.5 pixels off the
    // curve's centre miss every highlight stroke.
    enum Look { themed, custom, selected, ghost };
    struct Case { double offset; Look look; const char* what; };

    const Case cases[] = {
        { 3.0,  themed,   "above the row: light accent" },
        { -3.0, themed,   "below the row: second accent" },
        { 3.0,  custom,   "above the row: colour A" },
        { -3.0, custom,   "below the row: colour B" },
        { 3.0,  selected, "selected custom colour" },
        { 3.0,  ghost,    "ghost at 0.3 opacity, shadows included" },
    };

    for (const int themeIndex : themesChecked)
    {
        ThemeManager::get().setCurrentIndex (themeIndex);

        for (const auto& c : cases)
        {
            Scene scene;
            auto note = flatCurve (c.offset);

            if (c.look == custom || c.look == selected)
                note = withColours (note, gradientTop, gradientBottom);
            else if (c.look == ghost)
                note.ghost = true;

            const int id = scene.add (note);

            if (c.look == selected)
                scene.roll.selectedNoteIds.insert (id);

            const bool up = c.offset > 0.0;
            // The offset moves the body 24 pixels per semitone; +2 takes the sampled row off the
            // curve's centre line.
            const int y = rowCentre (60) - (int) (c.offset * 24.0) + 2; // 250 or 394
            juce::Colour expected;

            switch (c.look)
            {
                // The gradient spans the note's own row, so a body above that row takes the top
                // colour and one below takes the bottom colour.
                case themed:   expected = up ? themeAccentLight() : theme (3); break;
                case custom:   expected = juce::Colour (up ? gradientTop : gradientBottom); break;
                // Only colour A, brightened and desaturated, is expected, even though this note
                // has two different colours.
                case selected: expected = juce::Colour (gradientTop).brighter (0.55f).withSaturation (0.6f); break;
                case ghost:
                    // A ghost curve's second shadow is 0.1 where the plain bar's is 0.12, and its
                    // body is the light accent.
                    expected = over (background(), { black.withAlpha (0.22f * 0.3f), black.withAlpha (0.1f * 0.3f),
                                                     themeAccentLight().withAlpha (0.3f) });
                    break;
            }

            expectPixel (scene.render(), 160, y, expected, 0,
                         std::string (c.what) + " (theme " + std::to_string (themeIndex) + ")");
        }
    }
}

TEST_F (NotePaint, CurveNotesShowTheirBasePitchAsDashes)
{
    Scene scene;
    // The body sits three rows up, so pixels on row 60's centre show only the dashes.
    scene.add (flatCurve (3.0)); // the body runs 3 rows above the dashes
    const auto image = scene.render();
    const auto dash = over (background(), { juce::Colour (0xFF334155u).withAlpha (0.65f) });

    struct Case { int x; bool dashed; };
    // The dashes repeat every 8 pixels from x 100: 100 to 103 drawn, 104 to 107 empty, and 212 to
    // 215 the last dash drawn before x 216.
    const Case cases[] = { { 100, true }, { 103, true }, { 104, false }, { 107, false },
                           { 108, true }, { 212, true }, { 215, true }, { 216, false } };

    for (const auto& c : cases)
        expectPixel (image, c.x, rowCentre (60), c.dashed ? dash : background(), 0,
                     "base line x " + std::to_string (c.x));
}

TEST_F (NotePaint, PitchPointDotsBrightenWhenSelectedOrDraggedAndFadeOutsideThePointTool)
{
    // The first point of a curve 3 rows up sits at (100, 248). Its inner disc
    // covers (100, 248) whole; (102, 250) lies in the disc and on the body
    // only, away from the shine and the rings.
    enum Dot { plain, selectedPoint, draggedPoint, faded };
    struct Case { int tool; bool noteSelected; bool custom; Dot dot; const char* what; };

    // Tool 0 is the pencil, 1 the point tool and 2 the select tool, going by the case texts.
    const Case cases[] = {
        { 1, false, false, plain,         "point tool, unselected note: full opacity" },
        { 0, true,  false, plain,         "selected note" },
        { 0, true,  false, selectedPoint, "selected point" },
        { 0, true,  false, draggedPoint,  "dragged point" },
        { 1, false, true,  plain,         "custom colour A" },
        { 1, false, true,  selectedPoint, "custom colour A, selected point" },
        { 0, false, false, faded,         "pencil, unselected note: 0.6 opacity" },
        { 2, false, true,  faded,         "select tool, unselected custom note: 0.6 opacity" },
    };

    for (const auto& c : cases)
    {
        Scene scene;
        auto note = flatCurve (3.0);

        if (c.custom)
            note = withColours (note, flatBlue, flatBlue);

        const int id = scene.add (note);
        auto& roll = scene.roll;
        roll.currentTool = c.tool;

        if (c.noteSelected)
            roll.currentNoteId = id;

        if (c.dot == selectedPoint)
            roll.selectedPoints.insert ({ id, 0 });

        if (c.dot == draggedPoint)
        {
            roll.pointDrag.dragging = true;
            roll.pointDrag.index = 0;
        }

        // Dots take theme colour 2, or colour A for a custom note.
        const auto base = c.custom ? juce::Colour (flatBlue) : theme (2);
        const auto image = scene.render();

        if (c.dot == faded)
        {
            const auto body = c.custom ? juce::Colour (flatBlue) : themeAccentLight();
            // A faded dot is a dark layer at 0.35 * 0.6 and two base-coloured layers at 0.6 over
            // the body, sampled where no shine or ring reaches.
            const auto expected = over (body, { black.withAlpha (0.35f * 0.6f), base.withAlpha (0.6f), base.withAlpha (0.6f) });
            expectPixel (image, 102, 250, expected, 0, c.what);
        }
        else
        {
            // A selected or dragged point brightens its base by 0.4; a plain one is the base
            // itself.
            const auto expected = c.dot == plain ? base : base.brighter (0.4f);
            expectPixel (image, 100, 248, expected, 0, c.what);
        }
    }
}

TEST_F (NotePaint, BezierHandlesShowOnSelectedNotesInPencilAndPointTools)
{
    // Point 0 (100, 248) has an out-handle a quarter note length right and 2
    // semitones up: (130, 200). Point 1 (220, 248) has an in-handle a quarter
    // left and 2 down: (190, 296). Both lie clear of the curve.
    struct Case { int tool; bool selected; bool shown; };

    const Case cases[] = {
        { 0, true, true }, { 1, true, true }, { 2, true, false }, { 3, true, false },
        { 0, false, false }, { 1, false, false },
    };

    for (const auto& c : cases)
    {
        Scene scene;
        auto note = makeNote();
        // The extra point arguments carry the in- and out-handle offsets. The first point's
        // out-handle is +0.25 time and +2 semitones, which lands at x 100 + 0.25 * 120 = 130 and y
        // 248 - 48 = 200.
        note.pitchPoints = { point (0.0, 3.0, 0.0, 0.0, 0.25, 2.0), point (1.0, 3.0, -0.25, -2.0) };
        const int id = scene.add (note);
        scene.roll.currentTool = c.tool;

        if (c.selected)
            scene.roll.selectedNoteIds.insert (id);

        const auto image = scene.render();
        const auto what = "tool " + std::to_string (c.tool) + (c.selected ? ", selected" : ", unselected");

        for (const auto& handle : { juce::Point<int> (130, 200), juce::Point<int> (190, 296) })
            expectPixel (image, handle.x, handle.y, c.shown ? orange : background(), 0, what);
    }
}

TEST_F (NotePaint, ActiveLaneDrawsTopLineAreaAndPointsInItsColours)
{
    // A plain note at pitch 60: lane baseline 320, top 200; the lane under
    // test holds 0.5 at both ends, so its curve runs at y 260.
    struct Lane { int lane; juce::uint32 stroke, area; };
    // Stroke and area colours for pan (1), slide (3) and pressure (2).
    const Lane lanes[] = { { 1, 0xFFF472B6u, 0xFFEC4899u }, { 3, 0xFF22D3EEu, 0xFF06B6D4u }, { 2, 0xFFFBBF24u, 0xFFF59E0Bu } };

    for (const auto& lane : lanes)
    {
        for (const bool selected : { true, false })
        {
            Scene scene;
            auto note = makeNote();
            auto& points = lane.lane == 1 ? note.panPoints : lane.lane == 2 ? note.pressurePoints : note.slidePoints;
            points = { point (0.0, 0.5), point (1.0, 0.5) };
            const int id = scene.add (note);
            scene.roll.view.activeLane = lane.lane;

            if (selected)
                scene.roll.selectedNoteIds.insert (id);

            const auto image = scene.render();
            const juce::Colour stroke (lane.stroke), area (lane.area);
            const auto what = "lane " + std::to_string (lane.lane) + (selected ? ", selected" : ", unselected");

            // The lane top is five rows (120 pixels) above baseline 320, at y 200. Its dash is the
            // stroke at 0.18 on a selected note and 0.05 otherwise.
            expectPixel (image, 101, 200, over (background(), { stroke.withAlpha (selected ? 0.18f : 0.05f) }), 0, what + ": top dash");
            // x 105 lies in the gap after the first dash.
            expectPixel (image, 105, 200, background(), 0, what + ": gap between dashes");
            // y 280 lies between the curve at 260 and the baseline at 320, inside the filled area.
            expectPixel (image, 160, 280, over (background(), { area.withAlpha (selected ? 0.15f : 0.03f) }), 0, what + ": area");

            // Lane points are drawn in white only on a selected note.
            if (selected)
                expectPixel (image, 100, 260, white, 0, what + ": lane point");
            else
                EXPECT_GT (channelDistance (image.getPixelAt (100, 260), white), 40) << what << ": no lane point";
        }
    }
}

TEST_F (NotePaint, OnlyTheActiveLaneIsDrawnAndAZeroLaneStillShowsItsTop)
{
    struct Case { int activeLane; bool topDash; bool area; const char* what; };

    // The note holds pressure 0.5; pan and slide keep the store's zero points.
    const Case cases[] = {
        { 0, false, false, "pitch lane: no expression lane" },
        { 2, true,  true,  "pressure lane" },
        { 1, true,  false, "zero pan lane: top line, flat on the baseline" },
    };

    for (const auto& c : cases)
    {
        Scene scene;
        auto note = makeNote();
        note.pressurePoints = { point (0.0, 0.5), point (1.0, 0.5) };
        scene.add (note);
        scene.roll.view.activeLane = c.activeLane;
        const auto image = scene.render();

        // Any pixel change counts as drawn, so the test does not depend on the exact blend.
        EXPECT_EQ (image.getPixelAt (101, 200) != background(), c.topDash) << c.what;
        EXPECT_EQ (image.getPixelAt (160, 280) != background(), c.area) << c.what;
    }
}

TEST_F (NotePaint, LaneBaselineFollowsTheLowestPitchOfTheCurve)
{
    // A note bent down two semitones has its lane two rows lower: top dash at
    // 248 instead of 200.
    Scene scene;
    auto note = makeNote();
    // The lowest point is 2 semitones down, so the baseline moves 48 pixels to 368 and the top to
    // 248.
    note.pitchPoints = { point (0.0, 0.0), point (1.0, -2.0) };
    const int id = scene.add (note);
    scene.roll.view.activeLane = 2;
    scene.roll.selectedNoteIds.insert (id);
    const auto image = scene.render();

    expectPixel (image, 101, 248, over (background(), { juce::Colour (0xFFFBBF24u).withAlpha (0.18f) }), 0, "lowered top dash");
    expectPixel (image, 101, 200, background(), 0, "no dash at the unbent height");
}

TEST_F (NotePaint, LaneOfANoteBelowTheViewStillShows)
{
    // Pitch 44's row starts at y 692, below the component; its lane reaches
    // up to y 584, inside the grid.
    Scene scene;
    // Pitch 44's centre is 704, and 704 - 120 puts the lane top at 584, above the grid bottom at
    // 596.
    const int id = scene.add (makeNote (44));
    scene.roll.view.activeLane = 2;
    scene.roll.selectedNoteIds.insert (id);

    expectPixel (scene.render(), 101, 584, over (background(), { juce::Colour (0xFFFBBF24u).withAlpha (0.18f) }), 0, "top dash");
}

TEST_F (NotePaint, LaneBaseYIsTheCentreOfTheLowestPitch)
{
    struct Case { std::vector<double> offsets; float expected; const char* what; };

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // Traces: the lowest offset moves the baseline down 24 pixels per semitone. -2 gives 368, -2.4
    // gives 377.6 and -2.5 gives 380. Offsets above 0 never raise the baseline above the note's
    // row.
    const Case cases[] = {
        { {},            320.0f, "no curve: the note's row centre" },
        { { 3.0 },       320.0f, "bent up only: still the note's row" },
        { { 1.0, -2.0 }, 368.0f, "two semitones down" },
        { { -2.4 },      377.6f, "fractional: nearest row plus the remainder" },
        { { -2.5 },      380.0f, "half way" },
        { { nan, -1.0 }, 344.0f, "a NaN offset is ignored" },
    };

    for (const auto& c : cases)
    {
        Scene scene;
        auto note = makeNote();

        for (size_t i = 0; i < c.offsets.size(); ++i)
            note.pitchPoints.push_back (point ((double) i / 2.0, c.offsets[i]));

        EXPECT_NEAR (scene.roll.laneBaseY (note), c.expected, 1.0e-3f) << c.what;
    }
}

TEST_F (NotePaint, LaneValuesAndPixelOffsetsConvertBothWays)
{
    Scene scene; // rows 24 pixels high: a lane is 120 pixels tall
    auto& roll = scene.roll;

    struct ToOffset { double value; float offset; };
    // The offset is -value * 120: upward is negative, and a value of 1 reaches the lane top.
    for (const auto& c : { ToOffset { 0.0, 0.0f }, ToOffset { 0.5, -60.0f }, ToOffset { 1.0, -120.0f } })
        EXPECT_FLOAT_EQ (roll.laneValueToOffset (c.value), c.offset) << c.value;

    struct ToValue { float dy; double value; };
    // Converting back clamps into [0, 1]: -300 gives 1, and a positive dy (below the baseline) or
    // NaN gives 0.
    const ToValue values[] = { { 0.0f, 0.0 }, { -60.0f, 0.5 }, { -120.0f, 1.0 }, { -300.0f, 1.0 },
                               { 30.0f, 0.0 }, { std::numeric_limits<float>::quiet_NaN(), 0.0 } };

    for (const auto& c : values)
        EXPECT_DOUBLE_EQ (roll.offsetToLaneValue (c.dy), c.value) << c.dy;
}

TEST_F (NotePaint, LanePointHitTestIsAnEightPixelSquare)
{
    Scene scene;
    auto first = makeNote();
    first.pressurePoints = { point (0.0, 0.5), point (1.0, 0.5) }; // (100, 260), (220, 260)
    const int firstId = scene.add (first);
    // Equal points make two notes answer at one spot; the hit goes to the one added first.
    const int secondId = scene.add (first); // the same points: the first note wins
    auto third = makeNote (60, 10.0, 2.0);
    // The third note starts at x 40 + 10 * 30 = 340 and spans 60 pixels, so time 0.5 is x 370.
    // Value 1 is y 200.
    third.slidePoints = { point (0.5, 1.0) }; // (370, 200)
    const int thirdId = scene.add (third);
    scene.roll.refreshNotesFromStore();

    struct Case { int lane; float x, y; int id, index; const char* what; };

    // The square reaches 8 pixels each way, inclusive: 108 hits and 108.5 misses, and the corner
    // (92, 252) hits. A hit returns the note id and point index; a miss returns -1 for both.
    const Case cases[] = {
        { 2, 108.0f, 260.0f, firstId, 0, "8 pixels right" },
        { 2, 108.5f, 260.0f, -1, -1,     "8.5 pixels right" },
        { 2, 100.0f, 268.0f, firstId, 0, "8 pixels below" },
        { 2, 100.0f, 251.5f, -1, -1,     "8.5 pixels above" },
        { 2, 92.0f,  252.0f, firstId, 0, "corner of the square" },
        { 2, 220.0f, 260.0f, firstId, 1, "second point" },
        { 1, 100.0f, 320.0f, firstId, 0, "pan lane's zero point on the baseline" },
        { 2, 100.0f, 320.0f, -1, -1,     "pressure lane has no point there" },
        { 3, 370.0f, 200.0f, thirdId, 0, "slide point of the third note" },
        { 0, 100.0f, 260.0f, -1, -1,     "pitch lane is not an expression lane" },
    };

    for (const auto& c : cases)
    {
        const auto hit = scene.roll.hitTestLanePoint (c.lane, c.x, c.y);
        EXPECT_EQ (hit, std::make_pair (c.id, c.index)) << c.what;
    }

    // The two notes must be distinct for the first-wins case to mean anything.
    EXPECT_NE (secondId, firstId);
}

TEST_F (NotePaint, PitchLabelsNameTheNearestNoteAndItsCents)
{
    struct Case { int note; double offset; const char* expected; };

    // Pitch 60 is named C5, so 0 is C0 and -1 is B-1. An offset within half a cent of a whole
    // semitone gives no cents suffix, and NaN gives just the note's name.
    const Case cases[] = {
        { 60, 0.0,    "C5" },
        { 60, 0.25,   "C5 +25\xc2\xa2" },
        { 62, -0.3,   "D5 -30\xc2\xa2" },
        { 60, 0.004,  "C5" },
        { 60, 0.125,  "C5 +13\xc2\xa2" },   // half a cent rounds away from zero
        { 60, -0.125, "C5 -13\xc2\xa2" },
        { 60, 0.5,    "C#5 -50\xc2\xa2" },  // half a semitone rounds up
        { 60, 2.0,    "D5" },
        { 0, -13.0,   "B-2" },              // below pitch 0 through an offset
        { 0, -0.75,   "B-1 +25\xc2\xa2" },
        { 60, std::numeric_limits<double>::quiet_NaN(), "C5" },
    };

    Scene scene;

    for (const auto& c : cases)
    {
        auto note = makeNote (c.note);
        // The expected texts are UTF-8 bytes, so they are read through CharPointer_UTF8 before
        // comparing.
        EXPECT_EQ (scene.roll.pitchLabelText (note, c.offset), juce::String (juce::CharPointer_UTF8 (c.expected)))
            << c.note << " + " << c.offset;
    }

    // Huge offsets still give a name.
    EXPECT_TRUE (scene.roll.pitchLabelText (makeNote(), 1.0e300).isNotEmpty());
}

TEST_F (NotePaint, SelectedNotesAreDrawnOverUnselectedOnes)
{
    // Two notes in the same place with flat colours: red first, blue second.
    struct Case { bool selectRed; juce::Colour expected; const char* what; };

    const auto red = juce::Colour (0xFFCC3333u);
    // Unselected, the note added later covers the earlier one. A selected note is drawn over the
    // rest, with its selected look.
    const Case cases[] = {
        { false, juce::Colour (flatBlue),                              "later note on top" },
        { true,  red.brighter (0.55f).withSaturation (0.6f), "selected note on top" },
    };

    for (const auto& c : cases)
    {
        Scene scene;
        const int redId = scene.add (withColours (makeNote(), red.getARGB(), red.getARGB()));
        scene.add (withColours (makeNote(), flatBlue, flatBlue));

        if (c.selectRed)
            scene.roll.selectedNoteIds.insert (redId);

        expectPixel (scene.render(), 160, 314, c.expected, 0, c.what);
    }
}

TEST_F (NotePaint, NotesAreClippedToTheGrid)
{
    struct Case { int pitch; double start; float scrollX; bool lanesOpen; int x, y; const char* what; };

    // The grid spans x 40 and up and y 20 to 596. Pitch 49's row ends at 596, so y 597 must stay
    // empty. With the lanes open the grid ends higher, so pitch 54's row bottom at 476 marks y
    // 477. Pitch 72's row starts at y 20, next to the ruler.
    const Case cases[] = {
        { 60, 0.0, 2.0f, false, 39,  314, "left of the grid (keyboard column)" },
        { 49, 2.0, 0.0f, false, 160, 597, "below the grid (lanes panel)" },
        { 54, 2.0, 0.0f, true,  160, 477, "below the grid with the lanes open" },
        { 72, 2.0, 0.0f, false, 160, 19,  "above the grid (ruler)" },
    };

    for (const auto& c : cases)
    {
        Scene scene;
        auto note = withColours (makeNote (c.pitch, c.start), flatBlue, flatBlue);
        // An empty curve keeps each note a plain bar.
        note.pitchPoints = {};
        scene.add (note);
        scene.roll.view.scrollX = c.scrollX;
        scene.roll.view.lanesVisible = c.lanesOpen;

        // A pitch point far above the row makes the dots and curve reach the ruler too.
        if (c.pitch == 72)
            scene.add (flatCurve (13.0));

        const auto image = scene.render();
        expectPixel (image, c.x, c.y, background(), 0, c.what);
    }

    // The visible part of a note cut at the left still shows.
    Scene scene;
    scene.add (withColours (makeNote (60, 0.0), flatBlue, flatBlue));
    scene.roll.view.scrollX = 2.0f;
    // Scrolled two beats, the note starting at beat 0 still shows past the grid's left edge.
    expectPixel (scene.render(), 45, 314, juce::Colour (flatBlue), 0, "visible part");
}

TEST_F (NotePaint, EndGripFollowsSelectionHoverAndResize)
{
    // The grip of a note ending at x 220 on row centre 320 lies in
    // (226, 310)..(240, 330), right of the note's shadows; its most covered
    // pixel shows how strongly it is drawn.
    auto gripPixelCloseTo = [] (const juce::Image& image, juce::Colour target)
    {
        // 1000 exceeds any channel distance (at most 255), so the first pixel always replaces it.
        int best = 1000;

        for (int y = 308; y < 334; ++y)
            for (int x = 226; x < 244; ++x)
                best = juce::jmin (best, channelDistance (image.getPixelAt (x, y), target));

        return best;
    };

    // True when any pixel in the grip box differs from the background.
    auto gripArea = [] (const juce::Image& image)
    {
        bool untouched = true;

        for (int y = 308; y < 334; ++y)
            for (int x = 226; x < 244; ++x)
                untouched = untouched && image.getPixelAt (x, y) == background();

        return ! untouched;
    };

    enum State { none, selectedOnly, current, hovered, resizingEnd, resizingStart };
    struct Case { State state; bool drawn; bool active; const char* what; };

    const Case cases[] = {
        { none,          false, false, "unselected note: no grip" },
        { selectedOnly,  false, false, "selected, but no current note: no grip" },
        { current,       true,  false, "current note: faint grip" },
        { hovered,       true,  true,  "hovered grip: full and brighter" },
        { resizingEnd,   true,  true,  "resizing from the end: full and brighter" },
        { resizingStart, true,  false, "resizing from the start: faint" },
    };

    const auto accent = theme (2);

    for (const auto& c : cases)
    {
        Scene scene;
        const int id = scene.add (makeNote());
        // A second note far away gives resizeNoteId a target other than the tested note when no
        // resize is happening.
        const int otherId = scene.add (makeNote (40, 20.0));
        auto& roll = scene.roll;

        if (c.state == selectedOnly)
            roll.selectedNoteIds.insert (id);
        else if (c.state != none)
            roll.currentNoteId = id;

        // A selection alone is not enough: with no current note the grip is not drawn.
        if (c.state == selectedOnly)
            roll.currentNoteId = -1;

        roll.hover.endHandle = c.state == hovered;
        roll.pencilDrag.resizingNote = c.state == resizingEnd || c.state == resizingStart;
        roll.pencilDrag.resizeFromStart = c.state == resizingStart;
        roll.pencilDrag.resizeNoteId = roll.pencilDrag.resizingNote ? id : otherId;

        const auto image = scene.render();
        EXPECT_EQ (gripArea (image), c.drawn) << c.what;

        if (c.drawn)
        {
            const int toBright = gripPixelCloseTo (image, accent.brighter (0.4f));

            if (c.active)
            {
                // Hovering or resizing from the end draws the grip in the brightened accent,
                // within 2 per channel.
                EXPECT_LE (toBright, 2) << c.what;
            }
            else
            {
                // At 0.45 opacity no pixel reaches the accent, bright or not.
                EXPECT_GT (toBright, 20) << c.what;
                EXPECT_GT (gripPixelCloseTo (image, accent), 20) << c.what;
            }
        }
    }
}

//==============================================================================
TEST_F (NotePaint, HostileNotesAndTinySizesPaintWithoutFault)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    Scene scene;
    auto add = [&] (NoteData n) { return scene.add (n); };

    add (makeNote (60, 2.0, 0.0));                                 // zero length, plain
    auto zeroCurve = makeNote (61, 3.0, 0.0);
    zeroCurve.pitchPoints = { point (0.0, 1.0), point (1.0, -1.0) };
    add (zeroCurve);                                              // zero length, curved
    add (makeNote (62, 2.0, -3.0));                               // negative length
    add (makeNote (63, 2.0, 1.0e300));                            // huge length
    add (makeNote (64, nan, 1.0));                                // NaN start
    add (makeNote (65, -1.0e12, 2.0e12));                         // far left, reaching the view
    add (makeNote (-500, 2.0, 1.0));                              // far below pitch 0
    add (makeNote (std::numeric_limits<int>::max(), 2.0, 1.0));   // far above
    auto wild = makeNote (58, 1.0, 8.0);
    // The extra point arguments here hold NaN, infinities and huge handle offsets, and the times
    // are out of order and out of range.
    wild.pitchPoints = { point (0.0, nan), point (0.3, 1.0e300, nan, inf, -inf, 1.0e30),
                         point (0.2, -inf), point (nan, 4.0), point (1.0, -80.0, 0.0, 0.0, 1.0e9, -1.0e9) };
    wild.pressurePoints = { point (nan, nan), point (0.5, 1.7), point (0.2, -inf) };
    wild.panPoints = { point (0.0, inf), point (1.0, nan) };
    wild.slidePoints = { point (1.0e300, 0.5), point (-1.0e300, 0.5) };
    const int wildId = add (wild);
    auto bentBelowZero = makeNote (2, 4.0, 2.0);
    bentBelowZero.pitchPoints = { point (0.5, -30.0) };          // names below pitch 0
    const int belowId = add (bentBelowZero);

    auto& roll = scene.roll;
    roll.refreshNotesFromStore();

    // Selecting every note exercises the selected drawing paths for each of these hostile notes.
    for (const auto& n : roll.noteCache)
        roll.selectedNoteIds.insert (n.id);

    roll.currentNoteId = wildId;
    roll.hover.endHandle = true;
    roll.hover.pointNoteId = belowId;
    roll.hover.pointIndex = 0;

    // The wild note has five pitch points, so each gets a selected dot.
    for (int i = 0; i < 5; ++i)
        roll.selectedPoints.insert ({ wildId, i });

    struct Size { int w, h; };
    // Sizes include 0 x 0, 40 x 20 (no grid area left after the 40-pixel keyboard and 20-pixel
    // ruler), one-pixel grids and a very wide but short roll.
    const Size sizes[] = { { 1000, 620 }, { 0, 0 }, { 1, 1 }, { 40, 20 }, { 41, 21 }, { 45, 30 }, { 60, 170 }, { 3000, 25 } };

    for (const int tool : { 0, 1 })
    {
        for (const int lane : { 0, 1, 2, 3 })
        {
            for (const auto& size : sizes)
            {
                roll.currentTool = tool;
                roll.view.activeLane = lane;
                roll.setSize (size.w, size.h);

                for (const float scrollY : { 0.0f, 55.0f, 120.0f })
                {
                    roll.view.scrollY = scrollY;
                    // render makes at least a 1 x 1 image, so a zero-sized roll still paints into
                    // a valid image.
                    const auto image = scene.render();
                    EXPECT_TRUE (image.isValid());
                }

                // The whole paint too: it sizes the timeline from these notes.
                juce::Image whole (juce::Image::ARGB, juce::jmax (1, size.w), juce::jmax (1, size.h), true, juce::SoftwareImageType());
                juce::Graphics g (whole);
                // The full paint also sizes the timeline from these notes, so huge and NaN lengths
                // reach that code as well.
                roll.paintEntireComponent (g, false);

                // The lane geometry must not fault either.
                for (const int l : { 1, 2, 3 })
                    roll.hitTestLanePoint (l, 100.0f, 200.0f);

                // Calls laneBaseY and pitchLabelText for every note and each of its offsets,
                // including NaN and infinite ones.
                for (const auto& n : roll.noteCache)
                {
                    roll.laneBaseY (n);

                    for (const auto& p : n.pitchPoints)
                        roll.pitchLabelText (n, p.pitchOffset);
                }
            }
        }
    }
}
