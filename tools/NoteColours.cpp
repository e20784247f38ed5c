/*
 * Converts packed ARGB colours to and from the HSV values the colour panel edits, and drives the
 * panel's NoteColourPick state. colourPickForNote builds the opening state. editPickerTop and
 * editPickerBottom choose which colour is being edited and reload hue, saturation and brightness
 * from it through loadPicker. updatePickedColour writes the picker's HSV back into that same
 * colour, and coloursToApply reads the final pair. The position helpers map mouse coordinates in
 * the 170-pixel square and bar to picker values.
 */
#include "NoteColours.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

namespace
{
// NaN and infinities become 0 so the later clamps and floor always work on a finite value;
// clamping NaN would leave NaN.
float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

// Called whenever the edited colour changes, so the picker shows the colour about to be edited.
void loadPicker (NoteColourPick& pick, uint32_t colour) noexcept
{
    const auto hsv = hsvOfColour (colour);
    pick.hue = hsv.hue;
    pick.saturation = hsv.saturation;
    pick.brightness = hsv.brightness;
}
} // namespace

uint32_t colourFromHsv (float hue, float saturation, float brightness) noexcept
{
    const float h = finiteOrZero (hue);
    // Subtracting the floor keeps the fractional part, negatives included: -0.25 gives 0.75, and
    // 1.0 gives 0. Alpha is forced to 1.
    return juce::Colour::fromHSV (h - std::floor (h),
                                  std::clamp (finiteOrZero (saturation), 0.0f, 1.0f),
                                  std::clamp (finiteOrZero (brightness), 0.0f, 1.0f), 1.0f)
        .getARGB();
}

Hsv hsvOfColour (uint32_t argb) noexcept
{
    Hsv hsv;
    juce::Colour (argb).getHSB (hsv.hue, hsv.saturation, hsv.brightness);
    return hsv;
}

bool needsDarkLabel (uint32_t argb) noexcept
{
    return juce::Colour (argb).getBrightness() > 0.5f;
}

int matchingGradientPreset (uint32_t top, uint32_t bottom) noexcept
{
    // Compares full ARGB values, alpha included; the first match wins.
    for (int k = 0; k < gradientPresetCount; ++k)
        if (gradientPresets[k].top == top && gradientPresets[k].bottom == bottom)
            return k;

    return -1;
}

float saturationAtX (float x, float squareLeft) noexcept
{
    // Example: x 85 px right of squareLeft gives 85 / 170 = 0.5.
    return std::clamp (finiteOrZero ((x - squareLeft) / colourPickerSize), 0.0f, 1.0f);
}

float brightnessAtY (float y, float squareTop) noexcept
{
    // Inverted so the top edge is brightness 1: y = squareTop + 170 gives 0.
    return std::clamp (finiteOrZero (1.0f - (y - squareTop) / colourPickerSize), 0.0f, 1.0f);
}

float hueAtY (float y, float barTop) noexcept
{
    return std::clamp (finiteOrZero ((y - barTop) / colourPickerSize), 0.0f, 1.0f);
}

NoteColourPick colourPickForNote (const NoteData& note, uint32_t themeAccent) noexcept
{
    NoteColourPick pick;

    if (note.hasCustomColour)
    {
        pick.top = note.colourA;
        pick.bottom = note.colourB;
    }
    else
    {
        // Scales one 8-bit channel at the given bit offset and truncates: 0xFF (255) becomes 196
        // (0xC4) and 128 becomes 98. The result never exceeds the original, so it cannot spill
        // into the neighbouring channel.
        auto darker = [themeAccent] (int shift)
        {
            return (uint32_t) ((double) ((themeAccent >> shift) & 0xFFu) * 0.7692308) << shift;
        };

        pick.top = themeAccent;
        pick.bottom = (themeAccent & 0xFF000000u) | darker (16) | darker (8) | darker (0);
    }

    // The theme-derived pair opens as solid even though its two colours differ.
    pick.gradient = note.hasCustomColour && note.colourB != note.colourA;
    pick.editingBottom = false;
    loadPicker (pick, pick.top);
    return pick;
}

// Writes into whichever colour editingBottom selects, so the edit target must be chosen first.
void updatePickedColour (NoteColourPick& pick) noexcept
{
    (pick.editingBottom ? pick.bottom : pick.top) = colourFromHsv (pick.hue, pick.saturation, pick.brightness);
}

void choosePickerSolid (NoteColourPick& pick) noexcept
{
    pick.gradient = false;

    // Solid applies only the top colour, so the picker moves back to it rather than editing a
    // colour that will not be used.
    if (pick.editingBottom)
        editPickerTop (pick);
}

void choosePickerGradient (NoteColourPick& pick) noexcept
{
    pick.gradient = true;
}

void editPickerTop (NoteColourPick& pick) noexcept
{
    pick.editingBottom = false;
    loadPicker (pick, pick.top);
}

void editPickerBottom (NoteColourPick& pick) noexcept
{
    pick.editingBottom = true;
    loadPicker (pick, pick.bottom);
}

void applyGradientPreset (NoteColourPick& pick, int preset) noexcept
{
    // Out-of-range values, including the -1 from matchingGradientPreset, change nothing.
    if (preset < 0 || preset >= gradientPresetCount)
        return;

    pick.top = gradientPresets[preset].top;
    pick.bottom = gradientPresets[preset].bottom;
    // Reloads the picker from the colour being edited so the sliders match the preset.
    loadPicker (pick, pick.editingBottom ? pick.bottom : pick.top);
}

std::pair<uint32_t, uint32_t> coloursToApply (const NoteColourPick& pick) noexcept
{
    return { pick.top, pick.gradient ? pick.bottom : pick.top };
}
