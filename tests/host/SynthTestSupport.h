#pragma once

// Small helpers of the synth tests: running the message loop until something
// has happened, a left-button mouse event at a point of a component, a
// project naming another synth, and what the shutdown trace gained.
#include "core/ShutdownTrace.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace synthtest
{
inline bool pumpUntil (const std::function<bool()>& condition, int maxMs = 5000)
{
    for (int i = 0; i < maxMs / 10 && ! condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return condition();
}

inline juce::MouseEvent mouseAt (juce::Component& c, float x, float y)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y },
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, { x, y }, now, 1, false);
}

// A saved project whose hosted synth is described with another id: a load of
// it names another synth, so the one in place is replaced. Empty when the
// project holds no synth.
inline juce::MemoryBlock projectNamingAnotherSynth (const juce::MemoryBlock& project)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (project.getData(), (int) project.getSize());
    auto* hosted = xml != nullptr ? xml->getChildByName ("HostedPlugin") : nullptr;
    auto* description = hosted != nullptr ? hosted->getChildByName ("PLUGIN") : nullptr;

    if (description == nullptr)
        return {};

    description->setAttribute ("uniqueId", juce::String::toHexString (description->getStringAttribute ("uniqueId").getHexValue32() + 1));
    juce::MemoryBlock other;
    juce::AudioProcessor::copyXmlToBinary (*xml, other);
    return other;
}
// The shutdown trace's lines written since this was made.
struct TraceSince
{
    juce::File file { getShutdownTracePath() };
    int start = file.loadFileAsString().length();

    juce::String added() const { return file.loadFileAsString().substring (start); }
};
} // namespace synthtest
