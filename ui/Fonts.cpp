#include "ui/Fonts.h"

#include "BinaryData.h"

namespace
{
// The three embedded typefaces, decoded on first use and released when JUCE
// shuts down (at module unload), before its leak checks run.
class EmbeddedTypefaces : private juce::DeletedAtShutdown
{
public:
    ~EmbeddedTypefaces() override { clearSingletonInstance(); }

    juce::Typeface::Ptr regular = juce::Typeface::createSystemTypefaceFor (BinaryData::InterRegular_otf,
                                                                         (size_t) BinaryData::InterRegular_otfSize);
    juce::Typeface::Ptr bold = juce::Typeface::createSystemTypefaceFor (BinaryData::InterBold_otf,
                                                                      (size_t) BinaryData::InterBold_otfSize);
    juce::Typeface::Ptr extraBold = juce::Typeface::createSystemTypefaceFor (BinaryData::InterExtraBold_otf,
                                                                           (size_t) BinaryData::InterExtraBold_otfSize);

    JUCE_DECLARE_SINGLETON (EmbeddedTypefaces, false)
};

JUCE_IMPLEMENT_SINGLETON (EmbeddedTypefaces)

juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height)
{
    // The weight comes from the embedded file itself, so no bold flag is set.
    return juce::Font (typeface).withHeight (height);
}
} // namespace

juce::Font getInterFont (float height)          { return makeFont (EmbeddedTypefaces::getInstance()->regular, height); }
juce::Font getInterBoldFont (float height)      { return makeFont (EmbeddedTypefaces::getInstance()->bold, height); }
juce::Font getInterExtraBoldFont (float height) { return makeFont (EmbeddedTypefaces::getInstance()->extraBold, height); }
