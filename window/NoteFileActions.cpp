#include "window/PluginEditor.h"

// Note-file actions of the window and the roll. Placeholders until the file
// formats are in place: each does nothing.
void QuaverlyAudioProcessorEditor::chooseImportFile() {}
void QuaverlyAudioProcessorEditor::chooseMergeFile() {}
void QuaverlyAudioProcessorEditor::exportMidi() {}
void QuaverlyAudioProcessorEditor::exportMpe() {}
void QuaverlyAudioProcessorEditor::importNotesFromFile (const juce::File&) {}
void QuaverlyAudioProcessorEditor::mergeNotesFromFile (const juce::File&) {}
void QuaverlyAudioProcessorEditor::writeMidiFile (const juce::File&) {}
void QuaverlyAudioProcessorEditor::writeMpeFile (const juce::File&) {}

juce::File PianoRollEditor::exportMidiToTempFile() { return {}; }
