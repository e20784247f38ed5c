/*
 * Tracks the newest version the web service reports and sends the usage heartbeat.
 * startUpdateCheck launches runUpdateCheck on a ServiceTask; it fetches the version path,
 * findLatestVersion cuts the value out of the body as text, and UpdateState::report stores it and
 * raises the shared flag when parseVersion ranks it above this build. The heartbeat side builds a
 * JSON body and posts it without reading the reply.
 */
#include "net/UpdateCheck.h"

#include <cstdlib>

UpdateState& UpdateState::get()
{
    // A function-local static is created on first use, and C++ makes that initialisation
    // thread-safe.
    static UpdateState state;
    return state;
}

juce::String UpdateState::getLatestVersion() const
{
    const std::lock_guard<std::mutex> lock (versionMutex);
    return latestVersion;
}

void UpdateState::report (const juce::String& version)
{
    {
        const std::lock_guard<std::mutex> lock (versionMutex);
        latestVersion = version;
    }

    // The comparison runs outside the lock; it needs only the argument.
    if (isNewerThanCurrentVersion (version))
        updateAvailable.store (true);
}

std::array<int, 3> parseVersion (const juce::String& text)
{
    std::array<int, 3> parts { 0, 0, 0 };
    juce::StringArray pieces;
    pieces.addTokens (text, ".", {});

    for (int i = 0; i < 3 && i < pieces.size(); ++i)
    {
        // Digits up to the first non-digit, as the C conversion reads them;
        // clamped instead of overflowing on absurdly long numbers.
        auto p = pieces[i].getCharPointer();

        while (p.isWhitespace())
            ++p;

        bool negative = false;

        if (*p == '-' || *p == '+')
            negative = (p.getAndAdvance() == '-');

        long long value = 0;

        while (p.isDigit())
            value = juce::jmin (value * 10 + (p.getAndAdvance() - '0'), (long long) std::numeric_limits<int>::max());

        parts[(size_t) i] = (int) (negative ? -value : value);
    }

    return parts;
}

bool isNewerThanCurrentVersion (const juce::String& version)
{
    // std::array compares element by element, so "0.10.0" ranks above "0.7.0" because 10 > 7 in
    // the second element.
    return parseVersion (version) > parseVersion (quaverlyVersion);
}

juce::String findLatestVersion (const juce::String& responseText)
{
    const juce::String key ("\"latest\":\"");
    const int at = responseText.indexOf (key);

    if (at < 0)
        return {};

    const int s = at + key.length();
    const int e = responseText.indexOfChar (s, '"');

    // An empty value, as in "latest":"", has s equal to e and yields nothing.
    if (e < 0 || s >= e)
        return {};

    return responseText.substring (s, e);
}

void runUpdateCheck (UpdateState& state, ServiceTask& task, const juce::String& baseUrl)
{
    const auto response = task.request (juce::URL (baseUrl + "/api/version"), {}, {}, true);

    // An error page is no answer, whatever it holds.
    if (! response.connected || task.isCancelled() || response.statusCode < 200 || response.statusCode > 299)
        return;

    if (const auto version = findLatestVersion (response.body); version.isNotEmpty())
        state.report (version);
}

void startUpdateCheck (ServiceTask& task)
{
    const auto base = serviceBaseUrl();

    if (base.isEmpty())
        return;

    // base is captured by value, so the thread does not depend on the caller's string.
    task.launch ([base] (ServiceTask& self) { runUpdateCheck (UpdateState::get(), self, base); });
}

juce::String heartbeatOsName()
{
   #if JUCE_WINDOWS
    return "Windows";
   #elif JUCE_MAC
    return "macOS";
   #else
    return "Linux";
   #endif
}

juce::String makeHeartbeatBody (const juce::String& sessionId, const juce::String& hostDescription)
{
    // DynamicObject keeps insertion order, which the service reads.
    auto* body = new juce::DynamicObject();
    // The var holds a reference to the object, so the object is released when holder goes out of
    // scope.
    juce::var holder (body);
    body->setProperty ("session_id", sessionId);
    body->setProperty ("version", quaverlyVersion);
    body->setProperty ("os", heartbeatOsName());
    body->setProperty ("daw", hostDescription.isEmpty() ? juce::String ("Unknown DAW") : hostDescription);
    return juce::JSON::toString (holder, true);
}

void postHeartbeat (ServiceTask& task, const juce::String& baseUrl, const juce::String& body)
{
    const auto utf8 = body.toUTF8();
    // sizeInBytes counts the terminating null; the posted body excludes it.
    const juce::MemoryBlock data (utf8.getAddress(), utf8.sizeInBytes() - 1);
    task.request (juce::URL (baseUrl + "/api/heartbeat"), data, "Content-Type: application/json", false);
}
