#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <memory>

// How well a plug-in works as an MPE synth driven by this plug-in.
enum CompatibilityTier : int
{
    verified = 0,
    compatible = 1,
    notCompatible = 2,
    unknown = 3
};

// One installed VST3 plug-in, as the synth browser lists it.
struct SynthEntry
{
    juce::String name; // file name without extension, in the case found on disk
    juce::File file;   // the .vst3 file or bundle folder
    CompatibilityTier tier = unknown;
    juce::String notes; // one-line MPE set-up note, possibly empty
};

struct CompatibilityRow
{
    CompatibilityTier tier = unknown;
    juce::String notes;
};

// Lower-case product name -> rating; ordered by code point, which decides
// prefix matches.
using CompatibilityTable = std::map<juce::String, CompatibilityRow>;

namespace SynthCompat
{
// The ratings known without the network.
CompatibilityTable builtInTable();

// The fetched list, read by plain text search: rows of "name", "tier" and
// "notes" string values; no escapes decoded. Reading stops at the first row
// that lacks a key or a closing quote.
CompatibilityTable parseFetchedList (const juce::String& text);

// "verified", "compatible", "not_synth" (exact); anything else is unknown.
CompatibilityTier tierFromText (const juce::String& text);

// The row for a plug-in name: an exact key, else the first key in order that
// is a prefix of the name or that the name is a prefix of; fetched rows first.
// Null when neither table has one.
const CompatibilityRow* findRow (const juce::String& name, const CompatibilityTable& fetched,
                                 const CompatibilityTable& builtIn);

// The .vst3 files and bundles in the folders and their direct sub-folders
// (bundles are never entered, nothing is opened), one per name ignoring case
// (the first found wins), this plug-in left out, sorted by name ignoring case.
// Tiers are not set here.
juce::Array<SynthEntry> listInstalledSynths (const juce::Array<juce::File>& folders);

// The .vst3 files and bundles named exactly fileName where that listing
// looks, in its order; nothing is opened.
juce::Array<juce::File> findSynthsNamed (const juce::Array<juce::File>& folders, const juce::String& fileName);
} // namespace SynthCompat

// The synth browser's data: the installed VST3 plug-ins of the last scan,
// rated from the fetched list, the built-in table, or unknown. Message thread
// only; the fetch of the maker's list runs on a thread of its own, and a scan
// waits for it at most fetchWaitMs (a list arriving later re-rates the entries
// and calls onRatingsChanged).
class SynthBrowserModel
{
public:
    explicit SynthBrowserModel (juce::AudioPluginFormatManager* formatManager);
    ~SynthBrowserModel();

    void addBuiltInCompatibility();
    void scanForSynths();
    juce::Array<SynthEntry> filterByTier (CompatibilityTier tier) const;
    void classifySynth (SynthEntry& entry) const;
    // Starts the fetch, once per model; nothing without a service address or
    // with networking switched off.
    void fetchRemoteCompatibility();
    bool isFetchInProgress() const;

    juce::Array<SynthEntry> entries;
    CompatibilityTable builtInTable;
    CompatibilityTable remoteTable;
    bool remoteFetched = false;

    // Where the scan looks; the settings' folders unless a test says otherwise.
    std::function<juce::Array<juce::File>()> getScanPaths;
    // The maker's service address; the environment's unless a test says otherwise.
    juce::String serviceBaseUrl;
    // Total time one fetch may take, and how long the first scan waits for it.
    int fetchTimeoutMs = 5000;
    int fetchWaitMs = 2500;

    std::function<void()> onRatingsChanged;

private:
    struct Fetch;
    void adoptFetchedList (const CompatibilityTable& table);
    void reclassifyEntries();

    juce::AudioPluginFormatManager* formatManager = nullptr; // kept; not used by the model
    std::shared_ptr<Fetch> fetch;
    bool waitedForFetch = false;

    JUCE_DECLARE_NON_COPYABLE (SynthBrowserModel)
};

std::unique_ptr<SynthBrowserModel> createSynthBrowserModel (juce::AudioPluginFormatManager* formatManager);
