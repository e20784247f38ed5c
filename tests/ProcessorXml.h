/*
 * Round-trips the processor's state as XML through the same binary blob that getStateInformation
 * and setStateInformation exchange with a host.
 */
#pragma once

// The processor's saved state as an XML tree, both ways.
#include "plugin/PluginProcessor.h"

inline std::unique_ptr<juce::XmlElement> saveXml (QuaverlyAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    // This gives null when the blob is not in JUCE's binary XML form.
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

inline void loadXml (QuaverlyAudioProcessor& p, const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}
