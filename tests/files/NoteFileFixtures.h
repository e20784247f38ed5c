/*
 * Helpers for tests that work with Standard MIDI Files and note lists. The midibytes helpers build
 * a file from a header and Track objects, and each Track collects delta-timed events through at().
 * decodeSingleTrack walks the bytes of the first track back into text lines. The notetext helpers
 * build notes tersely and print them. Events must be added to a Track in tick order, because each
 * delta is an unsigned difference.
 */
#pragma once

// Hand-made Standard MIDI Files, a plain decoder of written ones that keeps
// the events in the order they are stored (the framework's reader re-sorts
// them), and notes as short text for comparing whole lists.
#include "core/NoteData.h"

#include <juce_core/juce_core.h>

#include <cstdio>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace midibytes
{
// Writes 7-bit groups with the most significant first and the high bit set on every group but the
// last. For example, 480 is 3 * 128 + 96, so it is written as 0x83 0x60. Five groups hold 35 bits,
// enough for any uint32_t.
inline void appendVarLength (std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t groups[5];
    int n = 0;

    do
    {
        groups[n++] = (uint8_t) (value & 0x7f);
        value >>= 7;
    } while (value != 0);

    while (n > 1)
        out.push_back ((uint8_t) (groups[--n] | 0x80));

    out.push_back (groups[0]);
}

// Writes the low `bytes` bytes of value, most significant first.
inline void appendBig (std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = bytes; --i >= 0;)
        out.push_back ((uint8_t) (value >> (8 * i)));
}

// Events at absolute ticks, in the order given.
struct Track
{
    Track& at (uint32_t tick, std::initializer_list<int> data)
    {
        // The delta is an unsigned difference, so events must be added with ticks that never go
        // back.
        appendVarLength (bytes, tick - lastTick);
        lastTick = tick;

        for (int b : data)
            bytes.push_back ((uint8_t) b);

        return *this;
    }

    // Microseconds per quarter note.
    Track& tempo (uint32_t tick, uint32_t micros)
    {
        // A tempo meta event: FF 51, a length of 3, then the microseconds in three bytes, most
        // significant first. For example, 500000 is written as 07 A1 20.
        return at (tick, { 0xff, 0x51, 0x03, (int) (micros >> 16) & 0xff, (int) (micros >> 8) & 0xff, (int) micros & 0xff });
    }

    std::vector<uint8_t> bytes;
    uint32_t lastTick = 0;
};

inline juce::MemoryBlock file (int timeFormat, std::initializer_list<Track> tracks, int format = 1)
{
    std::vector<uint8_t> out { 'M', 'T', 'h', 'd' };
    appendBig (out, 6, 4);
    appendBig (out, (uint32_t) format, 2);
    appendBig (out, (uint32_t) tracks.size(), 2);
    // Masking keeps the low 16 bits, so a negative timeFormat is written in two's complement.
    appendBig (out, (uint32_t) (timeFormat & 0xffff), 2);

    for (const auto& t : tracks)
    {
        for (char c : std::string ("MTrk"))
            out.push_back ((uint8_t) c);

        appendBig (out, (uint32_t) t.bytes.size(), 4);
        out.insert (out.end(), t.bytes.begin(), t.bytes.end());
    }

    return juce::MemoryBlock (out.data(), out.size());
}

// "480 90 3C 64": absolute tick, then the channel message in hex (running
// status expanded). Meta events show as "tick FF type".
inline std::vector<std::string> decodeSingleTrack (const juce::MemoryBlock& data)
{
    std::vector<std::string> lines;
    const auto* p = static_cast<const uint8_t*> (data.getData());
    const size_t size = data.getSize();

    // Reads only the first track. The 14-byte header is followed by "MTrk" at offset 14 and its
    // length at 18, and events start at 22. The length field is not used; events are read to the
    // end of the data.
    if (size < 22 || std::string ((const char*) p + 14, 4) != "MTrk")
        return { "bad file" };

    size_t i = 22;
    uint32_t tick = 0;
    uint8_t status = 0;

    auto hex = [] (int v) { return juce::String::toHexString (v).paddedLeft ('0', 2).toUpperCase().toStdString(); };

    while (i < size)
    {
        uint32_t delta = 0;

        while (i < size)
        {
            const auto b = p[i++];
            // Collects a variable-length delta 7 bits at a time until it reads a byte with the
            // high bit clear.
            delta = (delta << 7) | (b & 0x7f);

            if ((b & 0x80) == 0)
                break;
        }

        tick += delta;

        // Data ending after a delta ends the decoding.
        if (i >= size)
            break;

        if (p[i] == 0xff)
        {
            lines.push_back (std::to_string (tick) + " FF " + hex (p[i + 1]));
            // Skips the FF byte, the type, the one-byte length and that many data bytes.
            i += 3 + p[i + 2];
            continue;
        }

        // A byte with the high bit set is a new status. Otherwise the previous status is reused,
        // which is running status, and the byte is the first data byte.
        if ((p[i] & 0x80) != 0)
            status = p[i++];

        lines.push_back (std::to_string (tick) + " " + hex (status) + " " + hex (p[i]) + " " + hex (p[i + 1]));
        i += 2;
    }

    return lines;
}
} // namespace midibytes

namespace notetext
{
inline NoteData makeNote (int key, double start, double length, PointList points = {}, int velocity = 100)
{
    NoteData n;
    n.noteNumber = key;
    n.startBeat = start;
    n.lengthBeats = length;
    n.pitchPoints = std::move (points);
    n.velocity = velocity;
    return n;
}

inline PitchPoint point (double time, double offset)
{
    PitchPoint p;
    p.time = time;
    p.pitchOffset = offset;
    return p;
}

inline std::string number (double v)
{
    char text[32];
    // Six significant digits, so 0.1 + 0.2 prints as 0.3 and 2.0 prints as 2.
    std::snprintf (text, sizeof (text), "%.6g", v);
    return text;
}

// "60@2+1 v100" per note, with " p[time:offset ...]" when it has pitch points
// ("b" marks broken handles).
inline std::string describe (const NoteList& notes)
{
    std::string s;

    for (const auto& n : notes)
    {
        if (! s.empty())
            s += "; ";

        s += std::to_string (n.noteNumber) + "@" + number (n.startBeat) + "+" + number (n.lengthBeats) + " v"
             + std::to_string (n.velocity);

        if (! n.pitchPoints.empty())
        {
            s += " p[";

            for (const auto& p : n.pitchPoints)
                s += number (p.time) + ":" + number (p.pitchOffset) + (p.handlesBroken ? "b" : "") + " ";

            // Turns the last point's trailing space into the closing bracket, for example " p[0:0
            // 0.5:2b]".
            s.back() = ']';
        }
    }

    return s;
}
} // namespace notetext
