#pragma once

// Loads the project's test synth into a synth host in this process, running
// the message loop until the asynchronous creation completes.
#include "host/SynthHost.h"

inline bool loadTestSynthInto (SynthHost& host)
{
    bool done = false, loaded = false;
    host.loadPlugin (juce::File (QUAVERLY_TESTSYNTH_PATH).getFullPathName(),
                     [&] (bool ok, juce::String) { loaded = ok; done = true; });

    for (int i = 0; i < 1000 && ! done; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return loaded && host.getPlugin() != nullptr;
}
