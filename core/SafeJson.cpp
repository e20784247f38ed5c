#include "SafeJson.h"

#include <array>

JsonShape measureJson (const juce::String& text)
{
    // Walks the characters as the parser decodes them (invalid UTF-8 bytes
    // included), so both see the same digits, quotes and brackets.
    JsonShape shape;
    int depth = 0, digits = 0;
    // Whether each open container is an object, and its members so far; levels
    // deeper than the parser is let to go are not counted (such text is refused).
    std::array<bool, maxSafeJsonDepth + 2> isObject {};
    std::array<int, maxSafeJsonDepth + 2> members {};
    const auto counted = [&] { return depth > 0 && depth < (int) isObject.size(); };
    bool exponent = false, fraction = false;
    juce::juce_wchar quote = 0, previous = 0, beforePrevious = 0;
    const auto isDigit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };
    const auto isExponentMark = [] (juce::juce_wchar c) { return c == 'e' || c == 'E'; };

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (quote == 0 && isDigit (c))
        {
            if (digits++ == 0)
            {
                fraction = previous == '.';
                exponent = isExponentMark (previous) || ((previous == '+' || previous == '-') && isExponentMark (beforePrevious));
            }

            if (exponent)
                shape.exponentDigits = juce::jmax (shape.exponentDigits, digits);
            else if (! fraction)
                shape.integerDigits = juce::jmax (shape.integerDigits, digits);
        }
        else
        {
            digits = 0;

            if (quote != 0)
            {
                if (c == '\\' && ! p.isEmpty())
                    p.getAndAdvance(); // the escaped character cannot end the string
                else if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '[' || c == '{')
            {
                shape.depth = juce::jmax (shape.depth, ++depth);
                ++shape.items; // the first member or element

                if (counted())
                {
                    isObject[(size_t) depth] = c == '{';
                    members[(size_t) depth] = 1;
                    shape.objectMembers = juce::jmax (shape.objectMembers, c == '{' ? 1 : 0);
                }
            }
            else if ((c == ']' || c == '}') && depth > 0)
            {
                --depth;
            }
            else if (c == ',')
            {
                ++shape.items;

                if (counted() && isObject[(size_t) depth])
                    shape.objectMembers = juce::jmax (shape.objectMembers, ++members[(size_t) depth]);
            }
            else if (c == '-')
            {
                // The parser skips blanks after a minus and then takes whatever
                // comes as the number's first digit, quotes and brackets
                // included, worth up to seven decimal places.
                // Advanced a character at a time by decoding: stepping over a
                // malformed lead byte can pass the end of the text.
                while (! p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
                    p.getAndAdvance();

                // The terminator too, which the parser then steps over: what
                // follows it in memory (a message with a zero byte) was never
                // looked at here.
                if (p.isEmpty())
                    shape.minusAtEnd = true;

                if (! p.isEmpty() && ! isDigit (*p))
                {
                    beforePrevious = c;
                    previous = p.getAndAdvance();
                    digits = 7;
                    exponent = fraction = false;
                    continue;
                }
            }
        }

        beforePrevious = previous;
        previous = c;
    }

    return shape;
}

bool isSafeForJsonParser (const JsonShape& shape)
{
    return shape.depth <= maxSafeJsonDepth
        && shape.integerDigits <= maxJsonIntegerDigits
        && shape.exponentDigits <= maxJsonExponentDigits
        && shape.objectMembers <= maxJsonObjectMembers
        && shape.items <= maxJsonItems
        && ! shape.minusAtEnd;
}

bool isSafeForJsonParser (const juce::String& text)
{
    // The parser steps over a malformed UTF-8 sequence by its lead byte
    // alone, and can read past the end of the text: such text is refused.
    return juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int) text.getNumBytesAsUTF8())
        && isSafeForJsonParser (measureJson (text));
}

juce::var parseJsonSafely (const juce::String& text)
{
    juce::var document;

    if (! isSafeForJsonParser (text) || juce::JSON::parse (text, document).failed())
        return {};

    return document;
}
