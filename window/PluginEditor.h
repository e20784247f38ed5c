#pragma once

#include "core/PluginProcessor.h"
#include "roll/PianoRollEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Written by the window's first member, so it runs after every other member
// has been destroyed.
struct EditorDestroyedTrace
{
    ~EditorDestroyedTrace();
};

// The plug-in's window: a 40-pixel top bar with the brand and the host's
// transport state, and the piano roll below it.
class QuaverlyAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::Timer
{
public:
    explicit QuaverlyAudioProcessorEditor (QuaverlyAudioProcessor&);
    ~QuaverlyAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void timerCallback() override;

    // Local playback from the roll's playhead marker, unless the output is off
    // or the host is playing (then the roll says why).
    void togglePlaybackFromMarker();

    PianoRollEditor& getPianoRoll() { return pianoRoll; }

    // Note files (window/NoteFileActions.cpp): import, merge and export through
    // asynchronous choosers; the chooser-result handlers take the chosen file so
    // they can be driven directly.
    void chooseImportFile();
    void chooseMergeFile();
    void exportMidi();
    void exportMpe();
    void importNotesFromFile (const juce::File&);
    void mergeNotesFromFile (const juce::File&);
    void writeMidiFile (const juce::File&);
    void writeMpeFile (const juce::File&);

private:
    EditorDestroyedTrace destroyedTrace;
    int currentView = 0;
    QuaverlyAudioProcessor& audioProcessor;
    PianoRollEditor pianoRoll;
    std::unique_ptr<juce::FileChooser> openChooser, saveChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuaverlyAudioProcessorEditor)
};
