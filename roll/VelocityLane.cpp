// The lanes panel's header row and the velocity lane: geometry, drawing and hit tests.
#include "PianoRollEditor.h"
#include "paint/NoteDrawing.h"
#include "paint/PaintCache.h"
#include "paint/PaintWorkers.h"

#include "core/ThemeManager.h"
#include "ui/Fonts.h"

#include <cmath>

namespace
{
constexpr float laneHeight = 120.0f;
constexpr float headerHeight = 24.0f;

const juce::Colour headerFill (0xFF0D1117u);
const juce::Colour panelLine (0xFF1E293Bu);
const juce::Colour mutedText (0xFF94A3B8u);
const juce::Colour dimGrey (0xFF475569u);
const juce::Colour selectedStem (0xFF38BDF8u);

juce::Colour themeColour (int index)
{
    return juce::Colour (ThemeManager::get().colour (index));
}

// Picks the value a stem shows: field 1 (the "Release" button) reads releaseVelocity, any other
// field the strike velocity.
int shownVelocity (const NoteData& note, int field) noexcept
{
    return field == 1 ? note.releaseVelocity : note.velocity;
}
} // namespace

// The lane fills the bottom laneHeight pixels from x = 40 rightwards; the 40 pixels on its left
// hold the percentage labels drawn in paintVelocityLane.
juce::Rectangle<float> PianoRollEditor::getVelocityLaneBounds() const
{
    return { 40.0f, (float) getHeight() - laneHeight, (float) getWidth() - 40.0f, laneHeight };
}

// Velocity 1 sits on the lane's bottom edge and 127 on its top, linearly between them: with the
// lane at y 480 and 120 high, velocity 64 lands at 600 - 63 / 126 * 120 = 540.
float PianoRollEditor::velocityToY (int velocity) const
{
    const auto lane = getVelocityLaneBounds();
    return lane.getY() + lane.getHeight() - (float) (velocity - 1) / 126.0f * lane.getHeight();
}

// The inverse of velocityToY: y 540 in that same lane gives (120 + 480 - 540) / 120 * 126 + 1 =
// 64, and anything above the top or below the bottom is clamped to 127 or 1.
int PianoRollEditor::yToVelocity (float y) const
{
    const auto lane = getVelocityLaneBounds();
    const float v = (lane.getHeight() + lane.getY() - y) / lane.getHeight() * 126.0f + 1.0f;

    // Only reached with an infinite or NaN y; NaN fails v > 0 and so gives 1.
    if (! std::isfinite (v))
        return v > 0.0f ? 127 : 1;

    // Halves away from zero, as a user dragging to a half step expects the upper value.
    return (int) juce::jlimit (1.0f, 127.0f, std::round (v));
}

// Matches on x alone: the first note in noteCache whose start is within 10 pixels. While anything
// is selected, only selected notes can match.
int PianoRollEditor::velocityStemAt (float x) const
{
    if (! view.lanesVisible)
        return -1;

    const bool onlySelected = ! selectedNoteIds.empty();

    for (const auto& note : noteCache)
    {
        if (onlySelected && ! isNoteSelected (note.id))
            continue;

        if (std::abs (x - beatToX (note.startBeat)) < 10.0f)
            return note.id;
    }

    return -1;
}

// Unlike velocityStemAt, this needs the press inside the lane and near the handle's height, and it
// skips notes whose stem lies off the lane horizontally.
int PianoRollEditor::velocityHandleAt (float x, float y) const
{
    const auto lane = getVelocityLaneBounds();
    const float right = (float) getWidth();

    if (! view.lanesVisible || x < 40.0f || x >= right || y < lane.getY() || y >= lane.getBottom())
        return -1;

    auto onScreen = [&] (const NoteData& note)
    {
        const float stemX = beatToX (note.startBeat);
        return stemX >= 40.0f && stemX <= right;
    };

    auto near = [&] (const NoteData& note, float dx, float dy)
    {
        return std::abs (x - beatToX (note.startBeat)) < dx
               && std::abs (y - velocityToY (shownVelocity (note, velocityField))) < dy;
    };

    // Selected handles are drawn over the others and get the larger target.
    for (const auto& note : noteCache)
        if (isNoteSelected (note.id) && onScreen (note) && near (note, 12.0f, 16.0f))
            return note.id;

    // Mirrors the skipping in paintVelocityLane, so that an unselected note can be hit only where
    // its handle is actually drawn.
    std::set<double> seenStarts;

    for (const auto& note : noteCache)
    {
        if (! onScreen (note))
            continue;

        // Selected notes still record their start here, so a later unselected note at that start
        // stays skipped.
        if (! seenStarts.insert (note.startBeat).second && ! isNoteSelected (note.id))
            continue; // hidden under the earlier note of the same start

        if (near (note, 8.0f, 12.0f))
            return note.id;
    }

    return -1;
}

void PianoRollEditor::paintVelocityLane (juce::Graphics& g)
{
    const float w = (float) getWidth();
    // The header row starts at y0; the lane body below it comes from getVelocityLaneBounds.
    const float y0 = (float) (getHeight() - getLanesPanelHeight());

    // Under a clip above the panel (another band of the roll) nothing shows.
    if (! g.clipRegionIntersects ({ 0, (int) y0 - 16, getWidth(), getHeight() - (int) y0 + 16 }))
        return;

    // Header row
    g.setColour (headerFill);
    g.fillRect (0.0f, y0, w, headerHeight);
    g.setColour (panelLine);
    g.fillRect (0.0f, y0, w, 1.0f);

    g.setColour (mutedText);
    g.setFont (getInterFont (12.0f));
    // The glyph after the title flips with view.lanesVisible.
    PaintWorkers::drawText (g, juce::String ("Velocity ") + juce::String::charToString (view.lanesVisible ? (juce::juce_wchar) 0x25BC
                                                                                       : (juce::juce_wchar) 0x25B2),
                juce::Rectangle<float> (8.0f, y0, 120.0f, headerHeight), juce::Justification::centredLeft, true);

    if (! view.lanesVisible)
        return;

    const auto accent = themeColour (2);
    g.setFont (getInterBoldFont (9.0f));

    // Button i is chosen when it equals velocityField, so index 0 is the strike field and 1 the
    // release field, as in shownVelocity.
    for (int i = 0; i < 2; ++i)
    {
        const juce::Rectangle<float> button ((float) (98 + 56 * i), y0 + 4.0f, 52.0f, 16.0f);
        const bool chosen = i == velocityField;

        g.setColour (chosen ? accent.withAlpha (0.25f) : panelLine);
        notedrawing::fillRounded (g, getPaintCache().roundedRects, button, 4.0f);
        g.setColour (chosen ? accent : dimGrey);
        notedrawing::outlineRounded (g, getPaintCache().roundedRects, button, 4.0f, 1.0f);
        g.setColour (chosen ? juce::Colours::white : mutedText);
        PaintWorkers::drawText (g, i == 0 ? "Strike" : "Release", button, juce::Justification::centred, true);
    }

    // Lane body
    const auto lane = getVelocityLaneBounds();
    g.setColour (themeColour (1));
    g.fillRect (0.0f, lane.getY(), w, lane.getHeight());

    g.setFont (getInterFont (9.0f));

    for (const int percent : { 25, 50, 75, 100 })
    {
        // Integer division, so the guides stand at velocities 31, 63, 95 and 127, on truncated
        // pixel rows.
        const float guideY = velocityToY (percent * 127 / 100);
        g.setColour (juce::Colour (0x801E293Bu));
        g.fillRect (40.0f, std::trunc (guideY), w - 40.0f, 1.0f);
        g.setColour (dimGrey);
        PaintWorkers::drawText (g, juce::String (percent) + "%", juce::Rectangle<float> (2.0f, std::trunc (guideY - 6.0f), 36.0f, 12.0f),
                    juce::Justification::centredRight, true);
    }

    // Everything below is clipped to the lane, so handles at velocity 1 or 127 are cut in half;
    // the saved state restores the clip when the function returns.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (lane.toNearestInt());
    g.setFont (getInterFont (10.0f));

    std::set<double> drawnStarts;

    for (const auto& note : noteCache)
    {
        const float x = beatToX (note.startBeat);

        // Lets stems up to 5 pixels beyond either lane edge through, so that handles cut by an
        // edge still show their visible part.
        if (! (x >= 35.0f && x <= w + 5.0f))
            continue;

        const bool selected = isNoteSelected (note.id);

        // Unselected notes sharing a start would stack their stems: the first stands for them.
        if (! drawnStarts.insert (note.startBeat).second && ! selected)
            continue;

        const int v = shownVelocity (note, velocityField);
        const float hy = velocityToY (v);
        const auto colour = selected ? selectedStem : dimGrey;
        const bool dragged = velocityDrag.dragging && velocityDrag.noteId == note.id;

        // At velocity 1 the handle is on the bottom edge and no stem is drawn.
        if (hy < lane.getBottom())
        {
            g.setColour (colour.withAlpha ((juce::uint8) 178));
            g.fillRect (std::trunc (x), hy, 1.0f, lane.getBottom() - hy);
        }

        // The handle being dragged is drawn larger.
        const float radius = dragged ? 6.0f : 4.5f;
        const juce::Rectangle<float> handle (x - radius, hy - radius, radius * 2.0f, radius * 2.0f);
        g.setColour (colour);
        g.fillEllipse (handle);

        if (selected)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xCC));
            g.drawEllipse (handle, 1.0f);
        }

        if (selected || dragged)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xE6));
            // The number is drawn above the handle, for selected or dragged notes only.
            PaintWorkers::drawText (g, juce::String (v), juce::Rectangle<float> (std::trunc (x - 15.0f), std::trunc (hy - 16.0f), 30.0f, 12.0f),
                        juce::Justification::centred, true);
        }
    }
}
