/*
 * Runs one worker function on a thread the task owns and lets the owner interrupt and join it.
 * cancelAndJoin reaches the worker through three shared pieces of state: the cancelled flag, the
 * wake-up event that ends a sleep, and the stream pointer held under a mutex. request loops over
 * requestOnce, following redirects by hand. Each exchange registers its stream before connecting
 * and clears the pointer before returning, so cancelAndJoin only ever cancels a live stream.
 */
#include "net/ServiceTask.h"

#include "core/AppFolders.h"
#include "core/ServiceRedirect.h"

ServiceTask::~ServiceTask()
{
    // The thread's lambda captures this, so it must end before the members it uses are destroyed.
    cancelAndJoin();
}

void ServiceTask::launch (std::function<void (ServiceTask&)> work)
{
    cancelAndJoin();
    // The flag is cleared only after the previous thread has joined; cleared earlier, that thread
    // could miss the cancel and keep running.
    cancelled.store (false);
    wakeUp.reset();
    thread = std::thread ([this, work = std::move (work)] { work (*this); });
}

void ServiceTask::cancelAndJoin()
{
    cancelled.store (true);
    // The event is manual-reset, so it stays signalled and any later wait also returns at once
    // until launch resets it.
    wakeUp.signal();

    {
        const std::lock_guard<std::mutex> lock (streamMutex);

        // Cancelling under the same mutex that requestOnce uses to clear the pointer keeps this
        // from touching a stream that has left scope.
        if (currentStream != nullptr)
            currentStream->cancel();
    }

    if (thread.joinable())
        thread.join();
}

bool ServiceTask::wait (int milliseconds)
{
    if (! isCancelled())
        wakeUp.wait (milliseconds);

    return ! isCancelled();
}

ServiceResponse ServiceTask::request (const juce::URL& url, const juce::MemoryBlock& postBody,
                                      const juce::String& extraHeaders, bool readBody)
{
    auto target = url;

    for (int redirects = 0;; ++redirects)
    {
        juce::String next;
        auto response = requestOnce (target, postBody, extraHeaders, readBody, next);

        // A redirect not followed (or one too many) ends with its own status,
        // which no caller takes for an answer.
        if (next.isEmpty() || redirects == ServiceRedirect::maxRedirects || isCancelled())
            return response;

        target = juce::URL (next);
    }
}

ServiceResponse ServiceTask::requestOnce (const juce::URL& url, const juce::MemoryBlock& postBody,
                                          const juce::String& extraHeaders, bool readBody, juce::String& redirect)
{
    ServiceResponse response;
    const bool post = ! postBody.isEmpty();
    juce::WebInputStream stream (post ? url.withPOSTData (postBody) : url, post);
    stream.withConnectionTimeout (connectionTimeoutMs);
    stream.withNumRedirectsToFollow (0); // followed by hand, within the service only

    if (extraHeaders.isNotEmpty())
        stream.withExtraHeaders (extraHeaders);

    {
        // Registered before connecting, so a cancel from now on interrupts it.
        const std::lock_guard<std::mutex> lock (streamMutex);

        // Checked under the lock: a cancel that came earlier stops the request here, and one that
        // comes later will find the registered stream.
        if (isCancelled())
            return response;

        currentStream = &stream;
    }

    // A connect that returns after a cancel counts as not connected.
    response.connected = stream.connect (nullptr) && ! isCancelled();

    if (response.connected)
    {
        response.statusCode = stream.getStatusCode();
        redirect = ServiceRedirect::follow (url.toString (true), response.statusCode,
                                            ServiceRedirect::locationOf (stream.getResponseHeaders()), post);

        if (readBody && redirect.isEmpty())
        {
            juce::MemoryOutputStream body;
            char buffer[4096];

            while (! stream.isExhausted() && ! isCancelled() && body.getDataSize() < (size_t) maxResponseBytes)
            {
                // The last read is trimmed to the room left: with 63,000 bytes held, it asks for
                // 2,536, and the body stops at exactly maxResponseBytes.
                const int wanted = juce::jmin ((int) sizeof (buffer), maxResponseBytes - (int) body.getDataSize());
                const int got = stream.read (buffer, wanted);

                if (got <= 0)
                    break;

                body.write (buffer, (size_t) got);
            }

            response.body = body.toUTF8();
        }
    }

    const std::lock_guard<std::mutex> lock (streamMutex);
    currentStream = nullptr;
    return response;
}
