#pragma once

#include "core/NoteData.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

// A small WebSocket server through which a companion application sends a MIDI
// phrase to audition. One I/O thread, owned here, serves the listening socket
// and every connection asynchronously; stop joins it.
class CompanionLink
{
public:
    using NotesCallback = std::function<void (NoteList, juce::String)>;

    static constexpr int defaultPort = 9878;
    static constexpr const char* defaultHost = "127.0.0.1";
    static constexpr int listenBacklog = 5;
    // A companion needs one connection, two while it reconnects; each is a
    // descriptor of the host's.
    static constexpr int maxConnections = 4;
    static constexpr int handshakeTimeoutSeconds = 3;
    static constexpr size_t maxMessageBytes = 1024 * 1024;
    // A connection that completes no message within this long of opening is
    // closed, whatever control frames it sends, so peers that only ping or
    // pong cannot keep the places taken. Once it has sent a message, it is
    // closed when it completes no message and answers no ping for this long.
    static constexpr std::chrono::milliseconds defaultIdleTimeout { 60000 };
    // After a failed accept (the host out of descriptors, say) the next waits
    // this long instead of failing again at once.
    static constexpr std::chrono::milliseconds acceptRetryDelay { 100 };

    explicit CompanionLink (std::chrono::milliseconds idleTimeout = defaultIdleTimeout);
    ~CompanionLink();

    // Where decoded phrases go; called on the I/O thread. Guarded, so it can be
    // cleared while connections are open.
    void setNotesCallback (NotesCallback callback);

    // Listens on QUAVERLY_COMPANION_HOST (default loopback only) and
    // QUAVERLY_COMPANION_PORT (default 9878); never when the network is
    // disabled. True when the server runs after the call.
    bool start();
    bool start (const juce::String& host, int port);

    // Closes every connection and joins the I/O thread; safe when stopped.
    void stop();

    bool isRunning() const noexcept { return server != nullptr; }

    // The bound port (useful when started on port 0); 0 when stopped.
    int getPort() const noexcept;

    // Decodes an audition message and hands its phrase to the callback.
    // False when the message was hostile and its connection should end.
    bool handleMessage (const char* text, size_t length);

    // Browsers send the page's origin: such handshakes are refused, so a web
    // page cannot drive the link. Native clients send none.
    static bool isWebPageOrigin (std::string_view origin);

    std::atomic<int> clientCount { 0 };
    // Accepts that failed since construction.
    std::atomic<int> failedAccepts { 0 };
    // The receive switch: every message is ignored while it is off.
    std::atomic<bool> acceptMessages { false };

private:
    struct Server;
    class Session;
    const std::chrono::milliseconds idleTimeout;
    std::unique_ptr<Server> server;
    std::mutex callbackMutex;
    NotesCallback onNotesReceived; // guarded by callbackMutex

    JUCE_DECLARE_NON_COPYABLE (CompanionLink)
};
