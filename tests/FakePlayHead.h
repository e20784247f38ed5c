/*
 * A host transport whose fields the tests set directly; getPosition reports them, with no position
 * when hasPosition is false, and derives the sample time from ppq at a fixed tempo.
 */
#pragma once

// A host transport the tests and benchmarks move by hand.
#include <juce_audio_basics/juce_audio_basics.h>

struct FakePlayHead : juce::AudioPlayHead
{
    double ppq = 0.0;
    double bpm = 120.0;
    bool playing = false;
    bool hasPosition = true;
    double sampleRate = 48000.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};

        PositionInfo info;
        info.setPpqPosition (ppq);
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        // For example, ppq 4 at 120 bpm is 2 seconds, which is 96000 samples at 48000 Hz.
        info.setTimeInSamples ((juce::int64) (ppq * 60.0 / bpm * sampleRate));
        return info;
    }
};
