/*
 * Turns mono audio into spectrogram frames with one level per MIDI note. Each frame is a slice of
 * frameSize samples taken every hopSize samples. The slice is multiplied by a window, then a
 * Goertzel filter is run at the DFT bin nearest each note's frequency. analyseAll sizes the frame
 * list first and then shares out chunks of 64 frames among threads. Those threads run runBank,
 * which filters up to sixteen notes at once. The window and frequency tables are built once by
 * getTables and read by every thread. mixSamples is the audio thread's part: it maps beats onto
 * sample indices of the mono audio.
 */
#include "scan/ScanAnalysis.h"

#include <algorithm>
#include <cmath>
#include <thread>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define QUAVERLY_SCAN_SSE 1
#else
 #define QUAVERLY_SCAN_SSE 0
#endif

namespace scan
{
namespace
{
Tables makeTables()
{
    Tables t;

    for (int i = 0; i < frameSize; ++i)
        t.window[(size_t) i] = (float) (0.5 * (1.0 - std::cos (2.0 * juce::MathConstants<double>::pi * i / (frameSize - 1))));

    for (int n = lowestNote; n <= highestNote; ++n)
        t.noteFrequency[(size_t) n] = (float) (440.0 * std::pow (2.0, (n - 69) / 12.0));

    return t;
}

float coefficientForBin (int bin)
{
    // The Goertzel coefficient for bin k of a frameSize-point DFT is 2cos(2πk/N).
    return 2.0f * std::cos (juce::MathConstants<float>::twoPi * (float) bin / (float) frameSize);
}

// The Goertzel filter's last two states to a level: both the plain and the
// vector paths end here, so they agree to the bit.
float levelFromState (float s1, float s2, float c)
{
    // Rounding can take a silent frame's power a hair below zero.
    const float power = juce::jmax (0.0f, s1 * s1 + s2 * s2 - c * s1 * s2);
    // Dividing by frameSize keeps the magnitude on the samples' scale. The 1e-10 floor keeps log10
    // finite for silence. The level maps -60 dB to 0 and 0 dB to 1, so a magnitude of 0.01 (-40
    // dB) gives 20/60 ≈ 0.33.
    const float magnitude = std::sqrt (power) / (float) frameSize;
    const float db = 20.0f * std::log10 (juce::jmax (magnitude, 1.0e-10f));
    return juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f);
}

void windowFrame (const float* mono, int pos, float* windowed)
{
    const auto& w = getTables().window;

    for (int k = 0; k < frameSize; ++k)
        windowed[k] = mono[pos + k] * w[(size_t) k];
}

// The notes that have a usable bin at this rate, with their coefficients,
// padded to whole groups of four (padding lanes have note -1).
struct NoteBank
{
    std::vector<int> notes;
    std::vector<float> coefficients;
};

NoteBank makeNoteBank (double sampleRate)
{
    NoteBank bank;

    for (int n = lowestNote; n <= highestNote; ++n)
    {
        const int bin = binForNote (n, sampleRate);

        if (bin > 0)
        {
            bank.notes.push_back (n);
            bank.coefficients.push_back (coefficientForBin (bin));
        }
    }

    // Padding lets the vector path load whole groups of four coefficients. Padded lanes have note
    // -1 and are never written to a frame.
    while (bank.notes.size() % 4 != 0)
    {
        bank.notes.push_back (-1);
        bank.coefficients.push_back (0.0f);
    }

    return bank;
}

// Four notes per register, up to four registers at once so the recurrences'
// latencies overlap. Lane for lane the same operations as goertzelLevel.
void runBank (const float* x, const NoteBank& bank, ScanFrame& frame)
{
    const int lanes = (int) bank.notes.size();
    // Sixteen lanes are four SSE registers of four notes each.
    constexpr int blockLanes = 16;

    for (int first = 0; first < lanes; first += blockLanes)
    {
        const int count = juce::jmin (blockLanes, lanes - first);
        const int groups = count / 4;
        alignas (16) float s1Out[blockLanes] = {}, s2Out[blockLanes] = {};

#if QUAVERLY_SCAN_SSE
        __m128 c[4], s1[4], s2[4];

        for (int g = 0; g < 4; ++g)
        {
            // In a final block with fewer than four groups, the unused registers run with zero
            // coefficients. Their states are computed but never stored.
            c[g] = g < groups ? _mm_loadu_ps (bank.coefficients.data() + first + 4 * g) : _mm_setzero_ps();
            s1[g] = _mm_setzero_ps();
            s2[g] = _mm_setzero_ps();
        }

        for (int i = 0; i < frameSize; ++i)
        {
            const __m128 xi = _mm_set1_ps (x[i]);

            for (int g = 0; g < 4; ++g)
            {
                const __m128 s = _mm_sub_ps (_mm_add_ps (xi, _mm_mul_ps (c[g], s1[g])), s2[g]);
                s2[g] = s1[g];
                s1[g] = s;
            }
        }

        for (int g = 0; g < groups; ++g)
        {
            _mm_store_ps (s1Out + 4 * g, s1[g]);
            _mm_store_ps (s2Out + 4 * g, s2[g]);
        }
#else
        // All sixteen lanes run even when count is smaller. The extra lanes have zero
        // coefficients, and their results are not read.
        float c[blockLanes] = {}, s1[blockLanes] = {}, s2[blockLanes] = {};

        for (int j = 0; j < count; ++j)
            c[j] = bank.coefficients[(size_t) (first + j)];

        for (int i = 0; i < frameSize; ++i)
        {
            for (int j = 0; j < blockLanes; ++j)
            {
                const float s = x[i] + c[j] * s1[j] - s2[j];
                s2[j] = s1[j];
                s1[j] = s;
            }
        }

        std::copy (s1, s1 + blockLanes, s1Out);
        std::copy (s2, s2 + blockLanes, s2Out);
#endif

        for (int j = 0; j < count; ++j)
        {
            const int note = bank.notes[(size_t) (first + j)];

            if (note >= 0)
                frame.level[note] = levelFromState (s1Out[j], s2Out[j], bank.coefficients[(size_t) (first + j)]);
        }
    }
}
} // namespace

const Tables& getTables()
{
    static const Tables tables = makeTables();
    return tables;
}

int binForNote (int note, double sampleRate)
{
    if (note < lowestNote || note > highestNote || ! (sampleRate > 0.0))
        return 0;

    // Adding 0.5 before truncation rounds to the nearest bin. A bin outside 1..1023 gives 0, which
    // callers take as "no usable bin".
    const float k = getTables().noteFrequency[(size_t) note] * (float) frameSize / (float) sampleRate + 0.5f;

    if (! std::isfinite (k) || k < 1.0f || k > 1023.0f)
        return 0;

    const int bin = (int) k;
    return (bin >= 1 && bin <= 1023) ? bin : 0;
}

float goertzelLevel (const float* windowed, int bin)
{
    const float c = coefficientForBin (bin);
    float s1 = 0.0f, s2 = 0.0f;

    for (int i = 0; i < frameSize; ++i)
    {
        const float s = windowed[i] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }

    return levelFromState (s1, s2, c);
}

void analyseFrame (const float* mono, int pos, double sampleRate, ScanFrame& frame)
{
    float windowed[frameSize];
    windowFrame (mono, pos, windowed);

    // Notes without a usable bin keep level zero.
    std::fill (std::begin (frame.level), std::end (frame.level), 0.0f);

    for (int n = lowestNote; n <= highestNote; ++n)
        if (const int bin = binForNote (n, sampleRate); bin > 0)
            frame.level[n] = goertzelLevel (windowed, bin);
}

int frameCount (int numSamples)
{
    // A frame is counted only if all frameSize samples fit, so a buffer shorter than one frame
    // gives no frames.
    return numSamples < frameSize ? 0 : (numSamples - frameSize) / hopSize + 1;
}

double frameBeat (int pos, double sampleRate, double bpm, double offsetBeats)
{
    const double secondsPerBeat = 60.0 / bpm;
    // Seconds times bpm/60, plus the offset. For example, sample 44100 at 44.1 kHz and 120 bpm is
    // one second, which is beat 2 plus offsetBeats.
    return ((double) pos / sampleRate) / secondsPerBeat + offsetBeats;
}

bool analyseAll (const float* mono, int numSamples, double sampleRate, double bpm, double offsetBeats,
                 std::vector<ScanFrame>& frames, const AnalysisControl& control)
{
    const int count = frameCount (numSamples);
    frames.clear();
    frames.reserve ((size_t) count);

    // Cleared a slice at a time: a long file's frames take long to fill, and
    // a cancel must not wait for that.
    for (int filled = 0; filled < count; filled = (int) frames.size())
    {
        if (control.cancel != nullptr && control.cancel->load())
            return false;

        // The list is grown 4096 frames at a time, and cancel is checked between slices. It is
        // fully sized before any thread starts, so the workers' references into it never move.
        frames.resize ((size_t) juce::jmin (count, filled + 4096));
    }

    if (count == 0)
        return ! (control.cancel != nullptr && control.cancel->load());

    const auto bank = makeNoteBank (sampleRate);
    constexpr int chunkFrames = 64;
    std::atomic<int> nextChunk { 0 };
    std::atomic<int> framesDone { 0 };
    std::atomic<bool> stopped { false };

    auto work = [&]
    {
        float windowed[frameSize];

        for (;;)
        {
            // Each call of fetch_add hands out a separate chunk of 64 frames. Each frame is
            // therefore written by one thread only, and frames needs no lock.
            const int first = nextChunk.fetch_add (1) * chunkFrames;

            if (first >= count || stopped.load())
                return;

            const int last = juce::jmin (count, first + chunkFrames);

            for (int i = first; i < last; ++i)
            {
                if (control.cancel != nullptr && control.cancel->load())
                {
                    stopped.store (true);
                    return;
                }

                const int pos = i * hopSize;
                auto& frame = frames[(size_t) i];
                frame.beat = frameBeat (pos, sampleRate, bpm, offsetBeats);
                windowFrame (mono, pos, windowed);
                runBank (windowed, bank, frame);
            }

            // done is the total finished across all threads. onProgress runs on whichever thread
            // finished the chunk, so calls can come from several threads and arrive out of order.
            const int done = framesDone.fetch_add (last - first) + (last - first);

            if (control.onProgress)
                control.onProgress (done);
        }
    };

    std::vector<std::thread> helpers;

    // The calling thread also runs work, so only threads-1 helpers are started, and at most 15.
    for (int t = 1; t < juce::jlimit (1, 16, control.threads); ++t)
    {
        try
        {
            helpers.emplace_back (work);
        }
        catch (...)
        {
            break; // fewer threads: the same frames, later
        }
    }

    work();

    for (auto& h : helpers)
        h.join();

    // False when any worker saw the cancel. The frames are then only partly filled.
    return ! stopped.load();
}

// audio thread
void mixSamples (juce::AudioBuffer<float>& buffer, const float* samples, int sampleCount, double fileSampleRate,
                 double startBeat, double beatsPerSample, double bpm, double offsetBeats, float gain) noexcept
{
    if (samples == nullptr || sampleCount <= 0 || ! (bpm > 0.0))
        return;

    const double secondsPerBeat = 60.0 / bpm;
    const int channels = buffer.getNumChannels();
    auto* const* outputs = buffer.getArrayOfWritePointers();

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double position = startBeat + i * beatsPerSample;
        // Beat offset times seconds per beat times the file rate gives the index. With offset 0 at
        // 120 bpm, beat 2 is one second, which is index 44100 at 44.1 kHz.
        const double index = std::trunc ((position - offsetBeats) * secondsPerBeat * fileSampleRate);

        // NaN fails both tests.
        if (! (index >= 0.0 && index < (double) sampleCount))
            continue;

        const float value = gain * samples[(size_t) index];

        for (int ch = 0; ch < channels; ++ch)
            outputs[ch][i] += value;
    }
}
} // namespace scan
