#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// A run of wheel or pinch zoom steps (RollWheel.cpp). While steps keep
// coming the roll shows its last exact image of the grid and notes scaled to
// the new zoom around the pointer (paint/RollPaintZoom.cpp), so a level it
// only passes through costs no paint and keeps no shapes; settleMs after the
// last step it paints the settled view exactly.
struct ZoomGesture
{
    static constexpr double settleMs = 150.0;

    // Milliseconds from any fixed start; tests set their own clock.
    std::function<double()> clock;

    double now() const { return clock != nullptr ? clock() : juce::Time::getMillisecondCounterHiRes(); }

    double lastStepMs = 0.0;
    bool running = false; // frames are scaled from the image of the view before the first step

    // Ends the gesture settleMs after its last step.
    struct SettleTimer : public juce::Timer
    {
        std::function<void()> onTick;
        void timerCallback() override
        {
            if (onTick != nullptr)
                onTick();
        }
    };

    SettleTimer settleTimer;
};
