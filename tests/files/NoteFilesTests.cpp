// The note files as plain functions: the MIDI export byte for byte, the .mpe
// text, and both readers over small hand-made files.
#include "tests/files/NoteFileFixtures.h"
#include "files/NoteFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using Lines = std::vector<std::string>;

using notetext::makeNote;
using notetext::point;

// Runs the export through the fixture's single-track decoder, so each line is an absolute tick
// followed by the event's status and data bytes in hex, as in "480 90 3C 64".
Lines exportedEvents (const NoteList& notes)
{
    return midibytes::decodeSingleTrack (writeMidiExport (notes));
}

using notetext::describe;

// The stream is made with its copy flag false, so it reads the caller's block in place. That works
// because both the block and the stream last only for this call.
NoteList readMidi (const juce::MemoryBlock& data, NoteFileForm form)
{
    juce::MemoryInputStream in (data, false);
    return readMidiNotes (in, form);
}

// Gives each test a fresh folder under the temp directory, named with a new UUID so repeated or
// parallel runs never share one. The folder is deleted with everything in it when the test ends.
struct TempFolder
{
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("quaverly-notefiles-" + juce::Uuid().toString());
};
} // namespace

//==============================================================================
TEST (MidiExport, OnePlainNoteByteForByte)
{
    const auto bytes = writeMidiExport ({ makeNote (60, 1.0, 0.5) });
    // The header's 6-byte MThd body holds format 1, one track and division 0x01E0 = 480 ticks per
    // beat. The track's 14 bytes are 5 per note event plus 4 for end-of-track. Delta 0x83 0x60 is
    // the variable-length (3 << 7) | 0x60 = 480, which is beat 1.0. Delta 0x81 0x70 is 240 more
    // ticks, the 0.5-beat length. 0x64 = 100 is makeNote's default velocity.
    const uint8_t expected[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x01, 0xE0,
                                 'M', 'T', 'r', 'k', 0, 0, 0, 14,
                                 0x83, 0x60, 0x90, 0x3C, 0x64,   // tick 480: note-on, channel 1
                                 0x81, 0x70, 0x80, 0x3C, 0x00,   // tick 720: note-off, velocity 0
                                 0x00, 0xFF, 0x2F, 0x00 };
    ASSERT_EQ (bytes.getSize(), sizeof (expected));
    EXPECT_EQ (0, std::memcmp (bytes.getData(), expected, sizeof (expected)));
}

TEST (MidiExport, PitchCurvesBecomeRunsOfPlainNotes)
{
    struct Case
    {
        const char* name;
        NoteData note;
        Lines expected;
    };

    // The expected events show each curve rounded to the nearest key, where a key change closes
    // one note and opens the next. For the glide the offset reaches 0.5 at beat 0.25 (tick 120)
    // and 1.5 at beat 0.75 (tick 360), giving keys 0x3C, 0x3D and 0x3E. Both +0.5 and -0.5 round
    // away from zero. 126 + 5 is held at 127, and beat 2.0 starts at tick 960. A 0.001-beat note
    // is 0.48 ticks and leaves only end-of-track.
    const Case cases[] = {
        { "linear glide 0 to +2 changes key at beats 0.25 and 0.75",
          makeNote (60, 0.0, 1.0, { point (0.0, 0.0), point (1.0, 2.0) }),
          { "0 90 3C 64", "120 80 3C 00", "120 90 3D 64", "360 80 3D 00", "360 90 3E 64", "480 80 3E 00", "480 FF 2F" } },
        { "flat +0.4 stays on the key", makeNote (60, 0.0, 1.0, { point (0.0, 0.4) }),
          { "0 90 3C 64", "480 80 3C 00", "480 FF 2F" } },
        { "flat +0.5 rounds up", makeNote (60, 0.0, 1.0, { point (0.0, 0.5) }),
          { "0 90 3D 64", "480 80 3D 00", "480 FF 2F" } },
        { "flat -0.5 rounds away from zero", makeNote (60, 0.0, 1.0, { point (0.0, -0.5) }),
          { "0 90 3B 64", "480 80 3B 00", "480 FF 2F" } },
        { "flat -0.4 stays on the key", makeNote (60, 0.0, 1.0, { point (0.0, -0.4) }),
          { "0 90 3C 64", "480 80 3C 00", "480 FF 2F" } },
        { "curve past the top is held at 127", makeNote (126, 2.0, 0.5, { point (0.0, 5.0) }),
          { "960 90 7F 64", "1200 80 7F 00", "1200 FF 2F" } },
        { "non-finite curve keeps the note's key",
          makeNote (60, 0.0, 1.0, { point (0.0, std::numeric_limits<double>::quiet_NaN()) }),
          { "0 90 3C 64", "480 80 3C 00", "480 FF 2F" } },
        { "a curved note shorter than a tick writes nothing", makeNote (60, 0.0, 0.001, { point (0.0, 1.0) }),
          { "0 FF 2F" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (exportedEvents ({ c.note }), c.expected) << c.name;
}

TEST (MidiExport, VelocityAndKeyAreLimitedAndGhostsLeftOut)
{
    struct Case
    {
        int key, velocity;
        const char* expectedOn;
    };

    // Velocity is held to 1..127, so 0 and -20 become 0x01 and 200 becomes 0x7F. Keys are held to
    // 0..127, so 130 gives 0x7F and -3 gives 0x00, while velocity 90 shows as 0x5A. Only the first
    // event, the note-on, is checked.
    const Case cases[] = { { 60, 0, "0 90 3C 01" }, { 60, -20, "0 90 3C 01" }, { 60, 200, "0 90 3C 7F" },
                           { 130, 90, "0 90 7F 5A" }, { -3, 90, "0 90 00 5A" } };

    for (const auto& c : cases)
        EXPECT_EQ (exportedEvents ({ makeNote (c.key, 0.0, 1.0, {}, c.velocity) }).front(), c.expectedOn)
            << c.key << " " << c.velocity;

    // The ghost at beat 0 writes nothing, so the list starts with the plain note's note-on at tick
    // 480.
    auto ghost = makeNote (64, 0.0, 1.0);
    ghost.ghost = true;
    EXPECT_EQ (exportedEvents ({ ghost, makeNote (60, 1.0, 1.0) }),
               (Lines { "480 90 3C 64", "960 80 3C 00", "960 FF 2F" }));
}

// Events come out in tick order whatever order the notes are stored in. In the overlap case the
// first note is closed at tick 480 and its own note-off is still written at tick 960, so key 60
// gets three note-offs for two note-ons.
TEST (MidiExport, NoteOffsGoBeforeNoteOnsAtOneTick)
{
    // Back-to-back notes of one key, stored later note first.
    EXPECT_EQ (exportedEvents ({ makeNote (60, 1.0, 1.0), makeNote (60, 0.0, 1.0) }),
               (Lines { "0 90 3C 64", "480 80 3C 00", "480 90 3C 64", "960 80 3C 00", "960 FF 2F" }));

    // A zero-length note keeps its note-on before its own note-off.
    EXPECT_EQ (exportedEvents ({ makeNote (62, 1.0, 0.0) }), (Lines { "480 90 3E 64", "480 80 3E 00", "480 FF 2F" }));

    // Overlapping notes of one key: the earlier is closed where the later starts.
    EXPECT_EQ (exportedEvents ({ makeNote (60, 0.0, 2.0), makeNote (60, 1.0, 2.0) }),
               (Lines { "0 90 3C 64", "480 80 3C 00", "480 90 3C 64", "960 80 3C 00", "1440 80 3C 00", "1440 FF 2F" }));
}

TEST (MidiExport, NotesOutsideTheFileRangeAreLeftOutWithoutStalling)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const PointList curve { point (0.0, 0.0), point (1.0, 3.0) };

    // 1e15 + 0.05 == 1e15: a sampling loop that adds its step never ends there.
    const NoteList notes { makeNote (60, 1e15, 1.0, curve), makeNote (60, -1.0, 2.0), makeNote (60, nan, 1.0),
                           makeNote (60, 0.0, inf, curve), makeNote (60, 0.0, 1e9, curve),
                           makeNote (60, maxNoteFileBeat, 1.0), makeNote (64, 2.0, 1.0) };

    // Only the last note, key 64 at beat 2 (ticks 960 to 1440), is written. Starts of 1e15, -1,
    // NaN and maxNoteFileBeat are all dropped, as are an infinite and a 1e9-beat length, and the
    // export must still return.
    EXPECT_EQ (exportedEvents (notes), (Lines { "960 90 40 64", "1440 80 40 00", "1440 FF 2F" }));
}

//==============================================================================
TEST (MpeFormat, WrittenOnOneLineWithKeysInOrder)
{
    // Every handle field gets a distinct non-zero value, so the expected text checks both each
    // key's position and its value.
    PitchPoint bent;
    bent.time = 1.0;
    bent.pitchOffset = 2.5;
    bent.handleInX = -0.25;
    bent.handleInY = 0.5;
    bent.handleOutX = 0.125;
    bent.handleOutY = -1.5;
    bent.handlesBroken = true;

    auto withPoints = makeNote (60, 1.0, 0.5, { point (0.0, 0.0), bent }, 20);
    withPoints.ghost = true;
    withPoints.pressurePoints = { point (0.0, 0.7) };

    // The velocity 20, the ghost flag and the pressure points appear nowhere in the text. Only
    // number, start, length and pitch points are written, in that key order. Whole numbers print
    // as 1.0, and a note without points still gets an empty pitchPoints array.
    EXPECT_EQ (writeMpeText ({ withPoints, makeNote (72, 3.25, 2.0) }),
               "{\"format\": \"Quaverly-MPE\", \"version\": 1, \"notes\": ["
               "{\"noteNumber\": 60, \"startBeat\": 1.0, \"lengthBeats\": 0.5, \"pitchPoints\": ["
               "{\"time\": 0.0, \"pitchOffset\": 0.0, \"handleInX\": 0.0, \"handleInY\": 0.0, \"handleOutX\": 0.0, "
               "\"handleOutY\": 0.0, \"handlesBroken\": false}, "
               "{\"time\": 1.0, \"pitchOffset\": 2.5, \"handleInX\": -0.25, \"handleInY\": 0.5, \"handleOutX\": 0.125, "
               "\"handleOutY\": -1.5, \"handlesBroken\": true}]}, "
               "{\"noteNumber\": 72, \"startBeat\": 3.25, \"lengthBeats\": 2.0, \"pitchPoints\": []}]}");

    // An empty list still writes the format, the version and an empty notes array.
    EXPECT_EQ (writeMpeText ({}), "{\"format\": \"Quaverly-MPE\", \"version\": 1, \"notes\": []}");
}

TEST (MpeFormat, RoundTripKeepsPitchesTimesAndCurvesOnly)
{
    PitchPoint handled = point (0.4, -1.75);
    handled.handleInX = -0.1;
    handled.handleInY = 0.3333333333333333;
    handled.handleOutX = 0.2;
    handled.handleOutY = -0.7;
    handled.handlesBroken = true;

    // The ghost flag, custom colour, slide points, release velocity and velocity 45 are set away
    // from their defaults, so the final comparison catches any of them coming back. The 1/3 length
    // and the long handle value check that doubles are printed with enough digits to read back
    // exactly equal.
    auto a = makeNote (61, 0.1, 1.0 / 3.0, { point (0.0, 0.0), handled, point (1.0, 2.0) }, 45);
    a.ghost = true;
    a.hasCustomColour = true;
    a.colourA = 0xFF112233u;
    a.slidePoints = { point (0.5, 0.9) };
    a.releaseVelocity = 5;
    // b and c cover keys 0 and 127, a zero length, a large fractional start and a long note.
    auto b = makeNote (0, 12345.678, 0.0);
    auto c = makeNote (127, 0.0, 64.0);

    const auto back = readMpeText (writeMpeText ({ a, b, c }), NoteFileForm::import);
    ASSERT_EQ (back.size(), 3u);

    const NoteData* originals[] = { &a, &b, &c };

    for (size_t i = 0; i < 3; ++i)
    {
        // Starting from a default NoteData and copying only the four kept fields means every other
        // field must come back at its default.
        NoteData expected;
        expected.noteNumber = originals[i]->noteNumber;
        expected.startBeat = originals[i]->startBeat;
        expected.lengthBeats = originals[i]->lengthBeats;
        expected.pitchPoints = originals[i]->pitchPoints;
        EXPECT_EQ (back[i], expected) << i;
    }
}

TEST (MpeFormat, ReaderTable)
{
    struct Case
    {
        const char* name;
        std::string text;
        NoteFileForm form;
        std::string expected;
    };

    // Wraps the fields as the only note of a minimal document with no format or version keys.
    const auto one = [] (const std::string& fields) { return "{\"notes\": [{" + fields + "}]}"; };
    const auto imp = NoteFileForm::import;
    const auto drop = NoteFileForm::drop;

    // describe prints "key@start+length vVelocity", then "p[time:offset]" with "b" marking broken
    // handles, and an empty string for no notes. In these cases import always reports v100. Drop
    // reads the velocity, holding it to 1..127 and falling back to 100 for 1e300. A note number of
    // 61.9 becomes 61. The deep nesting must come back empty rather than exhaust the stack, also
    // when a double quote sits inside a single-quoted string. An over-long integer empties the
    // whole file, while a long fraction is kept; describe prints it to six significant digits.
    const Case cases[] = {
        { "not JSON", "notes: 60", imp, "" },
        { "JSON array, not an object", "[{\"noteNumber\": 60}]", imp, "" },
        { "no notes key", "{\"format\": \"Quaverly-MPE\", \"version\": 1}", imp, "" },
        { "notes not an array", "{\"notes\": {\"noteNumber\": 60}}", imp, "" },
        { "format and version ignored", "{\"format\": \"x\", \"version\": 9, \"notes\": [{\"noteNumber\": 60, "
                                        "\"startBeat\": 1, \"lengthBeats\": 2}]}", imp, "60@1+2 v100" },
        { "elements other than objects skipped",
          "{\"notes\": [1, \"x\", null, [], {\"noteNumber\": 62, \"startBeat\": 2}]}", imp, "62@2+0 v100" },
        { "missing keys read as 0", one (""), imp, "0@0+0 v100" },
        { "fractional note number truncated", one ("\"noteNumber\": 61.9, \"startBeat\": 0.5, \"lengthBeats\": 1.5"), imp,
          "61@0.5+1.5 v100" },
        { "velocity ignored on import", one ("\"noteNumber\": 60, \"lengthBeats\": 1, \"velocity\": 30"), imp,
          "60@0+1 v100" },
        { "velocity read on drop", one ("\"noteNumber\": 60, \"lengthBeats\": 1, \"velocity\": 30"), drop, "60@0+1 v30" },
        { "velocity above 127 on drop", one ("\"noteNumber\": 60, \"lengthBeats\": 1, \"velocity\": 300"), drop,
          "60@0+1 v127" },
        { "velocity 0 on drop", one ("\"noteNumber\": 60, \"lengthBeats\": 1, \"velocity\": 0"), drop, "60@0+1 v1" },
        { "absurd velocity on drop", one ("\"noteNumber\": 60, \"lengthBeats\": 1, \"velocity\": 1e300"), drop,
          "60@0+1 v100" },
        { "out-of-range notes skipped, the rest kept",
          "{\"notes\": [{\"noteNumber\": 60, \"startBeat\": 1e15, \"lengthBeats\": 1},"
          " {\"noteNumber\": 60, \"startBeat\": -1, \"lengthBeats\": 1},"
          " {\"noteNumber\": 128, \"startBeat\": 0, \"lengthBeats\": 1},"
          " {\"noteNumber\": -1, \"startBeat\": 0, \"lengthBeats\": 1},"
          " {\"noteNumber\": 1e300, \"startBeat\": 0, \"lengthBeats\": 1},"
          " {\"noteNumber\": 60, \"startBeat\": 0, \"lengthBeats\": -2},"
          " {\"noteNumber\": 60, \"startBeat\": 0, \"lengthBeats\": 1e999},"
          " {\"noteNumber\": 60, \"startBeat\": 65535, \"lengthBeats\": 2},"
          " {\"noteNumber\": 64, \"startBeat\": 3, \"lengthBeats\": 1}]}", imp, "64@3+1 v100" },
        { "pitch points in file order, missing fields 0, broken points dropped",
          one ("\"noteNumber\": 60, \"lengthBeats\": 1, \"pitchPoints\": [{\"time\": 0.5}, 3, "
               "{\"time\": 1, \"pitchOffset\": 1e999}, {\"time\": 0.25, \"pitchOffset\": -1, \"handlesBroken\": true}]"),
          imp, "60@0+1 v100 p[0.5:0 0.25:-1b]" },
        { "pitchPoints not an array", one ("\"noteNumber\": 60, \"lengthBeats\": 1, \"pitchPoints\": 4"), imp,
          "60@0+1 v100" },
        { "nesting deeper than the parser should recurse",
          "{\"notes\": [" + std::string (100000, '[') + "]}", imp, "" },
        { "a quote inside a single-quoted string hides no nesting",
          "{\"x\": '\"', \"notes\": [" + std::string (100000, '[') + "]}", imp, "" },
        { "integer too long for the parser", one ("\"noteNumber\": 99999999999999999999999, \"lengthBeats\": 1"), imp,
          "" },
        { "long fractions are fine",
          one ("\"noteNumber\": 60, \"startBeat\": 0.1234567890123456789012, \"lengthBeats\": 1"), imp,
          "60@0.123457+1 v100" },
    };

    // In the out-of-range case only key 64 survives. Starts of 1e15 and -1, keys 128, -1 and
    // 1e300, a length of -2, an infinite length (1e999 overflows) and a 2-beat note starting at
    // beat 65535 are each dropped on their own. In the pitch-point case points stay in file order
    // and a missing offset reads as 0. The bare 3 and the point with the infinite offset are
    // dropped.
    for (const auto& c : cases)
        EXPECT_EQ (describe (readMpeText (c.text, c.form)), c.expected) << c.name;
}

TEST (MpeFormat, FilesWithByteOrderMarksAreRead)
{
    TempFolder temp;
    const juce::String text ("{\"notes\": [{\"noteNumber\": 65, \"startBeat\": 4, \"lengthBeats\": 1}]}");

    const auto utf8 = temp.folder.getChildFile ("utf8.mpe");
    // The UTF-8 byte order mark is put in front by hand.
    juce::MemoryBlock utf8Bytes ("\xEF\xBB\xBF", 3);
    utf8Bytes.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    ASSERT_TRUE (utf8.replaceWithData (utf8Bytes.getData(), utf8Bytes.getSize()));

    const auto utf16 = temp.folder.getChildFile ("utf16.mpe");
    // With both flags true, replaceWithText writes UTF-16 with its own byte order mark.
    ASSERT_TRUE (utf16.replaceWithText (text, true, true, nullptr));

    for (const auto& f : { utf8, utf16 })
        EXPECT_EQ (describe (readMpeFile (f, NoteFileForm::import)), "65@4+1 v100") << f.getFileName();

    // A missing file gives an empty list rather than failing the read.
    EXPECT_TRUE (readMpeFile (temp.folder.getChildFile ("missing.mpe"), NoteFileForm::import).empty());
}

//==============================================================================
TEST (MidiImport, ReaderTable)
{
    using midibytes::file;
    using midibytes::Track;

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        NoteFileForm form;
        std::string expected;
    };

    const auto imp = NoteFileForm::import;
    const auto drop = NoteFileForm::drop;
    // Key 60 is on at tick 0 with velocity 80 and off at 480, so one beat at 480 ticks per beat.
    const auto simple = Track().at (0, { 0x90, 60, 80 }).at (480, { 0x80, 60, 0 });

    // The expected values fit times taken in seconds through every track's tempos and turned into
    // beats at the first track's tempo, or 120 bpm when it has none. At 600000 µs (100 bpm), tick
    // 960 is 1.2 s, which is 2 beats. With 1000000 µs in the second track, ticks 480 and 960 fall
    // at 1 s and 2 s, which at 120 bpm are beats 2 and 4. For SMPTE, 25 frames of 40 ticks is 1000
    // ticks a second, so ticks 1000 to 2000 also give 60@2+2.
    const Case cases[] = {
        { "first track's tempo sets the beat scale (100 bpm)",
          file (480, { Track().tempo (0, 600000).at (960, { 0x90, 60, 90 }).at (1440, { 0x80, 60, 0 }) }), imp, "60@2+1 v100" },
        { "a tempo in a later track moves times but not the scale",
          file (480, { Track().at (480, { 0x90, 60, 90 }).at (960, { 0x80, 60, 0 }), Track().tempo (0, 1000000) }), imp,
          "60@2+2 v100" },
        { "same key overlaps close last in, first out",
          file (480, { Track().at (0, { 0x90, 60, 90 }).at (480, { 0x90, 60, 90 }).at (960, { 0x80, 60, 0 })
                           .at (1440, { 0x80, 60, 0 }) }), imp, "60@1+1 v100; 60@0+3 v100" },
        { "a 2-tick note becomes a quarter beat",
          file (480, { Track().at (0, { 0x90, 60, 90 }).at (2, { 0x80, 60, 0 }) }), imp, "60@0+0.25 v100" },
        { "unclosed note-ons and orphan note-offs give nothing",
          file (480, { Track().at (0, { 0x90, 60, 90 }).at (0, { 0x90, 64, 90 }).at (480, { 0x80, 62, 0 })
                           .at (480, { 0x80, 64, 0 }) }), imp, "64@0+1 v100" },
        { "note-on with velocity 0 closes", file (480, { Track().at (0, { 0x90, 60, 90 }).at (480, { 0x90, 60, 0 }) }), imp,
          "60@0+1 v100" },
        { "channels are kept apart",
          file (480, { Track().at (0, { 0x90, 60, 90 }).at (240, { 0x91, 60, 90 }).at (480, { 0x80, 60, 0 })
                           .at (960, { 0x81, 60, 0 }) }), imp, "60@0+1 v100; 60@0.5+1.5 v100" },
        { "a later track closes an earlier track's note",
          file (480, { Track().at (0, { 0x90, 60, 90 }), Track().at (480, { 0x80, 60, 0 }) }), imp, "60@0+1 v100" },
        { "import sets velocity 100", file (480, { simple }), imp, "60@0+1 v100" },
        { "drop keeps the file's velocity", file (480, { simple }), drop, "60@0+1 v80" },
        { "controllers, pitch wheel and programs are ignored",
          file (480, { Track().at (0, { 0xB0, 1, 64 }).at (0, { 0xE0, 0, 64 }).at (0, { 0xC0, 5 })
                           .at (0, { 0x90, 60, 90 }).at (480, { 0x80, 60, 0 }) }), imp, "60@0+1 v100" },
        { "SMPTE time: 25 frames of 40 ticks", file ((int) (short) ((-25 << 8) | 40), { Track().at (1000, { 0x90, 60, 90 })
                                                                                          .at (2000, { 0x80, 60, 0 }) }),
          imp, "60@2+2 v100" },
        { "SMPTE time with 0 ticks per frame", file ((int) (short) ((-25 << 8) | 0), { simple }), imp, "" },
        { "0 ticks per quarter note", file (0, { simple }), imp, "" },
        { "a zero tempo gives no finite beats", file (480, { Track().tempo (0, 0).at (480, { 0x90, 60, 90 })
                                                                   .at (960, { 0x80, 60, 0 }) }), imp, "" },
        { "notes past the file range are skipped",
          file (1, { Track().at (0, { 0x90, 60, 90 }).at (200000, { 0x80, 60, 0 }).at (200000, { 0x90, 62, 90 })
                         .at (200001, { 0x80, 62, 0 }).at (200001, { 0x90, 64, 90 }).at (200001, { 0x80, 64, 0 }) }),
          imp, "" },
        { "data bytes above 127 name no key",
          file (480, { Track().at (0, { 0x9F, 0xE0, 0x40 }).at (0, { 0x90, 60, 0xC0 }).at (0, { 0x90, 62, 90 })
                           .at (480, { 0x8F, 0xE0, 0 }).at (480, { 0x80, 60, 0 }).at (480, { 0x80, 62, 0 }) }), drop,
          "62@0+1 v90" },
        { "not a MIDI file", juce::MemoryBlock ("RIFF----WAVEfmt ", 16), imp, "" },
        { "truncated track", [] { auto m = file (480, { Track().at (0, { 0x90, 60, 90 }).at (480, { 0x80, 60, 0 }) });
                                  // A valid file loses its last three bytes, so the track ends
                                  // short of its declared length. The whole file then gives
                                  // nothing, even the complete note before the cut.
                                  m.setSize (m.getSize() - 3); return m; }(), imp, "" },
        { "empty", juce::MemoryBlock(), imp, "" },
    };

    // In the overlap case the note-off at 960 closes the later note-on and the one at 1440 closes
    // the first, so notes are listed as they close. A 2-tick note, 2/480 of a beat, comes back
    // 0.25 long. 0x91 and 0x81 pair only with each other. At 1 tick per beat, tick 200000 is beat
    // 200000, so all three notes there are skipped.
    for (const auto& c : cases)
        EXPECT_EQ (describe (readMidi (c.data, c.form)), c.expected) << c.name;
}

TEST (MidiImport, ExportedFileReadsBackAsTheSameNotes)
{
    // The two key-60 notes meet at beat 1.5, and the export's note-off-first order lets them read
    // back as two notes. The drop form keeps velocities 30 and 127 beside the default 100.
    const NoteList notes { makeNote (60, 1.0, 0.5, {}, 30), makeNote (60, 1.5, 1.0), makeNote (72, 0.0, 4.0, {}, 127) };
    EXPECT_EQ (describe (readMidi (writeMidiExport (notes), NoteFileForm::drop)),
               "60@1+0.5 v30; 60@1.5+1 v100; 72@0+4 v127");
}

//==============================================================================
TEST (NoteFiles, ExtensionsChooseTheReaderWithoutRegardToCase)
{
    TempFolder temp;
    // writeMpeText leaves velocity out, so "velocity": 40 is spliced into the text by hand to give
    // the drop reader something to read.
    const auto mpeText = writeMpeText ({ makeNote (67, 2.0, 1.0, {}, 40) });
    const auto mpeWithVelocity = mpeText.replace ("\"noteNumber\": 67", "\"noteNumber\": 67, \"velocity\": 40");
    const auto midi = writeMidiExport ({ makeNote (64, 1.0, 1.0, {}, 40) });

    struct Case
    {
        const char* name;
        bool isMidi;
        std::string importExpected, dropExpected;
    };

    // The extension picks the reader in any letter case, whatever the content. "g.mpe.mid" holds
    // .mpe text but ends in .mid, so it goes to the MIDI reader and gives nothing. ".txt" gives
    // nothing with either call.
    const Case cases[] = {
        { "a.mid", true, "64@1+1 v100", "64@1+1 v40" },  { "b.MID", true, "64@1+1 v100", "64@1+1 v40" },
        { "c.Midi", true, "64@1+1 v100", "64@1+1 v40" }, { "d.mpe", false, "67@2+1 v100", "67@2+1 v40" },
        { "e.MPE", false, "67@2+1 v100", "67@2+1 v40" }, { "f.txt", false, "", "" },
        { "g.mpe.mid", false, "", "" },
    };

    for (const auto& c : cases)
    {
        const auto f = temp.folder.getChildFile (c.name);

        if (c.isMidi)
            ASSERT_TRUE (f.replaceWithData (midi.getData(), midi.getSize()));
        else
            ASSERT_TRUE (f.replaceWithText (mpeWithVelocity));

        // The expected strings show loadNotesFromFile reading with velocity 100, as import does,
        // and loadDroppedNotes keeping the file's 40, as drop does.
        EXPECT_EQ (describe (loadNotesFromFile (f)), c.importExpected) << c.name;
        EXPECT_EQ (describe (loadDroppedNotes (f)), c.dropExpected) << c.name;
    }
}
