/*
 * Checks how the processor saves and restores its state: the order and text of the saved XML, and
 * that the notes' text matches the framework's XML writer for random values. It also checks that
 * loading reads only notes and their points, tames out-of-range values, and leaves state alone for
 * blobs it cannot read. Helpers parse text and load it, list attribute or child names in written
 * order, and run a processor through playback and a save. The fixture resets the theme manager's
 * shared index after each test because several tests change it and later tests read it.
 */
#include "plugin/PluginProcessor.h"
#include "core/StateFormat.h"
#include "core/ThemeManager.h"
#include "tests/ProcessorXml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
// ASSERT_NE in a helper returns only from the helper on failure, so loadXml is skipped and the
// printed text shows which input failed to parse.
void loadText (QuaverlyAudioProcessor& p, const juce::String& text)
{
    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr) << text;
    loadXml (p, *xml);
}

// Names come back in written order, so joining them checks order as well as presence.
juce::StringArray attributeNames (const juce::XmlElement& e)
{
    juce::StringArray names;
    for (int i = 0; i < e.getNumAttributes(); ++i)
        names.add (e.getAttributeName (i));
    return names;
}

// Tags are listed in document order with repeats, so "PressP,PressP" counts points as well as
// naming them.
juce::StringArray childNames (const juce::XmlElement& e)
{
    juce::StringArray names;
    for (auto* c : e.getChildIterator())
        names.add (c->getTagName());
    return names;
}

// A processor must still work after any load: process a block and save.
void expectUsable (QuaverlyAudioProcessor& p)
{
    // Eight blocks of 256 samples at 48 kHz run about 43 ms of playback over whatever state the
    // load left.
    p.prepareToPlay (48000.0, 256);
    p.togglePlayback (0.0);
    juce::AudioBuffer<float> audio (2, 256);
    for (int i = 0; i < 8; ++i)
    {
        juce::MidiBuffer midi;
        p.processBlock (audio, midi);
    }
    p.stopPlayback();
    EXPECT_NE (saveXml (p), nullptr);
    // A loaded loop bound that is not finite would show up here through the derived loop length.
    EXPECT_TRUE (std::isfinite (p.loopLengthBeats.load()));
}

class ProcessorStateTest : public ::testing::Test
{
protected:
    // ThemeManager::get() returns one shared object, so an index set by one test would leak into
    // the next without this reset.
    void TearDown() override { ThemeManager::get().setCurrentIndex (0); }
    QuaverlyAudioProcessor processor;
};
} // namespace

TEST_F (ProcessorStateTest, WritesTheExactLayout)
{
    // Only a pitch point is set, yet the saved note still carries two pressure, two slide and two
    // pan points, as the child list below expects.
    NoteData plain;
    plain.noteNumber = 61;
    plain.startBeat = 4.0;
    plain.lengthBeats = 0.5;
    plain.pitchPoints = { { 0.25, 1.5 } };
    processor.noteStore.addNote (plain);

    NoteData fancy;
    // The colours are left at their defaults; setting the flag alone is what makes colA and colB
    // appear.
    fancy.hasCustomColour = true;
    fancy.pitchPoints = { { 0.5, 2.0, -0.1, 0.5, 0.2, 0.0, true } };
    processor.noteStore.addNote (fancy);

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    ASSERT_GT (blob.getSize(), 8u);
    // The blob starts with an eight-byte envelope, and its first four bytes are read little-endian
    // as a fixed tag.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (blob.getData()), 0x21324356u);

    const auto xml = saveXml (processor);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Quaverly");
    EXPECT_EQ (attributeNames (*xml).joinIntoString (","),
               "version,editorW,editorH,loopStartBar,loopEndBeat,loopEndManual,loopCount,outputEnabled,"
               "playbackMode,triggerNote,scaleHighlight,scaleRoot,scaleMode");
    EXPECT_EQ (xml->getStringAttribute ("version"), "0.7.0");
    EXPECT_EQ (xml->getStringAttribute ("loopStartBar"), "1.0");
    EXPECT_EQ (xml->getStringAttribute ("loopEndBeat"), "-1.0");
    EXPECT_EQ (xml->getStringAttribute ("loopEndManual"), "0");
    EXPECT_EQ (xml->getStringAttribute ("outputEnabled"), "1");
    EXPECT_EQ (xml->getStringAttribute ("scaleHighlight"), "0");
    EXPECT_EQ (childNames (*xml).joinIntoString (","), "HostedPlugin,ParamMappings,Notes,Theme");
    EXPECT_EQ (xml->getChildByName ("Theme")->getStringAttribute ("skinIndex"), "0");

    auto* notes = xml->getChildByName ("Notes");
    ASSERT_EQ (notes->getNumChildElements(), 2);
    auto* first = notes->getChildElement (0);
    EXPECT_EQ (attributeNames (*first).joinIntoString (","), "nn,start,len,vel,relVel");
    EXPECT_EQ (first->getStringAttribute ("start"), "4.0");
    EXPECT_EQ (childNames (*first).joinIntoString (","), "PP,PressP,PressP,SlideP,SlideP,PanP,PanP");
    // A point with no handles writes only t and p.
    EXPECT_EQ (attributeNames (*first->getChildElement (0)).joinIntoString (","), "t,p");
    // Pressure, slide and pan points write a value as v, not p.
    EXPECT_EQ (attributeNames (*first->getChildElement (1)).joinIntoString (","), "t,v");

    auto* second = notes->getChildElement (1);
    EXPECT_EQ (attributeNames (*second).joinIntoString (","), "nn,start,len,vel,relVel,colA,colB");
    EXPECT_EQ (second->getStringAttribute ("colA"), "-14498466");
    // With handles, all four handle values are written, hoy included even though it is 0.0.
    EXPECT_EQ (attributeNames (*second->getChildElement (0)).joinIntoString (","), "t,p,hix,hiy,hox,hoy,broken");
    EXPECT_EQ (second->getChildElement (0)->getStringAttribute ("broken"), "1");
}

// States written now are the same text, byte for byte, as earlier versions
// wrote: hosts and older versions read them.
TEST_F (ProcessorStateTest, WritesTheSameTextAsEarlierVersions)
{
    NoteData a;
    a.noteNumber = 62;
    a.startBeat = 0.5;
    a.lengthBeats = 1.25;
    a.velocity = 90;
    a.releaseVelocity = 12;
    a.pitchPoints = { { 0.0, 0.0 }, { 0.5, 2.0, -0.1, 0.5, 0.2, -0.25, true }, { 1.0, -1.0 } };
    a.pressurePoints = { { 0.0, 0.2 }, { 0.5, 0.7 }, { 1.0, 0.1 } };
    a.slidePoints = { { 0.0, 0.3 }, { 1.0, 0.4 } };
    a.panPoints = { { 0.25, 0.5 } };
    processor.noteStore.addNote (a);

    NoteData b;
    b.noteNumber = 48;
    b.startBeat = 3.0;
    b.hasCustomColour = true;
    // Colours are written as signed 32-bit numbers: 0xFF123456 becomes -15584170 and 0x80FEDCBA
    // becomes -2130780998 in the expected text.
    b.colourA = 0xFF123456;
    b.colourB = 0x80FEDCBA;
    processor.noteStore.addNote (b);
    // A default note saves as nn 60, length 1.0, vel 100, relVel 64 with two default points in
    // each lane, as the last Note in the expected text shows.
    processor.noteStore.addNote (NoteData {});

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    // Skips the eight-byte envelope and drops the trailing null that the framework's binary copy
    // appends, leaving only the XML text.
    const juce::String text (static_cast<const char*> (blob.getData()) + 8, blob.getSize() - 9);
    // As the version before this one wrote it.
    EXPECT_EQ (text, R"(<?xml version="1.0" encoding="UTF-8"?> <Quaverly version="0.7.0" editorW="1000" editorH="650" loopStartBar="1.0" loopEndBeat="-1.0" loopEndManual="0" loopCount="1.0" outputEnabled="1" playbackMode="0" triggerNote="-1" scaleHighlight="0" scaleRoot="0" scaleMode="0"><HostedPlugin/><ParamMappings/><Notes><Note nn="62" start="0.5" len="1.25" vel="90" relVel="12"><PP t="0.0" p="0.0"/><PP t="0.5" p="2.0" hix="-0.1" hiy="0.5" hox="0.2" hoy="-0.25" broken="1"/><PP t="1.0" p="-1.0"/><PressP t="0.0" v="0.2"/><PressP t="0.5" v="0.7"/><PressP t="1.0" v="0.1"/><SlideP t="0.0" v="0.3"/><SlideP t="1.0" v="0.4"/><PanP t="0.25" v="0.5"/></Note><Note nn="48" start="3.0" len="1.0" vel="100" relVel="64" colA="-15584170" colB="-2130780998"><PressP t="0.0" v="0.0"/><PressP t="1.0" v="0.0"/><SlideP t="0.0" v="0.0"/><SlideP t="1.0" v="0.0"/><PanP t="0.0" v="0.0"/><PanP t="1.0" v="0.0"/></Note><Note nn="60" start="0.0" len="1.0" vel="100" relVel="64"><PressP t="0.0" v="0.0"/><PressP t="1.0" v="0.0"/><SlideP t="0.0" v="0.0"/><SlideP t="1.0" v="0.0"/><PanP t="0.0" v="0.0"/><PanP t="1.0" v="0.0"/></Note></Notes><Theme skinIndex="0"/></Quaverly>)");
}

// The notes' text is written without building elements: it must be the very
// text the framework writes for them, for numbers of every size and shape.
TEST (StateText, NotesAreWrittenAsTheFrameworkWritesThem)
{
    // A fixed seed keeps the 3000 notes the same on every run, so a failing index can be
    // reproduced.
    juce::Random random (24);
    // The specials cover signed zero, the smallest denormal, NaN, infinity, values on either side
    // of 1e-5 and 1e6, and fractions with no exact binary form.
    const double specials[] = { 0.0, -0.0, 1.0, -1.0, 0.5, 1.0e-5, -1.0e-5, 1.00001e-5, 1.0e6, 999999.999, -999999.5,
                                123456.0, 0.1, 0.2, 0.3, 1.0 / 3.0, 2.0 / 3.0, 1.0e-3, 0.0999999, 99.99999999999,
                                1.0e300, -1.0e-300, 4.9e-324, 12.5, 1000.0625, 65536.25, 3.0e-4,
                                std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() };

    // k % 5 picks a generator. Callers pass offsets of i, so fields of one note come from
    // different generators.
    auto number = [&] (int k) -> double
    {
        switch (k % 5)
        {
            case 0:  return specials[(size_t) random.nextInt ((int) std::size (specials))];
            // Random values between -0.5 and 0.5 scaled by a power of ten from 1e-7 to 1e6.
            case 1:  return (random.nextDouble() - 0.5) * std::pow (10.0, random.nextInt (14) - 7);
            // Multiples of 1/16 from -60.0 up to 64.9375.
            case 2:  return random.nextInt (2000) / 16.0 - 60.0;
            // Exact binary fractions scaled by 2^-40 up to 2^19.
            case 3:  return std::ldexp (random.nextDouble(), random.nextInt (60) - 40);
            default: return random.nextInt (200000) - 100000;
        }
    };

    for (int i = 0; i < 3000; ++i)
    {
        NoteData n;
        n.noteNumber = random.nextInt (128);
        n.startBeat = number (i);
        n.lengthBeats = number (i + 1);
        n.velocity = random.nextInt (128);
        n.releaseVelocity = random.nextInt (128);
        // Every third note writes its colours, so both the plain and the coloured attribute lists
        // are covered.
        n.hasCustomColour = i % 3 == 0;
        // nextInt() spans the full int range, so negative colour values are tested too.
        n.colourA = (uint32_t) random.nextInt();
        n.colourB = (uint32_t) random.nextInt();

        // Each lane gets zero to three points; k counts down. Multiplying by k % 2 or k % 3 zeroes
        // some handle values, and only k == 1 sets the broken flag.
        for (auto* list : { &n.pitchPoints, &n.pressurePoints, &n.slidePoints, &n.panPoints })
            for (int k = random.nextInt (4); --k >= 0;)
                list->push_back ({ number (i + k), number (i + k + 2), number (i + k + 3) * (k % 2),
                                   number (i + k + 4), number (k), number (i) * (k % 3), k == 1 });

        std::string text;
        appendNoteText (text, n);
        // The reference text comes from the framework's own single-line, headerless writer applied
        // to the element writeNote builds.
        const auto expected = writeNote (n)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        // Stops at the first mismatch and reports the iteration index.
        ASSERT_EQ (text, expected.toStdString()) << i;
    }
}

// Elements inside the notes that are not notes, and inside a note that are
// not points, are passed over: a state of millions of them is no phrase.
TEST_F (ProcessorStateTest, OnlyNotesAndTheirPointsAreRead)
{
    // The X sibling, the Junk and nested Note inside a note, the Y element with a PP inside it,
    // and the bare text are all skipped. Only the two direct Note children are read.
    loadText (processor, "<Quaverly><Notes><X nn=\"70\"/><Note nn=\"61\" start=\"1.0\" len=\"2.0\">"
                         "<Junk t=\"0.5\" p=\"3.0\"/><PP t=\"0.5\" p=\"2.0\"/><Note nn=\"72\"/><PanP t=\"0.2\" v=\"0.9\"/>"
                         "</Note><Y><PP t=\"0.1\" p=\"1.0\"/></Y>text<Note nn=\"62\"/></Notes></Quaverly>");
    const auto notes = processor.noteStore.getNotesCopy();
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[0].noteNumber, 61);
    EXPECT_EQ (notes[0].pitchPoints, (PointList { { 0.5, 2.0 } }));
    // A lane given one point keeps just that point; default points are added only to empty lanes.
    EXPECT_EQ (notes[0].panPoints, (PointList { { 0.2, 0.9 } }));
    EXPECT_EQ (notes[1].noteNumber, 62);

    // None of the 100000 children is a Note, so a load that walked them or parsed each one would
    // cost time for nothing.
    juce::XmlElement state ("Quaverly");
    auto* many = state.createNewChildElement ("Notes");

    // Prepending avoids walking the growing child list on every append while the test builds the
    // tree.
    for (int i = 0; i < 100000; ++i)
        many->prependChildElement (new juce::XmlElement ("X"));

    loadXml (processor, state);
    // The presence of Notes replaces the earlier notes, even when no child is a note.
    EXPECT_TRUE (processor.noteStore.getNotesCopy().empty());
}

TEST_F (ProcessorStateTest, NotesRoundTripExactly)
{
    NoteData a;
    a.noteNumber = 72;
    // 1/3 and 0.123456789 only survive if numbers are written with full precision.
    a.startBeat = 1.0 / 3.0;
    a.lengthBeats = 2.75;
    a.velocity = 17;
    a.releaseVelocity = 99;
    a.hasCustomColour = true;
    a.colourA = 0xFF010203;
    a.colourB = 0x7FFFFFFF;
    a.pitchPoints = { { 0.0, -3.0 }, { 0.4, 0.123456789, -0.05, 1.0, 0.05, -1.0, true }, { 1.0, 7.0 } };
    a.pressurePoints = { { 0.0, 0.1 }, { 0.3, 0.7 }, { 1.0, 0.0 } };
    a.slidePoints = { { 0.0, 0.5 }, { 1.0, 0.5 } };
    a.panPoints = { { 0.0, 1.0 }, { 1.0, 0.0 } };
    processor.noteStore.addNote (a);

    QuaverlyAudioProcessor other;
    loadXml (other, *saveXml (processor));
    const auto loaded = other.noteStore.getNotesCopy();
    ASSERT_EQ (loaded.size(), 1u);
    // Compares against the stored copy rather than a, because the store may set fields such as id
    // when a note is added.
    auto expected = processor.noteStore.getNotesCopy()[0];
    // Loading gives notes fresh ids, so only the id is taken from the loaded note before
    // comparing.
    expected.id = loaded[0].id;
    EXPECT_EQ (loaded[0], expected);
}

// What the processor saves is read back straight from the text, and reads
// as the framework's tree of it reads.
TEST_F (ProcessorStateTest, SavedNotesAreReadStraightFromTheText)
{
    NoteData n;
    // 0.1 + 0.2 is 0.30000000000000004, which needs 17 significant digits to read back exactly.
    n.startBeat = 0.1 + 0.2;
    // Pitch points are given out of time order, so both readers must sort them the same way.
    n.pitchPoints = { { 0.5, 1.0, 0.1, 0.2, 0.3, 0.4, true }, { 0.25, -1.0 } };
    n.pressurePoints = { { 0.0, 0.3 } };
    processor.noteStore.addNote (n);
    processor.noteStore.addNote (NoteData {});

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    // loadStateBlob reads the notes from the text, while parseStateBlob builds the framework's
    // tree from the same blob for comparison.
    const auto state = loadStateBlob (blob.getData(), (int) blob.getSize());
    const auto framework = parseStateBlob (blob.getData(), (int) blob.getSize());

    ASSERT_NE (framework, nullptr);
    ASSERT_TRUE (state.notes.has_value());
    // Shows that the direct text path was taken rather than a fallback through the tree.
    EXPECT_TRUE (state.notesReadFromText);
    EXPECT_EQ (state.notes->size(), 2u);
    EXPECT_EQ (*state.notes, readNotes (*framework->getChildByName ("Notes")));
}

TEST_F (ProcessorStateTest, SettingsRoundTrip)
{
    processor.editorW = 1234;
    processor.editorH = 777;
    processor.loopStartBar = 2.5;
    processor.loopEndBeat = 12.0;
    processor.loopEndManual = true;
    processor.loopCount = 4.0;
    processor.outputEnabled = false;
    processor.playbackMode = 1;
    processor.triggerNote = 64;
    processor.scaleHighlight = true;
    processor.scaleRoot = 9;
    processor.scaleMode = 11;
    // The theme index is set only for the save and reset straight after, so finding 5 later proves
    // the load restored it.
    ThemeManager::get().setCurrentIndex (5);
    const auto xml = saveXml (processor);
    ThemeManager::get().setCurrentIndex (0);

    QuaverlyAudioProcessor other;
    loadXml (other, *xml);
    EXPECT_EQ (other.editorW, 1234);
    EXPECT_EQ (other.editorH, 777);
    EXPECT_EQ (other.loopStartBar.load(), 2.5);
    EXPECT_EQ (other.loopEndBeat, 12.0);
    EXPECT_TRUE (other.loopEndManual);
    EXPECT_EQ (other.loopCount.load(), 4.0);
    EXPECT_FALSE (other.outputEnabled.load());
    EXPECT_EQ (other.playbackMode.load(), 0); // never restored
    EXPECT_EQ (other.triggerNote.load(), 64);
    EXPECT_TRUE (other.scaleHighlight);
    EXPECT_EQ (other.scaleRoot, 9);
    EXPECT_EQ (other.scaleMode, 11);
    EXPECT_EQ (ThemeManager::get().getCurrentIndex(), 5);
    EXPECT_EQ (other.loopLengthBeats.load(), 12.0); // computed on load, no window needed
}

TEST_F (ProcessorStateTest, ReadingRules)
{
    // Leaves one note so the reads below show whether notes are kept, cleared or replaced.
    processor.noteStore.createNote (60, 0.0, 1.0);

    // Without "Notes" the notes stay; an empty "Notes" clears them.
    loadText (processor, "<Quaverly loopCount='2'/>");
    EXPECT_EQ (processor.noteStore.getNotesCopy().size(), 1u);
    EXPECT_EQ (processor.loopCount.load(), 2.0);
    loadText (processor, "<Quaverly><Notes/></Quaverly>");
    EXPECT_TRUE (processor.noteStore.getNotesCopy().empty());

    // Earlier versions' root name is read; any other root changes nothing.
    loadText (processor, "<Corvane loopCount='3'><Notes><Note nn='50'/><X/></Notes></Corvane>");
    EXPECT_EQ (processor.loopCount.load(), 3.0);
    ASSERT_EQ (processor.noteStore.getNotesCopy().size(), 1u); // only "Note" children are notes
    // An unknown root leaves both loopCount and the notes from the previous load untouched.
    loadText (processor, "<Other loopCount='5'><Notes/></Other>");
    EXPECT_EQ (processor.loopCount.load(), 3.0);
    EXPECT_EQ (processor.noteStore.getNotesCopy().size(), 1u);

    // Fresh ids from the store's counter; no history entry.
    const auto notes = processor.noteStore.getNotesCopy();
    // The id comes from the store's running counter, so it continues past the ids handed out
    // before instead of restarting at 1.
    EXPECT_EQ (notes[0].id, 2);
    // Loading replaces notes without adding an undo step.
    EXPECT_FALSE (processor.noteStore.canUndo());

    // Defaults, lanes, sorting and flags.
    loadText (processor, "<Quaverly><Notes><Note><PP t='0.9' p='1'/><PP t='0.1' p='2' broken='1'/>"
                         "<PressP t='0.8' v='0.5'/><PressP t='0.2' v='0.25'/></Note></Notes></Quaverly>");
    // The note has no attributes, so every field below is a default; its lists show which lanes
    // are sorted.
    const auto n = processor.noteStore.getNotesCopy().at (0);
    EXPECT_EQ (n.noteNumber, 60);
    EXPECT_EQ (n.lengthBeats, 1.0);
    EXPECT_EQ (n.velocity, 100);
    EXPECT_EQ (n.releaseVelocity, 64);
    EXPECT_FALSE (n.hasCustomColour);
    EXPECT_EQ (n.colourA, defaultColourA);
    ASSERT_EQ (n.pitchPoints.size(), 2u);
    EXPECT_EQ (n.pitchPoints[0].time, 0.1); // pitch points sorted
    EXPECT_TRUE (n.pitchPoints[0].handlesBroken);
    EXPECT_EQ (n.pressurePoints[0].time, 0.8); // lanes kept as stored
    EXPECT_EQ (n.slidePoints.size(), 2u);     // empty lanes get their two default points
}

TEST_F (ProcessorStateTest, BrokenFlagWithoutHandlesIsNotKeptAndGhostsComeBackPlain)
{
    NoteData n;
    n.ghost = true;
    // The handles are all zero, so the broken flag has nothing to apply to.
    n.pitchPoints = { { 0.5, 1.0, 0, 0, 0, 0, true } };
    processor.noteStore.addNote (n);
    const auto xml = saveXml (processor);
    EXPECT_FALSE (xml->getChildByName ("Notes")->getChildElement (0)->getChildElement (0)->hasAttribute ("broken"));

    QuaverlyAudioProcessor other;
    loadXml (other, *xml);
    const auto loaded = other.noteStore.getNotesCopy().at (0);
    // The ghost flag is not saved, so the note comes back as an ordinary one.
    EXPECT_FALSE (loaded.ghost);
    EXPECT_FALSE (loaded.pitchPoints[0].handlesBroken);
}

TEST_F (ProcessorStateTest, ThemeIndexOutsideTheTableIsIgnored)
{
    struct Case { const char* skin; int expected; };
    // Cases run in order on one processor, so each expectation depends on the one before. 9, -1, 8
    // and 1e300 keep the previous index. 7 is accepted, so the last valid index is 7. "abc" reads
    // as 0, which is a valid index.
    const Case cases[] = { { "3", 3 }, { "9", 3 }, { "-1", 3 }, { "7", 7 }, { "8", 7 }, { "1e300", 7 }, { "abc", 0 } };

    for (const auto& c : cases)
    {
        loadText (processor, juce::String ("<Quaverly><Theme skinIndex='") + c.skin + "'/></Quaverly>");
        EXPECT_EQ (ThemeManager::get().getCurrentIndex(), c.expected) << c.skin;
    }
}

TEST_F (ProcessorStateTest, HostileValuesAreTamed)
{
    // Each attribute is out of range, not a number, infinite, or too large for its type; every
    // note has at least one such value, and the last note omits nn entirely.
    loadText (processor,
              "<Quaverly editorW='-5' editorH='99999999999' loopStartBar='nan' loopCount='inf' loopEndBeat='1e308'"
              " triggerNote='4000000000' scaleRoot='-7' scaleMode='99' outputEnabled='yes'>"
              "<Notes>"
              "<Note nn='300' start='-1e300' len='0' vel='-9' relVel='1e20'><PP t='nan' p='inf'/></Note>"
              "<Note nn='-5' len='nan' colA='99999999999'/>"
              "<Note len='-3'><PressP t='0.5' v='1e300'/></Note>"
              "</Notes></Quaverly>");

    const auto notes = processor.noteStore.getNotesCopy();
    ASSERT_EQ (notes.size(), 3u);
    // 300 is clamped to the top MIDI note and -5 to the bottom one.
    EXPECT_EQ (notes[0].noteNumber, 127);
    EXPECT_EQ (notes[1].noteNumber, 0);
    for (const auto& n : notes)
    {
        // Lengths of 0, NaN and -3 all have to come back positive and finite.
        EXPECT_GT (n.lengthBeats, 0.0);
        EXPECT_TRUE (std::isfinite (n.lengthBeats));
        EXPECT_GE (n.velocity, 1);
        EXPECT_LE (n.releaseVelocity, 127);
        for (const auto& p : n.pitchPoints)
            EXPECT_TRUE (std::isfinite (p.time) && std::isfinite (p.pitchOffset));
    }
    EXPECT_GE (processor.scaleRoot, 0);
    EXPECT_LE (processor.scaleRoot, 11);
    EXPECT_LE (processor.scaleMode, 11);
    EXPECT_TRUE (std::isfinite (processor.loopStartBar.load()));
    EXPECT_TRUE (std::isfinite (processor.loopCount.load()));
    // Clamped values must also leave a processor that plays and saves.
    expectUsable (processor);
}

TEST_F (ProcessorStateTest, UnreadableBlobsChangeNothing)
{
    // Known state that every blob below must leave unchanged.
    processor.noteStore.createNote (60, 0.0, 1.0);
    processor.loopCount = 2.0;

    juce::Random random (1234);
    std::vector<juce::MemoryBlock> blobs;
    blobs.emplace_back();                         // empty
    // Seven bytes cannot hold the eight-byte envelope.
    blobs.emplace_back ("garbage", 7);            // too short for the envelope
    for (int i = 0; i < 50; ++i)
    {
        // Random blobs of 1 to 400 bytes from a fixed seed.
        juce::MemoryBlock b ((size_t) random.nextInt (400) + 1);
        random.fillBitsRandomly (b.getData(), b.getSize());
        blobs.push_back (b);
    }
    {
        // A valid envelope whose length field lies, around a foreign root.
        juce::MemoryBlock b;
        juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("Nope"), b);
        // The second 32-bit word is the length field, so this claims far more text than the blob
        // holds.
        static_cast<juce::uint32*> (b.getData())[1] = 0x7FFFFFFF;
        blobs.push_back (b);
    }
    {
        // Nesting deep enough to exhaust a recursive parser's stack.
        std::string deep = "<Quaverly><Notes>";
        // 200000 nested opening tags with no closing tags.
        for (int i = 0; i < 200000; ++i)
            deep += "<a>";
        juce::MemoryBlock b;
        // Each hand-built envelope uses the same tag and a 32-bit length followed by text with no
        // trailing null.
        b.append ("VC2!", 4);
        const auto len = (juce::uint32) deep.size();
        b.append (&len, 4);
        b.append (deep.data(), len);
        blobs.push_back (b);
    }

    // XML outside the subset our states use never reaches the parser.
    for (const char* text : { "<Quaverly loopCount='5'><Notes>&#x", "<Quaverly loopCount='5'><Notes></Quaverly>",
                              "<Quaverly loopCount='5'>&bogus;</Quaverly>", "<Quaverly loopCount='5'><!-- c --></Quaverly>",
                              "<Quaverly loopCount='5' a=\"<\"/>", "<Quaverly loopCount='5'/><Second/>",
                              "<Quaverly loopCount='5'><![CDATA[x]]></Quaverly>", "<Quaverly loopCount='5'>&#0;</Quaverly>" })
    {
        // Each text sets loopCount to 5, so any partial acceptance would show in the check on
        // loopCount.
        juce::MemoryBlock b;
        b.append ("VC2!", 4);
        const auto len = (juce::uint32) std::strlen (text);
        b.append (&len, 4);
        b.append (text, len);
        blobs.push_back (b);
    }

    for (const auto& b : blobs)
        processor.setStateInformation (b.getData(), (int) b.getSize());

    // After all the blobs, the single note and loopCount of 2.0 must still be as set before.
    EXPECT_EQ (processor.noteStore.getNotesCopy().size(), 1u);
    EXPECT_EQ (processor.loopCount.load(), 2.0);
    expectUsable (processor);
}
