#include "SafeJson.h"

JsonShape measureJson (const char* text, size_t length)
{
    JsonShape shape;
    int depth = 0, digits = 0;
    bool exponent = false, fraction = false;
    char quote = 0;
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    const auto isExponentMark = [] (char c) { return c == 'e' || c == 'E'; };

    for (size_t i = 0; i < length; ++i)
    {
        const char c = text[i];

        if (quote == 0 && isDigit (c))
        {
            if (digits++ == 0)
            {
                fraction = i >= 1 && text[i - 1] == '.';
                exponent = (i >= 1 && isExponentMark (text[i - 1]))
                        || (i >= 2 && (text[i - 1] == '+' || text[i - 1] == '-') && isExponentMark (text[i - 2]));
            }

            if (exponent)
                shape.exponentDigits = juce::jmax (shape.exponentDigits, digits);
            else if (! fraction)
                shape.integerDigits = juce::jmax (shape.integerDigits, digits);

            continue;
        }

        digits = 0;

        if (quote != 0)
        {
            if (c == '\\')
                ++i; // the escaped character cannot end the string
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
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            --depth;
        }
        else if (c == '-')
        {
            // The parser takes whatever follows a minus (after blanks) as the
            // number's first digit, quotes and brackets included, worth up to
            // seven decimal places. Non-ASCII bytes are skipped like blanks,
            // which can only see more structure than the parser does.
            size_t j = i + 1;

            while (j < length && (text[j] == ' ' || (text[j] >= '\t' && text[j] <= '\r') || (unsigned char) text[j] >= 0x80))
                ++j;

            if (j < length && ! isDigit (text[j]))
            {
                i = j;
                digits = 7;
                exponent = fraction = false;
            }
        }
    }

    return shape;
}

bool isSafeForJsonParser (const JsonShape& shape)
{
    return shape.depth <= maxSafeJsonDepth
        && shape.integerDigits <= maxJsonIntegerDigits
        && shape.exponentDigits <= maxJsonExponentDigits;
}

bool isSafeForJsonParser (const juce::String& text)
{
    const auto utf8 = text.toRawUTF8();
    return isSafeForJsonParser (measureJson (utf8, std::strlen (utf8)));
}

juce::var parseJsonSafely (const juce::String& text)
{
    juce::var document;

    if (! isSafeForJsonParser (text) || juce::JSON::parse (text, document).failed())
        return {};

    return document;
}
