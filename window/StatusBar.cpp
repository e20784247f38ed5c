// The status bar floating over the bottom of the roll: the hint of whatever is
// under the mouse, fading in and out under the window's timer.
#include "window/PluginEditor.h"

namespace
{
// Sizes in pixels: lineHeight is the step between wrapped lines, and oneLineHeight is the bar's
// height when its text fits on one line. Three wrapped lines give a bar 3 * 13 + 9 = 48 pixels
// high.
constexpr int lineHeight = 13, oneLineHeight = 22;

juce::Font textFont()
{
    return juce::Font (11.0f);
}
} // namespace

// The targets are always recorded for the window's timer to compare against. The shown texts
// change only when something new is asked for, and then the bar appears at once at full opacity
// rather than fading in.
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

int QuaverlyAudioProcessorEditor::StatusBar::textColumnX() const
{
    // The text starts after a 26-pixel slot when an icon or a title occupies the left edge;
    // otherwise it starts after an 8-pixel margin.
    return shownIcon.isValid() || shownTitle.isNotEmpty() ? 26 : 8;
}

juce::StringArray QuaverlyAudioProcessorEditor::StatusBar::wrappedLines (int width) const
{
    const auto font = textFont();
    juce::StringArray lines;
    juce::String line;

    for (const auto& word : juce::StringArray::fromTokens (shownText, " ", {}))
    {
        const auto candidate = line.isEmpty() ? word : line + " " + word;

        // A word joins the line unless the line would get wider than the column. The first word of
        // a line is always taken, so a single word wider than the column still gets a line of its
        // own.
        if (line.isNotEmpty() && font.getStringWidthFloat (candidate.trimEnd()) > (float) width)
        {
            lines.add (line.trimEnd());
            line = word;
        }
        else
        {
            line = candidate;
        }
    }

    // The last line is kept unless it is only blanks.
    if (line.trim().isNotEmpty())
        lines.add (line.trimEnd());

    return lines;
}

juce::Rectangle<int> QuaverlyAudioProcessorEditor::StatusBar::boundsWithin (juce::Rectangle<int> room) const
{
    const int textX = textColumnX();
    // The width the text needs on one line. For example, a text column at 26 and text measuring
    // 200.3 pixels give 26 + 201 + 8 = 235.
    const int oneLine = textX + (int) std::ceil (textFont().getStringWidthFloat (shownText)) + 8;
    const int width = juce::jlimit (0, room.getWidth(), oneLine);
    int height = oneLineHeight;

    // Only a room narrower than that wraps. For example, a room 180 wide gives a bar 180 wide,
    // with lines wrapped to 180 - 26 - 8 = 146 pixels.
    if (oneLine > room.getWidth())
    {
        const int lines = wrappedLines (juce::jmax (1, width - textX - 8)).size();
        // The height is never less than one line's 22 pixels. Otherwise it is capped at the room's
        // height.
        height = juce::jlimit (oneLineHeight, juce::jmax (oneLineHeight, room.getHeight()), lines * lineHeight + 9);
    }

    // The bar is anchored at the room's bottom-left and grows upward.
    return { room.getX(), room.getBottom() - height, width, height };
}

void QuaverlyAudioProcessorEditor::StatusBar::paint (juce::Graphics& g)
{
    if (shownText.isEmpty() || alpha <= 0.0f)
        return;

    const int W = getWidth(), H = getHeight();

    // The background fades with the text but stays at most 85% opaque.
    g.setColour (juce::Colour (0x1e293b).withAlpha (alpha * 0.85f));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) W, (float) H, 4.0f);

    if (shownIcon.isValid())
    {
        g.setOpacity (alpha);
        g.drawImage (shownIcon, juce::Rectangle<float> (6.0f, (float) (H - 16) / 2.0f, 16.0f, 16.0f),
                     juce::RectanglePlacement::stretchToFit);
    }
    else if (shownTitle.isNotEmpty())
    {
        g.setColour (juce::Colour (0xff94a3b8).withMultipliedAlpha (alpha));
        g.setFont (13.0f);
        g.drawText (shownTitle, 6, 0, juce::jmin (W, 26), H, juce::Justification::centred, true);
    }

    const int textX = juce::jmin (W, textColumnX());
    const int textW = juce::jmax (W - textX, 0);
    g.setColour (juce::Colour (0xffcbd5e1).withMultipliedAlpha (alpha));
    g.setFont (textFont());

    if (H <= oneLineHeight)
    {
        g.drawText (shownText, textX, 0, textW, H, juce::Justification::centredLeft, true);
        return;
    }

    // Several lines, centred as a block; the last one takes what is left.
    auto lines = wrappedLines (juce::jmax (1, textW - 8));
    // The number of lines that fit is (H - 9) / 13, and at least one. For example, H = 48 fits 3
    // lines.
    const int shown = juce::jmax (1, juce::jmin (lines.size(), (H - 9) / lineHeight));

    // Lines beyond that number are joined onto the last one shown. Its drawText call clips with an
    // ellipsis.
    for (int i = shown; i < lines.size(); ++i)
        lines.set (shown - 1, lines[shown - 1] + " " + lines[i]);

    // The block of lines is centred vertically within the bar.
    const int top = (H - shown * lineHeight) / 2;

    for (int i = 0; i < shown; ++i)
        g.drawText (lines[i], textX, top + i * lineHeight, textW, lineHeight, juce::Justification::centredLeft, true);
}
