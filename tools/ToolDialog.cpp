/*
 * Shared drawing and behaviour of the tool dialogs: frame painting, title-strip dragging, button
 * styling, and the ToolDialog base that wires up Apply and Cancel. ToolDialog forwards its mouse
 * events to its TitleStripDrag member. That member must see mouseDown before mouseDrag to start a
 * move, and mouseUp ends it.
 */
#include "ToolDialog.h"

#include "ui/Fonts.h"

void paintToolDialogFrame (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& title)
{
    const auto area = bounds.toFloat();
    g.setColour (juce::Colour (toolDialogColours::background));
    g.fillRoundedRectangle (area, 8.0f);

    // The half-pixel inset puts the 1 px stroke on pixel centres inside the filled body. jmax
    // keeps the size non-negative for bounds under 1 px.
    const auto inset = juce::Rectangle<float> (area.getX() + 0.5f, area.getY() + 0.5f,
                                               juce::jmax (0.0f, area.getWidth() - 1.0f),
                                               juce::jmax (0.0f, area.getHeight() - 1.0f));
    g.setColour (juce::Colour (toolDialogColours::outline));
    g.drawRoundedRectangle (inset, 8.0f, 1.0f);

    g.setColour (juce::Colours::white);
    g.setFont (getInterBoldFont (14.0f));
    // The final true adds an ellipsis when the title is wider than its area.
    g.drawText (title, juce::Rectangle<int> (10, 6, bounds.getWidth() - 20, 20), juce::Justification::centredLeft, true);
}

void TitleStripDrag::mouseDown (juce::Component& dialog, const juce::MouseEvent& e)
{
    // Presses that reach the dialog from its children carry another eventComponent, so only
    // presses on the dialog's own surface above stripHeight (28 by default) start a drag.
    active = e.eventComponent == &dialog && e.getPosition().y < stripHeight;

    if (active)
        dragger.startDraggingComponent (&dialog, e);
}

void TitleStripDrag::mouseDrag (juce::Component& dialog, const juce::MouseEvent& e)
{
    // With no constrainer set, the dialog moves without limits.
    if (active)
        dragger.dragComponent (&dialog, e, bounds);
}

void styleToolButton (juce::TextButton& button, juce::uint32 colour)
{
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (colour));
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}

ToolDialog::ToolDialog (juce::String titleText, juce::String applyText)
    : title (std::move (titleText))
{
    applyButton.setButtonText (applyText);
    cancelButton.setButtonText ("Cancel");
    styleToolButton (applyButton, toolDialogColours::green);
    styleToolButton (cancelButton, toolDialogColours::red);
    // callDetached runs a copy of the callback, so onApply may destroy this dialog while it runs.
    applyButton.onClick = [this] { callDetached (onApply); };
    cancelButton.onClick = [this] { callDetached (onCancel); };
    addAndMakeVisible (applyButton);
    addAndMakeVisible (cancelButton);
}

void ToolDialog::paint (juce::Graphics& g) { paintToolDialogFrame (g, getLocalBounds(), title); }
void ToolDialog::mouseDown (const juce::MouseEvent& e) { titleDrag.mouseDown (*this, e); }
void ToolDialog::mouseDrag (const juce::MouseEvent& e) { titleDrag.mouseDrag (*this, e); }
void ToolDialog::mouseUp (const juce::MouseEvent&) { titleDrag.mouseUp(); }
