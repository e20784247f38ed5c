#pragma once

#include "core/NoteData.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Curves of the LFO tools: PitchPoint lists in time order, pitchOffset used as
// the value; handle x offsets in units of the curve's time, y in its values.

// The curve's value at x: held flat before the first and after the last
// point, linear or bezier in between; 0 for an empty curve.
double evaluateCurve (const PointList& curve, double x) noexcept;

// One cycle of each preset shape; the sine is drawn with bezier handles.
enum LfoPreset : int
{
    lfoSine = 0,
    lfoTriangle = 1,
    lfoRamp = 2,
    lfoSquare = 3
};

PointList makeSineShape();
// The preset's shape (the sine for an unknown index).
PointList lfoPresetShape (int preset);
// The polyline of a preset button's icon: x 0..1, y -1..1.
std::vector<juce::Point<float>> lfoPresetIcon (int preset);
// The flat envelope the speed and depth canvases start from: (0, 1), (1, 1).
PointList flatLfoEnvelope();

// The wobble between two pitch points of a note (times as fractions of the
// note, values in semitones): `cycles` copies of the shape, `depth` semitones
// deep, spaced by the speed curve and scaled by the depth curve, on top of
// the straight line from (startTime, startValue) to (endTime, endValue).
// Empty when there is nothing to generate.
PointList generateLfoPoints (const PointList& shape, const PointList& speedCurve,
                             const PointList& depthCurve, int cycles, double depth,
                             double startTime, double startValue, double endTime, double endValue);

// The speed label: "2.00 Hz  (1.00 cy/beat)", or "0 Hz" for a stopped speed.
juce::String lfoSpeedLabelText (double speed, double cycles, double startTime, double endTime,
                                double noteLengthBeats, double bpm);

// Horizontal grid divisions of the shape canvas for a depth in semitones.
int lfoShapeGridY (double depth) noexcept;

// The note's curve with a generated wobble between its points a and b (times
// ta and tb): the saved points up to a and from b on, the generated points
// strictly inside the segment in between. The two end points take the outer
// handles of the wobble. The saved list unchanged for invalid indices.
PointList spliceLfoPoints (const PointList& saved, const PointList& generated,
                           int a, int b, double ta, double tb);
