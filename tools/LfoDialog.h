#pragma once

// The LFO generator: the shape of one cycle, its count and depth, and speed
// and depth envelopes along a segment of a note's pitch curve. A child of the
// roll; every change hands a freshly generated point list to onPreview.
#include "LfoCurves.h"
#include "LfoWidgets.h"
#include "ToolDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class LFODialog : public juce::Component
{
public:
    LFODialog();
    ~LFODialog() override;

    std::function<void (PointList)> onPreview;
    // Apply and Cancel may destroy the dialog: nothing of it is used after they return.
    std::function<void()> onApply, onCancel;

    WaveformCanvas shapeCanvas, depthCanvas, speedCanvas;
    juce::Label shapeLabel, depthEnvLabel, speedLabel, speedValueLabel;
    WaveformIconButton presetButtons[4];
    WaveformIconButton importButton, exportButton;
    juce::Label cyclesLabel;
    juce::Slider cyclesSlider;
    juce::Label depthLabel;
    juce::Slider depthSlider;
    PitchPointSliderLookAndFeel sliderLookAndFeel;
    GlowButton applyButton, cancelButton;
    int separatorY[3] = { 144, 239, 334 };
    int selectedPreset = lfoSine; // -1 after an import

    double segStartTime = 0.0, segStartValue = 0.0, segEndTime = 1.0, segEndValue = 0.0;
    double bpm = 120.0, noteLengthBeats = 4.0;

    // Its title strip holds the hint line too.
    TitleStripDrag titleDrag { 38 };

    PointList generateLfoPoints (int cycles, double depth, double startTime, double startValue,
                                 double endTime, double endValue) const;
    void regenerate();
    void updateSpeedLabel (double speed);

    void selectPreset (int preset);
    void selectSinePreset() { selectPreset (0); }
    void selectTrianglePreset() { selectPreset (1); }
    void selectRampPreset() { selectPreset (2); }
    void selectSquarePreset() { selectPreset (3); }

    // The choosers' results. Export forces the ".qvwav" extension; when that
    // names another file that already exists, it asks before replacing it.
    void exportWaveform (const juce::File& chosen);
    void importWaveform (const juce::File& chosen);

    // What the import and export buttons do with a chosen file. Safe to call
    // after the dialog is gone: the result is then dropped.
    std::function<void (const juce::File&)> chooserResultHandler (bool forExport);

    // Stand-ins for the file choosers and the replace question (tests answer
    // them directly); unset, the real ones open.
    std::function<void (bool forExport, std::function<void (const juce::File&)> done)> launchChooser;
    std::function<void (const juce::File& existing, std::function<void (bool replace)> answer)> confirmReplace;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void openChooser (bool forExport);
    void speedChanged();

    // The open import or export chooser: the dialog owns it and closes it when
    // it goes, so no chooser outlives the plug-in that opened it.
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LFODialog)
};
