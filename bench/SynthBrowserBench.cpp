// Reading the maker's compatibility list: plain rows, and a hostile body of
// rows without notes that must still read in linear time.
#include "host/SynthBrowserModel.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
juce::String fetchedRows (int count, bool withNotes)
{
    std::string text ("[");
    for (int i = 0; i < count; ++i)
        text += "{\"name\":\"Synth " + std::to_string (i) + "\",\"tier\":\"compatible\""
              + (withNotes ? ",\"notes\":\"Enable MPE, set pitch bend range to 48\"}," : "},");
    return juce::String (text + "{\"name\":\"last\",\"tier\":\"verified\",\"notes\":\"end\"}]");
}

void BM_FetchedListRows (benchmark::State& state)
{
    const auto text = fetchedRows ((int) state.range (0), state.range (1) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize (SynthCompat::parseFetchedList (text).size());
    state.SetBytesProcessed (state.iterations() * (int64_t) text.getNumBytesAsUTF8());
}
BENCHMARK (BM_FetchedListRows)->Args ({ 100, 1 })->Args ({ 100000, 1 })->Args ({ 100000, 0 })->Unit (benchmark::kMillisecond);
} // namespace
