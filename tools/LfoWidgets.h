#pragma once

// The small widgets of the LFO dialog: a curve editor with bezier handles, a
// raised push button, a square icon button and the look of its sliders. They
// draw with fixed colours (no theme).
#include "core/NoteData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// Edits a curve of points (time 0..1, pitchOffset as the value) over a grid.
// Left: add, select and drag points and handles; right: delete an inner
// point; middle: pull out or remove a point's handles; Shift snaps or locks
// an axis, Alt breaks the handles apart.
class WaveformCanvas : public juce::Component
{
public:
    WaveformCanvas();

    std::function<void()> onChange;
    std::function<void (int index, double time, double value)> onPointDragged;

    double minValue = -1.0, maxValue = 1.0;
    juce::uint32 colour = 0xff22c55e;
    bool linkEndpoints = false;
    int gridX = 16, gridY = 16;

    PointList points;
    int selectedIndex = -1;
    bool dragging = false;
    int dragTarget = 0; // 0 the point, 1 its out-handle, -1 its in-handle
    bool middlePress = false;
    bool handleMoved = false;
    float pressX = 0.0f, pressY = 0.0f;
    bool axisLocked = false;
    bool lockToX = true;

    // Taken as given (not sorted); clears the selection.
    void setPoints (PointList newPoints);

    // Where a curve position is drawn and back: the value range fills the
    // middle 90 % of the height.
    juce::Point<float> toScreen (double time, double value) const;
    double valueAtY (float y) const;
    juce::Point<float> handlePosition (const PitchPoint& p, bool inHandle) const;

    // The time of pixel column i of a canvas w pixels wide: columns run from
    // 0 to 1 inclusive; a one-column canvas samples 0.
    static double columnTime (int i, int w) noexcept;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    bool isValidIndex (int i) const noexcept { return i >= 0 && i < (int) points.size(); }
    void changed();
    void dragHandleTo (const juce::MouseEvent&);
    void dragPointTo (const juce::MouseEvent&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformCanvas)
};

// A release inside the button clicks it. The click handler may delete the
// button: nothing of it is used after onClick returns.
class ClickOnReleaseButton : public juce::Component
{
public:
    std::function<void()> onClick;

    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void mouseDown (const juce::MouseEvent&) override { repaint(); }
    void mouseUp (const juce::MouseEvent&) override;
};

// A rounded push button with a raised look, a caption and a tick or cross.
class GlowButton : public ClickOnReleaseButton
{
public:
    juce::String text;
    juce::uint32 colour = 0xff22c55e;
    int icon = 0; // 0 none, 1 tick, 2 cross

    void setText (const juce::String& newText);
    void paint (juce::Graphics&) override;
};

// A square button showing a tiny waveform, or an up ('U') or down ('E') arrow.
class WaveformIconButton : public ClickOnReleaseButton
{
public:
    bool selected = false;
    std::vector<juce::Point<float>> iconPoints; // x 0..1, y -1..1
    char glyph = 0;

    void setPoints (std::vector<juce::Point<float>> newPoints);
    void paint (juce::Graphics&) override;
};

// The dialog's horizontal sliders: a thin track and a round green thumb.
class PitchPointSliderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
};
