// Audio-scan analysis of a three-minute stereo 44.1 kHz file: reading, the mono
// mix and every frame, as the worker does it (wall time).
#include <benchmark/benchmark.h>

#include "tests/scan/ScanFixtures.h"
#include "scan/AudioScan.h"

#include <chrono>
#include <thread>

namespace
{
const juce::File& threeMinuteFile()
{
    static const juce::File file = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quaverly_scan_bench.wav");
        scantest::writeWav (f, 44100.0, 2, 44100 * 180, [] (int ch, int i)
        {
            // A few notes and some hash, so no frame is trivially silent.
            return 0.3f * scantest::sineAt (ch == 0 ? 261.63 : 329.63, 44100.0, i)
                   + 0.2f * scantest::sineAt (440.0 + (i / 44100) * 10.0, 44100.0, i)
                   + 0.01f * (float) ((i * 7919) % 201 - 100) / 100.0f;
        });
        return f;
    }();
    return file;
}
} // namespace

static void BM_ScanThreeMinuteStereoFile (benchmark::State& state)
{
    const auto path = threeMinuteFile().getFullPathName();
    size_t frames = 0;

    for (auto _ : state)
    {
        AudioScan scan;
        scan.startAnalysis (path, 120.0, 0.0);
        scan.waitForWorker();
        frames = scan.getFramesCopy().size();
    }

    state.counters["frames"] = (double) frames;
}
BENCHMARK (BM_ScanThreeMinuteStereoFile)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);

// The frames alone from a three-minute mono buffer, by thread count (1 is the
// vectorised pass on one core).
static void BM_ScanFramesThreeMinutes (benchmark::State& state)
{
    constexpr int length = 44100 * 180;
    std::vector<float> audio ((size_t) length);

    for (int i = 0; i < length; ++i)
        audio[(size_t) i] = 0.5f * scantest::sineAt (261.63, 44100.0, i);

    std::vector<ScanFrame> frames;
    scan::AnalysisControl control;
    control.threads = (int) state.range (0);

    for (auto _ : state)
        scan::analyseAll (audio.data(), length, 44100.0, 120.0, 0.0, frames, control);

    state.counters["frames"] = (double) frames.size();
}
BENCHMARK (BM_ScanFramesThreeMinutes)->Arg (1)->Arg (4)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (2);

// How long the message thread waits when it stops a running scan of a long
// file (30 minutes of 8-bit mono, 317 MB as floats): by a new scan, a cancel
// with the worker joined, or destruction; at the start and some way in.
namespace
{
const juce::File& halfHourFile()
{
    static const juce::File file = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quaverly_scan_cancel_bench.wav");
        scantest::writeWav (f, 44100.0, 1, 44100 * 1800, [] (int, int i) { return 0.25f * scantest::sineAt (220.0, 44100.0, i); }, 8);
        return f;
    }();
    return file;
}

const juce::File& tinyFile()
{
    static const juce::File file = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quaverly_scan_tiny_bench.wav");
        scantest::writeWav (f, 44100.0, 1, 1000, [] (int, int) { return 0.0f; });
        return f;
    }();
    return file;
}

enum StopAction { newScan, cancelAndJoin, destroy };
} // namespace

static void BM_ScanStopLatency (benchmark::State& state)
{
    const auto path = halfHourFile().getFullPathName();
    const auto tiny = tinyFile().getFullPathName();
    const auto action = (StopAction) state.range (0);
    const auto delay = std::chrono::milliseconds (state.range (1));
    double worst = 0.0;

    for (auto _ : state)
    {
        auto scan = std::make_unique<AudioScan>();
        scan->startAnalysis (path, 120.0, 0.0);
        std::this_thread::sleep_for (delay);

        const auto start = std::chrono::steady_clock::now();

        if (action == newScan)
            scan->startAnalysis (tiny, 120.0, 0.0);
        else if (action == cancelAndJoin)
        {
            scan->requestCancel();
            scan->waitForWorker();
        }
        else
            scan.reset();

        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        worst = std::max (worst, seconds);
        state.SetIterationTime (seconds);

        if (scan != nullptr)
            scan->waitForWorker();
    }

    state.counters["worst_ms"] = worst * 1000.0;
}
BENCHMARK (BM_ScanStopLatency)
    ->ArgNames ({ "action", "delay_ms" })
    ->ArgsProduct ({ { newScan, cancelAndJoin, destroy }, { 0, 30, 300 } })
    ->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (5);
