/*
 * A dialog for choosing a root and a scale for just-intonation tuning, with a read-only preview of
 * the result on the given notes. setNotes stores the notes, picks the root and scale from them,
 * and fills the detected-key label. Any later combo change rebuilds the preview from the stored
 * notes and the current root and scale. The Apply and Cancel buttons come from ToolDialog; this
 * class only places them.
 */
#include "TuneDialog.h"

#include "Tuning.h"

TuneDialog::TuneDialog()
    : ToolDialog ("Just Intonation Tuning", "Apply Tuning")
{
    for (auto* label : { &rootLabel, &scaleLabel })
    {
        label->setFont (juce::Font (11.0f));
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        // Clicks on the labels fall through to the component beneath.
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (label);
    }

    rootLabel.setText ("Root", juce::dontSendNotification);
    scaleLabel.setText ("Scale", juce::dontSendNotification);

    detectedLabel.setFont (juce::Font (10.0f));
    detectedLabel.setColour (juce::Label::textColourId, juce::Colour (toolDialogColours::valueText));
    detectedLabel.setJustificationType (juce::Justification::centredLeft);
    detectedLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (detectedLabel);

    for (int i = 0; i < 12; ++i)
        rootCombo.addItem (pitchClassName (i), i + 1);

    scaleCombo.addItem ("Just Major", 1);
    scaleCombo.addItem ("Just Minor", 2);
    scaleCombo.addItem ("Pythagorean", 3);
    rootCombo.onChange = [this] { refreshPreview(); };
    scaleCombo.onChange = [this] { refreshPreview(); };
    addAndMakeVisible (rootCombo);
    addAndMakeVisible (scaleCombo);

    previewEditor.setMultiLine (true, true);
    previewEditor.setReadOnly (true);
    previewEditor.setScrollbarsShown (true);
    previewEditor.setFont (juce::Font (10.0f));
    previewEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff1e293b));
    previewEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    previewEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (toolDialogColours::outline));
    addAndMakeVisible (previewEditor);
}

void TuneDialog::setNotes (std::vector<NoteData> newNotes)
{
    notes = notesForTuningPreview (std::move (newNotes));
    const int root = detectTuningRoot (notes);
    // Both combos are set without notification, so refreshPreview runs once, after both hold their
    // new values.
    rootCombo.setSelectedId (root + 1, juce::dontSendNotification);
    // Id 2 is "Just Minor" and id 1 is "Just Major".
    scaleCombo.setSelectedId (isMinorKey (notes, root) ? 2 : 1, juce::dontSendNotification);
    detectedLabel.setText (detectedKeyText (notes), juce::dontSendNotification);
    refreshPreview();
}

int TuneDialog::getRoot() const
{
    // With nothing selected the id is 0, which gives -1, clamped to the first item, 0.
    return juce::jlimit (0, 11, rootCombo.getSelectedId() - 1);
}

int TuneDialog::getScale() const
{
    return tuningScaleForComboId (scaleCombo.getSelectedId());
}

void TuneDialog::refreshPreview()
{
    // false sets the text without sending a change message.
    previewEditor.setText (tuningPreviewText (notes, getRoot(), getScale()), false);
}

void TuneDialog::resized()
{
    const int W = getWidth(), H = getHeight();
    rootLabel.setBounds (10, 30, 50, 24);
    rootCombo.setBounds (64, 30, 90, 24);
    detectedLabel.setBounds (160, 30, 140, 24);
    scaleLabel.setBounds (10, 60, 50, 24);
    scaleCombo.setBounds (64, 60, 140, 24);
    // The preview spans from below the scale row (y 92) to 44 px above the bottom, which leaves
    // room for the 28 px buttons at H - 38. Apply ends at W - 118, 8 px before Cancel, which ends
    // 10 px from the right edge.
    previewEditor.setBounds (10, 92, W - 20, H - 136);
    applyButton.setBounds (W - 218, H - 38, 100, 28);
    cancelButton.setBounds (W - 110, H - 38, 100, 28);
}
