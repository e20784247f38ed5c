/*
 * Tests convert between hue–saturation–brightness triples and packed ARGB colours, choose light or
 * dark label text, match colour pairs against the gradient presets, and map picker pixel positions
 * to values. They also drive the NoteColourPick state: colourPickForNote opens it from a note or a
 * theme colour, and choosePickerGradient, choosePickerSolid and editPickerBottom decide whether
 * the hue, saturation and brightness fields edit the top or the bottom colour. updatePickedColour
 * and applyGradientPreset write back into that colour, and coloursToApply yields the final pair.
 */
#include "tools/NoteColours.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (NoteColours, HsvToColour)
{
    // Hue is in turns, and channels are rounded to the nearest byte: hue 1.25 keeps 0.25, which is
    // 90 degrees, so red is 0.5 × 255 = 127.5 and rounds to 0x80.
    const struct
    {
        float h, s, v;
        uint32_t argb;
    } cases[] = {
        { 0.0f, 1.0f, 1.0f, 0xFFFF0000u },
        { 1.0f, 1.0f, 1.0f, 0xFFFF0000u },        // the bottom of the hue bar is red again
        { 1.0f / 3.0f, 1.0f, 1.0f, 0xFF00FF00u },
        { 2.0f / 3.0f, 1.0f, 1.0f, 0xFF0000FFu },
        { 1.25f, 1.0f, 1.0f, 0xFF80FF00u },       // only the fraction of a turn counts
        { -0.25f, 1.0f, 1.0f, 0xFF8000FFu },
        { 0.0f, 0.0f, 0.75f, 0xFFBFBFBFu },
        { 0.5f, 1.0f, 0.5f, 0xFF008080u },
        { 0.7f, 0.4f, 0.0f, 0xFF000000u },        // brightness 0 is black whatever else
        { 0.0f, 3.0f, 2.0f, 0xFFFF0000u },        // clamped
        { 0.3f, -1.0f, 1.0f, 0xFFFFFFFFu },
        { NAN, 1.0f, 1.0f, 0xFFFF0000u },
        { 0.0f, 1.0f, NAN, 0xFF000000u },
    };

    // Streaming the inputs after each check shows which row failed.
    for (const auto& c : cases)
        EXPECT_EQ (colourFromHsv (c.h, c.s, c.v), c.argb) << c.h << " " << c.s << " " << c.v;
}

TEST (NoteColours, ColourToHsv)
{
    // With brightness 0, or with equal channels as in grey, the hue and saturation come back as 0
    // rather than from a division by zero.
    EXPECT_EQ (hsvOfColour (0xFF000000u), (Hsv { 0.0f, 0.0f, 0.0f }));
    EXPECT_EQ (hsvOfColour (0xFFFF0000u), (Hsv { 0.0f, 1.0f, 1.0f }));

    const auto grey = hsvOfColour (0xFF808080u);
    EXPECT_EQ (grey.hue, 0.0f);
    EXPECT_EQ (grey.saturation, 0.0f);
    EXPECT_FLOAT_EQ (grey.brightness, 128.0f / 255.0f);

    // 0x22C55E has red 34, green 197 and blue 94, so brightness is max/255 and saturation is (max
    // − min)/max.
    const auto green = hsvOfColour (0xFF22C55Eu);
    EXPECT_FLOAT_EQ (green.brightness, 197.0f / 255.0f);
    EXPECT_FLOAT_EQ (green.saturation, (197.0f - 34.0f) / 197.0f);

    // Every preset colour survives the trip through the picker.
    for (const auto& p : gradientPresets)
    {
        // Each preset colour must give back the same ARGB value after one trip from colour to HSV
        // and back.
        for (uint32_t c : { p.top, p.bottom })
        {
            const auto hsv = hsvOfColour (c);
            EXPECT_EQ (colourFromHsv (hsv.hue, hsv.saturation, hsv.brightness), c) << std::hex << c;
        }
    }
}

TEST (NoteColours, LabelsAndPresetMatching)
{
    // Pure grey 0x80 needs a dark label but 0x7F does not, so the switch lies between those two
    // levels.
    const std::pair<uint32_t, bool> labels[] = { { 0xFFFFFFFFu, true }, { 0xFF808080u, true },
                                                 { 0xFF7F7F7Fu, false }, { 0xFF475569u, false },
                                                 { 0xFFFBBF24u, true } };
    for (const auto& [colour, dark] : labels)
        EXPECT_EQ (needsDarkLabel (colour), dark) << std::hex << colour;

    // The top and bottom colours must match a preset in order: swapping them, or giving one colour
    // twice, returns −1.
    EXPECT_EQ (matchingGradientPreset (0xFF475569u, 0xFF1E293Bu), 7);
    EXPECT_EQ (matchingGradientPreset (0xFF4ADE80u, 0xFF16A34Au), 0);
    EXPECT_EQ (matchingGradientPreset (0xFF1E293Bu, 0xFF475569u), -1);
    EXPECT_EQ (matchingGradientPreset (0xFF475569u, 0xFF475569u), -1);
}

TEST (NoteColours, PickerPositions)
{
    // l and t are the picker's left and top edges. The cases imply a 170-pixel span clamped to [0,
    // 1]: saturation rises to the right, brightness falls downwards, and 85 pixels in gives 0.5.
    const float l = 112.0f, t = 80.0f;

    EXPECT_FLOAT_EQ (saturationAtX (l, l), 0.0f);
    EXPECT_FLOAT_EQ (saturationAtX (l + 85.0f, l), 0.5f);
    EXPECT_FLOAT_EQ (saturationAtX (l + 170.0f, l), 1.0f);
    EXPECT_FLOAT_EQ (saturationAtX (l + 400.0f, l), 1.0f);
    EXPECT_FLOAT_EQ (saturationAtX (l - 3.0f, l), 0.0f);
    EXPECT_FLOAT_EQ (brightnessAtY (t, t), 1.0f);
    EXPECT_FLOAT_EQ (brightnessAtY (t + 170.0f, t), 0.0f);
    EXPECT_FLOAT_EQ (brightnessAtY (t + 500.0f, t), 0.0f);
    EXPECT_FLOAT_EQ (hueAtY (t, t), 0.0f);
    EXPECT_FLOAT_EQ (hueAtY (t + 85.0f, t), 0.5f);
    EXPECT_FLOAT_EQ (hueAtY (t + 170.0f, t), 1.0f);
    EXPECT_FLOAT_EQ (hueAtY (NAN, t), 0.0f);
}

TEST (NoteColours, OpeningForANote)
{
    // A note without its own colour opens solid from the theme colour, with a darker bottom: green
    // 197 × 0.7692308 = 151.5 truncates to 151, which is 0x97.
    NoteData plain;
    const auto themed = colourPickForNote (plain, 0xFF22C55Eu);
    EXPECT_EQ (themed.top, 0xFF22C55Eu);
    EXPECT_EQ (themed.bottom, 0xFF1A9748u); // each channel x 0.7692308, truncated
    EXPECT_FALSE (themed.gradient);
    EXPECT_FALSE (themed.editingBottom);
    EXPECT_EQ ((Hsv { themed.hue, themed.saturation, themed.brightness }), hsvOfColour (0xFF22C55Eu));

    EXPECT_EQ (colourPickForNote (plain, 0x80FF8000u).bottom, 0x80C46200u) << "alpha kept";

    // Two differing custom colours open in gradient mode with the note's own pair, while equal
    // colours open as solid.
    NoteData gradient;
    gradient.hasCustomColour = true;
    gradient.colourA = 0xFF60A5FAu;
    gradient.colourB = 0xFF1D4ED8u;
    const auto own = colourPickForNote (gradient, 0xFF22C55Eu);
    EXPECT_TRUE (own.gradient);
    EXPECT_EQ (own.top, 0xFF60A5FAu);
    EXPECT_EQ (own.bottom, 0xFF1D4ED8u);

    gradient.colourB = gradient.colourA;
    EXPECT_FALSE (colourPickForNote (gradient, 0xFF22C55Eu).gradient);

    // A black custom colour loads hue 0 and saturation 0 into the picker.
    NoteData black;
    black.hasCustomColour = true;
    black.colourA = black.colourB = 0xFF000000u;
    const auto fromBlack = colourPickForNote (black, 0xFF22C55Eu);
    EXPECT_EQ (fromBlack.hue, 0.0f);
    EXPECT_EQ (fromBlack.saturation, 0.0f);
}

TEST (NoteColours, PickingAndPresets)
{
    // The steps run in order on one pick, and each step relies on the mode and the edited end that
    // the step before left behind.
    NoteColourPick pick;
    choosePickerGradient (pick);
    applyGradientPreset (pick, 7);
    EXPECT_EQ (matchingGradientPreset (pick.top, pick.bottom), 7);
    EXPECT_EQ ((Hsv { pick.hue, pick.saturation, pick.brightness }), hsvOfColour (0xFF475569u));

    // Picking a new colour for the top replaces it and drops the match.
    pick.saturation = 1.0f;
    updatePickedColour (pick);
    EXPECT_NE (pick.top, 0xFF475569u);
    EXPECT_EQ (pick.bottom, 0xFF1E293Bu);
    EXPECT_EQ (matchingGradientPreset (pick.top, pick.bottom), -1);

    editPickerBottom (pick);
    EXPECT_TRUE (pick.editingBottom);
    EXPECT_EQ ((Hsv { pick.hue, pick.saturation, pick.brightness }), hsvOfColour (0xFF1E293Bu));
    pick.hue = 0.0f;
    pick.saturation = 1.0f;
    pick.brightness = 1.0f;
    updatePickedColour (pick);
    EXPECT_EQ (pick.bottom, 0xFFFF0000u);
    EXPECT_EQ (coloursToApply (pick), std::make_pair (pick.top, 0xFFFF0000u));

    // A preset while the bottom is edited loads the picker from the bottom.
    applyGradientPreset (pick, 1);
    EXPECT_EQ ((Hsv { pick.hue, pick.saturation, pick.brightness }), hsvOfColour (0xFF1D4ED8u));

    // Solid: back to the top colour, stored as both colours.
    choosePickerSolid (pick);
    EXPECT_FALSE (pick.editingBottom);
    EXPECT_EQ ((Hsv { pick.hue, pick.saturation, pick.brightness }), hsvOfColour (0xFF60A5FAu));
    EXPECT_EQ (coloursToApply (pick), std::make_pair (0xFF60A5FAu, 0xFF60A5FAu));

    // In solid mode a preset still sets both, but only its top is applied.
    applyGradientPreset (pick, 4);
    EXPECT_EQ (pick.bottom, 0xFFDC2626u);
    EXPECT_EQ (coloursToApply (pick), std::make_pair (0xFFF87171u, 0xFFF87171u));

    // Preset indices 8 and −1 leave the whole pick unchanged.
    const auto before = pick;
    applyGradientPreset (pick, 8);
    applyGradientPreset (pick, -1);
    EXPECT_EQ (pick, before);
}
