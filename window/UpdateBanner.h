#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The strip above the content area that announces a newer version; hidden
// until the window's timer sees the update flag. Fixed colours.
class UpdateBanner : public juce::Component
{
public:
    UpdateBanner() = default;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    // The text shown for the version the service reported.
    static juce::String messageFor (const juce::String& latestVersion);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateBanner)
};
