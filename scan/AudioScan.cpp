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
// A compressed file's length is reserved up front only up to this many frames
// per byte of the file; beyond that the buffer grows as the samples arrive.
constexpr juce::int64 framesPerCompressedByte = 8;
// About 24 s at 44.1 kHz.
constexpr int maxSilentChunksAtEnd = 16;

int analysisThreads()
{
    return (int) juce::jlimit (1u, 8u, std::thread::hardware_concurrency());
}

// Frames the file really holds when its format stores every frame in the same
// bytes (its header may claim any number): what a map of the whole file
// reaches. -1 for formats that compress, which cannot be measured so.
juce::int64 framesInUncompressedFile (juce::AudioFormatManager& formats, const juce::AudioFormatReader& reader,
                                      const juce::File& file)
{
    for (auto* format : formats)
    {
        if (format->getFormatName() != reader.getFormatName())
            continue;

        std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format->createMemoryMappedReader (file));

        if (mapped == nullptr)
            return -1;

        return mapped->mapEntireFile() ? mapped->getMappedSection().getEnd() : 0;
    }

    return -1;
}

// A sample as the play-along and the analysis may use it: finite, within +-1.
float safeSample (float x) noexcept
{
    return std::isfinite (x) ? juce::jlimit (-1.0f, 1.0f, x) : 0.0f;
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
                // Nothing of a failed analysis is kept, and the progress says it failed.
                if (! isStale (generation))
                    progress.store (0.0f);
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

AudioScan::ReadResult AudioScan::readMono (juce::AudioFormatReader& reader, juce::int64 length, bool compressed,
                                           std::vector<float>& mono)
{
    const int channels = (int) reader.numChannels;
    const int chunk = juce::jmax (1, juce::jmin (readChunk, maxChunkFloats / juce::jmax (1, channels)));
    juce::AudioBuffer<float> buffer (channels, chunk);
    // Where the run of silent chunks read after the end of the file began.
    size_t silentRunStart = 0;
    int silentRun = 0;

    for (juce::int64 start = 0; start < length; start += chunk)
    {
        if (cancelRequested.load())
            return ReadResult::cancelled;

        const int count = (int) juce::jmin ((juce::int64) chunk, length - start);

        if (! reader.read (&buffer, 0, count, start, true, true))
            return ReadResult::failed;

        const size_t first = mono.size();
        mono.resize (first + (size_t) count);
        bool silent = true;

        for (int i = 0; i < count; ++i)
        {
            float sum = 0.0f;

            for (int ch = 0; ch < channels; ++ch)
            {
                const float sample = buffer.getReadPointer (ch)[i];
                silent = silent && sample == 0.0f;
                sum += safeSample (sample);
            }

            mono[first + (size_t) i] = sum / (float) channels;
        }

        // Decoders pad with silence past the data a lying header promised.
        // Once the whole file has been taken in, a long run of silent chunks
        // ends the read (the silence is dropped: it adds nothing).
        if (! (compressed && silent && reader.input != nullptr && reader.input->isExhausted()))
            silentRun = 0;
        else if (silentRun++ == 0)
            silentRunStart = first;

        if (silentRun >= maxSilentChunksAtEnd)
        {
            mono.resize (silentRunStart);
            break;
        }
    }

    return ReadResult::done;
}

// The worker thread.
void AudioScan::runAnalysis (const juce::String& path, double bpmToUse, double offset, juce::uint64 generation)
{
    const juce::File file (path);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
    {
        progress.store (0.0f);
        return;
    }

    const double rate = reader->sampleRate;
    const auto fileBytes = juce::jmax ((juce::int64) 0, file.getSize());
    auto length = reader->lengthInSamples;

    // The header's length is believed only as far as the file's bytes go.
    const auto realFrames = framesInUncompressedFile (formats, *reader, file);
    const bool compressed = realFrames < 0;

    if (! compressed)
        length = juce::jmin (length, realFrames);

    // Sample counts are ints from here on; longer files are refused as unreadable.
    if (length < 1 || length > std::numeric_limits<int>::max() || ! (rate > 0.0) || reader->numChannels < 1)
    {
        progress.store (0.0f);
        return;
    }

    if (cancelRequested.load())
        return;

    // Reserved, not filled: only the pages the samples reach are touched, and
    // the space is held before the file's audio takes the old audio's place.
    auto mono = std::make_shared<std::vector<float>>();
    mono->reserve ((size_t) (compressed ? juce::jmin (length, fileBytes * framesPerCompressedByte + readChunk) : length));

    const auto result = readMono (*reader, length, compressed, *mono);

    if (result == ReadResult::cancelled)
        return;

    if (result == ReadResult::failed || mono->empty())
    {
        progress.store (0.0f);
        return;
    }

    progress.store (0.1f);
    reader.reset();
    progress.store (0.15f);

    if (cancelRequested.load())
        return;

    const int numSamples = (int) mono->size();
    auto newFrames = std::make_shared<FrameList>();
    newFrames->reserve ((size_t) scan::frameCount (numSamples));

    // The play-along takes the new audio at once by a pointer swap under the
    // lock; the old audio is freed after it. The worker keeps its own reference,
    // so a clearScan meanwhile does not pull the audio from under the analysis.
    {
        std::shared_ptr<const std::vector<float>> oldSamples = mono;

        {
            const std::lock_guard<std::mutex> lock (samplesMutex);

            if (isStale (generation))
                return;

            samples.swap (oldSamples);
            sampleCount.store (numSamples);
            fileSampleRate = rate;
        }
    }

    const int expected = juce::jmax (1, (numSamples - scan::frameSize) / scan::hopSize + 1);
    scan::AnalysisControl control;
    control.cancel = &cancelRequested;
    control.threads = analysisThreads();
    control.onProgress = [this, expected] (int done)
    {
        progress.store ((float) done / (float) expected * 0.8f + 0.15f);
    };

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
