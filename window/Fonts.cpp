#include "Fonts.h"

#include "BinaryData.h"

namespace
{
juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height)
{
    // The weight comes from the embedded file itself, so no bold flag is set.
    return juce::Font (typeface).withHeight (height);
}
} // namespace

// Each typeface is decoded once, by whichever thread asks first (local statics
// are thread-safe), and kept for the life of the module.
juce::Font getInterFont (float height)
{
    static const juce::Typeface::Ptr typeface =
        juce::Typeface::createSystemTypefaceFor (BinaryData::InterRegular_otf, (size_t) BinaryData::InterRegular_otfSize);
    return makeFont (typeface, height);
}

juce::Font getInterBoldFont (float height)
{
    static const juce::Typeface::Ptr typeface =
        juce::Typeface::createSystemTypefaceFor (BinaryData::InterBold_otf, (size_t) BinaryData::InterBold_otfSize);
    return makeFont (typeface, height);
}

juce::Font getInterExtraBoldFont (float height)
{
    static const juce::Typeface::Ptr typeface =
        juce::Typeface::createSystemTypefaceFor (BinaryData::InterExtraBold_otf, (size_t) BinaryData::InterExtraBold_otfSize);
    return makeFont (typeface, height);
}
