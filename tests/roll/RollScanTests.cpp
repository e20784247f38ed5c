// Starting a scan from the window's chooser and from a drop on the roll.
#include "tests/scan/ScanFixtures.h"
#include "scan/AudioScan.h"
#include "window/PluginEditor.h"
#include "roll/RollScan.h"

#include <gtest/gtest.h>

// The message starts with a fixed explanation and ends with the bare file name, so the folder path
// never appears.
TEST (ScanActions, ConfirmationNamesTheFileWithoutItsFolder)
{
    const auto message = scanactions::confirmationMessage (juce::File ("/tmp/some folder/take 3.flac"));
    EXPECT_TRUE (message.startsWith ("This will analyze the audio file and visually map its frequencies onto the piano roll as a spectrogram overlay.\n\n"));
    EXPECT_TRUE (message.endsWith ("\n\nFile: take 3.flac"));
    EXPECT_FALSE (message.contains ("some folder"));
}

// A positive host tempo such as 97.5 is used as given; zero, negative and NaN tempos all fall back
// to 120.
TEST (ScanActions, TempoIsTheHostsOrOneTwenty)
{
    struct Case { double host, bpm; };
    const Case cases[] = { { 97.5, 97.5 }, { 0.0, 120.0 }, { -3.0, 120.0 }, { std::nan (""), 120.0 } };

    for (const auto& c : cases)
        EXPECT_EQ (scanactions::scanBpm (c.host), c.bpm) << c.host;
}

TEST (ScanActions, ScanAnswerStartsTheAnalysisAndTheRollsTimer)
{
    juce::TemporaryFile wav (".wav");
    // Writes 6000 mono samples of a 440 Hz sine at 44.1 kHz, enough to give the scan something to
    // analyse.
    ASSERT_TRUE (scantest::writeWav (wav.getFile(), 44100.0, 1, 6000, [] (int, int i) { return scantest::sineAt (440.0, 44100.0, i); }));

    QuaverlyAudioProcessor processor;
    QuaverlyAudioProcessorEditor editor (processor);
    // Stops the editor's own timer, so only the roll's timer is under test.
    editor.stopTimer();
    auto& roll = editor.getPianoRoll();
    // The roll and the processor share one scan object, so what the editor starts shows in both.
    ASSERT_EQ (roll.audioScan, &processor.audioScan);

    // "Cancel" does nothing.
    editor.startScanFromDialog (0, wav.getFile(), 100.0);
    EXPECT_FALSE (processor.audioScan.analysing.load());
    EXPECT_FALSE (roll.isTimerRunning());

    // Answer 1 starts the scan at the given 100 bpm and starts the roll's timer with a 100 ms
    // interval.
    editor.startScanFromDialog (1, wav.getFile(), 100.0);
    EXPECT_TRUE (roll.isTimerRunning());
    EXPECT_EQ (roll.getTimerInterval(), 100);
    // Blocks until the background analysis has finished, before its results are checked.
    processor.audioScan.waitForWorker();
    EXPECT_TRUE (processor.audioScan.hasScanData());
    EXPECT_EQ (processor.audioScan.bpm.load(), 100.0);
    EXPECT_EQ (processor.audioScan.offsetBeats.load(), 0.0);

    // The roll's timer stops itself once the scan is done.
    roll.timerCallback();
    EXPECT_FALSE (roll.isTimerRunning());

    // A file that is not there shows no confirmation and starts nothing.
    processor.audioScan.clearScan();
    // Neither a missing path nor an empty file opens a modal dialog.
    editor.showScanAudioDialog (juce::File ("/nonexistent/quaverly/take.wav"));
    editor.showScanAudioDialog (juce::File());
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_FALSE (processor.audioScan.analysing.load());
}

TEST (ScanActions, DropAnswerNeedsTheRollStillThere)
{
    juce::TemporaryFile wav (".wav");
    ASSERT_TRUE (scantest::writeWav (wav.getFile(), 44100.0, 1, 6000, [] (int, int i) { return scantest::sineAt (440.0, 44100.0, i); }));

    AudioScan scan;
    auto roll = std::make_unique<PianoRollEditor> (nullptr);
    roll->audioScan = &scan;
    juce::Component::SafePointer<PianoRollEditor> safeRoll (roll.get());

    // Answer 0 starts nothing, even with the roll alive.
    scanactions::startScanFromDrop (0, safeRoll, wav.getFile(), 120.0);
    EXPECT_FALSE (scan.analysing.load());

    // Once the roll is destroyed, the safe pointer reads null, and answer 1 starts no analysis and
    // produces no data.
    roll.reset();
    scanactions::startScanFromDrop (1, safeRoll, wav.getFile(), 120.0);
    EXPECT_FALSE (scan.analysing.load());
    scan.waitForWorker();
    EXPECT_FALSE (scan.hasScanData());

    roll = std::make_unique<PianoRollEditor> (nullptr);
    roll->audioScan = &scan;
    scanactions::startScanFromDrop (1, juce::Component::SafePointer<PianoRollEditor> (roll.get()), wav.getFile(), 90.0);
    scan.waitForWorker();
    EXPECT_TRUE (scan.hasScanData());
    EXPECT_EQ (scan.bpm.load(), 90.0);
    // Stops the roll's timer before the roll is destroyed.
    roll->stopTimer();
}
