// The synth browser's data: listing installed VST3 plug-ins from folders of
// dummy bundles (never opened), rating them from the built-in table and the
// maker's fetched list, and fetching that list from a loopback server.
#include "tests/host/SynthTestSupport.h"
#include "LoopbackHttpServer.h"
#include "host/SynthBrowserModel.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using synthtest::pumpUntil;
using synthtest::mouseAt;
// Tests the synth browser model's listing, rating and fetching without real plug-ins or a real
// service. TempTree builds a throwaway folder of dummy bundles and plain files that is deleted
// with it. modelOver points a model at chosen folders and clears its service address, so nothing
// is fetched unless a test sets one. ScopedOffline sets or clears QUAVERLY_OFFLINE for the length
// of a block. Each test then fills the model with scanForSynths and checks its entries, their
// tiers and notes, or the request lines the loopback server records.
struct TempTree
{
    // A fresh Uuid in the name keeps repeated or parallel runs from sharing or reusing a folder.
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("quaverly-synths-" + juce::Uuid().toString());
    TempTree() { root.createDirectory(); }
    // Removes everything bundle() and file() made, so no test sees another's plug-ins.
    ~TempTree() { root.deleteRecursively(); }

    // A dummy bundle folder (with the inner layout of a real one) or a plain file.
    juce::File bundle (const juce::String& relativePath)
    {
        auto f = root.getChildFile (relativePath);
        // Creating the inner folder also creates its parents, so the ".vst3" path becomes a
        // directory shaped like a real bundle.
        f.getChildFile ("Contents/x86_64-linux").createDirectory();
        return f;
    }
    juce::File file (const juce::String& relativePath)
    {
        auto f = root.getChildFile (relativePath);
        // An empty file, with its parent folders, is enough to stand for a single-file plug-in.
        f.create();
        return f;
    }
};

juce::StringArray names (const juce::Array<SynthEntry>& entries)
{
    juce::StringArray result;
    for (const auto& e : entries)
        result.add (e.name);
    return result;
}

// Reads the bytes as UTF-8, so expected notes with characters outside ASCII compare equal to the
// table's text.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// Sets or clears QUAVERLY_OFFLINE for one test, putting the old value back.
struct ScopedOffline
{
    // When the variable was unset, old is "1", so the destructor leaves it set to "1".
    juce::String old = juce::SystemStats::getEnvironmentVariable ("QUAVERLY_OFFLINE", "1");
    explicit ScopedOffline (bool offline)
    {
        // The last argument makes setenv overwrite a value that is already there.
        if (offline) setenv ("QUAVERLY_OFFLINE", "1", 1);
        else unsetenv ("QUAVERLY_OFFLINE");
    }
    ~ScopedOffline() { setenv ("QUAVERLY_OFFLINE", old.toRawUTF8(), 1); }
};

std::unique_ptr<SynthBrowserModel> modelOver (const juce::Array<juce::File>& folders)
{
    auto model = createSynthBrowserModel (nullptr);
    // The lambda holds its own copy of the folder list, so the model never reads the caller's
    // array after this returns.
    model->getScanPaths = [folders] { return folders; };
    // No address means no fetch, so scans rate from the built-in table unless a test sets one.
    model->serviceBaseUrl = {};
    return model;
}

} // namespace

TEST (SynthBrowserModel, ListsBundlesAndFilesOfFoldersAndTheirDirectSubFolders)
{
    TempTree tree;
    const auto defaults = tree.root.getChildFile ("default");
    const auto custom = tree.root.getChildFile ("custom");
    const auto serum = tree.bundle ("default/Serum.vst3");
    tree.bundle ("custom/SERUM.vst3");         // same name ignoring case: the first folder's wins
    tree.bundle ("default/Quaverly.vst3");      // the plug-in itself, in any case
    tree.bundle ("custom/QUAVERLY.vst3");
    tree.file ("default/flat.vst3");            // a single-file plug-in
    tree.file ("default/readme.txt");
    tree.bundle ("default/Vendor/Diva.vst3");   // one level down: found
    tree.bundle ("default/Vendor/Deep/Hive.vst3"); // two levels down: not
    tree.bundle ("default/Vital.vst3/Contents/Inner.vst3"); // bundles are never entered
    tree.bundle ("custom/Zebra2.vst3");

    // The missing folder adds nothing and raises no failure, and listing alone leaves every entry
    // unrated.
    const auto listed = SynthCompat::listInstalledSynths ({ defaults, custom, tree.root.getChildFile ("missing") });
    // The order ignores case ("Diva" before "flat" before "Serum"), names drop ".vst3", the
    // plug-in's own bundle is left out, and Vital's inner bundle is never listed.
    EXPECT_EQ (names (listed), juce::StringArray ({ "Diva", "flat", "Serum", "Vital", "Zebra2" }));
    ASSERT_EQ (listed.size(), 5);
    // Serum is the copy from the first folder, not "custom/SERUM.vst3".
    EXPECT_EQ (listed[2].file, serum);
    for (const auto& e : listed)
    {
        EXPECT_EQ (e.tier, unknown);
        EXPECT_TRUE (e.notes.isEmpty());
    }
}

TEST (SynthBrowserModel, BuiltInRatingsByExactNameOrFirstPrefixInOrder)
{
    const auto table = SynthCompat::builtInTable();
    // Pins the row count, so adding or removing a built-in row also means changing this number.
    EXPECT_EQ (table.size(), 79u);

    struct Row { const char* name; CompatibilityTier tier; juce::String notes; };
    const Row rows[] = {
        { "Chromaphone 2", unknown, "Enable MPE, set pitch bend range to 48" }, // "chroma" comes first in order
        { "Chromaphone 3", compatible, "Enable MPE, set pitch bend range to 48" },
        { "Serum_x64", verified, "Menu > MPE Enabled, Pitch Bend: 48" },
        { "Serum 2", verified, "MPE ready out of the box" },
        { "Omni", compatible, utf8 ("No native MPE \xe2\x80\x94 8-part multi-timbral workaround, max 24st bend") },
        { "Equator2", verified, utf8 ("ROLI MPE synth \xe2\x80\x94 MPE presets ready, Mod Panel > cog for pitch range") },
        { "Ozone 11", notCompatible, "" },
        { "Nexus 4", unknown, "" },
        { "Totally New Synth", unknown, "" },
        { "  VITAL  ", compatible, "Advanced tab > MPE Enabled, bottom-right Bend > 48" },
    };
    // With an empty fetched table, findRow answers from the built-in table alone; matching trims
    // the name and ignores case, as "  VITAL  " shows.
    const CompatibilityTable none;
    for (const auto& r : rows)
    {
        const auto* row = SynthCompat::findRow (r.name, none, table);
        // A null row is read as unknown with no notes, so names that match nothing compare like
        // rated ones.
        const auto tier = row != nullptr ? row->tier : unknown;
        const auto notes = row != nullptr ? row->notes : juce::String();
        EXPECT_EQ (tier, r.tier) << r.name;
        EXPECT_EQ (notes, r.notes) << r.name;
    }
}

TEST (SynthBrowserModel, FetchedListIsReadByPlainTextSearch)
{
    struct Row { const char* name; const char* text; std::map<juce::String, std::pair<CompatibilityTier, juce::String>> expected; };
    const Row rows[] = {
        { "plain rows", R"([{"name":"Vital","tier":"verified","notes":"Fetched note"},{"name":"Ozone","tier":"not_synth","notes":"x"}])",
          { { "vital", { verified, "Fetched note" } }, { "ozone", { notCompatible, "x" } } } },
        { "empty notes", R"([{"name":"Vital","tier":"compatible","notes":""}])", { { "vital", { compatible, "" } } } },
        { "space after colon", R"([{"name": "Vital", "tier": "verified", "notes": "n"}])", {} },
        { "tier case", R"([{"name":"Vital","tier":"Verified","notes":"n"}])", { { "vital", { unknown, "n" } } } },
        { "missing notes take a later row's", R"([{"name":"A","tier":"verified"},{"name":"B","tier":"compatible","notes":"late"}])",
          { { "a", { verified, "late" } }, { "b", { compatible, "late" } } } },
        { "a row without a tier takes a later row's", R"([{"name":"A","tier":"verified","notes":"1"},{"name":"B"},{"name":"C","tier":"compatible"}])",
          { { "a", { verified, "1" } }, { "b", { compatible, "" } } } },
        { "stops at the last row without a tier", R"([{"name":"A","tier":"verified","notes":"1"},{"name":"B"}])",
          { { "a", { verified, "1" } } } },
        { "unclosed name", R"([{"name":"A","tier":"verified","notes":"1"},{"name":"B)", { { "a", { verified, "1" } } } },
        { "later row replaces", R"([{"name":" Hive ","tier":"verified","notes":"1"},{"name":"HIVE","tier":"not_synth","notes":"2"}])",
          { { "hive", { notCompatible, "2" } } } },
        { "no escapes decoded", R"([{"name":"Say \"hi\"","tier":"verified","notes":"n"}])", {} },
        { "garbage", "<html>not here</html>", {} },
    };

    for (const auto& r : rows)
    {
        // The parser looks for quoted keys one after another rather than parsing JSON: a row
        // missing a field takes the next one found later in the text, a name with no tier after it
        // ends the table, and a space after a colon hides a field.
        const auto table = SynthCompat::parseFetchedList (r.text);
        std::map<juce::String, std::pair<CompatibilityTier, juce::String>> got;
        // Copied into a std::map so that one equality check covers keys, tiers and notes.
        for (const auto& [key, row] : table)
            got[key] = { row.tier, row.notes };
        if (juce::String (r.name) == "no escapes decoded")
        {
            // The name ends at the first quote; the tier search then finds the real tier.
            ASSERT_EQ (got.size(), 1u) << r.name;
            // Keys are lower-cased and keep the backslash that comes before the first quote inside
            // the name.
            EXPECT_EQ (got.begin()->first, "say \\") << r.name;
            continue;
        }
        EXPECT_EQ (got, r.expected) << r.name;
    }
}

TEST (SynthBrowserModel, ScanRatesFromFetchedRowsFirstThenBuiltIn)
{
    TempTree tree;
    for (const auto* name : { "Vital", "Serum", "Massive X", "Mystery", "Quaverly" })
        tree.bundle (juce::String ("vst/") + name + ".vst3");

    auto model = modelOver ({ tree.root.getChildFile ("vst") });
    // Marking the list as fetched, with a table parsed here, lets the scan rate from it without a
    // server.
    model->remoteFetched = true; // a stubbed fetched list
    model->remoteTable = SynthCompat::parseFetchedList (
        R"([{"name":"vital","tier":"verified","notes":""},{"name":"mystery","tier":"not_synth","notes":"Effect"}])");
    model->scanForSynths();

    struct Row { const char* name; CompatibilityTier tier; const char* notes; };
    const Row expected[] = {
        { "Massive X", compatible, "Enable MPE, set pitch bend range to 48" },
        { "Mystery", notCompatible, "Effect" },
        { "Serum", verified, "Menu > MPE Enabled, Pitch Bend: 48" },
        { "Vital", verified, "" }, // the fetched row wins, empty note and all
    };
    // Quaverly's bundle is left out, so five bundles give four entries, sorted by name.
    ASSERT_EQ (model->entries.size(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (model->entries[i].name, expected[i].name);
        EXPECT_EQ (model->entries[i].tier, expected[i].tier) << expected[i].name;
        EXPECT_EQ (model->entries[i].notes, juce::String (expected[i].notes)) << expected[i].name;
    }
    EXPECT_EQ (names (model->filterByTier (verified)), juce::StringArray ({ "Serum", "Vital" }));
    // Every entry got a rating from one table or the other, so none is left unknown.
    EXPECT_EQ (names (model->filterByTier (unknown)), juce::StringArray());

    // A fetched row with an empty name matches every plug-in no fetched row matches exactly.
    model->remoteTable = SynthCompat::parseFetchedList (R"([{"name":"","tier":"compatible","notes":"any"},{"name":"vital","tier":"verified","notes":"v"}])");
    model->scanForSynths();
    for (const auto& e : model->entries)
        EXPECT_EQ (e.tier, e.name == "Vital" ? verified : compatible) << e.name;
}

TEST (SynthBrowserModel, FetchesTheListFromTheServiceOnceOnLoopback)
{
    ScopedOffline online (false);
    TempTree tree;
    tree.bundle ("vst/Vital.vst3");
    hosttest::LoopbackHttpServer server (R"([{"name":"Vital","tier":"not_synth","notes":"Served"}])");

    auto model = modelOver ({ tree.root.getChildFile ("vst") });
    model->serviceBaseUrl = server.baseUrl();
    model->scanForSynths();
    // The second scan must not fetch again: the server records exactly one request.
    model->scanForSynths();

    ASSERT_EQ (model->entries.size(), 1);
    EXPECT_EQ (model->entries[0].tier, notCompatible);
    EXPECT_EQ (model->entries[0].notes, "Served");
    EXPECT_EQ (server.requestLines(), juce::StringArray ("GET /api/admin/synth-compat HTTP/1.1"));
}

TEST (SynthBrowserModel, TheListFollowsRedirectsOnlyWithinTheService)
{
    ScopedOffline online (false);
    TempTree tree;
    tree.bundle ("vst/Vital.vst3");
    const juce::String list = R"([{"name":"Vital","tier":"not_synth","notes":"Served"}])";

    // Within the service: followed.
    {
        // The server answers the first request with a redirect to this path on itself, then serves
        // the list there.
        hosttest::LoopbackHttpServer server (list, false, "/api/admin/synth-compat-moved");
        auto model = modelOver ({ tree.root.getChildFile ("vst") });
        model->serviceBaseUrl = server.baseUrl();
        model->scanForSynths();
        EXPECT_EQ (model->entries[0].tier, notCompatible);
        EXPECT_EQ (server.requestLines(), juce::StringArray ("GET /api/admin/synth-compat HTTP/1.1",
                                                             "GET /api/admin/synth-compat-moved HTTP/1.1"));
    }

    // To another port, or over another protocol: not followed.
    hosttest::LoopbackHttpServer elsewhere (list);
    // The text after the last colon of the base URL is the other server's port, used to build the
    // ftp address.
    const auto port = elsewhere.baseUrl().fromLastOccurrenceOf (":", false, false);

    // One absolute redirect to a different port and one to a different scheme on the same host;
    // neither may be followed.
    for (const auto& location : { elsewhere.baseUrl() + "/api/admin/synth-compat", "ftp://127.0.0.1:" + port + "/list" })
    {
        hosttest::LoopbackHttpServer server (list, false, location);
        auto model = modelOver ({ tree.root.getChildFile ("vst") });
        model->serviceBaseUrl = server.baseUrl();
        model->scanForSynths();
        // Waits for the refused redirect to end the fetch, so the tier below is final.
        EXPECT_TRUE (pumpUntil ([&] { return ! model->isFetchInProgress(); }));
        // compatible is Vital's built-in rating, so the served "not_synth" row was never read.
        EXPECT_EQ (model->entries[0].tier, compatible) << location;
        EXPECT_EQ (server.requestLines().size(), 1) << location;
    }

    // The other server never received a request, which shows the redirect was refused rather than
    // followed and failed.
    EXPECT_TRUE (elsewhere.requestLines().isEmpty());
}

TEST (SynthBrowserModel, SlowServiceNeverHoldsTheScanAndALateListStillCounts)
{
    ScopedOffline online (false);
    TempTree tree;
    tree.bundle ("vst/Vital.vst3");
    // The true flag makes the server hold its answers until releaseAnswers.
    hosttest::LoopbackHttpServer server (R"([{"name":"Vital","tier":"not_synth","notes":"Late"}])", true);

    auto model = modelOver ({ tree.root.getChildFile ("vst") });
    model->serviceBaseUrl = server.baseUrl();
    // The scan waits at most 50 ms for the list before rating from the built-in table.
    model->fetchWaitMs = 50;
    int changes = 0;
    model->onRatingsChanged = [&] { ++changes; };

    model->scanForSynths(); // gives up waiting: built-in rating
    ASSERT_EQ (model->entries.size(), 1);
    EXPECT_EQ (model->entries[0].tier, compatible);

    server.releaseAnswers();
    // The late list re-rates the entries and calls onRatingsChanged; pumpUntil keeps the loop
    // running while it waits for that call.
    ASSERT_TRUE (pumpUntil ([&] { return changes > 0; }));
    EXPECT_EQ (model->entries[0].tier, notCompatible);
    EXPECT_EQ (model->entries[0].notes, "Late");
}

TEST (SynthBrowserModel, NoFetchOfflineOrWithoutAServiceAndNoHangOnDestruction)
{
    TempTree tree;
    tree.bundle ("vst/Vital.vst3");
    // This server holds every answer, so any fetch that reaches it stays waiting.
    hosttest::LoopbackHttpServer server ("[]", true);

    {
        ScopedOffline offline (true);
        auto model = modelOver ({ tree.root.getChildFile ("vst") });
        model->serviceBaseUrl = server.baseUrl();
        model->scanForSynths();
        EXPECT_EQ (model->entries[0].tier, compatible);
    }
    {
        ScopedOffline online (false);
        unsetenv ("QUAVERLY_SERVICE_URL");
        // Built without modelOver, so the address comes from the model's own default, which is
        // empty once QUAVERLY_SERVICE_URL is unset.
        EXPECT_TRUE (createSynthBrowserModel (nullptr)->serviceBaseUrl.isEmpty());
    }
    // Gives a stray request time to arrive before the check that none came.
    juce::Thread::sleep (50);
    EXPECT_TRUE (server.requestLines().isEmpty());

    // A server that never answers: the request ends when its total time is up.
    {
        ScopedOffline online (false);
        auto silent = modelOver ({ tree.root.getChildFile ("vst") });
        silent->serviceBaseUrl = server.baseUrl();
        // No wait in the scan, and the whole request is cut off after 200 ms against the silent
        // server.
        silent->fetchWaitMs = 0;
        silent->fetchTimeoutMs = 200;
        silent->scanForSynths();
        EXPECT_TRUE (pumpUntil ([&] { return ! silent->isFetchInProgress(); }));
        EXPECT_EQ (silent->entries[0].tier, compatible);
    }

    // A model closed while its fetch waits on the server cancels it.
    ScopedOffline online (false);
    auto model = modelOver ({ tree.root.getChildFile ("vst") });
    model->serviceBaseUrl = server.baseUrl();
    model->fetchWaitMs = 0;
    model->scanForSynths();
    // Waits until the server has the request, so the model is destroyed while its fetch is still
    // pending.
    pumpUntil ([&] { return ! server.requestLines().isEmpty(); });
    model.reset();
    // The test passes by getting here: destroying the model must not wait on the held answer.
    SUCCEED();
}
