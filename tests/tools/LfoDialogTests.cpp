// The LFO dialog on its own: its controls' wiring, presets, and waveform
// files saved and loaded through the choosers' result handlers.
#include "tools/LfoCurves.h"
#include "tools/LfoDialog.h"
#include "tools/WaveformFile.h"

#include <gtest/gtest.h>

namespace
{
// Gives each test a fresh dialog, a throwaway folder for waveform files and a record of the
// dialog's previews.
struct LfoDialogRig : public ::testing::Test
{
    // onPreview is wired in the constructor, so the asynchronous first preview is counted too.
    LfoDialogRig()
    {
        folder.createDirectory();
        dialog->onPreview = [this] (PointList points)
        {
            ++previews;
            lastPreview = std::move (points);
        };
    }

    // The folder goes, with everything written into it, when the fixture does.
    ~LfoDialogRig() override { folder.deleteRecursively(); }

    // Counts lit preset buttons; the tests expect one, or none after an import.
    int selectedButtons() const
    {
        int n = 0;
        for (const auto& b : dialog->presetButtons)
            n += b.selected ? 1 : 0;
        return n;
    }

    // A unique name: test programs run in parallel.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("lfo-dialog-test-" + juce::Uuid().toString());
    // Held by pointer so a test can destroy the dialog while handlers it gave out are still held.
    std::unique_ptr<LFODialog> dialog = std::make_unique<LFODialog>();
    int previews = 0;
    PointList lastPreview;
};

TEST_F (LfoDialogRig, StartsFromTheSineFourCyclesDepthTwo)
{
    EXPECT_EQ (dialog->getWidth(), 340);
    EXPECT_EQ (dialog->getHeight(), 385);
    EXPECT_EQ (dialog->shapeCanvas.points, makeSineShape());
    EXPECT_EQ (dialog->cyclesSlider.getValue(), 4.0);
    EXPECT_EQ (dialog->depthSlider.getValue(), 2.0);
    EXPECT_EQ (dialog->selectedPreset, lfoSine);
    EXPECT_TRUE (dialog->presetButtons[0].selected);
    EXPECT_EQ (selectedButtons(), 1);
    EXPECT_EQ (dialog->importButton.glyph, 'U');
    EXPECT_EQ (dialog->exportButton.glyph, 'E');
    EXPECT_EQ (dialog->shapeCanvas.getBounds(), juce::Rectangle<int> (8, 65, 324, 75));
    EXPECT_EQ (dialog->applyButton.getBounds(), juce::Rectangle<int> (148, 340, 90, 28));

    // The sliders' first values arrive asynchronously, as the first preview.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // The 17 points are four cycles of the five-point sine sharing their joins.
    EXPECT_GE (previews, 1);
    EXPECT_EQ (lastPreview.size(), 17u);
}

TEST_F (LfoDialogRig, DepthSetsTheShapeGridAndPresetsSelectOneButton)
{
    struct Case { double depth; int gridY; };
    // setValue notifies synchronously, so the canvas grid is already updated at the check: the
    // depth rounded up and doubled, within 2..24.
    for (const auto& c : { Case { 5.0, 10 }, Case { 12.0, 24 }, Case { 0.0, 2 }, Case { 2.5, 6 } })
    {
        dialog->depthSlider.setValue (c.depth, juce::sendNotificationSync);
        EXPECT_EQ (dialog->shapeCanvas.gridY, c.gridY) << c.depth;
    }

    // Clicking in a scrambled order checks that button k loads preset k, lights itself and turns
    // the others off.
    for (int k : { 3, 1, 2, 0 })
    {
        dialog->presetButtons[k].onClick();
        EXPECT_EQ (dialog->selectedPreset, k);
        EXPECT_EQ (dialog->shapeCanvas.points, lfoPresetShape (k));
        EXPECT_TRUE (dialog->presetButtons[k].selected);
        EXPECT_EQ (selectedButtons(), 1);
    }
}

TEST_F (LfoDialogRig, ExportForcesTheExtensionAndImportRestoresTheShape)
{
    // A ramp with a long-fraction handle and the broken flag, to check that export and import keep
    // both exactly.
    auto shape = lfoPresetShape (lfoRamp);
    shape[1].handleOutX = 0.123456789012345;
    shape[1].handleOutY = -0.5;
    shape[1].handlesBroken = true;
    dialog->shapeCanvas.setPoints (shape);

    struct Case { const char* chosen; const char* written; };
    // Any chosen extension becomes .qvwav and a missing one is added. The chosen name must not be
    // left as a file when it differs from the written one.
    for (const auto& c : { Case { "wobble.txt", "wobble.qvwav" }, Case { "plain", "plain.qvwav" }, Case { "mine.qvwav", "mine.qvwav" } })
    {
        dialog->exportWaveform (folder.getChildFile (c.chosen));
        EXPECT_FALSE (folder.getChildFile (c.chosen).existsAsFile() && juce::String (c.chosen) != c.written) << c.chosen;
        EXPECT_EQ (readWaveformFile (folder.getChildFile (c.written)), shape) << c.chosen;
    }

    // A preset is selected first to show that an import clears the selection: selectedPreset -1
    // and no button lit.
    dialog->selectPreset (lfoSquare);
    previews = 0;
    dialog->importWaveform (folder.getChildFile ("wobble.qvwav"));
    EXPECT_EQ (dialog->shapeCanvas.points, shape);
    EXPECT_EQ (dialog->selectedPreset, -1);
    EXPECT_EQ (selectedButtons(), 0);
    EXPECT_GE (previews, 1);
    // The preview after import equals the dialog's own generation at its sliders' 4 cycles and
    // depth 2 over the whole note.
    EXPECT_EQ (lastPreview, dialog->generateLfoPoints (4, 2.0, 0.0, 0.0, 1.0, 0.0));

    dialog->selectPreset (lfoTriangle);
    EXPECT_TRUE (dialog->presetButtons[lfoTriangle].selected);
}

TEST_F (LfoDialogRig, ImportOfAnythingButAWaveformChangesNothing)
{
    const auto write = [this] (const char* name, const char* text)
    {
        auto f = folder.getChildFile (name);
        f.replaceWithText (text);
        return f;
    };

    // Each is refused: a file with an empty point list, one without points, text that is not JSON,
    // a directory, a missing file and a default File.
    const juce::File files[] = {
        write ("empty.qvwav", "{ \"points\": [], \"version\": 1 }"),
        write ("nopoints.qvwav", "{ \"version\": 1 }"),
        write ("garbage.qvwav", "not json at all"),
        folder,
        folder.getChildFile ("missing.qvwav"),
        juce::File(),
    };

    // The preset selected here must survive all six imports; previews is reset so that any preview
    // they caused would show.
    dialog->selectPreset (lfoSquare);
    previews = 0;
    for (const auto& f : files)
        dialog->importWaveform (f);

    EXPECT_EQ (dialog->shapeCanvas.points, lfoPresetShape (lfoSquare));
    EXPECT_EQ (dialog->selectedPreset, lfoSquare);
    EXPECT_EQ (previews, 0);
}

TEST_F (LfoDialogRig, AnExistingFileBehindTheForcedNameIsReplacedOnlyWhenConfirmed)
{
    // keep.qvwav already holds other text, and an export to keep.txt writes there, so the dialog
    // must ask first.
    const auto target = folder.getChildFile ("keep.qvwav");
    target.replaceWithText ("precious");

    juce::File asked;
    std::function<void (bool)> reply;
    // The confirmReplace hook records the file asked about and keeps the answer callback, which
    // the test calls later.
    dialog->confirmReplace = [&] (const juce::File& f, std::function<void (bool)> answer)
    {
        asked = f;
        reply = std::move (answer);
    };

    // The chooser confirmed "keep.txt"; "keep.qvwav" is another file.
    dialog->exportWaveform (folder.getChildFile ("keep.txt"));
    EXPECT_EQ (asked, target);
    ASSERT_TRUE (reply != nullptr);
    EXPECT_EQ (target.loadFileAsString(), "precious"); // nothing before the answer
    reply (false);
    EXPECT_EQ (target.loadFileAsString(), "precious");

    dialog->exportWaveform (folder.getChildFile ("keep.txt"));
    // The second export asks again, and a yes writes the dialog's current shape, still the
    // starting sine.
    reply (true);
    EXPECT_EQ (readWaveformFile (target), makeSineShape());

    // The chooser's own overwrite question covered the name it returned: no second one.
    target.replaceWithText ("precious");
    asked = juce::File();
    // Choosing keep.qvwav itself brings no second question and overwrites the file at once.
    dialog->exportWaveform (target);
    EXPECT_EQ (asked, juce::File());
    EXPECT_EQ (readWaveformFile (target), makeSineShape());

    // Cancelled chooser: nothing.
    dialog->exportWaveform (juce::File());
}

TEST_F (LfoDialogRig, ChooserResultsAfterTheDialogClosedAreDropped)
{
    bool wasExport = false;
    std::function<void (const juce::File&)> done;
    // The launchChooser hook records which chooser was asked for and keeps its result handler.
    dialog->launchChooser = [&] (bool forExport, std::function<void (const juce::File&)> d)
    {
        wasExport = forExport;
        done = std::move (d);
    };

    // The presets folder is removed first to show that the export button creates it.
    lfoPresetsFolder().deleteRecursively();
    dialog->exportButton.onClick();
    EXPECT_TRUE (wasExport);
    EXPECT_TRUE (lfoPresetsFolder().isDirectory()); // made when the chooser opens
    ASSERT_TRUE (done != nullptr);

    done (folder.getChildFile ("open.qvwav"));
    EXPECT_TRUE (folder.getChildFile ("open.qvwav").existsAsFile());

    // An import handler is kept, then a second export handler is taken before the dialog is
    // destroyed; calling either afterwards must do nothing, so closed.qvwav never appears.
    dialog->importButton.onClick();
    EXPECT_FALSE (wasExport);
    auto importDone = done;
    dialog->exportButton.onClick();
    dialog.reset();

    done (folder.getChildFile ("closed.qvwav"));
    importDone (folder.getChildFile ("open.qvwav"));
    EXPECT_FALSE (folder.getChildFile ("closed.qvwav").exists());
}

TEST_F (LfoDialogRig, TheTitleStripDragsTheDialog)
{
    juce::Component parent;
    parent.setSize (800, 600);
    parent.addAndMakeVisible (*dialog);
    dialog->setTopLeftPosition (100, 30);

    // Left-button events on the dialog at p; each reports its press as (20, 10).
    const auto event = [this] (juce::Point<float> p)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, dialog.get(), dialog.get(), now, { 20.0f, 10.0f }, now, 1, false);
    };

    struct Case { float pressY; juce::Point<int> expected; };
    // A press 10 px down is in the title strip, and a 50 x 20 px drag moves the dialog from (100,
    // 30) to (150, 50); a press 60 px down is below the strip, and the dialog stays put.
    for (const auto& c : { Case { 10.0f, { 150, 50 } }, Case { 60.0f, { 100, 30 } } })
    {
        dialog->setTopLeftPosition (100, 30);
        dialog->mouseDown (event ({ 20.0f, c.pressY }));
        dialog->mouseDrag (event ({ 70.0f, c.pressY + 20.0f }));
        dialog->mouseUp (event ({ 70.0f, c.pressY + 20.0f }));
        EXPECT_EQ (dialog->getPosition(), c.expected) << c.pressY;
    }
    // The dialog belongs to the fixture, not to parent, so it is detached before parent goes out
    // of scope.
    parent.removeChildComponent (dialog.get());
}
} // namespace

// The real choosers: the dialog owns the open one and closes it when it goes,
// so none is left in the modal stack for the framework's shutdown to delete.
TEST_F (LfoDialogRig, ClosingTheDialogClosesItsOpenChooser)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "choosers need a display (the test command provides Xvfb)";
    // The framework's own chooser is a component in the modal stack, which is where the checks
    // below find it.
    ASSERT_FALSE (juce::FileChooser::isPlatformDialogAvailable()) << "the framework's own chooser is driven here";

    auto* modal = juce::ModalComponentManager::getInstance();

    for (const bool forExport : { false, true })
    {
        dialog = std::make_unique<LFODialog>();
        (forExport ? dialog->exportButton : dialog->importButton).onClick();
        // A short run of the message loop lets the chooser open, after which exactly one modal
        // component is expected.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        ASSERT_EQ (modal->getNumModalComponents(), 1) << "export " << forExport;
        // The SafePointer clears itself when the chooser box is deleted, which is what the check
        // after the reset looks for.
        juce::Component::SafePointer<juce::Component> box (modal->getModalComponent (0));

        // Destroying the dialog must close its chooser: once the loop has run, the box is gone and
        // the modal stack is empty.
        dialog.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (box.getComponent(), nullptr) << "export " << forExport;
        EXPECT_EQ (modal->getNumModalComponents(), 0) << "export " << forExport;
    }
}
