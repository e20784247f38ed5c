#pragma once

// Counts a processor's "project changed" notices (what a VST3 host hears as
// IComponentHandler2::setDirty), on whatever thread they come.
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

struct ProjectNotices : juce::AudioProcessorListener
{
    explicit ProjectNotices (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~ProjectNotices() override { processor.removeListener (this); }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++count;
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    // The notices an action gives, once the processor's timer has looked
    // (every 50 ms) and before anything else happens.
    template <typename Action>
    int after (Action&& action, int settleMs = 300)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (settleMs);
        count = 0;
        action();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (settleMs);
        return count.load();
    }

    juce::AudioProcessor& processor;
    std::atomic<int> count { 0 };

    JUCE_DECLARE_NON_COPYABLE (ProjectNotices)
};
