#pragma once

// The look shared by the roll's floating panels (SCAN, IMAGE) and the
// analysing box: a dark rounded box with a faint outline, slider rows and the
// red clear button.
#include "ui/Fonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace overlaystyle
{
inline void paintBox (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour fill, float corner)
{
    g.setColour (fill);
    g.fillRoundedRectangle (box, corner);
    g.setColour (juce::Colour (0x44FFFFFFu));
    g.drawRoundedRectangle (box, corner, 1.0f);
}

// A bold 9 title, left, in a panel's accent.
inline void paintTitle (juce::Graphics& g, const juce::String& text, juce::Colour colour, juce::Rectangle<float> where)
{
    g.setFont (getInterBoldFont (9.0f));
    g.setColour (colour);
    g.drawText (text, juce::Rectangle<int> ((int) where.getX(), (int) where.getY(), (int) where.getWidth(), (int) where.getHeight()),
                juce::Justification::centredLeft, true);
}

// Label and value over a 6-pixel track at trackY, filled to the fraction, with
// a white knob centred on the fill's end.
inline void paintSliderRow (juce::Graphics& g, float x, float y, float w, const juce::String& label,
                            const juce::String& value, float fraction, juce::Colour colour, float trackY)
{
    const juce::Rectangle<int> text ((int) x, (int) y, (int) w, 12);
    g.setFont (getInterFont (8.0f));
    g.setColour (juce::Colour (0xFF94A3B8u));
    g.drawText (label, text, juce::Justification::centredLeft, true);
    g.drawText (value, text, juce::Justification::centredRight, true);

    g.setColour (juce::Colour (0x33FFFFFFu));
    g.fillRoundedRectangle (x, trackY, w, 6.0f, 3.0f);
    g.setColour (colour);
    g.fillRoundedRectangle (x, trackY, w * fraction, 6.0f, 3.0f);
    g.setColour (juce::Colours::white);
    g.fillEllipse (x + w * fraction - 4.0f, trackY - 1.0f, 8.0f, 8.0f);
}

inline void paintClearButton (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text)
{
    g.setColour (juce::Colour (0x33FF6666u));
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (juce::Colour (0xFFFF6666u));
    g.drawRoundedRectangle (r, 3.0f, 0.5f);
    g.setFont (getInterBoldFont (8.0f));
    g.setColour (juce::Colour (0xFFFF9999u));
    g.drawText (text, r, juce::Justification::centred, true);
}
} // namespace overlaystyle
