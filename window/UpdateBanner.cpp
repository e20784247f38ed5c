/*
 * Draws a strip announcing the version UpdateState reports, with a Download button drawn at its
 * right end. A press anywhere on the strip opens the web service's base URL in the default
 * browser, and does nothing when serviceBaseUrl returns empty.
 */
#include "UpdateBanner.h"

#include "net/ServiceTask.h"
#include "net/UpdateCheck.h"

juce::String UpdateBanner::messageFor (const juce::String& latestVersion)
{
    return "Update Available: v" + latestVersion + " is out now.";
}

void UpdateBanner::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();

    g.fillAll (juce::Colour (0xff0f172a));
    g.setColour (juce::Colour (0xff22c55e));
    g.fillRect (0, 0, 3, H);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (11.0f));
    // The text width is the total less 100, so it stops before the 80-wide button that ends 8
    // pixels from the right edge.
    g.drawText (messageFor (UpdateState::get().getLatestVersion()), 10, 0, W - 100, H, juce::Justification::centredLeft, true);

    const juce::Rectangle<float> button ((float) (W - 88), 4.0f, 80.0f, (float) (H - 8));
    g.setColour (juce::Colour::fromRGBA (255, 255, 255, 38));
    g.fillRoundedRectangle (button, 3.0f);
    g.setColour (juce::Colour (0xff22c55e));
    g.setFont (juce::Font (10.5f, juce::Font::bold));
    g.drawText ("Download", button, juce::Justification::centred, true);
}

void UpdateBanner::mouseDown (const juce::MouseEvent&)
{
    // The product page is the web service's own site; nothing without one.
    if (const auto base = serviceBaseUrl(); base.isNotEmpty())
        juce::URL (base).launchInDefaultBrowser();
}
