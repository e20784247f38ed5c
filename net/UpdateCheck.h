#pragma once

#include "net/ServiceTask.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <mutex>

// The version this build reports to the web service and compares against.
inline constexpr const char* quaverlyVersion = "0.7.0";

// The process-wide result of the update checks. Several windows may check at
// once, so the flag is atomic and the version text sits behind a mutex.
class UpdateState
{
public:
    static UpdateState& get();

    bool isUpdateAvailable() const noexcept { return updateAvailable.load(); }
    juce::String getLatestVersion() const;

    // Stores what the service reported; sets the flag when it is newer than
    // this build. A version that is not newer never clears the flag.
    void report (const juce::String& version);

private:
    std::atomic<bool> updateAvailable { false };
    mutable std::mutex versionMutex;
    juce::String latestVersion;
};

// Major, minor and patch: each the leading integer of its dot-separated piece
// (leading blanks skipped, 0 without digits or piece).
std::array<int, 3> parseVersion (const juce::String& text);

bool isNewerThanCurrentVersion (const juce::String& version);

// The value of the first "latest":"..." in a response, searched as plain text
// (a blank after the colon is not recognised); empty when there is none.
juce::String findLatestVersion (const juce::String& responseText);

// One GET of the version path; updates state when a value is found.
void runUpdateCheck (UpdateState& state, ServiceTask& task, const juce::String& baseUrl);

// Starts an update check on task when a service URL is configured and the
// network is allowed.
void startUpdateCheck (ServiceTask& task);

// The platform name the heartbeat reports.
juce::String heartbeatOsName();

// The heartbeat's one-line JSON body, keys in the service's order.
juce::String makeHeartbeatBody (const juce::String& sessionId, const juce::String& hostDescription);

// Posts the heartbeat body once; the outcome is ignored.
void postHeartbeat (ServiceTask& task, const juce::String& baseUrl, const juce::String& body);
