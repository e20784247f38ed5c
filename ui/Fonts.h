#pragma once

#include <juce_graphics/juce_graphics.h>

// The Inter typeface, embedded in the module, in the three weights our own
// painters use. Safe to call from any thread and before any window exists;
// the framework limits the height to 0.1..10000.
juce::Font getInterFont (float height);
juce::Font getInterBoldFont (float height);
juce::Font getInterExtraBoldFont (float height);
