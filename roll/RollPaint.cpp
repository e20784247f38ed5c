// (in progress) The roll's paint order and fixed layers.
#include "PianoRollEditor.h"

void PianoRollEditor::paint (juce::Graphics& g) { refreshNotesFromStore(); g.fillAll (themeBackgroundColour()); paintNotes (g); }
void PianoRollEditor::paintGrid (juce::Graphics&) {}
void PianoRollEditor::paintKeyboard (juce::Graphics&) {}
void PianoRollEditor::paintHeader (juce::Graphics&) {}
void PianoRollEditor::paintRuler (juce::Graphics&) {}
void PianoRollEditor::paintToolbar (juce::Graphics&) {}
void PianoRollEditor::paintPlayhead (juce::Graphics&) {}
void PianoRollEditor::paintModifierGuides (juce::Graphics&) {}
void PianoRollEditor::paintHelpButton (juce::Graphics&) {}
