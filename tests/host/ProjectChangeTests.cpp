// The host learns that the project changed, through the framework's real VST3
// hosting: Quaverly's window in a real window, driven with real X input, and
// its "changed" notices (IComponentHandler2::setDirty, which the hosting turns
// into audioProcessorChanged) counted by a listener of the host's.
#include "HostedQuaverly.h"
#include "HostedSynthProject.h"
#include "SynthTestSupport.h"

#include "plugin/PluginProcessor.h"
#include "tests/ProjectNotices.h"
#include "tests/window/WindowRig.h"
#include "testsynth/TestSynthRecord.h"
#include "tools/ArpDialog.h"
#include "window/PluginEditor.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

using namespace hosttest;

namespace
{
const juce::File testSynthBundle { QUAVERLY_TESTSYNTH_PATH };

// Quaverly loaded as a host loads it, its window shown at the screen's top
// left (1000 x 650: the roll's grid spans about x 46..994, y 66..620).
class HostedWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! windowtest::hasDisplay() || ! windowtest::haveXdotool())
            GTEST_SKIP() << "needs a display and xdotool (the test command provides both)";

        juce::Desktop::getInstance().getDisplays();
        juce::String error;
        plugin = loadPlugin (quaverlyBundle(), error);
        ASSERT_NE (plugin, nullptr) << error;
        notices = std::make_unique<ProjectNotices> (*plugin);
    }

    void TearDown() override
    {
        closeWindow();
        notices.reset();
        plugin.reset();
        pump (50);
    }

    // A new instance in place of the one there, its window closed.
    void reload()
    {
        closeWindow();
        notices.reset();
        plugin.reset();
        pump (50);

        juce::String error;
        plugin = loadPlugin (quaverlyBundle(), error);
        ASSERT_NE (plugin, nullptr) << error;
        notices = std::make_unique<ProjectNotices> (*plugin);
    }

    // What a host does as the user closes the plug-in's window.
    void closeWindow()
    {
        if (editor == nullptr)
            return;

        juce::PopupMenu::dismissAllActiveMenus();
        editor->removeFromDesktop();
        editor.reset();
        windowId = clientId = {};
    }

    void showWindow()
    {
        editor.reset (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pump (800);

        if (auto* peer = editor->getPeer())
            windowId = juce::String ((juce::uint64) (juce::pointer_sized_uint) peer->getNativeHandle());
    }

    void xdotool (const juce::StringArray& args)
    {
        juce::StringArray command { "xdotool" };
        command.addArray (args);
        windowtest::runWithLoop (command);
        pump (60);
    }

    void click (int x, int y, int button = 1)
    {
        xdotool ({ "mousemove", juce::String (x), juce::String (y), "click", juce::String (button) });
    }

    // Keys go to the window that has the X focus: Quaverly's own, inside the
    // host's, once a click in it gave it the keyboard.
    void key (const juce::String& keys)
    {
        if (clientId.isEmpty())
        {
            juce::ChildProcess focus;
            if (focus.start (juce::StringArray { "xdotool", "getwindowfocus" }))
                clientId = focus.readAllProcessOutput().trim();
        }

        ASSERT_NE (clientId, windowId) << "Quaverly's window does not have the keyboard";
        xdotool ({ "windowfocus", "--sync", clientId, "key", keys });
    }

    // Waits for a pop-up menu of the window's to show, so that keys reach it
    // rather than the roll (the framework names a menu's window "menu").
    bool menuShows()
    {
        return synthtest::pumpUntil ([]
        {
            juce::ChildProcess search;
            return search.start (juce::StringArray { "xdotool", "search", "--onlyvisible", "--name", "^menu$" })
                && search.readAllProcessOutput().trim().isNotEmpty();
        }, 10000);
    }

    // The notices that follow an action, once Quaverly's timer has had time
    // to look (it looks every 50 ms).
    int noticesAfter (const std::function<void()>& action, int settleMs = 400)
    {
        return notices->after (action, settleMs);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<ProjectNotices> notices;
    juce::String windowId, clientId;
};

// The notes a save holds, as text, to tell that an action did what it says.
juce::String notesOf (const Saved& saved)
{
    auto* notes = saved.root != nullptr ? saved.root->getChildByName ("Notes") : nullptr;
    return notes != nullptr ? notes->toString (juce::XmlElement::TextFormat().singleLine()) : juce::String();
}

juce::String savedNotes (juce::AudioPluginInstance& quaverly)
{
    return notesOf (save (quaverly));
}

// A save as the project it holds, for comparing two: the hosted synth's own
// state aside, since the test synth records in it what it received, block
// by block.
juce::String projectText (const juce::XmlElement* root)
{
    if (root == nullptr)
        return {};

    juce::XmlElement project (*root);

    if (auto* hosted = project.getChildByName ("HostedPlugin"))
        hosted->deleteAllChildElementsWithTagName ("PluginState");

    return project.toString (juce::XmlElement::TextFormat().singleLine());
}

// A host not built on the framework saves with IComponent::getState straight,
// on whatever thread it saves from (the framework's hosting takes the host's
// message lock first, and so waits for a busy window). This stream takes
// what the plug-in writes.
class SaveStream : public Steinberg::IBStream
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID asked, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (asked, Steinberg::IBStream::iid)
            || Steinberg::FUnknownPrivate::iidEqual (asked, Steinberg::FUnknown::iid))
        {
            *object = this;
            return Steinberg::kResultOk;
        }

        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    // It lives on its caller's stack.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read (void*, Steinberg::int32, Steinberg::int32* done) override
    {
        if (done != nullptr)
            *done = 0;

        return Steinberg::kResultFalse;
    }

    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 size, Steinberg::int32* done) override
    {
        if (buffer == nullptr || size < 0)
            return Steinberg::kInvalidArgument;

        data.append (buffer, (size_t) size);

        if (done != nullptr)
            *done = size;

        return Steinberg::kResultOk;
    }

    // Writes only ever append: the one place to be is the end.
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64, Steinberg::int32, Steinberg::int64* result) override
    {
        return tell (result);
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* position) override
    {
        if (position != nullptr)
            *position = (Steinberg::int64) data.getSize();

        return Steinberg::kResultOk;
    }

    juce::MemoryBlock data;
};

std::unique_ptr<juce::XmlElement> saveDirectly (juce::AudioPluginInstance& quaverly)
{
    struct Component : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;

    quaverly.getExtensions (visitor);
    SaveStream stream;

    if (visitor.component == nullptr || visitor.component->getState (&stream) != Steinberg::kResultOk)
        return {};

    return juce::AudioProcessor::getXmlFromBinary (stream.data.getData(), (int) stream.data.getSize());
}

// The host saves as hosts do: on its main thread through the framework, then
// straight from a worker of its own while the main thread keeps its loop
// running.
void hostSaves (juce::AudioPluginInstance& quaverly)
{
    save (quaverly);
    std::atomic<bool> done { false };
    std::thread worker ([&] { saveDirectly (quaverly); done = true; });

    while (! done.load())
        pump (5);

    worker.join();
}

// Where Quaverly's window shows a note and the arpeggiator's Apply button: the
// same code in this process, opened on the same project at the same size,
// since the components of the hosted window are out of the host's reach.
class MirroredWindow
{
public:
    explicit MirroredWindow (const juce::XmlElement& project)
    {
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (project, state);
        processor.setStateInformation (state.getData(), (int) state.getSize());
        editor = std::make_unique<QuaverlyAudioProcessorEditor> (processor);
        // Laid out and painted, as the screen shows it.
        windowtest::snapshot (*editor);
    }

    // The middle of the first note.
    juce::Point<int> firstNote()
    {
        auto& roll = editor->getPianoRoll();
        const auto note = processor.noteStore.getNotesCopy().front();
        const juce::Point<float> inRoll (roll.beatToX (note.startBeat + note.lengthBeats / 2.0),
                                         roll.pitchToY (note.noteNumber) + roll.getRowHeight() / 2.0f);
        return editor->getLocalPoint (&roll, inRoll).roundToInt();
    }

    // The middle of the Apply button of the arpeggiator, opened on the first note.
    juce::Point<int> arpeggiatorApply()
    {
        auto& roll = editor->getPianoRoll();
        roll.selectedNoteIds = { processor.noteStore.getNotesCopy().front().id };
        roll.openArpeggiator();

        if (roll.arpDialog == nullptr)
            return {};

        auto& apply = roll.arpDialog->applyButton;
        return editor->getLocalArea (&apply, apply.getLocalBounds()).getCentre();
    }

private:
    QuaverlyAudioProcessor processor;
    std::unique_ptr<QuaverlyAudioProcessorEditor> editor;
};
} // namespace

// A musician draws two notes with the pencil, undoes one and redoes it, then
// selects all and deletes them: the host hears of every step, and each step
// changed what a save holds.
TEST_F (HostedWindow, EveryNoteEditByMouseAndKeysTellsTheHost)
{
    showWindow();
    // Gives the roll the keyboard: a click on the ruler changes nothing saved.
    click (300, 56);

    struct Step
    {
        const char* name;
        std::function<void()> action;
        int notesAfter;
    };

    const Step steps[] = {
        { "pencil on empty grid", [&] { click (300, 300); }, 1 },
        { "pencil on more empty grid", [&] { click (520, 250); }, 2 },
        { "Ctrl+Z", [&] { key ("ctrl+z"); }, 1 },
        { "Ctrl+Y", [&] { key ("ctrl+y"); }, 2 },
        { "Ctrl+A, Delete", [&] { key ("ctrl+a"); key ("Delete"); }, 0 },
    };

    for (const auto& step : steps)
    {
        const auto before = savedNotes (*plugin);
        const int notices = noticesAfter (step.action);
        const auto saved = save (*plugin);

        EXPECT_EQ (saved.notes(), step.notesAfter) << step.name;
        EXPECT_NE (savedNotes (*plugin), before) << step.name;
        EXPECT_GE (notices, 1) << step.name;
    }
}

// What only the view shows (the pointer hovering, the wheel scrolling and
// zooming, a selection, playback starting and stopping) is not a change of
// the project, nor are the host's saves before it.
TEST_F (HostedWindow, WhatOnlyTheViewShowsTellsTheHostNothing)
{
    showWindow();
    click (300, 56);
    click (300, 300);
    click (520, 250);
    pump (400);
    ASSERT_EQ (save (*plugin).notes(), 2);

    struct Step
    {
        const char* name;
        std::function<void()> action;
    };

    const Step steps[] = {
        { "hover", [&] { xdotool ({ "mousemove", "400", "400", "mousemove", "600", "200", "mousemove", "700", "500" }); } },
        { "wheel", [&] { xdotool ({ "mousemove", "500", "400", "click", "--repeat", "3", "5", "click", "--repeat", "3", "4" }); } },
        { "Ctrl+wheel", [&] { xdotool ({ "mousemove", "500", "400", "keydown", "ctrl", "click", "4", "keyup", "ctrl" }); pump (300); } },
        { "Ctrl+A", [&] { key ("ctrl+a"); } },
        { "space plays, space stops", [&] { key ("space"); pump (300); key ("space"); } },
    };

    const auto notes = savedNotes (*plugin);

    for (const auto& step : steps)
    {
        EXPECT_EQ (noticesAfter ([&]
        {
            hostSaves (*plugin);
            step.action();
        }), 0) << step.name;
    }

    EXPECT_EQ (savedNotes (*plugin), notes);
}

// Opening a project is no change: the host's restores, with the window open
// or not and with or without a synth, and its saves right after them, tell it
// nothing.
TEST_F (HostedWindow, TheHostsRestoresTellItNothing)
{
    const auto synth = describe (testSynthBundle);
    ASSERT_TRUE (synth.name.isNotEmpty());

    const auto withSynth = projectHosting (synth, "restored");
    const auto own = quaverlyStateHosting (synth, {});
    auto withoutSynthXml = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
    ASSERT_NE (withoutSynthXml, nullptr);
    withoutSynthXml->removeChildElement (withoutSynthXml->getChildByName ("HostedPlugin"), true);
    withoutSynthXml->setAttribute ("loopStartBar", 3.0);
    withoutSynthXml->setAttribute ("scaleHighlight", 1);
    juce::MemoryBlock settings;
    juce::AudioProcessor::copyXmlToBinary (*withoutSynthXml, settings);
    const auto withoutSynth = wrapComponentState (settings);

    auto restore = [&] (const juce::MemoryBlock& state)
    {
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        hostSaves (*plugin);
    };

    // The synth is in place once a save holds what it received.
    auto restoreWithSynth = [&]
    {
        restore (withSynth);
        synthtest::pumpUntil ([&] { return save (*plugin).synthInPlace(); }, 10000);
        hostSaves (*plugin);
    };

    EXPECT_EQ (noticesAfter ([&] { restore (withoutSynth); }), 0) << "no synth, window closed";
    EXPECT_EQ (noticesAfter (restoreWithSynth, 1000), 0) << "the test synth, window closed";
    ASSERT_EQ (save (*plugin).synthTag(), "restored");

    EXPECT_EQ (noticesAfter ([&] { showWindow(); }, 1000), 0) << "the window opens";
    EXPECT_EQ (noticesAfter ([&] { restore (withoutSynth); }, 1000), 0) << "no synth, window open";
    EXPECT_EQ (noticesAfter (restoreWithSynth, 1000), 0) << "the test synth, window open";
    EXPECT_EQ (save (*plugin).synthTag(), "restored");
}

namespace
{
// The X window of the given size inside another, as xwininfo lists it: the
// hosted synth's own window inside Quaverly's. Its id and its top left on the
// screen, or an empty id.
std::pair<juce::String, juce::Point<int>> innerWindowSized (const juce::String& outerId, int width, int height)
{
    juce::ChildProcess tree;
    if (! tree.start (juce::StringArray { "xwininfo", "-tree", "-id", outerId }))
        return {};

    const auto size = juce::String (width) + "x" + juce::String (height) + "+";

    for (const auto& line : juce::StringArray::fromLines (tree.readAllProcessOutput()))
    {
        if (! line.contains (size))
            continue;

        // "0x400031 (has no name): ()  420x260+290+0  +296+46": the last pair is the screen's.
        const auto id = line.trim().upToFirstOccurrenceOf (" ", false, false);
        const auto absolute = line.fromLastOccurrenceOf (" ", false, false).trim();
        const auto x = absolute.fromFirstOccurrenceOf ("+", false, false).upToFirstOccurrenceOf ("+", false, false);
        const auto y = absolute.fromLastOccurrenceOf ("+", false, false);
        return { id, { x.getIntValue(), y.getIntValue() } };
    }

    return {};
}
} // namespace

// The synth Quaverly hosts keeps its settings in Quaverly's save: the user's
// edit in the synth's own window and the synth's own "changed" notice reach
// the host through Quaverly, while the restore that brought the synth in told
// it nothing.
TEST_F (HostedWindow, TheHostedSynthsOwnChangesReachTheHost)
{
    const auto synth = describe (testSynthBundle);
    ASSERT_TRUE (synth.name.isNotEmpty());
    const auto project = projectHosting (synth, "restored");

    showWindow();
    EXPECT_EQ (noticesAfter ([&]
    {
        plugin->setStateInformation (project.getData(), (int) project.getSize());
        synthtest::pumpUntil ([&] { return save (*plugin).synthInPlace(); }, 10000);
    }, 1000), 0);

    // The synth tab shows the synth's own window in Quaverly's.
    EXPECT_EQ (noticesAfter ([&] { click (940, 20); }, 1000), 0);
    juce::String synthWindow;
    juce::Point<int> synthAt;
    synthtest::pumpUntil ([&]
    {
        std::tie (synthWindow, synthAt) = innerWindowSized (windowId, testsynth::defaultEditorWidth, testsynth::defaultEditorHeight);
        return synthWindow.isNotEmpty();
    }, 5000);
    ASSERT_TRUE (synthWindow.isNotEmpty()) << "the synth's window is not shown";

    auto editedValue = [&]
    {
        const auto state = save (*plugin).synthState();
        return state != nullptr ? testsynth::parseSettings (*state).parameters[(size_t) testsynth::editedParameterIndex] : -1.0f;
    };
    const auto valueBefore = editedValue();

    EXPECT_GE (noticesAfter ([&] { click (synthAt.x + 100, synthAt.y + 100); }), 1) << "an edit in the synth's window";
    EXPECT_NE (editedValue(), valueBefore);

    EXPECT_GE (noticesAfter ([&] { click (synthAt.x + 100, synthAt.y + 100, 3); }), 1) << "the synth's own notice";
    EXPECT_EQ (save (*plugin).synthTag(), testsynth::editedTag);

    EXPECT_EQ (noticesAfter ([&]
    {
        plugin->setStateInformation (project.getData(), (int) project.getSize());
        pump (500);
    }, 1000), 0) << "the project opened again";
    EXPECT_EQ (save (*plugin).synthTag(), "restored");
}

// The host saves while a tool's preview stands in the roll; then the user
// ends the tool. Either the host hears that the project changed after that
// save, or the save holds the project as it ends: after Cancel (the note
// back, so the save holds notes the project no longer has) the host is told.
TEST_F (HostedWindow, ASaveDuringAToolsPreviewLeavesTheHostToldOrSaved)
{
    enum class Tool { arpeggiator, lfo };
    enum class End { cancel, apply, closeWindow };

    struct Row
    {
        const char* name;
        Tool tool;
        End end;
        bool previewKept;
    };

    const Row rows[] = {
        { "arpeggiator, Cancel", Tool::arpeggiator, End::cancel, false },
        { "LFO, Cancel", Tool::lfo, End::cancel, false },
        { "arpeggiator, Apply", Tool::arpeggiator, End::apply, true },
        { "arpeggiator, the window closed", Tool::arpeggiator, End::closeWindow, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        reload();
        showWindow();
        click (300, 56);
        click (300, 300);
        pump (300);
        const auto drawn = save (*plugin);
        ASSERT_EQ (drawn.notes(), 1);

        MirroredWindow mirror (*drawn.root);
        const auto note = mirror.firstNote();
        const auto apply = row.end == End::apply ? mirror.arpeggiatorApply() : juce::Point<int>();

        // The note's menu: "Add LFO...", "Delete 1 note", "Arpeggiate 1 note", ...
        auto openTool = [&]
        {
            click (note.x, note.y, 3);
            ASSERT_TRUE (menuShows()) << "no menu on the note";
            for (int i = 0; i < (row.tool == Tool::arpeggiator ? 3 : 1); ++i)
                key ("Down");
            key ("Return");
            pump (500);
        };

        // The LFO gives a note without a curve its two end points first, a
        // change of its own: they are there before the save here.
        if (row.tool == Tool::lfo)
        {
            openTool();
            ASSERT_FALSE (HasFatalFailure());
            key ("Escape");
            pump (500);
        }

        const auto before = save (*plugin);
        openTool();
        ASSERT_FALSE (HasFatalFailure());
        ASSERT_TRUE (synthtest::pumpUntil ([&] { return savedNotes (*plugin) != notesOf (before); }, 10000)) << "no preview shows";
        const auto hostSaved = save (*plugin);
        notices->count = 0;

        switch (row.end)
        {
            case End::cancel: key ("Escape"); break;
            case End::apply: click (apply.x, apply.y); break;
            case End::closeWindow: closeWindow(); break;
        }

        // No save meanwhile: the one above stays the host's last.
        pump (1000);
        const auto now = save (*plugin);
        EXPECT_EQ (notesOf (now), notesOf (row.previewKept ? hostSaved : before));
        EXPECT_TRUE (notices->count.load() > 0 || projectText (now.root.get()) == projectText (hostSaved.root.get()))
            << "the host's save holds the preview, the project does not, and the host was not told";
    }
}

namespace
{
// Saves straight from a thread of the host's, one after another until
// stopped, noting for each whether this thread (the window's) was held all
// the while it ran: a timer here beats every 10 ms while this thread is free.
class SavesMeanwhile : private juce::Timer
{
public:
    struct Taken
    {
        juce::String project, outputSwitch;
        bool windowHeld = false;
        int noticesBefore = 0; // the notices heard before it ended
    };

    SavesMeanwhile (juce::AudioPluginInstance& p, ProjectNotices& n) : plugin (p), notices (n)
    {
        startTimer (10);
        worker = std::thread ([this] { run(); });
    }

    ~SavesMeanwhile() override { stop(); }

    void stop()
    {
        running = false;

        if (worker.joinable())
            worker.join();

        stopTimer();
    }

    std::vector<Taken> taken()
    {
        const std::lock_guard<std::mutex> lock (takenLock);
        return saves;
    }

    // Some save ran while the window's thread was held, and a few after.
    bool sawTheWindowHeldAndFreed()
    {
        const auto all = taken();
        size_t freeAfter = 0;
        bool held = false;

        for (const auto& t : all)
        {
            held = held || t.windowHeld;
            freeAfter = t.windowHeld ? 0 : freeAfter + 1;
        }

        return held && freeAfter >= 3;
    }

private:
    void timerCallback() override { ++beats; }

    void run()
    {
        while (running.load())
        {
            const int beatsBefore = beats.load();
            const auto started = juce::Time::getMillisecondCounter();
            const auto root = saveDirectly (plugin);
            Taken t;
            t.windowHeld = beats.load() == beatsBefore && juce::Time::getMillisecondCounter() - started >= 100;
            t.noticesBefore = notices.count.load();
            t.project = projectText (root.get());
            t.outputSwitch = root != nullptr ? root->getStringAttribute ("outputEnabled") : "(no save)";

            {
                const std::lock_guard<std::mutex> lock (takenLock);
                saves.push_back (t);
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    juce::AudioPluginInstance& plugin;
    ProjectNotices& notices;
    std::atomic<int> beats { 0 };
    std::atomic<bool> running { true };
    std::mutex takenLock;
    std::vector<Taken> saves; // guarded by takenLock
    std::thread worker;
};
} // namespace

// "Export Audio (.wav)" renders on the window's thread and plays the output
// as off meanwhile; a host saving from a thread of its own then saves the
// output switch the user set, so the saves made during the render are the
// project as it stands once the render is over, and nothing tells the host
// otherwise.
TEST_F (HostedWindow, ASaveDuringAnAudioExportHoldsTheUsersOutputSwitch)
{
    const auto synth = describe (testSynthBundle);
    ASSERT_TRUE (synth.name.isNotEmpty());

    // A loop long enough for the render to hold the window's thread a while.
    const auto own = quaverlyStateHosting (synth, "export");
    auto project = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
    ASSERT_NE (project, nullptr);
    project->setAttribute ("loopEndBeat", 600.0);
    project->setAttribute ("loopEndManual", 1);
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*project, state);
    const auto hostState = wrapComponentState (state);
    plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
    ASSERT_TRUE (synthtest::pumpUntil ([&] { return save (*plugin).synthInPlace(); }, 10000));

    showWindow();
    click (300, 56);
    pump (300);
    notices->count = 0;

    SavesMeanwhile saves (*plugin, *notices);
    pump (200);
    // EXPORT, then "Export MIDI (.mid)", "Export MPE MIDI (.mpe)", "Export Audio (.wav)".
    click (801, 20);
    ASSERT_TRUE (menuShows()) << "no menu from EXPORT";
    for (int i = 0; i < 3; ++i)
        key ("Down");
    key ("Return");

    EXPECT_TRUE (synthtest::pumpUntil ([&] { return saves.sawTheWindowHeldAndFreed(); }, 60000))
        << "no save ran while the render held the window's thread";
    // The result window's Close.
    key ("Escape");
    saves.stop();
    pump (500);

    const auto now = saveDirectly (*plugin);
    ASSERT_NE (now, nullptr);
    EXPECT_EQ (now->getStringAttribute ("outputEnabled"), "1");
    const auto projectNow = projectText (now.get());
    const int told = notices->count.load();
    int duringRender = 0;

    for (const auto& t : saves.taken())
    {
        duringRender += t.windowHeld ? 1 : 0;
        EXPECT_EQ (t.outputSwitch, "1") << (t.windowHeld ? "during the render" : "before or after it");
        EXPECT_TRUE (told > t.noticesBefore || t.project == projectNow)
            << "a save " << (t.windowHeld ? "during the render" : "before or after it")
            << " holds what the project no longer holds, and the host was not told";
    }

    EXPECT_GE (duringRender, 1);
    EXPECT_EQ (told, 0) << "an export changes nothing of the project";
}

// A save that cannot reach the window's thread in time (busy, here not running
// its loop at all) writes the synth as it was last seen; when the synth has
// reported a change of its own since, that save lacks it, and the host hears
// that the project changed after all.
TEST (ASaveOfTheSynthAsLastSeen, IsFollowedByANoticeWhenTheSynthChangedSince)
{
    QuaverlyAudioProcessor processor;
    ASSERT_TRUE (windowtest::loadTestSynth (processor.synthHost));
    ProjectNotices notices (processor);

    EXPECT_GE (notices.after ([&]
    {
        processor.synthHost.getPlugin()->updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
    }), 1) << "the synth's own notice";

    notices.count = 0;
    juce::MemoryBlock saved;
    std::thread hostThread ([&] { processor.getStateInformation (saved); });
    hostThread.join();
    ASSERT_GT (saved.getSize(), 0u);

    pump (300);
    EXPECT_GE (notices.count.load(), 1);
}
