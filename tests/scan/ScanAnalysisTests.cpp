// The scan's analysis and play-along mix as plain functions over buffers.
#include "scan/ScanAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

namespace
{
std::vector<float> sine (double frequency, double rate, int n, float amplitude = 1.0f)
{
    std::vector<float> v ((size_t) n);

    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate);

    return v;
}
} // namespace

TEST (ScanAnalysis, BinPerNote)
{
    struct Case { int note; double rate; int bin; };
    const Case cases[] = {
        { 69, 44100.0, 20 },   // 440 Hz: 20.93 truncated
        { 21, 44100.0, 1 },    // 27.5 Hz, the lowest note
        { 60, 44100.0, 12 },
        { 107, 44100.0, 183 }, // the highest note
        { 20, 44100.0, 0 },    // below the range
        { 108, 44100.0, 0 },   // above the range
        { 107, 8000.0, 1011 },
        { 107, 7000.0, 0 },    // beyond bin 1023 at a low rate
        { 21, 192000.0, 0 },   // below bin 1 at a high rate
        { 69, 0.0, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (scan::binForNote (c.note, c.rate), c.bin) << "note " << c.note << " at " << c.rate;
}

TEST (ScanAnalysis, TablesHoldHannWindowAndNoteFrequencies)
{
    const auto& t = scan::getTables();
    EXPECT_FLOAT_EQ (t.window[0], 0.0f);
    EXPECT_FLOAT_EQ (t.window[2047], 0.0f);
    EXPECT_NEAR (t.window[1023], 1.0f, 1.0e-6f);
    EXPECT_FLOAT_EQ (t.noteFrequency[69], 440.0f);
    EXPECT_FLOAT_EQ (t.noteFrequency[21], 27.5f);
    EXPECT_EQ (t.noteFrequency[20], 0.0f);
    EXPECT_EQ (t.noteFrequency[108], 0.0f);
}

TEST (ScanAnalysis, FullScaleSineOnABinReadsAboutMinusTwelveDecibels)
{
    constexpr double rate = 44100.0;
    const int bin = scan::binForNote (69, rate);
    const auto audio = sine (bin * rate / scan::frameSize, rate, scan::frameSize);

    ScanFrame frame;
    scan::analyseFrame (audio.data(), 0, rate, frame);

    // Magnitude 0.25 is -12.04 dB: level (60 - 12.04) / 60.
    EXPECT_NEAR (frame.level[69], 0.7993f, 0.003f);

    // Far from the tone the Hann window's side lobes stay below it.
    EXPECT_LT (frame.level[40], frame.level[69] - 0.3f);
    EXPECT_EQ (frame.level[20], 0.0f);
    EXPECT_EQ (frame.level[108], 0.0f);
}

TEST (ScanAnalysis, SilenceReadsZeroEverywhere)
{
    const std::vector<float> silence ((size_t) scan::frameSize, 0.0f);
    ScanFrame frame;
    scan::analyseFrame (silence.data(), 0, 44100.0, frame);

    for (int n = 0; n < 128; ++n)
        EXPECT_EQ (frame.level[n], 0.0f) << n;
}

TEST (ScanAnalysis, FrameCountAndSpacing)
{
    struct Case { int samples; int frames; };
    const Case cases[] = { { 0, 0 }, { 2047, 0 }, { 2048, 1 }, { 2303, 1 }, { 2304, 2 }, { 44100 * 180, 31000 } };

    for (const auto& c : cases)
        EXPECT_EQ (scan::frameCount (c.samples), c.frames) << c.samples;

    EXPECT_DOUBLE_EQ (scan::frameBeat (0, 44100.0, 120.0, 0.0), 0.0);
    EXPECT_NEAR (scan::frameBeat (256, 44100.0, 120.0, 0.0), 256.0 / 44100.0 * 2.0, 1.0e-12);
    EXPECT_NEAR (scan::frameBeat (256, 44100.0, 120.0, 3.0), 3.0 + 256.0 / 44100.0 * 2.0, 1.0e-12);
    EXPECT_NEAR (scan::frameBeat (44100, 44100.0, 60.0, 0.0), 1.0, 1.0e-12);
}

// The threaded, vectorised pass gives the plain algorithm's levels to the bit.
TEST (ScanAnalysis, WholeFileMatchesFrameByFramePlainAlgorithm)
{
    constexpr double rate = 44100.0;
    constexpr int n = 2048 + 256 * 150 + 100;
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-0.2f, 0.2f);
    auto audio = sine (261.6, rate, n, 0.5f);

    for (int i = 0; i < n; ++i)
        audio[(size_t) i] += noise (random) + 0.3f * (float) std::sin (0.07 * i);

    for (const int threads : { 1, 3 })
    {
        std::vector<ScanFrame> frames;
        scan::AnalysisControl control;
        control.threads = threads;
        ASSERT_TRUE (scan::analyseAll (audio.data(), n, rate, 120.0, 0.5, frames, control));
        ASSERT_EQ ((int) frames.size(), scan::frameCount (n));

        for (size_t i = 0; i < frames.size(); ++i)
        {
            ScanFrame plain;
            scan::analyseFrame (audio.data(), (int) i * scan::hopSize, rate, plain);
            ASSERT_EQ (frames[i].beat, scan::frameBeat ((int) i * scan::hopSize, rate, 120.0, 0.5));
            ASSERT_EQ (0, std::memcmp (frames[i].level, plain.level, sizeof (plain.level)))
                << "frame " << i << " with " << threads << " threads";
        }
    }
}

TEST (ScanAnalysis, CancelStopsTheWholeFilePass)
{
    const std::vector<float> audio ((size_t) 44100, 0.1f);
    std::atomic<bool> cancel { true };
    std::vector<ScanFrame> frames;
    scan::AnalysisControl control;
    control.cancel = &cancel;
    EXPECT_FALSE (scan::analyseAll (audio.data(), (int) audio.size(), 44100.0, 120.0, 0.0, frames, control));
}

// Which file sample the play-along adds for one output sample at a beat.
TEST (ScanMix, AddsTheSampleAtTheBeat)
{
    // Each file sample holds its own index, so the added value names the index.
    constexpr int fileLength = 96000;
    std::vector<float> file ((size_t) fileLength);

    for (int i = 0; i < fileLength; ++i)
        file[(size_t) i] = (float) i;

    struct Case
    {
        double beat, offset;
        std::optional<int> index;
    };

    const double oneSample = 1.0 / 24000.0; // beats per file sample at 120 bpm, 48 kHz
    const Case cases[] = {
        { 2.0, 0.0, 48000 },                      // beat 2 at 120 bpm is 1 s
        { 0.0, 0.0, 0 },
        { 1.0 + 0.5 * oneSample, 1.0, 0 },        // just after the offset
        { 1.0 - 0.5 * oneSample, 1.0, 0 },        // less than a sample early: the first sample
        { 1.0 - 1.5 * oneSample, 1.0, {} },       // more than a sample early: nothing
        { 4.0 - 0.5 * oneSample, 0.0, fileLength - 1 }, // the last sample
        { 4.0, 0.0, {} },                         // at the end
        { 9.0, 0.0, {} },
    };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> out (2, 1);
        out.clear();
        scan::mixSamples (out, file.data(), fileLength, 48000.0, c.beat, 0.001, 120.0, c.offset, 0.5f);

        const float expected = c.index.has_value() ? 0.5f * (float) *c.index : 0.0f;
        EXPECT_FLOAT_EQ (out.getSample (0, 0), expected) << "beat " << c.beat;
        EXPECT_FLOAT_EQ (out.getSample (1, 0), expected) << "beat " << c.beat;
    }
}

TEST (ScanMix, StepsThroughTheBlockByBeatsPerSampleAndAddsToWhatIsThere)
{
    const std::vector<float> file { 1.0f, 2.0f, 3.0f, 4.0f };
    juce::AudioBuffer<float> out (1, 4);
    out.clear();
    out.setSample (0, 0, 10.0f);

    // 60 bpm and a 1 Hz file: one file sample per beat; half a beat per output sample.
    scan::mixSamples (out, file.data(), 4, 1.0, 1.0, 0.5, 60.0, 0.0, 1.0f);

    EXPECT_FLOAT_EQ (out.getSample (0, 0), 12.0f);
    EXPECT_FLOAT_EQ (out.getSample (0, 1), 2.0f);
    EXPECT_FLOAT_EQ (out.getSample (0, 2), 3.0f);
    EXPECT_FLOAT_EQ (out.getSample (0, 3), 3.0f);
}
