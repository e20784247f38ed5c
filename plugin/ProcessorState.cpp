// The saved state: one "Quaverly" element in JUCE's binary XML envelope.
#include "plugin/PluginProcessor.h"

#include "core/StateFormat.h"
#include "core/ThemeManager.h"

#include <cstring>
#include <string>

void QuaverlyAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (juce::MessageManager::existsAndIsCurrentThread() && beforeStateSave != nullptr)
        beforeStateSave();

    juce::XmlElement root ("Quaverly");
    root.setAttribute ("version", "0.7.0");
    root.addChildElement (synthHost.saveState().release());
    std::vector<SlotMapping> mappings;

    for (auto* slot : mappableParams)
        if (slot != nullptr && slot->isMapped())
            mappings.push_back ({ slot->slotIndex, slot->getHostedParam(), slot->hostedName, (double) slot->get() });

    root.addChildElement (writeParamMappings (mappings).release());

    // The notes are written as text straight into the place of this element.
    root.createNewChildElement ("Notes");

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

    writeLoopAndPlaybackSettings (root, s);
    root.addChildElement (ThemeManager::get().createXml().release());
    writeScaleSettings (root, s);

    writeStateBlob (root, *noteStore.getNotesShared(), destData);
}

void QuaverlyAudioProcessor::writeStateBlob (const juce::XmlElement& root, const SharedNoteList& notes,
                                             juce::MemoryBlock& destData)
{
    // What copyXmlToBinary writes, with the notes' text put into the empty
    // "Notes" element: building them as elements costs a great deal more.
    // The text goes straight into the block, sized once for all of it, as
    // every copy and every growth of many megabytes shows in a host's save.
    const auto rootText = root.toString (juce::XmlElement::TextFormat().singleLine()).toStdString();
    const auto at = notes.empty() ? std::string::npos : rootText.rfind ("<Notes/>");
    size_t points = 0;

    for (const auto& note : notes)
        points += note->pitchPoints.size() + note->pressurePoints.size() + note->slidePoints.size() + note->panPoints.size();

    size_t used = 8;
    destData.setSize (used + rootText.size() + 1 + (at == std::string::npos ? 0 : 16 + 160 * notes.size() + 128 * points));

    auto write = [&] (const char* bytes, size_t size)
    {
        if (used + size + 1 > destData.getSize())
            destData.setSize ((used + size + 1) * 2);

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
        std::string noteText;

        for (const auto& note : notes)
        {
            noteText.clear();
            appendNoteText (noteText, *note);
            write (noteText.data(), noteText.size());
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
    const auto root = parseStateBlob (data, sizeInBytes);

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

    if (auto* notesXml = root->getChildByName ("Notes"))
    {
        NoteStore::Batch batch (noteStore);
        noteStore.clearNotes();

        // Only notes: anything else in there is not the user's and could be
        // millions of elements.
        for (const auto* noteXml : notesXml->getChildWithTagNameIterator ("Note"))
            noteStore.addNote (readNote (*noteXml));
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
