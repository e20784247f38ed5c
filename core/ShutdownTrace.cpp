#include "ShutdownTrace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace
{
std::string computeTracePath()
{
    // ~/.config stands in for APPDATA (the same folder JUCE names the user
    // application-data folder); read from the environment without JUCE so this
    // works during static destruction.
    if (const char* home = std::getenv ("HOME"); home != nullptr && *home != '\0')
        return std::string (home) + "/.config/Quaverly/shutdown_trace.log";

    return "/tmp/quaverly_shutdown_trace.log";
}

// Deliberately never destroyed: the exit hook and destructors of other statics
// may still write after ordinary statics are gone.
struct TraceState
{
    std::mutex lock;
    std::FILE* file = nullptr;
    std::optional<std::chrono::steady_clock::time_point> reference;
    std::string path;

    TraceState()
    {
        path = computeTracePath();
        file = std::fopen (path.c_str(), "a"); // the folder is not created here

        if (file != nullptr)
        {
            std::fputs ("\n=== SHUTDOWN TRACE SESSION ===\n", file);
            std::fflush (file);
        }
    }
};

TraceState& state()
{
    static auto* s = new TraceState();
    return *s;
}
} // namespace

void shutdownTrace (const std::string& message)
{
    auto& s = state();
    std::lock_guard<std::mutex> guard (s.lock);

    if (s.file == nullptr)
        return;

    const auto now = std::chrono::steady_clock::now();

    if (! s.reference)
        s.reference = now;

    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds> (now - *s.reference).count();
    std::fprintf (s.file, "[%lldms] %s\n", (long long) ms, message.c_str());
    std::fflush (s.file);
}

void logStaticCleanup()
{
    shutdownTrace (">>> atexit: DLL static cleanup running");
}

void registerShutdownTraceExitHook()
{
    static const bool registered = [] { return std::atexit (logStaticCleanup) == 0; }();
    (void) registered;
}

std::string getShutdownTracePath()
{
    return state().path;
}

ProcessorDestroyedTrace::~ProcessorDestroyedTrace()
{
    shutdownTrace ("  ~Processor: ALL members destroyed, ~AudioProcessor base next");
}
