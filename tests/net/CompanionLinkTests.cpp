#include "tests/net/LinkTestSupport.h"
#include "plugin/PluginProcessor.h"
#include "net/CompanionLink.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

using namespace linktest;

namespace
{
// A link with a callback that keeps what arrives.
struct Receiver
{
    explicit Receiver (std::chrono::milliseconds idleTimeout = CompanionLink::defaultIdleTimeout)
        : link (idleTimeout)
    {
        link.setNotesCallback ([this] (NoteList notes, juce::String name)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            phrases.emplace_back (std::move (notes), name);
        });
    }

    size_t count()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return phrases.size();
    }

    std::pair<NoteList, juce::String> last()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return phrases.back();
    }

    bool start()
    {
        port = freeLoopbackPort();
        return link.start ("127.0.0.1", port);
    }

    CompanionLink link;
    int port = 0;
    std::mutex mutex;
    std::vector<std::pair<NoteList, juce::String>> phrases;
};

const std::string oneNote = midiFileBase64 (480, { { 480, 480, 62 } });

// While it lives, this process can open no further descriptor: the soft limit
// is lowered to the lowest free one. Restored on destruction.
class NoFreeDescriptors
{
public:
    NoFreeDescriptors()
    {
        getrlimit (RLIMIT_NOFILE, &saved);
        const int lowestFree = ::dup (0);
        ::close (lowestFree);
        rlimit lowered = saved;
        lowered.rlim_cur = (rlim_t) lowestFree;
        active = lowestFree > 0 && setrlimit (RLIMIT_NOFILE, &lowered) == 0;
    }

    ~NoFreeDescriptors()
    {
        setrlimit (RLIMIT_NOFILE, &saved);
    }

    bool active = false;

private:
    rlimit saved {};
};
} // namespace

TEST (CompanionLink, ListensOnLoopbackOnlyUnlessWidenedAndNeverWhenOffline)
{
    const int port = freeLoopbackPort();
    ScopedEnvironment env;
    env.set ("QUAVERLY_COMPANION_PORT", std::to_string (port));

    {
        CompanionLink link; // the test environment is offline
        EXPECT_FALSE (link.start());
        EXPECT_TRUE (listeningAddresses (port).empty());
    }

    env.unset ("QUAVERLY_OFFLINE");

    {
        CompanionLink link;
        ASSERT_TRUE (link.start());
        EXPECT_EQ (link.getPort(), port);
        EXPECT_EQ (listeningAddresses (port), std::vector<std::string> { "0100007F" });
        link.stop();
        EXPECT_TRUE (listeningAddresses (port).empty());
        link.stop(); // stopping twice is harmless
    }

    env.set ("QUAVERLY_COMPANION_HOST", "0.0.0.0");

    {
        CompanionLink link;
        ASSERT_TRUE (link.start());
        EXPECT_EQ (listeningAddresses (port), std::vector<std::string> { "00000000" });
    }

    for (const char* badPort : { "abc", "70000", "-1", "9878x" })
    {
        env.set ("QUAVERLY_COMPANION_PORT", badPort);
        CompanionLink link;
        EXPECT_FALSE (link.start()) << badPort;
    }

    env.set ("QUAVERLY_COMPANION_PORT", std::to_string (port));
    env.set ("QUAVERLY_COMPANION_HOST", "not-an-address");
    CompanionLink link;
    EXPECT_FALSE (link.start());
}

TEST (CompanionLink, ASecondServerOnATakenPortFailsAndTheFirstRunsOn)
{
    Receiver first;
    ASSERT_TRUE (first.start());

    CompanionLink second;
    EXPECT_FALSE (second.start ("127.0.0.1", first.port));
    EXPECT_FALSE (second.isRunning());
    EXPECT_EQ (second.getPort(), 0);

    first.link.acceptMessages = true;
    Client client (first.port);
    ASSERT_TRUE (client.isOpen()) << client.handshakeError.message();
    client.send (auditionMessage (oneNote));
    client.close();
    EXPECT_TRUE (eventually ([&] { return first.count() == 1; }));
}

TEST (CompanionLink, ConnectionsAreCountedAsTheyOpenAndClose)
{
    Receiver r;
    ASSERT_TRUE (r.start());
    EXPECT_EQ (r.link.clientCount.load(), 0);

    auto a = std::make_unique<Client> (r.port);
    ASSERT_TRUE (eventually ([&] { return r.link.clientCount.load() == 1; }));
    auto b = std::make_unique<Client> (r.port);
    ASSERT_TRUE (eventually ([&] { return r.link.clientCount.load() == 2; }));

    a->close();
    ASSERT_TRUE (eventually ([&] { return r.link.clientCount.load() == 1; }));
    b.reset(); // dropped without a closing handshake
    ASSERT_TRUE (eventually ([&] { return r.link.clientCount.load() == 0; }));
    EXPECT_EQ (r.link.clientCount.load(), 0);

    // Stopping with a client connected ends that connection and the count.
    Client c (r.port);
    ASSERT_TRUE (eventually ([&] { return r.link.clientCount.load() == 1; }));
    r.link.stop();
    EXPECT_EQ (r.link.clientCount.load(), 0);
    EXPECT_TRUE (c.readUntilClosed());
}

TEST (CompanionLink, TheReceiveSwitchDecidesWhetherPhrasesArrive)
{
    Receiver r;
    ASSERT_TRUE (r.start());
    ASSERT_FALSE (r.link.acceptMessages.load()); // off until someone turns it on

    {
        Client client (r.port);
        client.send (auditionMessage (oneNote));
        client.close(); // the server has read everything sent before the close
    }
    EXPECT_EQ (r.count(), 0u);

    r.link.acceptMessages = true;

    {
        Client client (r.port);
        client.send (auditionMessage (oneNote, "audition_update"));
        client.send (auditionMessage (oneNote, "AUDITION_UPDATE", "Riff"));
        client.close();
    }

    ASSERT_TRUE (eventually ([&] { return r.count() == 1; }));
    const auto [notes, name] = r.last();
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0].noteNumber, 62);
    EXPECT_DOUBLE_EQ (notes[0].startBeat, 1.0);
    EXPECT_EQ (name, "Riff");
}

TEST (CompanionLink, AnOversizedOrDeeplyNestedMessageEndsOnlyItsOwnConnection)
{
    Receiver r;
    ASSERT_TRUE (r.start());
    r.link.acceptMessages = true;

    const std::string hostile[] = {
        std::string (CompanionLink::maxMessageBytes + 1, ' '),
        std::string (200000, '['),
    };

    for (const auto& message : hostile)
    {
        Client bystander (r.port);
        Client sender (r.port);
        ASSERT_TRUE (eventually ([&] { return r.link.clientCount.load() == 2; }));

        sender.send (message);
        EXPECT_TRUE (sender.readUntilClosed());
        ASSERT_TRUE (eventually ([&] { return r.link.clientCount.load() == 1; }));

        const auto before = r.count();
        bystander.send (auditionMessage (oneNote));
        bystander.close();
        EXPECT_TRUE (eventually ([&] { return r.count() == before + 1; }));
        EXPECT_TRUE (r.link.isRunning());
    }
}

TEST (CompanionLink, HandshakesFromWebPagesAreRefused)
{
    const struct { const char* origin; bool webPage; } cases[] = {
        { "https://example.com", true }, { "http://localhost:3000", true }, { "HTTPS://EXAMPLE.COM", true },
        { "null", true }, { " http://a", true }, { "file://", false }, { "app://companion", false }, { "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (CompanionLink::isWebPageOrigin (c.origin), c.webPage) << c.origin;

    Receiver r;
    ASSERT_TRUE (r.start());
    Client fromPage (r.port, "https://example.com");
    EXPECT_FALSE (fromPage.isOpen());
    Client native (r.port);
    EXPECT_TRUE (native.isOpen());
    EXPECT_TRUE (eventually ([&] { return r.link.clientCount.load() == 1; }));
}

TEST (CompanionLink, ConnectionsBeyondTheLimitAreTurnedAway)
{
    // Each place is one of the host's descriptors: a few are all a companion needs.
    EXPECT_LE (CompanionLink::maxConnections, 4);

    Receiver r;
    ASSERT_TRUE (r.start());
    std::vector<std::unique_ptr<Client>> clients;

    for (int i = 0; i < CompanionLink::maxConnections; ++i)
    {
        clients.push_back (std::make_unique<Client> (r.port));
        ASSERT_TRUE (clients.back()->isOpen()) << i;
    }

    ASSERT_TRUE (eventually ([&] { return r.link.clientCount.load() == CompanionLink::maxConnections; }));
    Client extra (r.port);
    EXPECT_FALSE (extra.isOpen());

    clients.front()->close();
    clients.erase (clients.begin());
    ASSERT_TRUE (eventually ([&] { return r.link.clientCount.load() == CompanionLink::maxConnections - 1; }));

    // The freed place is taken again once the server has let the old one go.
    EXPECT_TRUE (eventually ([&] { return Client (r.port).isOpen(); }));
}

TEST (CompanionLink, ASilentConnectionIsDroppedAfterTheHandshakeTimeOut)
{
    Receiver r;
    ASSERT_TRUE (r.start());

    net::io_context ioc;
    tcp::socket socket (ioc);
    socket.connect (tcp::endpoint (net::ip::make_address ("127.0.0.1"), (unsigned short) r.port));
    char byte;
    beast::error_code ec;
    socket.read_some (net::buffer (&byte, 1), ec); // blocks until the server gives up on us
    EXPECT_EQ (ec, net::error::eof);
    EXPECT_EQ (r.link.clientCount.load(), 0);
}

TEST (CompanionLink, AFailedAcceptIsRetriedAfterAPauseAndTheLinkRecovers)
{
    Receiver r;
    ASSERT_TRUE (r.start());

    net::io_context ioc;
    tcp::socket queued (ioc);
    queued.open (tcp::v4()); // its descriptor taken while there are some

    {
        NoFreeDescriptors exhausted;
        ASSERT_TRUE (exhausted.active);
        queued.connect (tcp::endpoint (net::ip::make_address ("127.0.0.1"), (unsigned short) r.port));

        // The connection waits in the queue and each accept fails: retried
        // every 100 ms that is about five tries in half a second, where
        // retrying at once made hundreds of thousands.
        ASSERT_TRUE (eventually ([&] { return r.link.failedAccepts.load() > 0; }));
        const int before = r.link.failedAccepts.load();
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        EXPECT_LE (r.link.failedAccepts.load() - before, 20);
    }

    // With descriptors back, the link takes connections again.
    Client client (r.port);
    EXPECT_TRUE (client.isOpen()) << client.handshakeError.message();
    EXPECT_TRUE (eventually ([&] { return r.link.clientCount.load() == 1; }));
}

TEST (CompanionLink, ConnectionsThatCompleteNoMessageTimeOutAndLiveOnesStay)
{
    constexpr auto idle = std::chrono::milliseconds (1000);
    Receiver r (idle);
    ASSERT_TRUE (r.start());

    Client silent (r.port);     // says nothing after the handshake, answers no ping
    Client live (r.port);       // sends one message, then only answers pings
    Client chatty (r.port);     // never reads, sends a message now and then
    Client trickling (r.port);  // sends a frame a byte at a time, never finishing it
    ASSERT_TRUE (eventually ([&] { return r.link.clientCount.load() == 4; }));

    std::atomic<bool> liveClosed { false }, chattyFailed { false }, stopSending { false };
    live.send ("{}");
    std::thread reader ([&] { live.readUntilClosed(); liveClosed = true; });
    std::thread sender ([&]
    {
        // A masked text frame of 125 bytes, its payload dealt out slowly.
        trickling.sendRaw (std::string ("\x81\xfd\0\0\0\0", 6));

        for (int i = 0; ! stopSending; ++i)
        {
            if (i < 125 && i % 2 == 0)
                trickling.sendRaw ("x");

            if (i % 2 == 0)
            {
                try { chatty.send ("{}"); }
                catch (...) { chattyFailed = true; }
            }

            std::this_thread::sleep_for (idle / 10);
        }
    });

    // Three idle periods: the silent and the trickling connections are gone,
    // the other two are still there.
    std::this_thread::sleep_for (idle * 3);
    EXPECT_TRUE (eventually ([&] { return r.link.clientCount.load() == 2; }));
    EXPECT_FALSE (liveClosed.load());
    EXPECT_FALSE (chattyFailed.load());

    stopSending = true;
    sender.join();
    r.link.stop(); // ends the reader's wait
    reader.join();
}

// Peers that finish the handshake and then send only pings or only pongs
// complete no message: once the idle time from their opening has passed they
// are closed, and the places they held take new connections.
TEST (CompanionLink, PeersSendingOnlyControlFramesAreClosedAndFreeTheirPlaces)
{
    constexpr auto idle = std::chrono::milliseconds (500);

    for (const auto kind : { websocket::frame_type::pong, websocket::frame_type::ping })
    {
        SCOPED_TRACE (kind == websocket::frame_type::pong ? "pongs" : "pings");
        Receiver r (idle);
        ASSERT_TRUE (r.start());
        std::vector<std::unique_ptr<Client>> peers;

        for (int i = 0; i < CompanionLink::maxConnections; ++i)
        {
            peers.push_back (std::make_unique<Client> (r.port));
            ASSERT_TRUE (peers.back()->isOpen()) << i;
        }

        ASSERT_TRUE (eventually ([&] { return r.link.clientCount.load() == CompanionLink::maxConnections; }));
        EXPECT_FALSE (Client (r.port).isOpen()) << "every place is taken";

        // Each peer sends its frame every tenth of the idle time for as long
        // as its connection lasts.
        std::vector<bool> gone (peers.size(), false);
        const bool allGone = eventually ([&]
        {
            for (size_t i = 0; i < peers.size(); ++i)
                if (! gone[i])
                    gone[i] = ! peers[i]->sendControl (kind);

            std::this_thread::sleep_for (idle / 10);
            return r.link.clientCount.load() == 0 && std::find (gone.begin(), gone.end(), false) == gone.end();
        });

        EXPECT_TRUE (allGone) << r.link.clientCount.load() << " still open";
        EXPECT_TRUE (eventually ([&] { return Client (r.port).isOpen(); }));
    }
}

TEST (CompanionLink, TwoPhrasesBeforeOneTimerTickLeaveTheSecondAsOneUndoStep)
{
    QuaverlyAudioProcessor processor;
    ASSERT_FALSE (processor.fenwrightReceiver.isRunning()); // offline tests never bind
    processor.noteStore.createNote (40, 0.0, 1.0);
    const auto before = processor.noteStore.getNotesCopy();

    const int port = freeLoopbackPort();
    ASSERT_TRUE (processor.fenwrightReceiver.start ("127.0.0.1", port));
    processor.fenwrightReceiver.acceptMessages = true;

    {
        Client client (port);
        client.send (auditionMessage (midiFileBase64 (480, { { 0, 480, 50 }, { 480, 240, 51 } }), "AUDITION_UPDATE", "first"));
        client.send (auditionMessage (midiFileBase64 (480, { { 960, 960, 70 } }), "AUDITION_UPDATE", "second"));
        client.close();
    }

    ASSERT_TRUE (eventually ([&]
    {
        const std::lock_guard<std::mutex> lock (processor.companionMutex);
        return processor.pendingCompanionName == "second";
    }));

    EXPECT_TRUE (processor.adoptCompanionNotes());
    const auto after = processor.noteStore.getNotesCopy();
    ASSERT_EQ (after.size(), 1u);
    EXPECT_EQ (after[0].noteNumber, 70);
    EXPECT_DOUBLE_EQ (after[0].startBeat, 2.0);
    EXPECT_DOUBLE_EQ (after[0].lengthBeats, 2.0);
    EXPECT_FALSE (processor.adoptCompanionNotes()); // taken once

    processor.noteStore.undo();
    EXPECT_EQ (processor.noteStore.getNotesCopy(), before);
}

TEST (CompanionLink, AnEmptyMailboxLeavesNotesAndHistoryAlone)
{
    QuaverlyAudioProcessor processor;
    processor.noteStore.createNote (40, 0.0, 1.0);
    processor.storeCompanionNotes ({}, "nothing");
    EXPECT_FALSE (processor.adoptCompanionNotes());
    EXPECT_EQ (processor.noteStore.getNotesCopy().size(), 1u);
    EXPECT_FALSE (processor.noteStore.canUndo());
}

TEST (CompanionLink, ASecondPlugInOnTheSamePortRunsWithoutTheLink)
{
    ScopedEnvironment env;
    env.unset ("QUAVERLY_OFFLINE");
    env.set ("QUAVERLY_SERVICE_URL", ""); // no heartbeat here
    const int port = freeLoopbackPort();
    env.set ("QUAVERLY_COMPANION_PORT", std::to_string (port));

    QuaverlyAudioProcessor first, second;
    EXPECT_TRUE (first.fenwrightReceiver.isRunning());
    EXPECT_FALSE (second.fenwrightReceiver.isRunning());

    second.noteStore.createNote (60, 0.0, 1.0);
    second.prepareToPlay (48000.0, 256);
    second.togglePlayback (0.0);
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    second.processBlock (audio, midi);
    EXPECT_FALSE (midi.isEmpty()); // it plays its note all the same
    second.releaseResources();
}
