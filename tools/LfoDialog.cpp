/*
 * Builds and lays out the LFO generator dialog and connects its controls to one regeneration path.
 * Each edit of the shape or depth canvas, the speed canvas or either slider ends in regenerate.
 * regenerate feeds the three canvases' points, the two slider values and the segment fields to the
 * free generateLfoPoints and passes the result to onPreview. Presets and imports replace the shape
 * canvas's points, and its setPoints fires onChange, so they regenerate too. File choosers and the
 * replace question use launchChooser and confirmReplace when those are set, and JUCE's FileChooser
 * and AlertWindow otherwise. The segment fields, bpm and noteLengthBeats are read on every
 * regenerate and label update, not captured at construction.
 */
#include "LfoDialog.h"

#include "LfoCurves.h"
#include "WaveformFile.h"
#include "ui/Fonts.h"

namespace
{
// Labels only display: with an empty border and no mouse interception, clicks on them fall through
// to the dialog underneath.
void setUpLabel (juce::Label& label, const juce::String& text, float height, juce::uint32 colour)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (getInterFont (height));
    label.setColour (juce::Label::textColourId, juce::Colour (colour));
    label.setBorderSize ({});
    label.setInterceptsMouseClicks (false, false);
}

// The slider only borrows the look and feel; the dialog's destructor detaches it again.
void setUpSlider (juce::Slider& slider, double min, double max, double step, double initial,
                  juce::LookAndFeel& look)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setLookAndFeel (&look);
    // The range first: a value set before it would be clamped to the default range.
    slider.setRange (min, max, step);
    // Delivered once the owner has installed its callbacks: the first preview.
    slider.setValue (initial, juce::sendNotificationAsync);
}
} // namespace

// The shape canvas spans -1..1 with linked endpoints, so one cycle starts and ends on the same
// value. The depth and speed canvases span 0..1 and start flat at 1.
LFODialog::LFODialog()
{
    shapeCanvas.minValue = -1.0;
    shapeCanvas.maxValue = 1.0;
    shapeCanvas.linkEndpoints = true;
    shapeCanvas.gridY = 4;
    shapeCanvas.colour = 0xff22c55e;

    depthCanvas.minValue = 0.0;
    depthCanvas.maxValue = 1.0;
    depthCanvas.colour = 0xff38bdf8;
    depthCanvas.points = flatLfoEnvelope();

    speedCanvas.minValue = 0.0;
    speedCanvas.maxValue = 1.0;
    speedCanvas.colour = 0xffa78bfa;
    speedCanvas.points = flatLfoEnvelope();

    for (auto* c : { &shapeCanvas, &depthCanvas, &speedCanvas })
    {
        c->gridX = 16;
        addAndMakeVisible (c);
    }

    // Shape and depth edits only regenerate; speed edits also refresh the speed label through
    // speedChanged.
    shapeCanvas.onChange = [this] { regenerate(); };
    depthCanvas.onChange = [this] { regenerate(); };
    speedCanvas.onChange = [this] { speedChanged(); };
    // While a speed point is dragged the label shows that point's value. mouseDrag calls onChange
    // first, then this, so both set the same text.
    speedCanvas.onPointDragged = [this] (int, double, double value) { updateSpeedLabel (value); };

    setUpLabel (shapeLabel, "Shape", 11.0f, 0xffffffff);
    setUpLabel (depthEnvLabel, "Depth Env", 11.0f, 0xff38bdf8);
    setUpLabel (speedLabel, "Speed", 11.0f, 0xffa78bfa);
    setUpLabel (speedValueLabel, {}, 10.0f, 0xffa78bfa);
    speedValueLabel.setJustificationType (juce::Justification::centredRight);
    setUpLabel (cyclesLabel, "Cycles", 12.0f, 0xffffffff);
    setUpLabel (depthLabel, "Depth (st)", 12.0f, 0xffffffff);

    for (auto* l : { &shapeLabel, &depthEnvLabel, &speedLabel, &speedValueLabel, &cyclesLabel, &depthLabel })
        addAndMakeVisible (l);

    // Button k stands for LfoPreset k, and each lambda captures its own k by value.
    for (int k = 0; k < 4; ++k)
    {
        presetButtons[k].setPoints (lfoPresetIcon (k));
        presetButtons[k].selected = k == selectedPreset;
        presetButtons[k].onClick = [this, k] { selectPreset (k); };
        addAndMakeVisible (presetButtons[k]);
    }

    // The glyphs 'U' and 'E' make WaveformIconButton draw an up or a down arrow instead of an icon
    // polyline.
    importButton.glyph = 'U';
    exportButton.glyph = 'E';
    importButton.onClick = [this] { openChooser (false); };
    exportButton.onClick = [this] { openChooser (true); };
    addAndMakeVisible (importButton);
    addAndMakeVisible (exportButton);

    // Cycles run 1..64 in whole steps and start at 4; depth runs 0..12 semitones in steps of 0.1
    // and starts at 2.
    setUpSlider (cyclesSlider, 1.0, 64.0, 1.0, 4.0, sliderLookAndFeel);
    setUpSlider (depthSlider, 0.0, 12.0, 0.1, 2.0, sliderLookAndFeel);
    cyclesSlider.onValueChange = [this] { speedChanged(); };
    depthSlider.onValueChange = [this]
    {
        // The shape canvas's horizontal grid follows the depth, so its divisions can be read in
        // semitones.
        shapeCanvas.gridY = lfoShapeGridY (depthSlider.getValue());
        shapeCanvas.repaint();
        regenerate();
    };
    addAndMakeVisible (cyclesSlider);
    addAndMakeVisible (depthSlider);

    applyButton.setText ("Apply");
    applyButton.colour = 0xff22c55e;
    // GlowButton draws a check mark for icon 1 and a cross for icon 2.
    applyButton.icon = 1;
    cancelButton.setText ("Cancel");
    cancelButton.colour = 0xffef4444;
    cancelButton.icon = 2;

    // The owner's handler may destroy this dialog: it runs from a copy, and
    // nothing of the dialog is touched once it returns.
    applyButton.onClick = [this] { if (auto handler = onApply) handler(); };
    cancelButton.onClick = [this] { if (auto handler = onCancel) handler(); };
    addAndMakeVisible (applyButton);
    addAndMakeVisible (cancelButton);

    // resized lays the children out at fixed coordinates that fit this size.
    setSize (340, 385);
}

// sliderLookAndFeel is declared after the sliders, so it is destroyed before them. Clearing their
// pointer here keeps them from holding a destroyed look and feel. The chooser is closed first.
LFODialog::~LFODialog()
{
    chooser.reset();
    cyclesSlider.setLookAndFeel (nullptr);
    depthSlider.setLookAndFeel (nullptr);
}

// Binds the member overload to the canvases' current points; the free function does the work.
PointList LFODialog::generateLfoPoints (int cycles, double depth, double startTime, double startValue,
                                        double endTime, double endValue) const
{
    return ::generateLfoPoints (shapeCanvas.points, speedCanvas.points, depthCanvas.points, cycles, depth,
                                startTime, startValue, endTime, endValue);
}

void LFODialog::regenerate()
{
    // The cycles value is truncated to an int; the slider's step of 1 keeps it whole. Without an
    // onPreview handler the points are simply dropped.
    auto points = generateLfoPoints ((int) cyclesSlider.getValue(), depthSlider.getValue(),
                                     segStartTime, segStartValue, segEndTime, segEndValue);
    if (onPreview)
        onPreview (std::move (points));
}

void LFODialog::updateSpeedLabel (double speed)
{
    speedValueLabel.setText (lfoSpeedLabelText (speed, cyclesSlider.getValue(), segStartTime, segEndTime,
                                                noteLengthBeats, bpm),
                             juce::dontSendNotification);
}

void LFODialog::speedChanged()
{
    // The label shows the selected speed point's value, or 1.0, the flat envelope's level, when no
    // valid point is selected.
    const int i = speedCanvas.selectedIndex;
    const bool selected = i >= 0 && i < (int) speedCanvas.points.size();
    updateSpeedLabel (selected ? speedCanvas.points[(size_t) i].pitchOffset : 1.0);
    regenerate();
}

void LFODialog::selectPreset (int preset)
{
    // setPoints fires the canvas's onChange, which regenerates the preview, so no explicit
    // regenerate is needed here.
    shapeCanvas.setPoints (lfoPresetShape (preset));
    selectedPreset = preset;

    for (int k = 0; k < 4; ++k)
    {
        presetButtons[k].selected = k == preset;
        presetButtons[k].repaint();
    }
    repaint();
}

//==============================================================================
void LFODialog::importWaveform (const juce::File& chosen)
{
    // An empty File is what a cancelled chooser returns.
    if (chosen == juce::File())
        return;

    // An unreadable file leaves the shape and the preset selection as they were.
    const auto points = readWaveformFile (chosen);
    if (! points.has_value())
        return;

    shapeCanvas.setPoints (*points);
    // -1 matches no button, so every preset button is shown unselected.
    selectedPreset = -1;

    for (auto& b : presetButtons)
    {
        b.selected = false;
        b.repaint();
    }
    repaint();
    regenerate();
}

void LFODialog::exportWaveform (const juce::File& chosen)
{
    if (chosen == juce::File())
        return;

    const auto file = withWaveformExtension (chosen);
    // A snapshot of the points: later edits do not change what a pending replace answer writes.
    const auto points = shapeCanvas.points;

    // The chooser asked about the name the user typed; a different existing
    // file behind the forced extension gets its own question.
    if (file != chosen && file.exists())
    {
        // The answer captures the file and the points by value, so it still works if the dialog is
        // gone before the question is answered.
        auto answer = [file, points] (bool replace)
        {
            if (replace)
                writeWaveformFile (file, points);
        };

        if (confirmReplace)
        {
            confirmReplace (file, std::move (answer));
        }
        else
        {
            // In showOkCancelBox, result 1 is the first button, "Replace"; Cancel and closing the
            // box give 0.
            juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Export Waveform",
                                                "\"" + file.getFileName() + "\" already exists. Replace it?",
                                                "Replace", "Cancel", this,
                                                juce::ModalCallbackFunction::create ([answer] (int result) { answer (result == 1); }));
        }
        return;
    }

    writeWaveformFile (file, points); // failures leave the old file whole and say nothing
}

std::function<void (const juce::File&)> LFODialog::chooserResultHandler (bool forExport)
{
    // The SafePointer becomes null when the dialog is deleted, so a late result from a chooser is
    // ignored.
    return [safe = juce::Component::SafePointer<LFODialog> (this), forExport] (const juce::File& result)
    {
        auto* dialog = safe.getComponent();
        if (dialog == nullptr)
            return;

        if (forExport)
            dialog->exportWaveform (result);
        else
            dialog->importWaveform (result);
    };
}

void LFODialog::openChooser (bool forExport)
{
    auto done = chooserResultHandler (forExport);
    // The folder is only used by the real chooser, but it is looked up either way.
    const auto folder = lfoPresetsFolder();

    if (launchChooser)
    {
        launchChooser (forExport, std::move (done));
        return;
    }

    // A new chooser replaces (closes) one still open.
    chooser = std::make_unique<juce::FileChooser> (forExport ? "Export Waveform" : "Import Waveform", folder, "*.qvwav");
    // The overwrite warning covers the name as typed. A different file produced by the forced
    // extension is checked in exportWaveform.
    const int flags = forExport ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                                : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    chooser->launchAsync (flags, [done] (const juce::FileChooser& fc) { done (fc.getResult()); });
}

//==============================================================================
void LFODialog::resized()
{
    const int w = getWidth();
    // c is the width of each of the six buttons: 50 px on the left, 8 px on the right and five
    // 3-px gaps take 73 px. At width 340, c = 267 / 6 = 44, and the last button spans x 285..329.
    const int c = (w - 73) / 6;

    shapeLabel.setBounds (8, 40, 40, 22);
    for (int i = 0; i < 6; ++i)
    {
        auto& b = i < 4 ? presetButtons[i] : (i == 4 ? importButton : exportButton);
        b.setBounds (50 + i * (c + 3), 40, c, 22);
    }
    shapeCanvas.setBounds (8, 65, w - 16, 75);
    cyclesLabel.setBounds (8, 150, 65, 22);
    cyclesSlider.setBounds (73, 150, w - 81, 22);
    speedLabel.setBounds (8, 175, 45, 14);
    speedValueLabel.setBounds (53, 175, w - 63, 14);
    speedCanvas.setBounds (8, 190, w - 16, 45);
    depthLabel.setBounds (8, 245, 65, 22);
    depthSlider.setBounds (73, 245, w - 81, 22);
    depthEnvLabel.setBounds (8, 270, 65, 14);
    depthCanvas.setBounds (8, 285, w - 16, 45);
    applyButton.setBounds (w - 192, 340, 90, 28);
    cancelButton.setBounds (w - 94, 340, 90, 28);
    // The separators sit in the gaps between the shape, speed and depth sections and the buttons.
    // paint draws them, and the values match the field's initial values.
    separatorY[0] = 144;
    separatorY[1] = 239;
    separatorY[2] = 334;
}

void LFODialog::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const auto bounds = getLocalBounds().toFloat();

    // The background is translucent (alpha 0xe0) under a 1-px outline inset by half a pixel, so
    // the stroke stays crisp.
    g.setColour (juce::Colour (0xe00f172a));
    g.fillRoundedRectangle (bounds, 8.0f);
    g.setColour (juce::Colour (0xff334155));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 8.0f, 1.0f);

    g.setColour (juce::Colours::white);
    g.setFont (getInterBoldFont (14.0f));
    g.drawText ("LFO Generator", juce::Rectangle<float> (10.0f, 6.0f, w - 20.0f, 20.0f), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0x40ffffff));
    // Six small squares in two rows near the top right serve as a grip mark.
    for (const float x : { w - 30.0f, w - 22.0f, w - 14.0f })
        for (const float y : { 8.0f, 14.0f })
            g.fillRect (x, y, 3.0f, 3.0f);

    g.setColour (juce::Colour (0xff4ade80));
    g.setFont (getInterFont (10.0f));
    // The hint line lies inside the 38-px strip that titleDrag is built with, so pressing on it
    // also drags the dialog.
    g.drawText ("Click: add  |  Right: del  |  Mid: bezier  |  Shift: snap",
                juce::Rectangle<float> (10.0f, 24.0f, w - 20.0f, 14.0f), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0x3322c55e));
    for (const int y : separatorY)
    {
        g.fillRect (8.0f, (float) y, w - 16.0f, 1.0f);
        g.fillRect (8.0f, (float) y + 2.0f, w - 16.0f, 1.0f);
    }
}

// All mouse presses on the dialog's own area go to titleDrag; children that intercept clicks never
// reach here.
void LFODialog::mouseDown (const juce::MouseEvent& e) { titleDrag.mouseDown (*this, e); }
void LFODialog::mouseDrag (const juce::MouseEvent& e) { titleDrag.mouseDrag (*this, e); }
void LFODialog::mouseUp (const juce::MouseEvent&) { titleDrag.mouseUp(); }
