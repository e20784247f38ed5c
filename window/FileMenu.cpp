// What the top-bar buttons do: the File menu, the synth tab's unload menu,
// local playback, the record arm, the follow cycle and the export callbacks.
#include "window/PluginEditor.h"

namespace
{
// Shows a menu anchored to a button; the result reaches the window only while
// it still exists.
void showMenuFor (juce::PopupMenu menu, juce::Component& target, QuaverlyAudioProcessorEditor& editor,
                  void (QuaverlyAudioProcessorEditor::*handler) (int))
{
    juce::Component::SafePointer<QuaverlyAudioProcessorEditor> safeEditor (&editor);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target), [safeEditor, handler] (int itemId)
    {
        if (safeEditor != nullptr)
            (safeEditor.getComponent()->*handler) (itemId);
    });
}
} // namespace

juce::PopupMenu QuaverlyAudioProcessorEditor::createFileMenu()
{
    auto& store = audioProcessor.noteStore;

    juce::PopupMenu menu;
    menu.addItem (4, "Undo        Ctrl+Z", store.canUndo());
    menu.addItem (5, "Redo        Ctrl+Y", store.canRedo());
    menu.addSeparator();
    menu.addItem (1, "Import MIDI / MPE...");
    menu.addItem (13, "Merge MIDI / MPE...");
    menu.addSeparator();
    menu.addItem (7, "Import Audio...");
    menu.addItem (8, "Clear Scan", audioProcessor.audioScan.hasScanData());
    menu.addSeparator();
    menu.addItem (10, "Import Image...");
    menu.addItem (11, "Clear Image", pianoRoll.imageOverlay.hasImage);
    menu.addSeparator();
    menu.addItem (9, pianoRoll.view.showGridLines ? "Hide Grid Lines" : "Show Grid Lines");
    menu.addItem (6, "Design...");
    return menu;
}

void QuaverlyAudioProcessorEditor::showFileMenu()
{
    showMenuFor (createFileMenu(), fileButton, *this, &QuaverlyAudioProcessorEditor::fileMenuResult);
}

void QuaverlyAudioProcessorEditor::fileMenuResult (int itemId)
{
    auto& store = audioProcessor.noteStore;

    switch (itemId)
    {
        case 1:
            chooseImportFile();
            return; // the chooser window has the keys now
        case 13:
            chooseMergeFile();
            return; // the chooser window has the keys now
        case 4:
            // A stale result (the history changed while the menu was open)
            // finds nothing to undo and changes nothing.
            if (store.canUndo())
            {
                store.undo();
                pianoRoll.forgetVanishedSelection();
                pianoRoll.repaint();
            }
            break;
        case 5:
            if (store.canRedo())
            {
                store.redo();
                pianoRoll.forgetVanishedSelection();
                pianoRoll.repaint();
            }
            break;
        case 6:
            pianoRoll.openDesignPanel();
            break;
        case 9:
            pianoRoll.view.showGridLines = ! pianoRoll.view.showGridLines;
            pianoRoll.repaint();
            break;
        case 7:
            chooseScanAudioFile();
            return; // the chooser window has the keys now
        case 8:
            pianoRoll.askToClearScan();
            break;
        case 10:
            chooseOverlayImageFile();
            return; // the chooser window has the keys now
        case 11:
            pianoRoll.askToClearImage();
            break;
        default:
            break;
    }

    // Chosen or dismissed, the menu leaves the keys with the roll; only the
    // file choosers above keep them for their own windows.
    giveKeysToRoll();
}

void QuaverlyAudioProcessorEditor::giveKeysToRoll()
{
    if (currentView == 0)
        pianoRoll.takeKeyboardBack();
}

void QuaverlyAudioProcessorEditor::showUnloadSynthMenu()
{
    // Also for a synth the project names but that is missing here.
    const auto name = hostedSynthName();

    if (name.isEmpty())
        return;

    juce::PopupMenu menu;
    menu.addSectionHeader (name);
    menu.addSeparator();
    menu.addItem (1, "Unload Synth");
    showMenuFor (menu, synthTabButton, *this, &QuaverlyAudioProcessorEditor::unloadSynthMenuResult);
}

void QuaverlyAudioProcessorEditor::unloadSynthMenuResult (int itemId)
{
    if (itemId != 1)
    {
        giveKeysToRoll();
        return;
    }

    hostedEditor.clearEditor(); // the editor goes before its plug-in
    audioProcessor.synthHost.unloadPlugin();
    setView (0);
    synthTabButton.setText ("Synth");
    repaint();
}

void QuaverlyAudioProcessorEditor::togglePlaybackFromMarker()
{
    togglePlaybackAt (pianoRoll.view.playheadMarkerBeat);
}

void QuaverlyAudioProcessorEditor::togglePlaybackAt (double beat)
{
    audioProcessor.togglePlayback (beat);
}

void QuaverlyAudioProcessorEditor::toggleRecordArm()
{
    const bool armed = ! audioProcessor.recordArmed.load();
    audioProcessor.recordArmed.store (armed);
    recordButton.armed = armed;
    recordButton.repaint();
}

void QuaverlyAudioProcessorEditor::cycleFollowMode()
{
    if (pianoRoll.view.followMode != 0)
    {
        pianoRoll.view.followMode = 0;
        pianoRoll.view.followedNoteId = -1;
    }
    else
    {
        pianoRoll.view.followMode = 1;
    }

    followButton.mode = FollowButton::modeFor (pianoRoll.view.followMode);
    followButton.repaint();
}

juce::File QuaverlyAudioProcessorEditor::getDragFile()
{
    return pianoRoll.exportMidiToTempFile();
}

void QuaverlyAudioProcessorEditor::exportFromMenu (int itemId)
{
    if (itemId == 1)
        exportMidi();
    else if (itemId == 2)
        exportMpe();
    else if (itemId == 3)
        exportAudioFile();
}

bool QuaverlyAudioProcessorEditor::canExportAudio()
{
    return audioProcessor.synthHost.getPlugin() != nullptr;
}
