// The saved state: one "Quaverly" element in JUCE's binary XML envelope.
#include "plugin/PluginProcessor.h"

#include "core/StateFormat.h"
#include "core/ThemeManager.h"

#include <cstring>
#include <string>

#if JUCE_LINUX
 #include <sys/mman.h>
#endif

namespace
{
// The first touch of each page of a block of many megabytes can cost more
// than the text written into it; in 2 MB pages there are 512 times fewer.
// Only advice: where the system declines, nothing changes.
void preferLargePages (juce::MemoryBlock& block)
{
   #if JUCE_LINUX
    constexpr uintptr_t largePage = uintptr_t (2) << 20;

    if (block.getSize() < 4 * largePage)
        return;

    const auto start = reinterpret_cast<uintptr_t> (block.getData());
    const auto begin = (start + largePage - 1) & ~(largePage - 1);
    const auto end = (start + block.getSize()) & ~(largePage - 1);

    if (end > begin)
        madvise (reinterpret_cast<void*> (begin), end - begin, MADV_HUGEPAGE);
   #else
    juce::ignoreUnused (block);
   #endif
}
} // namespace

SavedSettings QuaverlyAudioProcessor::currentSettings() const
{
    SavedSettings s;
    s.editorW = editorW;
    s.editorH = editorH;
    s.loopStartBar = loopStartBar.load();
    s.loopEndBeat = loopEndBeat;
    s.loopEndManual = loopEndManual;
    s.loopCount = loopCount.load();
    s.outputEnabled = outputEnabled.load();
    s.playbackMode = playbackMode.load();
    s.triggerNote = triggerNote.load();
    s.scaleHighlight = scaleHighlight;
    s.scaleRoot = scaleRoot;
    s.scaleMode = scaleMode;
    return s;
}

void QuaverlyAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (juce::MessageManager::existsAndIsCurrentThread() && beforeStateSave != nullptr)
        beforeStateSave();

    // What this save holds, for the tick to hold up against the project:
    // counted before anything is written, then each part as written.
    const int loadsBefore = stateLoadCount.load();
    const bool loadRunning = stateLoadsRunning.load() > 0;
    auto held = takeProjectSnapshot();

    juce::XmlElement root ("Quaverly");
    root.setAttribute ("version", "0.7.0");
    root.addChildElement (synthHost.saveState (&held.synthChanges).release());
    std::vector<SlotMapping> mappings;

    for (auto* slot : mappableParams)
        if (slot != nullptr && slot->isMapped())
            mappings.push_back ({ slot->slotIndex, slot->getHostedParam(), slot->hostedName, (double) slot->get() });

    root.addChildElement (writeParamMappings (mappings).release());

    // The notes are written as text straight into the place of this element.
    root.createNewChildElement ("Notes");

    const auto s = currentSettings();
    held.settings = comparedSettings (s);
    writeLoopAndPlaybackSettings (root, s);
    root.addChildElement (ThemeManager::get().createXml().release());
    writeScaleSettings (root, s);

    held.notes = noteStore.getNotesShared();
    writeStateBlob (root, *held.notes, destData);
    noteHostSave (std::move (held), loadsBefore, loadRunning);
}

void QuaverlyAudioProcessor::writeStateBlob (const juce::XmlElement& root, const SharedNoteList& notes,
                                             juce::MemoryBlock& destData)
{
    // What copyXmlToBinary writes, with the notes' text put into the empty
    // "Notes" element: building them as elements costs a great deal more.
    // The text is written straight into the block, sized once for the usual
    // text and grown only for notes whose numbers run long, as every copy and
    // every growth of many megabytes shows in a host's save.
    const auto rootText = root.toString (juce::XmlElement::TextFormat().singleLine()).toStdString();
    const auto at = notes.empty() ? std::string::npos : rootText.rfind ("<Notes/>");
    size_t points = 0;

    for (const auto& note : notes)
        points += note->pitchPoints.size() + note->pressurePoints.size() + note->slidePoints.size() + note->panPoints.size();

    size_t used = 8;
    const size_t tail = rootText.size() + 1;
    destData.setSize (used + tail + (at == std::string::npos ? 0 : 16 + 160 * notes.size() + 128 * points));
    preferLargePages (destData);

    auto makeRoom = [&] (size_t size)
    {
        if (used + size + tail > destData.getSize())
        {
            destData.setSize (juce::jmax (used + size + tail, destData.getSize() + destData.getSize() / 2));
            preferLargePages (destData);
        }
    };

    auto write = [&] (const char* bytes, size_t size)
    {
        makeRoom (size);
        std::memcpy (static_cast<char*> (destData.getData()) + used, bytes, size);
        used += size;
    };

    if (at == std::string::npos)
    {
        write (rootText.data(), rootText.size());
    }
    else
    {
        write (rootText.data(), at);
        write ("<Notes>", 7);

        for (const auto& note : notes)
        {
            makeRoom (maxNoteTextSize (*note));
            auto* start = static_cast<char*> (destData.getData()) + used;
            used += (size_t) (writeNoteText (start, *note) - start);
        }

        write ("</Notes>", 8);
        write (rootText.data() + at + 8, rootText.size() - at - 8);
    }

    auto* bytes = static_cast<char*> (destData.getData());
    bytes[used] = 0;
    const auto magic = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (used - 8));
    std::memcpy (bytes, &magic, 4);
    std::memcpy (bytes + 4, &length, 4);
    destData.setSize (used + 1);
}

void QuaverlyAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // What this load brings is the project as opened, not a change to report.
    ++stateLoadsRunning;
    const juce::ScopeGuard loadEnds { [this] { --stateLoadsRunning; } };

    auto state = loadStateBlob (data, sizeInBytes);
    const auto& root = state.root;

    if (root == nullptr || ! isStateRoot (*root))
        return;

    // Past the hosted synth's parameter count only when that synth stays:
    // a synth this state brings back is not loaded yet, and forwarding checks
    // the count of whichever synth is loaded anyway.
    auto* hosted = root->getChildByName ("HostedPlugin");
    const bool bringsSynth = hosted != nullptr && hosted->getChildByName ("PLUGIN") != nullptr;
    int hostedCount = -1;

    if (! bringsSynth && juce::MessageManager::existsAndIsCurrentThread())
        if (auto* plugin = synthHost.getPlugin())
            hostedCount = plugin->getParameters().size();

    if (hosted != nullptr)
        synthHost.restoreState (*hosted);

    if (auto* mappingsXml = root->getChildByName ("ParamMappings"))
    {
        for (const auto& m : readParamMappings (*mappingsXml, hostedCount))
        {
            auto* slot = mappableParams[(size_t) m.slot];
            slot->setMapping (m.hostedParam, m.name);
            slot->setValueWithoutForwarding ((float) m.value);
        }
    }

    updateHostDisplay (ChangeDetails().withParameterInfoChanged (true));

    if (state.notes)
    {
        NoteStore::Batch batch (noteStore);
        noteStore.clearNotes();

        for (auto& note : *state.notes)
            noteStore.addNote (std::move (note));
    }

    const auto s = readSettings (*root);
    editorW = s.editorW;
    editorH = s.editorH;
    loopStartBar.store (s.loopStartBar);
    loopEndBeat = s.loopEndBeat;
    loopEndManual = s.loopEndManual;
    loopCount.store (s.loopCount);
    outputEnabled.store (s.outputEnabled);
    playbackMode.store (s.playbackMode);
    triggerNote.store (s.triggerNote);

    if (const auto theme = readThemeIndex (*root))
        ThemeManager::get().setCurrentIndex (*theme);

    scaleHighlight = s.scaleHighlight;
    scaleRoot = s.scaleRoot;
    scaleMode = s.scaleMode;
    stateLoadCount.fetch_add (1);

    // The loop length is otherwise pushed by the open window; compute it here
    // so host playback loops right before the window is ever opened.
    updateLoopLengthFromNotes();
}
