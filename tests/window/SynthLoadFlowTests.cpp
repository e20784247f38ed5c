// The synth view in a real window under Xvfb: the browser lists the test synth
// from a scan folder, a click loads it, its editor shows in the panel, the
// window grows for a big editor, "Unload" brings the browser back, a bad file
// ends in the alert, and results never reach a closed window.
#include "tests/host/SynthTestSupport.h"
#include "core/PluginSettings.h"
#include "tests/host/HostedQuaverly.h"
#include "tests/host/HostedSynthProject.h"
#include "testsynth/TestSynthRecord.h"
#include "window/PluginEditor.h"
#include "tests/ProjectNotices.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using synthtest::pumpUntil;
using synthtest::mouseAt;
const juce::File testSynthBundle { QUAVERLY_TESTSYNTH_PATH };

// Walks the desktop's top-level components and returns the first that is an AlertWindow, or
// nullptr if none is open. The tests poll it to see the load-failure alert arrive, and TearDown
// uses it to close any alert still left open.
juce::AlertWindow* findAlert()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            return alert;
    return nullptr;
}

// A flattened copy of the fields of one popup-menu item, so a built menu can be checked by
// position with plain equality tests.
struct MenuItemRow
{
    int id;
    juce::String text;
    bool enabled;
    bool header;
    bool hasSubMenu;
};

// Lists only the menu's top level, because MenuItemIterator does not go into sub-menus by default.
// Separators are skipped, so the indices the tests use count only real items and headers.
// Sub-menus are read by calling this again on an item's subMenu, as the scan-paths test does.
std::vector<MenuItemRow> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItemRow> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            continue;
        rows.push_back ({ item.itemID, item.text, item.isEnabled, item.isSectionHeader, item.subMenu != nullptr });
    }
    return rows;
}

// Screenshots of the screen's lower half, where this program's windows sit.
juce::Image grabScreen (juce::Rectangle<int> area, const juce::String& keepAs)
{
    // Each call writes to its own temp file, named with a fresh Uuid, so repeated grabs never read
    // an older image.
    const auto shot = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quaverly-synth-" + juce::Uuid().toString() + ".png");
    juce::ChildProcess grab;
    // ImageMagick's geometry form WxH+X+Y; for example, the area {0, 720, 1000, 650} becomes
    // "1000x650+0+720".
    const auto crop = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+" + juce::String (area.getX())
                    + "+" + juce::String (area.getY());
    // If the grab process cannot start, an empty Image comes back; the callers catch this with
    // isValid().
    if (! grab.start (juce::StringArray { "import", "-window", "root", "-crop", crop, shot.getFullPathName() }))
        return {};
    grab.waitForProcessToFinish (20000);
    auto image = juce::ImageFileFormat::loadFrom (shot);

    // When QUAVERLY_SCREENSHOT_DIR is set, a copy is kept there under keepAs. The temp file is
    // deleted in either case.
    const auto keep = juce::SystemStats::getEnvironmentVariable ("QUAVERLY_SCREENSHOT_DIR", {});
    if (keep.isNotEmpty())
        shot.copyFileTo (juce::File (keep).getChildFile (keepAs));
    shot.deleteFile();
    return image;
}

// Each test gets a fresh processor and editor window, and a temp scan folder holding a copy of the
// test synth. The environment variable set here makes that folder the default VST3 path, and
// TearDown undoes it.
class SynthLoadFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With no X display, a window cannot be shown, so the whole test is skipped rather than
        // failed.
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs a display (the test command provides Xvfb)";
        juce::Desktop::getInstance().getDisplays();

        ASSERT_TRUE (testSynthBundle.isDirectory());
        scanFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quaverly-scan-" + juce::Uuid().toString());
        // The copy keeps the bundle name QuaverlyTestSynth.vst3, which is the name the browser
        // lists and the path recent paths are compared against.
        ASSERT_TRUE (testSynthBundle.copyDirectoryTo (scanFolder.getChildFile ("QuaverlyTestSynth.vst3")));
        // This is set before the processor and window are created below, so every scan they run
        // sees only this folder as the default. The final 1 overwrites any value already set.
        setenv ("QUAVERLY_VST3_DEFAULT_PATHS", scanFolder.getFullPathName().toRawUTF8(), 1);

        processor = std::make_unique<QuaverlyAudioProcessor>();
        processor->prepareToPlay (48000.0, 512);
        window = std::make_unique<QuaverlyAudioProcessorEditor> (*processor);
        openWindow();
    }

    // Only the screenshot test's window sits on the screen, in its lower left
    // (shared with the typed-keys window test, which takes turns with these
    // through a ctest lock); the others are placed beyond the right edge.
    void openWindow()
    {
        // The test name picks the screen position. Only the test whose name starts with
        // "ClickOnAListed" is placed at (0, 720), where grabScreen looks. Every other window goes
        // to x 2600.
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        origin = juce::String (test->name()).startsWith ("ClickOnAListed") ? juce::Point<int> (0, 720) : juce::Point<int> (2600, 720);
        window->setTopLeftPosition (origin);
        // Flags of 0 give a plain top-level window with no native title bar. The short dispatch
        // loop lets the window appear before the test acts on it.
        window->addToDesktop (0);
        window->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    void TearDown() override
    {
        // An alert left open by a failed test is closed first, so it does not outlive the window
        // that raised it.
        if (auto* alert = findAlert())
            alert->exitModalState (0);
        // The editor is destroyed before the processor it was built from. The 50 ms loop then runs
        // any pending messages before the environment variable and the scan folder go away.
        window.reset();
        processor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        unsetenv ("QUAVERLY_VST3_DEFAULT_PATHS");
        scanFolder.deleteRecursively();
    }

    // Searches all four tiers for a list holding exactly one entry named QuaverlyTestSynth, and
    // returns nullptr until one does. That lets it serve as the poll condition for a scan
    // finishing, and also tell which tier got the synth.
    SynthListBox* listWithTestSynth()
    {
        auto& panel = window->getSynthPanel();
        for (auto* tier : { &panel.verifiedPanel, &panel.compatiblePanel, &panel.unknownPanel, &panel.notCompatiblePanel })
            if (tier->list.entries.size() == 1 && tier->list.entries[0].name == "QuaverlyTestSynth")
                return &tier->list;
        return nullptr;
    }

    // True once the panel both has a plug-in editor and reports it attached. Before that,
    // pumpUntil keeps the message loop running.
    bool editorShown()
    {
        return pumpUntil ([&] { return window->getSynthPanel().getPluginEditor() != nullptr
                                    && window->getSynthPanel().isPluginEditorAttached(); });
    }

    // The screen position chosen in openWindow. The grow test checks the window is still there
    // after resizing.
    juce::Point<int> origin;
    juce::File scanFolder;
    std::unique_ptr<QuaverlyAudioProcessor> processor;
    std::unique_ptr<QuaverlyAudioProcessorEditor> window;
};
} // namespace

TEST_F (SynthLoadFlow, ClickOnAListedSynthShowsItsEditorAndUnloadBringsTheBrowserBack)
{
    auto& panel = window->getSynthPanel();
    EXPECT_EQ (window->getSynthTabButton().getText(), "Synth");
    auto& tab = window->getSynthTabButton();
    // A mouseUp inside the tab acts as a click. View 1 is the synth view, and the tab then reads
    // "Piano Roll", offering the way back.
    tab.mouseUp (mouseAt (tab, 50.0f, 12.0f)); // a click on the synth tab
    EXPECT_EQ (window->getCurrentView(), 1);
    EXPECT_EQ (window->getSynthTabButton().getText(), "Piano Roll");
    EXPECT_TRUE (panel.isShowing());
    EXPECT_FALSE (window->getPianoRoll().isVisible());
    // In the 1000x650 window, the panel leaves 6 px at each side and 46 px above and below: 1000 -
    // 988 = 12 and 650 - 558 = 92.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (6, 46, 988, 558)); // above the mapping strip's band

    panel.scanButton.triggerClick();
    // The scan completes through the message loop, so the test polls for it. The synth has to land
    // in the unknown tier, not in any other.
    ASSERT_TRUE (pumpUntil ([&] { return listWithTestSynth() != nullptr; }));
    EXPECT_EQ (listWithTestSynth(), &panel.unknownPanel.list);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    const auto browserShot = grabScreen ({ origin.x, origin.y, 1000, 650 }, "synth-browser.png");
    ASSERT_TRUE (browserShot.isValid()) << "no screenshot";
    // The pixel at window position (118, 50), which is panel position (112, 4), must have this
    // exact colour in the captured browser.
    EXPECT_EQ (browserShot.getPixelAt (6 + 112, 46 + 4), juce::Colour (0xff0d1117));

    auto& list = *listWithTestSynth();
    // Clicking at (30, 10) falls in the list's first row, which holds the only entry.
    list.mouseUp (mouseAt (list, 30.0f, 10.0f));
    ASSERT_TRUE (editorShown());

    auto* hosted = panel.getPluginEditor();
    EXPECT_EQ (hosted->getWidth(), testsynth::defaultEditorWidth);
    EXPECT_EQ (hosted->getHeight(), testsynth::defaultEditorHeight);
    // Centred at the panel's top edge, in the window's coordinates.
    EXPECT_EQ (hosted->getBounds(), SynthPanelLayout::pluginEditorBounds ({ 6, 46 }, 988, 420, 260));
    EXPECT_TRUE (hosted->isVisible());
    EXPECT_FALSE (panel.scanButton.isVisible());
    // At its default size the editor fits in the panel, so the window is not resized.
    EXPECT_EQ (window->getWidth(), 1000); // small enough: the window keeps its size
    EXPECT_EQ (window->getHeight(), 650);
    EXPECT_EQ (window->getCurrentView(), 1);
    // A successful load puts the loaded bundle's full path at the front of the recent paths.
    EXPECT_EQ (processor->synthHost.getRecentPaths()[0],
               scanFolder.getChildFile ("QuaverlyTestSynth.vst3").getFullPathName());

    // Waits 300 ms so the plug-in's own window has painted before the grab.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    const auto editorShot = grabScreen ({ origin.x, origin.y, 1000, 650 }, "synth-editor.png");
    ASSERT_TRUE (editorShot.isValid());
    // The plug-in's own window is on screen over the panel, not just placed.
    EXPECT_NE (editorShot.getPixelAt (500, 46 + 130), editorShot.getPixelAt (500, 46 + 400));
    EXPECT_EQ (editorShot.getPixelAt (500, 46 + 400), editorShot.getPixelAt (100, 46 + 400));

    // The synth view hidden, the plug-in's window hides with it; and back.
    window->setView (0);
    EXPECT_EQ (window->getSynthTabButton().getText(), "QuaverlyTestSynth");
    // The 500 ms poll's result is not asserted here; the EXPECT on the next line reports the
    // outcome.
    pumpUntil ([&] { return ! hosted->isVisible(); }, 500);
    EXPECT_FALSE (hosted->isVisible());
    window->setView (1);
    pumpUntil ([&] { return hosted->isVisible(); }, 500);
    EXPECT_TRUE (hosted->isVisible());

    // With separators skipped, the menu has exactly four items: the browse item (id 1), a header,
    // the one installed synth (id 100 + its index, so 100), and unload (id 2), which appears only
    // while a synth is loaded.
    const auto items = itemsOf (window->buildSynthBrowseMenu());
    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items[0].id, 1);
    EXPECT_EQ (items[0].text, "Browse for VST3...");
    EXPECT_TRUE (items[1].header);
    EXPECT_EQ (items[1].text, "Installed VST3 Plugins");
    EXPECT_EQ (items[2].id, 100);
    EXPECT_EQ (items[2].text, "QuaverlyTestSynth");
    EXPECT_EQ (items[3].id, 2);
    EXPECT_EQ (items[3].text, "Unload: QuaverlyTestSynth");

    // Id 2 unloads the synth. Its effects are checked right away, with no message pumping, so they
    // must happen synchronously.
    window->synthBrowseMenuResult (2);
    EXPECT_FALSE (processor->synthHost.isPluginLoaded());
    EXPECT_EQ (panel.getPluginEditor(), nullptr);
    EXPECT_TRUE (panel.scanButton.isVisible());
    EXPECT_EQ (window->getSynthTabButton().getText(), "Synth");
    EXPECT_EQ (window->getCurrentView(), 1);

    // Loaded again from the menu's entry.
    window->synthBrowseMenuResult (100);
    ASSERT_TRUE (editorShown());
    EXPECT_EQ (window->getSynthTabButton().getText(), "Piano Roll");

    // The tab's own unload menu releases the editor before the plug-in.
    juce::Component::SafePointer<juce::Component> shown (panel.getPluginEditor());
    window->unloadSynthMenuResult (1);
    EXPECT_EQ (shown.getComponent(), nullptr);
    EXPECT_FALSE (processor->synthHost.isPluginLoaded());
    EXPECT_TRUE (panel.scanButton.isVisible());
    EXPECT_EQ (window->getSynthTabButton().getText(), "Synth");
}

TEST_F (SynthLoadFlow, WindowGrowsToABigEditorWithinItsLimits)
{
    // Loads the bundle straight from its file, without the browser or a scan.
    window->loadChosenSynth (scanFolder.getChildFile ("QuaverlyTestSynth.vst3"));
    ASSERT_TRUE (editorShown());

    struct Row { int ew, eh, w, h, maxW, maxH; };
    // Each row gives the editor size, the expected window size, and the expected maximum limits.
    // The window adds the panel's 12 px of width and 92 px of height to the editor: 1200x800 gives
    // 1212x892. Rows run in order on one window, so the last row's smaller editor leaves the
    // second row's size and limits in place.
    const Row rows[] = { { 1200, 800, 1212, 892, 2000, 1200 }, { 2000, 1000, 2012, 1092, 2212, 1292 },
                         { 300, 200, 2012, 1092, 2212, 1292 } }; // smaller: size and limits stay
    for (const auto& r : rows)
    {
        testsynth::Settings settings;
        settings.editorWidth = r.ew;
        settings.editorHeight = r.eh;
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*testsynth::createStateXml (settings), state);
        const auto wrapped = hosttest::wrapComponentState (state);
        // The shown editor is dropped before the plug-in's state changes. That way, the editor
        // that onPluginLoaded creates below is a new one, sized from the new state.
        window->getSynthPanel().clearEditor();
        processor->synthHost.getPlugin()->setStateInformation (wrapped.getData(), (int) wrapped.getSize());

        // Called directly, as if a load had just completed successfully, so the window rebuilds
        // the editor and resizes to it.
        window->onPluginLoaded (true, {});
        ASSERT_NE (window->getSynthPanel().getPluginEditor(), nullptr);
        EXPECT_EQ (window->getSynthPanel().getPluginEditor()->getWidth(), r.ew);
        EXPECT_EQ (window->getWidth(), r.w) << r.ew;
        EXPECT_EQ (window->getHeight(), r.h) << r.ew;
        auto* limits = window->getConstrainer();
        ASSERT_NE (limits, nullptr);
        EXPECT_EQ (limits->getMinimumWidth(), 600);
        EXPECT_EQ (limits->getMinimumHeight(), 400);
        EXPECT_EQ (limits->getMaximumWidth(), r.maxW) << r.ew;
        EXPECT_EQ (limits->getMaximumHeight(), r.maxH) << r.ew;
        EXPECT_EQ (window->getScreenPosition(), origin); // grown in place
    }
}

TEST_F (SynthLoadFlow, BadFileEndsInTheAlertAndKeepsTheLoadedSynth)
{
    // A bundle with only an empty Contents folder has the shape of a VST3 but holds no plug-in.
    const auto broken = scanFolder.getChildFile ("Broken.vst3");
    broken.getChildFile ("Contents").createDirectory();
    window->loadChosenSynth (broken);

    // The failure is reported through the message loop, so the test polls until the alert exists.
    ASSERT_TRUE (pumpUntil ([] { return findAlert() != nullptr; }));
    auto* alert = findAlert();
    EXPECT_EQ (alert->getName(), "Failed to load plugin");
    EXPECT_EQ (alert->getDescription(), "Failed to load plugin. No plugins found in the selected file.");
    alert->exitModalState (0);
    pumpUntil ([] { return findAlert() == nullptr; }, 500);
    // A failed load is not added to the recent paths.
    EXPECT_TRUE (processor->synthHost.getRecentPaths().isEmpty());

    // Listed, then deleted before the menu's entry is chosen.
    window->buildSynthBrowseMenu();
    scanFolder.getChildFile ("QuaverlyTestSynth.vst3").deleteRecursively();
    window->synthBrowseMenuResult (100 + window->getBrowserModel()->entries.size() - 1);
    ASSERT_TRUE (pumpUntil ([] { return findAlert() != nullptr; }));
    EXPECT_EQ (findAlert()->getDescription(), "Failed to load plugin. No plugins found in the selected file.");
}

TEST_F (SynthLoadFlow, ResultsNeverReachAClosedWindow)
{
    // A load started by a window that closes before it completes.
    window->loadChosenSynth (scanFolder.getChildFile ("QuaverlyTestSynth.vst3"));
    // The window is destroyed while the load is still running. The processor still completes the
    // load on its own.
    window.reset();
    ASSERT_TRUE (pumpUntil ([&] { return processor->synthHost.isPluginLoaded(); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    // A failure completing after the window closed shows nothing.
    auto other = std::make_unique<QuaverlyAudioProcessorEditor> (*processor);
    // The completion is taken from a window that is destroyed before it is called. Calling it with
    // a failure must raise no alert.
    auto completion = other->postPluginLoadResult();
    other.reset();
    completion (false, "late");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (findAlert(), nullptr);

    // A new window adopts the synth loaded meanwhile.
    window = std::make_unique<QuaverlyAudioProcessorEditor> (*processor);
    openWindow();
    EXPECT_EQ (window->getSynthTabButton().getText(), "QuaverlyTestSynth");
    ASSERT_TRUE (editorShown());
}

// A project load of the synth already shown keeps the instance and so its
// editor; one naming another synth (here the test synth's description with
// another id, which cannot be created) releases the shown editor first.
TEST_F (SynthLoadFlow, ProjectLoadOfAnotherSynthReleasesTheShownEditorFirst)
{
    window->loadChosenSynth (scanFolder.getChildFile ("QuaverlyTestSynth.vst3"));
    ASSERT_TRUE (editorShown());
    juce::Component::SafePointer<juce::Component> shown (window->getSynthPanel().getPluginEditor());

    // A save and restore of the same project keeps the same plug-in instance. The SafePointer
    // still points at the very editor that is shown.
    juce::MemoryBlock project;
    processor->getStateInformation (project);
    processor->setStateInformation (project.getData(), (int) project.getSize());
    EXPECT_NE (shown.getComponent(), nullptr);
    EXPECT_EQ (window->getSynthPanel().getPluginEditor(), shown.getComponent());

    const auto other = synthtest::projectNamingAnotherSynth (project);
    // An empty block means the helper could not write a project naming another synth, so the test
    // stops.
    ASSERT_FALSE (other.isEmpty());
    processor->setStateInformation (other.getData(), (int) other.getSize());

    EXPECT_EQ (shown.getComponent(), nullptr); // released before its plug-in went
    EXPECT_EQ (window->getSynthPanel().getPluginEditor(), nullptr);
    // The panel's timer callback is run directly, with the panel made visible, so the scan
    // button's return is checked without waiting for the timer.
    window->getSynthPanel().setVisible (true);
    window->getSynthPanel().timerCallback();
    EXPECT_TRUE (window->getSynthPanel().scanButton.isVisible());
}

// The synth and its settings are saved with the project: every load and
// unload of the user's tells the host, including dropping a synth the project
// kept while it could not be found; a project's own synth coming back in a
// restore does not.
TEST_F (SynthLoadFlow, EveryLoadAndUnloadOfTheUsersTellsTheHost)
{
    // ProjectNotices counts the notices sent to the host. after() runs an action and returns how
    // many arrived within 500 ms.
    ProjectNotices notices (*processor);
    auto& tab = window->getSynthTabButton();
    tab.mouseUp (mouseAt (tab, 50.0f, 12.0f));
    auto& panel = window->getSynthPanel();
    panel.scanButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return listWithTestSynth() != nullptr; }));

    // The description is the test synth's own, but it points to a path under scanFolder/gone that
    // does not exist. A project built from it therefore names a synth that cannot be found.
    auto gone = hosttest::describe (testSynthBundle);
    gone.fileOrIdentifier = scanFolder.getChildFile ("gone/GoneSynth.vst3").getFullPathName();
    const auto missingProject = hosttest::quaverlyStateHosting (gone, "gone-patch");
    juce::MemoryBlock withSynth;

    struct Step
    {
        const char* name;
        std::function<void()> action;
        bool loaded;
        bool told;
    };

    // The steps run in order, each starting from the state the previous one left. The third step
    // saves a project while the synth is loaded, and the fifth step restores that saved project.
    const Step steps[] = {
        { "a click on the listed synth", [&] { auto& list = *listWithTestSynth(); list.mouseUp (mouseAt (list, 30.0f, 10.0f)); editorShown(); }, true, true },
        { "the browse menu's unload", [&] { window->synthBrowseMenuResult (2); }, false, true },
        { "the browse menu's synth", [&] { window->synthBrowseMenuResult (100); editorShown(); processor->getStateInformation (withSynth); }, true, true },
        { "the tab menu's unload", [&] { window->unloadSynthMenuResult (1); }, false, true },
        { "a project with the synth", [&] { processor->setStateInformation (withSynth.getData(), (int) withSynth.getSize()); editorShown(); }, true, false },
        { "a project whose synth is missing", [&] { processor->setStateInformation (missingProject.getData(), (int) missingProject.getSize());
                                                    // The missing synth is only reported once the tab
                                                    // text ends in "(missing)", so this step waits for
                                                    // it.
                                                    pumpUntil ([&] { return tab.getText().endsWith ("(missing)"); }); }, false, false },
        { "the unload of the missing synth", [&] { window->unloadSynthMenuResult (1); }, false, true },
    };

    for (const auto& step : steps)
    {
        const int told = notices.after (step.action, 500);
        EXPECT_EQ (processor->synthHost.isPluginLoaded(), step.loaded) << step.name;

        // Steps started by the user must notify the host at least once. Project restores must not
        // notify it at all.
        if (step.told)
            EXPECT_GE (told, 1) << step.name;
        else
            EXPECT_EQ (told, 0) << step.name;
    }

    EXPECT_EQ (tab.getText(), "Synth");
}

// A project whose synth is nowhere to be found (its folder is gone and no
// scan folder holds a bundle of its name): the tab and both unload items name
// it as missing, and each unload drops it from the project.
TEST_F (SynthLoadFlow, AMissingSynthIsNamedAsMissingAndAnUnloadDropsIt)
{
    auto gone = hosttest::describe (testSynthBundle);
    gone.fileOrIdentifier = scanFolder.getChildFile ("gone/GoneSynth.vst3").getFullPathName();
    const auto project = hosttest::quaverlyStateHosting (gone, "gone-patch");

    // Reads the name attribute of the PLUGIN element under HostedPlugin in the saved state. It
    // returns an empty string when the project holds no PLUGIN.
    auto savedSynth = [&]
    {
        juce::MemoryBlock blob;
        processor->getStateInformation (blob);
        const auto root = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        const auto* plugin = root->getChildByName ("HostedPlugin")->getChildByName ("PLUGIN");
        return plugin != nullptr ? plugin->getStringAttribute ("name") : juce::String();
    };

    auto& tab = window->getSynthTabButton();
    // The browse menu's unload and the tab's unload menu are each tried on a freshly restored
    // project with the missing synth.
    const std::function<void()> unloads[] = { [&] { window->synthBrowseMenuResult (2); },
                                              [&] { window->unloadSynthMenuResult (1); } };
    for (const auto& unload : unloads)
    {
        processor->setStateInformation (project.getData(), (int) project.getSize());
        ASSERT_TRUE (pumpUntil ([&] { return tab.getText() == "QuaverlyTestSynth (missing)"; })) << tab.getText();
        // The project still names the synth even though nothing is loaded, and audio export is
        // off.
        EXPECT_EQ (savedSynth(), "QuaverlyTestSynth");
        EXPECT_FALSE (processor->synthHost.isPluginLoaded());
        EXPECT_FALSE (window->canExportAudio());

        const auto items = itemsOf (window->buildSynthBrowseMenu());
        ASSERT_FALSE (items.empty());
        EXPECT_EQ (items.back().id, 2);
        EXPECT_EQ (items.back().text, "Unload: QuaverlyTestSynth (missing)");

        unload();
        EXPECT_EQ (tab.getText(), "Synth");
        EXPECT_EQ (savedSynth(), "");
        // With no unload item, the menu's last item is the listed synth's entry, id 100.
        EXPECT_EQ (itemsOf (window->buildSynthBrowseMenu()).back().id, 100); // no unload item
    }
}

// A project saved where the synth lay elsewhere (another machine's folder, a
// project from the Windows build) finds it by file name in a scan folder or
// one of its sub-folders, and names its new place from then on.
TEST_F (SynthLoadFlow, AProjectsSynthIsFoundUnderItsFileNameInTheScanFolders)
{
    const auto direct = scanFolder.getChildFile ("QuaverlyTestSynth.vst3");
    const auto inSubFolder = scanFolder.getChildFile ("Instruments/QuaverlyTestSynth.vst3");
    struct Row { const char* savedAt; juce::File installed; };
    // Both rows save paths that do not exist on this machine. The first row finds the bundle
    // straight in the scan folder. For the second row, the bundle is first moved into an
    // Instruments sub-folder, so only a sub-folder search can find it.
    const Row rows[] = { { "C:\\Program Files\\Common Files\\VST3\\QuaverlyTestSynth.vst3", direct },
                         { "/studio/vst3/QuaverlyTestSynth.vst3", inSubFolder } };

    for (const auto& row : rows)
    {
        if (! row.installed.exists())
        {
            ASSERT_TRUE (row.installed.getParentDirectory().createDirectory());
            ASSERT_TRUE (direct.moveFileTo (row.installed));
        }

        auto saved = hosttest::describe (row.installed);
        saved.fileOrIdentifier = row.savedAt;
        const auto project = hosttest::quaverlyStateHosting (saved, "found");
        // Unloading first makes the isPluginLoaded poll below reflect this row's load, not the
        // previous one.
        processor->synthHost.unloadPlugin();
        processor->setStateInformation (project.getData(), (int) project.getSize());

        ASSERT_TRUE (pumpUntil ([&] { return processor->synthHost.isPluginLoaded(); })) << row.savedAt;
        // Both the host's current path and the description's file point to where the bundle was
        // found, not to the saved path.
        EXPECT_EQ (processor->synthHost.getCurrentPath(), row.installed.getFullPathName());
        EXPECT_EQ (processor->synthHost.getPluginDescription().fileOrIdentifier, row.installed.getFullPathName());
        EXPECT_TRUE (pumpUntil ([&] { return window->getSynthTabButton().getText() == "QuaverlyTestSynth"; }));
    }
}

TEST_F (SynthLoadFlow, ScanFolderMenuKeepsDistinctFoldersInSettings)
{
    auto& settings = PluginSettings::get();
    // The settings object is shared, so its custom paths are kept here and restored and saved at
    // the end.
    const auto saved = settings.customScanPaths;
    const auto base = scanFolder.getChildFile ("custom");
    // "a" and "A" are kept as two distinct folders.
    const juce::File folders[] = { base.getChildFile ("a"), base.getChildFile ("b"), base.getChildFile ("c"), base.getChildFile ("A") };
    for (const auto& f : folders)
        f.createDirectory();
    settings.customScanPaths.clear();

    // The second folders[0] and the empty File are not added. Four paths remain, in the order they
    // were first added.
    for (const auto& f : { folders[0], folders[1], folders[2], folders[0], folders[3], juce::File() })
        window->addScanDirectory (f);
    EXPECT_EQ (settings.customScanPaths, juce::StringArray (folders[0].getFullPathName(), folders[1].getFullPathName(),
                                                            folders[2].getFullPathName(), folders[3].getFullPathName()));

    // Remove ids are 200 plus the path's index, so 201 removes "b".
    window->scanPathsMenuResult (201); // the second
    EXPECT_EQ (settings.customScanPaths, juce::StringArray (folders[0].getFullPathName(), folders[2].getFullPathName(),
                                                            folders[3].getFullPathName()));
    const auto file = PluginSettings::getSettingsFile().loadFileAsString();
    // The trailing quote checks the removed path as a complete quoted value in the saved file.
    EXPECT_FALSE (file.contains (folders[1].getFullPathName() + "\""));
    EXPECT_TRUE (file.contains (folders[2].getFullPathName()));

    const auto items = itemsOf (window->buildScanPathsMenu());
    // The seven items are: a header, the disabled default path (id -1), one item with a sub-menu
    // for each of the three custom paths, "Add scan path..." (100), and "Open settings folder"
    // (101).
    ASSERT_EQ (items.size(), 7u);
    EXPECT_TRUE (items[0].header);
    EXPECT_EQ (items[0].text, "VST3 Scan Paths");
    EXPECT_EQ (items[1].text, scanFolder.getFullPathName() + "  (default)");
    EXPECT_EQ (items[1].id, -1);
    EXPECT_FALSE (items[1].enabled);
    EXPECT_TRUE (items[2].hasSubMenu);
    EXPECT_EQ (items[2].text, folders[0].getFullPathName());
    EXPECT_EQ (items[5].id, 100);
    EXPECT_EQ (items[5].text, "Add scan path...");
    EXPECT_EQ (items[6].id, 101);
    EXPECT_EQ (items[6].text, "Open settings folder");

    const auto menu = window->buildScanPathsMenu();
    juce::PopupMenu::MenuItemIterator it (menu);
    std::vector<int> removeIds;
    while (it.next())
        if (auto* sub = it.getItem().subMenu.get())
            for (const auto& row : itemsOf (*sub))
                if (row.text == "Remove this path")
                    removeIds.push_back (row.id);
    // Each custom path's sub-menu has its own remove item, numbered 200 + its index.
    EXPECT_EQ (removeIds, (std::vector<int> { 200, 201, 202 }));

    // The new folders take part in the next scan.
    EXPECT_EQ (settings.getScanPaths().size(), 4);
    settings.customScanPaths = saved;
    settings.save();
}
