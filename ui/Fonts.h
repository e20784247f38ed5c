#pragma once

#include <juce_graphics/juce_graphics.h>

// The Inter typeface, embedded in the module, in the three weights our own
// painters use. Safe to call from any thread and before any window exists;
// the framework limits the height to 0.1..10000.
juce::Font getInterFont (float height);
juce::Font getInterBoldFont (float height);
juce::Font getInterExtraBoldFont (float height);

// True when the font's glyphs may be laid out and drawn on several threads at
// once: our hinted typefaces. Others (the framework's, and ours outside the
// hinted heights) load glyphs lazily without a lock, one thread at a time only.
bool isSafeOnSeveralThreads (const juce::Font& font);
