// Telling the host that the project changed. Notes, curves, lanes, settings
// and the hosted synth are not parameters, so without this notice a host does
// not know that a save would hold anything new, and lets the user close
// without saving.
#include "plugin/PluginProcessor.h"

#include "core/ThemeManager.h"

#include <utility>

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
    snapshot.themeChoices = ThemeManager::get().getChoiceCount();
    snapshot.mappingEdits = mappingEdits.load();
    snapshot.synthChanges = synthHost.getChangeCount();
    snapshot.settings = comparedSettings (currentSettings());
    return snapshot;
}

SavedSettings QuaverlyAudioProcessor::comparedSettings (SavedSettings settings)
{
    // The window's size is the view's, and hosts size the window themselves.
    settings.editorW = settings.editorH = 0;
    return settings;
}

bool QuaverlyAudioProcessor::sameProject (const ProjectSnapshot& a, const ProjectSnapshot& b)
{
    return a.settings == b.settings
        && a.themeChoices == b.themeChoices
        && a.mappingEdits == b.mappingEdits
        && a.synthChanges == b.synthChanges
        && (a.noteEdits == b.noteEdits || savesSameNotes (*a.notes, *b.notes));
}

void QuaverlyAudioProcessor::noteHostSave (ProjectSnapshot held, int loadsBefore, bool loadRunning)
{
    const bool duringLoad = loadRunning || stateLoadsRunning.load() > 0 || stateLoadCount.load() != loadsBefore;
    std::optional<HostSave> replaced;

    {
        const std::lock_guard<std::mutex> lock (hostSaveLock);
        replaced = std::exchange (newHostSave, HostSave { std::move (held), loadsBefore, duringLoad });
    }
    // A save the tick never took up goes here, outside the lock.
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
    const bool previewing = ! opened && isPreviewingNotes != nullptr && isPreviewingNotes();

    if (previewing)
        now.noteEdits = reported.noteEdits;

    // Read only once edited; compared, so an edit that put back what was
    // there, or changed only what is not saved, is no change.
    now.notes = now.noteEdits != reported.noteEdits ? noteStore.getNotesShared() : reported.notes;

    if (stateLoadsRunning.load() > 0 || stateLoadCount.load() != loads)
        return;

    // The host's newest save: what it holds is what the host believes it has,
    // which is not always what it was told of (a save during a preview, or a
    // change put back since).
    std::optional<HostSave> save;
    {
        const std::lock_guard<std::mutex> lock (hostSaveLock);
        save = std::exchange (newHostSave, std::nullopt);
    }

    if (save.has_value() && save->loadsBefore == loads && ! save->duringLoad)
        unreportedSave = std::move (save->held);
    else if (opened)
        unreportedSave.reset();

    const bool changed = ! opened && ! sameProject (now, reported);
    bool unlikeSave = false;

    if (unreportedSave.has_value() && ! previewing)
    {
        unlikeSave = ! sameProject (now, *unreportedSave);
        // Alike, the save is the project as it stands, which `reported` now
        // holds too; unlike, the host is told below.
        unreportedSave.reset();
    }

    reported = std::move (now);
    reportedLoads = loads;

    if (changed || unlikeSave)
    {
        unreportedSave.reset();
        updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
    }
}
