#pragma once

// Small helpers of the synth tests: running the message loop until something
// has happened, and a left-button mouse event at a point of a component.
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
} // namespace synthtest
