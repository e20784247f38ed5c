/*
 * Tests the settings store that loads, repairs and writes settings.json holding a session id,
 * custom scan folders and a default MIDI folder, and that builds the folder list for plugin scans.
 * Most tests get their own TempFolder, seed it with a hand-written file, call loadOrCreate and
 * save, then read the file back as JSON to see what survived. ScopedEnv sets
 * QUAVERLY_VST3_DEFAULT_PATHS for one block to steer the default folders. The last tests cover the
 * process-wide instance from get and adding and removing scan folders.
 */
#include "core/PluginSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{
struct TempFolder
{
    // A UUID in the name gives every TempFolder its own directory. The destructor deletes it and
    // everything inside.
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("quaverly-settings-" + juce::Uuid().toString());
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
};

juce::var readJson (const juce::File& file)
{
    return juce::JSON::parse (file.loadFileAsString());
}

bool isSessionId (const juce::String& id)
{
    // A session id is exactly 32 lowercase hex characters. Upper-case letters fail containsOnly.
    return id.length() == 32 && id.containsOnly ("0123456789abcdef");
}

// Every line break of the written file is CR LF.
bool hasOnlyCrLf (const juce::String& text)
{
    // An LF at index 0, or one not preceded by CR, fails. The final contains check also fails text
    // with no line breaks at all.
    for (int i = 0; i < text.length(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    return text.contains ("\r\n");
}

struct ScopedEnv
{
    std::string name;
    // A null value removes the variable; any other value overwrites it. The destructor always
    // unsets it and does not restore a value it had before.
    ScopedEnv (const char* n, const char* value) : name (n)
    {
        if (value == nullptr)
            unsetenv (n);
        else
            setenv (n, value, 1);
    }
    ~ScopedEnv() { unsetenv (name.c_str()); }
};
} // namespace

TEST (PluginSettings, FirstStartCreatesFolderAndFileWithNewSessionId)
{
    TempFolder temp;
    // The Quaverly folder does not exist yet, so loadOrCreate has to create the folder as well as
    // the file.
    const auto folder = temp.dir.getChildFile ("Quaverly");
    PluginSettings settings (folder);
    settings.loadOrCreate();

    const auto file = folder.getChildFile ("settings.json");
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (hasOnlyCrLf (text)) << text;

    const auto json = readJson (file);
    ASSERT_TRUE (json.getProperty ("customScanPaths", {}).isArray()) << text;
    EXPECT_EQ (json.getProperty ("customScanPaths", {}).size(), 0);
    EXPECT_FALSE (json.hasProperty ("defaultMidiDirectory"));
    EXPECT_TRUE (isSessionId (json.getProperty ("sessionId", {}).toString())) << text;
    EXPECT_EQ (json.getProperty ("sessionId", {}).toString(), settings.sessionId);

    // Only settings.json is left behind: the temporary file replaced it.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1);
    // Unlike the count above, this one includes hidden files, so a hidden leftover from writing
    // would make it 2.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (PluginSettings, SessionIdSurvivesRestartsAndUnknownKeysAreDropped)
{
    TempFolder temp;
    // The MIDI folder is never created. The loaded value must still match, since the folder need
    // not exist.
    const auto midi = temp.dir.getChildFile ("not-yet/midi").getFullPathName();
    temp.dir.getChildFile ("settings.json")
        .replaceWithText ("{\"sessionId\":\"0123456789abcdef0123456789abcdef\",\"extra\":5,"
                          "\"defaultMidiDirectory\":\"" + midi + "\"}");

    // The second pass loads what the first save wrote, so the id and MIDI folder must survive a
    // write and reread, not just the first read.
    for (int start = 0; start < 2; ++start)
    {
        PluginSettings settings (temp.dir);
        settings.loadOrCreate();
        EXPECT_EQ (settings.sessionId, "0123456789abcdef0123456789abcdef");
        EXPECT_EQ (settings.defaultMidiDirectory, midi); // need not exist
        settings.save();
    }
    const auto json = readJson (temp.dir.getChildFile ("settings.json"));
    EXPECT_FALSE (json.hasProperty ("extra"));
    EXPECT_EQ (json.getProperty ("defaultMidiDirectory", {}).toString(), midi);
    EXPECT_EQ (json.getProperty ("customScanPaths", {}).size(), 0);
}

TEST (PluginSettings, ScanPathsKeepOnlyExistingAbsoluteFolders)
{
    TempFolder temp;
    const auto kept = temp.dir.getChildFile ("Kept");
    const auto gone = temp.dir.getChildFile ("Gone");
    const auto plainFile = temp.dir.getChildFile ("file.txt");
    kept.createDirectory();
    plainFile.create();

    juce::DynamicObject::Ptr object = new juce::DynamicObject();
    // Of the five entries, only the existing absolute folder should be kept. The missing folder,
    // the plain file, the relative path and the number 7 are dropped, both in memory and in the
    // saved file.
    object->setProperty ("customScanPaths", juce::Array<juce::var> { kept.getFullPathName(), gone.getFullPathName(),
                                                                     plainFile.getFullPathName(), "relative/folder", 7 });
    object->setProperty ("sessionId", "ffffffffffffffffffffffffffffffff");
    temp.dir.getChildFile ("settings.json").replaceWithText (juce::JSON::toString (juce::var (object.get())));

    PluginSettings settings (temp.dir);
    settings.loadOrCreate();
    EXPECT_EQ (settings.customScanPaths, juce::StringArray (kept.getFullPathName()));

    settings.save();
    const auto paths = readJson (temp.dir.getChildFile ("settings.json")).getProperty ("customScanPaths", {});
    ASSERT_EQ (paths.size(), 1);
    EXPECT_EQ (paths[0].toString(), kept.getFullPathName());
}

TEST (PluginSettings, MalformedFileIsReplacedByAFreshOne)
{
    // Deeply nested text would take the framework's parser down with it.
    const std::string deep = "{\"customScanPaths\":" + std::string (100000, '[') + std::string (100000, ']') + "}";
    // Each entry is invalid in a different way: broken syntax, empty text, an array or a bare
    // string at top level, customScanPaths that is not an array, bytes that are not valid UTF-8,
    // 100000 nested brackets, and a numeric sessionId. In every case a new valid id, no scan paths
    // and a rewritten file must result.
    const char* const contents[] = { "{ not json", "", "[1, 2, 3]", "\"just a string\"", "{\"customScanPaths\": 12}",
                                     "\xff\xfe\xc3garbage", deep.c_str(), "{\"sessionId\": 123456789012345678901234567890}" };
    for (const auto* content : contents)
    {
        TempFolder temp;
        const auto file = temp.dir.getChildFile ("settings.json");
        // replaceWithData writes the raw bytes, so the invalid UTF-8 reaches loadOrCreate
        // unchanged.
        file.replaceWithData (content, std::strlen (content));

        PluginSettings settings (temp.dir);
        settings.loadOrCreate();
        EXPECT_TRUE (isSessionId (settings.sessionId)) << juce::String (content).substring (0, 40);
        EXPECT_TRUE (settings.customScanPaths.isEmpty()) << juce::String (content).substring (0, 40);

        const auto json = readJson (file);
        EXPECT_EQ (json.getProperty ("sessionId", {}).toString(), settings.sessionId) << juce::String (content).substring (0, 40);
        EXPECT_TRUE (json.getProperty ("customScanPaths", {}).isArray()) << juce::String (content).substring (0, 40);
    }
}

TEST (PluginSettings, UnwritableFolderNeverStopsThePlugin)
{
    TempFolder temp;
    // A file where the settings folder should be: nothing can be created or written.
    const auto blocked = temp.dir.getChildFile ("Quaverly");
    // The settings folder path is an ordinary file, so no folder can be made there and no
    // settings.json written inside it.
    blocked.replaceWithText ("in the way");

    PluginSettings settings (blocked);
    settings.loadOrCreate();
    EXPECT_TRUE (isSessionId (settings.sessionId)); // valid in memory
    settings.customScanPaths.add (temp.dir.getFullPathName());
    settings.save();
    // After save, the blocking file still holds exactly its original text.
    EXPECT_EQ (blocked.loadFileAsString(), "in the way");
}

TEST (PluginSettings, DefaultScanFoldersComeFirstAndCanBeReplaced)
{
    {
        // With the variable unset, the three Linux VST3 folders come back in this order.
        ScopedEnv env ("QUAVERLY_VST3_DEFAULT_PATHS", nullptr);
        const auto defaults = PluginSettings::getDefaultScanPaths();
        ASSERT_EQ (defaults.size(), 3);
        EXPECT_EQ (defaults[0], juce::File ("~/.vst3"));
        EXPECT_EQ (defaults[1], juce::File ("/usr/lib/vst3"));
        EXPECT_EQ (defaults[2], juce::File ("/usr/local/lib/vst3"));
    }
    {
        // A set but empty variable yields no default folders, which differs from leaving it unset.
        ScopedEnv env ("QUAVERLY_VST3_DEFAULT_PATHS", "");
        EXPECT_TRUE (PluginSettings::getDefaultScanPaths().isEmpty());
    }
    // The colon-separated value replaces the defaults. getScanPaths lists those two first, then
    // the three custom paths as stored, so the duplicate /x/second appears twice, for five in
    // total.
    ScopedEnv env ("QUAVERLY_VST3_DEFAULT_PATHS", "/opt/a:/opt/b");
    PluginSettings settings (juce::File ("/nonexistent"));
    settings.customScanPaths = { "/x/second", "/x/first", "/x/second" }; // no duplicates removed here
    const auto paths = settings.getScanPaths();
    ASSERT_EQ (paths.size(), 5);
    const char* const expected[] = { "/opt/a", "/opt/b", "/x/second", "/x/first", "/x/second" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (paths[i].getFullPathName(), expected[i]);
}

TEST (PluginSettings, ProcessWideObjectIsCreatedOnceInTheConfigFolder)
{
    // Two threads race to make the first call to get. Both must receive the same object.
    PluginSettings* seen[2] {};
    std::thread a ([&] { seen[0] = &PluginSettings::get(); });
    std::thread b ([&] { seen[1] = &PluginSettings::get(); });
    a.join();
    b.join();
    EXPECT_EQ (seen[0], seen[1]);
    // Only the path's ending is checked. The session id read from that file must equal the
    // instance's.
    EXPECT_TRUE (PluginSettings::getSettingsFile().getFullPathName().endsWith (".config/Quaverly/settings.json"));
    EXPECT_EQ (readJson (PluginSettings::getSettingsFile()).getProperty ("sessionId", {}).toString(), seen[0]->sessionId);
}

TEST (PluginSettings, ScanFolderListAddsDistinctFoldersAndRemovesByIndex)
{
    TempFolder temp;
    const auto lower = temp.dir.getChildFile ("synths");
    // Linux file names are case-sensitive, so synths and Synths are distinct folders and both get
    // added.
    const auto upper = temp.dir.getChildFile ("Synths"); // a real, distinct folder on Linux
    const auto third = temp.dir.getChildFile ("more");
    for (const auto& f : { lower, upper, third })
        f.createDirectory();

    PluginSettings settings (temp.dir);
    struct Step { juce::File folder; bool added; };
    // addCustomScanPath appends a folder and returns true. It returns false for a folder already
    // listed, a folder that does not exist, or a default File.
    const Step steps[] = { { lower, true }, { upper, true }, { lower, false }, { temp.dir.getChildFile ("missing"), false },
                           { juce::File(), false }, { third, true } };
    for (const auto& step : steps)
        EXPECT_EQ (settings.addCustomScanPath (step.folder), step.added) << step.folder.getFullPathName();

    EXPECT_EQ (settings.customScanPaths,
               juce::StringArray (lower.getFullPathName(), upper.getFullPathName(), third.getFullPathName()));

    // Index 3 is one past the end and -1 is below zero, so both are refused. Removing index 1
    // drops Synths and keeps synths and more in order.
    EXPECT_FALSE (settings.removeCustomScanPath (3));
    EXPECT_FALSE (settings.removeCustomScanPath (-1));
    EXPECT_TRUE (settings.removeCustomScanPath (1));
    EXPECT_EQ (settings.customScanPaths, juce::StringArray (lower.getFullPathName(), third.getFullPathName()));
}
