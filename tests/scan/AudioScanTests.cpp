// The audio scan with its worker, on generated audio files, and its play-along
// through the processor's audio callback.
#include "plugin/PluginProcessor.h"
#include "tests/FakePlayHead.h"
#include "tests/scan/ScanFixtures.h"
#include "scan/AudioScan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <thread>
#include <type_traits>

namespace
{
// Fields the audio thread reads while other threads write them are atomics.
static_assert (std::is_same_v<decltype (AudioScan::bpm), std::atomic<double>>);
static_assert (std::is_same_v<decltype (AudioScan::offsetBeats), std::atomic<double>>);
static_assert (std::is_same_v<decltype (AudioScan::audioEnabled), std::atomic<bool>>);
static_assert (std::is_same_v<decltype (AudioScan::audioGain), std::atomic<float>>);
static_assert (std::is_same_v<decltype (AudioScan::sampleCount), std::atomic<int>>);

class AudioScanTest : public ::testing::Test
{
protected:
    juce::File file (const char* name)
    {
        return folder.getFile().getChildFile (name);
    }

    // A stereo file whose left and right differ, so the mono mix shows.
    juce::File toneFile (const char* name, double rate, int numSamples, double frequency = 440.0)
    {
        auto f = file (name);
        EXPECT_TRUE (scantest::writeWav (f, rate, 2, numSamples, [=] (int ch, int i)
        {
            return (ch == 0 ? 1.2f : 0.8f) * 0.5f * scantest::sineAt (frequency, rate, i);
        }));
        return f;
    }

    void scanAndWait (AudioScan& s, const juce::File& f, double bpm = 120.0, double offset = 0.0)
    {
        s.startAnalysis (f.getFullPathName(), bpm, offset);
        s.waitForWorker();
    }

    juce::TemporaryFile folder;

    void SetUp() override { folder.getFile().createDirectory(); }
    void TearDown() override { folder.getFile().deleteRecursively(); }
};
} // namespace

TEST_F (AudioScanTest, AnalysesAFileIntoFramesAndMonoAudio)
{
    AudioScan s;
    const int n = 2048 + 256 * 40;
    scanAndWait (s, toneFile ("tone.wav", 44100.0, n), 120.0, 2.0);

    EXPECT_FALSE (s.analysing.load());
    EXPECT_FLOAT_EQ (s.progress.load(), 1.0f);
    ASSERT_TRUE (s.hasScanData());
    EXPECT_EQ (s.sampleCount.load(), n);
    EXPECT_EQ (s.fileSampleRate, 44100.0);

    const auto frames = s.getFramesCopy();
    ASSERT_EQ ((int) frames.size(), 41);
    EXPECT_DOUBLE_EQ (frames[0].beat, 2.0);
    EXPECT_NEAR (frames[1].beat - frames[0].beat, 0.011610, 1.0e-6);

    // The tone at half scale: note 69 stands out about 6 dB below full scale.
    EXPECT_GT (frames[10].level[69], 0.6f);
    EXPECT_LT (frames[10].level[50], frames[10].level[69] - 0.3f);
}

TEST_F (AudioScanTest, FileShorterThanOneWindowKeepsItsAudioButGivesNoFrames)
{
    AudioScan s;
    scanAndWait (s, toneFile ("short.wav", 48000.0, 2000));

    EXPECT_FALSE (s.hasScanData());
    EXPECT_EQ (s.sampleCount.load(), 2000);
    EXPECT_FLOAT_EQ (s.progress.load(), 1.0f);
}

TEST_F (AudioScanTest, UnreadableFileKeepsThePreviousScan)
{
    AudioScan s;
    scanAndWait (s, toneFile ("tone.wav", 44100.0, 4096));
    ASSERT_TRUE (s.hasScanData());

    auto junk = file ("junk.wav");
    junk.replaceWithText ("not audio at all");

    for (const auto& path : { junk, file ("missing.wav") })
    {
        scanAndWait (s, path);
        EXPECT_FLOAT_EQ (s.progress.load(), 0.0f);
        EXPECT_FALSE (s.analysing.load());
        EXPECT_TRUE (s.hasScanData());
        EXPECT_EQ (s.sampleCount.load(), 4096);
    }
}

TEST_F (AudioScanTest, ClearScanEmptiesFramesAndAudio)
{
    AudioScan s;
    scanAndWait (s, toneFile ("tone.wav", 44100.0, 4096));
    // The painter shares the frames instead of copying them.
    EXPECT_EQ (s.getFrames().get(), s.getFrames().get());
    const auto held = s.getFrames(); // a painter's reference stays valid
    s.clearScan();

    EXPECT_FALSE (s.hasScanData());
    EXPECT_EQ (s.sampleCount.load(), 0);
    EXPECT_EQ (s.getFrames(), nullptr);
    ASSERT_NE (held, nullptr);
    EXPECT_EQ (held->size(), 9u);
}

// A second start while the first runs: the first is cancelled and joined, so it
// can neither store its frames nor clear the flag of the second.
TEST_F (AudioScanTest, NewScanWhileOneRunsKeepsOnlyTheNewResults)
{
    AudioScan s;
    const auto longFile = toneFile ("long.wav", 44100.0, 44100 * 60);
    const int secondLength = 44100 * 20;
    const auto secondFile = toneFile ("second.wav", 44100.0, secondLength, 880.0);

    s.startAnalysis (longFile.getFullPathName(), 120.0, 0.0);
    s.startAnalysis (secondFile.getFullPathName(), 90.0, 1.0);

    // The first worker was joined before the second began: no stale worker can
    // clear the flag while the second one reads its 20-second file.
    EXPECT_TRUE (s.analysing.load());
    s.waitForWorker();

    EXPECT_FALSE (s.analysing.load());
    EXPECT_EQ (s.sampleCount.load(), secondLength);
    EXPECT_EQ ((int) s.getFramesCopy().size(), scan::frameCount (secondLength));
    EXPECT_EQ (s.bpm.load(), 90.0);
    EXPECT_EQ (s.offsetBeats.load(), 1.0);
}

TEST_F (AudioScanTest, CancelKeepsThePreviousFrames)
{
    AudioScan s;
    scanAndWait (s, toneFile ("first.wav", 44100.0, 4096));
    const auto before = s.getFramesCopy().size();

    s.startAnalysis (toneFile ("long.wav", 44100.0, 44100 * 60).getFullPathName(), 120.0, 0.0);
    s.requestCancel();
    s.waitForWorker();

    EXPECT_FALSE (s.analysing.load());
    EXPECT_EQ (s.getFramesCopy().size(), before);
}

TEST_F (AudioScanTest, DestroyedWhileAnalysingStopsTheWorker)
{
    auto s = std::make_unique<AudioScan>();
    s->startAnalysis (toneFile ("long.wav", 44100.0, 44100 * 60).getFullPathName(), 120.0, 0.0);
    s.reset(); // joins; a detached worker would outlive the object
    SUCCEED();
}

// The audio thread never waits for the samples: while another thread holds
// the lock, a block is left without the play-along instead of blocking.
TEST_F (AudioScanTest, MixSkipsTheBlockWhileTheSamplesAreBusy)
{
    AudioScan s;
    scanAndWait (s, toneFile ("tone.wav", 48000.0, 48000));
    s.audioEnabled.store (true);

    std::atomic<bool> locked { false }, mixed { false };
    std::thread holder ([&]
    {
        const std::lock_guard<std::mutex> lock (s.samplesMutex);
        locked.store (true);

        // Released when the mix returned, or after a while if it waits (it
        // then mixes afterwards, which the check below catches).
        for (int i = 0; i < 200 && ! mixed.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    });

    while (! locked.load())
        std::this_thread::yield();

    juce::AudioBuffer<float> out (2, 256);
    out.clear();
    s.mixIntoOutput (out, 0.5, 1.0 / 24000.0);
    mixed.store (true);
    holder.join();

    EXPECT_EQ (out.getMagnitude (0, 256), 0.0f);

    // Free again: the same block mixes.
    s.mixIntoOutput (out, 0.5, 1.0 / 24000.0);
    EXPECT_GT (out.getMagnitude (0, 256), 0.0f);
}

// The processor's callback adds gain x the mono sample at the block's beat
// while playing and the play-along is on, and nothing otherwise.
TEST_F (AudioScanTest, PlayAlongThroughTheAudioCallback)
{
    // Each sample holds a value tied to its index; stereo halves average to it.
    const auto f = file ("ramp.wav");
    ASSERT_TRUE (scantest::writeWav (f, 48000.0, 2, 96000, [] (int ch, int i)
    {
        const float v = (float) (i % 1000 + 1) / 100.0f;
        return ch == 0 ? v + 0.25f : v - 0.25f;
    }));

    QuaverlyAudioProcessor processor;
    FakePlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 64);
    scanAndWait (processor.audioScan, f);
    processor.audioScan.audioGain.store (0.5f);

    struct Case { bool playing; bool enabled; float expected; };
    const Case cases[] = { { true, true, 0.5f * 0.01f }, { true, false, 0.0f }, { false, true, 0.0f } };

    for (const auto& c : cases)
    {
        playHead.ppq = 2.0; // 1 s at 120 bpm: sample 48000, value 0.01
        playHead.playing = c.playing;
        processor.audioScan.audioEnabled.store (c.enabled);
        juce::AudioBuffer<float> out (2, 64);
        juce::MidiBuffer midi;
        processor.processBlock (out, midi);

        EXPECT_FLOAT_EQ (out.getSample (0, 0), c.expected);
        EXPECT_FLOAT_EQ (out.getSample (1, 0), c.expected);

        // One output sample later at 48 kHz is one file sample later.
        const float second = (c.playing && c.enabled) ? 0.5f * 0.02f : 0.0f;
        EXPECT_NEAR (out.getSample (0, 1), second, 1.0e-6f);
    }

    processor.setPlayHead (nullptr);
}

// A float file may hold anything: NaN, infinities, samples far past full
// scale. None of it reaches the output; what is finite is held within +-1.
TEST_F (AudioScanTest, HostileSamplesNeverReachTheOutputUnsafe)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = { nan, inf, -inf, 2.0f, -3.0f, 0.5f, 1.0e30f };
    const int count = (int) std::size (values);

    for (const int channels : { 1, 2 })
    {
        const auto f = file ("hostile.wav");
        // In stereo the right channel is the left one's negative, but one
        // channel may be bad while the other is fine.
        ASSERT_TRUE (scantest::writeWav (f, 48000.0, channels, 4800, [&] (int ch, int i)
        {
            const float v = values[i % count];
            return ch == 0 ? v : ((i / count) % 2 == 0 ? -v : 0.25f);
        }));

        QuaverlyAudioProcessor processor;
        FakePlayHead playHead;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (48000.0, 64);
        scanAndWait (processor.audioScan, f);
        ASSERT_EQ (processor.audioScan.sampleCount.load(), 4800);
        processor.audioScan.audioGain.store (1.0f);
        processor.audioScan.audioEnabled.store (true);
        playHead.playing = true;

        float loudest = 0.0f;

        for (int block = 0; block < 4800 / 64; ++block)
        {
            playHead.ppq = block * 64 * 2.0 / 48000.0;
            juce::AudioBuffer<float> out (2, 64);
            juce::MidiBuffer midi;
            processor.processBlock (out, midi);

            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < 64; ++i)
                {
                    const float v = out.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (v)) << channels << " channels, block " << block << ", sample " << i;
                    ASSERT_LE (std::abs (v), 1.0f) << channels << " channels, block " << block << ", sample " << i;
                    loudest = juce::jmax (loudest, std::abs (v));
                }
            }
        }

        // Loud samples are clamped, not dropped.
        EXPECT_FLOAT_EQ (loudest, channels == 1 ? 1.0f : 0.625f) << channels << " channels";
        processor.setPlayHead (nullptr);
    }
}

namespace
{
struct LyingFile
{
    const char* what;
    int channels, bitsPerSample, realFrames;
    juce::uint32 claimedBytes;
    bool readable; // holds at least one frame
};

// Small files whose data chunk claims far more than they hold.
constexpr LyingFile lyingFiles[] = {
    { "16 KB claiming 1 GB, 16-bit stereo", 2, 16, 4000, 0x40000000u, true },
    { "16 KB claiming 4 GB, 16-bit mono", 1, 16, 8000, 0xffffffffu, true },
    { "16 KB claiming 4 GB, 8-bit mono", 1, 8, 16000, 0xffffffffu, true },
    { "header only, claiming 1 GB", 2, 16, 0, 0x40000000u, false },
};
} // namespace

// A header's claims are believed only as far as the file's bytes go: the scan
// holds what the file really has, and a file with nothing in it fails, keeping
// the scan that was there.
TEST_F (AudioScanTest, HeaderClaimingMoreThanTheFileHoldsCostsOnlyWhatItHolds)
{
    for (const auto& c : lyingFiles)
    {
        AudioScan s;
        scanAndWait (s, toneFile ("before.wav", 44100.0, 4096));
        ASSERT_TRUE (s.hasScanData());

        const auto f = file ("lying.wav");
        ASSERT_TRUE (scantest::writeLyingWav (f, 44100.0, c.channels, c.bitsPerSample, c.realFrames, c.claimedBytes,
                                              [] (int, int i) { return 0.5f * scantest::sineAt (440.0, 44100.0, i); }))
            << c.what;
        scanAndWait (s, f);

        EXPECT_FALSE (s.analysing.load()) << c.what;

        if (c.readable)
        {
            EXPECT_FLOAT_EQ (s.progress.load(), 1.0f) << c.what;
            EXPECT_EQ (s.sampleCount.load(), c.realFrames) << c.what;
            EXPECT_EQ (s.getFramesCopy().size(), (size_t) scan::frameCount (s.sampleCount.load())) << c.what;
        }
        else
        {
            EXPECT_FLOAT_EQ (s.progress.load(), 0.0f) << c.what;
            EXPECT_EQ (s.sampleCount.load(), 4096) << c.what;
            EXPECT_EQ (s.getFramesCopy().size(), 9u) << c.what;
        }
    }
}

// Whatever step the worker is at (opening, reading, analysing), a new scan,
// a cancel and destruction get it to stop at once. (The bound is generous;
// the benchmark has the real figures.)
TEST_F (AudioScanTest, StoppingARunningScanNeverWaitsLong)
{
    // Twenty minutes of silence at 8 kHz, 8-bit mono: 9.6 MB on disk, and a
    // worker busy for a good while.
    const auto longFile = file ("long.wav");
    ASSERT_TRUE (scantest::writeWav (longFile, 8000.0, 1, 8000 * 1200, [] (int, int) { return 0.0f; }, 8));
    const auto lyingFile = file ("lying.wav");
    ASSERT_TRUE (scantest::writeLyingWav (lyingFile, 8000.0, 1, 16, 8000, 0x7ffffff0u, [] (int, int) { return 0.0f; }));
    const auto small = toneFile ("small.wav", 44100.0, 4096);

    enum Stop { newScan, cancel, destroy };
    struct Case { const char* what; juce::File file; Stop stop; float waitForProgress; };
    const Case cases[] = {
        { "new scan at once", longFile, newScan, 0.0f },
        { "new scan while analysing", longFile, newScan, 0.15f },
        { "cancel at once", longFile, cancel, 0.0f },
        { "cancel while analysing", longFile, cancel, 0.15f },
        { "destroyed at once", longFile, destroy, 0.0f },
        { "destroyed while analysing", longFile, destroy, 0.15f },
        { "lying file: new scan at once", lyingFile, newScan, 0.0f },
        { "lying file: destroyed at once", lyingFile, destroy, 0.0f },
    };

    for (const auto& c : cases)
    {
        auto s = std::make_unique<AudioScan>();
        scanAndWait (*s, small);
        s->startAnalysis (c.file.getFullPathName(), 120.0, 0.0);

        while (s->analysing.load() && s->progress.load() < c.waitForProgress)
            std::this_thread::yield();

        const auto start = std::chrono::steady_clock::now();

        if (c.stop == newScan)
            s->startAnalysis (small.getFullPathName(), 120.0, 0.0);
        else if (c.stop == cancel)
        {
            s->requestCancel();
            s->waitForWorker();
        }
        else
            s.reset();

        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (1)) << c.what;

        if (s != nullptr)
        {
            s->waitForWorker();
            // A cancel after the reading keeps the new audio, never new frames.
            const int count = s->sampleCount.load();
            EXPECT_TRUE (count == 4096 || (c.stop == cancel && count == 8000 * 1200)) << c.what << ": " << count;
            EXPECT_EQ (s->getFramesCopy().size(), 9u) << c.what;
        }
    }
}

// A compressed file cannot be measured by its bytes: its decoder pads with
// silence past the real data, and the reading stops soon after the file's
// end instead of taking in the silence the header promised.
TEST_F (AudioScanTest, CompressedFileClaimingMoreStopsSoonAfterItsEnd)
{
    const auto f = file ("lying.flac");
    constexpr int realFrames = 16000;

    {
        juce::FlacAudioFormat flac;
        auto stream = std::make_unique<juce::FileOutputStream> (f);
        ASSERT_TRUE (stream->openedOk());
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        juce::AudioBuffer<float> tone (1, realFrames);

        for (int i = 0; i < realFrames; ++i)
            tone.setSample (0, i, 0.5f * scantest::sineAt (440.0, 44100.0, i));

        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (tone, 0, realFrames));
    }

    // STREAMINFO's 36-bit total sample count starts in the low nibble of byte
    // 21: claim 2^31 - 1 frames (12 hours) for a file of a few kilobytes.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (f.loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 26u);
    auto* b = static_cast<juce::uint8*> (bytes.getData());
    ASSERT_EQ (std::memcmp (b, "fLaC", 4), 0);
    b[21] = (juce::uint8) (b[21] & 0xf0);
    b[22] = 0x7f;
    b[23] = b[24] = b[25] = 0xff;
    ASSERT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));

    {
        std::unique_ptr<juce::AudioFormatReader> reader (juce::FlacAudioFormat().createReaderFor (new juce::FileInputStream (f), true));
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->lengthInSamples, 0x7fffffff) << "the header is believed by the decoder";
    }

    AudioScan s;
    scanAndWait (s, f);

    EXPECT_FLOAT_EQ (s.progress.load(), 1.0f);
    EXPECT_GE (s.sampleCount.load(), realFrames);
    EXPECT_LE (s.sampleCount.load(), 1 << 16); // the real frames in the first chunk read
    EXPECT_GT (s.getFramesCopy()[10].level[69], 0.6f);
}
