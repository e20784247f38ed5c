#include "SafeJson.h"

bool isSafeForJsonParser (const juce::String& text)
{
    constexpr int maxDepth = 32;
    constexpr int maxIntegerDigits = 18;
    int depth = 0, digitRun = 0;
    bool inString = false, escaped = false, runIsFraction = false;
    juce::juce_wchar quote = 0, previous = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                inString = false;
        }
        else if (c == '"' || c == '\'')
        {
            inString = true;
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }

        if (! inString && c >= '0' && c <= '9')
        {
            if (digitRun == 0)
                runIsFraction = (previous == '.');

            if (++digitRun > maxIntegerDigits && ! runIsFraction)
                return false;
        }
        else
        {
            digitRun = 0;
        }

        previous = c;
    }

    return true;
}

juce::var parseJsonSafely (const juce::String& text)
{
    juce::var document;

    if (! isSafeForJsonParser (text) || juce::JSON::parse (text, document).failed())
        return {};

    return document;
}
