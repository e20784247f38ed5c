// Telling the host that the project changed. Notes, curves, lanes, settings
// and the hosted synth are not parameters, so without this notice a host does
// not know that a save would hold anything new, and lets the user close
// without saving.
#include "plugin/PluginProcessor.h"

#include "core/ThemeManager.h"

void QuaverlyAudioProcessor::ChangeTicker::stop()
{
    stopTimer();

    // A tick already under way on the message thread ends before the
    // processor goes; none starts after this.
    const std::lock_guard<std::mutex> lock (tickLock);
    processor = nullptr;
}

void QuaverlyAudioProcessor::ChangeTicker::timerCallback()
{
    const std::lock_guard<std::mutex> lock (tickLock);

    if (processor != nullptr)
        processor->reportProjectChanges();
}

QuaverlyAudioProcessor::ProjectSnapshot QuaverlyAudioProcessor::takeProjectSnapshot() const
{
    ProjectSnapshot snapshot;
    snapshot.noteEdits = noteStore.getEditCount();
    snapshot.settings = currentSettings();
    // The window's size is the view's, and hosts size the window themselves.
    snapshot.settings.editorW = snapshot.settings.editorH = 0;
    snapshot.themeChoices = ThemeManager::get().getChoiceCount();
    snapshot.mappingEdits = mappingEdits.load();
    snapshot.synthChanges = synthHost.getChangeCount();
    return snapshot;
}

bool QuaverlyAudioProcessor::sameProject (const ProjectSnapshot& now) const
{
    return now.settings == reported.settings
        && now.themeChoices == reported.themeChoices
        && now.mappingEdits == reported.mappingEdits
        && now.synthChanges == reported.synthChanges
        && (now.noteEdits == reported.noteEdits || savesSameNotes (*now.notes, *reported.notes));
}

void QuaverlyAudioProcessor::reportProjectChanges()
{
    // A state load under way or done since the last look is the project as
    // the host opened it: taken as it stands, never reported.
    const int loads = stateLoadCount.load();

    if (stateLoadsRunning.load() > 0)
        return;

    auto now = takeProjectSnapshot();
    const bool opened = loads != reportedLoads;

    // A tool's preview is looked at once its dialog closes: Cancel puts back
    // what was there, Apply is the change.
    if (! opened && isPreviewingNotes != nullptr && isPreviewingNotes())
        now.noteEdits = reported.noteEdits;

    // Read only once edited; compared, so an edit that put back what was
    // there, or changed only what is not saved, is no change.
    now.notes = now.noteEdits != reported.noteEdits ? noteStore.getNotesShared() : reported.notes;

    if (stateLoadsRunning.load() > 0 || stateLoadCount.load() != loads)
        return;

    const bool changed = ! opened && ! sameProject (now);
    reported = std::move (now);
    reportedLoads = loads;

    if (changed)
        updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}
