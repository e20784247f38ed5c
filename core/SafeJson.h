#pragma once

// JSON from outside (files the user picks or drops, messages from the network)
// is untrusted. The framework's parser recurses once per nesting level and
// gathers an integer's digits in 64 bits, and an exponent's in 32, without an
// overflow check, so text is measured before it gets there.
#include <juce_core/juce_core.h>

// What the parser would meet in a text, measured without parsing it: the
// deepest nesting of arrays and objects, the longest run of integer digits
// (not those after a decimal point) and of exponent digits (after "e", "E",
// "e+" or "e-"). Strings, in either quote and with escapes, are skipped as the
// parser reads them, so brackets and digits inside them do not count.
struct JsonShape
{
    int depth = 0;
    int integerDigits = 0;
    int exponentDigits = 0;
};

JsonShape measureJson (const juce::String& text);

constexpr int maxSafeJsonDepth = 32;
constexpr int maxJsonIntegerDigits = 18;
constexpr int maxJsonExponentDigits = 9;

// False for text that is not valid UTF-8, nested deeper than 32 levels, or
// holding a number the parser's arithmetic would overflow on (none of which
// appears in any file this plug-in writes).
bool isSafeForJsonParser (const JsonShape& shape);
bool isSafeForJsonParser (const juce::String& text);

// The parsed document; a void var when the text is refused or is not valid JSON.
juce::var parseJsonSafely (const juce::String& text);
