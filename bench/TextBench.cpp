// The painters' small text: labels at the window's heights in its three
// weights, each font fetched as the painters fetch it, drawn through the
// software renderer's glyph cache.
#include "ui/Fonts.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_SmallLabels (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 1000, 650, true, juce::SoftwareImageType());
    const char* labels[] = { "Playback Settings", "Start At Bar:", "Loop Count:", "Output:", "Enabled", "Disabled",
                             "Join Length:", "1/2 beat", "Scale:", "MPE (X)", "Velocity", "C#5", "QuaverlyTestSynth" };
    const float heights[] = { 7.5f, 9.0f, 9.5f, 10.0f, 10.5f, 11.0f, 12.0f, 13.0f, 14.0f };
    juce::Font (*const weights[]) (float) = { getInterFont, getInterBoldFont, getInterExtraBoldFont };
    int drawn = 0;

    for (auto _ : state)
    {
        juce::Graphics g (image);
        int y = 0;

        for (const auto height : heights)
            for (const auto weight : weights)
            {
                int x = 0;

                for (const auto* label : labels)
                {
                    g.setFont (weight (height));
                    g.drawText (label, x, y, 150, 16, juce::Justification::centredLeft, true);
                    x = (x + 75) % 900;
                    ++drawn;
                }

                y = (y + 24) % 640;
            }
    }

    state.counters["labels"] = benchmark::Counter ((double) drawn, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (BM_SmallLabels)->Unit (benchmark::kMicrosecond);
