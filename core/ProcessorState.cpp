// The saved state: one "Quaverly" element in JUCE's binary XML envelope.
#include "PluginProcessor.h"

#include "LoopLength.h"
#include "ThemeManager.h"

#include <cmath>

namespace
{
// Deeper than any state we write by far; refuses input that would make the
// recursive XML parser run out of stack.
constexpr int maxXmlDepth = 64;

bool nestingWithinLimit (const juce::String& text)
{
    int depth = 0;
    auto p = text.getCharPointer();
    juce::juce_wchar previous = 0;

    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();

        if (previous == '<')
        {
            if (c == '/')
                --depth;
            else if (c != '?' && c != '!' && ++depth > maxXmlDepth)
                return false;
        }
        else if (previous == '/' && c == '>')
        {
            --depth;
        }

        previous = c;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    if (juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8, juce::jmin (sizeInBytes - 8, length));

    if (! nestingWithinLimit (text))
        return {};

    return juce::parseXML (text);
}

// Saved states are outside input: every number is read as a double, checked
// for being finite and range-limited before it becomes an int.
double readDouble (const juce::XmlElement& e, const char* name, double fallback)
{
    const double v = e.getDoubleAttribute (name, fallback);
    return std::isfinite (v) ? v : fallback;
}

int readInt (const juce::XmlElement& e, const char* name, int fallback, int lo, int hi)
{
    if (! e.hasAttribute (name))
        return fallback;

    const double v = e.getDoubleAttribute (name, fallback);
    return std::isfinite (v) ? (int) juce::jlimit ((double) lo, (double) hi, std::trunc (v)) : fallback;
}

// Colours are written as signed 32-bit decimals; read them back bit for bit.
uint32_t readColour (const juce::XmlElement& e, const char* name, uint32_t fallback)
{
    const double v = e.getDoubleAttribute (name, (double) (int32_t) fallback);

    if (! std::isfinite (v) || v < -2147483648.0 || v > 4294967295.0)
        return fallback;

    return (uint32_t) (int64_t) v;
}

PitchPoint readPoint (const juce::XmlElement& e, const char* valueName)
{
    PitchPoint p;
    p.time = readDouble (e, "t", 0.0);
    p.pitchOffset = readDouble (e, valueName, 0.0);
    return p;
}

NoteData readNote (const juce::XmlElement& xml)
{
    NoteData note;
    note.noteNumber = readInt (xml, "nn", 60, 0, 127);
    note.startBeat = readDouble (xml, "start", 0.0);
    note.lengthBeats = readDouble (xml, "len", 1.0);
    note.velocity = readInt (xml, "vel", 100, 1, 127);
    note.releaseVelocity = readInt (xml, "relVel", 64, 0, 127);

    // A zero, negative or broken length would make a note that never ends.
    if (! (note.lengthBeats > 0.0))
        note.lengthBeats = 0.25;

    if (xml.hasAttribute ("colA"))
    {
        note.hasCustomColour = true;
        note.colourA = readColour (xml, "colA", defaultColourA);
        note.colourB = readColour (xml, "colB", defaultColourB);
    }

    for (const auto* child : xml.getChildIterator())
    {
        if (child->hasTagName ("PP"))
        {
            auto p = readPoint (*child, "p");
            p.handleInX = readDouble (*child, "hix", 0.0);
            p.handleInY = readDouble (*child, "hiy", 0.0);
            p.handleOutX = readDouble (*child, "hox", 0.0);
            p.handleOutY = readDouble (*child, "hoy", 0.0);
            p.handlesBroken = child->getBoolAttribute ("broken", false);
            note.pitchPoints.push_back (p);
        }
        else if (child->hasTagName ("PressP"))
        {
            note.pressurePoints.push_back (readPoint (*child, "v"));
        }
        else if (child->hasTagName ("SlideP"))
        {
            note.slidePoints.push_back (readPoint (*child, "v"));
        }
        else if (child->hasTagName ("PanP"))
        {
            note.panPoints.push_back (readPoint (*child, "v"));
        }
    }

    sortPointsByTime (note.pitchPoints);
    return note;
}

std::unique_ptr<juce::XmlElement> writeNote (const NoteData& note)
{
    auto xml = std::make_unique<juce::XmlElement> ("Note");
    xml->setAttribute ("nn", note.noteNumber);
    xml->setAttribute ("start", note.startBeat);
    xml->setAttribute ("len", note.lengthBeats);
    xml->setAttribute ("vel", note.velocity);
    xml->setAttribute ("relVel", note.releaseVelocity);

    if (note.hasCustomColour)
    {
        xml->setAttribute ("colA", (int) (int32_t) note.colourA);
        xml->setAttribute ("colB", (int) (int32_t) note.colourB);
    }

    for (const auto& p : note.pitchPoints)
    {
        auto* pp = xml->createNewChildElement ("PP");
        pp->setAttribute ("t", p.time);
        pp->setAttribute ("p", p.pitchOffset);

        if (hasHandles (p))
        {
            pp->setAttribute ("hix", p.handleInX);
            pp->setAttribute ("hiy", p.handleInY);
            pp->setAttribute ("hox", p.handleOutX);
            pp->setAttribute ("hoy", p.handleOutY);

            if (p.handlesBroken)
                pp->setAttribute ("broken", "1");
        }
    }

    const std::pair<const char*, const PointList*> lanes[] = {
        { "PressP", &note.pressurePoints }, { "SlideP", &note.slidePoints }, { "PanP", &note.panPoints }
    };

    for (const auto& [tag, list] : lanes)
    {
        for (const auto& p : *list)
        {
            auto* lp = xml->createNewChildElement (tag);
            lp->setAttribute ("t", p.time);
            lp->setAttribute ("v", p.pitchOffset);
        }
    }

    return xml;
}
} // namespace

void QuaverlyAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement root ("Quaverly");
    root.setAttribute ("version", "0.7.0");

    root.addChildElement (synthHost.saveState().release());
    root.createNewChildElement ("ParamMappings");

    auto* notesXml = root.createNewChildElement ("Notes");

    for (const auto& note : noteStore.getNotesCopy())
        notesXml->addChildElement (writeNote (note).release());

    root.setAttribute ("editorW", editorW);
    root.setAttribute ("editorH", editorH);
    root.setAttribute ("loopStartBar", loopStartBar.load());
    root.setAttribute ("loopEndBeat", loopEndBeat);
    root.setAttribute ("loopEndManual", loopEndManual ? 1 : 0);
    root.setAttribute ("loopCount", loopCount.load());
    root.setAttribute ("outputEnabled", outputEnabled.load() ? 1 : 0);
    root.setAttribute ("playbackMode", playbackMode.load());
    root.setAttribute ("triggerNote", triggerNote.load());

    root.addChildElement (ThemeManager::get().createXml().release());

    root.setAttribute ("scaleHighlight", scaleHighlight ? "1" : "0");
    root.setAttribute ("scaleRoot", scaleRoot);
    root.setAttribute ("scaleMode", scaleMode);

    copyXmlToBinary (root, destData);
}

void QuaverlyAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto root = parseStateBlob (data, sizeInBytes);

    if (root == nullptr || ! (root->hasTagName ("Quaverly") || root->hasTagName ("Corvane")))
        return;

    if (auto* hosted = root->getChildByName ("HostedPlugin"))
        synthHost.restoreState (*hosted);

    if (auto* notesXml = root->getChildByName ("Notes"))
    {
        noteStore.clearNotes();

        for (const auto* noteXml : notesXml->getChildIterator())
            noteStore.addNote (readNote (*noteXml));
    }

    editorW = readInt (*root, "editorW", 1000, 1, 16384);
    editorH = readInt (*root, "editorH", 650, 1, 16384);
    loopStartBar.store (readDouble (*root, "loopStartBar", 1.0));
    loopEndBeat = readDouble (*root, "loopEndBeat", -1.0);
    loopEndManual = root->getBoolAttribute ("loopEndManual", false);
    loopCount.store (readDouble (*root, "loopCount", 1.0));
    outputEnabled.store (root->getBoolAttribute ("outputEnabled", true));
    playbackMode.store (0);
    triggerNote.store (readInt (*root, "triggerNote", -1, -1, 127));

    if (auto* theme = root->getChildByName ("Theme"))
        ThemeManager::get().setCurrentIndex (readInt (*theme, "skinIndex", 0, -1, 1000));

    scaleHighlight = root->getBoolAttribute ("scaleHighlight", false);
    scaleRoot = readInt (*root, "scaleRoot", 0, 0, 11);
    scaleMode = readInt (*root, "scaleMode", 0, 0, 11);

    // The loop length is otherwise pushed by the open window; compute it here
    // so host playback loops right before the window is ever opened.
    updateLoopLengthFromNotes();
}
