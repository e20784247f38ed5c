#include "roll/RollScan.h"

#include "window/PluginEditor.h"

namespace
{
using Editor = QuaverlyAudioProcessorEditor;

// A chooser for one file to open, starting in a folder when the system has it.
// The window holds it (a new one replaces one still open) and closes it when it
// goes, so a result can only reach a window that still exists.
void launchOpenChooser (std::unique_ptr<juce::FileChooser>& holder, Editor& editor, const juce::String& title,
                        juce::File::SpecialLocationType start, const juce::String& patterns,
                        void (Editor::*handler) (const juce::File&))
{
    const auto folder = juce::File::getSpecialLocation (start);
    holder = std::make_unique<juce::FileChooser> (title, folder.isDirectory() ? folder : juce::File(), patterns);
    juce::Component::SafePointer<Editor> safeEditor (&editor);

    holder->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                         [safeEditor, handler] (const juce::FileChooser& fc)
                         {
                             if (auto* e = safeEditor.getComponent())
                                 (e->*handler) (fc.getResult());
                         });
}
} // namespace

void QuaverlyAudioProcessorEditor::chooseScanAudioFile()
{
    launchOpenChooser (overlayChooser, *this, "Import Audio for Scan", juce::File::userMusicDirectory,
                       "*.wav;*.mp3;*.ogg;*.flac;*.aiff;*.aif", &Editor::showScanAudioDialog);
}

void QuaverlyAudioProcessorEditor::chooseOverlayImageFile()
{
    launchOpenChooser (overlayChooser, *this, "Import Image for Overlay", juce::File::userDesktopDirectory,
                       "*.png;*.jpg;*.jpeg;*.bmp;*.gif", &Editor::loadOverlayImage);
}

void QuaverlyAudioProcessorEditor::showScanAudioDialog (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return;

    const double bpm = scanactions::scanBpm (audioProcessor.hostBpm.load());
    juce::Component::SafePointer<QuaverlyAudioProcessorEditor> safeThis (this);

    scanactions::showConfirmation (this, file, [safeThis, file, bpm] (int result)
    {
        if (safeThis != nullptr)
            safeThis->startScanFromDialog (result, file, bpm);
    });
}

void QuaverlyAudioProcessorEditor::startScanFromDialog (int result, const juce::File& file, double bpm)
{
    if (result == 1)
        scanactions::startScanInRoll (pianoRoll, file, bpm);
}
