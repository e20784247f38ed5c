/*
 * Builds the arpeggiator panel: a rate knob that picks a row of arpRates, a gate knob in percent,
 * and button rows for note type and pattern. Every control change ends in updatePreview. It
 * refreshes the value labels and, when onPreview is set, hands on the notes from generate, which
 * runs arpeggiate over sourceNotes with the current settings. noteType, pattern and seed are the
 * state the buttons write and generate reads. The knobs' first values are posted asynchronously,
 * while setNoteType and setPattern run at once.
 */
#include "ArpDialog.h"

#include "Arpeggiator.h"

namespace
{
// The interval of 1.0 makes the knobs step in whole units, so the rate knob lands exactly on table
// rows and the gate knob on whole percents.
void styleKnob (juce::Slider& knob, double low, double high)
{
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setRange (low, high, 1.0);
    // The default look's value arc is near-black, lost on the dialog's dark body:
    // the dialog's own green shows the value, on a slate track.
    knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (toolDialogColours::green));
    knob.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (toolDialogColours::unselected));
}

// The label takes no clicks, for itself or its children, so presses on a label reach the component
// beneath it.
void styleLabel (juce::Label& label, const juce::String& text, float height, juce::uint32 colour, juce::Justification just)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (height));
    label.setColour (juce::Label::textColourId, juce::Colour (colour));
    label.setJustificationType (just);
    label.setInterceptsMouseClicks (false, false);
}

// Expects at least `count` buttons. Only the one at `selected` turns green and the rest take the
// unselected colour, so an out-of-range `selected` greys them all.
void recolour (juce::TextButton* buttons, int count, int selected)
{
    for (int i = 0; i < count; ++i)
        styleToolButton (buttons[i], i == selected ? toolDialogColours::green : toolDialogColours::unselected);
}
} // namespace

ArpDialog::ArpDialog()
    : ToolDialog ("Arpeggiate", "Apply")
{
    // The range is 0 to arpRateCount - 1, one position per arpRates row. Position 0 is the longest
    // step, and each higher position halves it.
    styleKnob (rateSlider, 0.0, (double) (arpRateCount - 1));
    // Gate runs from 5 to 100 percent; generate divides it by 100 before calling arpeggiate.
    styleKnob (gateSlider, 5.0, 100.0);
    rateSlider.onValueChange = [this] { updatePreview(); };
    gateSlider.onValueChange = [this] { updatePreview(); };
    addAndMakeVisible (rateSlider);
    addAndMakeVisible (gateSlider);

    styleLabel (rateLabel, "Rate", 11.0f, 0xffffffff, juce::Justification::centred);
    styleLabel (gateLabel, "Gate", 11.0f, 0xffffffff, juce::Justification::centred);
    // These starting texts match the values 3 and 80 set below, and updatePreview overwrites them
    // once those values arrive.
    styleLabel (rateValueLabel, "1/8", 10.0f, toolDialogColours::valueText, juce::Justification::centred);
    styleLabel (gateValueLabel, "80%", 10.0f, toolDialogColours::valueText, juce::Justification::centred);
    styleLabel (typeLabel, "Type", 11.0f, 0xffffffff, juce::Justification::centredLeft);
    styleLabel (patternLabel, "Pattern", 11.0f, 0xffffffff, juce::Justification::centredLeft);

    for (auto* label : { &rateLabel, &gateLabel, &rateValueLabel, &gateValueLabel, &typeLabel, &patternLabel })
        addAndMakeVisible (label);

    const char* const typeNames[] = { "Note", "Dot", "Trip" };
    const char* const patternNames[] = { "Up", "Down", "U/D", "Rand" };

    // The bounds 3 and 4 must match typeButtons[3], patternButtons[4] and the name arrays above.
    for (int i = 0; i < 3; ++i)
    {
        typeButtons[i].setButtonText (typeNames[i]);
        // `i` is captured by value, so each button reports its own index.
        typeButtons[i].onClick = [this, i] { setNoteType (i); };
        addAndMakeVisible (typeButtons[i]);
    }

    for (int i = 0; i < 4; ++i)
    {
        patternButtons[i].setButtonText (patternNames[i]);
        patternButtons[i].onClick = [this, i] { setPattern (i); };
        addAndMakeVisible (patternButtons[i]);
    }

    // The knobs report asynchronously: by then the roll has installed the
    // callbacks, so the first preview shows without a control being touched.
    rateSlider.setValue (3.0, juce::sendNotificationAsync);
    gateSlider.setValue (80.0, juce::sendNotificationAsync);
    // Both calls run synchronously and each calls updatePreview, which skips onPreview while it is
    // still null. setPattern (0) leaves seed at its initial 42.
    setNoteType (0);
    setPattern (0);
}

std::vector<NoteData> ArpDialog::generate() const
{
    // A knob value of 3 gives row 3, a step of 0.5 beats; arpRateIndex clamps any value to the
    // table.
    const double step = arpRates[arpRateIndex (rateSlider.getValue())].beats;
    // Gate percent becomes a fraction, so 80 becomes 0.8. The seed matters only for the random
    // pattern.
    return arpeggiate (sourceNotes, step, noteType, gateSlider.getValue() / 100.0, pattern, seed);
}

void ArpDialog::updatePreview()
{
    rateValueLabel.setText (arpRates[arpRateIndex (rateSlider.getValue())].label, juce::dontSendNotification);
    // The gate is shown truncated to a whole number, which matches the knob's whole-unit steps.
    gateValueLabel.setText (juce::String ((int) gateSlider.getValue()) + "%", juce::dontSendNotification);

    if (onPreview != nullptr)
        callDetached (onPreview, generate());
}

void ArpDialog::setNoteType (int index)
{
    // Out-of-range indices clamp, so 5 becomes 2 and -1 becomes 0.
    noteType = juce::jlimit (0, 2, index);
    recolour (typeButtons, 3, noteType);
    repaint();
    updatePreview();
}

void ArpDialog::setPattern (int index)
{
    // Out-of-range indices clamp to 0..3.
    pattern = juce::jlimit (0, 3, index);

    // Every press of Rand, a repeated one too, gives a new sequence.
    if (pattern == arpRandom)
        seed = juce::Random::getSystemRandom().nextInt();

    recolour (patternButtons, 4, pattern);
    repaint();
    updatePreview();
}

void ArpDialog::resized()
{
    // The knobs sit centred at a quarter and three quarters of the width, each with its name and
    // value labels stacked beneath.
    const int W = getWidth();
    rateSlider.setBounds (W / 4 - 30, 30, 60, 60);
    gateSlider.setBounds (W / 2 + W / 4 - 30, 30, 60, 60);
    rateLabel.setBounds (W / 4 - 40, 90, 80, 16);
    gateLabel.setBounds (W / 2 + W / 4 - 40, 90, 80, 16);
    rateValueLabel.setBounds (W / 4 - 40, 104, 80, 14);
    gateValueLabel.setBounds (W / 2 + W / 4 - 40, 104, 80, 14);

    typeLabel.setBounds (10, 122, 50, 26);
    // Three buttons start at x = 60 with two 4-pixel gaps and a 10-pixel right margin, so 3e + 78
    // = W. For W = 300, e = 74 and the buttons sit at 60, 138 and 216, ending at 290.
    const int e = (W - 78) / 3;
    for (int i = 0; i < 3; ++i)
        typeButtons[i].setBounds (60 + i * (e + 4), 122, e, 26);

    patternLabel.setBounds (10, 154, 50, 26);
    // The same rule for four buttons and three gaps: 4d + 82 = W. For W = 300, d = 54 after
    // integer division, so the last button ends at 288.
    const int d = (W - 82) / 4;
    for (int i = 0; i < 4; ++i)
        patternButtons[i].setBounds (60 + i * (d + 4), 154, d, 26);

    // The inherited Apply and Cancel buttons are right-aligned with an 8-pixel gap between them.
    applyButton.setBounds (W - 178, 192, 80, 28);
    cancelButton.setBounds (W - 90, 192, 80, 28);
}
