#include "window/PluginEditor.h"

#include "core/AppFolders.h"
#include "files/NoteFiles.h"
#include "window/OfflineRender.h"

// Note-file actions of the window and the roll: choosers hand their result to
// the handlers below through a SafePointer, so a window closed while a chooser
// is open is never touched.
namespace
{
using Editor = QuaverlyAudioProcessorEditor;
using EditorHandler = void (Editor::*) (const juce::File&);

void launchChooser (std::unique_ptr<juce::FileChooser>& holder, Editor& editor, const juce::String& title,
                    const juce::String& patterns, bool save, EditorHandler handler)
{
    holder = std::make_unique<juce::FileChooser> (title, juce::File(), patterns);
    const int flags = (save ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode)
                      | juce::FileBrowserComponent::canSelectFiles;

    juce::Component::SafePointer<Editor> safeEditor (&editor);
    holder->launchAsync (flags, [safeEditor, handler] (const juce::FileChooser& chooser)
    {
        if (auto* e = safeEditor.getComponent())
            (e->*handler) (chooser.getResult());
    });
}

// A save chooser's result gets its expected extension, any other replaced.
juce::File withForcedExtension (const juce::File& file, const char* extension)
{
    return fileHasExtension (file, { extension }) ? file : file.withFileExtension (extension);
}

void showWriteFailure (const juce::String& title, const juce::File& target)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title,
                                            "Could not write: " + target.getFullPathName()
                                                + "\n\nAny earlier file of that name is unchanged.");
}

bool writeBytes (const juce::File& target, const juce::MemoryBlock& bytes)
{
    return AppFolders::writeFileThroughTemporary (target, [&bytes] (juce::OutputStream& out)
    {
        return out.write (bytes.getData(), bytes.getSize());
    });
}

void bringNotesIn (const juce::File& file, PianoRollEditor& roll, bool replaceAll)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return;

    // The whole file is read before anything changes: a file without notes
    // leaves the notes and the history as they were.
    const auto notes = loadNotesFromFile (file);

    if (notes.empty())
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, replaceAll ? "Import" : "Merge",
                                                "No notes found in: " + file.getFileName());
        return;
    }

    roll.putNotesFromFile (notes, replaceAll);
}
} // namespace

void QuaverlyAudioProcessorEditor::chooseImportFile()
{
    launchChooser (openChooser, *this, "Import MIDI / MPE File", "*.mid;*.midi;*.mpe", false,
                   &Editor::importNotesFromFile);
}

void QuaverlyAudioProcessorEditor::chooseMergeFile()
{
    launchChooser (openChooser, *this, "Merge MIDI / MPE File", "*.mid;*.midi;*.mpe", false,
                   &Editor::mergeNotesFromFile);
}

void QuaverlyAudioProcessorEditor::exportMidi()
{
    launchChooser (saveChooser, *this, "Export MIDI File", "*.mid", true, &Editor::writeMidiFile);
}

void QuaverlyAudioProcessorEditor::exportMpe()
{
    launchChooser (saveChooser, *this, "Export MPE File", "*.mpe", true, &Editor::writeMpeFile);
}

void QuaverlyAudioProcessorEditor::showExportResult (int buttonValue)
{
    if (buttonValue == 1)
        launchChooser (saveChooser, *this, "Save Audio As", "*.wav", true, &Editor::saveRenderedAudio);
}

void QuaverlyAudioProcessorEditor::saveRenderedAudio (const juce::File& chosen)
{
    // Silent either way: the rendered file itself stays as it is.
    copyRenderedAudio (getRenderFile(), chosen);
}

void QuaverlyAudioProcessorEditor::importNotesFromFile (const juce::File& file)
{
    bringNotesIn (file, pianoRoll, true);
}

void QuaverlyAudioProcessorEditor::mergeNotesFromFile (const juce::File& file)
{
    bringNotesIn (file, pianoRoll, false);
}

void QuaverlyAudioProcessorEditor::loadOverlayImage (const juce::File& file)
{
    pianoRoll.placeOverlayImage (file);
}

void QuaverlyAudioProcessorEditor::writeMpeFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return;

    const auto target = withForcedExtension (file, ".mpe");
    const auto text = writeMpeText (audioProcessor.noteStore.getNotesCopy());

    if (! AppFolders::writeFileThroughTemporary (target, [&text] (juce::OutputStream& out)
                                     { return out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()); }))
        showWriteFailure ("Export MPE File", target);
}

// The chosen file is written from the notes directly (the same bytes as the
// drag's temporary file), through a temporary sibling: a failed write keeps the
// old file, which a delete-then-copy would lose.
void QuaverlyAudioProcessorEditor::writeMidiFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return;

    const auto notes = audioProcessor.noteStore.getNotesCopy();

    if (notes.empty())
        return;

    const auto target = withForcedExtension (file, ".mid");

    if (! writeBytes (target, writeMidiExport (notes)))
        showWriteFailure ("Export MIDI File", target);
}

juce::File PianoRollEditor::exportMidiToTempFile()
{
    const auto notes = noteStore != nullptr ? noteStore->getNotesCopy() : NoteList();

    if (notes.empty())
        return {};

    const auto folder = AppFolders::getPrivateTempFolder();

    if (folder == juce::File())
        return {};

    const auto target = folder.getChildFile ("Quaverly_export.mid");
    writeBytes (target, writeMidiExport (notes));
    return target;
}
