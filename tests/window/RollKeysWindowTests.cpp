// Real X input into a real window: a click in the roll gives it the keyboard,
// and Ctrl+A, Ctrl+C, Ctrl+V typed on the (virtual) keyboard paste the notes
// that the saved state then carries.
#include "WindowRig.h"
#include "window/PluginEditor.h"

using namespace windowtest;

namespace
{
// Runs a command while the message loop keeps going, so the window answers
// the input the command sends; returns what it printed.
juce::String runWithLoop (const juce::StringArray& command, int timeoutMs = 20000)
{
    juce::ChildProcess process;

    if (! process.start (command))
        return "failed to start";

    for (int waited = 0; process.isRunning() && waited < timeoutMs; waited += 20)
        runMessageLoop (20);

    return process.readAllProcessOutput();
}

bool haveXdotool()
{
    juce::ChildProcess which;
    return which.start ("which xdotool") && which.readAllProcessOutput().trim().isNotEmpty();
}
} // namespace

TEST (RollKeysWindow, TypedCopyAndPasteReachTheRollAfterAClick)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (the test command provides Xvfb)";
    if (! haveXdotool())
        GTEST_SKIP() << "needs xdotool (scripts/setup.sh installs it)";

    QuaverlyAudioProcessor processor;
    const int a = processor.noteStore.createNote (60, 1.0, 1.0);
    const int b = processor.noteStore.createNote (64, 2.0, 1.0);
    juce::ignoreUnused (a, b);

    QuaverlyAudioProcessorEditor editor (processor);
    auto& roll = editor.getPianoRoll();
    roll.refreshNotesFromStore();
    roll.playheadMarkerBeat = 8.0;
    roll.currentTool = 2; // a click on empty grid then only clears the selection

    // A title of its own: tests run side by side on one display.
    const auto title = "quaverly-keys-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
    editor.setName (title);
    // Below the host test's window and left of the other real-window tests' on
    // the wide test screen; on a smaller one, wherever the whole window fits.
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    editor.setTopLeftPosition (juce::jlimit (0, juce::jmax (0, screen.getWidth() - editor.getWidth()), 60),
                               juce::jlimit (0, juce::jmax (0, screen.getHeight() - editor.getHeight()), 720));
    editor.addToDesktop (0);
    editor.setVisible (true);
    runMessageLoop (400);

    // The window's own X id: a search by name races with the windows that
    // parallel tests open and close.
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto windowId = juce::String ((juce::uint64) (juce::pointer_sized_uint) peer->getNativeHandle());
    ASSERT_TRUE (windowId.containsOnly ("0123456789") && windowId.isNotEmpty()) << windowId;

    // Empty grid at beat 20, pitch 55, in window coordinates.
    const auto inRoll = juce::Point<float> (roll.beatToX (20.0), roll.pitchToY (55) + 4.0f) + roll.getPosition().toFloat();
    EXPECT_FALSE (roll.hasKeyboardFocus (false));

    // X events take their time on a loaded machine: wait for each outcome,
    // with a generous limit, rather than for a fixed time.
    const auto waitUntil = [] (auto&& done, int limitMs)
    {
        for (int waited = 0; ! done() && waited < limitMs; waited += 20)
            runMessageLoop (20);
    };

    // A click before the window is mapped goes nowhere: click again until the
    // roll has the keyboard.
    for (int attempt = 0; attempt < 3 && ! roll.hasKeyboardFocus (false); ++attempt)
    {
        runWithLoop ({ "xdotool", "windowraise", windowId, "mousemove", "--window", windowId, juce::String ((int) inRoll.x), juce::String ((int) inRoll.y),
                       "click", "1" });
        waitUntil ([&] { return roll.hasKeyboardFocus (false); }, 2000);
    }
    EXPECT_TRUE (roll.hasKeyboardFocus (false));

    runWithLoop ({ "xdotool", "key", "ctrl+a" });
    waitUntil ([&] { return roll.selectedNoteIds.size() == 2; }, 5000);
    runWithLoop ({ "xdotool", "key", "ctrl+c" });
    waitUntil ([&] { return roll.clipboardNotes.size() == 2; }, 5000);
    runWithLoop ({ "xdotool", "key", "ctrl+v" });
    waitUntil ([&] { return processor.noteStore.getNotesCopy().size() == 4; }, 5000);

    EXPECT_EQ (roll.selectedNoteIds.size(), 2u);
    EXPECT_EQ (roll.clipboardNotes.size(), 2u);

    // The saved state, loaded into a fresh processor, holds the copies at the marker.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    QuaverlyAudioProcessor reloaded;
    reloaded.setStateInformation (state.getData(), (int) state.getSize());

    std::vector<std::pair<int, double>> notes;
    for (const auto& n : reloaded.noteStore.getNotesCopy())
        notes.push_back ({ n.noteNumber, n.startBeat });
    std::sort (notes.begin(), notes.end(), [] (auto x, auto y) { return x.second < y.second; });

    EXPECT_EQ (notes, (std::vector<std::pair<int, double>> { { 60, 1.0 }, { 64, 2.0 }, { 60, 8.0 }, { 64, 9.0 } }));

    editor.removeFromDesktop();
}
