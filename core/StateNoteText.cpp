// The notes' text of a saved state, written as the framework's XML writer
// would write their elements but without building them or a string per number.
#include "StateFormat.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace
{
// The framework's XML writer spells a double with its serialiseDouble: printf's
// "%.15e" outside 1e-5..1e6, "%.1f" for whole numbers, else "%.*f" with the
// places that give 16 significant digits; then trailing zeros go (one stays
// after the point) and the exponent loses its '+' and leading zeros. These
// write the same characters without a string per number.

// Its trimming, on a buffer: [begin, end) becomes the trimmed text at begin.
char* reduceLengthOfFloatText (char* begin, char* end)
{
    char* trimStart = end;
    char* trimEnd = end;
    char* exponentTrimStart = end;
    char* exponentTrimEnd = end;
    char currentChar = '\0';

    for (char* c = end - 1; c > begin; --c)
    {
        currentChar = *c;

        if (currentChar == '0' && c + 1 == trimStart)
        {
            --trimStart;
        }
        else if (currentChar == '.')
        {
            if (trimStart == c + 1 && trimStart != end && *trimStart == '0')
                ++trimStart;

            break;
        }
        else if (currentChar == 'e' || currentChar == 'E')
        {
            char* next = c + 1;

            if (next != end)
            {
                if (*next == '-')
                    ++next;

                exponentTrimStart = next;

                if (next != end && *next == '+')
                    ++next;

                exponentTrimEnd = next;
            }

            while (next != end && *next++ == '0')
                exponentTrimEnd = next;

            if (exponentTrimEnd == end)
                exponentTrimStart = c;

            trimStart = c;
            trimEnd = trimStart;
        }
    }

    if (! ((trimStart != trimEnd && currentChar == '.') || exponentTrimStart != exponentTrimEnd))
        return end;

    // The framework's four cases, each joining pieces of the text in order.
    char* out = trimStart;
    auto keep = [&out] (const char* from, const char* to)
    {
        std::memmove (out, from, (size_t) (to - from));
        out += to - from;
    };

    if (trimStart == trimEnd)
    {
        out = exponentTrimStart;
        keep (exponentTrimEnd, end);
    }
    else if (exponentTrimStart == exponentTrimEnd)
    {
        keep (trimEnd, end);
    }
    else if (trimEnd == exponentTrimStart)
    {
        keep (exponentTrimEnd, end);
    }
    else
    {
        keep (trimEnd, exponentTrimStart);
        keep (exponentTrimEnd, end);
    }

    return out;
}

// Exactly count decimal digits of value, zero-padded, ending at end.
void writeDigits (char* end, uint64_t value, int count)
{
    static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                    "8081828384858687888990919293949596979899";

    for (; count >= 8; count -= 8)
    {
        auto chunk = (uint32_t) (value % 100000000);
        value /= 100000000;

        for (int i = 0; i < 4; ++i)
        {
            end -= 2;
            std::memcpy (end, pairs + 2 * (chunk % 100), 2);
            chunk /= 100;
        }
    }

    for (; count >= 2; count -= 2)
    {
        end -= 2;
        std::memcpy (end, pairs + 2 * (value % 100), 2);
        value /= 100;
    }

    if (count > 0)
        end[-1] = (char) ('0' + value % 10);
}

char* writeUnsigned (char* out, uint64_t value)
{
    int count = 1;

    for (uint64_t limit = 10; count < 19 && value >= limit; limit *= 10) // values here are below 1e19
        ++count;

    writeDigits (out + count, value, count);
    return out + count;
}

char* writeInt (char* out, int value)
{
    if (value < 0)
        *out++ = '-';

    return writeUnsigned (out, value < 0 ? (uint64_t) -(int64_t) value : (uint64_t) value);
}

// "%.*f" for 0 < |x| < 1e6 with 10..20 places (|x| * 10^places below 1e16),
// trimmed: the exact binary value scaled and rounded half to even, as printf
// rounds.
char* writeFixed (char* out, double x, int places)
{
    uint64_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    const auto biasedExponent = (int) ((bits >> 52) & 0x7ff);
    const uint64_t mantissa = (bits & ((uint64_t (1) << 52) - 1)) | (biasedExponent != 0 ? uint64_t (1) << 52 : 0);
    const int shift = 1075 - juce::jmax (1, biasedExponent); // |x| = mantissa / 2^shift, shift > 32 here

    __extension__ using U128 = unsigned __int128; // exact products of a 53-bit mantissa and 10^20
    static constexpr auto powersOfTen = []
    {
        std::array<U128, 21> powers {};
        powers[0] = 1;

        for (size_t i = 1; i < powers.size(); ++i)
            powers[i] = powers[i - 1] * 10;

        return powers;
    }();

    const U128 scale = powersOfTen[(size_t) places];
    const U128 product = (U128) mantissa * scale;
    auto rounded = (uint64_t) (product >> shift);
    const U128 remainder = product - ((U128) rounded << shift);
    const U128 half = (U128) 1 << (shift - 1);

    if (remainder > half || (remainder == half && (rounded & 1) != 0))
        ++rounded;

    // rounded is at most 1e16, so with 17 places or more it is all fraction.
    uint64_t integerPart = 0;
    uint64_t fraction = rounded;

    if (places < 17)
    {
        integerPart = rounded / (uint64_t) scale;
        fraction = rounded % (uint64_t) scale;
    }

    if (std::signbit (x))
        *out++ = '-';

    // Trailing zeros of the fraction go, one stays after the point: only the
    // digits kept are written.
    int digits = places;

    if (fraction == 0)
    {
        digits = 1;
    }
    else
    {
        for (; fraction % 100000000 == 0; digits -= 8)
            fraction /= 100000000;

        for (const auto& [divisor, count] : { std::pair<uint64_t, int> { 10000, 4 }, { 100, 2 }, { 10, 1 } })
        {
            if (fraction % divisor == 0)
            {
                fraction /= divisor;
                digits -= count;
            }
        }
    }

    out = writeUnsigned (out, integerPart);
    *out++ = '.';
    writeDigits (out + digits, fraction, digits);
    return out + digits;
}

char* writeNumber (char* out, double x)
{
    const double a = std::abs (x);

    if (std::isnan (x))
    {
        // "%.10f" of a NaN: the C library writes its sign.
        const std::string_view text = std::signbit (x) ? "-nan" : "nan";
        std::memcpy (out, text.data(), text.size());
        return out + text.size();
    }

    if (a >= 1.0e6 || a <= 1.0e-5)
    {
        if (std::isinf (x))
        {
            const std::string_view text = x < 0 ? "-inf" : "inf";
            std::memcpy (out, text.data(), text.size());
            return out + text.size();
        }

        const auto result = std::to_chars (out, out + maxNumberTextSize, x, std::chars_format::scientific, 15);
        return reduceLengthOfFloatText (out, result.ptr);
    }

    if ((double) (int) x == x)
    {
        out = writeInt (out, (int) x);
        *out++ = '.';
        *out++ = '0';
        return out;
    }

    const int places = a < 1.0 ? (a >= 1.0e-1 ? 16 : a >= 1.0e-2 ? 17 : a >= 1.0e-3 ? 18 : a >= 1.0e-4 ? 19 : 20)
                     : a < 1.0e3 ? (a < 1.0e1 ? 15 : a < 1.0e2 ? 14 : 13)
                                 : (a < 1.0e4 ? 12 : a < 1.0e5 ? 11 : 10);

    return writeFixed (out, x, places);
}

char* writeText (char* out, std::string_view text)
{
    std::memcpy (out, text.data(), text.size());
    return out + text.size();
}

// An attribute as ` name="value"`, given ` name="`.
char* writeAttribute (char* out, std::string_view nameAndEquals, double value)
{
    out = writeNumber (writeText (out, nameAndEquals), value);
    *out++ = '"';
    return out;
}

char* writeAttribute (char* out, std::string_view nameAndEquals, int value)
{
    out = writeInt (writeText (out, nameAndEquals), value);
    *out++ = '"';
    return out;
}

// Longest attribute: a six-letter name, its quotes, a number at its longest.
constexpr size_t maxAttributeSize = 12 + maxNumberTextSize;
} // namespace

char* writeNumberText (char* out, double value)
{
    return writeNumber (out, value);
}

size_t maxNoteTextSize (const NoteData& note)
{
    const auto points = note.pitchPoints.size() + note.pressurePoints.size() + note.slidePoints.size() + note.panPoints.size();
    return 32 + 7 * maxAttributeSize + points * (32 + 6 * maxAttributeSize);
}

char* writeNoteText (char* out, const NoteData& note)
{
    out = writeText (out, "<Note");
    out = writeAttribute (out, " nn=\"", note.noteNumber);
    out = writeAttribute (out, " start=\"", note.startBeat);
    out = writeAttribute (out, " len=\"", note.lengthBeats);
    out = writeAttribute (out, " vel=\"", note.velocity);
    out = writeAttribute (out, " relVel=\"", note.releaseVelocity);

    if (note.hasCustomColour)
    {
        out = writeAttribute (out, " colA=\"", (int) (int32_t) note.colourA);
        out = writeAttribute (out, " colB=\"", (int) (int32_t) note.colourB);
    }

    if (note.pitchPoints.empty() && note.pressurePoints.empty() && note.slidePoints.empty() && note.panPoints.empty())
        return writeText (out, "/>");

    *out++ = '>';

    for (const auto& p : note.pitchPoints)
    {
        out = writeText (out, "<PP");
        out = writeAttribute (out, " t=\"", p.time);
        out = writeAttribute (out, " p=\"", p.pitchOffset);

        if (hasHandles (p))
        {
            out = writeAttribute (out, " hix=\"", p.handleInX);
            out = writeAttribute (out, " hiy=\"", p.handleInY);
            out = writeAttribute (out, " hox=\"", p.handleOutX);
            out = writeAttribute (out, " hoy=\"", p.handleOutY);

            if (p.handlesBroken)
                out = writeText (out, " broken=\"1\"");
        }

        out = writeText (out, "/>");
    }

    const std::pair<std::string_view, const PointList*> lanes[] = {
        { "<PressP", &note.pressurePoints }, { "<SlideP", &note.slidePoints }, { "<PanP", &note.panPoints }
    };

    for (const auto& [tag, list] : lanes)
    {
        for (const auto& p : *list)
        {
            out = writeText (out, tag);
            out = writeAttribute (out, " t=\"", p.time);
            out = writeAttribute (out, " v=\"", p.pitchOffset);
            out = writeText (out, "/>");
        }
    }

    return writeText (out, "</Note>");
}

void appendNoteText (std::string& out, const NoteData& note)
{
    const auto used = out.size();
    out.resize (used + maxNoteTextSize (note));
    out.resize ((size_t) (writeNoteText (out.data() + used, note) - out.data()));
}

bool savesSameNotes (const std::vector<std::shared_ptr<const NoteData>>& a,
                     const std::vector<std::shared_ptr<const NoteData>>& b)
{
    if (a.size() != b.size())
        return false;

    std::string textA, textB;

    for (size_t i = 0; i < a.size(); ++i)
    {
        if (a[i] == b[i])
            continue;

        textA.clear();
        textB.clear();
        appendNoteText (textA, *a[i]);
        appendNoteText (textB, *b[i]);

        if (textA != textB)
            return false;
    }

    return true;
}
