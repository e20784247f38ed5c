#pragma once

// JSON from outside (files the user picks or drops, messages from the network)
// is untrusted. The framework's parser recurses once per nesting level,
// gathers an integer's digits in 64 bits, and an exponent's in 32, without an
// overflow check, and looks up each new member of an object among all those
// before it; so text is measured before it gets there.
#include <juce_core/juce_core.h>

// What the parser would meet in a text, measured without parsing it: the
// deepest nesting of arrays and objects, the longest run of integer digits
// (not those after a decimal point) and of exponent digits (after "e", "E",
// "e+" or "e-"), the most members of one object and the members and elements
// of the whole text (both counted from the commas, so an empty object or array
// counts as holding one). Strings, in either quote and with escapes, are
// skipped as the parser reads them, so brackets, commas and digits inside them
// do not count.
struct JsonShape
{
    int depth = 0;
    int integerDigits = 0;
    int exponentDigits = 0;
    int objectMembers = 0;
    int items = 0;
    // A minus at the end of the text: the parser takes the terminator for the
    // number's first digit and reads on past it, where nothing was measured.
    bool minusAtEnd = false;
};

JsonShape measureJson (const juce::String& text);

constexpr int maxSafeJsonDepth = 32;
constexpr int maxJsonIntegerDigits = 18;
constexpr int maxJsonExponentDigits = 9;
// No object this plug-in writes has more than seven members (a pitch point);
// beyond this bound the parser's member look-up starts to cost.
constexpr int maxJsonObjectMembers = 256;
// Members and elements in one text: room for an .mpe file of 100,000 notes
// with twenty pitch points each (about 16.5 million), far more than settings,
// waveform files or a companion message hold.
constexpr int maxJsonItems = 1 << 24;

// False for text that is not valid UTF-8, nested deeper than 32 levels,
// holding a number the parser's arithmetic would overflow on or a minus at its
// end, or holding more members or elements than the bounds above (none of
// which appears in any file this plug-in writes).
bool isSafeForJsonParser (const JsonShape& shape);
bool isSafeForJsonParser (const juce::String& text);

// The parsed document; a void var when the text is refused or is not valid JSON.
juce::var parseJsonSafely (const juce::String& text);
