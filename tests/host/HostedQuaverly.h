/*
 * Helpers for tests that load the built plug-in bundle through JUCE's VST3 hosting. They find the
 * bundle's first plug-in type and create an instance while pumping the message loop. They also
 * convert between the plug-in's own state blob and the host's wrapper blob. wrapComponentState and
 * componentStateXml are inverses over the VST3PluginState/IComponent layout.
 */
#pragma once

// Loads the built Quaverly.vst3 through JUCE's VST3 hosting, as a DAW would.
#include "tests/FakePlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace hosttest
{
// QUAVERLY_VST3_PATH has to be defined when this compiles, and nothing here checks that the file
// exists. A missing bundle shows up in loadPlugin as no plug-in types found.
inline juce::File quaverlyBundle()
{
    return juce::File (QUAVERLY_VST3_PATH);
}

// Instance creation may complete asynchronously through the message loop, so
// the loop runs until the callback arrives (or a generous time-out passes).
inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, juce::String& error,
                                                            juce::PluginDescription* descriptionOut = nullptr)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        error = "no plug-in types found in " + bundle.getFullPathName();
        return {};
    }

    if (descriptionOut != nullptr)
        *descriptionOut = *types[0];

    std::unique_ptr<juce::AudioPluginInstance> result;
    bool done = false;

    // Only the first type found is created, at 48 kHz with 512-sample blocks. The loop below gives
    // the callback up to 1000 rounds of 10 ms, about ten seconds.
    format.createPluginInstanceAsync (*types[0], 48000.0, 512,
                                      [&] (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& message)
                                      {
                                          result = std::move (instance);
                                          error = message;
                                          done = true;
                                      });

    for (int i = 0; i < 1000 && ! done; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    if (! done)
        error = "instance creation timed out";

    return result;
}

inline juce::MemoryBlock wrapComponentState (const juce::MemoryBlock& pluginState)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (state, out);
    return out;
}

// The plug-in's own state tree out of the host's wrapper blob.
inline std::unique_ptr<juce::XmlElement> componentStateXml (const juce::MemoryBlock& hostBlob)
{
    // The blob has two layers: the host's binary XML, and inside its IComponent element the base64
    // of the plug-in's own binary XML. A failure at any layer returns null.
    auto head = juce::AudioProcessor::getXmlFromBinary (hostBlob.getData(), (int) hostBlob.getSize());

    if (head == nullptr)
        return {};

    auto* component = head->getChildByName ("IComponent");

    if (component == nullptr)
        return {};

    juce::MemoryBlock raw;
    if (! raw.fromBase64Encoding (component->getAllSubText()))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (raw.getData(), (int) raw.getSize());
}
} // namespace hosttest
