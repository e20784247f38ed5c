/*
 * Tests for the waveform file format. waveformFileText turns a PointList into JSON text with CR LF
 * line breaks, and parseWaveformText reads text back into an optional PointList. writeWaveformFile
 * and readWaveformFile move that text to and from disk. The text tests pin the exact output,
 * require an exact round trip, and feed the parser short, odd, out-of-range and deeply nested
 * input that must either drop points or give std::nullopt. The file tests use a temporary folder
 * for each test, and the preset tests check where lfoPresetsFolder lands under the documents
 * folder.
 */
#include "tools/LfoCurves.h"
#include "tools/WaveformFile.h"

#include <gtest/gtest.h>

namespace
{
// Google Test builds a fresh fixture for every TEST_F, so each test gets its own folder named by a
// new Uuid; the destructor removes it with all its contents, which keeps the child counts in
// WriteAndReadBack free of other tests' files.
class WaveformFiles : public ::testing::Test
{
protected:
    WaveformFiles() { folder.createDirectory(); }
    ~WaveformFiles() override { folder.deleteRecursively(); }

    // The false, false and nullptr arguments ask replaceWithText for 8-bit text with no byte-order
    // mark and untouched line endings, so the bytes on disk are exactly the given text.
    juce::File write (const juce::String& name, const juce::String& text)
    {
        auto file = folder.getChildFile (name);
        file.replaceWithText (text, false, false, nullptr);
        return file;
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("qvwav-test-" + juce::Uuid().toString());
};

// The exact text expected for twoPoints(): two-space indents, CR LF breaks, each point's members
// in the order t, v, hix, hiy, hox, hoy, hb, and "version" after the array with no trailing break.
const char* const twoPointText =
    "{\r\n"
    "  \"points\": [\r\n"
    "    {\r\n"
    "      \"t\": 0.0,\r\n"
    "      \"v\": 0.5,\r\n"
    "      \"hix\": 0.0,\r\n"
    "      \"hiy\": 0.0,\r\n"
    "      \"hox\": 0.125,\r\n"
    "      \"hoy\": -0.25,\r\n"
    "      \"hb\": false\r\n"
    "    },\r\n"
    "    {\r\n"
    "      \"t\": 1.0,\r\n"
    "      \"v\": -1.0,\r\n"
    "      \"hix\": -0.08,\r\n"
    "      \"hiy\": 0.0,\r\n"
    "      \"hox\": 0.0,\r\n"
    "      \"hoy\": 0.0,\r\n"
    "      \"hb\": true\r\n"
    "    }\r\n"
    "  ],\r\n"
    "  \"version\": 1\r\n"
    "}";

// The six numbers in each brace fill the members in the same order as the text's t, v, hix, hiy,
// hox, hoy; handlesBroken is set separately, and only on the second point, to match its "hb":
// true.
PointList twoPoints()
{
    PointList points { { 0.0, 0.5, 0.0, 0.0, 0.125, -0.25 }, { 1.0, -1.0, -0.08, 0.0, 0.0, 0.0 } };
    points[1].handlesBroken = true;
    return points;
}
} // namespace

TEST (WaveformText, ExportText)
{
    // A whole-string match, so any change to spacing, member order or number formatting fails
    // here.
    EXPECT_EQ (waveformFileText (twoPoints()), juce::String (twoPointText));

    const auto sine = waveformFileText (makeSineShape());
    EXPECT_TRUE (sine.startsWithChar ('{'));
    // Once every CR LF pair is removed, any LF or CR that remains would be a bare line break.
    EXPECT_FALSE (sine.replace ("\r\n", "").containsChar ('\n')) << "every line break is CR LF";
    EXPECT_FALSE (sine.replace ("\r\n", "").containsChar ('\r'));
    EXPECT_TRUE (sine.contains ("\"hox\": 0.091,"));
    // None of the sine shape's points has broken handles.
    EXPECT_EQ (sine.indexOf ("\"hb\": true"), -1);
    EXPECT_TRUE (sine.trimEnd().endsWith ("\"version\": 1\r\n}"));

    juce::StringArray times;
    // The "t" lines in written order show five points at quarter steps, with whole numbers written
    // with ".0" (1 becomes "1.0,").
    for (const auto& line : juce::StringArray::fromLines (sine))
        if (line.trim().startsWith ("\"t\""))
            times.add (line.trim());
    EXPECT_EQ (times.joinIntoString ("|"), "\"t\": 0.0,|\"t\": 0.25,|\"t\": 0.5,|\"t\": 0.75,|\"t\": 1.0,");

    // An empty list still writes a valid object with "[]" on one line, even though parsing that
    // text gives nullopt (the "empty points" case below).
    EXPECT_EQ (waveformFileText ({}), juce::String ("{\r\n  \"points\": [],\r\n  \"version\": 1\r\n}"));
}

TEST (WaveformText, RoundTripIsExact)
{
    // These values have fifteen significant digits, tiny exponents and a handle far outside the
    // time and value ranges, so the text must carry enough digits for == to hold after reading
    // back.
    PointList points { { 0.0, 1.0 / 3.0, 0.0, 0.0, 0.0123456789012345, 1.0e-7 },
                       { 0.333333333333333, -0.999999999999999, -0.25, 123.456, 0.0, 0.0 },
                       { 1.0, -1.0, -1.0e-9, 0.0, 0.0, 0.0 } };
    points[1].handlesBroken = true;

    const auto read = parseWaveformText (waveformFileText (points));
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (*read, points);

    EXPECT_EQ (parseWaveformText (waveformFileText (makeSineShape())), makeSineShape());
}

TEST (WaveformText, ImportOfShortAndOddFiles)
{
    const struct
    {
        const char* name;
        const char* text;
        // nullopt where the parser must refuse the whole text: no "points" member, an empty or
        // non-array "points", a non-object, empty, cut-off or non-JSON text.
        std::optional<PointList> points;
    } cases[] = {
        { "written by hand, any order, LF only",
          "{\"version\": 7, \"points\": [{\"v\": 0.5, \"t\": 0.25, \"extra\": 1}]}",
          PointList { { 0.25, 0.5 } } },
        { "two plain numbers: two points at 0", "{\"points\": [3, 4]}",
          PointList { {}, {} } },
        { "missing members read as 0", "{\"points\": [{\"t\": 0.5}, {\"hb\": true}]}",
          PointList { { 0.5, 0.0 }, { 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, true } } },
        { "unsorted points stay as given", "{\"points\": [{\"t\": 0.9}, {\"t\": 0.1}]}",
          PointList { { 0.9, 0.0 }, { 0.1, 0.0 } } },
        { "no points member", "{\"version\": 1}", std::nullopt },
        { "empty points", "{\"points\": []}", std::nullopt },
        { "points not an array", "{\"points\": {\"t\": 0}}", std::nullopt },
        { "not an object", "[1, 2]", std::nullopt },
        { "empty text", "", std::nullopt },
        { "truncated", "{\"points\": [{\"t\": 0.5, \"v\"", std::nullopt },
        { "not JSON", "t=0.5 v=1", std::nullopt },
    };

    for (const auto& c : cases)
    {
        // Names the failing case in the test output, since the loop shares one assertion.
        SCOPED_TRACE (c.name);
        EXPECT_EQ (parseWaveformText (c.text), c.points);
    }
}

// Time must lie in 0 to 1 and value in -1 to 1, ends included; handles only need to be finite, so
// 1e300 is kept while 1e999, past any finite double, is dropped.
TEST (WaveformText, PointsOutsideTheirRangesAreSkipped)
{
    const struct
    {
        const char* point;
        bool kept;
    } cases[] = {
        { "{\"t\": 0.5, \"v\": 0.5}", true },
        { "{\"t\": 1e999, \"v\": 0.5}", false },
        { "{\"t\": 0.5, \"v\": -1e999}", false },
        { "{\"t\": 0.5, \"v\": 0.5, \"hox\": 1e999}", false },
        { "{\"t\": 0.5, \"v\": 0.5, \"hiy\": -1e999}", false },
        { "{\"t\": 1.5, \"v\": 0.5}", false },
        { "{\"t\": -0.01, \"v\": 0.5}", false },
        { "{\"t\": 0.5, \"v\": 1.01}", false },
        { "{\"t\": 0.5, \"v\": -3}", false },
        { "{\"t\": 1, \"v\": -1}", true },
        { "{\"t\": 0.5, \"v\": 0.5, \"hoy\": 1e300}", true }, // finite handles are taken as they are
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.point);
        // A valid first point always comes before the candidate, so parsing succeeds and only the
        // count shows whether the candidate was kept.
        const juce::String text = juce::String ("{\"points\": [{\"t\": 0.75, \"v\": 1}, ") + c.point + "]}";
        const auto read = parseWaveformText (text);
        ASSERT_TRUE (read.has_value());
        EXPECT_EQ (read->size(), c.kept ? 2u : 1u);
        // Skipping a bad point must not disturb the good one before it, whose handles read as 0.
        EXPECT_EQ (read->front(), (PitchPoint { 0.75, 1.0 }));
    }

    // When every point is skipped, the text is refused as a whole, just like an empty array.
    EXPECT_EQ (parseWaveformText ("{\"points\": [{\"t\": 1e999}]}"), std::nullopt) << "no point left";
}

// 200000 opening brackets nest far deeper than any real file; the text must come back as nullopt
// rather than bring the test process down.
TEST (WaveformText, DeeplyNestedTextIsRefusedWithoutCrashing)
{
    const auto nested = juce::String ("{\"points\": ") + juce::String::repeatedString ("[", 200000)
                        + juce::String::repeatedString ("]", 200000) + "}";
    EXPECT_EQ (parseWaveformText (nested), std::nullopt);

    // Brackets inside strings do not count.
    const auto quoted = juce::String ("{\"note\": \"") + juce::String::repeatedString ("[", 100)
                        + "\", \"points\": [{\"t\": 0.5}]}";
    // One hundred brackets inside a string leave the real nesting shallow, so the point after them
    // still reads.
    EXPECT_EQ (parseWaveformText (quoted), (PointList { { 0.5, 0.0 } }));

    // The parser also takes single-quoted strings: a double quote inside one
    // must not hide the nesting after it.
    const auto hidden = juce::String ("{\"note\": '\"', \"points\": ") + juce::String::repeatedString ("[", 200000)
                        + juce::String::repeatedString ("]", 200000) + "}";
    EXPECT_EQ (parseWaveformText (hidden), std::nullopt);

    // An integer part too long for the parser's 64-bit digit sum.
    EXPECT_EQ (parseWaveformText ("{\"points\": [{\"t\": 0.5, \"v\": 1234567890123456789012}]}"), std::nullopt);
}

TEST_F (WaveformFiles, WriteAndReadBack)
{
    const auto file = folder.getChildFile ("shape.qvwav");
    ASSERT_TRUE (writeWaveformFile (file, twoPoints()));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), juce::String (twoPointText));
    // Checks the first byte directly, because bytes.toString() alone would not show whether a
    // byte-order mark was written.
    EXPECT_EQ (static_cast<const char*> (bytes.getData())[0], '{') << "no byte-order mark";
    EXPECT_EQ (readWaveformFile (file), twoPoints());

    // Replacing leaves one file and no temporary beside it.
    ASSERT_TRUE (writeWaveformFile (file, makeSineShape()));
    EXPECT_EQ (readWaveformFile (file), makeSineShape());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // This count includes hidden files, so a leftover temporary whose name starts with a dot would
    // raise it above 1.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (WaveformFiles, ReadingGoodShortAndBrokenFiles)
{
    EXPECT_EQ (readWaveformFile (write ("good.qvwav", twoPointText)), twoPoints());
    // A leading UTF-8 byte-order mark is skipped on reading.
    EXPECT_EQ (readWaveformFile (write ("bom.qvwav", juce::String (juce::CharPointer_UTF8 ("\xef\xbb\xbf")) + twoPointText)),
               twoPoints());
    EXPECT_EQ (readWaveformFile (write ("short.qvwav", "{\"points\": []}")), std::nullopt);
    // The first 90 characters end partway through the first point.
    EXPECT_EQ (readWaveformFile (write ("cut.qvwav", juce::String (twoPointText).substring (0, 90))), std::nullopt);
    EXPECT_EQ (readWaveformFile (write ("empty.qvwav", "")), std::nullopt);

    const auto binary = folder.getChildFile ("noise.qvwav");
    const unsigned char noise[] = { 0x00, 0xff, 0x7b, 0x22, 0x00, 0x80, 0x5b, 0x5b };
    // Raw bytes that are not valid text must also give nullopt.
    binary.replaceWithData (noise, sizeof (noise));
    EXPECT_EQ (readWaveformFile (binary), std::nullopt);

    // A folder and a missing path both read as nullopt rather than failing in some other way.
    EXPECT_EQ (readWaveformFile (folder), std::nullopt);
    EXPECT_EQ (readWaveformFile (folder.getChildFile ("missing.qvwav")), std::nullopt);
}

TEST_F (WaveformFiles, FailedWriteReportsAndCreatesNothing)
{
    const auto inMissingFolder = folder.getChildFile ("no/such/folder/shape.qvwav");
    // Missing parent folders are not created: the write reports failure and leaves no file at the
    // target.
    EXPECT_FALSE (writeWaveformFile (inMissingFolder, twoPoints()));
    EXPECT_FALSE (inMissingFolder.exists());
}

TEST_F (WaveformFiles, ExtensionIsForced)
{
    EXPECT_EQ (withWaveformExtension (folder.getChildFile ("wobble.txt")).getFileName(), "wobble.qvwav");
    EXPECT_EQ (withWaveformExtension (folder.getChildFile ("wobble")).getFileName(), "wobble.qvwav");
    // Any extension, no extension, or the same extension in capitals all end as lowercase
    // ".qvwav".
    EXPECT_EQ (withWaveformExtension (folder.getChildFile ("wobble.QVWAV")).getFileName(), "wobble.qvwav");
}

TEST (WaveformPresets, FolderIsCreatedUnderTheDocuments)
{
    const auto folder = lfoPresetsFolder();
    // The call itself creates the folder, so it exists right after lfoPresetsFolder returns.
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder.getFileName(), "LFO Presets");
    EXPECT_EQ (folder.getParentDirectory().getFileName(), "Quaverly");
    EXPECT_TRUE (folder.isAChildOf (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)));
}

TEST (WaveformPresets, FolderFollowsTheXdgDocumentsFolder)
{
    // The documents folder named in the user's XDG dirs file, else ~/Documents.
    const juce::File home ("~");
    const auto dirsFile = home.getChildFile (".config/user-dirs.dirs");
    const auto docs = home.getChildFile ("Dokumente");
    docs.createDirectory();
    dirsFile.getParentDirectory().createDirectory();
    // The entry names the folder through $HOME, so lfoPresetsFolder has to expand it to the home
    // path to reach docs.
    dirsFile.replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");

    EXPECT_EQ (lfoPresetsFolder(), docs.getChildFile ("Quaverly/LFO Presets"));
    EXPECT_TRUE (docs.getChildFile ("Quaverly/LFO Presets").isDirectory());

    // Without the dirs file the result falls back to ~/Documents, and that folder is created too.
    dirsFile.deleteFile();
    EXPECT_EQ (lfoPresetsFolder(), home.getChildFile ("Documents/Quaverly/LFO Presets"));
    EXPECT_TRUE (home.getChildFile ("Documents/Quaverly/LFO Presets").isDirectory());
}
