/*
 * Decides which dropped files the roll accepts and acts on a drop with a fixed priority.
 * isInterestedInFileDrag accepts a drag when any path is absolute and carries one of the listed
 * image, audio or note extensions, while fileDragEnter and fileDragExit only set fileDragOver and
 * repaint. filesDropped tries every image as an overlay, then, if an audio scan exists, offers the
 * first audio file for scanning, and finally loads the first note file. Loaded notes replace
 * everything inside one batch, after one undo snapshot.
 */
#include "PianoRollEditor.h"

#include "core/NoteStore.h"
#include "files/NoteFiles.h"
#include "roll/RollScan.h"

namespace
{
// A file with any extension from these three lists makes the roll accept the drag, as matched by
// fileHasExtension.
const std::initializer_list<const char*> imageExtensions { ".png", ".jpg", ".jpeg", ".bmp", ".gif" };
const std::initializer_list<const char*> audioExtensions { ".wav", ".mp3", ".ogg", ".flac", ".aiff", ".aif" };
const std::initializer_list<const char*> noteExtensions { ".mid", ".midi", ".mpe" };

// Drops arrive as absolute paths; anything else is not a file we can name.
juce::File droppedFile (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

bool hasAnyExtension (const juce::File& file)
{
    return fileHasExtension (file, imageExtensions) || fileHasExtension (file, audioExtensions)
           || fileHasExtension (file, noteExtensions);
}
} // namespace

bool PianoRollEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (hasAnyExtension (droppedFile (path)))
            return true;

    return false;
}

void PianoRollEditor::fileDragEnter (const juce::StringArray&, int, int)
{
    fileDragOver = true;
    repaint();
}

void PianoRollEditor::fileDragExit (const juce::StringArray&)
{
    fileDragOver = false;
    repaint();
}

void PianoRollEditor::filesDropped (const juce::StringArray& files, int, int)
{
    // Cleared before any return. Every path that ends the drop also repaints, directly or through
    // placeOverlayImage.
    fileDragOver = false;

    // The first pass that acts ends the drop: images, then audio, then notes.
    for (const auto& path : files)
    {
        const auto file = droppedFile (path);

        // An image that fails to load does not end the drop: the next file is tried, and then
        // audio and note files.
        if (fileHasExtension (file, imageExtensions) && placeOverlayImage (file))
            return;
    }

    // Audio: the first audio file is offered for a scan, which ends the drop.
    if (audioScan != nullptr)
    {
        for (const auto& path : files)
        {
            const auto file = droppedFile (path);

            if (! fileHasExtension (file, audioExtensions))
                continue;

            // Without a host tempo, scanBpm receives 0.
            const double bpm = scanactions::scanBpm (hostBpm != nullptr ? hostBpm->load() : 0.0);
            // The SafePointer lets the confirmation callback outlive this roll without holding a
            // dangling pointer, because JUCE clears it when the component is deleted.
            juce::Component::SafePointer<PianoRollEditor> safeRoll (this);
            scanactions::showConfirmation (this, file, [safeRoll, file, bpm] (int result)
            {
                scanactions::startScanFromDrop (result, safeRoll, file, bpm);
            });
            repaint();
            return;
        }
    }

    for (const auto& path : files)
    {
        const auto file = droppedFile (path);

        if (! fileHasExtension (file, noteExtensions))
            continue;

        // Only the first note file is used. The loop breaks even when that file is missing or
        // loads no notes, so later note files are ignored.
        if (file.existsAsFile())
        {
            const auto notes = loadDroppedNotes (file);

            if (! notes.empty())
                putNotesFromFile (notes, true);
        }

        break;
    }

    repaint();
}

bool PianoRollEditor::placeOverlayImage (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    const auto image = juce::ImageFileFormat::loadFrom (file);

    if (! image.isValid())
        return false;

    imageOverlay.image = image;
    imageOverlay.hasImage = true;
    // A new overlay starts at the view's current left beat and y 60, at full scale and half
    // opacity. It records the present zoom as its reference and clears lastSize.
    imageOverlay.x = view.scrollX;
    imageOverlay.y = 60.0f;
    imageOverlay.scaleW = imageOverlay.scaleH = 1.0f;
    imageOverlay.opacity = 0.5f;
    imageOverlay.refZoomX = view.zoomX;
    imageOverlay.refZoomY = view.zoomY;
    imageOverlay.lastSize = {};
    repaint();
    return true;
}

void PianoRollEditor::putNotesFromFile (const std::vector<NoteData>& notes, bool replaceAll)
{
    if (noteStore == nullptr || notes.empty())
        return;

    // The snapshot is taken before the batch, so one undo brings back the notes as they were
    // before the drop, cleared ones included.
    noteStore->pushUndoSnapshot();

    {
        // One copy for playback, however many notes the file holds.
        NoteStore::Batch batch (*noteStore);

        // Clearing happens inside the same batch as the adds.
        if (replaceAll)
            noteStore->clearNotes();

        for (const auto& note : notes)
            noteStore->addNote (note);
    }

    refreshNotesFromStore();
    repaint();
}
