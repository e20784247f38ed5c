/*
 * Runs the mapping bar. It holds a combo box whose item ids 1 to numSlots stand for slots 0 to
 * numSlots - 1, a toggling Learn button and a clear button, all acting on the processor given to
 * setProcessor; the handlers return early while that is null. Learn's first press starts the synth
 * host's parameter learn and a 33 ms timer that advances pulsePhase, recolours the button and
 * repaints the glow. The second press ends the learn, picks a slot with slotForLearn and assigns
 * the learned index and name to it. refreshItems renames the items and runs after each change of
 * the box, each clear and each learn.
 */
#include "window/ParamMappingStrip.h"

#include "plugin/PluginProcessor.h"
#include "core/ShutdownTrace.h"

#include <cmath>

namespace
{
const juce::Colour idleButton { 0xff1e293b };
const juce::Colour idleText { 0xffe2e8f0 };
const juce::Colour listeningButton { 0xff22c55e };
const juce::Colour listeningPulseTo { 0xff16a34a };
const juce::Colour listeningText { 0xff052e16 };
constexpr float twoPi = 6.2831855f;
} // namespace

ParamMappingStrip::Layout ParamMappingStrip::layoutFor (int width, int height)
{
    // The input is clamped at 0 before the 6 / 4 margin comes off, and the reduced size is clamped
    // again, so no rectangle gets a negative size. For example, a 300-wide strip gives an area 288
    // wide from x 6: clear at x 264 (30 wide), Learn at x 178 (80 wide), and the box at x 6, 166
    // wide.
    auto area = juce::Rectangle<int> (0, 0, juce::jmax (0, width), juce::jmax (0, height)).reduced (6, 4);
    area.setSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight()));

    Layout layout;
    layout.clearButton = area.removeFromRight (30);
    area.removeFromRight (6);
    layout.learnButton = area.removeFromRight (80);
    area.removeFromRight (6);
    layout.paramBox = area;
    return layout;
}

int ParamMappingStrip::slotForLearn (int selectedId, const std::vector<SlotState>& slots)
{
    // Item ids are one above slot indexes, so id 3 maps slot 2. An id of 0, meaning no selection,
    // gives -1 and falls through to the search.
    if (selectedId - 1 >= 0)
        return selectedId - 1;

    // The search is bounded by both numSlots and the vector's size and skips missing and mapped
    // slots. With no selection and slots {mapped, missing, unmapped}, it returns 2.
    for (int s = 0; s < MappableParameter::numSlots && s < (int) slots.size(); ++s)
        if (slots[(size_t) s] == SlotState::unmapped)
            return s;

    return 0;
}

float ParamMappingStrip::advancePulse (float phase)
{
    // At one tick per 33 ms, a full cycle takes 2π / 0.12, about 52 ticks or roughly 1.7 s.
    phase += 0.12f;

    // One subtraction keeps a phase that starts at 0 within 0 to 2π.
    if (phase > twoPi)
        phase -= twoPi;

    return phase;
}

juce::Colour ParamMappingStrip::pulseColour (float phase)
{
    // Sine is mapped onto a 0 to 1 mix: phase 0 gives the midpoint, π/2 gives listeningPulseTo
    // alone, and 3π/2 gives listeningButton alone.
    return listeningButton.interpolatedWith (listeningPulseTo, std::sin (phase) * 0.5f + 0.5f);
}

float ParamMappingStrip::glowAlpha (float phase)
{
    // Sine keeps the value between 0.05 and 0.55, which is already inside the limit.
    return juce::jlimit (0.0f, 1.0f, std::sin (phase) * 0.25f + 0.3f);
}

ParamMappingStrip::ParamMappingStrip()
{
    paramBox.setTextWhenNothingSelected ("Select Parameter");

    // The ids start at 1 because a combo box treats id 0 as nothing selected.
    for (int n = 1; n <= MappableParameter::numSlots; ++n)
        paramBox.addItem ("Param " + juce::String (n), n);

    // Slot 0 is selected without a notification, so onChange does not run a refresh before any
    // processor is set.
    paramBox.setSelectedId (1, juce::dontSendNotification);
    paramBox.onChange = [this] { refreshItems(); };
    addAndMakeVisible (paramBox);
    paramBox.setScrollWheelEnabled (true);
    // The box points at a member look-and-feel; the destructor detaches it before the members are
    // destroyed.
    paramBox.setLookAndFeel (&lookAndFeel);
    paramBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff1e293b));
    paramBox.setColour (juce::ComboBox::textColourId, juce::Colour (0xffe2e8f0));
    paramBox.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff334155));
    paramBox.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff94a3b8));

    // learnClicked reads the toggle after the click has flipped it, so each press alternates
    // between starting and ending a learn.
    learnButton.setClickingTogglesState (true);
    learnButton.onClick = [this] { learnClicked(); };
    addAndMakeVisible (learnButton);
    setLearnButtonColours (idleButton, idleText);

    clearButton.onClick = [this] { clearSelectedSlot(); };
    addAndMakeVisible (clearButton);
    clearButton.setColour (juce::TextButton::buttonColourId, idleButton);
    clearButton.setColour (juce::TextButton::textColourOffId, idleText);
    clearButton.setColour (juce::TextButton::textColourOnId, idleText);
}

ParamMappingStrip::~ParamMappingStrip()
{
    shutdownTrace ("    ~ParamMappingStrip: BEGIN");
    // The timer stops first, so no tick recolours the button or repaints while the strip is being
    // torn down.
    stopTimer();
    paramBox.setLookAndFeel (nullptr);
    shutdownTrace ("    ~ParamMappingStrip: END");
}

void ParamMappingStrip::setLearnButtonColours (juce::Colour button, juce::Colour text)
{
    // The toggle is on while listening; the same colour either way.
    learnButton.setColour (juce::TextButton::buttonColourId, button);
    learnButton.setColour (juce::TextButton::buttonOnColourId, button);
    learnButton.setColour (juce::TextButton::textColourOffId, text);
    learnButton.setColour (juce::TextButton::textColourOnId, text);
}

void ParamMappingStrip::setProcessor (QuaverlyAudioProcessor* processorToUse)
{
    // When the processor is taken away mid-learn, the pulse and the learning flag stop here,
    // because learnClicked can no longer run without a processor.
    if (processorToUse == nullptr && learning)
    {
        stopTimer();
        learning = false;
    }

    processor = processorToUse;

    if (processor != nullptr)
        refreshItems();
}

void ParamMappingStrip::refreshItems()
{
    if (processor == nullptr)
        return;

    // Taken before the texts change: the box reports no selection once its
    // shown text differs from the selected item's.
    const int selected = paramBox.getSelectedId();

    for (int n = 1; n <= MappableParameter::numSlots; ++n)
    {
        // Slots the processor does not return keep whatever text their item already had.
        if (auto* slot = processor->getMappableParameter (n - 1))
        {
            // An unmapped slot, or a mapped one with an empty hosted name, shows its default
            // "Param n" text.
            const bool named = slot->isMapped() && slot->hostedName.isNotEmpty();
            paramBox.changeItemText (n, named ? slot->hostedName : "Param " + juce::String (n));
        }
    }

    // Reselecting makes the box show the selected item's new text.
    paramBox.setSelectedId (0, juce::dontSendNotification);
    paramBox.setSelectedId (selected, juce::dontSendNotification);
}

void ParamMappingStrip::clearSelectedSlot()
{
    if (processor == nullptr)
        return;

    // Item id n clears slot n - 1. With nothing selected, the index passed is -1.
    processor->clearMapping (paramBox.getSelectedId() - 1);
    refreshItems();
}

void ParamMappingStrip::learnClicked()
{
    if (processor == nullptr)
        return;

    auto& host = processor->synthHost;

    // The toggle has already flipped, so "on" means this press starts listening.
    if (learnButton.getToggleState())
    {
        host.beginParameterLearn();
        learning = true;
        learnButton.setButtonText ("Listening...");
        setLearnButtonColours (listeningButton, listeningText);
        startTimer (33);
        pulsePhase = 0.0f;
        return;
    }

    stopTimer();
    learning = false;
    juce::String name;
    // The host fills name and returns the learned parameter's index. A negative index changes no
    // mapping, but the button is still reset below.
    const int index = host.endParameterLearn (name);

    if (index >= 0)
    {
        std::vector<SlotState> slots;

        for (int s = 0; s < MappableParameter::numSlots; ++s)
        {
            const auto* slot = processor->getMappableParameter (s);
            // Each slot is classed for slotForLearn: missing when the processor returns no slot,
            // otherwise mapped or unmapped.
            slots.push_back (slot == nullptr ? SlotState::missing : slot->isMapped() ? SlotState::mapped : SlotState::unmapped);
        }

        const int slot = slotForLearn (paramBox.getSelectedId(), slots);

        // The chosen slot may not exist, for example the fallback slot 0, so the mapping is
        // assigned only to an existing slot.
        if (processor->getMappableParameter (slot) != nullptr)
            processor->assignMapping (slot, index, name);

        refreshItems();
        // Selecting the mapped slot shows it even when the unmapped search picked it rather than
        // the user.
        paramBox.setSelectedId (slot + 1, juce::dontSendNotification);
    }

    learnButton.setButtonText ("Learn");
    setLearnButtonColours (idleButton, idleText);
    repaint();
}

void ParamMappingStrip::timerCallback()
{
    pulsePhase = advancePulse (pulsePhase);
    const auto colour = pulseColour (pulsePhase);
    // Both colour ids are set because the button is toggled on for the whole time the pulse runs.
    learnButton.setColour (juce::TextButton::buttonColourId, colour);
    learnButton.setColour (juce::TextButton::buttonOnColourId, colour);
    repaint();
}

void ParamMappingStrip::resized()
{
    const auto layout = layoutFor (getWidth(), getHeight());
    paramBox.setBounds (layout.paramBox);
    learnButton.setBounds (layout.learnButton);
    clearButton.setBounds (layout.clearButton);
}

void ParamMappingStrip::paint (juce::Graphics& g)
{
    const int W = getWidth();
    g.fillAll (juce::Colour (0xff0f172a));

    if (W > 0)
    {
        g.setColour (juce::Colour (0xff1e293b));
        g.fillRect (0, 0, W, 1);
    }

    // The glow is drawn only while learning; after a learn ends, the repaint in learnClicked
    // clears it.
    if (! learning)
        return;

    const float a = glowAlpha (pulsePhase);
    // Rings sit 3 and 6 pixels outside the Learn button's bounds. The outer ring uses 40 % of the
    // inner ring's alpha.
    auto inner = learnButton.getBounds().toFloat().expanded (3.0f);
    inner.setSize (juce::jmax (0.0f, inner.getWidth()), juce::jmax (0.0f, inner.getHeight()));
    g.setColour (juce::Colour (0x0022c55e).withAlpha (a));
    g.drawRoundedRectangle (inner, 6.0f, 2.5f);

    auto outer = inner.expanded (3.0f);
    g.setColour (juce::Colour (0x0022c55e).withAlpha (a * 0.4f));
    g.drawRoundedRectangle (outer, 8.0f, 1.5f);
}
