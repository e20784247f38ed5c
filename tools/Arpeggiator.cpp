/*
 * Turns a set of held notes into a stepped sequence. arpeggiate walks the notes' whole span in
 * fixed steps, gathers the notes sounding at each step in ascending note-number order, and takes
 * one of them per step through pickIndex according to the pattern. arpRateIndex maps the dialog's
 * knob value to a row of arpRates. The random pattern draws from an mt19937 seeded once per call,
 * so the output depends only on the arguments.
 */
#include "Arpeggiator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

// NaN and non-positive values fail the test and give row 0. Other values truncate and clamp, so
// 3.7 gives 3 and 9 gives 6.
int arpRateIndex (double knobValue) noexcept
{
    if (! (knobValue > 0.0))
        return 0;

    return knobValue >= arpRateCount - 1 ? arpRateCount - 1 : (int) knobValue;
}

namespace
{
// Far beyond any real span and rate, but it keeps a runaway input (a tiny
// step over a long span) from freezing the message thread.
constexpr long maxArpSteps = 1L << 20;

// `count` is the number of notes emitted so far and `n` the number sounding. It is called only
// with n of at least 2.
int pickIndex (int pattern, int count, int n, std::mt19937& random)
{
    int index = 0;

    switch (pattern)
    {
        case arpDown:
            index = n - 1 - (count % n);
            break;

        case arpUpDown:
        {
            // With n = 3 the period is 4, so r = 0, 1, 2, 3 gives indices 0, 1, 2, 1, and the top
            // and bottom notes are not repeated.
            const int period = std::max (2 * n - 2, 1);
            const int r = count % period;
            index = r < n ? r : period - r;
            break;
        }

        case arpRandom:
            // The raw 32-bit output, not a distribution object: distributions
            // differ between standard libraries, the engine's output does not.
            index = (int) (static_cast<uint32_t> (random()) % (uint32_t) n);
            break;

        case arpUp:
        default:
            index = count % n;
            break;
    }

    return std::clamp (index, 0, n - 1);
}
} // namespace

std::vector<NoteData> arpeggiate (const std::vector<NoteData>& notes, double stepBeats,
                                  int noteType, double gate, int pattern, int seed)
{
    std::vector<NoteData> result;

    // Empty input, a step that is non-positive, NaN or infinite, or a NaN gate all give no notes.
    if (notes.empty() || ! (stepBeats > 0.0) || ! std::isfinite (stepBeats) || std::isnan (gate))
        return result;

    double step = stepBeats;

    // Dotted makes the step 1.5 times longer and triplet makes it two thirds as long, so 0.5
    // becomes 0.75 or about 0.333. Any other noteType leaves the step unchanged.
    if (noteType == arpDot)
        step *= 1.5;
    else if (noteType == arpTrip)
        step *= 0.6666666666666666;

    // Gate is clamped to 5%..100% of the step, with at least 0.01 beat; a step of 0.5 with gate
    // 0.8 gives 0.4.
    const double noteLength = std::max (0.01, step * std::clamp (gate, 0.05, 1.0));

    double spanStart = notes.front().startBeat;
    double spanEnd = notes.front().endBeat();

    for (const auto& n : notes)
    {
        spanStart = std::min (spanStart, n.startBeat);
        spanEnd = std::max (spanEnd, n.endBeat());
    }

    // A 4-beat span at a 0.0625 step is 64 steps, well under the cap. Beyond the cap, or with a
    // non-finite span, no notes are made.
    if (! std::isfinite (spanStart) || ! std::isfinite (spanEnd)
        || (spanEnd - spanStart) / step > (double) maxArpSteps)
        return result;

    // Stable, so equal note numbers keep their given order everywhere.
    auto sorted = notes;
    std::stable_sort (sorted.begin(), sorted.end(),
                      [] (const NoteData& a, const NoteData& b) { return a.noteNumber < b.noteNumber; });

    std::mt19937 random (static_cast<uint32_t> (seed));
    std::vector<const NoteData*> sounding;
    sounding.reserve (sorted.size());
    int count = 0;

    // The 0.001 margins absorb drift from adding `step` repeatedly, so a step landing just short
    // of the span's end or of a note's start is not lost or doubled.
    for (double t = spanStart; t < spanEnd - 0.001; t += step)
    {
        sounding.clear();

        // A note counts as sounding when it has started by t, within tolerance, and lasts past t.
        // Walking `sorted` keeps `sounding` in ascending note order, which the patterns index
        // into.
        for (const auto& n : sorted)
            if (n.startBeat <= t + 0.001 && n.startBeat + n.lengthBeats > t + 0.001)
                sounding.push_back (&n);

        // Steps where nothing sounds make no note and do not advance `count`, so the pattern
        // resumes where it left off.
        if (sounding.empty())
            continue;

        const int n = (int) sounding.size();
        // A lone sounding note is taken directly, so random draws are used only when there is a
        // choice.
        const auto& picked = *sounding[(size_t) (n == 1 ? 0 : pickIndex (pattern, count, n, random))];
        // The last note is trimmed at the span's end, and a remnant shorter than 0.01 beat is
        // skipped.
        const double length = std::min (spanEnd - t, noteLength);

        if (length < 0.01)
            continue;

        NoteData note;
        note.noteNumber = picked.noteNumber;
        note.velocity = picked.velocity;
        note.startBeat = t;
        note.lengthBeats = length;
        // Only pitch and velocity come from the source note; release velocity, id and colours are
        // fixed values.
        note.releaseVelocity = 64;
        note.id = 0;
        note.colourA = defaultColourA;
        note.colourB = defaultColourB;
        result.push_back (std::move (note));
        ++count;
    }

    return result;
}
