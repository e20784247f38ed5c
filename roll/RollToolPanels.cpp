// The design panel and the note colour panel: painted regions of the roll
// with their presses and drags (no components of their own).
#include "PianoRollEditor.h"

#include "ToolPanelLayout.h"
#include "core/NoteStore.h"
#include "core/ThemeManager.h"
#include "ui/Fonts.h"

#include <cmath>

namespace
{
// Wraps a packed 32-bit colour value as a juce::Colour; the cast only changes the integer type.
juce::Colour argb (uint32_t c) { return juce::Colour ((juce::uint32) c); }

// Truncates toward zero rather than rounding, so 12.9 becomes 12 and -0.5 becomes 0; text boxes
// and one-pixel lines land on these whole pixels.
int trunc (float v) { return (int) std::trunc (v); }

// Edges included at the left and top, excluded at the right and bottom.
bool inside (const juce::Rectangle<float>& r, float x, float y) noexcept
{
    // Half-open, so two rectangles that share an edge never both claim a point on it.
    return x >= r.getX() && x < r.getRight() && y >= r.getY() && y < r.getBottom();
}

// Edges included on every side.
bool insideClosed (const juce::Rectangle<float>& r, float x, float y) noexcept
{
    // A point exactly on the right or bottom edge still counts, which the close box and the theme
    // tiles rely on.
    return x >= r.getX() && x <= r.getRight() && y >= r.getY() && y <= r.getBottom();
}

float fractionAlong (const juce::Rectangle<float>& r, float x) noexcept
{
    // Maps x to its place across the rectangle, clamped to 0..1: on a rectangle starting at 100
    // with width 200, x = 150 gives 0.25 and x = 400 gives 1. A zero-width rectangle yields 0
    // instead of dividing by zero.
    return r.getWidth() > 0.0f ? juce::jlimit (0.0f, 1.0f, (x - r.getX()) / r.getWidth()) : 0.0f;
}

// Draws a labelled track: the label above it at the left, the value text right-aligned in a
// 50-pixel box ending 380 pixels along, the full track, the accent fill up to the fraction, and
// the knob at the fill's end.
void paintSlider (juce::Graphics& g, float sx, float ty, float fraction, const juce::String& label, int labelWidth,
                  const juce::String& value, juce::Colour accent)
{
    g.setFont (getInterFont (10.5f));
    g.setColour (argb (0xFF94A3B8));
    g.drawText (label, juce::Rectangle<int> (trunc (sx), trunc (ty - 16.0f), labelWidth, 14), juce::Justification::centredLeft, true);

    g.setFont (getInterBoldFont (10.5f));
    g.setColour (juce::Colours::white);
    g.drawText (value, juce::Rectangle<int> (trunc (sx + 330.0f), trunc (ty - 16.0f), 50, 14), juce::Justification::centredRight, true);

    g.setColour (argb (0xFF1E293B));
    g.fillRoundedRectangle (sx, ty, DesignPanelLayout::trackLength, 6.0f, 3.0f);
    g.setColour (accent);
    g.fillRoundedRectangle (sx, ty, fraction * DesignPanelLayout::trackLength, 6.0f, 3.0f);

    // The knob's x follows the end of the fill. The 10-pixel circle starts 2 pixels above the
    // 6-pixel track, which centres it vertically on the track.
    const float kx = sx + fraction * DesignPanelLayout::trackLength;
    g.setColour (juce::Colours::white);
    g.fillEllipse (kx - 5.0f, ty - 2.0f, 10.0f, 10.0f);
}

// Relative luminance of a colour, for the contrast between two colours.
double luminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 v)
    {
        // Each 8-bit channel is scaled to 0..1 and linearised, with a straight segment near black
        // and a 2.4 power curve above it, before the weighted sum.
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

// A theme's name on its own tile: white as on the dark tiles, black where
// black stands out more (the light and the vivid tiles).
juce::Colour designTileNameColour (juce::Colour tile)
{
    const double l = luminance (tile);
    // Compares the contrast of white, 1.05 / (l + 0.05), with the contrast of black, (l + 0.05) /
    // 0.05. A black tile (l = 0) gives 21 against 1, so white; a white tile (l = 1) gives 1
    // against 21, so black. Ties go to white.
    const bool whiteReadsBetter = (1.05 / (l + 0.05)) >= ((l + 0.05) / 0.05);
    return whiteReadsBetter ? juce::Colours::white.withAlpha ((juce::uint8) 0xD9) : juce::Colour (0xE6000000u);
}

float thicknessFraction (float thickness) noexcept
{
    // Inverse of the press mapping 0.15 + 1.85 * fraction, so thickness 0.15 puts the knob at the
    // track's start and 2.0 puts it at the end; the default 0.45 sits at about 0.16.
    return (thickness - 0.15f) / 1.85f;
}
} // namespace

//==============================================================================
// The design panel

void PianoRollEditor::openDesignPanel()
{
    // Any other open tool dialog is dismissed first, so only one overlay takes presses.
    cancelOpenToolDialog();
    designPanel.open = true;
    repaint();
}

void PianoRollEditor::paintDesignPanel (juce::Graphics& g)
{
    if (! designPanel.open)
        return;

    // The layout is rebuilt from the current size on every paint, so resizing moves and rescales
    // the panel without any stored state.
    const DesignPanelLayout layout (getWidth(), getHeight());
    const float left = layout.left, top = layout.top;
    auto& themes = ThemeManager::get();

    // The dim covers the whole roll and is drawn before the transform is added, so it stays
    // full-size even when the panel is scaled down.
    g.setColour (argb (0xCC000000));
    g.fillRect (0, 0, getWidth(), getHeight());

    // Where the roll is too small, the panel is drawn whole, scaled down.
    juce::Graphics::ScopedSaveState fitted (g);

    if (! layout.toRoll.isIdentity())
        g.addTransform (layout.toRoll);

    g.setColour (argb (0xE0101828));
    g.fillRoundedRectangle (layout.panel(), 12.0f);
    g.setColour (argb (0x40FFFFFF));
    g.drawRoundedRectangle (layout.panel(), 12.0f, 1.0f);

    g.setColour (juce::Colours::white);
    g.setFont (getInterBoldFont (16.0f));
    g.drawText ("DESIGN", juce::Rectangle<float> (left, top, 420.0f, 40.0f), juce::Justification::centred, true);

    g.setColour (argb (0xAAFFFFFF));
    g.setFont (getInterBoldFont (18.0f));
    g.drawText ("X", juce::Rectangle<int> (trunc (left + 388.0f), trunc (top + 10.0f), 24, 20), juce::Justification::centred, true);

    // Only as many tiles as the layout has slots for; any further themes get no tile and can't be
    // chosen here.
    const int tiles = juce::jmin (ThemeManager::numThemes, DesignPanelLayout::maxTiles);

    for (int i = 0; i < tiles; ++i)
    {
        const auto& theme = themes.themes[(size_t) i];
        // Picks the k-th of the theme's stored colours, so each tile previews its theme in that
        // theme's own colours.
        const auto c = [&theme] (int k) { return argb (theme.colours[(size_t) k]); };
        const auto tile = layout.tile (i);
        const float x = tile.getX(), y = tile.getY();

        g.setColour (c (0));
        g.fillRoundedRectangle (tile, 8.0f);
        g.setColour (c (2));
        g.fillRoundedRectangle (x + 8.0f, y + 78.0f, 94.0f, 8.0f, 4.0f);
        g.setColour (c (3));
        g.fillRoundedRectangle (x + 10.0f, y + 12.0f, 40.0f, 10.0f, 3.0f);
        g.setColour (c (3).brighter (0.3f));
        g.fillRoundedRectangle (x + 56.0f, y + 16.0f, 30.0f, 10.0f, 3.0f);
        g.setColour (c (4));

        for (int k = 0; k < 3; ++k)
            g.fillRect (juce::Rectangle<float> (x + 8.0f, (float) trunc (y + 32.0f + 10.0f * (float) k), 94.0f, 1.0f));

        // Between the last line (y + 52) and the bar (y + 78), in whichever of
        // white and black reads better on the tile.
        g.setColour (designTileNameColour (c (0)));
        g.setFont (getInterFont (10.0f));
        g.drawText (theme.name, juce::Rectangle<float> (x, y + 55.0f, 110.0f, 20.0f), juce::Justification::centred, true);

        // The chosen theme gets a thicker outline in its own colour index 2; every other tile gets
        // a faint white one.
        const bool current = i == themes.getCurrentIndex();
        g.setColour (current ? c (2).withAlpha ((juce::uint8) 0xE6) : argb (0x30FFFFFF));
        g.drawRoundedRectangle (x + 1.0f, y + 1.0f, 108.0f, 98.0f, 8.0f, current ? 2.5f : 1.0f);
    }

    // Between the last tile row (ending at top + 378) and the first slider's label.
    g.setColour (argb (0xAAFFFFFF));
    g.setFont (getInterFont (12.0f));
    g.drawText ("Active: " + themes.current().name, juce::Rectangle<float> (left + 16.0f, top + 395.0f, 388.0f, 40.0f),
                juce::Justification::centredLeft, true);

    // Both sliders fill with the current theme's colour index 2, so they follow a theme change at
    // the next paint.
    const auto accent = argb (themes.colour (2));
    paintSlider (g, layout.sliderX(), layout.opacityTrackY(), view.gridOpacity, "Grid Opacity", 100, designPercentText (view.gridOpacity), accent);
    paintSlider (g, layout.sliderX(), layout.thicknessTrackY(), thicknessFraction (view.noteThickness), "Note Thickness", 120,
                 designPercentText (view.noteThickness), accent);

    // Press rectangles in the roll's pixels: scaled with the panel.
    const auto inRoll = [&layout] (juce::Rectangle<float> r) { return layout.toRoll.isIdentity() ? r : r.transformedBy (layout.toRoll); };
    // Press handling reads these stored rectangles, so a slider can only be grabbed after the
    // panel has been painted at the current size.
    designPanel.gridOpacitySliderBounds = inRoll (layout.sliderBounds (layout.opacityTrackY()));
    designPanel.noteThicknessSliderBounds = inRoll (layout.sliderBounds (layout.thicknessTrackY()));
}

void PianoRollEditor::designPanelPress (float rollX, float rollY)
{
    // Built the same way as in paint, so the tiles and the close box are hit-tested against
    // exactly what was drawn.
    const DesignPanelLayout layout (getWidth(), getHeight());
    // The sliders' rectangles are kept in the roll's pixels; the rest is
    // tested where the press lies on the panel as drawn at full size.
    const auto onPanel = pointInPanel (layout.toRoll, rollX, rollY);
    const float x = onPanel.x, y = onPanel.y;

    // The tests run in order: close box, tiles, sliders, then the panel body. The first hit wins
    // and returns.
    if (insideClosed (layout.closeBox(), x, y))
    {
        designPanel.open = false;
        repaint();
        return;
    }

    const int tiles = juce::jmin (ThemeManager::numThemes, DesignPanelLayout::maxTiles);

    for (int i = 0; i < tiles; ++i)
    {
        if (insideClosed (layout.tile (i), x, y))
        {
            ThemeManager::get().chooseTheme (i);
            repaint();
            return;
        }
    }

    // The press sets the value at once and also starts a drag, which designPanelDrag continues
    // until releaseToolPanelDrags.
    if (inside (designPanel.gridOpacitySliderBounds, rollX, rollY))
    {
        designPanel.gridOpacityDragging = true;
        view.gridOpacity = fractionAlong (designPanel.gridOpacitySliderBounds, rollX);
        repaint();
        return;
    }

    if (inside (designPanel.noteThicknessSliderBounds, rollX, rollY))
    {
        designPanel.noteThicknessDragging = true;
        // Maps the 0..1 fraction onto 0.15..2.0; a press at the middle of the track gives 0.15 +
        // 0.925 = 1.075.
        view.noteThickness = 0.15f + 1.85f * fractionAlong (designPanel.noteThicknessSliderBounds, rollX);
        repaint();
        return;
    }

    // A press on the panel that hits nothing is swallowed and keeps the panel open; only a press
    // outside the panel closes it.
    if (inside (layout.panel(), x, y))
        return;

    designPanel.open = false;
    repaint();
}

// Only the horizontal position matters. Returns false when no slider is being dragged, so the
// caller can handle the drag itself; if both flags were set, opacity wins.
bool PianoRollEditor::designPanelDrag (float x)
{
    if (designPanel.gridOpacityDragging)
        view.gridOpacity = fractionAlong (designPanel.gridOpacitySliderBounds, x);
    else if (designPanel.noteThicknessDragging)
        view.noteThickness = 0.15f + 1.85f * fractionAlong (designPanel.noteThicknessSliderBounds, x);
    else
        return false;

    repaint();
    return true;
}

//==============================================================================
// The note colour panel

void PianoRollEditor::openColourDialog (int noteId)
{
    // A cancelled arpeggiation takes its preview notes away: looked up after.
    cancelToolDialogsOtherThan (ToolDialogKind::colour);
    // If the note is missing, the dialog stays closed, but the other tool dialogs have already
    // been cancelled.
    const auto* note = findCachedNote (noteId);

    if (note == nullptr)
        return;

    colourPanel.noteId = noteId;
    // The picker's starting state comes from the note, with the theme's colour index 2 passed in
    // alongside it.
    colourPanel.pick = colourPickForNote (*note, ThemeManager::get().colour (2));
    colourPanel.open = true;
    repaint();
}

void PianoRollEditor::closeColourDialog()
{
    colourPanel.open = false;
    // Clearing the id means a later Apply can't write to the note that was edited before.
    colourPanel.noteId = -1;
    colourPanel.svDragging = colourPanel.hueDragging = false;
    repaint();
}

void PianoRollEditor::paintColourDialog (juce::Graphics& g)
{
    if (! colourPanel.open)
        return;

    // The layout depends on the gradient flag, so paint, press and drag must all build it with the
    // same flag for hit tests to match the drawing.
    const ColourPanelLayout layout (getWidth(), getHeight(), colourPanel.pick.gradient);
    const float l = layout.l, t = layout.t;
    const auto c2 = argb (ThemeManager::get().colour (2));
    const auto& pick = colourPanel.pick;

    // Where the roll is too small, the panel is drawn whole, scaled down.
    juce::Graphics::ScopedSaveState fitted (g);

    if (! layout.toRoll.isIdentity())
        g.addTransform (layout.toRoll);

    const auto body = layout.background().toFloat();
    g.setColour (argb (0xEE0D1117));
    g.fillRoundedRectangle (body, 10.0f);
    g.setColour (argb (0xFF1E293B));
    g.drawRoundedRectangle (body, 10.0f, 1.5f);

    g.setColour (juce::Colours::white);
    g.setFont (getInterBoldFont (11.0f));
    g.drawText ("Note Color", juce::Rectangle<int> (trunc (l), layout.top + 12, 276, 16), juce::Justification::centredLeft, true);

    // The saturation/brightness square is drawn as 85 two-pixel columns. Column i has saturation i
    // / 170 and runs from full brightness at the top to black at the bottom.
    for (int i = 0; i <= 168; i += 2)
    {
        const float s = (float) i / 170.0f;
        g.setGradientFill (juce::ColourGradient (argb (colourFromHsv (pick.hue, s, 1.0f)), l + (float) i, t,
                                                 argb (colourFromHsv (pick.hue, s, 0.0f)), l + (float) i, t + 170.0f, false));
        g.fillRect (l + (float) i, t, 2.0f, 170.0f);
    }

    g.setColour (argb (0xFF1E293B));
    g.drawRoundedRectangle (layout.svSquare(), 4.0f, 1.0f);

    // The marker uses the same mapping: saturation 0.5 and brightness 0.25 put it 85 pixels right
    // and 127.5 pixels down.
    const float sx = l + pick.saturation * 170.0f, sy = t + (1.0f - pick.brightness) * 170.0f;
    g.setColour (juce::Colours::white);
    g.drawEllipse (sx - 5.0f, sy - 5.0f, 10.0f, 10.0f, 1.5f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawEllipse (sx - 6.0f, sy - 6.0f, 12.0f, 12.0f, 1.0f);

    // The hue bar beside the square, drawn as 85 two-pixel rows with hue i / 170 from top to
    // bottom.
    for (int i = 0; i <= 168; i += 2)
    {
        g.setColour (argb (colourFromHsv ((float) i / 170.0f, 1.0f, 1.0f)));
        g.fillRect (l + 178.0f, t + (float) i, 16.0f, 2.0f);
    }

    g.setColour (argb (0xFF1E293B));
    g.drawRoundedRectangle (layout.hueBar(), 3.0f, 1.0f);
    g.setColour (juce::Colours::white);
    // A one-pixel marker across the hue bar at hue * 170 pixels down, truncated to a whole pixel.
    g.fillRect (juce::Rectangle<float> (l + 176.0f, (float) trunc (t + pick.hue * 170.0f), 20.0f, 1.0f));

    g.setFont (getInterFont (9.5f));
    const auto modeButton = [&] (juce::Rectangle<float> r, const char* text, bool selected)
    {
        g.setColour (selected ? c2.withAlpha (0.25f) : argb (0xFF1E293B));
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (selected ? c2 : argb (0xFF334155));
        g.drawRoundedRectangle (r, 4.0f, 1.0f);
        g.setColour (selected ? c2 : argb (0xFF64748B));
        g.drawText (text, r.toNearestInt(), juce::Justification::centred, true);
    };
    modeButton (layout.solidButton(), "Solid", ! pick.gradient);
    modeButton (layout.gradientButton(), "Gradient", pick.gradient);

    // The Top and Bottom buttons exist only in gradient mode. The one being edited gets the
    // thicker white outline, and each label turns black on light colours.
    if (pick.gradient)
    {
        const auto colourButton = [&] (juce::Rectangle<float> r, const char* text, uint32_t colour, bool edited)
        {
            g.setColour (argb (colour));
            g.fillRoundedRectangle (r, 4.0f);
            g.setColour (edited ? juce::Colours::white : argb (0xFF475569));
            g.drawRoundedRectangle (r, 4.0f, edited ? 2.0f : 1.0f);
            g.setColour (needsDarkLabel (colour) ? juce::Colours::black : juce::Colours::white);
            g.drawText (text, r.toNearestInt(), juce::Justification::centred, true);
        };
        colourButton (layout.topButton(), "Top", pick.top, ! pick.editingBottom);
        colourButton (layout.bottomButton(), "Bottom", pick.bottom, pick.editingBottom);
    }

    // The preview shows the result: a top-to-bottom gradient in gradient mode, otherwise the top
    // colour alone, since solid mode uses only that colour.
    const auto preview = layout.previewBar();
    if (pick.gradient)
        g.setGradientFill (juce::ColourGradient (argb (pick.top), preview.getX(), preview.getY(),
                                                 argb (pick.bottom), preview.getX(), preview.getBottom(), false));
    else
        g.setColour (argb (pick.top));
    g.fillRoundedRectangle (preview, 4.0f);
    g.setColour (argb (0xFF334155));
    g.drawRoundedRectangle (preview, 4.0f, 1.0f);

    // Whichever preset equals the current top and bottom pair gets a highlight; if none match, no
    // preset is outlined.
    const int matching = matchingGradientPreset (pick.top, pick.bottom);

    for (int k = 0; k < gradientPresetCount; ++k)
    {
        const auto r = layout.preset (k);
        g.setGradientFill (juce::ColourGradient (argb (gradientPresets[k].top), r.getX(), r.getY(),
                                                 argb (gradientPresets[k].bottom), r.getX(), r.getBottom(), false));
        g.fillRoundedRectangle (r, 3.0f);

        if (k == matching)
        {
            g.setColour (argb (0xCCFFFFFF));
            g.drawRoundedRectangle (r, 3.0f, 1.5f);
        }
    }

    g.setFont (getInterFont (10.0f));
    const auto cancel = layout.cancelButton(), apply = layout.applyButton();
    g.setColour (argb (0xFF1E293B));
    g.fillRoundedRectangle (cancel, 5.0f);
    g.setColour (argb (0xFF334155));
    g.drawRoundedRectangle (cancel, 5.0f, 1.0f);
    g.setColour (argb (0xFF94A3B8));
    g.drawText ("Cancel", cancel.toNearestInt(), juce::Justification::centred, true);

    g.setColour (c2.withAlpha ((juce::uint8) 0x40));
    g.fillRoundedRectangle (apply, 5.0f);
    g.setColour (c2);
    g.drawRoundedRectangle (apply, 5.0f, 1.0f);
    g.drawText ("Apply", apply.toNearestInt(), juce::Justification::centred, true);
}

void PianoRollEditor::colourDialogPress (float rollX, float rollY)
{
    // Uses the same layout as the last paint, then moves the press into the panel's own unscaled
    // coordinates.
    const ColourPanelLayout layout (getWidth(), getHeight(), colourPanel.pick.gradient);
    const auto onPanel = pointInPanel (layout.toRoll, rollX, rollY);
    const float x = onPanel.x, y = onPanel.y;
    auto& pick = colourPanel.pick;

    // Controls are tested in order, and the first one containing the point handles the press. A
    // press on the square or the hue bar also starts a drag.
    if (inside (layout.svSquare(), x, y))
    {
        pick.saturation = saturationAtX (x, layout.l);
        pick.brightness = brightnessAtY (y, layout.t);
        updatePickedColour (pick);
        colourPanel.svDragging = true;
    }
    else if (inside (layout.hueBar(), x, y))
    {
        pick.hue = hueAtY (y, layout.t);
        updatePickedColour (pick);
        colourPanel.hueDragging = true;
    }
    else if (inside (layout.solidButton(), x, y))
        choosePickerSolid (pick);
    else if (inside (layout.gradientButton(), x, y))
        choosePickerGradient (pick);
    else if (pick.gradient && inside (layout.topButton(), x, y))
        editPickerTop (pick);
    else if (pick.gradient && inside (layout.bottomButton(), x, y))
        editPickerBottom (pick);
    else
    {
        // Stops at the first preset that contains the point. Presets are checked before Cancel and
        // Apply.
        int preset = -1;
        for (int k = 0; k < gradientPresetCount && preset < 0; ++k)
            if (inside (layout.preset (k), x, y))
                preset = k;

        if (preset >= 0)
            applyGradientPreset (pick, preset);
        else if (inside (layout.cancelButton(), x, y))
            closeColourDialog();
        else if (inside (layout.applyButton(), x, y))
        {
            // Writes only when a note is being edited and a store exists; the dialog closes either
            // way.
            if (colourPanel.noteId >= 0 && noteStore != nullptr)
            {
                const auto [a, b] = coloursToApply (pick);
                noteStore->setNoteColours (colourPanel.noteId, a, b);
                // Reloads the roll's cached notes so the new colours show at once.
                refreshNotesFromStore();
            }

            closeColourDialog();
        }
        else if (layout.background().contains (trunc (x), trunc (y)))
            return; // the panel's own margin: nothing, not even a repaint
        else
            closeColourDialog();
    }

    // Every handled press ends with a repaint, a close included.
    repaint();
}

// Recomputes from the panel coordinates of the current point, so a drag beyond the square or the
// bar goes through the same mapping functions as a press.
bool PianoRollEditor::colourDialogDrag (float rollX, float rollY)
{
    const ColourPanelLayout layout (getWidth(), getHeight(), colourPanel.pick.gradient);
    const auto onPanel = pointInPanel (layout.toRoll, rollX, rollY);
    const float x = onPanel.x, y = onPanel.y;

    if (colourPanel.svDragging)
    {
        colourPanel.pick.saturation = saturationAtX (x, layout.l);
        colourPanel.pick.brightness = brightnessAtY (y, layout.t);
    }
    else if (colourPanel.hueDragging)
        colourPanel.pick.hue = hueAtY (y, layout.t);
    else
        return false;

    // Both kinds of drag refresh the picked colour from the new hue, saturation and brightness
    // before repainting.
    updatePickedColour (colourPanel.pick);
    repaint();
    return true;
}

// Ends every panel drag at once, clearing both panels' flags together, so a release needs no
// knowledge of which drag was active.
void PianoRollEditor::releaseToolPanelDrags() noexcept
{
    designPanel.gridOpacityDragging = designPanel.noteThicknessDragging = false;
    colourPanel.svDragging = colourPanel.hueDragging = false;
}
