#pragma once

#include "core/NoteData.h"

#include <cstdint>
#include <utility>

// Colour maths of the note colour panel: HSV picking over 0xAARRGGBB values,
// the gradient presets, and the panel's colour state with its transitions.

struct GradientPreset
{
    const char* name;
    uint32_t top;
    uint32_t bottom;
};

constexpr int gradientPresetCount = 8;
constexpr GradientPreset gradientPresets[gradientPresetCount] = {
    { "Green", 0xFF4ADE80u, 0xFF16A34Au },  { "Blue", 0xFF60A5FAu, 0xFF1D4ED8u },
    { "Purple", 0xFFA78BFAu, 0xFF7C3AEDu }, { "Amber", 0xFFFBBF24u, 0xFFD97706u },
    { "Red", 0xFFF87171u, 0xFFDC2626u },    { "Cyan", 0xFF67E8F9u, 0xFF0891B2u },
    { "Silver", 0xFFF1F5F9u, 0xFF94A3B8u }, { "Slate", 0xFF475569u, 0xFF1E293Bu },
};

struct Hsv
{
    float hue = 0.0f;        // a fraction of the colour circle
    float saturation = 0.0f;
    float brightness = 0.0f;

    bool operator== (const Hsv&) const = default;
};

// An opaque colour; the hue wraps (its fractional part), saturation and
// brightness are clamped to 0..1, NaN counts as 0.
uint32_t colourFromHsv (float hue, float saturation, float brightness) noexcept;

// The inverse: brightness = largest channel / 255, saturation = spread /
// largest (0 for black), hue 0 for greys.
Hsv hsvOfColour (uint32_t argb) noexcept;

// Labels on a colour are black above brightness 0.5, else white.
bool needsDarkLabel (uint32_t argb) noexcept;

// The preset whose two colours equal these exactly, or -1.
int matchingGradientPreset (uint32_t top, uint32_t bottom) noexcept;

// The picker square (saturation across, brightness upwards) and the hue bar
// (hue downwards), each 170 pixels long, mapped from a position; clamped, so
// a drag past an edge pins to it.
constexpr float colourPickerSize = 170.0f;
float saturationAtX (float x, float squareLeft) noexcept;
float brightnessAtY (float y, float squareTop) noexcept;
float hueAtY (float y, float barTop) noexcept;

// What the panel edits: the roll's colour members.
struct NoteColourPick
{
    bool gradient = false;
    bool editingBottom = false;
    float hue = 0.33f;
    float saturation = 0.7f;
    float brightness = 0.75f;
    uint32_t top = defaultColourA;
    uint32_t bottom = defaultColourB;

    bool operator== (const NoteColourPick&) const = default;
};

// The state "Change Color..." opens with: the note's own colours, or the theme
// accent over a darker accent for a note without its own.
NoteColourPick colourPickForNote (const NoteData& note, uint32_t themeAccent) noexcept;

// The picker's HSV into the colour being edited.
void updatePickedColour (NoteColourPick& pick) noexcept;
void choosePickerSolid (NoteColourPick& pick) noexcept;
void choosePickerGradient (NoteColourPick& pick) noexcept;
void editPickerTop (NoteColourPick& pick) noexcept;
void editPickerBottom (NoteColourPick& pick) noexcept;
// Both colours from the preset; the mode stays (solid uses its top colour).
void applyGradientPreset (NoteColourPick& pick, int preset) noexcept;

// The (colourA, colourB) pair Apply stores: the same colour twice when solid.
std::pair<uint32_t, uint32_t> coloursToApply (const NoteColourPick& pick) noexcept;
