#pragma once

// Generated audio files for the audio-scan tests and benchmarks.
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <memory>

namespace scantest
{
// Writes a 32-bit float WAV file (exact sample values) of numSamples frames.
inline bool writeWav (const juce::File& file, double sampleRate, int channels, int numSamples,
                      const std::function<float (int channel, int index)>& sample)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, 32, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now

    constexpr int chunk = 8192;
    juce::AudioBuffer<float> buffer (channels, chunk);

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = juce::jmin (chunk, numSamples - start);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, sample (ch, start + i));

        if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
            return false;
    }

    return true;
}

inline float sineAt (double frequency, double sampleRate, int index)
{
    return (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * index / sampleRate);
}
} // namespace scantest
