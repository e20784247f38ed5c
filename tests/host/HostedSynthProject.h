#pragma once

// Projects that host a synth, and what Quaverly saves of them: a state naming
// any synth description with the test synth's own state tagged, and the parts
// of a save the synth tests read back.
#include "HostedQuaverly.h"

#include "testsynth/TestSynthRecord.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace hosttest
{
inline juce::PluginDescription describe (const juce::File& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    return types.isEmpty() ? juce::PluginDescription() : *types[0];
}

// Quaverly's own state with one note and the given synth, the synth's own
// state tagged, as the processor reads it.
inline juce::MemoryBlock quaverlyStateHosting (const juce::PluginDescription& synth, const juce::String& tag)
{
    juce::XmlElement root ("Quaverly");
    root.setAttribute ("version", "0.7.0");
    auto* hosted = root.createNewChildElement ("HostedPlugin");
    hosted->setAttribute ("filePath", synth.fileOrIdentifier);
    hosted->addChildElement (synth.createXml().release());

    testsynth::Settings settings;
    settings.tag = tag;
    juce::MemoryBlock synthState;
    juce::AudioProcessor::copyXmlToBinary (*testsynth::createStateXml (settings), synthState);
    hosted->createNewChildElement ("PluginState")->addTextElement (wrapComponentState (synthState).toBase64Encoding());

    auto* note = root.createNewChildElement ("Notes")->createNewChildElement ("Note");
    note->setAttribute ("nn", 60);
    note->setAttribute ("start", 0.5);
    note->setAttribute ("len", 1.0);
    note->setAttribute ("vel", 100);

    juce::MemoryBlock own;
    juce::AudioProcessor::copyXmlToBinary (root, own);
    return own;
}

// The same, as a VST3 host hands it to the plug-in.
inline juce::MemoryBlock projectHosting (const juce::PluginDescription& synth, const juce::String& tag)
{
    return wrapComponentState (quaverlyStateHosting (synth, tag));
}

struct Saved
{
    std::unique_ptr<juce::XmlElement> root;

    const juce::XmlElement* hosted() const { return root != nullptr ? root->getChildByName ("HostedPlugin") : nullptr; }
    const juce::XmlElement* plugin() const { return hosted() != nullptr ? hosted()->getChildByName ("PLUGIN") : nullptr; }

    juce::String synthName() const
    {
        return plugin() != nullptr ? plugin()->getStringAttribute ("name") : juce::String();
    }

    // The synth's own saved state: it records what it received once it is
    // really in place, which the restored element written back lacks.
    std::unique_ptr<juce::XmlElement> synthState() const
    {
        auto* state = hosted() != nullptr ? hosted()->getChildByName ("PluginState") : nullptr;
        juce::MemoryBlock data;
        if (state == nullptr || ! data.fromBase64Encoding (state->getAllSubText()))
            return {};
        return componentStateXml (data);
    }

    juce::String synthTag() const
    {
        const auto state = synthState();
        return state != nullptr ? testsynth::parseSettings (*state).tag : juce::String();
    }

    bool synthInPlace() const
    {
        const auto state = synthState();
        return state != nullptr && state->getChildByName (testsynth::ids::received) != nullptr;
    }

    int notes() const
    {
        auto* list = root != nullptr ? root->getChildByName ("Notes") : nullptr;
        return list != nullptr ? list->getNumChildElements() : 0;
    }
};

// What a VST3 host saves of Quaverly, read back.
inline Saved save (juce::AudioPluginInstance& quaverly)
{
    juce::MemoryBlock blob;
    quaverly.getStateInformation (blob);
    return { componentStateXml (blob) };
}

inline void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}
} // namespace hosttest
