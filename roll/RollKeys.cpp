// The roll's keyboard commands: history, clipboard, duplication, deletion,
// transposition, tools and lanes, help, follow mode, local playback, and
// Escape for the open tool dialog or colour panel.
#include "PianoRollEditor.h"

#include "core/NoteStore.h"

#include <algorithm>
#include <limits>

namespace
{
using Mods = juce::ModifierKeys;

// The modifiers must match exactly, so Ctrl+Z does not also catch Ctrl+Shift+Z. The zero text
// character leaves the typed character out of the match.
bool isCombo (const juce::KeyPress& key, int keyCode, int mods)
{
    return key == juce::KeyPress (keyCode, Mods (mods), 0);
}

// The typed character; with Ctrl held X11 may deliver a control character or
// none, and then the key's letter stands for it.
juce::juce_wchar typedCharacter (const juce::KeyPress& key)
{
    const auto c = key.getTextCharacter();

    // Codes below 32 are control characters, which don't name a key.
    if (c >= 32)
        return c;

    const int code = key.getKeyCode();
    // The key code is used only in the printable ASCII range. Otherwise 0 is returned, which
    // matches no character in typedOneOf, because that loop stops at the string's terminating
    // zero.
    return (code >= 32 && code < 127) ? (juce::juce_wchar) code : 0;
}

bool typedOneOf (const juce::KeyPress& key, const char* characters)
{
    const auto c = typedCharacter (key);

    for (auto* p = characters; *p != 0; ++p)
        if (c == (juce::juce_wchar) *p)
            return true;

    return false;
}
} // namespace

// The order of the tests matters: earlier combos consume their keys before the tool letters and
// arrows see them. Returning true consumes the key, and returning false lets it travel on to other
// components.
bool PianoRollEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const int ctrl = Mods::commandModifier, shift = Mods::shiftModifier;

    // Escape closes the design panel before any tool dialog is considered.
    if (designPanel.open && isCombo (key, juce::KeyPress::escapeKey, 0))
    {
        designPanel.open = false;
        repaint();
        return true;
    }

    // The open tool dialog's or colour panel's Cancel; keys typed in a
    // dialog's controls come up here too.
    if (key.isKeyCode (juce::KeyPress::escapeKey) && cancelOpenToolDialog())
        return true;

    // After an undo, ids may no longer exist, so the current note is dropped and the selection is
    // pruned against the refreshed cache. The key is consumed even when there is nothing to undo.
    if (isCombo (key, 'z', ctrl))
    {
        if (noteStore != nullptr && noteStore->canUndo())
        {
            noteStore->undo();
            refreshNotesFromStore();
            currentNoteId = -1;
            forgetVanishedSelection();
            repaint();
        }
        return true;
    }

    // Redo accepts both Ctrl+Shift+Z and Ctrl+Y, and it tidies up the same way undo does.
    if (isCombo (key, 'z', ctrl | shift) || isCombo (key, 'y', ctrl))
    {
        if (noteStore != nullptr && noteStore->canRedo())
        {
            noteStore->redo();
            refreshNotesFromStore();
            currentNoteId = -1;
            forgetVanishedSelection();
            repaint();
        }
        return true;
    }

    if (isCombo (key, 'a', ctrl))
    {
        // The cache is refreshed first, so notes added to the store since the last refresh are
        // selected too. The current note becomes the first note in cache order.
        refreshNotesFromStore();
        selectedNoteIds.clear();

        for (const auto& n : noteCache)
            selectedNoteIds.insert (n.id);

        if (! noteCache.empty())
            currentNoteId = noteCache.front().id;

        repaint();
        return true;
    }

    if (isCombo (key, 'c', ctrl))
    {
        copySelectionToClipboard();
        return true;
    }

    if (isCombo (key, 'v', ctrl))
    {
        // With an empty clipboard the key is still consumed but nothing happens.
        if (! clipboardNotes.empty())
            pasteClipboardAtMarker();
        return true;
    }

    if (isCombo (key, 'd', ctrl))
    {
        // Deselects everything: notes, points, the time range, an unfinished ruler range drag and
        // a committed lift.
        currentNoteId = -1;
        selectedNoteIds.clear();
        selectedPoints.clear();
        view.hasTimeRange = false;
        rulerDrag.timeRangeDragging = false;
        hold.liftCommitted = false;
        repaint();
        return true;
    }

    if (isCombo (key, 'b', ctrl))
    {
        if (! selectedNoteIds.empty())
            duplicateSelection();
        return true;
    }

    // Returns true so each branch can consume the key with "return chooseTool (n)".
    auto chooseTool = [this] (int tool)
    {
        currentTool = tool;
        setMouseCursor (getCursorForTool());
        repaint();
        return true;
    };

    if (typedOneOf (key, "Pp"))
        return chooseTool (1);

    if (typedOneOf (key, "BbMm"))
    {
        // Only B and M record the previous tool.
        previousTool = currentTool;
        return chooseTool (0);
    }

    if (typedOneOf (key, "EeHh"))
        return chooseTool (2);

    // The Ctrl test keeps any Ctrl+C variant (Ctrl+Shift+C, for instance) from switching to tool
    // 3.
    if (typedOneOf (key, "Rr") || (typedOneOf (key, "Cc") && ! mods.isCtrlDown()))
        return chooseTool (3);

    // Alt+1 to Alt+4 pick lanes through laneButtonOrder. The key code is read rather than the
    // typed character, because Alt can change the character.
    if (mods.isAltDown() && key.getKeyCode() >= '1' && key.getKeyCode() <= '4')
    {
        view.activeLane = laneButtonOrder[key.getKeyCode() - '1'];
        repaint();
        return true;
    }

    if (typedOneOf (key, "?/"))
    {
        view.helpVisible = ! view.helpVisible;
        repaint();
        return true;
    }

    if (typedOneOf (key, "Ff"))
    {
        // Cycles 0 → 1 → 2 → 0. Mode 3, which follows one note from the note menu, also goes to 0,
        // and the followed note is then forgotten.
        view.followMode = view.followMode == 0 ? 1 : (view.followMode == 1 ? 2 : 0);

        if (view.followMode == 0)
            view.followedNoteId = -1;

        repaint();
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::spaceKey)
    {
        togglePlaybackFromKeys();
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::deleteKey || key.getKeyCode() == juce::KeyPress::backspaceKey)
    {
        const bool somethingToDelete = (currentTool == 1 && ! selectedPoints.empty())
                                    || ! selectedNoteIds.empty() || currentNoteId >= 0;

        // Returning false when there is nothing to delete lets Delete and Backspace reach other
        // handlers.
        if (! somethingToDelete)
            return false;

        deleteFromKeys();
        return true;
    }

    const bool up = key.getKeyCode() == juce::KeyPress::upKey;

    if ((up || key.getKeyCode() == juce::KeyPress::downKey) && (mods.isCtrlDown() || mods.isShiftDown()))
    {
        // Ctrl moves by an octave and Shift by a semitone, and Ctrl wins when both are held:
        // Ctrl+Down gives -12.
        const int step = (mods.isCtrlDown() ? 12 : 1) * (up ? 1 : -1);

        if (currentTool == 1 && ! selectedPoints.empty())
            moveSelectedPointsBy (step);
        else
            transposeNotesBy (step);

        return true;
    }

    // J only with no modifiers. With fewer than two notes selected the key is still consumed.
    if (isCombo (key, 'j', 0))
    {
        if (selectedNoteIds.size() >= 2)
            joinNotes();

        return true;
    }

    return false;
}

void PianoRollEditor::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    // Only tool 1's guide is hidden here, once both Ctrl and Alt are released without a mouse
    // move; the razor guide is left to mouseMove.
    if (currentTool == 1 && modifierPreview.shown && ! modifiers.isCtrlDown() && ! modifiers.isAltDown())
    {
        modifierPreview.shown = false;
        repaint();
    }
}

void PianoRollEditor::copySelectionToClipboard()
{
    refreshNotesFromStore();
    clipboardNotes.clear();
    // Copies are stored relative to the earliest selected start, so a paste lands the first note
    // on the marker: notes at beats 4 and 6 are stored at 0 and 2. With nothing selected the
    // clipboard ends up empty.
    double earliest = 1.0e9;

    for (const auto& n : noteCache)
        if (selectedNoteIds.count (n.id) > 0)
            earliest = std::min (earliest, n.startBeat);

    for (const auto& n : noteCache)
    {
        if (selectedNoteIds.count (n.id) > 0)
        {
            clipboardNotes.push_back (n);
            clipboardNotes.back().startBeat -= earliest;
        }
    }
}

void PianoRollEditor::pasteClipboardAtMarker()
{
    if (noteStore == nullptr)
        return;

    // One undo snapshot covers the whole paste.
    noteStore->pushUndoSnapshot();
    addSelectedCopies (clipboardNotes, view.playheadMarkerBeat);
}

void PianoRollEditor::addSelectedCopies (const std::vector<NoteData>& notes, double offset)
{
    // The added copies replace the selection, and the first one added becomes the current note.
    selectedNoteIds.clear();
    currentNoteId = -1;
    NoteStore::Batch batch (*noteStore);

    for (auto copy : notes)
    {
        copy.startBeat += offset;
        // The selection is built from the ids the store returns, not from the copied notes' own
        // ids.
        const int id = noteStore->addNote (copy);
        selectedNoteIds.insert (id);

        if (currentNoteId < 0)
            currentNoteId = id;
    }

    refreshNotesFromStore();
    repaint();
}

void PianoRollEditor::duplicateSelection()
{
    if (noteStore == nullptr)
        return;

    // The cache is refreshed before copying so the copies and the offset use current positions.
    refreshNotesFromStore();
    noteStore->pushUndoSnapshot();

    std::vector<NoteData> copies;
    double firstStart = std::numeric_limits<double>::max(), lastEnd = std::numeric_limits<double>::lowest();

    for (const auto& n : noteCache)
    {
        if (selectedNoteIds.count (n.id) > 0)
        {
            copies.push_back (n);
            firstStart = std::min (firstStart, n.startBeat);
            lastEnd = std::max (lastEnd, n.startBeat + n.lengthBeats);
        }
    }

    // The offset is the time range's length when a non-empty range exists, and otherwise the span
    // of the selection. For notes at 2–3 and 3.5–5 the span is 3, so the copies start at 5 and
    // 6.5.
    const double offset = (view.hasTimeRange && view.timeRangeEnd > view.timeRangeStart) ? view.timeRangeEnd - view.timeRangeStart
                                                                          : lastEnd - firstStart;
    addSelectedCopies (copies, offset);
}

void PianoRollEditor::deleteFromKeys()
{
    if (noteStore == nullptr)
        return;

    // One undo step per key press, as the menus' Delete.
    noteStore->pushUndoSnapshot();

    // Only one kind of deletion happens per press: selected points in tool 1 first, then the
    // selected notes, then the current note alone.
    if (currentTool == 1 && ! selectedPoints.empty())
    {
        removePitchPoints (selectedPoints);
        selectedPoints.clear();
    }
    else if (! selectedNoteIds.empty())
    {
        for (const int id : selectedNoteIds)
            noteStore->deleteNote (id);

        selectedNoteIds.clear();
        currentNoteId = -1;
        selectedPoints.clear();
    }
    else if (currentNoteId >= 0)
    {
        noteStore->deleteNote (currentNoteId);
        currentNoteId = -1;
        selectedPoints.clear();
    }

    refreshNotesFromStore();
    repaint();
}

void PianoRollEditor::moveSelectedPointsBy (double semitones)
{
    if (noteStore == nullptr)
        return;

    noteStore->pushUndoSnapshot();

    // The notes are re-read for each point so that each move starts from the store as the previous
    // move left it. Time is kept and only the pitch offset shifts; indices out of range are
    // skipped.
    for (const auto& [id, index] : selectedPoints)
    {
        const auto notes = noteStore->getNotesCopy();
        const auto it = std::find_if (notes.begin(), notes.end(), [id = id] (const NoteData& n) { return n.id == id; });

        if (it != notes.end() && index >= 0 && index < (int) it->pitchPoints.size())
        {
            const auto& p = it->pitchPoints[(size_t) index];
            noteStore->movePitchPoint (id, index, p.time, p.pitchOffset + semitones);
        }
    }

    refreshNotesFromStore();
    repaint();
}

void PianoRollEditor::transposeNotesBy (int semitones)
{
    if (noteStore == nullptr)
        return;

    refreshNotesFromStore();
    noteStore->pushUndoSnapshot();

    // The targets are the selection plus the current note. If both are empty, every note in the
    // cache is transposed.
    std::set<int> targets (selectedNoteIds);

    if (currentNoteId >= 0)
        targets.insert (currentNoteId);

    std::vector<const NoteData*> notes;

    for (const auto& n : noteCache)
        if (targets.empty() || targets.count (n.id) > 0)
            notes.push_back (&n);

    // All or nothing: a chord keeps its shape at the edges of the range.
    for (const auto* n : notes)
        if (n->noteNumber + semitones < 0 || n->noteNumber + semitones > 127)
            return;

    // Start beats are passed unchanged, so only the pitch moves.
    for (const auto* n : notes)
        noteStore->setNotePitchAndStart (n->id, n->noteNumber + semitones, n->startBeat);

    refreshNotesFromStore();
    repaint();
}

void PianoRollEditor::togglePlaybackFromKeys()
{
    // A missing output flag or host-playing flag counts as allowing playback. With no callback
    // set, nothing happens.
    if (outputEnabled != nullptr && ! outputEnabled->load())
        showOutputDisabledMessage();
    else if (hostIsPlaying != nullptr && hostIsPlaying->load())
        showDawPlayingMessage();
    else if (onTogglePlayback)
        onTogglePlayback (view.playheadMarkerBeat);
}

void PianoRollEditor::forgetVanishedSelection()
{
    refreshNotesFromStore();

    // Drops selected ids and point indices that no longer exist in the refreshed cache. A point
    // whose index is now past its note's curve is dropped too.
    std::erase_if (selectedNoteIds, [this] (int id) { return findCachedNote (id) == nullptr; });
    std::erase_if (selectedPoints, [this] (const std::pair<int, int>& p)
    {
        const auto* note = findCachedNote (p.first);
        return note == nullptr || p.second < 0 || p.second >= (int) note->pitchPoints.size();
    });

    if (currentNoteId >= 0 && findCachedNote (currentNoteId) == nullptr)
        currentNoteId = -1;
}

void PianoRollEditor::takeKeyboardBack()
{
    // A hidden roll takes nothing.
    if (! isShowing())
        return;

    // The system's focus-in for the window may follow (a closed window gave
    // it back): the framework would hand it to the window's top component.
    clickFocus.pressed();

    if (! hasKeyboardFocus (false))
        grabKeyboardFocus();
}

//==============================================================================
PianoRollEditor::ClickFocus::ClickFocus (PianoRollEditor& r) : roll (r)
{
    // The listener is registered for exactly the lifetime of this object; the destructor removes
    // it.
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

PianoRollEditor::ClickFocus::~ClickFocus()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

// Opens a one-second window during which a focus hand-over to a parent is taken back.
void PianoRollEditor::ClickFocus::pressed()
{
    // The system's focus-in event for this click follows within moments.
    claimUntilMs = juce::Time::getMillisecondCounter() + 1000;
}

void PianoRollEditor::ClickFocus::released()
{
    // On release within the window, the roll takes focus unless it already holds it.
    if (isClaiming() && roll.isShowing() && ! roll.hasKeyboardFocus (false))
        roll.grabKeyboardFocus();
}

bool PianoRollEditor::ClickFocus::isClaiming() const
{
    // A zero deadline means no claim is running.
    return claimUntilMs != 0 && juce::Time::getMillisecondCounter() < claimUntilMs;
}

void PianoRollEditor::ClickFocus::globalFocusChanged (juce::Component* focused)
{
    // Only a parent taking the focus is the late hand-over after our click;
    // anything else (a text field, another window) keeps it.
    if (isClaiming() && focused != nullptr && focused != &roll && focused->isParentOf (&roll) && roll.isShowing())
    {
        // The claim ends after one take-back, so a later, deliberate focus change to the parent
        // stands.
        claimUntilMs = 0;
        roll.grabKeyboardFocus();
    }
}
