#pragma once

#include "ToolDialog.h"
#include "core/NoteData.h"

#include <functional>
#include <vector>

// The arpeggiator's panel over the roll: rate and gate knobs, note type and
// pattern buttons. It only generates; the roll owns it and edits the store
// through the three callbacks.
class ArpDialog : public ToolDialog
{
public:
    ArpDialog();

    std::function<void (std::vector<NoteData>)> onPreview;

    std::vector<NoteData> sourceNotes;

    juce::Slider rateSlider, gateSlider;
    juce::Label rateLabel, gateLabel, rateValueLabel, gateValueLabel, typeLabel, patternLabel;
    juce::TextButton typeButtons[3], patternButtons[4];

    int noteType = 0;
    int pattern = 0;
    int seed = 42;

    // The notes for the controls as they stand (what updatePreview hands on).
    std::vector<NoteData> generate() const;
    void updatePreview();
    void setNoteType (int index);
    void setPattern (int index);

    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArpDialog)
};
