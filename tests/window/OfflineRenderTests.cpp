// The offline render through the test synth, its lengths and texts, the
// handover of the synth host, and the result window's drag area and painting.
#include "WindowRig.h"

#include "core/AppFolders.h"
#include "plugin/PluginProcessor.h"
#include "testsynth/TestSynthRecord.h"
#include "tests/TestSynthLoader.h"
#include "tests/host/HostedQuaverly.h"
#include "window/OfflineRender.h"
#include "window/PluginEditor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace windowtest;

namespace
{
// JUCE's WAV header for a plain stereo file: RIFF, its reserved JUNK chunk
// (room for a 64-bit header), fmt and data.
constexpr juce::int64 wavHeaderBytes = 104;

// Reads the hosted plug-in's state as XML and parses it into a record. A blob with no XML gives a
// default record. The tests compare blockCount before and after to count the blocks the plug-in
// processed.
testsynth::ReceivedRecord synthRecord (SynthHost& host)
{
    juce::MemoryBlock blob;
    host.getPlugin()->getStateInformation (blob);
    const auto xml = hosttest::componentStateXml (blob);
    return xml != nullptr ? testsynth::parseRecord (*xml) : testsynth::ReceivedRecord();
}

// createTempFile gives a unique path that doesn't exist yet, and turning it into a directory makes
// a scratch folder that the caller deletes.
juce::File scratchFolder()
{
    auto folder = juce::File::createTempFile ("render-test");
    folder.createDirectory();
    return folder;
}

// The default number is 69 and velocity is the full 127, so a rendered note is loud enough for the
// RMS check.
NoteData noteAt (double start, double length, int number = 69)
{
    NoteData n;
    n.noteNumber = number;
    n.startBeat = start;
    n.lengthBeats = length;
    n.velocity = 127;
    return n;
}
} // namespace

// 120 bpm over 16 beats is 8 s, plus a 2 s tail, giving 10 s or 441000 samples at 44100. End
// before start counts the tail only, 88200. 3596 beats is 1798 s plus 2 s, exactly the 1800 s cap,
// so it isn't flagged, while 1e6 beats is cut to the cap and flagged. A tempo of 0 gives 0, and a
// NaN tail counts as none: 352800 is 8 s.
TEST (RenderLength, FromTempoLoopAndTailWithACap)
{
    struct Case { const char* what; double bpm, start, end, tail; juce::int64 samples; bool capped; };
    const Case cases[] = {
        { "120 bpm, 16 beats", 120.0, 0.0, 16.0, 2.0, 441000, false },
        { "90 bpm, 8 beats", 90.0, 0.0, 8.0, 2.0, (juce::int64) ((8.0 * 60.0 / 90.0 + 2.0) * 44100.0), false },
        { "truncated, not rounded", 120.0, 0.0, 1.0 / 44100.0 * 2.0 * 0.99, 0.0, 0, false },
        { "end before start", 120.0, 4.0, 2.0, 2.0, 88200, false },
        { "a far-away note", 120.0, 0.0, 1.0e6, 2.0, (juce::int64) (1800.0 * 44100.0), true },
        { "just under the cap", 120.0, 0.0, 3596.0, 2.0, (juce::int64) (1800.0 * 44100.0), false },
        { "no tempo", 0.0, 0.0, 16.0, 2.0, 0, false },
        { "tail not a number", 120.0, 0.0, 16.0, std::nan (""), 352800, false },
    };

    for (const auto& c : cases)
    {
        RenderSettings s;
        s.bpm = c.bpm;
        s.startBeat = c.start;
        s.endBeat = c.end;
        s.tailSeconds = c.tail;
        const auto length = computeRenderLength (s);
        EXPECT_EQ (length.totalSamples, c.samples) << c.what;
        EXPECT_EQ (length.capped, c.capped) << c.what;
    }
}

TEST (RenderTexts, SizeAndDuration)
{
    // Sizes are in units of 1048576 bytes with one decimal, so 3800000 gives 3.62 and prints as
    // "3.6 MB". Negative sizes print as zero, and durations round to one decimal, so 4.66 gives
    // "4.7s".
    EXPECT_EQ (formatRenderSize (3800000), "3.6 MB");
    EXPECT_EQ (formatRenderSize (0), "0.0 MB");
    EXPECT_EQ (formatRenderSize (-1), "0.0 MB");
    EXPECT_EQ (formatRenderSize (1048576), "1.0 MB");
    EXPECT_EQ (formatRenderDuration (10.0), "10.0s");
    EXPECT_EQ (formatRenderDuration (1800.0), "1800.0s");
    EXPECT_EQ (formatRenderDuration (4.66), "4.7s");
}

TEST (RenderFile, LivesInThePrivateTemporaryFolder)
{
    // The file is Quaverly_render.wav inside Quaverly_AudioExport directly under the app's private
    // temp folder. The last check refuses that folder being /tmp itself.
    const auto file = getRenderFile();
    ASSERT_NE (file, juce::File());
    EXPECT_EQ (file.getFileName(), "Quaverly_render.wav");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Quaverly_AudioExport");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory(), AppFolders::getPrivateTempFolder());
    EXPECT_FALSE (file.isAChildOf (juce::File ("/tmp")) && file.getParentDirectory().getParentDirectory() == juce::File ("/tmp"));
}

TEST (RenderCopy, SaveAsForcesTheExtensionAndNeverCopiesOntoItself)
{
    const auto folder = scratchFolder();
    const auto rendered = folder.getChildFile ("render.wav");
    rendered.replaceWithText ("RIFF-render");

    struct Case { const char* chosen; const char* target; };
    // ".WAV" is kept whatever its case, and any other extension or none becomes ".wav".
    const Case cases[] = { { "mix", "mix.wav" }, { "mix.WAV", "mix.WAV" }, { "take.aiff", "take.wav" } };

    for (const auto& c : cases)
    {
        const auto target = copyRenderedAudio (rendered, folder.getChildFile (c.chosen));
        EXPECT_EQ (target, folder.getChildFile (c.target));
        EXPECT_EQ (target.loadFileAsString(), "RIFF-render") << c.chosen;
    }

    folder.getChildFile ("old.wav").replaceWithText ("an older, longer file");
    // Copying over a longer existing file must leave only the new bytes. Copying onto the source
    // returns it unchanged, and an empty target returns an empty File.
    EXPECT_EQ (copyRenderedAudio (rendered, folder.getChildFile ("old.wav")).loadFileAsString(), "RIFF-render");
    EXPECT_EQ (copyRenderedAudio (rendered, rendered), rendered);
    EXPECT_EQ (rendered.loadFileAsString(), "RIFF-render");
    EXPECT_EQ (copyRenderedAudio (rendered, juce::File()), juce::File());
    folder.deleteRecursively();
}

class RenderThroughTestSynth : public ::testing::Test
{
protected:
    // The processor is prepared at 48000 Hz with blocks of 256 before the synth loads. The tests
    // check that the host returns to these values after rendering at 44100.
    void SetUp() override
    {
        processor.prepareToPlay (48000.0, 256);
        ASSERT_TRUE (loadTestSynthInto (processor.synthHost));
        folder = scratchFolder();
    }

    void TearDown() override { folder.deleteRecursively(); }

    QuaverlyAudioProcessor processor;
    juce::File folder;
};

TEST_F (RenderThroughTestSynth, WritesA24BitStereoWavOfTheLoopAndTailAndGivesTheSynthBack)
{
    processor.noteStore.addNote (noteAt (1.0, 2.0));
    processor.hostBpm.store (0.0); // no tempo known: 120
    // Playback is running before the render, so the test can show that the render leaves it
    // stopped.
    processor.togglePlayback (0.0);
    ASSERT_TRUE (processor.localPlaying.load());

    const auto file = folder.getChildFile ("out").getChildFile ("render.wav");
    // 16 beats at the 120 bpm default is 8 s plus the 2 s tail, which gives "10.0s" and 441000
    // frames at 44100 Hz.
    const auto outcome = renderProcessorAudio (processor, 16.0, file);
    ASSERT_TRUE (outcome.ok);
    EXPECT_FALSE (outcome.capped);
    EXPECT_EQ (outcome.durationText, "10.0s");
    EXPECT_EQ (outcome.sizeText, formatRenderSize (file.getSize()));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->lengthInSamples, 441000);
    // 24-bit stereo takes 3 bytes times 2 channels, 6 per frame: 441000 * 6 plus the 104 header
    // bytes.
    EXPECT_EQ (file.getSize(), wavHeaderBytes + 441000 * 6) << "header and 24-bit stereo frames, nothing else";

    // The note sounds from beat 1 to 3 (0.5 s to 1.5 s) on both channels.
    juce::AudioBuffer<float> audio (2, 441000);
    reader->read (&audio, 0, 441000, 0, true, true);
    for (int ch = 0; ch < 2; ++ch)
    {
        // The note starts at 0.5 s, sample 22050, and stops at 1.5 s, sample 66150. Each window
        // stays clear of the edges: silence up to 20000, sound from 24000 for 40000 samples, and
        // silence from 70000 on.
        EXPECT_LT (audio.getMagnitude (ch, 0, 20000), 1.0e-4f) << "silent before the note";
        EXPECT_GT (audio.getRMSLevel (ch, 24000, 40000), 0.02f) << "the note sounds";
        EXPECT_LT (audio.getMagnitude (ch, 70000, 300000), 1.0e-4f) << "silent after it";
    }

    // Playback stays stopped, the output switch is back, and the synth runs
    // live again at the host's rate and block size.
    EXPECT_FALSE (processor.localPlaying.load());
    EXPECT_TRUE (processor.outputEnabled.load());
    EXPECT_FALSE (processor.synthHost.isInExclusiveUse());
    auto* plugin = processor.synthHost.getPlugin();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getSampleRate(), 48000.0);
    EXPECT_EQ (plugin->getBlockSize(), 256);

    // One live processBlock must raise the plug-in's block count by exactly one, which shows the
    // live path reaches the synth again after the render.
    const int blocksBefore = synthRecord (processor.synthHost).blockCount;
    juce::AudioBuffer<float> live (2, 256);
    juce::MidiBuffer midi;
    processor.processBlock (live, midi);
    EXPECT_EQ (synthRecord (processor.synthHost).blockCount, blocksBefore + 1);
}

TEST_F (RenderThroughTestSynth, OutputSwitchOffStaysOffAndAFailedWriteStillRestores)
{
    processor.outputEnabled.store (false);
    // 4 beats at 120 bpm is 2 s plus the 2 s tail, so "4.0s". An output switch that was off before
    // the render stays off.
    const auto ok = renderProcessorAudio (processor, 4.0, folder.getChildFile ("a.wav"));
    EXPECT_TRUE (ok.ok);
    EXPECT_EQ (ok.durationText, "4.0s");
    EXPECT_FALSE (processor.outputEnabled.load());

    processor.outputEnabled.store (true);
    // A plain file where the output folder should be makes the write fail. The switch, the
    // exclusive use and the sample rate must still be restored.
    folder.getChildFile ("blocker").replaceWithText ("a file where the folder should be");
    const auto failed = renderProcessorAudio (processor, 4.0, folder.getChildFile ("blocker").getChildFile ("b.wav"));
    EXPECT_FALSE (failed.ok);
    EXPECT_TRUE (processor.outputEnabled.load());
    EXPECT_FALSE (processor.synthHost.isInExclusiveUse());
    EXPECT_EQ (processor.synthHost.getPlugin()->getSampleRate(), 48000.0);
}

TEST_F (RenderThroughTestSynth, AnEarlierRenderIsReplacedNotAppendedTo)
{
    const auto file = folder.getChildFile ("render.wav");
    ASSERT_TRUE (renderProcessorAudio (processor, 8.0, file).ok);
    ASSERT_TRUE (renderProcessorAudio (processor, 4.0, file).ok);
    // The second render is 4 s, 176400 frames; the file size matches that alone, so none of the
    // 8-beat render's data is left.
    EXPECT_EQ (file.getSize(), wavHeaderBytes + (juce::int64) ((4.0 * 0.5 + 2.0) * 44100.0) * 6);
}

// While the render holds the synth host, no live block runs the plug-in: not
// the stop request's block (which skips the output switch), nor a normal one.
TEST_F (RenderThroughTestSynth, LiveBlocksLeaveTheSynthAloneWhileItIsHandedOver)
{
    auto& host = processor.synthHost;
    const int blocksBefore = synthRecord (host).blockCount;

    // The test takes the host as a render would, before starting playback and asking it to stop.
    ASSERT_TRUE (host.beginExclusiveUse());
    processor.togglePlayback (0.0);
    processor.stopPlayback();
    ASSERT_TRUE (processor.stopRequested.load());

    juce::AudioBuffer<float> audio (2, 256);
    for (int i = 0; i < 3; ++i)
    {
        juce::MidiBuffer midi;
        audio.applyGain (0.0f);
        // Each block starts with one sample at 1.0, so a magnitude of zero shows that the output
        // was cleared rather than passed through.
        audio.setSample (0, 0, 1.0f);
        processor.processBlock (audio, midi);
        EXPECT_EQ (audio.getMagnitude (0, 256), 0.0f);
        EXPECT_TRUE (midi.isEmpty()) << "the synth's MIDI does not leak to the host's output";
    }

    EXPECT_EQ (synthRecord (host).blockCount, blocksBefore);

    // The holder itself may process.
    juce::MidiBuffer none;
    // processExclusive runs only while the host is held: true before endExclusiveUse and false
    // after. Its single run is the one extra block counted below.
    EXPECT_TRUE (host.processExclusive (audio, none));
    host.endExclusiveUse();
    EXPECT_FALSE (host.processExclusive (audio, none));
    EXPECT_EQ (synthRecord (host).blockCount, blocksBefore + 1);
}

TEST (RenderWithoutSynth, NothingIsRenderedAndNothingChanges)
{
    QuaverlyAudioProcessor processor;
    processor.togglePlayback (0.0);
    const auto folder = scratchFolder();
    // With no synth loaded, the render fails without creating the file and leaves the output
    // switch on. renderToWavFile with empty arguments also returns false.
    const auto outcome = renderProcessorAudio (processor, 16.0, folder.getChildFile ("x.wav"));
    EXPECT_FALSE (outcome.ok);
    EXPECT_FALSE (folder.getChildFile ("x.wav").exists());
    EXPECT_TRUE (processor.outputEnabled.load());
    EXPECT_FALSE (renderToWavFile (folder.getChildFile ("y.wav"), processor.synthHost, {}, {}));
    folder.deleteRecursively();
}

TEST (ExportResultWindow, DragAreaStartsOneDragOfTheFile)
{
    const auto folder = scratchFolder();
    const auto file = folder.getChildFile ("render.wav");
    file.replaceWithText ("x");
    AudioExportResultComp comp (file, "10.0s", "3.6 MB");
    // The result window has a fixed size of 380 by 170, and its info line joins duration, size and
    // format with "  |  ".
    EXPECT_EQ (comp.getWidth(), 380);
    EXPECT_EQ (comp.getHeight(), 170);
    EXPECT_EQ (comp.getInfoLine(), "10.0s  |  3.6 MB  |  24-bit 44.1kHz WAV");

    juce::StringArray dragged;
    comp.startDrag = [&] (const juce::File& f) { dragged.add (f.getFullPathName()); };

    struct Case { const char* what; juce::Point<float> down, at; int drags; };
    // A drag needs 5 pixels of movement, with the distance rounded so that 4.6 counts as 5. The
    // area ends at y 108 and excludes the left margin and the right edge. Each case sends two drag
    // events, and at most one drag may start.
    const Case cases[] = {
        { "5 pixels inside the box", { 100.0f, 60.0f }, { 105.0f, 60.0f }, 1 },
        { "4 pixels is not a drag", { 100.0f, 60.0f }, { 104.0f, 60.0f }, 0 },
        { "4.6 rounds to 5", { 100.0f, 60.0f }, { 104.6f, 60.0f }, 1 },
        { "below y 108, still in the drawn box", { 100.0f, 115.0f }, { 110.0f, 115.0f }, 0 },
        { "left of the area", { 5.0f, 60.0f }, { 11.0f, 60.0f }, 0 },
        { "right edge excluded", { 360.0f, 60.0f }, { 368.0f, 60.0f }, 0 },
    };

    for (const auto& c : cases)
    {
        dragged.clear();
        comp.mouseDrag (mouseEvent (comp, c.at, left, c.down, true));
        comp.mouseDrag (mouseEvent (comp, c.at + juce::Point<float> (0.0f, 1.0f), left, c.down, true));
        // The mouse-up ends the gesture, so dragging must be false again before the next case.
        comp.mouseUp (mouseEvent (comp, c.at, 0, c.down, true));
        EXPECT_EQ (dragged.size(), c.drags) << c.what;
        if (c.drags > 0)
        {
            EXPECT_EQ (dragged[0], file.getFullPathName());
        }
        EXPECT_FALSE (comp.dragging);
    }

    // A file that is gone starts nothing.
    file.deleteFile();
    dragged.clear();
    comp.mouseDrag (mouseEvent (comp, { 110.0f, 60.0f }, left, { 100.0f, 60.0f }, true));
    EXPECT_TRUE (dragged.isEmpty());
    folder.deleteRecursively();
}

TEST (ExportResultWindow, HoverLightsTheBox)
{
    AudioExportResultComp comp (juce::File(), "10.0s", "3.6 MB");
    // 190 is half of the window's 380-pixel width.
    const int cx = 190;

    auto check = [&] (bool hover)
    {
        const auto image = snapshot (comp);
        EXPECT_TRUE (colourNear (image.getPixelAt (5, 5), juce::Colour (0xff111827)));
        EXPECT_TRUE (colourNear (image.getPixelAt (5, 32), juce::Colour (0xff1e293b)));
        EXPECT_TRUE (colourNear (image.getPixelAt (30, 120), juce::Colour (hover ? 0xff0c2018 : 0xff0d1520)));
        EXPECT_TRUE (colourNear (image.getPixelAt (cx, 64), juce::Colour (hover ? 0xff22c55e : 0xff38bdf8)));
        EXPECT_TRUE (colourNear (image.getPixelAt (cx, 72), juce::Colour (hover ? 0xff22c55e : 0xff38bdf8)));
    };

    check (false);
    comp.mouseMove (mouseEvent (comp, { 100.0f, 60.0f }, 0));
    EXPECT_TRUE (comp.hovering);
    check (true);
    // y 110 is below the area's end at 108, so moving there clears hovering, while entering at 107
    // sets it again.
    comp.mouseMove (mouseEvent (comp, { 100.0f, 110.0f }, 0));
    EXPECT_FALSE (comp.hovering) << "the area ends at y 108";
    comp.mouseEnter (mouseEvent (comp, { 100.0f, 107.0f }, 0));
    EXPECT_TRUE (comp.hovering);
    comp.mouseExit (mouseEvent (comp, { 0.0f, 0.0f }, 0));
    EXPECT_FALSE (comp.hovering);
}

// The EXPORT menu's audio item, end to end in the window: the render, then the
// result window with the file, its texts and the two buttons.
TEST (ExportAudioItem, RendersAndShowsTheResultWindow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "alert windows need a display (the test command provides Xvfb)";

    // Returns the first AlertWindow among the current modal components, or nullptr when none is
    // open.
    auto modalAlert = []() -> juce::AlertWindow*
    {
        for (int i = 0; i < juce::ModalComponentManager::getInstance()->getNumModalComponents(); ++i)
            if (auto* w = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (i)))
                return w;
        return nullptr;
    };

    // Set one second before the test, so any render file written during the test has a later
    // modification time.
    const auto startTime = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (1.0);
    QuaverlyAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    {
        QuaverlyAudioProcessorEditor editor (processor);
        editor.stopTimer();

        // No synth: the information box, and nothing rendered.
        editor.exportFromMenu (3);
        runMessageLoop (50);
        auto* info = modalAlert();
        ASSERT_NE (info, nullptr);
        EXPECT_EQ (info->getName(), "Export Audio");
        EXPECT_EQ (info->getNumCustomComponents(), 0);
        EXPECT_FALSE (getRenderFile().exists() && getRenderFile().getLastModificationTime() > startTime);
        info->exitModalState (0);
        runMessageLoop (50);

        ASSERT_TRUE (loadTestSynthInto (processor.synthHost));
        EXPECT_TRUE (editor.getExportButton().canExportAudio());
        editor.exportFromMenu (3);
        runMessageLoop (50);
        auto* result = modalAlert();
        ASSERT_NE (result, nullptr);
        EXPECT_EQ (result->getName(), "Export Audio");
        // The result window has two buttons and exactly one custom component, the
        // AudioExportResultComp that holds the rendered file and its texts.
        EXPECT_EQ (result->getNumButtons(), 2);
        ASSERT_EQ (result->getNumCustomComponents(), 1);
        auto* content = dynamic_cast<AudioExportResultComp*> (result->getCustomComponent (0));
        ASSERT_NE (content, nullptr);
        EXPECT_EQ (content->file, getRenderFile());
        EXPECT_TRUE (content->file.existsAsFile());
        EXPECT_EQ (content->durationText, "10.0s");
        EXPECT_EQ (content->sizeText, formatRenderSize (content->file.getSize()));

        result->exitModalState (0); // Close
        runMessageLoop (50);
        EXPECT_EQ (modalAlert(), nullptr);
        EXPECT_TRUE (getRenderFile().existsAsFile()) << "the file stays for a host still reading a dragged copy";
    }
}
