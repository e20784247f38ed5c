// The roll's own panels: the loop-end marker, the Playback Settings panel, the
// Join/Scale panel and the IMAGE panel; their painting and their presses.
// Painter and press handler share the geometry below, so what is drawn is what
// is hit.
#include "PianoRollEditor.h"
#include "paint/NoteDrawing.h"
#include "paint/PaintCache.h"

#include "OverlayStyle.h"
#include "PanelLayout.h"
#include "ToolPanelLayout.h"
#include "paint/PaintWorkers.h"
#include "core/ThemeManager.h"
#include "scan/AudioScan.h"
#include "ui/Fonts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Wraps a theme slot as a juce::Colour. Only slot 2 is read here: it is the accent of the selected
// buttons, the mode box and the loop-end marker.
juce::Colour themeColour (int index)
{
    return juce::Colour (ThemeManager::get().colour (index));
}

// The fills, outlines and label greys shared by the Playback and Join/Scale painters, so the two
// panels look alike.
const juce::Colour panelFill (0xD8101828u), panelOutline (0xFF1E293Bu), labelGrey (0xFF94A3B8u);
const juce::Colour slate700 (0xFF334155u), slate600 (0xFF475569u), slate500 (0xFF64748Bu), slate800 (0xFF1E293Bu);

// Truncates each of x, y, width and height toward zero on its own instead of rounding the edges:
// {10.7, 5.2, 260.0, 16.9} becomes {10, 5, 260, 16}.
juce::Rectangle<int> truncRect (juce::Rectangle<float> r)
{
    return { (int) r.getX(), (int) r.getY(), (int) r.getWidth(), (int) r.getHeight() };
}

// Outlines are stroked before they are clipped: a shape wholly outside the
// clip (another band or strip of the roll) is passed over before that.
bool outsideClip (const juce::Graphics& g, juce::Rectangle<float> r, float outline)
{
    // The shape is grown by the stroke width plus one pixel for anti-aliasing. A 20-wide button at
    // x = 100 with a 1.5 outline is tested as 96.5 to 123.5, which becomes the integer span 96 to
    // 124.
    return ! g.clipRegionIntersects (r.expanded (outline + 1.0f).getSmallestIntegerContainer());
}

// A button drawn selected in an accent: its fill at alpha 0.25, outline and label in it.
void paintSelected (juce::Graphics& g, KeptRoundedRects& kept, juce::Rectangle<float> r, float corner, juce::Colour accent, float outline)
{
    // A button outside the clip draws neither its fill nor its outline.
    if (outsideClip (g, r, outline))
        return;

    g.setColour (accent.withAlpha ((juce::uint8) 64));
    notedrawing::fillRounded (g, kept, r, corner);
    g.setColour (accent);
    notedrawing::outlineRounded (g, kept, r, corner, outline);
}

// A button in a plain fill with an outline of its own colour and width, as used for every
// unselected button and for the panel bodies.
void paintPlain (juce::Graphics& g, KeptRoundedRects& kept, juce::Rectangle<float> r, float corner, juce::Colour fill, juce::Colour outline, float width)
{
    if (outsideClip (g, r, width))
        return;

    // A transparent fill is skipped and only the outline is stroked. The scale panel's small
    // buttons rely on this when they are unselected.
    if (! fill.isTransparent())
    {
        g.setColour (fill);
        notedrawing::fillRounded (g, kept, r, corner);
    }

    g.setColour (outline);
    notedrawing::outlineRounded (g, kept, r, corner, width);
}

// glideLabels and glideValues pair up by index. The header text in paintJoinScalePanel uses its
// own longer names for the same five values.
const char* const glideLabels[5] = { "1/4", "1/2", "1", "2", "4b" };
const double glideValues[5] = { 0.25, 0.5, 1.0, 2.0, 4.0 };
// Indexed by settings.scaleRoot and settings.scaleMode respectively, 0 to 11; the painter and the
// press handler both walk all twelve.
const char* const rootLabels[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
const char* const modeLabels[12] = { "Maj", "Min", "Dor", "Phr", "Lyd", "Mix", "Loc", "HMi", "MMi", "PMj", "PMn", "Blu" };

// Playback panel rows: the value boxes and their buttons, per row y.
struct StepperRow
{
    juce::Rectangle<float> value, minus, plus;
};

// Value box, minus and plus sit at x0 + 88, 142 and 168, four units apart. Each starts 2 below the
// row's y and is 20 high, so it stays inside the 24-high label row. The painter and
// playbackPanelPress both call this, so what is drawn is what is hit.
StepperRow stepperRow (float x0, float y)
{
    return { { x0 + 88.0f, y + 2.0f, 50.0f, 20.0f }, { x0 + 142.0f, y + 2.0f, 22.0f, 20.0f }, { x0 + 168.0f, y + 2.0f, 22.0f, 20.0f } };
}

// Five buttons on a 40-unit pitch, each 37 wide. Button 4 spans j.x + 170 to 207, inside the
// 220-wide panel.
juce::Rectangle<float> glideButton (juce::Rectangle<float> j, int i)
{
    return { j.getX() + 10.0f + 40.0f * (float) i, j.getY() + 36.0f, 37.0f, 18.0f };
}

juce::Rectangle<float> scaleOnButton (juce::Rectangle<float> j)  { return { j.getX() + 58.0f, j.getY() + 66.0f, 30.0f, 18.0f }; }
juce::Rectangle<float> scaleOffButton (juce::Rectangle<float> j) { return { j.getX() + 91.0f, j.getY() + 66.0f, 30.0f, 18.0f }; }

// Twelve roots on a pitch of 16.67, each 15.67 wide. Root 11 ends at j.x + 10 + 183.33 + 15.67 =
// 209.
juce::Rectangle<float> rootButton (juce::Rectangle<float> j, int i)
{
    return { j.getX() + 10.0f + 16.666666f * (float) i, j.getY() + 92.0f, 15.666666f, 18.0f };
}

// Two rows of six. Mode 7 is column 7 % 6 = 1 and row 7 / 6 = 1, so it sits at x = j.x + 43.33 and
// y = j.y + 139. Row 1 ends at 157, inside the 170 height the panel takes when the scale is on.
juce::Rectangle<float> modeButton (juce::Rectangle<float> j, int i)
{
    return { j.getX() + 10.0f + 33.333332f * (float) (i % 6), j.getY() + 116.0f + 23.0f * (float) (i / 6), 32.333332f, 18.0f };
}

// IMAGE panel rows.
float imageRowTop (juce::Rectangle<float> panel, int k)
{
    // Rows 0 to 3 start at 20, 46, 72 and 98. Row 4 jumps to 146, leaving room for the lock toggle
    // at 120.
    return k < 4 ? panel.getY() + 20.0f + 26.0f * (float) k : panel.getY() + 146.0f;
}

// The Clear button spans 188 to 204, inside the 210-high panel that layoutRollPanels places.
juce::Rectangle<float> lockToggle (juce::Rectangle<float> panel) { return { panel.getX() + 55.0f, panel.getY() + 120.0f, 40.0f, 14.0f }; }
juce::Rectangle<float> clearImageButton (juce::Rectangle<float> panel) { return { panel.getX() + 6.0f, panel.getY() + 188.0f, 138.0f, 16.0f }; }
} // namespace

// Whole numbers are shown without decimals and anything else with two: 3.0 gives "3", 2.25 gives
// "2.25".
juce::String PianoRollEditor::panelValueText (double value)
{
    // The 1e15 bound keeps the cast to int64 in range. NaN and infinities fail isfinite and take
    // the two-decimal path.
    if (std::isfinite (value) && value == std::floor (value) && std::abs (value) < 1.0e15)
        return juce::String ((juce::int64) value);

    return juce::String (value, 2);
}

//==============================================================================
namespace
{
// The hint bar always keeps this much room at the bottom left of the grid:
// four lines of its text.
constexpr float hintMinWidth = 200.0f, hintHeight = 61.0f;

// The strip starts at x = 70 and ends 3 above the lanes panel. With height 600 and lanes 80, its
// bottom is 517 and its top is 456.
juce::Rectangle<float> hintStrip (const RollPanelLayoutInput& in, float width)
{
    const float bottom = in.height - (float) in.lanesPanelHeight - 3.0f;
    return { 70.0f, bottom - hintHeight, width, hintHeight };
}

// container.contains requires r to lie wholly inside the container. Any overlap of the padded
// rectangle with a taken one rejects the place.
bool isFree (juce::Rectangle<float> r, juce::Rectangle<float> container, const std::vector<juce::Rectangle<float>>& taken)
{
    if (! container.contains (r))
        return false;

    // Places are sought a full gap apart; half of it is still enough.
    const auto padded = r.expanded (rollPanelGap / 2.0f - 0.5f);
    return std::none_of (taken.begin(), taken.end(), [&] (const auto& t) { return padded.intersects (t); });
}

// The free place nearest to the preferred one: the candidates are the
// preferred place, the container's corners and the places beside, above and
// below everything already taken.
juce::Rectangle<float> placePanel (juce::Rectangle<float> preferred, juce::Rectangle<float> container,
                                   const std::vector<juce::Rectangle<float>>& taken)
{
    // There are five fixed candidates, plus twenty per taken rectangle: left and right of it at
    // five heights, above and below it at five x positions. Each candidate is scored by squared
    // distance of its top-left from the preferred top-left.
    const float w = preferred.getWidth(), h = preferred.getHeight(), g = rollPanelGap;
    std::vector<juce::Point<float>> spots { preferred.getPosition(),
                                            { container.getRight() - w, container.getY() },
                                            { container.getX(), container.getY() },
                                            { container.getRight() - w, container.getBottom() - h },
                                            { container.getX(), container.getBottom() - h } };

    for (const auto& t : taken)
    {
        for (const float y : { t.getY(), t.getBottom() - h, preferred.getY(), container.getY(), container.getBottom() - h })
        {
            spots.push_back ({ t.getX() - g - w, y });
            spots.push_back ({ t.getRight() + g, y });
        }

        for (const float x : { t.getX(), t.getRight() - w, preferred.getX(), container.getX(), container.getRight() - w })
        {
            spots.push_back ({ x, t.getY() - g - h });
            spots.push_back ({ x, t.getBottom() + g });
        }
    }

    // A default rectangle is empty. It stays that way when no candidate is free, and every caller
    // of place checks isEmpty.
    juce::Rectangle<float> best;
    float bestDistance = std::numeric_limits<float>::max();

    for (const auto& spot : spots)
    {
        const juce::Rectangle<float> r (spot.x, spot.y, w, h);
        const float d = spot.getDistanceSquaredFrom (preferred.getPosition());

        // The comparison is strict, so on a tie the earlier candidate wins: the preferred place
        // first, when it is free. The distance is compared before isFree, so only candidates
        // nearer than the best so far are tested.
        if (d < bestDistance && isFree (r, container, taken))
        {
            best = r;
            bestDistance = d;
        }
    }

    return best;
}
} // namespace

// These controls are placed relative to the roll's width and height, never moved. The panels are
// then placed around them.
std::vector<juce::Rectangle<float>> rollFixedControls (const RollPanelLayoutInput& in)
{
    const float W = in.width, H = in.height, lanes = (float) in.lanesPanelHeight;
    std::vector<juce::Rectangle<float>> controls { { W - 103.0f, 23.0f, 97.0f, 18.0f },  // tool buttons
                                                   { W - 53.0f, 45.0f, 50.0f, 86.0f },   // lane buttons
                                                   { 46.0f, H - lanes - 25.0f, 18.0f, 20.0f } }; // help

    // The Strike / Release strip is counted only when the lanes panel is taller than 24.
    if (in.lanesPanelHeight > 24)
        controls.push_back ({ 98.0f, H - lanes + 4.0f, 108.0f, 16.0f }); // Strike / Release

    return controls;
}

// Placement order matters, because each placed panel becomes an obstacle for the next. The order
// is Playback, then Join/Scale, then a reserved start of the hint bar, then SCAN, then IMAGE.
RollPanelLayout layoutRollPanels (const RollPanelLayoutInput& in)
{
    const float W = in.width, H = in.height;
    // The container is inset 40 on the left, 20 at the top for the ruler, and 8 on the right and
    // bottom.
    const juce::Rectangle<float> container (40.0f, 20.0f, W - 48.0f, H - 28.0f);
    auto taken = rollFixedControls (in);

    RollPanelLayout layout;
    const auto place = [&] (juce::Rectangle<float> preferred)
    {
        const auto r = placePanel (preferred, container, taken);

        if (! r.isEmpty())
            taken.push_back (r);

        return r;
    };

    // Preferred at the bottom right, 8 in from both edges.
    layout.playback = place ({ W - 288.0f, H - 152.0f, 280.0f, 144.0f });

    // The extra 80 holds the root row and the two mode rows, which are drawn only while the scale
    // is on.
    const float joinH = in.scaleOn ? 170.0f : 90.0f;
    // Join/Scale prefers to sit right-aligned 12 above Playback. If Playback found no place, it
    // uses the edge Playback would have had.
    const auto joinBase = layout.playback.isEmpty() ? juce::Point<float> (W - 8.0f, H - 152.0f)
                                                    : juce::Point<float> (layout.playback.getRight(), layout.playback.getY());
    layout.joinScale = place ({ joinBase.x - 220.0f, joinBase.y - 12.0f - joinH, 220.0f, joinH });

    // The hint bar reaches right up to the first panel or control beside it.
    const auto hintRoom = [&]
    {
        // The room spans from x = 70 to W - 8. A taken rectangle that reaches past x = 70 and
        // overlaps the strip vertically moves its right edge to 6 left of it. With W = 1000 and a
        // panel at x = 700 in the band, the right edge becomes 694.
        const auto room = hintStrip (in, W - 8.0f - 70.0f);
        float right = room.getRight();

        for (const auto& r : taken)
            if (r.getRight() > room.getX() && r.getY() < room.getBottom() && r.getBottom() > room.getY())
                right = juce::jmin (right, r.getX() - 6.0f);

        // The width is clamped at zero, so a control right at x = 70 leaves an empty room rather
        // than a negative one.
        return room.withRight (juce::jmax (room.getX(), right));
    };

    // The two panels that are always shown come first; then the hint bar
    // keeps its room for a few lines, and the SCAN and IMAGE panels take
    // what is left.
    const auto hintKept = hintRoom();
    // The index is recorded because place only appends, so this entry can be erased by position
    // once SCAN and IMAGE have been placed.
    const auto hintIndex = (std::ptrdiff_t) taken.size();
    taken.push_back (hintKept.withWidth (juce::jmin (hintKept.getWidth(), hintMinWidth)));

    // The SCAN panel starts under the lane buttons, the IMAGE panel under it
    // or centred on the grid.
    if (in.scanShown)
        layout.scan = place ({ W - 148.0f, 139.0f, 140.0f, 160.0f });

    // This is only the first 200 units of the hint bar. It is what SCAN and IMAGE must avoid, not
    // the full strip.
    if (in.imageShown)
    {
        // Without a scan panel, the image is centred on the grid: 105 is half its 210 height. With
        // H = 600 and lanes 80, gridH = 500 and y = 250 + 20 - 105 = 165.
        const float gridH = H - (float) in.lanesPanelHeight - 20.0f;
        const float y = layout.scan.isEmpty() ? gridH / 2.0f + 20.0f - 105.0f : layout.scan.getBottom() + 8.0f;
        layout.image = place ({ W - 158.0f, y, 150.0f, 210.0f });
    }

    // The reservation is dropped so the final hint room reaches right up to the panels actually
    // placed. The lambda reads taken by reference, so it sees SCAN and IMAGE too.
    taken.erase (taken.begin() + hintIndex);
    layout.hintRoom = hintRoom();
    layout.hintKept = layout.hintRoom.withWidth (juce::jmin (layout.hintRoom.getWidth(), hintMinWidth));
    return layout;
}

// Covers are applied one after another to the already trimmed room, so their order can decide the
// result.
juce::Rectangle<float> hintRoomClearOf (juce::Rectangle<float> room, const std::vector<juce::Rectangle<float>>& covers)
{
    // One line of the bar, the gap it keeps, and the narrowest room it still
    // takes (its text wraps onto more lines).
    constexpr float oneLine = 22.0f, gap = 6.0f, narrowest = 150.0f;

    for (const auto& c : covers)
    {
        if (c.isEmpty() || ! c.intersects (room))
            continue;

        // Worked case: room 456 to 517, cover bottom 480. Then 486 <= 495, so the top moves to
        // 486. A cover lower than that trims the right side instead, if at least 150 remains;
        // otherwise the room is emptied.
        if (c.getBottom() + gap <= room.getBottom() - oneLine)
            room.setTop (c.getBottom() + gap);   // over its upper lines: the bar keeps fewer
        else if (c.getX() - gap - room.getX() >= narrowest)
            room.setRight (c.getX() - gap);      // the bar ends left of it
        else
            return {};                           // over its start: the bar hides
    }

    return room;
}

// The layout is recomputed from the current state on every call. The painters and press handlers
// therefore agree as long as nothing changes between a paint and a press.
RollPanelLayout PianoRollEditor::getPanelLayout() const
{
    RollPanelLayoutInput in;
    in.width = (float) getWidth();
    in.height = (float) getHeight();
    in.lanesPanelHeight = getLanesPanelHeight();
    in.scaleOn = settings.scaleHighlight;
    // SCAN counts only once it holds data, and IMAGE only with a valid image. An empty slot leaves
    // more room for the other panels.
    in.scanShown = audioScan != nullptr && audioScan->hasScanData();
    in.imageShown = imageOverlay.hasImage && imageOverlay.image.isValid();
    return layoutRollPanels (in);
}

// Covers are the visible child components plus the design and colour panels when they are open.
// Those two are mapped through toRoll into the roll's coordinates before trimming.
juce::Rectangle<float> PianoRollEditor::getHintRoom() const
{
    std::vector<juce::Rectangle<float>> covers;

    // Every visible child counts, whether or not it actually overlaps the strip. hintRoomClearOf
    // ignores the ones that do not intersect it.
    for (auto* child : getChildren())
        if (child->isVisible())
            covers.push_back (child->getBoundsInParent().toFloat());

    const int W = getWidth(), H = getHeight();

    if (designPanel.open)
    {
        const DesignPanelLayout design (W, H);
        covers.push_back (design.panel().transformedBy (design.toRoll));
    }

    if (colourPanel.open)
    {
        const ColourPanelLayout colour (W, H, colourPanel.pick.gradient);
        covers.push_back (colour.background().toFloat().transformedBy (colour.toRoll));
    }

    return hintRoomClearOf (getPanelLayout().hintRoom, covers);
}

// Both of these run the full layout, including the SCAN and IMAGE placement, on each call.
juce::Rectangle<float> PianoRollEditor::getPlaybackPanelBounds() const
{
    return getPanelLayout().playback;
}

juce::Rectangle<float> PianoRollEditor::getJoinScalePanelBounds() const
{
    return getPanelLayout().joinScale;
}

//==============================================================================
void PianoRollEditor::paintLoopEndMarker (juce::Graphics& g)
{
    // gh is the grid height: the component height minus the 20-high ruler and the lanes panel.
    const float w = (float) getWidth();
    const float x = beatToX (getLoopLengthBeats());
    const float gh = (float) (getHeight() - 20 - getLanesPanelHeight());

    // A non-finite position, for example from an unusable zoom, draws nothing at all, not even the
    // shading.
    if (! std::isfinite (x))
        return;

    if (gh <= 0.0f)
        return;

    // The shading past the loop end is drawn even when the marker itself is off the grid. A loop
    // end left of x = 40 shades the whole grid from 40.
    if (x < w)
    {
        // Far left of the view the shading starts at the grid, not at the loop end.
        const float left = juce::jmax (40.0f, x);

        if (w > left)
        {
            g.setColour (juce::Colour (0x50000000u));
            g.fillRect (left, 20.0f, w - left, gh);
        }
    }

    // The marker line and flag are drawn only while the loop end lies between the grid's left edge
    // and the right edge.
    if (x < 40.0f || x > w)
        return;

    const auto c2 = themeColour (2);
    g.setColour (c2.withAlpha (rulerDrag.loopEndDragging ? 0.8f : 0.5f));
    // The line goes at the truncated x, one pixel wide, so it lands on a whole column.
    g.fillRect (std::trunc (x), 20.0f, 1.0f, gh);

    // A pentagon from y = 2, 12 wide, ending in a point at y = 20 on the loop end. It is filled
    // once offset by (1, 1) as a shadow, then in place.
    juce::Path flag;
    flag.startNewSubPath (x, 2.0f);
    flag.lineTo (x + 6.0f, 2.0f);
    flag.lineTo (x + 6.0f, 15.0f);
    flag.lineTo (x, 20.0f);
    flag.lineTo (x - 6.0f, 15.0f);
    flag.lineTo (x - 6.0f, 2.0f);
    flag.closeSubPath();

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x66));
    g.fillPath (flag, juce::AffineTransform::translation (1.0f, 1.0f));
    const auto body = rulerDrag.loopEndDragging ? juce::Colour (0xFF86EFACu) : c2;
    g.setColour (body);
    g.fillPath (flag);
    g.setColour (body.brighter (0.3f)); // lightened by the factor 0.7692308 = 1 / 1.3
    g.strokePath (flag, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered));

    if (images.loopIcon.isValid())
    {
        // The opacity is set back to 1 so later drawing in the same Graphics is not faded.
        g.setOpacity (0.85f);
        g.drawImage (images.loopIcon, juce::Rectangle<float> (std::trunc (x - 4.0f), 4.0f, 8.0f, 8.0f));
        g.setOpacity (1.0f);
    }
}

//==============================================================================
void PianoRollEditor::paintPlaybackPanel (juce::Graphics& g, bool on)
{
    // on chooses which Output button is lit. Only the press handler changes the value behind it.
    const auto p = getPlaybackPanelBounds();

    if (outsideClip (g, p, 1.0f))
        return;

    const float x0 = p.getX() + 10.0f;
    const auto c2 = themeColour (2);
    auto& rounded = getPaintCache().roundedRects;

    // The row offsets below (header 8, rule 25, Mode 28, Start 56, Loop 84, Output 112) are
    // repeated in playbackPanelPress, so a change here must be made there too.
    paintPlain (g, rounded, p, 8.0f, panelFill, panelOutline, 1.0f);

    g.setFont (getInterBoldFont (11.0f));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xD9));
    PaintWorkers::drawText (g, "Playback Settings", truncRect ({ x0, p.getY() + 8.0f, 260.0f, 16.0f }), juce::Justification::centredLeft, true);
    g.setColour (slate700);
    // The rule's width is clamped at zero for panels narrower than its 10-unit insets.
    g.fillRect (x0, p.getY() + 25.0f, juce::jmax (0.0f, p.getRight() - 10.0f - x0), 1.0f);

    const auto label = [&] (const char* text, float y, float width)
    {
        g.setFont (getInterFont (11.0f));
        g.setColour (labelGrey);
        PaintWorkers::drawText (g, text, truncRect ({ x0, y, width, 24.0f }), juce::Justification::centredLeft, true);
    };

    // Mode: one mode, always "AUTO".
    float y = p.getY() + 28.0f;
    // The mode box is drawn at y + 2, which is p.y + 30: the same rectangle playbackPanelPress
    // tests.
    label ("Mode:", y, 40.0f);
    const juce::Rectangle<float> modeBox (x0 + 44.0f, y + 2.0f, 65.0f, 20.0f);
    g.setColour (c2.withAlpha ((juce::uint8) 0x40));
    notedrawing::fillRounded (g, rounded, modeBox, 4.0f);
    g.setColour (c2);
    notedrawing::outlineRounded (g, rounded, modeBox, 4.0f, 1.0f);
    g.setFont (getInterFont (10.0f));
    PaintWorkers::drawText (g, "AUTO", modeBox, juce::Justification::centred, true);

    // Each stepper draws a label, an outlined value box and two buttons from stepperRow, filled
    // but with no outline.
    const auto stepper = [&] (const char* text, float rowY, double value)
    {
        label (text, rowY, 85.0f);
        const auto row = stepperRow (x0, rowY);
        paintPlain (g, rounded, row.value, 4.0f, slate800, slate700, 1.0f);
        g.setColour (juce::Colours::white);
        g.setFont (getInterFont (11.0f));
        PaintWorkers::drawText (g, panelValueText (value), row.value, juce::Justification::centred, true);

        g.setFont (getInterFont (13.0f));

        for (const auto& [box, sign] : { std::pair { row.minus, "-" }, std::pair { row.plus, "+" } })
        {
            g.setColour (slate700);
            notedrawing::fillRounded (g, rounded, box, 4.0f);
            g.setColour (juce::Colours::white.withAlpha (0.8f));
            PaintWorkers::drawText (g, sign, box, juce::Justification::centred, true);
        }
    };

    stepper ("Start At Bar:", p.getY() + 56.0f, settings.startAtBar);
    stepper ("Loop Count:", p.getY() + 84.0f, settings.loopCount);

    y = p.getY() + 112.0f;
    label ("Output:", y, 65.0f);
    const juce::Rectangle<float> enabled (x0 + 68.0f, y + 2.0f, 72.0f, 20.0f), disabled (x0 + 145.0f, y + 2.0f, 72.0f, 20.0f);
    const juce::Colour red (0xFFEF4444u);

    g.setFont (getInterFont (10.0f));

    // Enabled lights in the theme accent and Disabled in red. The inactive one keeps the plain
    // slate look with a grey label.
    for (const auto& [box, text, active, accent] : { std::tuple { enabled, "Enabled", on, c2 },
                                                     std::tuple { disabled, "Disabled", ! on, red } })
    {
        if (active)
            paintSelected (g, rounded, box, 4.0f, accent, 1.0f);
        else
            paintPlain (g, rounded, box, 4.0f, slate800, slate600, 1.0f);

        g.setColour (active ? accent : labelGrey);
        PaintWorkers::drawText (g, text, box, juce::Justification::centred, true);
    }
}

// Any press inside the panel is consumed, even one on no button. It still calls settingsChanged
// and repaint.
bool PianoRollEditor::playbackPanelPress (const juce::MouseEvent& e)
{
    const auto p = getPlaybackPanelBounds();
    const auto pos = e.position;

    if (! p.contains (pos))
        return false;

    const float x0 = p.getX() + 10.0f;

    // This test is outside the else-if chain below. It can only set playbackMode to 0, the single
    // mode drawn.
    if (juce::Rectangle<float> (x0 + 44.0f, p.getY() + 30.0f, 65.0f, 20.0f).contains (pos))
        settings.playbackMode = 0;

    const auto startRow = stepperRow (x0, p.getY() + 56.0f);
    const auto loopRow = stepperRow (x0, p.getY() + 84.0f);

    // The steppers move in quarters with a floor of 1 and no ceiling. From 1.25, minus gives 1.0;
    // pressed again, it stays at 1.0.
    if (startRow.minus.contains (pos))
        settings.startAtBar = juce::jmax (1.0, settings.startAtBar - 0.25);
    else if (startRow.plus.contains (pos))
        settings.startAtBar += 0.25;
    else if (loopRow.minus.contains (pos))
        settings.loopCount = juce::jmax (1.0, settings.loopCount - 0.25);
    else if (loopRow.plus.contains (pos))
        settings.loopCount += 0.25;
    else if (startRow.value.contains (pos))
        openStartAtBarWindow();
    else if (loopRow.value.contains (pos))
        openLoopCountWindow();

    const float y = p.getY() + 112.0f;

    // The Output buttons do nothing when no flag is attached. Their rectangles repeat the
    // painter's enabled and disabled boxes.
    if (outputEnabled != nullptr)
    {
        if (juce::Rectangle<float> (x0 + 68.0f, y + 2.0f, 72.0f, 20.0f).contains (pos))
            outputEnabled->store (true);
        else if (juce::Rectangle<float> (x0 + 145.0f, y + 2.0f, 72.0f, 20.0f).contains (pos))
            outputEnabled->store (false);
    }

    // settingsChanged runs even when only the panel background was hit.
    settingsChanged();
    repaint();
    return true;
}

//==============================================================================
void PianoRollEditor::paintJoinScalePanel (juce::Graphics& g)
{
    // Every button rectangle comes from the helpers above, which joinScalePanelPress uses too.
    const auto j = getJoinScalePanelBounds();

    if (outsideClip (g, j, 1.5f))
        return;

    const float x0 = j.getX() + 10.0f;
    const auto c2 = themeColour (2);
    auto& rounded = getPaintCache().roundedRects;

    paintPlain (g, rounded, j, 8.0f, panelFill, panelOutline, 1.0f);

    const juce::Rectangle<int> header ((int) x0, (int) (j.getY() + 8.0f), 200, 22);
    g.setFont (getInterFont (10.5f));
    g.setColour (labelGrey);
    PaintWorkers::drawText (g, "Join Length:", header, juce::Justification::centredLeft, true);

    // Without an exact match, the header shows the value with two decimals and a "b". Buttons use
    // a 0.001 tolerance instead, so 0.2504 lights the 1/4 button while the header reads "0.25b".
    juce::String glideText = juce::String (settings.glideBeats, 2) + "b";

    for (int i = 0; i < 5; ++i)
        if (settings.glideBeats == glideValues[i])
            glideText = juce::StringArray { "1/4 beat", "1/2 beat", "1 beat", "2 beats", "1 bar" }[i];

    g.setFont (getInterBoldFont (10.5f));
    g.setColour (juce::Colours::white);
    PaintWorkers::drawText (g, glideText, header, juce::Justification::centredRight, true);

    for (int i = 0; i < 5; ++i)
    {
        const auto r = glideButton (j, i);
        const bool selected = std::abs (settings.glideBeats - glideValues[i]) < 0.001;

        if (selected)
            paintSelected (g, rounded, r, 4.0f, c2, 1.5f);
        else
            paintPlain (g, rounded, r, 4.0f, slate800, slate700, 1.0f);

        g.setFont (selected ? getInterBoldFont (9.5f) : getInterFont (9.5f));
        g.setColour (selected ? c2 : labelGrey);
        PaintWorkers::drawText (g, glideLabels[i], r, juce::Justification::centred, true);
    }

    g.setFont (getInterFont (10.5f));
    g.setColour (labelGrey);
    PaintWorkers::drawText (g, "Scale:", juce::Rectangle<int> ((int) x0, (int) (j.getY() + 64.0f), 45, 22), juce::Justification::centredLeft, true);

    const auto on = scaleOnButton (j), off = scaleOffButton (j);
    g.setFont (getInterFont (9.5f));

    // With the scale off, the function returns after the On/Off buttons. The root and mode rows
    // fall outside the 90-high panel that layoutRollPanels then gives.
    if (settings.scaleHighlight)
    {
        paintSelected (g, rounded, on, 4.0f, c2, 1.0f);
        g.setColour (c2);
        PaintWorkers::drawText (g, "On", on, juce::Justification::centred, true);
        paintPlain (g, rounded, off, 4.0f, slate800, slate700, 1.0f);
        g.setColour (slate500);
        PaintWorkers::drawText (g, "Off", off, juce::Justification::centred, true);
    }
    else
    {
        paintPlain (g, rounded, on, 4.0f, slate800, slate700, 1.0f);
        g.setColour (labelGrey);
        PaintWorkers::drawText (g, "On", on, juce::Justification::centred, true);
        paintPlain (g, rounded, off, 4.0f, slate600.withAlpha (0.25f), slate600, 1.0f);
        g.setColour (labelGrey);
        PaintWorkers::drawText (g, "Off", off, juce::Justification::centred, true);
        return;
    }

    // Text is laid out in a box of fixed width textW (16 for roots, 32 for modes), anchored at the
    // rounded button position rather than the button's float width.
    const auto smallButton = [&] (juce::Rectangle<float> r, const char* text, bool selected, float fontSize, int textW)
    {
        if (selected)
            paintSelected (g, rounded, r, 3.0f, c2, 1.5f);
        else
            paintPlain (g, rounded, r, 3.0f, juce::Colours::transparentBlack, slate700, 0.5f);

        g.setFont (selected ? getInterBoldFont (fontSize) : getInterFont (fontSize));
        g.setColour (selected ? c2 : labelGrey);
        PaintWorkers::drawText (g, text, juce::Rectangle<int> (juce::roundToInt (r.getX()), juce::roundToInt (r.getY()), textW, 18),
                    juce::Justification::centred, true);
    };

    for (int i = 0; i < 12; ++i)
        smallButton (rootButton (j, i), rootLabels[i], i == settings.scaleRoot, 7.5f, 16);

    for (int i = 0; i < 12; ++i)
        smallButton (modeButton (j, i), modeLabels[i], i == settings.scaleMode, 7.0f, 32);
}

// A press inside the panel is consumed and saved even when it misses every button.
bool PianoRollEditor::joinScalePanelPress (const juce::MouseEvent& e)
{
    const auto j = getJoinScalePanelBounds();
    const auto pos = e.position;

    // Popup-menu clicks pass through as unhandled, so another handler can take them.
    if (e.mods.isPopupMenu() || ! j.contains (pos))
        return false;

    // The loop has no break; the glide buttons do not overlap, so at most one matches.
    for (int i = 0; i < 5; ++i)
        if (glideButton (j, i).contains (pos))
            settings.glideBeats = glideValues[i];

    // On and Off span y + 66 to 84 and the roots start at 92, so one press cannot hit both. The
    // else keeps a press on On from also setting a root.
    if (scaleOnButton (j).contains (pos))
        settings.scaleHighlight = true;
    else if (scaleOffButton (j).contains (pos))
        settings.scaleHighlight = false;
    else if (settings.scaleHighlight)
    {
        // Roots and modes are hit only while the scale is on, matching the painter, which hides
        // them otherwise.
        for (int i = 0; i < 12; ++i)
        {
            if (rootButton (j, i).contains (pos))
                settings.scaleRoot = i;

            if (modeButton (j, i).contains (pos))
                settings.scaleMode = i;
        }
    }

    settingsChanged();
    repaint();
    return true;
}

//==============================================================================
void PianoRollEditor::clearOverlayImage()
{
    // Clearing bounds and sliderIndex makes imagePanelPress and imagePanelDrag ignore input until
    // the next paint places the panel again.
    imageOverlay.hasImage = false;
    imageOverlay.image = juce::Image();
    imagePanel.bounds = {};
    imagePanel.sliderIndex = -1;
    imageOverlay.lastSize = {};
}

void PianoRollEditor::clearScanNow()
{
    if (audioScan == nullptr)
        return;

    // The scan is cancelled before its data is cleared, and then audio is switched off.
    audioScan->requestCancel();
    audioScan->clearScan();
    audioScan->audioEnabled.store (false);
    repaint();
}

void PianoRollEditor::confirmThen (const juce::String& title, const juce::String& question, std::function<void()> onYes)
{
    // When a host hook is set, it owns the question and no window is made.
    if (askToConfirm)
    {
        askToConfirm (title, question, std::move (onYes));
        return;
    }

    // The window is held by confirmWindow. The last argument to enterModalState is false, so JUCE
    // does not delete it on dismissal.
    confirmWindow = std::make_unique<juce::AlertWindow> (title, question, juce::MessageBoxIconType::QuestionIcon);
    confirmWindow->addButton ("Clear", 1, juce::KeyPress (juce::KeyPress::returnKey));
    confirmWindow->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<PianoRollEditor> roll (this);
    // Clear returns 1 and Cancel 0; Return and Escape pick them. Only 1 runs onYes, and focus goes
    // back to the roll either way.
    confirmWindow->enterModalState (true, juce::ModalCallbackFunction::create ([roll, onYes = std::move (onYes)] (int result)
    {
        if (roll == nullptr)
            return;

        if (result == 1)
            onYes();

        roll->grabKeyboardFocus();

        // Not from inside the window's own callback.
        juce::MessageManager::callAsync ([roll]
        {
            if (roll != nullptr)
                roll->confirmWindow.reset();
        });
    }), false);
}

void PianoRollEditor::askToClearImage()
{
    // Nothing is asked when there is no image to clear.
    if (! imageOverlay.hasImage)
        return;

    // The callback can run after the editor is gone, so it holds a SafePointer instead of this.
    juce::Component::SafePointer<PianoRollEditor> roll (this);
    confirmThen ("Clear Image", "Remove the overlay image? This cannot be undone.", [roll]
    {
        if (roll != nullptr)
        {
            roll->clearOverlayImage();
            roll->repaint();
        }
    });
}

void PianoRollEditor::askToClearScan()
{
    if (audioScan == nullptr || ! audioScan->hasScanData())
        return;

    juce::Component::SafePointer<PianoRollEditor> roll (this);
    confirmThen ("Clear Scan", "Remove the audio scan? This cannot be undone.", [roll]
    {
        if (roll != nullptr)
            roll->clearScanNow();
    });
}

// Painting also records the panel's bounds in imagePanel.bounds. imagePanelPress hit-tests against
// that, not against a fresh layout.
void PianoRollEditor::paintImagePanel (juce::Graphics& g)
{
    if (! imageOverlay.hasImage || ! imageOverlay.image.isValid())
    {
        // The bounds are emptied when there is no image, so presses fall through to the grid.
        imagePanel.bounds = {};
        return;
    }

    const auto panel = getPanelLayout().image;
    imagePanel.bounds = panel;

    if (panel.isEmpty())
        return;

    overlaystyle::paintBox (g, panel, juce::Colour (0xDD0A1520u), 6.0f);
    overlaystyle::paintTitle (g, "IMAGE", juce::Colour (0xFFA78BFAu), { panel.getX() + 6.0f, panel.getY() + 4.0f, 138.0f, 12.0f });

    // The position-X fraction divides by at least 1, so a view under 2 beats does not give an
    // oversized fraction.
    const float beatsSpan = view.totalBeats < 2 ? 1.0f : (float) view.totalBeats;
    struct Row
    {
        const char* label;
        juce::String value;
        float fraction;
        juce::Colour colour;
    };

    // Each fraction is the inverse of applyImageSlider. Scale 2.55 gives (2.55 - 0.1) / 4.9 = 0.5.
    // Position Y runs 0 to 127, and opacity is shown as a truncated percent.
    const Row rows[5] = {
        { "Opacity", juce::String ((int) (imageOverlay.opacity * 100.0f)) + "%", imageOverlay.opacity, juce::Colour (0xFFA78BFAu) },
        { "Position X", juce::String (imageOverlay.x, 1) + "b", imageOverlay.x / beatsSpan, juce::Colour (0xFF38BDF8u) },
        { "Position Y", juce::String ((int) imageOverlay.y), imageOverlay.y / 127.0f, juce::Colour (0xFF38BDF8u) },
        { "Scale W", juce::String (imageOverlay.scaleW, 2) + "x", (imageOverlay.scaleW - 0.1f) / 4.9f, juce::Colour (0xFF22C55Eu) },
        { "Scale H", juce::String (imageOverlay.scaleH, 2) + "x", (imageOverlay.scaleH - 0.1f) / 4.9f, juce::Colour (0xFF22C55Eu) },
    };

    for (int k = 0; k < 5; ++k)
    {
        const auto& row = rows[k];
        const float top = imageRowTop (panel, k);
        // The fraction is clamped only for drawing. The stored value itself is left as it is.
        overlaystyle::paintSliderRow (g, panel.getX() + 6.0f, top, 138.0f, row.label, row.value,
                                      juce::jlimit (0.0f, 1.0f, row.fraction), row.colour, top + 13.0f);
    }

    // A locked toggle is drawn in the violet accent; a free one in faint white with a slate
    // outline.
    const auto lock = lockToggle (panel);
    g.setColour (juce::Colour (imageOverlay.locked ? 0x66A78BFAu : 0x33FFFFFFu));
    g.fillRoundedRectangle (lock, 3.0f);
    g.setColour (juce::Colour (imageOverlay.locked ? 0xFFA78BFAu : 0xFF64748Bu));
    g.drawRoundedRectangle (lock, 3.0f, 0.5f);
    g.setFont (getInterBoldFont (7.5f));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xE6));
    g.drawText (imageOverlay.locked ? "Locked" : "Free", truncRect (lock), juce::Justification::centred, true);

    overlaystyle::paintClearButton (g, clearImageButton (panel), "Clear Image");
}

// The track is 138 wide from panel x + 6. A press at 69 into it gives f = 0.5, which sets opacity
// 0.5 or scale 2.55.
void PianoRollEditor::applyImageSlider (int row, float x)
{
    // f is clamped, so dragging past either end of the track pins the value at that end.
    const float f = juce::jlimit (0.0f, 1.0f, (x - (imagePanel.bounds.getX() + 6.0f)) / 138.0f);

    switch (row)
    {
        case 0: imageOverlay.opacity = f; break;
        case 1: imageOverlay.x = (float) view.totalBeats * f; break;
        case 2: imageOverlay.y = 127.0f * f; break;
        case 3:
            imageOverlay.scaleW = 0.1f + 4.9f * f;
            // While locked, both scales move together, whichever row is dragged.
            if (imageOverlay.locked) imageOverlay.scaleH = imageOverlay.scaleW;
            break;
        case 4:
            imageOverlay.scaleH = 0.1f + 4.9f * f;
            if (imageOverlay.locked) imageOverlay.scaleW = imageOverlay.scaleH;
            break;
        default: break;
    }
}

// Any press inside the panel is consumed, and repaint follows even when no control was hit.
bool PianoRollEditor::imagePanelPress (const juce::MouseEvent& e)
{
    const auto panel = imagePanel.bounds;
    const auto pos = e.position;

    // The bounds are empty until paintImagePanel has run with an image.
    if (panel.isEmpty() || ! panel.contains (pos))
        return false;

    if (lockToggle (panel).contains (pos))
    {
        imageOverlay.locked = ! imageOverlay.locked;

        // Locking snaps the height scale to the width scale at once, so the two start out equal.
        if (imageOverlay.locked)
            imageOverlay.scaleH = imageOverlay.scaleW;
    }
    else if (clearImageButton (panel).contains (pos))
    {
        askToClearImage();
    }
    else
    {
        for (int k = 0; k < 5; ++k)
        {
            const float top = imageRowTop (panel, k);

            // A row is hit across x + 6 to x + 144 and from top + 9 to top + 23. Remembering the
            // row lets imagePanelDrag keep moving it.
            if (pos.x >= panel.getX() + 6.0f && pos.x <= panel.getX() + 144.0f && pos.y >= top + 9.0f && pos.y < top + 23.0f)
            {
                imagePanel.sliderIndex = k;
                applyImageSlider (k, pos.x);
                break;
            }
        }
    }

    repaint();
    return true;
}

// A drag changes only the row chosen by the last press on a slider. It returns false when no row
// is set.
bool PianoRollEditor::imagePanelDrag (const juce::MouseEvent& e)
{
    if (imagePanel.sliderIndex < 0)
        return false;

    applyImageSlider (imagePanel.sliderIndex, e.position.x);
    repaint();
    return true;
}
