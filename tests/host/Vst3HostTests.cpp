// Drives the built Quaverly.vst3 through JUCE's real VST3 hosting.
#include "ChildTestRun.h"
#include "HostedQuaverly.h"

#include "plugin/PluginProcessor.h"
#include "tests/net/LinkTestSupport.h"

#include <pluginterfaces/vst/ivstcomponent.h>

#include <gtest/gtest.h>

using namespace hosttest;

namespace
{
juce::String busName (Steinberg::Vst::IComponent& component, Steinberg::Vst::MediaType type,
                      Steinberg::Vst::BusDirection direction, int index)
{
    Steinberg::Vst::BusInfo info {};

    if (component.getBusInfo (type, direction, index, info) != Steinberg::kResultOk)
        return "<none>";

    // BusInfo names are 16-bit character strings, so the cast lets JUCE read them as UTF-16.
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.name)));
}

int threadCount()
{
    // Each thread of this process has a directory under /proc/self/task, so this count works only
    // on Linux.
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

struct MidiEvent
{
    // Absolute sample counted from the start of runBlocks, not within a block.
    int sample;
    // Space-separated uppercase hex pairs, as hexBytes writes them.
    juce::String bytes;
};

juce::String hexBytes (const juce::uint8* data, int size)
{
    // A group size of 1 puts a space between bytes, so a note-on reads "91 40 65".
    return juce::String::toHexString (data, size, 1).toUpperCase();
}

class HostedQuaverlyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Fails before any load when the bundle has not been built.
        ASSERT_TRUE (quaverlyBundle().isDirectory()) << quaverlyBundle().getFullPathName();
        juce::String error;
        // Besides the instance, loadPlugin fills description, which IdentityMatchesTheProduct
        // checks.
        plugin = loadPlugin (quaverlyBundle(), error, &description);
        ASSERT_NE (plugin, nullptr) << error;
    }

    // A state made by a processor of our own, with curves, lanes, colours and settings.
    static juce::MemoryBlock richState()
    {
        // A processor made directly in this process, outside the host, so its getStateInformation
        // gives the plug-in's own unwrapped state.
        QuaverlyAudioProcessor source;
        NoteData a;
        a.noteNumber = 69;
        a.startBeat = 0.0;
        a.lengthBeats = 2.0;
        a.velocity = 90;
        // The middle point uses the longer initialiser, so more of its fields take part in the
        // round-trip comparison.
        a.pitchPoints = { { 0.0, 0.0 }, { 0.5, 2.0, -0.1, 0.5, 0.1, -0.25, true }, { 1.0, -1.5 } };
        a.pressurePoints = { { 0.0, 0.2 }, { 1.0, 0.9 } };
        source.noteStore.addNote (a);

        NoteData b;
        b.noteNumber = 48;
        b.startBeat = 1.5;
        b.lengthBeats = 0.75;
        b.hasCustomColour = true;
        b.colourA = 0xFF123456;
        b.colourB = 0x80FEDCBA;
        source.noteStore.addNote (b);

        source.loopStartBar = 2.5;
        source.loopCount = 3.0;
        source.scaleHighlight = true;
        source.scaleRoot = 4;
        source.scaleMode = 7;
        source.editorW = 1200;
        source.editorH = 700;

        juce::MemoryBlock blob;
        // The blob is unwrapped; callers pass it through wrapComponentState before giving it to
        // the hosted instance.
        source.getStateInformation (blob);
        return blob;
    }

    // Gives the hosted plug-in these notes the way a project would: through its state.
    void loadNotes (const NoteList& notes)
    {
        // Notes go into a separate processor whose saved state is then loaded, replacing whatever
        // state the hosted instance held.
        QuaverlyAudioProcessor source;
        for (const auto& n : notes)
            source.noteStore.addNote (n);

        juce::MemoryBlock blob;
        source.getStateInformation (blob);
        const auto wrapped = wrapComponentState (blob);
        plugin->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    }

    std::vector<MidiEvent> runBlocks (FakePlayHead& head, int numBlocks, int blockSize = 512)
    {
        std::vector<MidiEvent> events;
        // Audio is thrown away; only the MIDI the plug-in writes into the buffer is kept.
        juce::AudioBuffer<float> audio (2, blockSize);

        for (int b = 0; b < numBlocks; ++b)
        {
            // Each block starts with an empty MIDI buffer, so every collected event was produced
            // by the plug-in.
            juce::MidiBuffer midi;
            audio.clear();
            plugin->processBlock (audio, midi);

            for (const auto m : midi)
                events.push_back ({ b * blockSize + m.samplePosition, hexBytes (m.data, m.numBytes) });

            // After each block the play head moves forward by that block's length in beats: at 120
            // bpm, 512 / 48000 * 2 ≈ 0.0213 beats. The 48000 here must match the rate given to
            // prepareToPlay.
            head.ppq += blockSize / 48000.0 * head.bpm / 60.0;
        }

        return events;
    }

    // Filled by loadPlugin in SetUp.
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

TEST_F (HostedQuaverlyTest, IdentityMatchesTheProduct)
{
    // Checks the name, vendor, version and category the host reports for the bundle.
    EXPECT_EQ (description.name, "Quaverly");
    EXPECT_EQ (description.manufacturerName, "Fenwright");
    EXPECT_EQ (description.version, "0.7.0");
    EXPECT_EQ (description.category, "Instrument|Synth");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (plugin->getName(), "Quaverly");
}

TEST_F (HostedQuaverlyTest, BusesAreOneStereoOutputAndTwoEventBuses)
{
    EXPECT_EQ (plugin->getBusCount (true), 0);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_TRUE (plugin->producesMidi());

    // For a hosted VST3, getPlatformSpecificData yields the IComponent, which exposes the event
    // buses JUCE does not list.
    auto* component = static_cast<Steinberg::Vst::IComponent*> (plugin->getPlatformSpecificData());
    ASSERT_NE (component, nullptr);
    EXPECT_EQ (component->getBusCount (Steinberg::Vst::kEvent, Steinberg::Vst::kInput), 1);
    EXPECT_EQ (component->getBusCount (Steinberg::Vst::kEvent, Steinberg::Vst::kOutput), 1);
    EXPECT_EQ (busName (*component, Steinberg::Vst::kEvent, Steinberg::Vst::kInput, 0), "MIDI Input");
    EXPECT_EQ (busName (*component, Steinberg::Vst::kEvent, Steinberg::Vst::kOutput, 0), "MIDI Output");
    EXPECT_EQ (busName (*component, Steinberg::Vst::kAudio, Steinberg::Vst::kOutput, 0), "Output");
}

TEST_F (HostedQuaverlyTest, ParameterListIsTheSlotsThenTheWrappersOwn)
{
    // 128 mappable slots first; then the VST3 wrapper's bypass and its MIDI
    // controller stand-ins (16 channels x 130), so the host's CCs and bends
    // reach a hosted synth.
    const auto& params = plugin->getParameters();
    // Stops early with fewer than 128 parameters, so the loop below can index freely.
    ASSERT_GE (params.size(), 128);

    for (int s = 0; s < 128; ++s)
    {
        SCOPED_TRACE (s);
        // Slots are named "Param 1" through "Param 128", and each starts at, and defaults to, 0.
        EXPECT_EQ (params[s]->getName (100), "Param " + juce::String (s + 1));
        EXPECT_TRUE (params[s]->isAutomatable());
        EXPECT_FLOAT_EQ (params[s]->getDefaultValue(), 0.0f);
        EXPECT_FLOAT_EQ (params[s]->getValue(), 0.0f);
    }

    int midiControllers = 0, bypass = 0;

    // Everything after the slots must be a MIDI CC parameter or the bypass; anything else fails
    // and is reported by name.
    for (int i = 128; i < params.size(); ++i)
    {
        const auto name = params[i]->getName (100);

        if (name.startsWith ("MIDI CC "))
            ++midiControllers;
        else if (name == "Bypass")
            ++bypass;
        else
            ADD_FAILURE() << "unexpected parameter " << name;
    }

    // 16 * 130 = 2080 controller parameters and exactly one bypass.
    EXPECT_EQ (midiControllers, 16 * 130);
    EXPECT_EQ (bypass, 1);
}

// Saved automation refers to these numbers: they come from the slots' string
// ids ("mappedParam" + slot) and must never change.
TEST_F (HostedQuaverlyTest, SlotsKeepTheirVst3Ids)
{
    struct Case { int slot; const char* vst3Id; };
    const Case cases[] = { { 0, "590541142" }, { 1, "590541143" }, { 5, "590541147" }, { 127, "574356956" } };

    for (const auto& c : cases)
    {
        // The cast reaches the VST3 parameter id, which a plain AudioProcessorParameter does not
        // expose; the id is compared as a decimal string.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (plugin->getParameters()[c.slot]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), c.vst3Id) << "slot " << c.slot;
    }
}

TEST_F (HostedQuaverlyTest, StateRoundTripsThroughTheHost)
{
    const auto original = richState();
    // The unwrapped blob is binary XML, so getXmlFromBinary reads it directly as the reference.
    const auto originalXml = juce::AudioProcessor::getXmlFromBinary (original.getData(), (int) original.getSize());
    ASSERT_NE (originalXml, nullptr);

    // The state goes in wrapped, the way a host passes it.
    plugin->setStateInformation (wrapComponentState (original).getData(), (int) wrapComponentState (original).getSize());

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    const auto savedXml = componentStateXml (saved);
    ASSERT_NE (savedXml, nullptr);
    // With false, isEquivalentTo also requires the attributes in the same order, so the saved
    // state must match the original element for element.
    EXPECT_TRUE (savedXml->isEquivalentTo (originalXml.get(), false))
        << savedXml->toString() << "\nexpected\n" << originalXml->toString();

    // And once more through a second instance, as when a project is reopened.
    juce::String error;
    auto second = loadPlugin (quaverlyBundle(), error);
    ASSERT_NE (second, nullptr) << error;
    // The second instance loads the first one's save unchanged, and its own save must still equal
    // the original processor-built state.
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    second->getStateInformation (again);
    const auto againXml = componentStateXml (again);
    ASSERT_NE (againXml, nullptr);
    EXPECT_TRUE (againXml->isEquivalentTo (originalXml.get(), false));
}

TEST_F (HostedQuaverlyTest, PlaysStoredNotesAsMpeOnTheMidiOutput)
{
    // One note at beat 0.5 with an upward curve: at 120 bpm and 48 kHz that is
    // sample 12000 (block 23, offset 224).
    NoteData note;
    note.noteNumber = 64;
    note.startBeat = 0.5;
    note.lengthBeats = 0.5;
    note.velocity = 101;
    note.pitchPoints = { { 0.0, 0.0 }, { 1.0, 12.0 } };
    note.slidePoints = { { 0.0, 0.5 }, { 1.0, 0.5 } };
    loadNotes ({ note });

    FakePlayHead head;
    // Only the transport is set running; tempo and start position stay at FakePlayHead's defaults.
    head.playing = true;
    plugin->setPlayHead (&head);
    plugin->prepareToPlay (48000.0, 512);
    // 60 blocks are 30720 samples, past the note's end at beat 1.0, which is sample 24000 at 120
    // bpm.
    const auto events = runBlocks (head, 60);
    plugin->releaseResources();

    // Returns the earliest event whose bytes start with prefix, or null; events are in output
    // order.
    auto find = [&] (const juce::String& prefix) -> const MidiEvent*
    {
        for (const auto& e : events)
            if (e.bytes.startsWith (prefix))
                return &e;
        return nullptr;
    };

    // Note-on on channel 2, note 64 (0x40), velocity 101 (0x65).
    const auto* noteOn = find ("91 40 65");
    ASSERT_NE (noteOn, nullptr);
    EXPECT_EQ (noteOn->sample, 23 * 512 + 224);

    // The MPE configuration survives as controller messages on channel 1.
    EXPECT_NE (find ("B0 64 06"), nullptr);
    // Controller 100 set to 6 and data entry (controller 6) set to 15, both on channel 1.
    EXPECT_NE (find ("B0 06 0F"), nullptr);

    // The curve's pitch bends and the slide lane on the voice's channel.
    int bends = 0;
    for (const auto& e : events)
        bends += e.bytes.startsWith ("E1") ? 1 : 0;
    // More than four pitch-bend messages on channel 2 show the curve goes out as a series of
    // bends, not one value.
    EXPECT_GT (bends, 4);
    // Controller 74 with value 63 on channel 2, from the slide lane held at 0.5.
    EXPECT_NE (find ("B1 4A 3F"), nullptr);

    // Any velocity matches; this is the note-off for note 64 on channel 2.
    const auto* noteOff = find ("81 40");
    ASSERT_NE (noteOff, nullptr);
    EXPECT_GT (noteOff->sample, noteOn->sample);
}

TEST (HostedQuaverlyLifecycle, RepeatedCreationLeavesNothingRunningAndTracesDestruction)
{
    const auto traceFile = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                               .getChildFile (".config/Quaverly/shutdown_trace.log");
    int baseline = -1;

    for (int round = 0; round < 4; ++round)
    {
        juce::String error;
        auto plugin = loadPlugin (quaverlyBundle(), error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> audio (2, 256);
        juce::MidiBuffer midi;
        plugin->processBlock (audio, midi);
        plugin->releaseResources();
        plugin.reset();
        // 50 ms of message dispatch lets anything posted during deletion run before threads are
        // counted.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        // Round 1 sets the baseline once JUCE's lasting threads exist; rounds 2 and 3 may not go
        // above it.
        if (round == 1)
            baseline = threadCount();
        else if (round > 1)
            EXPECT_LE (threadCount(), baseline) << "threads left behind after round " << round;
    }

    const auto trace = traceFile.loadFileAsString();
    const char* expectedOrder[] = {
        "~Processor: BEGIN",
        "~Processor: suspendProcessing(true)...",
        "~Processor: suspendProcessing done, sleeping 20ms...",
        "~Processor: sleep done",
        "~Processor: nulling fenwrightReceiver callback...",
        "~Processor: fenwrightReceiver.stop()...",
        "~Processor: fenwrightReceiver.stop() done",
        "~Processor: nulling param callbacks...",
        "~Processor: param callbacks nulled",
        "~Processor: synthHost.unloadPlugin()...",
        "~Processor: synthHost.unloadPlugin() done",
        "~Processor: synthHost.releaseResources()...",
        "~Processor: synthHost.releaseResources() done",
        "~Processor: END (members will destruct now)",
        "  ~SynthHost: BEGIN",
        "  ~SynthHost: graph.suspendProcessing(true)...",
        "  ~SynthHost: graph.suspendProcessing done",
        "  ~SynthHost: unloadPlugin()...",
        "  ~SynthHost: unloadPlugin() done",
        "  ~SynthHost: graph.releaseResources()...",
        "  ~SynthHost: graph.releaseResources() done",
        "  ~SynthHost: graph.clear()...",
        "  ~SynthHost: graph.clear() done",
        "  ~SynthHost: END",
        "  ~Processor: ALL members destroyed, ~AudioProcessor base next",
    };

    // Each line is searched for starting at the previous match, so the lines must appear in this
    // order. jmax keeps a missing line (index -1) from moving the start back.
    int from = 0;
    for (const auto* line : expectedOrder)
    {
        // Each message is matched right after "] ", so the trace is expected to end its line
        // prefix with that bracket.
        const int at = trace.indexOf (from, juce::String ("] ") + line);
        EXPECT_GE (at, 0) << "missing or out of order: " << line << "\n" << trace;
        from = juce::jmax (from, at);
    }
}

// With the network allowed, every instance starts its companion server and
// heartbeat; both must be gone when the instance is, or the host would crash
// once the module's code is unmapped.
TEST (HostedQuaverlyLifecycle, NetworkThreadsEndWithEachInstance)
{
    linktest::HttpStub service ("{}");
    linktest::ScopedEnvironment env;
    // With the offline variable removed the instance may use the network; the service URL points
    // at the stub and the companion port at a free loopback port.
    env.unset ("QUAVERLY_OFFLINE");
    env.set ("QUAVERLY_SERVICE_URL", service.baseUrl());
    const int port = linktest::freeLoopbackPort();
    env.set ("QUAVERLY_COMPANION_PORT", std::to_string (port));

    int baseline = -1;

    // 21 rounds, 0 to 20, each with a fresh instance.
    for (int round = 0; round <= 20; ++round)
    {
        juce::String error;
        auto plugin = loadPlugin (quaverlyBundle(), error);
        ASSERT_NE (plugin, nullptr) << error;
        // While the instance lives, exactly the one expected listening address must exist on the
        // port; after reset, none may remain.
        EXPECT_EQ (linktest::listeningAddresses (port), std::vector<std::string> { "0100007F" }) << "round " << round;
        plugin.reset();
        EXPECT_TRUE (linktest::listeningAddresses (port).empty()) << "round " << round;

        if (round == 0)
        {
            baseline = threadCount(); // after the first, JUCE's own lasting threads exist
        }
        else
        {
            // Any later round with more threads than the baseline means an instance left one
            // running.
            EXPECT_LE (threadCount(), baseline) << "threads left behind after round " << round;
        }
    }

    // Each heartbeat was still waiting out its delay: cancelled, never sent.
    EXPECT_EQ (service.connections(), 0);
}

// The editor through the host, in a real window on a (virtual) display, with a
// screenshot taken by an outside tool as a user would see it.
TEST_F (HostedQuaverlyTest, EditorOpensInARealWindow)
{
    // Skips rather than fails when no X display is set.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (the test command provides Xvfb)";

    // Opens this process's X connection first, with its forgiving error handler.
    juce::Desktop::getInstance().getDisplays();

    NoteData curved;
    curved.noteNumber = 67;
    curved.startBeat = 2.0;
    curved.lengthBeats = 4.0;
    curved.pitchPoints = { { 0.0, 0.0 }, { 0.4, 3.0, -0.1, 0.0, 0.1, 0.0, false }, { 1.0, -2.0 } };
    NoteData high, low;
    high.noteNumber = 72;
    high.lengthBeats = 2.0;
    low.noteNumber = 64;
    low.startBeat = 7.0;
    low.lengthBeats = 1.5;
    // Three notes at different pitches and times, one curved, give the roll something to draw.
    loadNotes ({ curved, high, low });

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // The state came from a processor that set no editor size, and the editor must open at 1000 x
    // 650.
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 650);

    // Placed at the screen origin so the crop below covers exactly the editor.
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    // 800 ms of dispatching lets the window map and paint before the grab.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (800);

    const auto shot = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quaverly-window.png");
    // Deleting first keeps a file left by an earlier run from passing the validity check.
    shot.deleteFile();
    juce::ChildProcess grab;
    // The external "import" tool captures the root window, cropped to 1000 x 650 at 0,0; the test
    // waits up to 20 s for it.
    ASSERT_TRUE (grab.start (juce::StringArray { "import", "-window", "root", "-crop", "1000x650+0+0", shot.getFullPathName() }));
    grab.waitForProcessToFinish (20000);

    const auto image = juce::ImageFileFormat::loadFrom (shot);
    ASSERT_TRUE (image.isValid()) << "no screenshot";
    // The top bar's theme colour and the roll's background show on screen.
    const auto c0 = juce::Colour (0xFF0F172A);
    // The pixel near the top-right corner must be exactly this colour, alpha included.
    EXPECT_EQ (image.getPixelAt (990, 5).getARGB(), c0.getARGB());

    const auto keep = juce::SystemStats::getEnvironmentVariable ("QUAVERLY_SCREENSHOT_DIR", {});
    // The shot is copied out only when the screenshot directory variable is set.
    if (keep.isNotEmpty())
        shot.copyFileTo (juce::File (keep).getChildFile ("window.png"));

    // Taken off the desktop before the editor is destroyed.
    editor->removeFromDesktop();
    editor.reset();
}

// A window that grew for a large hosted editor and was saved so comes back at
// that size through a real host, which checks each resize against the limits
// the plug-in gives it.
TEST_F (HostedQuaverlyTest, SavedWindowSizeBeyondTheLimitsComesBack)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (the test command provides Xvfb)";

    juce::Desktop::getInstance().getDisplays();

    juce::MemoryBlock blob;
    {
        // The size goes into a state saved by a separate processor, which is destroyed at the end
        // of this scope, before the hosted instance loads the blob.
        QuaverlyAudioProcessor source;
        source.editorW = 2212;
        source.editorH = 1092;
        source.getStateInformation (blob);
    }

    const auto wrapped = wrapComponentState (blob);
    plugin->setStateInformation (wrapped.getData(), (int) wrapped.getSize());

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (800);

    // After the window is shown and messages dispatched, the host must still report the saved
    // size.
    EXPECT_EQ (editor->getWidth(), 2212);
    EXPECT_EQ (editor->getHeight(), 1092);

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    const auto state = componentStateXml (saved);
    ASSERT_NE (state, nullptr);
    // Saving again must keep that size in the editorW and editorH attributes.
    EXPECT_EQ (state->getIntAttribute ("editorW"), 2212);
    EXPECT_EQ (state->getIntAttribute ("editorH"), 1092);

    editor->removeFromDesktop();
    editor.reset();
}

// The window opened and painted, then closed, then the plug-in deleted by the
// host, as when a project closes; in a child process, whose output is read.
TEST (HostedQuaverlyCloseChild, DISABLED_WindowShownThenPluginDeleted)
{
    // The DISABLED_ prefix keeps gtest from running this in normal runs;
    // ClosingAfterItsWindowTripsNoAssertion runs it by name in a child process and reads its
    // output.
    juce::Desktop::getInstance().getDisplays();
    juce::String error;
    auto plugin = loadPlugin (quaverlyBundle(), error);
    ASSERT_NE (plugin, nullptr) << error;

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    editor->removeFromDesktop();
    editor.reset();
    // The editor goes first, then the plug-in, then 50 ms of dispatch so messages posted during
    // shutdown run while the process still lives.
    plugin.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

// Nothing of ours outlives the plug-in's framework, and nothing the framework
// shuts down then was left running by us: no assertion fires as it goes.
TEST (HostedQuaverlyClose, ClosingAfterItsWindowTripsNoAssertion)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (the test command provides Xvfb)";

    // Runs the disabled test by its full name in a child process, with a 60-second limit.
    const auto result = runTestInChild ("HostedQuaverlyCloseChild.DISABLED_WindowShownThenPluginDeleted", {}, 60000);
    EXPECT_TRUE (result.passed()) << result.output;
    // The child must pass, and its output must contain no JUCE assertion message.
    EXPECT_FALSE (result.output.contains ("JUCE Assertion failure")) << result.output;
}

