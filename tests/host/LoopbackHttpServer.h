/*
 * Runs a loopback HTTP server for tests on one worker thread, which takes one connection at a
 * time, reads it up to the blank line that ends the headers, records its request line under the
 * mutex, and answers with the fixed body as JSON with Connection: close. With holding set, each
 * answer waits on a manual-reset event that releaseAnswers or the destructor sets; once set it
 * stays set, so later answers go out at once. A non-empty redirect turns only the first answer
 * into a 302 to that address.
 */
#pragma once

// A one-thread HTTP server on 127.0.0.1 for tests: answers every request with
// one canned body, optionally holding the answer back until released, or
// sending the first request on to another address.
#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace hosttest
{
class LoopbackHttpServer
{
public:
    explicit LoopbackHttpServer (juce::String bodyToServe, bool holdAnswers = false, juce::String redirectFirstTo = {})
        : body (std::move (bodyToServe)), holding (holdAnswers), redirect (std::move (redirectFirstTo))
    {
        // Port 0 lets the system pick a free port, which baseUrl reads back.
        listener.createListener (0, "127.0.0.1");
        worker = std::thread ([this] { run(); });
    }

    ~LoopbackHttpServer()
    {
        // stopping is set before the event and the close, so a worker woken from the hold or from
        // waitForNextConnection sees it and leaves the loop before join.
        stopping = true;
        release.signal();
        listener.close();
        worker.join();
    }

    juce::String baseUrl() const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()); }
    void releaseAnswers() { release.signal(); }

    juce::StringArray requestLines() const
    {
        std::lock_guard<std::mutex> lock (mutex);
        return requests;
    }

private:
    void run()
    {
        while (! stopping)
        {
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client == nullptr || stopping)
                break;

            juce::String request;
            char c = 0;
            while (! request.endsWith ("\r\n\r\n") && client->waitUntilReady (true, 2000) == 1 && client->read (&c, 1, true) == 1)
                request += c;

            {
                std::lock_guard<std::mutex> lock (mutex);
                requests.add (request.upToFirstOccurrenceOf ("\r\n", false, false));
            }

            if (holding)
                release.wait (-1);
            if (stopping)
                break;

            const auto bytes = body.toStdString();
            auto answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                        + std::to_string (bytes.size()) + "\r\nConnection: close\r\n\r\n" + bytes;

            // std::exchange empties redirect, so later requests get the normal body.
            if (redirect.isNotEmpty())
                answer = "HTTP/1.1 302 Found\r\nContent-Length: 0\r\nLocation: " + std::exchange (redirect, {}).toStdString()
                       + "\r\nConnection: close\r\n\r\n";

            client->write (answer.data(), (int) answer.size());
        }
    }

    juce::String body;
    bool holding;
    juce::String redirect;
    juce::StreamingSocket listener;
    juce::WaitableEvent release { true };
    std::atomic<bool> stopping { false };
    mutable std::mutex mutex;
    juce::StringArray requests;
    std::thread worker;
};
} // namespace hosttest
