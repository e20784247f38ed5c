#include "SetPitch.h"

#include "Tuning.h"
#include "core/NoteStore.h"

#include <cmath>

namespace
{
bool isBlank (juce::juce_wchar c) noexcept
{
    return c == ' ' || c == '\t';
}

bool isDigit (juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}

// The framework's number reader gathers an exponent's digits in an int without
// an overflow check ("1e4294967296" comes back as 1), so a cents value with
// more exponent digits than any double needs is no number. Walks the text as
// that reader does: sign, digits with one decimal point, then the exponent.
constexpr int maxCentsExponentDigits = 3;

bool hasRunawayExponent (const juce::String& number)
{
    auto p = number.getCharPointer();

    if (*p == '+' || *p == '-')
        ++p;

    for (bool point = false; isDigit (*p) || (*p == '.' && ! point); ++p)
        point = point || *p == '.';

    if (*p != 'e' && *p != 'E')
        return false;

    ++p;

    if (*p == '+' || *p == '-')
        ++p;

    int digits = 0;

    for (; isDigit (*p); ++p)
        ++digits;

    return digits > maxCentsExponentDigits;
}
} // namespace

double parsePitchText (const juce::String& input)
{
    const auto text = input.trim().toUpperCase();
    const int count = text.length();

    if (count == 0)
        return -1.0;

    const auto letter = text[0];
    int semitone = 0;

    switch (letter)
    {
        case 'C': semitone = 0; break;
        case 'D': semitone = 2; break;
        case 'E': semitone = 4; break;
        case 'F': semitone = 5; break;
        case 'G': semitone = 7; break;
        case 'A': semitone = 9; break;
        case 'B': semitone = 11; break;
        default: return -1.0;
    }

    int pos = 1;

    if (count >= 2 && text[1] == '#')
    {
        ++semitone;
        pos = 2;
    }
    else if (count >= 2 && text[1] == 'B' && letter != 'B')
    {
        // "Db" is a flat only where an octave, cents or nothing follows, so
        // "DBX" stays D with the rest ignored.
        const bool flat = count == 2 || isDigit (text[2]) || text[2] == '+' || text[2] == '-' || isBlank (text[2]);

        if (flat)
        {
            --semitone;
            pos = 2;
        }
    }

    int octave = 5;
    bool negative = false;

    if (pos + 1 < count && text[pos] == '-' && isDigit (text[pos + 1]))
    {
        negative = true;
        ++pos;
    }

    if (pos < count && isDigit (text[pos]))
    {
        octave = (int) (text[pos] - '0');
        if (negative)
            octave = -octave;
        ++pos;
    }

    while (pos < count && isBlank (text[pos]))
        ++pos;

    double cents = 0.0;

    if (pos < count && (text[pos] == '+' || text[pos] == '-'))
    {
        const auto number = text.substring (pos).removeCharacters (juce::String (juce::CharPointer_UTF8 ("\xc2\xa2")));

        if (hasRunawayExponent (number))
            return -1.0;

        cents = number.getDoubleValue();
    }

    const double result = semitone + 12 * octave + 24 + cents / 100.0;

    // "inf", "nan" or an exponent beyond double range are not pitches.
    return std::isfinite (result) ? result : -1.0;
}

bool isSettablePitch (double target) noexcept
{
    return target >= 0.0 && target <= maxSetPitch;
}

juce::String setPitchDefaultText (const NoteList& notes, const PointPairs& pairs)
{
    // Only the first pair counts: when it names no point, the fixed default.
    if (! pairs.empty())
        if (const auto* point = findPitchPoint (notes, *pairs.begin()))
            return noteNameWithCents (findNoteById (notes, pairs.begin()->first)->noteNumber, point->pitchOffset);

    return "C5";
}

std::vector<PointMove> setPitchMoves (const NoteList& notes, const PointPairs& pairs, double target)
{
    std::vector<PointMove> moves;

    if (! isSettablePitch (target))
        return moves;

    for (const auto& [note, point, index] : resolvePoints (notes, pairs))
        moves.push_back ({ note->id, index, point->time, target - note->noteNumber });

    return moves;
}

bool applySetPitch (NoteStore& store, const NoteList& notes, const PointPairs& pairs,
                    const juce::String& text)
{
    const double target = parsePitchText (text.trim());

    if (! isSettablePitch (target))
        return false;

    store.pushUndoSnapshot();
    applyPointMoves (store, setPitchMoves (notes, pairs, target));
    return true;
}
