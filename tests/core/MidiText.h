#pragma once

// MIDI buffers as readable lines, for comparing whole byte sequences.
#include <juce_audio_basics/juce_audio_basics.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace miditext
{
using Lines = std::vector<std::string>;

// "4: E1 2A 40": sample position, then the message bytes in hex.
inline Lines describe (const juce::MidiBuffer& buffer)
{
    Lines lines;

    for (const auto m : buffer)
    {
        juce::String s;
        s << m.samplePosition << ":";

        for (int i = 0; i < m.numBytes; ++i)
            s << " " << juce::String::toHexString ((int) m.data[i]).paddedLeft ('0', 2).toUpperCase();

        lines.push_back (s.toStdString());
    }

    return lines;
}

inline Lines join (std::initializer_list<Lines> parts)
{
    Lines all;

    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());

    return all;
}

inline const Lines mpeConfig { "0: B0 65 00", "0: B0 64 06", "0: B0 06 0F", "0: B0 26 00", "0: E0 00 40" };
} // namespace miditext
