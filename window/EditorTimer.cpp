// The window's 16 ms tick: the one place it polls the processor, the roll and
// other threads, in a fixed order.
#include "window/PluginEditor.h"
#include "net/UpdateCheck.h"

void QuaverlyAudioProcessorEditor::timerCallback()
{
    if (! updateBanner.isVisible() && UpdateState::get().isUpdateAvailable())
    {
        updateBanner.setVisible (true);
        resized();
    }

    if (getWidth() > 0 && getHeight() > 0)
        repaint (0, 0, getWidth(), juce::jmin (getHeight(), 40));

    pianoRoll.updateStatusFade();
    warnAtFullPolyphony();
    pianoRoll.checkHoldTimeout();

    const int followMode = FollowButton::modeFor (pianoRoll.view.followMode);

    if (followButton.mode != followMode)
    {
        followButton.mode = followMode;
        followButton.repaint();
    }

    updateStatusTexts();
    fadeStatusBar();

    placeStatusBar();

    adoptNewlyLoadedSynth();
    refreshSynthTab();
    pushPlaybackState();

    // A phrase from the companion link replaces the notes as one undo step.
    if (audioProcessor.adoptCompanionNotes())
    {
        pianoRoll.refreshNotesFromStore();
        pianoRoll.repaint();
    }

    if (moveRecordedNotesIntoStore() > 0)
        pianoRoll.repaint();
}

void QuaverlyAudioProcessorEditor::warnAtFullPolyphony()
{
    // Shared by every window, so two open windows do not repeat the warning.
    static int polyphonyWarningCountdown = 0;

    const int activeVoices = audioProcessor.voiceEngine.activeVoiceCount.load();

    if (polyphonyWarningCountdown > 0)
        --polyphonyWarningCountdown;

    if (activeVoices >= 15 && polyphonyWarningCountdown == 0)
    {
        pianoRoll.showPolyphonyWarning();
        polyphonyWarningCountdown = 180;
    }
}

void QuaverlyAudioProcessorEditor::updateStatusTexts()
{
    if (hoverHint.isNotEmpty())
    {
        statusBar.setTexts ({}, hoverHint, {});
    }
    else if (currentView == 1)
    {
        // Only the targets: what is shown stays and fades out.
        statusBar.targetTitle = {};
        statusBar.targetText = {};
        statusBar.targetIcon = {};
    }
    else
    {
        juce::String text;
        const auto* icon = pianoRoll.getStatusHint (text);
        statusBar.setTexts ({}, text, icon != nullptr ? *icon : juce::Image());
    }
}

void QuaverlyAudioProcessorEditor::placeStatusBar()
{
    // Over the roll, in the room its panels leave; in the synth view, above
    // the mapping strip.
    juce::Rectangle<int> room;

    if (currentView == 1)
    {
        const auto strip = paramMappingStrip.getBounds();
        room = { strip.getX() + 8, strip.getY() - 65, juce::jmax (0, strip.getWidth() - 16), 61 };
    }
    else
    {
        // Empty while a dialog or panel covers where the bar starts: it hides.
        room = pianoRoll.getHintRoom().toNearestInt() + pianoRoll.getPosition();
    }

    statusBar.setVisible (! room.isEmpty());
    statusBar.setBounds (statusBar.boundsWithin (room));
}

void QuaverlyAudioProcessorEditor::fadeStatusBar()
{
    if (statusBar.targetText.isNotEmpty())
    {
        if (statusBar.alpha < 1.0f)
        {
            statusBar.alpha = juce::jmin (1.0f, statusBar.alpha + 0.1f);
            statusBar.repaint();
        }
    }
    else if (statusBar.alpha > 0.0f)
    {
        statusBar.alpha -= 0.06f;

        if (statusBar.alpha <= 0.0f)
        {
            statusBar.alpha = 0.0f;
            statusBar.shownTitle = {};
            statusBar.shownText = {};
        }

        statusBar.repaint();
    }
}

void QuaverlyAudioProcessorEditor::adoptNewlyLoadedSynth()
{
    // A load count rather than a loaded flag: a synth replaced by another
    // between two ticks (a project load) is adopted too.
    auto& host = audioProcessor.synthHost;
    const int count = host.getLoadCount();

    if (host.isPluginLoaded() && count != adoptedLoadCount)
    {
        adoptedLoadCount = count;
        synthTabButton.setText (host.getPluginDescription().name);
        // The slots may name the new synth's parameters (a project load).
        paramMappingStrip.refreshItems();
        adoptHostedEditor();
    }
}

void QuaverlyAudioProcessorEditor::refreshSynthTab()
{
    if (currentView != 0)
        return;

    if (const auto text = synthTabText(); synthTabButton.getText() != text)
        synthTabButton.setText (text);
}

void QuaverlyAudioProcessorEditor::pushPlaybackState()
{
    const bool hostPlaying = audioProcessor.hostIsPlaying.load();
    const bool playing = hostPlaying || audioProcessor.localPlaying.load();
    adoptLoadedRollSettings();

    audioProcessor.loopStartBar.store (pianoRoll.settings.startAtBar);
    audioProcessor.loopCount.store (pianoRoll.settings.loopCount);
    audioProcessor.loopLengthBeats.store (pianoRoll.getLoopLengthBeats());
    audioProcessor.playbackMode.store (pianoRoll.settings.playbackMode);
    audioProcessor.triggerNote.store (pianoRoll.settings.triggerNote);

    // The host's position goes through the start bar and loop just stored, as
    // the audio callback maps it; local playback already counts phrase beats.
    const double position = hostPlaying ? audioProcessor.hostToPhraseBeat (audioProcessor.hostPpq.load())
                                        : audioProcessor.playheadBeat.load();
    pianoRoll.view.playPositionBeats.store (position);
    pianoRoll.view.isPlaying.store (playing);

    if (playButton.playing != playing)
    {
        playButton.playing = playing;
        playButton.repaint();
    }

    if (playing && currentView == 0)
        pianoRoll.repaint();
}

int QuaverlyAudioProcessorEditor::moveRecordedNotesIntoStore()
{
    int moved = 0;
    NoteData note;
    NoteStore::Batch batch (audioProcessor.noteStore);

    while (audioProcessor.popRecordedNote (note))
    {
        // One snapshot before the first note: everything recorded since the
        // last tick is one undo step, and an empty ring leaves the history alone.
        if (moved == 0)
            audioProcessor.noteStore.pushUndoSnapshot();

        audioProcessor.noteStore.addNote (note);
        ++moved;
    }

    return moved;
}
