#include "PluginEditor.h"

#include "core/ThemeManager.h"

QuaverlyAudioProcessorEditor::QuaverlyAudioProcessorEditor (QuaverlyAudioProcessor& p)
    : AudioProcessorEditor (p), processor (p)
{
    setResizable (true, true);
    setResizeLimits (600, 400, 2000, 1200);
    setSize (juce::jlimit (600, 2000, processor.editorW), juce::jlimit (400, 1200, processor.editorH));
}

QuaverlyAudioProcessorEditor::~QuaverlyAudioProcessorEditor() = default;

void QuaverlyAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (ThemeManager::get().colour (0)));
}

void QuaverlyAudioProcessorEditor::resized()
{
    processor.editorW = getWidth();
    processor.editorH = getHeight();
}
