#include "StateFormat.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>
#include <cmath>
#include <limits>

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

            if (open.size() == 1 && onRootChild != nullptr)
            {
                const auto past = onRootChild (tagNameAt (pos), pos);

                if (past != std::string_view::npos)
                {
                    pos = past;
                    continue;
                }
            }

            if ((int) open.size() >= maxXmlDepth || ! startTag (open))
                return false;
        }

        skipSpace();
        return atEnd();
    }

    // Offered each child element of the root at its '<': returns the position
    // past that element when it has read the whole of it (as a well-formed
    // element in this subset), or npos to have it checked here.
    std::function<size_t (std::string_view tag, size_t start)> onRootChild;

    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isNameStart (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || (unsigned char) c >= 0x80;
    }
    static bool isNameChar (char c) { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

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

    std::string_view tagNameAt (size_t start) const
    {
        auto end = start + 1;

        if (end < text.size() && isNameStart (text[end]))
            while (end < text.size() && isNameChar (text[end]))
                ++end;

        return text.substr (start + 1, end - start - 1);
    }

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

// The state text inside JUCE's binary XML envelope, up to an embedded NUL as
// the framework's text conversion reads it; empty when the envelope or its
// UTF-8 is broken (the XML parser can run past the end of ill-formed UTF-8,
// and states we write are always well-formed).
std::optional<std::string_view> stateText (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return std::nullopt;

    if (juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return std::nullopt;

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return std::nullopt;

    const auto* textStart = static_cast<const char*> (data) + 8;
    const int textLength = juce::jmin (sizeInBytes - 8, length);

    if (! juce::CharPointer_UTF8::isValidString (textStart, textLength))
        return std::nullopt;

    const std::string_view raw (textStart, (size_t) textLength);
    return raw.substr (0, raw.find ('\0'));
}

std::unique_ptr<juce::XmlElement> parseText (std::string_view text)
{
    return juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
}

// An attribute's text as stored, or nothing when the attribute is absent.
using AttributeValue = std::optional<std::string_view>;

AttributeValue attributeValue (const juce::XmlElement& e, const char* name)
{
    if (! e.hasAttribute (name))
        return std::nullopt;

    const auto& value = e.getStringAttribute (name);
    return std::string_view (value.toRawUTF8(), value.getNumBytesAsUTF8());
}

// Whether a number that lies outside the double's range, spelled as
// from_chars matched it, is too large (rather than too small) in magnitude:
// its leading digit's decimal place is above 0.
bool isTooLarge (const char* begin, const char* end)
{
    const char* p = begin;

    if (p < end && *p == '-')
        ++p;

    int64_t place = 0, fractionDigits = 0;
    bool found = false, afterPoint = false;

    for (; p < end && *p != 'e' && *p != 'E'; ++p)
    {
        if (*p == '.')
        {
            afterPoint = true;
        }
        else if (! afterPoint)
        {
            if (found)
                ++place;
            else
                found = *p != '0';
        }
        else
        {
            ++fractionDigits;

            if (! found && *p != '0')
            {
                found = true;
                place = -fractionDigits;
            }
        }
    }

    if (! found)
        return false;

    int64_t exponent = 0;
    bool negativeExponent = false;

    if (p < end)
    {
        ++p;

        if (p < end && (*p == '-' || *p == '+'))
            negativeExponent = *p++ == '-';

        // Saturates: an exponent this large is past either end of the range.
        for (; p < end; ++p)
            exponent = std::min<int64_t> (exponent * 10 + (*p - '0'), 1000000);
    }

    return place + (negativeExponent ? -exponent : exponent) > 0;
}

// Saved states are outside input: every number is read as a double, checked
// for being finite and range-limited before it becomes an int.
// Locale-independent and free of the overflow JUCE's own number reader has on
// absurd exponents. Text that is not a number reads as 0, as JUCE would. A
// number past the double's range reads as the largest finite value of its
// sign (the framework writes the largest double rounded up past it), and one
// too small for it as zero.
double parseNumber (std::string_view text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();

    while (begin < end && juce::CharacterFunctions::isWhitespace (*begin))
        ++begin;

    while (end > begin && juce::CharacterFunctions::isWhitespace (end[-1]))
        --end;

    if (begin < end && *begin == '+')
        ++begin;

    double value = 0.0;
    const auto result = std::from_chars (begin, end, value);

    if (result.ec == std::errc::result_out_of_range && isTooLarge (begin, result.ptr))
        return *begin == '-' ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();

    return result.ec == std::errc() ? value : 0.0;
}

double readDouble (AttributeValue text, double fallback)
{
    const double v = text ? parseNumber (*text) : fallback;
    return std::isfinite (v) ? v : fallback;
}

int readInt (AttributeValue text, int fallback, int lo, int hi)
{
    if (! text)
        return fallback;

    const double v = parseNumber (*text);
    return std::isfinite (v) ? (int) juce::jlimit ((double) lo, (double) hi, std::trunc (v)) : fallback;
}

double readDouble (const juce::XmlElement& e, const char* name, double fallback)
{
    return readDouble (attributeValue (e, name), fallback);
}

int readInt (const juce::XmlElement& e, const char* name, int fallback, int lo, int hi)
{
    return readInt (attributeValue (e, name), fallback, lo, hi);
}

// Colours are written as signed 32-bit decimals; read them back bit for bit.
uint32_t readColour (AttributeValue text, uint32_t fallback)
{
    if (! text)
        return fallback;

    const double v = parseNumber (*text);

    if (! std::isfinite (v) || v < -2147483648.0 || v > 4294967295.0)
        return fallback;

    return (uint32_t) (int64_t) v;
}

// The attributes of a note and of its points, by name, from either reader.
struct NoteAttributes
{
    AttributeValue nn, start, len, vel, relVel, colA, colB;
};

struct PointAttributes
{
    AttributeValue t, p, hix, hiy, hox, hoy, v;
};

NoteData noteFrom (const NoteAttributes& a)
{
    NoteData note;
    note.noteNumber = readInt (a.nn, 60, 0, 127);
    note.startBeat = readDouble (a.start, 0.0);
    note.lengthBeats = readDouble (a.len, 1.0);
    note.velocity = readInt (a.vel, 100, 1, 127);
    note.releaseVelocity = readInt (a.relVel, 64, 0, 127);

    // A zero, negative or broken length would make a note that never ends.
    if (! (note.lengthBeats > 0.0))
        note.lengthBeats = 0.25;

    if (a.colA)
    {
        note.hasCustomColour = true;
        note.colourA = readColour (a.colA, defaultColourA);
        note.colourB = readColour (a.colB, defaultColourB);
    }

    return note;
}

PitchPoint pitchPointFrom (const PointAttributes& a, bool broken)
{
    PitchPoint p;
    p.time = readDouble (a.t, 0.0);
    p.pitchOffset = readDouble (a.p, 0.0);
    p.handleInX = readDouble (a.hix, 0.0);
    p.handleInY = readDouble (a.hiy, 0.0);
    p.handleOutX = readDouble (a.hox, 0.0);
    p.handleOutY = readDouble (a.hoy, 0.0);
    p.handlesBroken = broken;
    return p;
}

PitchPoint lanePointFrom (const PointAttributes& a)
{
    PitchPoint p;
    p.time = readDouble (a.t, 0.0);
    p.pitchOffset = readDouble (a.v, 0.0);
    return p;
}

// Reads a "Notes" section as appendNoteText writes it: these elements and
// attributes only, in any order, with the whitespace the check allows between
// them. Anything else (another element or attribute, a repeated attribute,
// text, an entity, a comment, a byte outside ASCII) refuses the section, and
// the state is read by the framework's parser as before. What it accepts is
// well-formed in StateXmlCheck's subset, and its notes are those readNotes
// reads from the framework's tree of the same text.
class NotesSectionReader
{
public:
    explicit NotesSectionReader (std::string_view textToRead) : text (textToRead) {}

    // From the '<' of "<Notes"; on success, end() is just past the section.
    bool read (size_t start, NoteList& notes)
    {
        p = text.data() + start;
        e = text.data() + text.size();

        if (! literal ("<Notes"))
            return false;

        skipSpace();

        if (literal ("/>"))
            return true;

        if (! literal (">"))
            return false;

        for (;;)
        {
            skipSpace();

            if (literal ("</Notes"))
            {
                skipSpace();
                return literal (">");
            }

            if (! literal ("<Note") || ! readNote (notes.emplace_back()))
                return false;
        }
    }

    size_t end() const { return (size_t) (p - text.data()); }

private:
    enum class Tag { pitch, pressure, slide, pan, unknown };

    bool literal (std::string_view s)
    {
        if ((size_t) (e - p) < s.size() || std::memcmp (p, s.data(), s.size()) != 0)
            return false;

        p += s.size();
        return true;
    }

    bool skipSpace()
    {
        const auto* from = p;

        while (p < e && StateXmlCheck::isSpace (*p))
            ++p;

        return p != from;
    }

    std::string_view name()
    {
        const auto* from = p;

        while (p < e && (unsigned char) *p < 0x80 && StateXmlCheck::isNameChar (*p))
            ++p;

        return { from, (size_t) (p - from) };
    }

    // After an attribute's name: '=' and its quoted text, which is taken as
    // stored when it holds no entity.
    bool value (AttributeValue& out)
    {
        if (out)
            return false; // the framework reads the first of repeated names; ours never repeat

        skipSpace();

        if (! literal ("="))
            return false;

        skipSpace();

        if (p == e || (*p != '"' && *p != '\''))
            return false;

        const char quote = *p++;
        const auto* from = p;

        while (p < e && *p != quote)
        {
            const auto c = (unsigned char) *p;

            if (c == '<' || c == '&' || c >= 0x80)
                return false;

            ++p;
        }

        if (p == e)
            return false;

        out = std::string_view (from, (size_t) (p - from));
        ++p;
        return true;
    }

    // After "<Note": its attributes, then "/>" or its points and "</Note>".
    bool readNote (NoteData& note)
    {
        NoteAttributes a;

        for (;;)
        {
            const bool spaced = skipSpace();

            if (literal ("/>"))
            {
                note = noteFrom (a);
                return true;
            }

            if (literal (">"))
                break;

            if (! spaced)
                return false;

            const auto attribute = name();
            AttributeValue* slot = attribute == "nn"       ? &a.nn
                                 : attribute == "start"    ? &a.start
                                 : attribute == "len"      ? &a.len
                                 : attribute == "vel"      ? &a.vel
                                 : attribute == "relVel"   ? &a.relVel
                                 : attribute == "colA"     ? &a.colA
                                 : attribute == "colB"     ? &a.colB
                                                           : nullptr;

            if (slot == nullptr || ! value (*slot))
                return false;
        }

        note = noteFrom (a);

        // Points gather in lists kept from note to note, and each note's
        // lists are allocated once at their size.
        for (auto* list : { &pitch, &pressure, &slide, &pan })
            list->clear();

        for (;;)
        {
            skipSpace();

            if (literal ("</Note"))
            {
                skipSpace();

                if (! literal (">"))
                    return false;

                note.pitchPoints.assign (pitch.begin(), pitch.end());
                note.pressurePoints.assign (pressure.begin(), pressure.end());
                note.slidePoints.assign (slide.begin(), slide.end());
                note.panPoints.assign (pan.begin(), pan.end());
                sortPointsByTime (note.pitchPoints);
                return true;
            }

            if (! literal ("<"))
                return false;

            const auto tagName = name();
            const auto tag = tagName == "PP"     ? Tag::pitch
                           : tagName == "PressP" ? Tag::pressure
                           : tagName == "SlideP" ? Tag::slide
                           : tagName == "PanP"   ? Tag::pan
                                                 : Tag::unknown;

            if (tag == Tag::unknown || ! readPoint (tag))
                return false;
        }
    }

    // After a point's tag name: its attributes and "/>".
    bool readPoint (Tag tag)
    {
        PointAttributes a;
        AttributeValue broken;

        for (;;)
        {
            const bool spaced = skipSpace();

            if (literal ("/>"))
                break;

            if (! spaced)
                return false;

            const auto attribute = name();
            AttributeValue* slot = nullptr;

            if (attribute == "t")
                slot = &a.t;
            else if (tag != Tag::pitch)
                slot = attribute == "v" ? &a.v : nullptr;
            else
                slot = attribute == "p"        ? &a.p
                     : attribute == "hix"      ? &a.hix
                     : attribute == "hiy"      ? &a.hiy
                     : attribute == "hox"      ? &a.hox
                     : attribute == "hoy"      ? &a.hoy
                     : attribute == "broken"   ? &broken
                                               : nullptr;

            if (slot == nullptr || ! value (*slot))
                return false;
        }

        if (tag != Tag::pitch)
        {
            auto& lane = tag == Tag::pressure ? pressure : tag == Tag::slide ? slide : pan;
            lane.push_back (lanePointFrom (a));
            return true;
        }

        // The framework reads a flag by the first character past whitespace
        // (whitespace as the C library judges it); ours starts with no space.
        bool isBroken = false;

        if (broken)
        {
            const char first = broken->empty() ? '\0' : broken->front();

            if (first != '\0' && (first <= ' ' || first == 0x7f))
                return false;

            isBroken = first == '1' || first == 't' || first == 'y' || first == 'T' || first == 'Y';
        }

        pitch.push_back (pitchPointFrom (a, isBroken));
        return true;
    }

    std::string_view text;
    PointList pitch, pressure, slide, pan;
    const char* p = nullptr;
    const char* e = nullptr;
};

// Could the framework take this root child for the "Notes" element? Its name
// match ignores case, by rules of its own past ASCII.
bool mayBeNotesElement (std::string_view tag)
{
    for (const char c : tag)
        if ((unsigned char) c >= 0x80)
            return true;

    return juce::String::fromUTF8 (tag.data(), (int) tag.size()).equalsIgnoreCase ("Notes");
}
} // namespace

double readStateDouble (const juce::XmlElement& e, const char* name, double fallback)
{
    return readDouble (e, name, fallback);
}

int readStateInt (const juce::XmlElement& e, const char* name, int fallback, int lo, int hi)
{
    return readInt (e, name, fallback, lo, hi);
}

std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes)
{
    const auto text = stateText (data, sizeInBytes);

    if (! text || ! StateXmlCheck (*text).isAcceptable())
        return {};

    return parseText (*text);
}

LoadedState loadStateBlob (const void* data, int sizeInBytes)
{
    LoadedState state;
    const auto text = stateText (data, sizeInBytes);

    if (! text)
        return state;

    // One pass of the check, which hands the first root child the framework
    // could take for "Notes" to the section reader. If the reader takes it,
    // the rest of the text is checked as before and parsed with that section
    // left as an empty element.
    NoteList notes;
    size_t sectionStart = std::string_view::npos, sectionEnd = 0;
    bool offered = false;
    StateXmlCheck check (*text);

    check.onRootChild = [&] (std::string_view tag, size_t start) -> size_t
    {
        if (offered || ! mayBeNotesElement (tag))
            return std::string_view::npos;

        offered = true;
        NotesSectionReader reader (*text);

        if (tag != "Notes" || ! reader.read (start, notes))
        {
            notes.clear();
            return std::string_view::npos;
        }

        sectionStart = start;
        sectionEnd = reader.end();
        return sectionEnd;
    };

    if (! check.isAcceptable())
        return state;

    if (sectionStart == std::string_view::npos)
    {
        state.root = parseText (*text);

        if (state.root != nullptr)
            if (auto* notesElement = state.root->getChildByName ("Notes"))
                state.notes = readNotes (*notesElement);

        return state;
    }

    std::string rest;
    rest.reserve (text->size() - (sectionEnd - sectionStart) + 8);
    rest.append (text->substr (0, sectionStart));
    rest.append ("<Notes/>");
    rest.append (text->substr (sectionEnd));
    state.root = parseText (rest);

    if (state.root != nullptr)
    {
        state.notes = std::move (notes);
        state.notesReadFromText = true;
    }

    return state;
}

NoteData readNote (const juce::XmlElement& xml)
{
    NoteData note = noteFrom ({ attributeValue (xml, "nn"), attributeValue (xml, "start"), attributeValue (xml, "len"),
                                attributeValue (xml, "vel"), attributeValue (xml, "relVel"),
                                attributeValue (xml, "colA"), attributeValue (xml, "colB") });

    for (const auto* child : xml.getChildIterator())
    {
        const bool pitch = child->hasTagName ("PP");

        if (! pitch && ! child->hasTagName ("PressP") && ! child->hasTagName ("SlideP") && ! child->hasTagName ("PanP"))
            continue;

        PointAttributes a;
        a.t = attributeValue (*child, "t");

        if (pitch)
        {
            a.p = attributeValue (*child, "p");
            a.hix = attributeValue (*child, "hix");
            a.hiy = attributeValue (*child, "hiy");
            a.hox = attributeValue (*child, "hox");
            a.hoy = attributeValue (*child, "hoy");
            note.pitchPoints.push_back (pitchPointFrom (a, child->getBoolAttribute ("broken", false)));
            continue;
        }

        a.v = attributeValue (*child, "v");
        auto& lane = child->hasTagName ("PressP") ? note.pressurePoints
                   : child->hasTagName ("SlideP") ? note.slidePoints
                                                  : note.panPoints;
        lane.push_back (lanePointFrom (a));
    }

    sortPointsByTime (note.pitchPoints);
    return note;
}

NoteList readNotes (const juce::XmlElement& notesElement)
{
    NoteList notes;

    for (const auto* noteXml : notesElement.getChildWithTagNameIterator ("Note"))
        notes.push_back (readNote (*noteXml));

    return notes;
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
