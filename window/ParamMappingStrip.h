#pragma once

// The bar under the hosted synth's editor that maps the plug-in's automatable
// slots to the synth's parameters: pick a slot, press Learn, move a control of
// the synth, press Learn again; or clear the slot with the x button.
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class QuaverlyAudioProcessor;

class ParamMappingStrip : public juce::Component,
                          private juce::Timer
{
public:
    // The combo box's look: the framework's own, kept apart so the box can be
    // given its own later without touching the rest of the window.
    class CappedPopupLookAndFeel : public juce::LookAndFeel_V4
    {
    };

    struct Layout
    {
        juce::Rectangle<int> paramBox, learnButton, clearButton;
    };

    // Right to left inside a 6 / 4 pixel margin: the x button (30), a gap of
    // 6, Learn (80), a gap of 6, the box takes the rest; cut at 0 when narrow.
    static Layout layoutFor (int width, int height);

    // The slot a learn maps: the selected one, or with nothing selected the
    // first existing unmapped slot (slot 0 when there is none).
    enum class SlotState { missing, unmapped, mapped };
    static int slotForLearn (int selectedId, const std::vector<SlotState>& slots);

    // The learn pulse: the phase advance per tick, the Learn button's colour
    // and the glow's inner alpha (the outer ring uses 40 % of it).
    static float advancePulse (float phase);
    static juce::Colour pulseColour (float phase);
    static float glowAlpha (float phase);

    ParamMappingStrip();
    ~ParamMappingStrip() override;

    void setProcessor (QuaverlyAudioProcessor* processorToUse);
    void refreshItems();
    void learnClicked();

    void paint (juce::Graphics&) override;
    void resized() override;

    bool isLearning() const noexcept { return learning; }
    float getPulsePhase() const noexcept { return pulsePhase; }

    CappedPopupLookAndFeel lookAndFeel;
    QuaverlyAudioProcessor* processor = nullptr;
    juce::ComboBox paramBox;
    juce::TextButton learnButton { "Learn" };
    juce::TextButton clearButton { juce::String (juce::CharPointer_UTF8 ("\xc3\x97")) };

    // Runs the pulse (every 33 ms while learning); public for tests.
    void timerCallback() override;

private:
    void setLearnButtonColours (juce::Colour button, juce::Colour text);
    void clearSelectedSlot();

    float pulsePhase = 0.0f;
    bool learning = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamMappingStrip)
};
