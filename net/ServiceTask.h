#pragma once

#include "core/AppFolders.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

using AppFolders::serviceBaseUrl;

// What one request to the web service returned. The body is cut at
// ServiceTask::maxResponseBytes so a hostile server cannot fill memory.
struct ServiceResponse
{
    bool connected = false;
    int statusCode = 0;
    juce::String body;
};

// One background request on a thread of its own that its owner cancels and
// joins: a detached thread could outlive the plug-in's module and crash the
// host when the code is unmapped.
class ServiceTask
{
public:
    static constexpr int connectionTimeoutMs = 5000;
    static constexpr int maxResponseBytes = 64 * 1024;

    ServiceTask() = default;
    ~ServiceTask();

    // Runs work on a new thread; a previous run is cancelled and joined first.
    void launch (std::function<void (ServiceTask&)> work);

    // Interrupts a wait or a request in flight and waits for the thread to end.
    void cancelAndJoin();

    bool isCancelled() const noexcept { return cancelled.load(); }

    // For the work function: sleeps, returning false when cancelled meanwhile.
    bool wait (int milliseconds);

    // For the work function: one request, interruptible by cancelAndJoin.
    // postBody empty means a GET; readBody false closes without reading.
    // Redirects are followed only within the requested scheme, host and port.
    ServiceResponse request (const juce::URL& url, const juce::MemoryBlock& postBody,
                             const juce::String& extraHeaders, bool readBody);

private:
    // One exchange, no redirect followed; redirect receives the address to
    // go on to, when there is one to follow.
    ServiceResponse requestOnce (const juce::URL& url, const juce::MemoryBlock& postBody,
                                 const juce::String& extraHeaders, bool readBody, juce::String& redirect);

    std::thread thread;
    std::atomic<bool> cancelled { false };
    juce::WaitableEvent wakeUp { true };
    std::mutex streamMutex;
    juce::WebInputStream* currentStream = nullptr; // guarded by streamMutex

    JUCE_DECLARE_NON_COPYABLE (ServiceTask)
};
