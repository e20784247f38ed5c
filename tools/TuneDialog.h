#pragma once

#include "ToolDialog.h"
#include "core/NoteData.h"

#include <functional>
#include <vector>

// The just-intonation panel over the roll: root and scale (detected from the
// notes at first) and a text preview of each note's correction. The store is
// untouched until the roll's Apply.
class TuneDialog : public ToolDialog
{
public:
    TuneDialog();

    std::vector<NoteData> notes; // highest first

    juce::Label rootLabel, scaleLabel, detectedLabel;
    juce::ComboBox rootCombo, scaleCombo;
    juce::TextEditor previewEditor;

    void setNotes (std::vector<NoteData> newNotes);
    void refreshPreview();

    int getRoot() const;  // 0 (C) .. 11 (B)
    int getScale() const; // a TuningScale

    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TuneDialog)
};
