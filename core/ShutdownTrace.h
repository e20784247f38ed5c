#pragma once

#include <string>

// Appends "[<ms>ms] <message>" to shutdown_trace.log in the settings folder.
// Safe from any thread and during static destruction; never fails visibly.
void shutdownTrace (const std::string& message);

// The process-exit hook: writes the last line of a session.
void logStaticCleanup();

// Registers logStaticCleanup with atexit, once per process.
void registerShutdownTraceExitHook();

// The log file this process writes to (for tests and diagnostics).
std::string getShutdownTracePath();

// Written by the processor's first-declared member, so it runs after every
// other member has been destroyed.
struct ProcessorDestroyedTrace
{
    ProcessorDestroyedTrace() = default;
    ~ProcessorDestroyedTrace();
};
