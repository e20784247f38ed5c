#include "WindowRig.h"
#include "window/PluginEditor.h"

using namespace windowtest;

namespace
{
struct TimerRig
{
    TimerRig() { editor.stopTimer(); } // ticks only when the test says so

    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            editor.timerCallback();
    }

    // Puts notes into the recorded-note ring as the audio thread does: slot
    // first, then the write index.
    void record (int count, int firstPitch = 60)
    {
        for (int i = 0; i < count; ++i)
        {
            const int write = processor.recordWriteIndex.load();
            NoteData note;
            note.noteNumber = firstPitch + i % 24;
            note.startBeat = i * 0.5;
            note.lengthBeats = 0.25;
            processor.recordedNoteRing[(size_t) write] = note;
            processor.recordWriteIndex.store ((write + 1) % QuaverlyAudioProcessor::recordRingSize);
        }
    }

    QuaverlyAudioProcessor processor;
    QuaverlyAudioProcessorEditor editor { processor };
    PianoRollEditor& roll = editor.getPianoRoll();
};
} // namespace

TEST (EditorTimer, RecordedNotesArriveAsOneUndoStep)
{
    struct Case
    {
        int readIndex; // where the ring's reader stands: 250 makes the notes wrap round
        int notes;
    };

    for (const auto& c : { Case { 0, 20 }, Case { 250, 12 }, Case { 0, 1 } })
    {
        SCOPED_TRACE (juce::String (c.notes) + " notes from slot " + juce::String (c.readIndex));
        TimerRig rig;
        rig.processor.recordReadIndex = c.readIndex;
        rig.processor.recordWriteIndex = c.readIndex;
        rig.processor.noteStore.createNote (48, 0.0, 1.0); // an earlier note, not recorded

        // Nothing recorded: no undo step appears.
        rig.tick();
        EXPECT_FALSE (rig.processor.noteStore.canUndo());

        rig.record (c.notes);
        rig.tick();
        EXPECT_EQ (rig.processor.noteStore.getNotesCopy().size(), (size_t) c.notes + 1);
        EXPECT_EQ (rig.processor.recordReadIndex.load(), rig.processor.recordWriteIndex.load());

        // One undo takes all of them away, and nothing more.
        rig.processor.noteStore.undo();
        EXPECT_EQ (rig.processor.noteStore.getNotesCopy().size(), 1u);
        EXPECT_FALSE (rig.processor.noteStore.canUndo());

        rig.tick();
        EXPECT_FALSE (rig.processor.noteStore.canUndo());
        EXPECT_EQ (rig.processor.noteStore.getNotesCopy().size(), 1u);
    }
}

TEST (EditorTimer, RecordedNotesKeepWhatWasPlayed)
{
    TimerRig rig;
    rig.record (3, 64);
    EXPECT_EQ (rig.editor.moveRecordedNotesIntoStore(), 3);
    const auto notes = rig.processor.noteStore.getNotesCopy();
    ASSERT_EQ (notes.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (notes[(size_t) i].noteNumber, 64 + i);
        EXPECT_DOUBLE_EQ (notes[(size_t) i].startBeat, i * 0.5);
    }
    EXPECT_EQ (rig.editor.moveRecordedNotesIntoStore(), 0);
}

TEST (EditorTimer, PolyphonyWarningEvery180TicksAtFifteenVoices)
{
    TimerRig rig;
    // The countdown is shared by every window: let any earlier warning's run out.
    rig.processor.voiceEngine.activeVoiceCount = 14;
    rig.tick (181);
    EXPECT_NE (rig.roll.statusMessage.title, "Max polyphony reached (15 voices)");

    rig.processor.voiceEngine.activeVoiceCount = 15;
    rig.tick();
    EXPECT_EQ (rig.roll.statusMessage.title, "Max polyphony reached (15 voices)");
    EXPECT_EQ (rig.roll.statusMessage.detail, "Some notes may be cut off -- reduce overlapping notes at the playhead");
    EXPECT_TRUE (rig.roll.statusMessage.visible);

    rig.roll.statusMessage.title = {};
    rig.tick (179);
    EXPECT_TRUE (rig.roll.statusMessage.title.isEmpty());
    rig.tick();
    EXPECT_EQ (rig.roll.statusMessage.title, "Max polyphony reached (15 voices)");

    rig.processor.voiceEngine.activeVoiceCount = 0;
}

TEST (EditorTimer, PlayPositionFollowsTheHostThroughStartBarAndLoop)
{
    struct Case
    {
        double startAtBar, loopCount, loopEnd, hostPpq, shown;
    };

    const Case cases[] = {
        { 3.0, 1.0, 8.0, 10.0, 2.0 },   // start bar 3 begins at host beat 8
        { 1.0, 2.0, 8.0, 20.0, 4.0 },   // a repeating 8-beat loop wraps
        { 3.0, 2.0, 8.0, 5.0, -3.0 },   // before the start bar: negative, not wrapped
        { 1.0, 1.0, 8.0, 20.0, 20.0 },  // a single pass does not wrap
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hostPpq) + " from bar " + juce::String (c.startAtBar));
        TimerRig rig;
        rig.roll.settings.startAtBar = c.startAtBar;
        rig.roll.settings.loopCount = c.loopCount;
        rig.roll.settings.loopEndBeat = c.loopEnd;
        rig.roll.settings.loopEndManual = true;
        rig.processor.hostIsPlaying = true;
        rig.processor.hostPpq = c.hostPpq;
        rig.tick();
        EXPECT_DOUBLE_EQ (rig.roll.view.playPositionBeats.load(), c.shown);
        EXPECT_TRUE (rig.roll.view.isPlaying.load());
        EXPECT_TRUE (rig.editor.getPlayButton().playing);
        EXPECT_EQ (rig.processor.loopStartBar.load(), c.startAtBar);
        EXPECT_EQ (rig.processor.loopLengthBeats.load(), c.loopEnd);
    }
}

TEST (EditorTimer, LocalPlaybackShowsThePhraseBeatAndLightsPlay)
{
    TimerRig rig;
    rig.roll.settings.startAtBar = 3.0;
    rig.roll.view.playheadMarkerBeat = 6.0;
    rig.roll.settings.playbackMode = 1;
    rig.roll.settings.triggerNote = 62;
    rig.editor.togglePlaybackFromMarker();
    rig.processor.hostPpq = 40.0; // ignored while the host is stopped
    rig.tick();
    EXPECT_DOUBLE_EQ (rig.roll.view.playPositionBeats.load(), 6.0);
    EXPECT_TRUE (rig.editor.getPlayButton().playing);
    EXPECT_EQ (rig.processor.playbackMode.load(), 1);
    EXPECT_EQ (rig.processor.triggerNote.load(), 62);

    rig.editor.togglePlaybackFromMarker();
    rig.tick();
    EXPECT_FALSE (rig.editor.getPlayButton().playing);
    EXPECT_FALSE (rig.roll.view.isPlaying.load());
}

TEST (EditorTimer, FollowButtonMirrorsTheRoll)
{
    TimerRig rig;
    for (auto [rollMode, shown] : { std::pair { 2, 2 }, { 3, 3 }, { 1, 1 }, { 9, 0 }, { -1, 0 }, { 0, 0 } })
    {
        rig.roll.view.followMode = rollMode;
        rig.tick();
        EXPECT_EQ (rig.editor.getFollowButton().mode, shown) << "roll mode " << rollMode;
    }
}

TEST (EditorTimer, StatusBarShowsHoverHintsThenTheRollsHintAndFades)
{
    TimerRig rig;
    auto& bar = rig.editor.getStatusBar();

    // The roll's hint, with its tool icon.
    rig.roll.currentTool = 3;
    rig.tick();
    EXPECT_EQ (bar.shownText, "Drag: Slice  |  Shift: Snap  |  Alt: Free");
    EXPECT_TRUE (bar.shownIcon == rig.roll.images.razorIcon);
    EXPECT_FLOAT_EQ (bar.alpha, 1.0f);

    // A top-bar control's hint wins, with no icon.
    QuaverlyAudioProcessorEditor::HL hover (rig.editor, "Play/Pause - toggle local playback from the playhead marker");
    hover.mouseEnter (mouseEvent (rig.editor.getPlayButton(), {}, 0));
    rig.tick();
    EXPECT_EQ (bar.shownText, "Play/Pause - toggle local playback from the playhead marker");
    EXPECT_FALSE (bar.shownIcon.isValid());
    hover.mouseExit (mouseEvent (rig.editor.getPlayButton(), {}, 0));
    EXPECT_TRUE (rig.editor.getHoverHint().isEmpty());

    // In the synth view the bar only fades: 0.06 a tick, the texts cleared at 0.
    rig.editor.setView (1);
    rig.tick();
    EXPECT_NEAR (bar.alpha, 0.94f, 1.0e-5f);
    EXPECT_TRUE (bar.targetText.isEmpty());
    EXPECT_FALSE (bar.shownText.isEmpty());
    rig.tick (16);
    EXPECT_FLOAT_EQ (bar.alpha, 0.0f);
    EXPECT_TRUE (bar.shownText.isEmpty());

    // Hover hints show in the synth view too; the same text again fades in at 0.1 a tick.
    hover.mouseEnter (mouseEvent (rig.editor.getPlayButton(), {}, 0));
    rig.tick();
    EXPECT_FLOAT_EQ (bar.alpha, 1.0f);
    bar.alpha = 0.5f;
    rig.tick();
    EXPECT_NEAR (bar.alpha, 0.6f, 1.0e-5f);
    rig.tick (10);
    EXPECT_FLOAT_EQ (bar.alpha, 1.0f);
    hover.mouseExit (mouseEvent (rig.editor.getPlayButton(), {}, 0));
    rig.editor.setView (0);
}

TEST (EditorTimer, StatusBarSitsAboveTheLanesPanel)
{
    TimerRig rig;
    for (auto [size, lanesOpen, expected] :
         { std::tuple { juce::Point<int> (1000, 650), false, juce::Rectangle<int> (76, 595, 480, 22) },
           std::tuple { juce::Point<int> (1000, 650), true, juce::Rectangle<int> (76, 475, 480, 22) },
           std::tuple { juce::Point<int> (600, 400), false, juce::Rectangle<int> (76, 345, 480, 22) } })
    {
        rig.editor.setSize (size.x, size.y);
        rig.roll.view.lanesVisible = lanesOpen;
        rig.tick();
        // Its width follows the text, and a long text in a narrow room grows it upwards.
        const auto bar = rig.editor.getStatusBar().getBounds();
        EXPECT_EQ (bar.getX(), expected.getX()) << size.toString() << (lanesOpen ? " lanes" : "");
        EXPECT_EQ (bar.getBottom(), expected.getBottom()) << size.toString() << (lanesOpen ? " lanes" : "");
        EXPECT_EQ (bar.getHeight() == 22, size.x >= 1000) << size.toString() << (lanesOpen ? " lanes" : "");
    }

    // In the synth view it stays off the mapping strip, and it never takes a click.
    rig.editor.setSize (1000, 650);
    rig.editor.setView (1);
    rig.tick();
    EXPECT_FALSE (rig.editor.getStatusBar().getBounds().intersects (rig.editor.getParamMappingStrip().getBounds()));
    bool takesClicks = true, childrenTake = true;
    rig.editor.getStatusBar().getInterceptsMouseClicks (takesClicks, childrenTake);
    EXPECT_FALSE (takesClicks);
    EXPECT_FALSE (childrenTake);
    rig.editor.setView (0);
}

TEST (EditorTimer, AdoptingASynthRefreshesTheMappingStrip)
{
    TimerRig rig;
    auto& host = rig.processor.synthHost;
    auto& box = rig.editor.getParamMappingStrip().paramBox;

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        // A mapping that arrives without the strip's doing (a restored project).
        const juce::String name = round == 0 ? "Cutoff" : "Resonance";
        rig.processor.assignMapping (0, 3, name);
        EXPECT_NE (box.getItemText (0), name);

        ASSERT_TRUE (loadTestSynth (host));
        rig.tick();
        EXPECT_EQ (box.getItemText (0), name);
        EXPECT_EQ (box.getText(), name); // slot 1 is selected: the box shows its new name

        host.unloadPlugin();
        rig.tick();
    }
}
