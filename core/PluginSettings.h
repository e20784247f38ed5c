#pragma once

#include <juce_core/juce_core.h>

// The user's own settings (not a project's): extra VST3 scan folders, a default
// MIDI folder (kept but unused) and the anonymous session id of the heartbeat.
// One object per process, kept in settings.json in the Quaverly config folder.
class PluginSettings
{
public:
    // The process-wide object; the first call loads the file, makes a session id
    // when there is none and saves. Thread-safe: one creation even when two
    // threads ask at once.
    static PluginSettings& get();

    // An object over another folder (tests); nothing is read until load.
    explicit PluginSettings (juce::File settingsFolder);

    // Reads the file into the fields; a missing, unreadable or malformed file
    // leaves them as they are.
    void load();

    // load, then a new session id (saved at once) when the file had none.
    void loadOrCreate();

    // Writes the fields through a hidden temporary file that then replaces
    // settings.json; failures are ignored.
    void save() const;

    juce::File getFolder() const { return folder; }
    juce::File getFile() const; // creates the folder when missing

    // ~/.config/Quaverly, and settings.json in it (created folder).
    static juce::File getSettingsFolder();
    static juce::File getSettingsFile();

    // The system's VST3 folders, then customScanPaths in their stored order.
    juce::Array<juce::File> getScanPaths() const;

    // The system's default VST3 folders. QUAVERLY_VST3_DEFAULT_PATHS (folders
    // separated by ':'; empty for none) replaces them, since the real ones are
    // machine state.
    static juce::Array<juce::File> getDefaultScanPaths();

    // Appends an existing folder's full path unless an entry already names it:
    // compared exactly where file names are case-sensitive (two folders that
    // differ only in case are distinct there), ignoring case elsewhere. False
    // when nothing was added. The caller saves.
    bool addCustomScanPath (const juce::File& folder);
    // Removes entry index (the others keep their order); false for a bad index.
    bool removeCustomScanPath (int index);

    // The JSON text save writes (LF line breaks; save turns them into CR LF).
    juce::String toJson() const;

    juce::StringArray customScanPaths;
    juce::String defaultMidiDirectory;
    juce::String sessionId;

private:
    juce::File folder;
};
