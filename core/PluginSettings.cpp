/*
 * Keeps the user's settings in a JSON file and serves them through one process-wide object that is
 * built on first use. get builds that object over the settings folder and calls loadOrCreate,
 * which reads the file and writes a new session id back when none was loaded. load screens the
 * text with parseJsonSafely and keeps only absolute folder paths. toJson and save are the write
 * path: the text is built with LF line breaks, turned into CR LF and written through a temporary
 * file. The scan paths are the default folders followed by the custom ones.
 */
#include "PluginSettings.h"

#include "AppFolders.h"
#include "SafeJson.h"

namespace
{
// Paths from the file are trusted only when absolute: a relative one would be
// resolved against whatever working directory the host happens to have.
juce::File absoluteFileOrNone (const juce::String& text)
{
    // The text is trimmed before the check, so " /a " becomes "/a". A blank or relative entry
    // yields the default File, which callers test against juce::File().
    const auto path = text.trim();
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};
    return juce::File (path);
}
} // namespace

PluginSettings& PluginSettings::get()
{
    // As a function-local static, C++ runs this lambda once, even when several threads make the
    // first call together.
    static PluginSettings instance = []
    {
        PluginSettings s (getSettingsFolder());
        s.loadOrCreate();
        return s;
    }();
    return instance;
}

PluginSettings::PluginSettings (juce::File settingsFolder)
    : folder (std::move (settingsFolder))
{
}

juce::File PluginSettings::getSettingsFolder()
{
    return AppFolders::getQuaverlyFolder();
}

juce::File PluginSettings::getSettingsFile()
{
    return PluginSettings (getSettingsFolder()).getFile();
}

juce::File PluginSettings::getFile() const
{
    // Because the folder is created here, save and getSettingsFile need no separate step to make
    // it.
    if (! folder.isDirectory())
        folder.createDirectory();
    return folder.getChildFile ("settings.json");
}

void PluginSettings::load()
{
    const auto file = getFile();
    if (! file.existsAsFile())
        return;

    // Screened like any outside JSON: a damaged file must not crash the parser.
    const auto json = parseJsonSafely (file.loadFileAsString());
    // Void means the text was refused or failed to parse; returning here leaves every field as it
    // was.
    if (json.isVoid())
        return;

    // The list is cleared only after a successful parse. Entries that are relative or no longer
    // name a folder are dropped, so a later save removes them from the file.
    customScanPaths.clear();
    if (const auto* paths = json.getProperty ("customScanPaths", {}).getArray())
        for (const auto& element : *paths)
            if (const auto dir = absoluteFileOrNone (element.toString()); dir.isDirectory())
                customScanPaths.add (dir.getFullPathName());

    // A missing or relative value keeps the previous defaultMidiDirectory.
    if (const auto midi = absoluteFileOrNone (json.getProperty ("defaultMidiDirectory", {}).toString());
        midi != juce::File())
        defaultMidiDirectory = midi.getFullPathName();

    // Unlike the other keys, this one is always overwritten; a missing key leaves it empty, and
    // loadOrCreate then makes a new id.
    sessionId = json.getProperty ("sessionId", {}).toString();
}

void PluginSettings::loadOrCreate()
{
    load();
    if (sessionId.isEmpty())
    {
        sessionId = juce::Uuid().toString(); // 32 lowercase hex digits, no dashes
        save();
    }
}

juce::String PluginSettings::toJson() const
{
    auto* object = new juce::DynamicObject();
    juce::Array<juce::var> paths;
    for (const auto& p : customScanPaths)
        paths.add (p);
    object->setProperty ("customScanPaths", paths);
    if (defaultMidiDirectory.isNotEmpty())
        object->setProperty ("defaultMidiDirectory", defaultMidiDirectory);
    if (sessionId.isNotEmpty())
        object->setProperty ("sessionId", sessionId);
    // Line breaks are normalised to LF here, and save turns them back into CR LF.
    return juce::JSON::toString (juce::var (object)).replace ("\r\n", "\n");
}

void PluginSettings::save() const
{
    const auto text = toJson().replace ("\n", "\r\n");

    // Failures are ignored: the settings in memory stay valid.
    AppFolders::writeFileThroughTemporary (getFile(), [&text] (juce::OutputStream& out)
    {
        return out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    });
}

bool PluginSettings::addCustomScanPath (const juce::File& newFolder)
{
    if (newFolder == juce::File() || ! newFolder.isDirectory())
        return false;

    const auto path = newFolder.getFullPathName();
    // For example, "/A" and "/a" count as the same folder only where file names ignore case.
    const bool ignoreCase = ! juce::File::areFileNamesCaseSensitive();

    for (const auto& existing : customScanPaths)
        if (ignoreCase ? existing.equalsIgnoreCase (path) : existing == path)
            return false;

    customScanPaths.add (path);
    return true;
}

bool PluginSettings::removeCustomScanPath (int index)
{
    // With three entries, both index 3 and index -1 return false.
    if (! juce::isPositiveAndBelow (index, customScanPaths.size()))
        return false;

    customScanPaths.remove (index);
    return true;
}

juce::Array<juce::File> PluginSettings::getDefaultScanPaths()
{
    // Unset and empty differ: empty means no default folder at all.
    static const juce::String unset ("\x01");
    // The sentinel is returned only when the variable is absent, which tells an absent variable
    // apart from one set to empty, meaning no default folders.
    auto list = juce::SystemStats::getEnvironmentVariable ("QUAVERLY_VST3_DEFAULT_PATHS", unset);
    if (list == unset)
        list = "~/.vst3:/usr/lib/vst3:/usr/local/lib/vst3"; // the folders the VST3 hosting searches on Linux

    juce::Array<juce::File> result;
    // For "~/.vst3:rel:/usr/lib/vst3", only "~/.vst3" and "/usr/lib/vst3" are kept. An empty
    // variable yields no folders.
    for (const auto& item : juce::StringArray::fromTokens (list, ":", {}))
        if (item.trim().startsWithChar ('~') || juce::File::isAbsolutePath (item.trim()))
            result.add (juce::File (item.trim()));
    return result;
}

juce::Array<juce::File> PluginSettings::getScanPaths() const
{
    auto result = getDefaultScanPaths();
    // Custom paths are checked again for being absolute, but not for existence, and copies of
    // default folders are kept.
    for (const auto& p : customScanPaths)
        if (const auto dir = absoluteFileOrNone (p); dir != juce::File())
            result.add (dir);
    return result;
}
