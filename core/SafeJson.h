#pragma once

// JSON from files the user picks or drops is outside input. The framework's
// parser recurses once per nesting level and gathers an integer's digits in 64
// bits without an overflow check, so text is screened before it gets there.
#include <juce_core/juce_core.h>

// False for text nested deeper than 32 levels or holding an integer part of
// more than 18 digits (neither appears in any file this plug-in writes).
bool isSafeForJsonParser (const juce::String& text);

// The parsed document; a void var when the text is refused or is not valid JSON.
juce::var parseJsonSafely (const juce::String& text);
