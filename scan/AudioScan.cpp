#include "scan/AudioScan.h"

#include <cmath>
#include <limits>

namespace
{
// Reading goes in chunks so a cancel (a new scan, the plug-in closing) is seen
// within one chunk instead of after the whole file.
constexpr int readChunk = 1 << 16;
// Bounds the chunk buffer for files that claim absurd channel counts.
constexpr int maxChunkFloats = 1 << 22;

int analysisThreads()
{
    return (int) juce::jlimit (1u, 8u, std::thread::hardware_concurrency());
}
} // namespace

AudioScan::AudioScan()
{
    window = scan::getTables().window;
    noteFrequency = scan::getTables().noteFrequency;
}

AudioScan::~AudioScan()
{
    cancelRequested.store (true);

    if (worker.joinable())
        worker.join();
}

void AudioScan::startAnalysis (const juce::String& path, double bpmToUse, double offset)
{
    // One worker at a time: the old one stops at its next check and is joined,
    // so nothing of it can land after the new one has started.
    if (worker.joinable())
    {
        cancelRequested.store (true);
        worker.join();
    }

    const auto generation = currentGeneration.fetch_add (1) + 1;
    bpm.store (bpmToUse > 0.0 && std::isfinite (bpmToUse) ? bpmToUse : 120.0);
    offsetBeats.store (std::isfinite (offset) ? offset : 0.0);
    cancelRequested.store (false);
    progress.store (0.01f);
    analysing.store (true);

    try
    {
        worker = std::thread ([this, path, b = bpm.load(), o = offsetBeats.load(), generation]
        {
            try
            {
                runAnalysis (path, b, o, generation);
            }
            catch (...)
            {
                // Nothing of a failed analysis is kept.
            }

            if (! isStale (generation))
                analysing.store (false);
        });
    }
    catch (...)
    {
        analysing.store (false);
        progress.store (0.0f);
    }
}

void AudioScan::requestCancel()
{
    if (analysing.load())
        cancelRequested.store (true);
}

bool AudioScan::hasScanData()
{
    const std::lock_guard<std::mutex> lock (framesMutex);
    return frames != nullptr && ! frames->empty();
}

AudioScan::FrameList AudioScan::getFramesCopy()
{
    const auto shared = getFrames();
    return shared != nullptr ? *shared : FrameList();
}

std::shared_ptr<const AudioScan::FrameList> AudioScan::getFrames()
{
    const std::lock_guard<std::mutex> lock (framesMutex);
    return frames;
}

void AudioScan::clearScan()
{
    // The old data is freed after the locks are let go.
    std::shared_ptr<const FrameList> oldFrames;
    std::shared_ptr<const std::vector<float>> oldSamples;

    {
        const std::lock_guard<std::mutex> lock (framesMutex);
        oldFrames.swap (frames);
    }

    {
        const std::lock_guard<std::mutex> lock (samplesMutex);
        oldSamples.swap (samples);
        sampleCount.store (0);
    }
}

void AudioScan::setFrames (FrameList newFrames)
{
    std::shared_ptr<const FrameList> replacement = std::make_shared<FrameList> (std::move (newFrames));
    const std::lock_guard<std::mutex> lock (framesMutex);
    frames.swap (replacement);
}

// audio thread
void AudioScan::mixIntoOutput (juce::AudioBuffer<float>& buffer, double startBeat, double beatsPerSample) noexcept
{
    if (! audioEnabled.load() || sampleCount.load() <= 0)
        return;

    std::unique_lock<std::mutex> lock (samplesMutex, std::try_to_lock);

    if (! lock.owns_lock() || samples == nullptr || samples->empty())
        return;

    scan::mixSamples (buffer, samples->data(), (int) samples->size(), fileSampleRate, startBeat, beatsPerSample,
                      bpm.load(), offsetBeats.load(), audioGain.load());
}

void AudioScan::waitForWorker()
{
    if (worker.joinable())
        worker.join();
}

bool AudioScan::readMono (juce::AudioFormatReader& reader, std::vector<float>& mono)
{
    const int channels = (int) reader.numChannels;
    const int total = (int) mono.size();
    const int chunk = juce::jmax (1, juce::jmin (readChunk, maxChunkFloats / juce::jmax (1, channels)));
    juce::AudioBuffer<float> buffer (channels, chunk);

    for (int start = 0; start < total; start += chunk)
    {
        if (cancelRequested.load())
            return false;

        const int length = juce::jmin (chunk, total - start);

        if (! reader.read (&buffer, 0, length, (juce::int64) start, true, true))
            buffer.clear (0, length);

        for (int i = 0; i < length; ++i)
        {
            float sum = 0.0f;

            for (int ch = 0; ch < channels; ++ch)
                sum += buffer.getReadPointer (ch)[i];

            mono[(size_t) (start + i)] = sum / (float) channels;
        }
    }

    return true;
}

// The worker thread.
void AudioScan::runAnalysis (const juce::String& path, double bpmToUse, double offset, juce::uint64 generation)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path)));

    if (reader == nullptr)
    {
        progress.store (0.0f);
        return;
    }

    const auto length = reader->lengthInSamples;
    const double rate = reader->sampleRate;

    // Sample counts are ints from here on; longer files are refused as unreadable.
    if (length < 1 || length > std::numeric_limits<int>::max() || ! (rate > 0.0) || reader->numChannels < 1)
    {
        progress.store (0.0f);
        return;
    }

    if (cancelRequested.load())
        return;

    const int numSamples = (int) length;
    auto mono = std::make_shared<std::vector<float>> ((size_t) numSamples);

    if (! readMono (*reader, *mono))
        return;

    progress.store (0.1f);
    reader.reset();
    progress.store (0.15f);

    if (cancelRequested.load())
        return;

    // The play-along takes the new audio at once by a pointer swap under the
    // lock; the old audio is freed after it. The worker keeps its own reference,
    // so a clearScan meanwhile does not pull the audio from under the analysis.
    {
        std::shared_ptr<const std::vector<float>> oldSamples = mono;

        const std::lock_guard<std::mutex> lock (samplesMutex);

        if (isStale (generation))
            return;

        samples.swap (oldSamples);
        sampleCount.store (numSamples);
        fileSampleRate = rate;
    }

    const int expected = juce::jmax (1, (numSamples - scan::frameSize) / scan::hopSize + 1);
    scan::AnalysisControl control;
    control.cancel = &cancelRequested;
    control.threads = analysisThreads();
    control.onProgress = [this, expected] (int done)
    {
        progress.store ((float) done / (float) expected * 0.8f + 0.15f);
    };

    auto newFrames = std::make_shared<FrameList>();

    if (! scan::analyseAll (mono->data(), numSamples, rate, bpmToUse, offset, *newFrames, control))
        return;

    if (cancelRequested.load())
        return;

    std::shared_ptr<const FrameList> oldFrames = std::move (newFrames);

    {
        const std::lock_guard<std::mutex> lock (framesMutex);

        if (isStale (generation))
            return;

        frames.swap (oldFrames);
    }

    progress.store (1.0f);
}
