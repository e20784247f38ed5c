// Import, merge, export and dropped files as the window and the roll handle
// them: chooser results are given to the handlers directly.
#include "tests/files/NoteFileFixtures.h"
#include "tests/window/WindowRig.h"
#include "files/NoteFiles.h"
#include "window/PluginEditor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace
{
// Notes each alert the code opens; the boxes are closed again by the fixture.
struct AlertRecorder : public juce::LookAndFeel_V4
{
    // Records each alert as "title | message" and then builds the usual window. The tests can then
    // compare exact strings such as "Import | No notes found in: empty.mid", while the real box
    // still opens and stays modal until TearDown cancels it.
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& b1, const juce::String& b2, const juce::String& b3,
                                          juce::MessageBoxIconType icon, int numButtons,
                                          juce::Component* associated) override
    {
        alerts.add (title + " | " + message);
        return LookAndFeel_V4::createAlertWindow (title, message, b1, b2, b3, icon, numButtons, associated);
    }

    // Tests clear this before each case, so an empty array means the action opened no alert at
    // all.
    juce::StringArray alerts;
};

using notetext::describe;

// Velocity defaults to 100, which is where the "v100" entries of before come from; for example
// note (50, 0.0, 1.0) is described as "50@0+1 v100".
NoteData note (int key, double start, double length, int velocity = 100)
{
    return notetext::makeNote (key, start, length, {}, velocity);
}

class NoteFileActions : public ::testing::Test
{
protected:
    // The recorder has to be the default look-and-feel before any editor action runs, so that
    // every alert the editor opens goes through createAlertWindow above. The two notes added here
    // are what before spells out.
    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&recorder);
        folder.createDirectory();
        processor.noteStore.addNote (note (50, 0.0, 1.0));
        processor.noteStore.addNote (note (52, 1.0, 1.0));
    }

    // The alert boxes are cancelled and the dispatch loop runs briefly while recorder is still the
    // default look-and-feel. Only after that is the default reset to nullptr, because recorder is
    // destroyed together with the fixture. The folder is deleted last.
    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        folder.deleteRecursively();
    }

    // Both overloads write inside the per-fixture folder, so TearDown's deleteRecursively removes
    // every file a test writes.
    juce::File writeFile (const char* name, const juce::MemoryBlock& data) { return windowtest::writeFileIn (folder, name, data); }
    juce::File writeFile (const char* name, const juce::String& text) { return windowtest::writeFileIn (folder, name, text); }

    // Writes a 6x4 transparent ARGB image with one red pixel, encoded as PNG; the width of 6 is
    // what the drop test checks to find this image.
    juce::File pngFile (const char* name)
    {
        juce::Image image (juce::Image::ARGB, 6, 4, true);
        image.setPixelAt (1, 1, juce::Colours::red);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return writeFile (name, out.getMemoryBlock());
    }

    // Text form of the store: key@start+length followed by the velocity, with notes joined by ";
    // ".
    std::string notes() { return describe (processor.noteStore.getNotesCopy()); }

    // Undoes until nothing is left and counts the steps. One call both measures how many history
    // entries an action made and returns the store to the state from before those entries.
    int undoSteps()
    {
        int n = 0;

        for (auto& store = processor.noteStore; store.canUndo(); ++n)
            store.undo();

        return n;
    }

    AlertRecorder recorder;
    // Each fixture gets a fresh folder, named with a random UUID so parallel or repeated runs
    // don't share files; SetUp creates it and TearDown removes it.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("quaverly-noteactions-" + juce::Uuid().toString());
    // The declaration order matters: the editor is built with a reference to processor, and roll
    // is taken from the editor, so each must follow the one it uses.
    QuaverlyAudioProcessor processor;
    QuaverlyAudioProcessorEditor editor { processor };
    PianoRollEditor& roll = editor.getPianoRoll();
    const std::string before = "50@0+1 v100; 52@1+1 v100";
};
} // namespace

// Import replaces the whole note set, and merge appends to it. One undo must bring back exactly
// the seeded pair, so each action makes a single history entry.
TEST_F (NoteFileActions, ImportReplacesAndMergeAddsEachInOneUndoStep)
{
    const auto midi = writeFile ("take.MID", writeMidiExport ({ note (60, 2.0, 1.0, 30), note (62, 3.0, 0.5) }));

    editor.importNotesFromFile (midi);
    EXPECT_EQ (notes(), "60@2+1 v100; 62@3+0.5 v100");
    // The roll's noteCache must already equal the store when importNotesFromFile returns, without
    // any message loop running.
    EXPECT_EQ (describe (roll.noteCache), notes());
    processor.noteStore.undo();
    EXPECT_EQ (notes(), before);
    EXPECT_FALSE (processor.noteStore.canUndo());

    const auto mpe = writeFile ("more.mpe", writeMpeText ({ note (70, 0.5, 2.0) }));
    editor.mergeNotesFromFile (mpe);
    EXPECT_EQ (notes(), before + "; 70@0.5+2 v100");
    // An undo count of 1 shows that merge adds all of the file's notes as one history entry, not
    // one entry per note.
    EXPECT_EQ (undoSteps(), 1);
    EXPECT_EQ (notes(), before);
    EXPECT_TRUE (recorder.alerts.isEmpty());
}

TEST_F (NoteFileActions, FilesWithoutNotesLeaveNotesAndHistoryAlone)
{
    struct Case
    {
        const char* name;
        juce::String content;
        bool merge;
        const char* alert; // empty: nothing is shown
    };

    // Every case yields no notes: zero bytes, plain text under a .midi name, cut-off JSON, a valid
    // header with an empty list, and a note at startBeat 1e15, which also ends up as "no notes".
    // The alert title follows the merge flag, and the file name keeps its case.
    const Case cases[] = {
        { "empty.mid", "", false, "Import | No notes found in: empty.mid" },
        { "text.midi", "not a MIDI file", true, "Merge | No notes found in: text.midi" },
        { "bad.mpe", "{\"notes\": [", false, "Import | No notes found in: bad.mpe" },
        { "none.MPE", "{\"format\": \"Quaverly-MPE\", \"version\": 1, \"notes\": []}", true,
          "Merge | No notes found in: none.MPE" },
        { "far.mpe", "{\"notes\": [{\"noteNumber\": 60, \"startBeat\": 1e15, \"lengthBeats\": 1}]}", false,
          "Import | No notes found in: far.mpe" },
    };

    for (const auto& c : cases)
    {
        recorder.alerts.clear();
        const auto f = writeFile (c.name, c.content);

        if (c.merge)
            editor.mergeNotesFromFile (f);
        else
            editor.importNotesFromFile (f);

        // A one-element StringArray, so each case must open exactly one alert.
        EXPECT_EQ (recorder.alerts, juce::StringArray (c.alert)) << c.name;
        EXPECT_EQ (notes(), before) << c.name;
        EXPECT_FALSE (processor.noteStore.canUndo()) << c.name;
    }

    // A cancelled chooser, a missing file and a folder: nothing happens, nothing is shown.
    recorder.alerts.clear();

    // A default juce::File is what a cancelled chooser gives. The default file, a path that
    // doesn't exist and a directory are all ignored without an alert, unlike a file that exists
    // but holds no notes.
    for (const auto& f : { juce::File(), folder.getChildFile ("missing.mid"), folder })
    {
        editor.importNotesFromFile (f);
        editor.mergeNotesFromFile (f);
    }

    EXPECT_TRUE (recorder.alerts.isEmpty());
    EXPECT_EQ (notes(), before);
    EXPECT_FALSE (processor.noteStore.canUndo());
}

TEST_F (NoteFileActions, ExportsForceTheirExtensionAndReadBack)
{
    struct Case
    {
        const char* chosen;
        bool mpe;
        const char* written;
    };

    // MIDI export always ends in ".mid", replacing ".txt" and ".midi" or adding it when there is
    // no extension. MPE export keeps ".MPE" whatever its case, replaces ".json" and adds ".mpe" to
    // a bare name.
    const Case cases[] = { { "take", false, "take.mid" }, { "take.txt", false, "take.mid" },
                           { "song.midi", false, "song.mid" }, { "x.MPE", true, "x.MPE" },
                           { "y.json", true, "y.mpe" },       { "z", true, "z.mpe" } };

    for (const auto& c : cases)
    {
        const auto chosen = folder.getChildFile (c.chosen);

        if (c.mpe)
            editor.writeMpeFile (chosen);
        else
            editor.writeMidiFile (chosen);

        const auto written = folder.getChildFile (c.written);
        ASSERT_TRUE (written.existsAsFile()) << c.chosen;
        // Reading each written file back must give the seeded pair, so both formats keep keys,
        // starts, lengths and velocities.
        EXPECT_EQ (describe (loadNotesFromFile (written)), before) << c.chosen;
    }

    EXPECT_TRUE (recorder.alerts.isEmpty());
}

TEST_F (NoteFileActions, WithoutNotesMidiWritesNothingAndMpeAnEmptyList)
{
    // With no notes, MIDI export writes no file, MPE export writes a header with an empty list,
    // and a default File makes both calls do nothing.
    processor.noteStore.clearNotes();
    editor.writeMidiFile (folder.getChildFile ("none.mid"));
    editor.writeMpeFile (folder.getChildFile ("none.mpe"));
    editor.writeMidiFile (juce::File());
    editor.writeMpeFile (juce::File());

    EXPECT_FALSE (folder.getChildFile ("none.mid").exists());
    EXPECT_EQ (folder.getChildFile ("none.mpe").loadFileAsString(),
               "{\"format\": \"Quaverly-MPE\", \"version\": 1, \"notes\": []}");
    // The drag export also declines to write when there are no notes and returns an empty File.
    EXPECT_EQ (roll.exportMidiToTempFile(), juce::File());
    EXPECT_TRUE (recorder.alerts.isEmpty());
}

TEST_F (NoteFileActions, FailedWritesKeepTheOldFileAndSaySo)
{
    // A folder where the file should go cannot be replaced; a missing folder cannot be written.
    const auto blocking = folder.getChildFile ("blocked.mid");
    // A directory that sits at the target name can't be overwritten by the export. keep.txt proves
    // the directory's contents are untouched.
    ASSERT_TRUE (blocking.createDirectory());
    blocking.getChildFile ("keep.txt").replaceWithText ("kept");

    editor.writeMidiFile (blocking);
    editor.writeMpeFile (folder.getChildFile ("missing/take.mpe"));

    EXPECT_EQ (blocking.getChildFile ("keep.txt").loadFileAsString(), "kept");
    ASSERT_EQ (recorder.alerts.size(), 2);
    // startsWith is used because the message may go on after the path.
    EXPECT_TRUE (recorder.alerts[0].startsWith ("Export MIDI File | Could not write: " + blocking.getFullPathName()));
    EXPECT_TRUE (recorder.alerts[1].startsWith ("Export MPE File | Could not write: "));
}

TEST_F (NoteFileActions, DragFileLivesInAPrivateFolder)
{
    const auto runtime = folder.getChildFile ("runtime");
    ASSERT_TRUE (runtime.createDirectory());
    const auto oldRuntime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    // The environment is changed only around the two export calls and put back before any ASSERT,
    // so a failing assertion can't leave XDG_RUNTIME_DIR pointing into the test folder.
    setenv ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);

    const auto dragged = roll.exportMidiToTempFile();
    const auto again = roll.exportMidiToTempFile();

    if (oldRuntime.isNotEmpty())
        setenv ("XDG_RUNTIME_DIR", oldRuntime.toRawUTF8(), 1);
    else
        unsetenv ("XDG_RUNTIME_DIR");

    EXPECT_EQ (dragged, runtime.getChildFile ("Quaverly/Quaverly_export.mid"));
    // Both calls give the same fixed path, so a second drag overwrites the earlier file instead of
    // making a new one.
    EXPECT_EQ (again, dragged);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (dragged.loadFileAsData (bytes));
    // The temporary file must be byte-for-byte what writeMidiExport produces for the current
    // notes.
    EXPECT_EQ (bytes, writeMidiExport (processor.noteStore.getNotesCopy()));

    struct stat info {};
    ASSERT_EQ (::stat (dragged.getParentDirectory().getFullPathName().toRawUTF8(), &info), 0);
    // The mask 0777 keeps only the permission bits, and 0700 means only the owner may read, write
    // or enter the folder.
    EXPECT_EQ (info.st_mode & 0777, 0700u);
}

//==============================================================================
TEST_F (NoteFileActions, DropAcceptsKnownExtensionsInAnyCase)
{
    // Paths are made absolute, because the drop check refuses the relative "relative.mid" below.
    const auto path = [this] (const char* name) { return folder.getChildFile (name).getFullPathName(); };

    struct Case
    {
        juce::StringArray files;
        bool interested;
    };

    // The extension decides, in any case, and one known file anywhere in the list is enough.
    // Images, FLAC audio and note files are accepted. A file named just "mid", a relative path and
    // an empty list are refused.
    const Case cases[] = {
        { { path ("a.txt") }, false },
        { { path ("a.bmp") }, true },
        { { path ("a.txt"), path ("b.MID") }, true },
        { { path ("a.Jpeg") }, true },
        { { path ("a.FLAC") }, true },
        { { path ("a.mpe") }, true },
        { { path ("a.midi") }, true },
        { { path ("mid") }, false },
        { { "relative.mid" }, false },
        { {}, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (roll.isInterestedInFileDrag (c.files), c.interested) << c.files.joinIntoString (",");

    // Entering with a known file sets fileDragOver and leaving clears it; the roll uses this flag
    // while a drag is over it.
    roll.fileDragEnter ({ path ("a.mid") }, 10, 10);
    EXPECT_TRUE (roll.fileDragOver);
    roll.fileDragExit ({ path ("a.mid") });
    EXPECT_FALSE (roll.fileDragOver);
}

TEST_F (NoteFileActions, DroppedImagesBecomeTheOverlayBeforeNotes)
{
    const auto midi = writeFile ("drop.mid", writeMidiExport ({ note (60, 0.0, 1.0, 33) }));
    const auto png = pngFile ("picture.PNG");
    const auto bmp = writeFile ("picture.bmp", juce::String ("BM not decodable"));

    // These view values can be traced into the overlay: x takes scrollX 7.5 and the reference
    // zooms copy 3 and 4. The drop resets the opacity of 0.9 to 0.5 and scaleW of 2 to 1, and
    // locked stays false.
    roll.view.scrollX = 7.5f;
    roll.view.zoomX = 3.0f;
    roll.view.zoomY = 4.0f;
    roll.imageOverlay.locked = false;
    roll.imageOverlay.opacity = 0.9f;
    roll.imageOverlay.scaleW = 2.0f;
    // The drag is entered first so the test can check that the drop itself clears fileDragOver.
    roll.fileDragEnter ({ png.getFullPathName() }, 0, 0);

    // A .bmp the decoders cannot read is passed over; the PNG is placed and the MIDI file ignored.
    roll.filesDropped ({ bmp.getFullPathName(), midi.getFullPathName(), png.getFullPathName() }, 0, 0);

    EXPECT_FALSE (roll.fileDragOver);
    ASSERT_TRUE (roll.imageOverlay.hasImage);
    EXPECT_EQ (roll.imageOverlay.image.getWidth(), 6);
    EXPECT_EQ (roll.imageOverlay.x, 7.5f);
    EXPECT_EQ (roll.imageOverlay.y, 60.0f);
    EXPECT_EQ (roll.imageOverlay.scaleW, 1.0f);
    EXPECT_EQ (roll.imageOverlay.scaleH, 1.0f);
    EXPECT_EQ (roll.imageOverlay.opacity, 0.5f);
    EXPECT_EQ (roll.imageOverlay.refZoomX, 3.0f);
    EXPECT_EQ (roll.imageOverlay.refZoomY, 4.0f);
    EXPECT_FALSE (roll.imageOverlay.locked);
    // The notes and history are unchanged, so the image takes the drop and the MIDI file in the
    // same list is not imported.
    EXPECT_EQ (notes(), before);
    EXPECT_FALSE (processor.noteStore.canUndo());
}

TEST_F (NoteFileActions, DroppedBmpAloneDoesNothing)
{
    const auto bmp = writeFile ("only.BMP", juce::String ("BM not decodable"));
    roll.filesDropped ({ bmp.getFullPathName() }, 0, 0);
    // A file the decoders can't read and a missing file both leave the overlay empty without an
    // alert. The final PNG shows that this path does load a readable image.
    editor.loadOverlayImage (bmp);
    editor.loadOverlayImage (folder.getChildFile ("missing.png"));

    EXPECT_FALSE (roll.imageOverlay.hasImage);
    EXPECT_EQ (notes(), before);
    EXPECT_TRUE (recorder.alerts.isEmpty());

    editor.loadOverlayImage (pngFile ("menu.png"));
    EXPECT_TRUE (roll.imageOverlay.hasImage);
}

TEST_F (NoteFileActions, DroppedNoteFilesReplaceTheNotesWithTheirVelocities)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock content;
        std::string expected;
    };

    // MPE text with no format header and an explicit velocity of 20, which must come through as
    // "v20".
    const auto mpe = juce::String ("{\"notes\": [{\"noteNumber\": 66, \"startBeat\": 1, \"lengthBeats\": 2, \"velocity\": 20}]}");

    // Dropped MIDI keeps its velocities, 33 as 33, while velocity 0 comes back as 1. Mixed-case
    // ".MIDI" and ".Mpe" are both read, and an empty .mid file leaves the notes as they were.
    const Case cases[] = {
        { "drop.MIDI", writeMidiExport ({ note (60, 0.0, 1.0, 33), note (61, 1.0, 1.0, 0) }), "60@0+1 v33; 61@1+1 v1" },
        { "drop.Mpe", juce::MemoryBlock (mpe.toRawUTF8(), mpe.getNumBytesAsUTF8()), "66@1+2 v20" },
        { "empty.mid", juce::MemoryBlock(), before },
    };

    for (const auto& c : cases)
    {
        // Each case starts from before with empty history, so the undo count below belongs to the
        // drop alone.
        processor.noteStore.clearNotes();
        processor.noteStore.addNote (note (50, 0.0, 1.0));
        processor.noteStore.addNote (note (52, 1.0, 1.0));
        while (processor.noteStore.canUndo())
            processor.noteStore.undo();

        const auto f = writeFile (c.name, c.content);
        // notes.txt is never written and isn't a note file; the drop passes over it and uses the
        // second path.
        roll.filesDropped ({ folder.getChildFile ("notes.txt").getFullPathName(), f.getFullPathName() }, 0, 0);
        EXPECT_EQ (notes(), c.expected) << c.name;
        // A drop that changes the notes is one history entry, and a drop that reads nothing adds
        // none.
        EXPECT_EQ (undoSteps(), c.expected == before ? 0 : 1) << c.name;
        EXPECT_EQ (notes(), before) << c.name;
    }

    // Only the first note file counts, even when it is missing.
    roll.filesDropped ({ folder.getChildFile ("gone.mid").getFullPathName(), folder.getChildFile ("drop.MIDI").getFullPathName() },
                       0, 0);
    // drop.MIDI exists from the first case, so unchanged notes show that the missing first file
    // ended the drop without falling through to the next one.
    EXPECT_EQ (notes(), before);
    EXPECT_TRUE (recorder.alerts.isEmpty());
}
