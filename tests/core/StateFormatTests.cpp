// The saved state's fast paths against the framework's own: numbers written
// as its XML writer spells them, and notes read straight from the text equal
// to those read from its parsed tree, for every text the fast reader takes.
#include "core/StateFormat.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Gives the reference spelling of x. The double is set as an attribute on an XmlElement and its
// string is read back, so the framework itself writes the text.
std::string frameworkNumber (double x)
{
    juce::XmlElement e ("N");
    e.setAttribute ("v", x);
    return e.getStringAttribute ("v").toStdString();
}

// writeNumberText returns the count of chars it wrote, so the string is built from the buffer and
// that count and needs no terminating zero.
std::string ourNumber (double x)
{
    char buffer[maxNumberTextSize];
    return { buffer, writeNumberText (buffer, x) };
}

// Builds the inputs for the spelling comparison: hand-picked values, powers of ten with their
// neighbours, random bit patterns, random values in each decade, and exact rounding ties. The
// order of the inputs does not matter, and duplicates only repeat a check.
std::vector<double> numbersToSpell()
{
    std::vector<double> numbers { 0.0, -0.0, 1.0, -1.0, 0.5, 0.1, 0.2, 0.3, 0.1 + 0.2, 1.0 / 3.0, -2.0 / 3.0,
                                  1.0e-5, -1.0e-5, 1.0e6, -1.0e6, 999999.0, -999999.0, 999999.5, 12.5, 1000.0625,
                                  0.09999999999999999, 9.999999999999999, 99999.99999999999, 1.0e300, -1.0e-300,
                                  4.9e-324, -4.9e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
                                  std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  2147483647.0, -2147483648.0, 2147483647.5, 1.0e15, 1.0e16 + 2.0 };

    // Each edge of the framework's ranges and of its decimal places, and
    // the neighbours either side.
    for (int k = -6; k <= 7; ++k)
    {
        const double edge = std::pow (10.0, k);

        // nextafter toward 0 and toward 1e300 gives the doubles just below and just above each
        // power of ten, and each one is added with its negation.
        for (double x : { edge, std::nextafter (edge, 0.0), std::nextafter (edge, 1.0e300) })
            numbers.insert (numbers.end(), { x, -x });
    }

    // A fixed seed keeps every generated number the same from run to run, so a mismatch can be
    // reproduced.
    std::mt19937_64 random (20261213);

    // Any bit pattern: NaNs with payloads, subnormals, huge and tiny values.
    for (int i = 0; i < 20000; ++i)
    {
        const uint64_t bits = random();
        double x;
        // memcpy turns the 64 random bits into a double without a pointer cast. Any pattern,
        // including NaN and infinity, is a valid input for the writer.
        std::memcpy (&x, &bits, sizeof (x));
        numbers.push_back (x);
    }

    // Every decade the writer spells with fixed places, and a few past them.
    for (int k = -8; k <= 8; ++k)
    {
        // Each draw in [10^k, 10^(k+1)) adds itself, its negation, its integer rounding and its
        // nearest multiple of 1/16. Whole numbers and short binary fractions are therefore covered
        // in every decade.
        std::uniform_real_distribution<double> within (std::pow (10.0, k), std::pow (10.0, k + 1));

        for (int i = 0; i < 3000; ++i)
        {
            const double x = within (random);
            numbers.insert (numbers.end(), { x, -x, std::round (x), std::round (x * 16.0) / 16.0 });
        }
    }

    // Exact ties at the last place kept (x = j / 2^(places + 1), j odd), which
    // round to even, and their neighbours, which do not tie.
    const std::pair<double, int> decades[] = { { 1.0e-5, 20 }, { 1.0e-4, 19 }, { 1.0e-3, 18 }, { 1.0e-2, 17 },
                                               { 1.0e-1, 16 }, { 1.0, 15 },    { 1.0e1, 14 },  { 1.0e2, 13 },
                                               { 1.0e3, 12 },  { 1.0e4, 11 },  { 1.0e5, 10 } };

    for (const auto& [low, places] : decades)
    {
        // unit is 2^-(places+1). An odd multiple j*unit equals j*5^(places+1)/10^(places+1), whose
        // last decimal digit is 5, so it lies exactly halfway at the places-th decimal. For
        // example, {1e5, 10} gives unit 2^-11, and x = j/2048 ends in 5 at the 11th decimal.
        const double unit = std::ldexp (1.0, -(places + 1));
        // first is the smallest multiple of unit at or above low, and |1 makes it odd. last is the
        // largest multiple at or below the decade's top, which is 10 * low.
        const auto first = (int64_t) std::ceil (low / unit) | 1;
        const auto last = (int64_t) std::floor (low * 10.0 / unit);

        for (int i = 0; i < 400; ++i)
        {
            // Steps from first by an even amount, so j stays odd. jmax keeps the modulus at least
            // 1, so a narrow decade never takes a remainder by zero.
            const auto j = (first + 2 * (int64_t) (random() % (uint64_t) juce::jmax<int64_t> (1, (last - first) / 2))) | 1;
            // The product is exact. Even the largest decade gives j near 2e9, far below 2^53, and
            // multiplying by a power of two only shifts the exponent.
            const double x = (double) j * unit;

            for (double y : { x, std::nextafter (x, 0.0), std::nextafter (x, 1.0e300) })
                numbers.insert (numbers.end(), { y, -y });
        }
    }

    return numbers;
}

TEST (StateText, NumbersAreSpelledAsTheFrameworkSpellsThem)
{
    // Every mismatch is counted, but only the first ten are reported. Each report shows x in hex
    // float, so its exact bits are visible.
    int mismatches = 0;

    for (const double x : numbersToSpell())
    {
        const auto expected = frameworkNumber (x);
        const auto actual = ourNumber (x);

        // ++mismatches runs only when the texts differ, because && short-circuits.
        if (actual != expected && ++mismatches <= 10)
            ADD_FAILURE() << std::hexfloat << x << ": framework " << expected << ", ours " << actual;
    }

    EXPECT_EQ (mismatches, 0);
}

//==============================================================================
std::string wrapState (const std::string& notesSection)
{
    // Surrounds the notes section with a header, a root element with attributes, and its other
    // children. Each reader therefore sees a whole document, and the tree comparison also covers
    // what lies outside the notes.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Quaverly version=\"0.7.0\" editorW=\"900\">"
           "<HostedPlugin/><ParamMappings/>" + notesSection + "<Theme skinIndex=\"2\"/></Quaverly>";
}

// Frames the text as a blob: four magic bytes, then a 32-bit length counting the text plus a
// terminating zero, then the text, then the zero. The length bytes are copied in host order. For
// example, "<a/>" becomes 13 bytes, with a length of 5.
juce::MemoryBlock blobOf (const std::string& text)
{
    juce::MemoryBlock blob;
    blob.append ("VC2!", 4);
    const auto length = (uint32_t) text.size() + 1;
    blob.append (&length, 4);
    blob.append (text.data(), text.size());
    blob.append ("", 1);
    return blob;
}

std::string describe (const NoteData& n)
{
    std::string text;
    appendNoteText (text, n);
    // id and ghost are added after the written text, so a difference in either shows in the
    // failure message whatever that text holds.
    return text + " id=" + std::to_string (n.id) + " ghost=" + std::to_string (n.ghost);
}

// Both readers over one blob: the same refusal, the same notes field by
// field, and the same tree apart from the notes. Returns whether the fast
// reader took the notes.
bool expectSameAsFramework (const juce::MemoryBlock& blob, const std::string& what)
{
    SCOPED_TRACE (what);
    // The fast path returns the root tree, optional notes, and a flag saying whether it read the
    // notes from the text. The framework path gives only its parsed tree.
    const auto fast = loadStateBlob (blob.getData(), (int) blob.getSize());
    const auto framework = parseStateBlob (blob.getData(), (int) blob.getSize());

    // Both readers must refuse the same blobs. After a refusal, the fast path must also have
    // produced no notes.
    EXPECT_EQ (fast.root == nullptr, framework == nullptr);

    if (fast.root == nullptr || framework == nullptr)
    {
        EXPECT_FALSE (fast.notes.has_value());
        return fast.notesReadFromText;
    }

    // getChildByName finds the first child with that name. In the "notes twice" case, the
    // reference is therefore the first Notes element.
    auto* frameworkNotes = framework->getChildByName ("Notes");
    EXPECT_EQ (fast.notes.has_value(), frameworkNotes != nullptr);

    if (frameworkNotes != nullptr && fast.notes)
    {
        const auto expected = readNotes (*frameworkNotes);
        EXPECT_EQ (fast.notes->size(), expected.size());

        for (size_t i = 0; i < std::min (expected.size(), fast.notes->size()); ++i)
            EXPECT_EQ (describe ((*fast.notes)[i]), describe (expected[i])) << "note " << i;

        EXPECT_EQ (*fast.notes, expected);
    }

    // When the fast reader took the notes, its tree holds the Notes element without children. The
    // framework's copy is emptied to match before the whole trees are compared. Otherwise the
    // trees must match in full.
    if (fast.notesReadFromText && frameworkNotes != nullptr)
        frameworkNotes->deleteAllChildElements();

    // With false as the second argument, attributes must also appear in the same order. Both trees
    // are printed on failure.
    EXPECT_TRUE (framework->isEquivalentTo (fast.root.get(), false))
        << framework->toString().toStdString() << "\n" << fast.root->toString().toStdString();

    return fast.notesReadFromText;
}

bool expectSameAsFrameworkForText (const std::string& text)
{
    // The first 600 chars of the text label any failure.
    return expectSameAsFramework (blobOf (text), text.substr (0, 600));
}

// Picks one of four kinds with equal odds. The kinds are: a special value (-0, NaN, infinity and a
// subnormal among them); a value in (-1, 1) scaled by 10^-7 up to 10^6; a sixteenth from -60 to
// 64.9375; or a plain value in [-1, 1).
double someNumber (std::mt19937_64& random)
{
    static const double specials[] = { 0.0, -0.0, 1.0, 0.5, 1.0 / 3.0, 1.0e-7, -2.5e8, 1.0e300, 4.9e-324, 64.0, -12.0,
                                       std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() };
    std::uniform_real_distribution<double> unit (-1.0, 1.0);

    switch (random() % 4)
    {
        case 0:  return specials[random() % std::size (specials)];
        case 1:  return unit (random) * std::pow (10.0, (int) (random() % 14) - 7);
        case 2:  return (int) (random() % 2000) / 16.0 - 60.0;
        default: return unit (random);
    }
}

NoteList someNotes (std::mt19937_64& random, int count)
{
    NoteList notes;

    for (int i = 0; i < count; ++i)
    {
        NoteData n;
        n.noteNumber = (int) (random() % 128);
        n.startBeat = someNumber (random);
        // std::abs keeps lengths from being negative, so the signs of the lengths do not depend on
        // how each reader handles them.
        n.lengthBeats = std::abs (someNumber (random));
        n.velocity = (int) (random() % 128);
        n.releaseVelocity = (int) (random() % 128);
        n.hasCustomColour = random() % 3 == 0;
        n.colourA = (uint32_t) random();
        n.colourB = (uint32_t) random();

        for (auto* list : { &n.pitchPoints, &n.pressurePoints, &n.slidePoints, &n.panPoints })
        {
            // Each of the four lists gets from 0 to 5 points.
            for (int k = (int) (random() % 6); --k >= 0;)
            {
                // Only pitch points may have handles, and only half of them do. Other points get
                // zeros and an unset broken flag.
                const bool handles = list == &n.pitchPoints && random() % 2 == 0;
                list->push_back ({ someNumber (random), someNumber (random), handles ? someNumber (random) : 0.0,
                                   handles ? someNumber (random) : 0.0, handles ? someNumber (random) : 0.0,
                                   handles ? someNumber (random) : 0.0, handles && random() % 2 == 0 });
            }
        }

        notes.push_back (std::move (n));
    }

    return notes;
}

std::string notesSection (const NoteList& notes)
{
    // An empty list is written as a self-closing element. Otherwise the section is opened, each
    // note is appended in the writer's own text, and the section is closed.
    if (notes.empty())
        return "<Notes/>";

    std::string text = "<Notes>";

    for (const auto& n : notes)
        appendNoteText (text, n);

    return text + "</Notes>";
}

// A note with every attribute and every kind of point, as it is written.
const std::string writtenNote =
    "<Note nn=\"61\" start=\"1.5\" len=\"0.75\" vel=\"90\" relVel=\"10\" colA=\"-14498466\" colB=\"-15293622\">"
    "<PP t=\"0.5\" p=\"2.0\" hix=\"-0.1\" hiy=\"0.5\" hox=\"0.1\" hoy=\"-0.5\" broken=\"1\"/><PP t=\"0.0\" p=\"-1.0\"/>"
    "<PressP t=\"0.0\" v=\"0.2\"/><SlideP t=\"1.0\" v=\"0.7\"/><PanP t=\"0.3\" v=\"0.9\"/></Note>";
} // namespace

TEST (StateLoad, WrittenNotesAreReadStraightFromTheTextAsTheFrameworkReadsThem)
{
    std::mt19937_64 random (7);

    for (int set = 0; set < 300; ++set)
    {
        // Runs 300 sets of 0 to 39 notes. Each set must be read from the text, because every one
        // is exactly what the writer makes.
        const auto notes = someNotes (random, (int) (random() % 40));
        const auto text = wrapState (notesSection (notes));
        EXPECT_TRUE (expectSameAsFrameworkForText (text)) << "set " << set;
    }
}

// Texts the writer never makes, each read as the framework reads it: taken
// by the fast reader where it is a plain variation of what is written, and
// handed whole to the framework where it is anything more.
TEST (StateLoad, VariedNotesSectionsReadAsTheFrameworkReadsThem)
{
    // Each case gives a notes section and whether the fast reader should take it. In every case,
    // the result must still match the framework's.
    const struct
    {
        const char* what;
        std::string notes;
        bool readFromText;
    } cases[] = {
        { "as written", "<Notes>" + writtenNote + "<Note nn=\"62\"/></Notes>", true },
        { "empty, closed at once", "<Notes/>", true },
        { "empty, open and closed", "<Notes> \n</Notes >", true },
        { "attributes in another order",
          "<Notes><Note relVel=\"3\" colB=\"5\" len=\"2.0\" colA=\"-1\" nn=\"70\" vel=\"9\" start=\"4.0\">"
          "<PP broken=\"1\" hoy=\"1.0\" p=\"3.0\" hix=\"0.2\" t=\"0.25\" hox=\"0.1\" hiy=\"2.0\"/><PanP v=\"0.1\" t=\"0.5\"/>"
          "</Note></Notes>", true },
        { "whitespace everywhere it may go",
          "<Notes >\n\t<Note\r\n nn = \"60\"\tstart= \"1.0\" >\n <PP  t =\"0.5\"\n p=\"1.0\" />\r\n</Note >\n</Notes\n>", true },
        { "single quotes", "<Notes><Note nn='64' len='2.5'><PP t='0.5' p='-1.0' hix='0.1' broken='1'/></Note></Notes>", true },
        { "numbers the writer never spells",
          "<Notes><Note nn=\" 61.9 \" start=\"+2\" len=\"1e1\" vel=\"-5\" relVel=\"1e999\" colA=\"4294967295\" colB=\"x\">"
          "<PP t=\"\" p=\"  -0x10\" hix=\"nan\" hiy=\"inf\" hox=\"1e-400\" hoy=\".5\"/><PressP t=\"++1\" v=\"1.5.5\"/>"
          "</Note><Note nn=\"-7\" len=\"-1\" vel=\"900\" colA=\"-2147483649\" colB=\"\"/><Note len=\"0\"/></Notes>", true },
        { "flags the writer never spells",
          "<Notes><Note><PP t=\"0.1\" p=\"1.0\" hix=\"0.2\" broken=\"true\"/><PP t=\"0.2\" p=\"1.0\" hix=\"0.2\" broken=\"yes\"/>"
          "<PP t=\"0.3\" p=\"1.0\" hix=\"0.2\" broken=\"0\"/><PP t=\"0.4\" p=\"1.0\" hix=\"0.2\" broken=\"\"/>"
          "<PP t=\"0.5\" broken=\"1\"/></Note></Notes>", true },
        { "points without their attributes, unsorted", "<Notes><Note><PP/><PP t=\"0.9\"/><PP p=\"3.0\"/><PanP/></Note></Notes>", true },
        { "a flag after a space", "<Notes><Note><PP t=\"0.1\" p=\"1.0\" hix=\"0.2\" broken=\" 1\"/></Note></Notes>", false },
        { "an element that is not a note", "<Notes><X nn=\"70\"/>" + writtenNote + "</Notes>", false },
        { "an element in a note that is not a point", "<Notes><Note nn=\"61\"><Junk t=\"0.5\"/><PP t=\"0.5\" p=\"2.0\"/></Note></Notes>", false },
        { "a note in a note", "<Notes><Note nn=\"61\"><Note nn=\"72\"/></Note></Notes>", false },
        { "a point with content", "<Notes><Note nn=\"61\"><PP t=\"0.5\" p=\"2.0\"></PP></Note></Notes>", false },
        { "an attribute that is not ours", "<Notes><Note nn=\"61\" id=\"5\"/></Notes>", false },
        { "a lane value on a pitch point", "<Notes><Note nn=\"61\"><PP t=\"0.5\" v=\"2.0\"/></Note></Notes>", false },
        { "an attribute given twice", "<Notes><Note nn=\"61\" nn=\"62\"/></Notes>", false },
        { "an attribute on the notes", "<Notes count=\"1\"><Note nn=\"61\"/></Notes>", false },
        { "an entity", "<Notes><Note nn=\"6&#49;\" len=\"&#x31;.5\"/></Notes>", false },
        { "text between notes", "<Notes>text<Note nn=\"61\"/></Notes>", false },
        { "a byte past ASCII", "<Notes><Note nn=\"61\xc2\xa0\"/></Notes>", false },
        { "names in other case", "<Notes><note nn=\"61\"/><Note nn=\"62\"><pp t=\"0.5\" p=\"2.0\"/><PANP t=\"0.1\" v=\"0.3\"/></Note></Notes>", false },
        { "no space between attributes", "<Notes><Note nn=\"61\"start=\"2.0\"/></Notes>", false },
        { "a comment", "<Notes><!-- x --><Note nn=\"61\"/></Notes>", false },
        { "CDATA", "<Notes><![CDATA[<Note/>]]><Note nn=\"61\"/></Notes>", false },
        { "a note left open", "<Notes><Note nn=\"61\"></Notes>", false },
        { "a note closed by another name", "<Notes><Note nn=\"61\"></PP></Notes>", false },
        { "a quote left open", "<Notes><Note nn=\"61/></Notes>", false },
        { "a '<' in a value", "<Notes><Note nn=\"6<1\"/></Notes>", false },
        { "the notes under another name first", "<NOTES><Note nn=\"50\"/></NOTES><Notes>" + writtenNote + "</Notes>", false },
        { "the notes in lower case", "<notes>" + writtenNote + "</notes>", false },
        { "the notes twice", "<Notes><Note nn=\"50\"/></Notes><Notes>" + writtenNote + "</Notes>", true },
        { "the notes inside another element", "<Other><Notes>" + writtenNote + "</Notes></Other>", false },
        { "no notes", "", false },
    };

    // "The notes twice" is expected to be taken from the text, while the cases with another name
    // first, a lower-case name, or Notes inside another element are not. The flag therefore
    // depends on where the first child named exactly Notes sits.
    for (const auto& c : cases)
        EXPECT_EQ (expectSameAsFrameworkForText (wrapState (c.notes)), c.readFromText) << c.what;
}

// The notes found by the framework's rules, wherever in the root they are.
TEST (StateLoad, NotesAmongOtherRootChildrenAndInOldStates)
{
    // Texts with no XML header, and with other root names. The Notes element comes after other
    // children, beside a Notes nested deeper, after names that merely start like it or differ in a
    // byte past ASCII, or as the root itself.
    const std::string roots[] = {
        "<Corvane><Notes>" + writtenNote + "</Notes></Corvane>",
        "<Quaverly><Theme skinIndex=\"1\"/>\n  <Notes>" + writtenNote + "</Notes>\n  <HostedPlugin><Notes/></HostedPlugin></Quaverly>",
        "<Quaverly><Notesy/><Notes>" + writtenNote + "</Notes></Quaverly>",
        "<Quaverly><N\xc3\xb6tes/><Notes>" + writtenNote + "</Notes></Quaverly>",
        "<Other><Notes>" + writtenNote + "</Notes></Other>",
        "<Notes>" + writtenNote + "</Notes>",
    };

    // Only agreement with the framework is checked here. Whether the fast reader took these notes
    // is not checked.
    for (const auto& text : roots)
        expectSameAsFrameworkForText (text);
}

// The stored fuzz seeds, and many small damages to them and to a written
// state: whatever either reader makes of them, both make the same.
TEST (StateLoad, DamagedStatesReadAsTheFrameworkReadsThem)
{
    // The first seed is a written state with two full notes. Every file in the seed folder follows
    // it, read as raw bytes.
    std::vector<std::string> seeds { wrapState ("<Notes>" + writtenNote + writtenNote + "</Notes>") };

    for (const auto& entry : std::filesystem::directory_iterator (QUAVERLY_SOURCE_DIR "/tests/fuzz/seeds"))
    {
        std::ifstream file (entry.path(), std::ios::binary);
        std::stringstream contents;
        contents << file.rdbuf();
        seeds.push_back (contents.str());
    }

    // At least four seeds in total means at least three came from the folder, so an empty or
    // missing folder fails the test.
    ASSERT_GE (seeds.size(), 4u);
    std::mt19937_64 random (11);
    // Fragments of markup, an entity, a comment opener, a byte past ASCII, a NUL and number pieces
    // are the kinds of damage that can push either reader onto another path.
    const std::string pieces[] = { "<", ">", "/", "\"", "'", " ", "\n", "&", "&amp;", "=", "<Note>", "</Note>",
                                   "<PP t=\"1\"/>", "<Notes>", "</Notes>", "nn=\"1\"", "\xc3", std::string (1, '\0'), "<!--", "e9", "-" };

    for (const auto& seed : seeds)
    {
        expectSameAsFrameworkForText (seed);

        for (int i = 0; i < 1500; ++i)
        {
            auto text = seed;

            // Each variant gets 1 to 3 edits. The edits stop early if erasing has emptied the
            // text, because the position below is taken modulo the size.
            for (int edits = 1 + (int) (random() % 3); --edits >= 0 && ! text.empty();)
            {
                const auto at = (size_t) (random() % text.size());

                switch (random() % 3)
                {
                    // erase clamps a count that runs past the end, so up to 8 bytes go.
                    case 0:  text.erase (at, 1 + random() % 8); break;
                    case 1:  text.insert (at, pieces[random() % std::size (pieces)]); break;
                    // Overwrites one byte with any value, NUL included.
                    default: text[at] = (char) random(); break;
                }
            }

            expectSameAsFrameworkForText (text);

            // Stops at the first failure, so one problem does not flood the log with thousands of
            // repeats.
            if (HasFailure())
                return;
        }
    }
}

//==============================================================================
namespace
{
// A state with one number's text in every number attribute it has. An element
// in "Notes" that is not a note hands the notes to the framework's parser.
std::string stateWithNumberEverywhere (const std::string& number, bool notesReadFromText)
{
    const auto n = "\"" + number + "\"";
    // Slot index 3 here is the parameter that expectNumberEverywhere reads through
    // getMappableParameter(3).
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Quaverly version=\"0.7.0\" loopStartBar=" + n
           + " loopEndBeat=" + n + " loopCount=" + n + " triggerNote=" + n + ">"
           "<ParamMappings><Slot index=\"3\" hostedParam=\"2\" name=\"Cutoff\" value=" + n + "/></ParamMappings>"
           "<Notes>" + (notesReadFromText ? "" : "<Other/>")
           + "<Note nn=" + n + " start=" + n + " len=" + n + " vel=" + n + " relVel=" + n + ">"
           "<PP t=" + n + " p=" + n + " hix=" + n + " hiy=" + n + " hox=" + n + " hoy=" + n + "/>"
           "<PressP t=" + n + " v=" + n + "/><SlideP t=" + n + " v=" + n + "/><PanP t=" + n + " v=" + n + "/>"
           "</Note></Notes></Quaverly>";
}

int limited (double x, int lo, int hi)
{
    // Truncates toward zero, then clamps. For example, -12.25 becomes -12, and then -1 when the
    // range is -1 to 127.
    return (int) juce::jlimit ((double) lo, (double) hi, std::trunc (x));
}

// Integers are expected truncated and clamped to their ranges, and velocity to at least 1. The
// parameter is expected clamped to [0, 1], within a tolerance. A length that is not positive is
// expected to fall back to 0.25. Doubles are expected exactly. For x = -12.25, this gives trigger
// note -1, note number 0, velocity 1 and length 0.25.
void expectNumberEverywhere (QuaverlyAudioProcessor& p, double x)
{
    EXPECT_EQ (p.loopStartBar.load(), x);
    EXPECT_EQ (p.loopEndBeat.load(), x);
    EXPECT_EQ (p.loopCount.load(), x);
    EXPECT_EQ (p.triggerNote.load(), limited (x, -1, 127));
    EXPECT_NEAR (p.getMappableParameter (3)->get(), juce::jlimit (0.0, 1.0, x), 1.0e-4);

    const auto notes = p.noteStore.getNotesCopy();
    ASSERT_EQ (notes.size(), 1u);
    const auto& note = notes[0];
    EXPECT_EQ (note.noteNumber, limited (x, 0, 127));
    EXPECT_EQ (note.velocity, limited (x, 1, 127));
    EXPECT_EQ (note.releaseVelocity, limited (x, 0, 127));
    EXPECT_EQ (note.startBeat, x);
    EXPECT_EQ (note.lengthBeats, x > 0.0 ? x : 0.25);

    ASSERT_EQ (note.pitchPoints.size(), 1u);
    const auto& pp = note.pitchPoints[0];
    // Compares the six pitch point values as one vector, so a failure shows them all together.
    EXPECT_EQ (std::vector<double> ({ pp.time, pp.pitchOffset, pp.handleInX, pp.handleInY, pp.handleOutX, pp.handleOutY }),
               std::vector<double> (6, x));

    for (const auto* lane : { &note.pressurePoints, &note.slidePoints, &note.panPoints })
    {
        ASSERT_EQ (lane->size(), 1u);
        // A lane point's v value is checked in its pitchOffset field.
        EXPECT_EQ ((*lane)[0].time, x);
        EXPECT_EQ ((*lane)[0].pitchOffset, x);
    }
}
} // namespace

// The framework writes the largest double rounded up past the double's range;
// such a number, and any other past it, reads as the largest finite value of
// its sign, in every attribute and by either reader of the notes, and the
// state saved from it reads back the same.
TEST (StateLoad, NumbersPastTheDoubleRangeReadAsTheLargestOfTheirSign)
{
    constexpr double largest = std::numeric_limits<double>::max();

    const struct
    {
        std::string text;
        double value;
    } cases[] = {
        { frameworkNumber (largest), largest },
        { frameworkNumber (-largest), -largest },
        { "1.797693134862316e308", largest },
        { "-1.797693134862316e308", -largest },
        { "1e309", largest },
        { "-1e309", -largest },
        { "-1e99999999999999999999", -largest },
        { "1.7976931348623157e308", largest },
        { "0.5", 0.5 },
        { "-12.25", -12.25 },
        { "1.0e7", 1.0e7 },
        { "2.0e-300", 2.0e-300 },
        { "1e-400", 0.0 },
    };

    // The same two processors are reused for every case, so each load must replace what the
    // previous case left. The single-note checks confirm this.
    QuaverlyAudioProcessor loaded, reloaded;

    for (const auto& c : cases)
    {
        for (const bool fromText : { true, false })
        {
            SCOPED_TRACE (c.text + (fromText ? ", notes read from the text" : ", notes read from the tree"));
            const auto blob = blobOf (stateWithNumberEverywhere (c.text, fromText));
            // Confirms which notes reader the state goes through before any value is checked.
            ASSERT_EQ (loadStateBlob (blob.getData(), (int) blob.getSize()).notesReadFromText, fromText);

            loaded.setStateInformation (blob.getData(), (int) blob.getSize());
            expectNumberEverywhere (loaded, c.value);

            // A round trip: the state is saved from the loaded processor and read into the other.
            // For the largest doubles, the saved text again lies past the range, and it must read
            // back as the same value.
            juce::MemoryBlock saved;
            loaded.getStateInformation (saved);
            reloaded.setStateInformation (saved.getData(), (int) saved.getSize());
            expectNumberEverywhere (reloaded, c.value);
        }
    }
}
