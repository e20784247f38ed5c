#pragma once

// Generated audio files for the audio-scan tests and benchmarks.
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace scantest
{
// Writes a WAV file of numSamples frames: 32-bit float by default (exact
// sample values), or integer samples of 8, 16 or 24 bits.
inline bool writeWav (const juce::File& file, double sampleRate, int channels, int numSamples,
                      const std::function<float (int channel, int index)>& sample, int bitsPerSample = 32)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels, bitsPerSample, {}, 0));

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

// A WAV whose data chunk header claims claimedBytes while the file holds only
// the realFrames written (a truncated or hostile file). False when the chunk
// is not found.
inline bool writeLyingWav (const juce::File& file, double sampleRate, int channels, int bitsPerSample, int realFrames,
                           juce::uint32 claimedBytes, const std::function<float (int channel, int index)>& sample)
{
    if (! writeWav (file, sampleRate, channels, realFrames, sample, bitsPerSample))
        return false;

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return false;

    auto* data = static_cast<char*> (bytes.getData());

    for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
    {
        if (std::memcmp (data + i, "data", 4) == 0)
        {
            // The little-endian chunk size follows the name.
            const juce::uint32 size = juce::ByteOrder::swapIfBigEndian (claimedBytes);
            std::memcpy (data + i + 4, &size, 4);
            return file.replaceWithData (bytes.getData(), bytes.getSize());
        }
    }

    return false;
}

inline float sineAt (double frequency, double sampleRate, int index)
{
    return (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * index / sampleRate);
}
} // namespace scantest
