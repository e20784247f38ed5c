// The saved state: one "Quaverly" element in JUCE's binary XML envelope.
#include "plugin/PluginProcessor.h"

#include "core/StateFormat.h"
#include "core/ThemeManager.h"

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

    auto* notesXml = root.createNewChildElement ("Notes");
    const auto notes = noteStore.getNotesShared();

    // Back to front, each in front of the last: appending walks the whole list.
    for (auto note = notes->rbegin(); note != notes->rend(); ++note)
        notesXml->prependChildElement (writeNote (**note).release());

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

    copyXmlToBinary (root, destData);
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
