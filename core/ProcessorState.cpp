// The saved state: one "Quaverly" element in JUCE's binary XML envelope.
#include "PluginProcessor.h"

#include "StateFormat.h"
#include "ThemeManager.h"

void QuaverlyAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement root ("Quaverly");
    root.setAttribute ("version", "0.7.0");
    root.addChildElement (synthHost.saveState().release());
    // The ParamMappings element is always written empty.
    root.createNewChildElement ("ParamMappings");

    auto* notesXml = root.createNewChildElement ("Notes");

    // Notes are written in list order, from a copy taken under the store's lock.
    for (const auto& note : noteStore.getNotesCopy())
        notesXml->addChildElement (writeNote (note).release());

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

    // copyXmlToBinary is JUCE's AudioProcessor helper that wraps the XML in its binary format.
    copyXmlToBinary (root, destData);
}

void QuaverlyAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto root = parseStateBlob (data, sizeInBytes);

    // Data that fails to parse or has another root element leaves the whole state unchanged.
    if (root == nullptr || ! isStateRoot (*root))
        return;

    // Hosted-plugin state is restored only when the element is present.
    if (auto* hosted = root->getChildByName ("HostedPlugin"))
        synthHost.restoreState (*hosted);

    if (auto* notesXml = root->getChildByName ("Notes"))
    {
        // The notes are replaced only when a Notes element exists, so state without one keeps the
        // current notes. Each addNote is a separate edit.
        noteStore.clearNotes();

        for (const auto* noteXml : notesXml->getChildIterator())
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

    // The theme manager is process-wide, so restoring one instance's state changes the current
    // theme for all of them.
    if (const auto theme = readThemeIndex (*root))
        ThemeManager::get().setCurrentIndex (*theme);

    // Scale values are set after the theme, mirroring the order in which getStateInformation
    // writes them.
    scaleHighlight = s.scaleHighlight;
    scaleRoot = s.scaleRoot;
    scaleMode = s.scaleMode;

    // The loop length is otherwise pushed by the open window; compute it here
    // so host playback loops right before the window is ever opened.
    updateLoopLengthFromNotes();
}
