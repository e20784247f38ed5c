// "Set Pitch...": a window asking for a pitch such as "G#5 +40", then every
// point of the menu's selection copy moved to it as one undo step.
#include "PianoRollEditor.h"

#include "core/NoteStore.h"
#include "tools/SetPitch.h"

void PianoRollEditor::showSetPitchWindow (const std::set<std::pair<int, int>>& points)
{
    refreshNotesFromStore();

    auto* window = new juce::AlertWindow ("Set Pitch", "Enter target pitch (e.g. G#5 +40 or C4 -20):",
                                          juce::MessageBoxIconType::NoIcon, this);
    window->addTextEditor ("pitch", setPitchDefaultText (noteCache, points), "Note + Cents");
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    placeWindowOverRoll (*window);

    // The callback runs before the window deletes itself; the roll may be gone by then.
    window->enterModalState (true, juce::ModalCallbackFunction::create (
        [safe = juce::Component::SafePointer<PianoRollEditor> (this), window, points] (int result)
        {
            if (auto* roll = safe.getComponent())
            {
                roll->applySetPitchResult (result, window->getTextEditorContents ("pitch"), points);
                roll->takeKeyboardBack();
            }
        }), true);
}

void PianoRollEditor::applySetPitchResult (int result, const juce::String& typed,
                                           const std::set<std::pair<int, int>>& points)
{
    if (result != 1 || noteStore == nullptr)
        return;

    refreshNotesFromStore();

    if (applySetPitch (*noteStore, noteCache, points, typed))
    {
        refreshNotesFromStore();
        repaint();
    }
}
