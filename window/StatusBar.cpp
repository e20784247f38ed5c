// The status bar floating over the bottom of the roll: the hint of whatever is
// under the mouse, fading in and out under the window's timer.
#include "window/PluginEditor.h"

void QuaverlyAudioProcessorEditor::StatusBar::setTexts (const juce::String& title, const juce::String& text,
                                                         const juce::Image& icon)
{
    targetTitle = title;
    targetText = text;
    targetIcon = icon;

    // Asking again for what is shown leaves a fade running: the timer brings
    // the bar back up gradually.
    if (shownTitle == title && shownText == text && shownIcon == icon)
        return;

    shownTitle = title;
    shownText = text;
    shownIcon = icon;
    alpha = 1.0f;
    repaint();
}

void QuaverlyAudioProcessorEditor::StatusBar::paint (juce::Graphics& g)
{
    if (shownText.isEmpty() || alpha <= 0.0f)
        return;

    const int W = getWidth(), H = getHeight();

    g.setColour (juce::Colour (0x1e293b).withAlpha (alpha * 0.85f));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) W, (float) H, 4.0f);

    int textX = 8;

    if (shownIcon.isValid())
    {
        g.setOpacity (alpha);
        g.drawImage (shownIcon, juce::Rectangle<float> (6.0f, (float) (H - 16) / 2.0f, 16.0f, 16.0f),
                     juce::RectanglePlacement::stretchToFit);
        textX = juce::jmin (W, 26);
    }
    else if (shownTitle.isNotEmpty())
    {
        g.setColour (juce::Colour (0xff94a3b8).withMultipliedAlpha (alpha));
        g.setFont (13.0f);
        g.drawText (shownTitle, 6, 0, juce::jmin (W, 26), H, juce::Justification::centred, true);
        textX = juce::jmin (W, 26);
    }

    g.setColour (juce::Colour (0xffcbd5e1).withMultipliedAlpha (alpha));
    g.setFont (11.0f);
    g.drawText (shownText, textX, 0, juce::jmax (W - textX, 0), H, juce::Justification::centredLeft, true);
}
