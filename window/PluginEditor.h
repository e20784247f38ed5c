#pragma once

#include "core/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The plug-in's window. Sized from the processor's saved editor size.
class QuaverlyAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit QuaverlyAudioProcessorEditor (QuaverlyAudioProcessor&);
    ~QuaverlyAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    QuaverlyAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuaverlyAudioProcessorEditor)
};
