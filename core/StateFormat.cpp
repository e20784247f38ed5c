#include "StateFormat.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>
#include <cmath>

namespace
{
// Deeper than any state we write by far.
constexpr int maxXmlDepth = 64;

// A strict check of the XML subset our states use: one root element,
// attributes in quotes, text, and complete entities; no declarations past the
// header, comments, CDATA or doctype; nesting at most 64 deep. JUCE's parser
// can loop, overrun or exhaust its stack on hostile input that falls outside
// this, so such input never reaches it.
class StateXmlCheck
{
public:
    explicit StateXmlCheck (std::string_view textToCheck) : text (textToCheck) {}

    bool isAcceptable()
    {
        if (text.substr (0, 5) == "<?xml")
        {
            const auto headerEnd = text.find ("?>");

            if (headerEnd == std::string_view::npos)
                return false;

            pos = headerEnd + 2;
        }

        skipSpace();
        std::vector<std::string_view> open;

        if (! startTag (open))
            return false;

        while (! open.empty())
        {
            if (atEnd())
                return false;

            if (peek() != '<')
            {
                if (! textRun())
                    return false;

                continue;
            }

            if (peek (1) == '/')
            {
                pos += 2;
                const auto closing = name();

                if (closing.empty() || closing != open.back())
                    return false;

                skipSpace();

                if (! consume ('>'))
                    return false;

                open.pop_back();
                continue;
            }

            if ((int) open.size() >= maxXmlDepth || ! startTag (open))
                return false;
        }

        skipSpace();
        return atEnd();
    }

private:
    bool atEnd() const { return pos >= text.size(); }
    char peek (size_t ahead = 0) const { return pos + ahead < text.size() ? text[pos + ahead] : '\0'; }
    bool consume (char c)
    {
        if (peek() != c)
            return false;

        ++pos;
        return true;
    }

    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isNameStart (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || (unsigned char) c >= 0x80;
    }
    static bool isNameChar (char c) { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

    void skipSpace()
    {
        while (! atEnd() && isSpace (peek()))
            ++pos;
    }

    std::string_view name()
    {
        const auto begin = pos;

        if (! isNameStart (peek()))
            return {};

        while (! atEnd() && isNameChar (peek()))
            ++pos;

        return text.substr (begin, pos - begin);
    }

    bool entity()
    {
        // At '&': one of the five named entities or a complete character reference.
        for (const char* named : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        {
            const std::string_view candidate (named);

            if (text.substr (pos, candidate.size()) == candidate)
            {
                pos += candidate.size();
                return true;
            }
        }

        if (peek (1) != '#')
            return false;

        pos += 2;
        const bool hex = consume ('x');
        long value = 0;
        int digits = 0;

        for (; ! atEnd() && peek() != ';'; ++pos, ++digits)
        {
            const char c = peek();
            int digit = -1;

            if (c >= '0' && c <= '9') digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;

            if (digit < 0 || digits >= 7)
                return false;

            value = value * (hex ? 16 : 10) + digit;
        }

        return digits > 0 && consume (';') && value > 0 && value <= 0x10FFFF;
    }

    bool textRun()
    {
        while (! atEnd() && peek() != '<')
        {
            if (peek() == '&')
            {
                if (! entity())
                    return false;
            }
            else
            {
                ++pos;
            }
        }

        return true;
    }

    bool startTag (std::vector<std::string_view>& open)
    {
        if (! consume ('<'))
            return false;

        const auto tag = name();

        if (tag.empty())
            return false;

        for (;;)
        {
            const bool spaced = ! atEnd() && isSpace (peek());
            skipSpace();

            if (consume ('>'))
            {
                open.push_back (tag);
                return true;
            }

            if (peek() == '/' && peek (1) == '>')
            {
                pos += 2;
                return true;
            }

            if (! spaced || name().empty())
                return false;

            skipSpace();

            if (! consume ('='))
                return false;

            skipSpace();
            const char quote = peek();

            if (quote != '"' && quote != '\'')
                return false;

            ++pos;

            while (! atEnd() && peek() != quote)
            {
                if (peek() == '<')
                    return false;

                if (peek() == '&')
                {
                    if (! entity())
                        return false;
                }
                else
                {
                    ++pos;
                }
            }

            if (! consume (quote))
                return false;
        }
    }

    std::string_view text;
    size_t pos = 0;
};

} // namespace

std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    if (juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    const auto* textStart = static_cast<const char*> (data) + 8;
    const int textLength = juce::jmin (sizeInBytes - 8, length);

    // The XML parser can run past the end of ill-formed UTF-8; states we
    // write are always well-formed, so anything else is refused.
    if (! juce::CharPointer_UTF8::isValidString (textStart, textLength))
        return {};

    // Stop at an embedded NUL as the text conversion below does.
    const std::string_view raw (textStart, (size_t) textLength);
    const auto checked = raw.substr (0, raw.find ('\0'));

    if (! StateXmlCheck (checked).isAcceptable())
        return {};

    const auto text = juce::String::fromUTF8 (checked.data(), (int) checked.size());

    return juce::parseXML (text);
}

namespace
{
// Saved states are outside input: every number is read as a double, checked
// for being finite and range-limited before it becomes an int.
// Locale-independent and free of the overflow JUCE's own number reader has on
// absurd exponents. Text that is not a number reads as 0, as JUCE would.
double parseNumber (const juce::String& text)
{
    // Read in place: a state holds millions of numbers, and a copy of each
    // would be an allocation.
    const char* begin = text.toRawUTF8();
    const char* end = begin + std::strlen (begin);

    while (begin < end && juce::CharacterFunctions::isWhitespace (*begin))
        ++begin;

    while (end > begin && juce::CharacterFunctions::isWhitespace (end[-1]))
        --end;

    if (begin < end && *begin == '+')
        ++begin;

    double value = 0.0;
    const auto result = std::from_chars (begin, end, value);
    return result.ec == std::errc() ? value : 0.0;
}

double readNumber (const juce::XmlElement& e, const char* name, double fallback)
{
    return e.hasAttribute (name) ? parseNumber (e.getStringAttribute (name)) : fallback;
}

double readDouble (const juce::XmlElement& e, const char* name, double fallback)
{
    const double v = readNumber (e, name, fallback);
    return std::isfinite (v) ? v : fallback;
}

int readInt (const juce::XmlElement& e, const char* name, int fallback, int lo, int hi)
{
    if (! e.hasAttribute (name))
        return fallback;

    const double v = readNumber (e, name, fallback);
    return std::isfinite (v) ? (int) juce::jlimit ((double) lo, (double) hi, std::trunc (v)) : fallback;
}

// Colours are written as signed 32-bit decimals; read them back bit for bit.
uint32_t readColour (const juce::XmlElement& e, const char* name, uint32_t fallback)
{
    const double v = readNumber (e, name, (double) (int32_t) fallback);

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

} // namespace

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

    // The saved state writes notes as text (appendNoteText); this element is
    // the form that text must equal, so it is built plainly.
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

bool isStateRoot (const juce::XmlElement& root)
{
    // "Corvane" is the root name earlier versions wrote.
    return root.hasTagName ("Quaverly") || root.hasTagName ("Corvane");
}

SavedSettings readSettings (const juce::XmlElement& root)
{
    SavedSettings s;
    s.editorW = readInt (root, "editorW", 1000, 1, 16384);
    s.editorH = readInt (root, "editorH", 650, 1, 16384);
    s.loopStartBar = readDouble (root, "loopStartBar", 1.0);
    s.loopEndBeat = readDouble (root, "loopEndBeat", -1.0);
    s.loopEndManual = root.getBoolAttribute ("loopEndManual", false);
    s.loopCount = readDouble (root, "loopCount", 1.0);
    s.outputEnabled = root.getBoolAttribute ("outputEnabled", true);
    s.playbackMode = 0; // one playback mode: whatever was saved reads as it
    s.triggerNote = readInt (root, "triggerNote", -1, -1, 127);
    s.scaleHighlight = root.getBoolAttribute ("scaleHighlight", false);
    s.scaleRoot = readInt (root, "scaleRoot", 0, 0, 11);
    s.scaleMode = readInt (root, "scaleMode", 0, 0, 11);
    return s;
}

void writeLoopAndPlaybackSettings (juce::XmlElement& root, const SavedSettings& s)
{
    root.setAttribute ("editorW", s.editorW);
    root.setAttribute ("editorH", s.editorH);
    root.setAttribute ("loopStartBar", s.loopStartBar);
    root.setAttribute ("loopEndBeat", s.loopEndBeat);
    root.setAttribute ("loopEndManual", s.loopEndManual ? 1 : 0);
    root.setAttribute ("loopCount", s.loopCount);
    root.setAttribute ("outputEnabled", s.outputEnabled ? 1 : 0);
    root.setAttribute ("playbackMode", s.playbackMode);
    root.setAttribute ("triggerNote", s.triggerNote);
}

void writeScaleSettings (juce::XmlElement& root, const SavedSettings& s)
{
    root.setAttribute ("scaleHighlight", s.scaleHighlight ? "1" : "0");
    root.setAttribute ("scaleRoot", s.scaleRoot);
    root.setAttribute ("scaleMode", s.scaleMode);
}

std::optional<int> readThemeIndex (const juce::XmlElement& root)
{
    if (auto* theme = root.getChildByName ("Theme"))
        return readInt (*theme, "skinIndex", 0, -1, 1000);

    return std::nullopt;
}

namespace
{
// A double as the framework's XML writer spells it (its serialiseDouble), fast
// for the plain cases: those print with a fixed number of decimals, then
// trailing zeros go but one. Everything else is left to the framework.
void appendNumber (std::string& out, double x)
{
    const double a = std::abs (x);

    if (x == 0.0 && ! std::signbit (x))
    {
        out += "0.0";
        return;
    }

    if (! (a > 1.0e-5 && a < 1.0e6))
    {
        out += juce::var (x).toString().toStdString();
        return;
    }

    char buffer[64];
    const bool whole = (double) (int) x == x;
    int places = 1;

    if (! whole)
    {
        if (a < 1.0)
            places = a >= 1.0e-1 ? 16 : a >= 1.0e-2 ? 17 : a >= 1.0e-3 ? 18 : a >= 1.0e-4 ? 19 : 20;
        else if (a < 1.0e3)
            places = a < 1.0e1 ? 15 : a < 1.0e2 ? 14 : 13;
        else
            places = a < 1.0e4 ? 12 : a < 1.0e5 ? 11 : 10;
    }

    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), x, std::chars_format::fixed, places);

    if (result.ec != std::errc())
    {
        out += juce::var (x).toString().toStdString();
        return;
    }

    const char* end = result.ptr;

    if (! whole)
    {
        const char* point = static_cast<const char*> (std::memchr (buffer, '.', (size_t) (end - buffer)));

        while (end > point + 2 && end[-1] == '0')
            --end;
    }

    out.append (buffer, (size_t) (end - buffer));
}

void appendAttribute (std::string& out, const char* name, double value)
{
    out += ' ';
    out += name;
    out += "=\"";
    appendNumber (out, value);
    out += '"';
}

void appendAttribute (std::string& out, const char* name, int value)
{
    out += ' ';
    out += name;
    out += "=\"";
    out += std::to_string (value);
    out += '"';
}
} // namespace

void appendNoteText (std::string& out, const NoteData& note)
{
    out += "<Note";
    appendAttribute (out, "nn", note.noteNumber);
    appendAttribute (out, "start", note.startBeat);
    appendAttribute (out, "len", note.lengthBeats);
    appendAttribute (out, "vel", note.velocity);
    appendAttribute (out, "relVel", note.releaseVelocity);

    if (note.hasCustomColour)
    {
        appendAttribute (out, "colA", (int) (int32_t) note.colourA);
        appendAttribute (out, "colB", (int) (int32_t) note.colourB);
    }

    if (note.pitchPoints.empty() && note.pressurePoints.empty() && note.slidePoints.empty() && note.panPoints.empty())
    {
        out += "/>";
        return;
    }

    out += '>';

    for (const auto& p : note.pitchPoints)
    {
        out += "<PP";
        appendAttribute (out, "t", p.time);
        appendAttribute (out, "p", p.pitchOffset);

        if (hasHandles (p))
        {
            appendAttribute (out, "hix", p.handleInX);
            appendAttribute (out, "hiy", p.handleInY);
            appendAttribute (out, "hox", p.handleOutX);
            appendAttribute (out, "hoy", p.handleOutY);

            if (p.handlesBroken)
                out += " broken=\"1\"";
        }

        out += "/>";
    }

    const std::pair<const char*, const PointList*> lanes[] = {
        { "<PressP", &note.pressurePoints }, { "<SlideP", &note.slidePoints }, { "<PanP", &note.panPoints }
    };

    for (const auto& [tag, list] : lanes)
    {
        for (const auto& p : *list)
        {
            out += tag;
            appendAttribute (out, "t", p.time);
            appendAttribute (out, "v", p.pitchOffset);
            out += "/>";
        }
    }

    out += "</Note>";
}
