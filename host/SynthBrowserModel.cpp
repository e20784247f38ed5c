/*
 * Builds the list of installed VST3 synths shown in the browser and rates each against a
 * compatibility table: rows fetched from the service take precedence over a built-in table, and
 * names match exactly or by prefix. The service list comes from a background thread whose shared
 * Fetch state is guarded by its mutex; the first scan waits briefly for it, and a list arriving
 * later is adopted by a message-thread callback that reclassifies the entries and calls
 * onRatingsChanged. Fetch happens once per model, is bounded in time and size, and is aborted and
 * joined in the destructor.
 */
#include "SynthBrowserModel.h"

#include "core/AppFolders.h"
#include "core/PluginSettings.h"
#include "core/ServiceRedirect.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

namespace SynthCompat
{
namespace
{
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

juce::String tableKey (const juce::String& name)
{
    return name.toLowerCase().trim();
}

const CompatibilityRow* findIn (const juce::String& key, const CompatibilityTable& table)
{
    // An exact key is tried first; otherwise the first row, in the table's iteration order, whose
    // key is a prefix of the name or has the name as prefix wins, so "diva(x64)" matches the
    // "diva" row.
    if (const auto exact = table.find (key); exact != table.end())
        return &exact->second;

    for (const auto& [rowKey, row] : table)
        if (key.startsWith (rowKey) || rowKey.startsWith (key))
            return &row;

    return nullptr;
}

juce::Array<juce::File> sortedChildren (const juce::File& folder, int whatToLookFor, const juce::String& pattern)
{
    auto children = folder.findChildFiles (whatToLookFor, false, pattern);
    children.sort();
    return children;
}

// Where the browser looks, in its order: each existing folder, then its
// direct sub-folders that are not bundles.
juce::Array<juce::File> browsedFolders (const juce::Array<juce::File>& folders)
{
    juce::Array<juce::File> places;

    for (const auto& folder : folders)
    {
        if (! folder.isDirectory())
            continue;

        places.add (folder);

        for (const auto& sub : sortedChildren (folder, juce::File::findDirectories, "*"))
            if (! sub.hasFileExtension ("vst3") && ! sub.getFileExtension().equalsIgnoreCase (".vst3"))
                places.add (sub);
    }

    return places;
}
} // namespace

CompatibilityTable builtInTable()
{
    CompatibilityTable table;
    // Keys are written already lower-case and trimmed so they compare equal to tableKey's output;
    // a name added twice keeps its later row.
    auto add = [&table] (CompatibilityTier tier, const juce::String& notes, std::initializer_list<const char*> names)
    {
        for (const auto* name : names)
            table[name] = { tier, notes };
    };

    const auto menuMpe = utf8 ("Menu > MPE Enabled, Pitch Bend: 48");
    add (verified, "MPE ready out of the box", { "serum 2", "serum2" });
    add (verified, menuMpe, { "serum" });
    add (verified, utf8 ("ROLI MPE synth \xe2\x80\x94 MPE presets ready"), { "equator" });
    add (verified, utf8 ("ROLI MPE synth \xe2\x80\x94 MPE presets ready, Mod Panel > cog for pitch range"), { "equator2" });
    add (verified, "Menu > MIDI Settings > Enable MPE, uncheck scene channel override", { "surge xt" });

    add (compatible, "Advanced tab > MPE Enabled, bottom-right Bend > 48", { "vital" });
    add (compatible, "Menu > MIDI Settings > Enable MPE, uncheck scene channels", { "surge" });
    add (compatible, "Settings (gear) > MIDI > Enable MPE, Pitch Bend > 48", { "pigments", "pigments 5", "pigments 4" });
    add (compatible, "DAW: right-click > Enable MPE, Voice Settings > Pitch Bend > 48", { "phase plant", "phaseplant" });
    add (compatible, "MPE button on main page, Pitch Bend Up/Down > MPE, right-click > Lock",
         { "diva", "hive", "hive 2", "zebra2", "zebralette", "bazille", "repro", "repro-1", "repro-5", "strobe2", "cypher2" });
    add (compatible, utf8 ("No native MPE \xe2\x80\x94 8-part multi-timbral workaround, max 24st bend"),
         { "omnisphere", "omnisphere 2" });
    add (compatible, "Per-library: check instrument pitch bend sensitivity setting", { "kontakt", "kontakt 7" });
    add (compatible, "Enable MPE, set pitch bend range to 48",
         { "surge xt effects", "massive x", "massive", "keyscape", "falcon", "falcon 2", "alchemy", "synthmaster",
           "synthmaster one", "pianoteq", "pianoteq 8", "analog lab", "analog lab v", "chromaphone", "chromaphone 3",
           "plasmonic" });

    add (notCompatible, {},
         { "ozone", "ozone 11", "neutron", "neutron 4", "fabfilter pro-q", "fabfilter pro-l", "fabfilter pro-c",
           "fabfilter pro-r", "soundtoys", "valhalla", "rc-20", "soothe", "soothe2", "gullfoss", "limitless", "saturn",
           "saturn 2", "trash", "replika", "raum", "supercharger", "fruity", "fl studio", "sylenth1", "spire", "flex",
           "sytrus", "harmor", "harmless", "3x osc" });

    add (unknown, "Enable MPE, set pitch bend range to 48", { "chroma", "serumfx" });
    add (unknown, {}, { "nexus", "nexus 3", "nexus 4" });
    return table;
}

CompatibilityTier tierFromText (const juce::String& text)
{
    if (text == "verified")
        return verified;
    if (text == "compatible")
        return compatible;
    // The service's "not_synth" tier is shown as notCompatible; any other unrecognised text falls
    // back to unknown.
    if (text == "not_synth")
        return notCompatible;
    return unknown;
}

CompatibilityTable parseFetchedList (const juce::String& text)
{
    // Byte positions in the UTF-8 text (the keys are ASCII), so every search
    // goes on from where the last stopped: linear in the length, however the
    // rows are made.
    const std::string bytes = text.toStdString();
    const std::string_view all (bytes);
    const auto npos = std::string_view::npos;
    // Assumes from and to are byte offsets into bytes with to not before from.
    auto value = [&all] (size_t from, size_t to) { return juce::String::fromUTF8 (all.data() + from, (int) (to - from)); };

    // Where the string value after key starts, and its closing quote (npos when missing).
    auto findValue = [&all, npos] (std::string_view key, size_t from) -> std::pair<size_t, size_t>
    {
        const auto at = all.find (key, from);
        if (at == npos)
            return { npos, npos };
        // The second position is the next quote after the value start; when it is missing the pair
        // ends in npos and the caller stops.
        return { at + key.size(), all.find ('"', at + key.size()) };
    };

    CompatibilityTable table;
    size_t p = 0;
    std::pair<size_t, size_t> notesAt { 0, 0 };
    bool notesSearched = false;
    juce::String notes;

    for (;;)
    {
        const auto [nameStart, nameEnd] = findValue ("\"name\":\"", p);
        // Every search starts past the previous row's tier, so a malformed or truncated text
        // simply ends the table; an empty text yields an empty table.
        if (nameEnd == npos)
            break;

        const auto [tierStart, tierEnd] = findValue ("\"tier\":\"", nameEnd);
        if (tierEnd == npos)
            break;

        // Not bounded by the row: a row without notes takes a later row's.
        // (a key that starts before tierEnd is stale: its value starts 9 on)
        if (! notesSearched || (notesAt.first != npos && notesAt.first < tierEnd + 9))
        {
            notesSearched = true;
            notesAt = findValue ("\"notes\":\"", tierEnd);
            notes = notesAt.second == npos ? juce::String() : value (notesAt.first, notesAt.second);
        }

        // A repeated name overwrites its earlier row, so the last occurrence in the text wins.
        table[tableKey (value (nameStart, nameEnd))] = { tierFromText (value (tierStart, tierEnd)), notes };
        p = tierEnd;
    }

    return table;
}

const CompatibilityRow* findRow (const juce::String& name, const CompatibilityTable& fetched,
                                 const CompatibilityTable& builtIn)
{
    const auto key = tableKey (name);

    // The fetched table is searched completely, including its prefix matches, before the built-in
    // one is consulted.
    if (const auto* row = findIn (key, fetched))
        return row;

    return findIn (key, builtIn);
}

juce::Array<SynthEntry> listInstalledSynths (const juce::Array<juce::File>& folders)
{
    juce::Array<SynthEntry> result;
    juce::StringArray seen;

    auto handle = [&] (const juce::File& item)
    {
        const auto name = item.getFileNameWithoutExtension();
        const auto lower = name.toLowerCase();

        // Duplicates are compared in lower case, so the first folder in browse order that holds a
        // name wins; one fixed name is never listed.
        if (name.equalsIgnoreCase ("Quaverly") || seen.contains (lower))
            return;

        seen.add (lower);
        // Each new entry starts as unknown with no notes until classifySynth rates it.
        result.add ({ name, item, unknown, {} });
    };

    for (const auto& place : browsedFolders (folders))
        for (const auto& item : sortedChildren (place, juce::File::findFilesAndDirectories, "*.vst3"))
            handle (item);

    // A stable sort keeps folder order among names that compare equal without case.
    std::stable_sort (result.begin(), result.end(),
                      [] (const SynthEntry& a, const SynthEntry& b) { return a.name.compareIgnoreCase (b.name) < 0; });
    return result;
}

juce::Array<juce::File> findSynthsNamed (const juce::Array<juce::File>& folders, const juce::String& fileName)
{
    juce::Array<juce::File> found;

    // Rejecting a slash keeps each result a direct child of a browsed place rather than a path
    // reaching deeper.
    if (fileName.isEmpty() || fileName.containsChar ('/'))
        return found;

    for (const auto& place : browsedFolders (folders))
        if (const auto item = place.getChildFile (fileName); item.exists())
            found.add (item);

    return found;
}
} // namespace SynthCompat

//==============================================================================
// The fetch of the maker's list, on a thread of its own so the message thread
// never waits for the network longer than the scan allows. Shared with the
// thread and with the message-thread callback; the model's destructor cancels
// it and joins the thread.
struct SynthBrowserModel::Fetch
{
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool cancelled = false;
    CompatibilityTable table;                // read off the message thread
    juce::WebInputStream* stream = nullptr; // guarded by lock
    SynthBrowserModel* owner = nullptr;      // message thread only
    std::thread thread;

    void run (const juce::URL& url, int totalTimeoutMs)
    {
        // The deadline covers every redirect hop together, not each request separately.
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, totalTimeoutMs);
        juce::String body;
        auto target = url;

        for (int redirects = 0; redirects <= ServiceRedirect::maxRedirects; ++redirects)
        {
            juce::String next;
            juce::WebInputStream web (target, false);
            // Each connection waits at most 5 s and never less than 1 ms, even with a zero or
            // negative total.
            web.withConnectionTimeout (juce::jmin (5000, juce::jmax (1, totalTimeoutMs)));
            web.withNumRedirectsToFollow (0); // followed by hand, within the service only

            bool registered = false;
            {
                std::lock_guard<std::mutex> guard (lock);
                // Registering under the lock lets abort cancel this stream; after a cancel nothing
                // is registered and connect is never tried.
                if (! cancelled)
                    stream = &web;
                registered = stream != nullptr;
            }

            if (registered && web.connect (nullptr))
            {
                // ServiceRedirect::follow decides whether another hop is needed; an empty result
                // ends the loop.
                next = ServiceRedirect::follow (target.toString (true), web.getStatusCode(),
                                                ServiceRedirect::locationOf (web.getResponseHeaders()), false);

                if (web.getStatusCode() == 200)
                {
                    juce::MemoryOutputStream out;
                    char buffer[8192];

                    // Bounded in time and size: a server that trickles never holds us.
                    while (! web.isExhausted() && out.getDataSize() < (size_t) (4 << 20)
                           && juce::Time::getMillisecondCounter() < deadline)
                    {
                        const int n = web.read (buffer, (int) sizeof (buffer));
                        if (n <= 0)
                            break;
                        out.write (buffer, (size_t) n);
                    }

                    // Only a response read to its end becomes the body; one cut off by the 4 MiB
                    // cap or the deadline leaves the body empty, which parses to an empty table.
                    if (web.isExhausted())
                        body = out.toUTF8();
                }
            }

            {
                std::lock_guard<std::mutex> guard (lock);
                // Cleared before web goes out of scope so abort never calls cancel on a stream
                // that no longer exists.
                stream = nullptr;
            }

            if (next.isEmpty())
                break;

            target = juce::URL (next);
        }

        auto parsed = SynthCompat::parseFetchedList (body);
        {
            std::lock_guard<std::mutex> guard (lock);
            table = std::move (parsed);
            // done and table change together under the lock so a waiter that sees done also sees
            // the parsed table.
            done = true;
        }
        finished.notify_all();
    }

    // Stops the request where it stands (also while connecting).
    void abort()
    {
        std::lock_guard<std::mutex> guard (lock);
        cancelled = true;
        if (stream != nullptr)
            stream->cancel();
    }

    void cancel()
    {
        // abort comes first so a blocked connect or read returns and join does not wait out the
        // whole request.
        abort();
        if (thread.joinable())
            thread.join();
    }
};

SynthBrowserModel::SynthBrowserModel (juce::AudioPluginFormatManager* fm)
    : formatManager (fm)
{
    getScanPaths = [] { return PluginSettings::get().getScanPaths(); };
    serviceBaseUrl = AppFolders::serviceBaseUrl();
}

SynthBrowserModel::~SynthBrowserModel()
{
    if (fetch != nullptr)
    {
        // Clearing owner makes a callback that is already queued do nothing with this model.
        fetch->owner = nullptr;
        fetch->cancel();
    }
}

std::unique_ptr<SynthBrowserModel> createSynthBrowserModel (juce::AudioPluginFormatManager* formatManager)
{
    auto model = std::make_unique<SynthBrowserModel> (formatManager);
    model->addBuiltInCompatibility();
    return model;
}

void SynthBrowserModel::addBuiltInCompatibility()
{
    builtInTable = SynthCompat::builtInTable();
}

void SynthBrowserModel::fetchRemoteCompatibility()
{
    if (remoteFetched)
        return;
    // Set before any early return, so a missing service URL or disabled network also counts as
    // fetched.
    remoteFetched = true; // a failed fetch is never retried by this model

    if (serviceBaseUrl.isEmpty() || AppFolders::networkDisabled())
        return;

    const juce::URL url (serviceBaseUrl.trimCharactersAtEnd ("/") + "/api/admin/synth-compat");
    fetch = std::make_shared<Fetch>();
    fetch->owner = this;
    std::weak_ptr<Fetch> weak = fetch;
    const int timeout = fetchTimeoutMs;

    // The thread holds a raw pointer, which stays valid because the destructor joins it before
    // fetch is released; the message-thread callback holds only the weak pointer.
    fetch->thread = std::thread ([raw = fetch.get(), weak, url, timeout]
    {
        raw->run (url, timeout);

        // A list arriving after the scan stopped waiting still counts.
        juce::MessageManager::callAsync ([weak]
        {
            if (auto f = weak.lock(); f != nullptr && f->owner != nullptr)
            {
                auto* model = f->owner;
                CompatibilityTable table;
                {
                    std::lock_guard<std::mutex> guard (f->lock);
                    // Both consumers take the table out with exchange, so whichever of this
                    // callback and scanForSynths runs first adopts the list and the other finds it
                    // empty.
                    table = std::exchange (f->table, {});
                }
                if (! table.empty())
                {
                    model->adoptFetchedList (table);
                    model->reclassifyEntries();
                    if (model->onRatingsChanged)
                        model->onRatingsChanged();
                }
            }
        });
    });

    // The connection time-out and the framework's low-speed limit do not cover
    // a server that trickles its headers: the whole request ends when its time is up.
    juce::Timer::callAfterDelay (timeout, [weak]
    {
        if (auto f = weak.lock())
            f->abort();
    });
}

bool SynthBrowserModel::isFetchInProgress() const
{
    // Before any fetch has started this reports no fetch in progress.
    if (fetch == nullptr)
        return false;
    std::lock_guard<std::mutex> guard (fetch->lock);
    return ! fetch->done;
}

void SynthBrowserModel::adoptFetchedList (const CompatibilityTable& table)
{
    // Merges rather than replaces: fetched keys overwrite, keys already held are kept.
    for (const auto& [key, row] : table)
        remoteTable[key] = row;
}

void SynthBrowserModel::reclassifyEntries()
{
    for (auto& entry : entries)
        classifySynth (entry);
}

void SynthBrowserModel::scanForSynths()
{
    entries.clear();
    fetchRemoteCompatibility();

    // The first scan waits a little for the list, never longer than fetchWaitMs.
    if (fetch != nullptr && ! waitedForFetch)
    {
        waitedForFetch = true;
        std::unique_lock<std::mutex> guard (fetch->lock);
        // The callback cannot run during this wait, since both use the message thread; after
        // fetchWaitMs the scan goes on with whatever table it has.
        fetch->finished.wait_for (guard, std::chrono::milliseconds (fetchWaitMs), [this] { return fetch->done; });
        if (fetch->done && ! fetch->table.empty())
        {
            const auto table = std::exchange (fetch->table, {});
            guard.unlock();
            adoptFetchedList (table);
        }
    }

    // With no getScanPaths function set, no folder is browsed and the list stays empty.
    entries = SynthCompat::listInstalledSynths (getScanPaths ? getScanPaths() : juce::Array<juce::File>());
    reclassifyEntries();
}

juce::Array<SynthEntry> SynthBrowserModel::filterByTier (CompatibilityTier tier) const
{
    juce::Array<SynthEntry> result;
    for (const auto& e : entries)
        if (e.tier == tier)
            result.add (e);
    return result;
}

void SynthBrowserModel::classifySynth (SynthEntry& entry) const
{
    // Each entry is rated afresh, so a later fetched list can change a rating already shown.
    if (const auto* row = SynthCompat::findRow (entry.name, remoteTable, builtInTable))
    {
        entry.tier = row->tier;
        entry.notes = row->notes;
    }
    else
    {
        entry.tier = unknown;
        entry.notes = {};
    }
}
