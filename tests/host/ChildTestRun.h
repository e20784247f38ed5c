#pragma once

// Runs one test of this same program in a child process: for faults that
// corrupt the heap or never return, which must fail a test rather than take
// the whole program down or block it for ever.
#include <juce_core/juce_core.h>

namespace hosttest
{
struct ChildTestResult
{
    bool finished = false;
    juce::String output;

    // Its own report, since a child ended by a signal shows no exit code here.
    bool passed() const { return finished && output.contains ("[  PASSED  ] 1 test"); }
};

// `environment` holds NAME=value entries set for the child only; the test
// may be a disabled one, which the child runs anyway.
inline ChildTestResult runTestInChild (const juce::String& testName, const juce::StringArray& environment, int timeoutMs)
{
    // The output goes to a file, so a talkative child never blocks on a full pipe.
    const juce::TemporaryFile log;
    auto quoted = [] (const juce::String& s) { return "'" + s.replace ("'", "'\\''") + "'"; };
    juce::String command = "exec env";

    for (const auto& entry : environment)
        command << " " << quoted (entry);

    command << " " << quoted (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName())
            << " --gtest_also_run_disabled_tests " << quoted ("--gtest_filter=" + testName)
            << " > " << quoted (log.getFile().getFullPathName()) << " 2>&1";

    ChildTestResult result;
    juce::ChildProcess child;

    if (! child.start (juce::StringArray { "sh", "-c", command }, 0))
    {
        result.output = "the child process did not start";
        return result;
    }

    result.finished = child.waitForProcessToFinish (timeoutMs);

    if (! result.finished)
        child.kill();

    result.output = log.getFile().loadFileAsString();

    if (! result.finished)
        result.output << "\n(no answer within " << timeoutMs << " ms)";

    return result;
}
} // namespace hosttest
