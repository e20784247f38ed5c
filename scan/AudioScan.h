#pragma once

// The processor's audio scan: an audio file analysed on a worker thread into a
// spectrogram (one level per note per frame), and its mono audio, which the
// audio callback mixes into the output in time with the notes.
#include "scan/ScanAnalysis.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class AudioScan
{
public:
    using FrameList = std::vector<ScanFrame>;

    AudioScan();
    ~AudioScan();

    // Display settings: message thread only (the roll's SCAN panel and painter).
    float opacity = 0.5f;
    float thresholdDb = -45.0f;
    float brightness = 1.5f;
    // Play-along settings: the audio thread reads them.
    std::atomic<bool> audioEnabled { false };
    std::atomic<float> audioGain { 0.5f };

    std::array<float, scan::frameSize> window {};
    std::array<float, 128> noteFrequency {};

    std::atomic<double> bpm { 120.0 };
    std::atomic<double> offsetBeats { 0.0 };
    std::atomic<float> progress { 0.0f };
    std::atomic<bool> analysing { false };
    std::atomic<bool> cancelRequested { false };
    // Set while samples are held; read by the audio thread before it tries the lock.
    std::atomic<int> sampleCount { 0 };

    // Cancels and joins a running analysis, then starts one on the worker.
    void startAnalysis (const juce::String& path, double bpmToUse, double offset);
    void requestCancel();
    bool hasScanData();
    FrameList getFramesCopy();
    // The frames without copying them: shared with the scan until it replaces
    // or clears them (null when there are none).
    std::shared_ptr<const FrameList> getFrames();
    void clearScan();
    // Frames made elsewhere (tests, a stored picture of the roll) take the
    // place of the current ones.
    void setFrames (FrameList newFrames);
    // audio thread: never waits; a block that meets the samples being swapped
    // is left without the play-along.
    void mixIntoOutput (juce::AudioBuffer<float>& buffer, double startBeat, double beatsPerSample) noexcept;

    // For tests and shutdown: waits for the current worker to finish.
    void waitForWorker();

    // Guards the samples and fileSampleRate; held only for a pointer swap.
    std::mutex samplesMutex;
    double fileSampleRate = 44100.0;

private:
    void runAnalysis (const juce::String& path, double bpmToUse, double offset, juce::uint64 generation);
    enum class ReadResult { done, cancelled, failed };
    // Appends the file's first length frames, mixed to mono, as they arrive.
    ReadResult readMono (juce::AudioFormatReader&, juce::int64 length, bool compressed, std::vector<float>& mono);
    bool isStale (juce::uint64 generation) const { return generation != currentGeneration.load(); }

    std::mutex framesMutex;
    std::shared_ptr<const FrameList> frames;

    std::thread worker;
    // Each start gets a new number; results of any other are dropped.
    std::atomic<juce::uint64> currentGeneration { 0 };

    // Shared with the worker that analyses them; only ever released off the audio thread.
    std::shared_ptr<const std::vector<float>> samples;

    JUCE_DECLARE_NON_COPYABLE (AudioScan)
};
