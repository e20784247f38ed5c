#pragma once

// The audio scan's analysis as plain functions over float buffers: a
// per-note Goertzel filter over Hann windows, and the play-along mix.
#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

// One analysis frame: the beat of its first sample and a level per MIDI note
// (0..1; only notes 21..107 are ever set).
struct ScanFrame
{
    double beat = 0.0;
    float level[128] = {};
};

namespace scan
{
constexpr int frameSize = 2048;
constexpr int hopSize = 256;
constexpr int lowestNote = 21;
constexpr int highestNote = 107;

struct Tables
{
    std::array<float, frameSize> window {};    // Hann
    std::array<float, 128> noteFrequency {};  // Hz, 0 outside 21..107
};

// Built once; the same for every scan.
const Tables& getTables();

// The Goertzel bin of a note at a sample rate; 0 (no level) for notes outside
// 21..107 or bins outside 1..1023.
int binForNote (int note, double sampleRate);

// The level (0..1) of one bin over one windowed frame of frameSize samples.
float goertzelLevel (const float* windowed, int bin);

// One frame at pos: the plain algorithm, note by note.
void analyseFrame (const float* mono, int pos, double sampleRate, ScanFrame& frame);

// Number of frames for a file of numSamples (0 when shorter than one frame).
int frameCount (int numSamples);

// The beat of the frame starting at sample pos.
double frameBeat (int pos, double sampleRate, double bpm, double offsetBeats);

struct AnalysisControl
{
    const std::atomic<bool>* cancel = nullptr;
    // Called now and then with the number of frames done; any thread.
    std::function<void (int framesDone)> onProgress;
    int threads = 1;
};

// All frames of a mono buffer. Several threads and SIMD may be used; the
// result is the same as analyseFrame's frame by frame. Returns false when
// cancelled (the frames are then incomplete).
bool analyseAll (const float* mono, int numSamples, double sampleRate, double bpm, double offsetBeats,
                 std::vector<ScanFrame>& frames, const AnalysisControl& control);

// The play-along: adds gain x samples[index] to every channel for each output
// sample whose beat falls inside the file. audio thread
void mixSamples (juce::AudioBuffer<float>& buffer, const float* samples, int sampleCount, double fileSampleRate,
                 double startBeat, double beatsPerSample, double bpm, double offsetBeats, float gain) noexcept;
} // namespace scan
