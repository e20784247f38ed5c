// The note, multi-note and point menus: their item lists, showing them, and
// what each result does. Also the typed-value windows of the playback settings.
#include "PianoRollEditor.h"

#include "core/NoteStore.h"
#include "tools/PointEdits.h"

#include <algorithm>
#include <cmath>

namespace
{
// Gives "1 note" for n of 1 and "3 notes" for n of 3; the suffixes carry their own leading space.
juce::String countOf (int n, const char* one, const char* many)
{
    return juce::String (n) + (n == 1 ? one : many);
}

// Joins the non-empty groups with separators, so a group whose entries are
// all missing leaves no doubled or dangling separator.
RollMenu joinGroups (const std::vector<RollMenu>& groups)
{
    // An empty item is a separator, as isSeparator tells showRollMenu. Groups {A}, {}, {B} give A,
    // separator, B.
    RollMenu menu;

    for (const auto& group : groups)
    {
        if (group.empty())
            continue;

        if (! menu.empty())
            menu.push_back ({});

        menu.insert (menu.end(), group.begin(), group.end());
    }

    return menu;
}
} // namespace

RollMenu buildNoteMenu (const NoteMenuFacts& facts, const RollMenuTools& tools)
{
    // At least 1, so a menu opened on a note with nothing selected reads "Delete 1 note".
    const int n = juce::jmax (1, facts.selectedCount);
    const auto notes = [n] { return countOf (n, " note", " notes"); };

    RollMenu lfo, remove, tools1, ghost, follow, colour;

    // The LFO entry needs the clicked note to be found in the cache.
    if (tools.lfo && facts.noteInCache)
        lfo.push_back ({ NoteMenuId::addLfo, "Add LFO..." });

    remove.push_back ({ NoteMenuId::remove, "Delete " + notes() });

    if (tools.arpeggiator)
        tools1.push_back ({ NoteMenuId::arpeggiate, "Arpeggiate " + notes() });

    // Tuning is offered only for two or more notes.
    if (tools.tuning && n >= 2)
        tools1.push_back ({ NoteMenuId::tune, "Tune " + juce::String (n) + " notes (JI)" });

    ghost.push_back ({ NoteMenuId::ghost, (facts.anyGhost ? "Unghost " : "Ghost ") + notes() });
    follow.push_back ({ NoteMenuId::follow, facts.followingThisNote ? "Stop Following Note" : "Follow Note" });

    if (tools.noteColours)
        colour.push_back ({ NoteMenuId::changeColour, "Change Color..." });

    // Reset Color depends only on the note having a custom colour, not on the note colours tool
    // being on.
    if (facts.hasCustomColour)
        colour.push_back ({ NoteMenuId::resetColour, "Reset Color" });

    return joinGroups ({ lfo, remove, tools1, ghost, follow, colour });
}

RollMenu buildMultiNoteMenu (int selectedCount, bool anyGhost, const RollMenuTools& tools)
{
    const auto n = juce::String (selectedCount);
    RollMenu remove, tools1, ghost;

    remove.push_back ({ MultiNoteMenuId::remove, "Delete " + n + " notes" });

    if (tools.arpeggiator)
        tools1.push_back ({ MultiNoteMenuId::arpeggiate, "Arpeggiate " + n + " notes" });

    if (tools.join)
        tools1.push_back ({ MultiNoteMenuId::join, "Join " + n + " notes  (J)" });

    if (tools.tuning)
        tools1.push_back ({ MultiNoteMenuId::tune, "Tune " + n + " notes" });

    ghost.push_back ({ MultiNoteMenuId::ghost, (anyGhost ? "Unghost " : "Ghost ") + n + " notes" });

    return joinGroups ({ remove, tools1, ghost });
}

// u is the click's fraction across the note. With fewer than two points the result is the segment
// 0–1, flagged so that end points get added.
LfoSegment lfoSegmentAt (const NoteData& note, double u)
{
    const auto& points = note.pitchPoints;

    if (points.size() < 2)
        return { 0, 1, true };

    u = clamp01 (u);

    // The first pair that brackets u wins. With points at 0, 0.5 and 1, a u of 0.7 gives 1–2, and
    // a u of exactly 0.5 gives 0–1.
    for (size_t i = 0; i + 1 < points.size(); ++i)
        if (points[i].time <= u && u <= points[i + 1].time)
            return { (int) i, (int) i + 1, false };

    // A u outside the points' span, such as 0.1 when the first point sits at 0.2, takes the whole
    // curve from the first point to the last.
    return { 0, (int) points.size() - 1, false };
}

PointMenu buildPointMenu (const std::set<std::pair<int, int>>& selectedPoints, const RollMenuTools& tools)
{
    PointMenu menu;
    menu.points = selectedPoints;
    const int n = (int) selectedPoints.size();

    if (n == 0)
        return menu;

    const int firstNote = selectedPoints.begin()->first;
    // All points must belong to one note with a non-negative id.
    const bool oneNote = firstNote >= 0
                      && std::all_of (selectedPoints.begin(), selectedPoints.end(),
                                      [firstNote] (const auto& p) { return p.first == firstNote; });

    if (oneNote)
    {
        menu.noteId = firstNote;
        menu.lowIndex = selectedPoints.begin()->second;  // the set orders by index within a note
        menu.highIndex = selectedPoints.rbegin()->second;
    }

    // The LFO needs at least two points on one note, since it replaces the curve between the
    // lowest and highest index.
    if (n >= 2 && oneNote && tools.lfo)
    {
        menu.lfoId = 1;
        menu.items.push_back ({ menu.lfoId, "Add LFO..." });
    }

    // Ids are numbered from k, so they start at 2 when the LFO entry takes 1. Delete is always k +
    // 2, even when Set Pitch or Tune is absent.
    const int k = menu.lfoId > 0 ? 2 : 1;

    if (tools.setPitch)
    {
        menu.setPitchId = k;
        menu.items.push_back ({ menu.setPitchId, "Set Pitch..." });
    }

    if (tools.tuning)
    {
        menu.tuneId = k + 1;
        menu.items.push_back ({ menu.tuneId, "Tune Points..." });
    }

    menu.deleteId = k + 2;
    // Gives "Delete 1 Point" or "Delete 3 Points".
    menu.items.push_back ({ menu.deleteId, "Delete " + juce::String (n) + " Point" + (n >= 2 ? "s" : "") });
    return menu;
}

double acceptTypedBarOrCount (const juce::String& text, double current)
{
    const double v = text.trim().getDoubleValue(); // not a number reads as 0
    // Values outside 1 to maxBarOrCount, or not finite, keep the current setting: "0.5" and "abc"
    // both leave it as it was.
    return (std::isfinite (v) && v >= 1.0 && v <= maxBarOrCount) ? v : current;
}

//==============================================================================
RollMenuTools PianoRollEditor::getMenuTools() const
{
    // Each tool switches its entries on here once its action exists
    // (arpeggiator, tuning, LFO, Set Pitch, join, note colours).
    RollMenuTools tools;
    tools.lfo = true;
    tools.setPitch = true;
    tools.arpeggiator = true;
    tools.tuning = true;
    tools.join = true;
    tools.noteColours = true;
    return tools;
}

void PianoRollEditor::showRollMenu (MenuKind kind, const RollMenu& items, juce::Point<float> at,
                                    std::function<void (PianoRollEditor&, int)> onResult)
{
    // An empty list shows nothing, and onResult is never called.
    if (items.empty())
        return;

    // The roll may be gone when the menu closes; 0 means it was dismissed.
    auto callback = [safe = juce::Component::SafePointer<PianoRollEditor> (this), onResult] (int result)
    {
        if (result == 0)
            return;

        if (auto* roll = safe.getComponent())
            onResult (*roll, result);
    };

    // When set, menuPresenter replaces the popup menu and receives the same guarded callback.
    if (menuPresenter)
    {
        menuPresenter (kind, items, std::move (callback));
        return;
    }

    juce::PopupMenu menu;

    for (const auto& item : items)
    {
        if (item.isSeparator())
            menu.addSeparator();
        else
            menu.addItem (item.id, item.text);
    }

    // A 1 by 1 target area at the screen point makes the menu open where the click happened.
    const auto screen = localPointToGlobal (at).roundToInt();
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ screen.x, screen.y, 1, 1 }),
                        std::move (callback));
}

bool PianoRollEditor::anySelectedGhost() const
{
    return std::any_of (noteCache.begin(), noteCache.end(),
                        [this] (const NoteData& n) { return n.ghost && selectedNoteIds.count (n.id) > 0; });
}

void PianoRollEditor::openNoteMenu (int noteId, float x, juce::Point<float> at)
{
    refreshNotesFromStore();
    const auto* note = findCachedNote (noteId);

    NoteMenuFacts facts;
    // Never below 1, so a note clicked without a selection still counts as one.
    facts.selectedCount = juce::jmax (1, (int) selectedNoteIds.size());
    facts.noteInCache = note != nullptr;
    facts.anyGhost = anySelectedGhost();
    // Mode 3 with this note's id means this note is being followed; handleNoteMenuResult sets
    // both.
    facts.followingThisNote = view.followMode == 3 && view.followedNoteId == noteId;
    facts.hasCustomColour = note != nullptr && note->hasCustomColour;

    LfoSegment segment;

    if (note != nullptr)
    {
        const float w = noteWidth (*note);
        // A note of zero width gives a fraction of 0, so the segment starting at the first point
        // is taken.
        segment = lfoSegmentAt (*note, w > 0.0f ? (double) ((x - noteX (*note)) / w) : 0.0);
    }

    // The note id and segment are captured when the menu opens, so the result acts on what was
    // clicked, even if the hover changes while the menu is open.
    showRollMenu (MenuKind::note, buildNoteMenu (facts, getMenuTools()), at,
                  [noteId, segment] (PianoRollEditor& roll, int result) { roll.handleNoteMenuResult (result, noteId, segment); });
}

void PianoRollEditor::openMultiNoteMenu (juce::Point<float> at)
{
    refreshNotesFromStore();
    showRollMenu (MenuKind::multiNote, buildMultiNoteMenu ((int) selectedNoteIds.size(), anySelectedGhost(), getMenuTools()), at,
                  [] (PianoRollEditor& roll, int result) { roll.handleMultiNoteMenuResult (result); });
}

void PianoRollEditor::showPointMenu (float x, float y)
{
    const auto menu = buildPointMenu (selectedPoints, getMenuTools());
    // The menu is captured by value, so the ids checked in handlePointMenuResult are the ones
    // shown, whatever happens to selectedPoints meanwhile.
    showRollMenu (MenuKind::point, menu.items, { x, y },
                  [menu] (PianoRollEditor& roll, int result) { roll.handlePointMenuResult (result, menu); });
}

void PianoRollEditor::showSegmentLfoMenu (int noteId, int segment, juce::Point<float> at)
{
    if (! getMenuTools().lfo)
        return;

    // A single entry with id 1 opens the LFO between points segment and segment + 1.
    showRollMenu (MenuKind::segment, { { 1, "Add LFO..." } }, at, [noteId, segment] (PianoRollEditor& roll, int result)
    {
        if (result == 1)
            roll.openLfoDialog (noteId, segment, segment + 1);
    });
}

void PianoRollEditor::handleNoteMenuResult (int result, int noteId, LfoSegment segment)
{
    switch (result)
    {
        case NoteMenuId::addLfo:
            // Nothing opens without a store or when the segment's first index is negative.
            if (segment.first < 0 || noteStore == nullptr)
                break;

            // Before the end points' undo step: a cancelled arpeggiation must
            // not leave its preview in the history (nor the note, if it was one).
            if (cancelToolDialogsBeforeLfo (noteId) || findCachedNote (noteId) == nullptr)
                break;

            // A note without a curve gets its two end points first, as their own undo step.
            if (segment.addEndPoints)
            {
                noteStore->pushUndoSnapshot();
                noteStore->addPitchPoint (noteId, 0.0, 0.0);
                noteStore->addPitchPoint (noteId, 1.0, 0.0);
                refreshNotesFromStore();
            }
            // After end points are added, the segment's 0 and 1 are exactly those two new points.
            openLfoDialog (noteId, segment.first, segment.last);
            break;

        case NoteMenuId::remove:
            deleteSelectedNotes();
            break;

        case NoteMenuId::ghost:
            toggleGhostOfSelection();
            break;

        case NoteMenuId::follow:
            // Picking Follow on the followed note stops following it; on any other note it
            // switches to that note.
            if (view.followMode == 3 && view.followedNoteId == noteId)
            {
                view.followMode = 0;
                view.followedNoteId = -1;
            }
            else
            {
                view.followMode = 3;
                view.followedNoteId = noteId;
            }
            repaint();
            break;

        case NoteMenuId::resetColour:
            // Not an undoable step: colours stay out of the edit history.
            if (noteStore != nullptr)
            {
                noteStore->editNoteInPlace (noteId, [] (NoteData& n) { n.hasCustomColour = false; });
                refreshNotesFromStore();
            }
            repaint();
            break;

        case NoteMenuId::arpeggiate:
            openArpeggiator();
            break;

        case NoteMenuId::tune:
            openTuneDialog();
            break;

        case NoteMenuId::changeColour:
            // The cache is refreshed before the colour dialog opens, so it sees the note as it is
            // now.
            refreshNotesFromStore();
            openColourDialog (noteId);
            break;

        default:
            break;
    }
}

void PianoRollEditor::handleMultiNoteMenuResult (int result)
{
    switch (result)
    {
        // Unlike the single-note menu, these entries act only on the selection and carry no note
        // id.
        case MultiNoteMenuId::remove: deleteSelectedNotes(); break;
        case MultiNoteMenuId::ghost:  toggleGhostOfSelection(); break;
        case MultiNoteMenuId::arpeggiate: openArpeggiator(); break;
        case MultiNoteMenuId::join:       joinNotes(); break;
        case MultiNoteMenuId::tune:       openTuneDialog(); break;
        default: break;
    }
}

void PianoRollEditor::handlePointMenuResult (int result, const PointMenu& menu)
{
    // 0 means the menu was dismissed; a missing store leaves every entry inert.
    if (result <= 0 || noteStore == nullptr)
        return;

    if (result == menu.lfoId)
    {
        openLfoDialog (menu.noteId, menu.lowIndex, menu.highIndex);
    }
    else if (result == menu.setPitchId)
    {
        // Only menu.points is passed, so Set Pitch acts on the points that were selected when the
        // menu opened.
        showSetPitchWindow (menu.points);
    }
    else if (result == menu.tuneId)
    {
        openTunePointsDialog();
    }
    else if (result == menu.deleteId)
    {
        deletePitchPoints (*noteStore, menu.points);
        selectedPoints.clear();
        refreshNotesFromStore();
        repaint();
    }
}

void PianoRollEditor::deleteSelectedNotes()
{
    if (noteStore == nullptr)
        return;

    noteStore->pushUndoSnapshot();

    // A copy of the set is iterated, so the loop does not depend on selectedNoteIds while notes
    // are deleted.
    for (const int id : std::set<int> (selectedNoteIds))
        noteStore->deleteNote (id);

    selectedNoteIds.clear();
    currentNoteId = -1;
    refreshNotesFromStore();
    repaint();
}

void PianoRollEditor::toggleGhostOfSelection()
{
    if (noteStore == nullptr)
        return;

    refreshNotesFromStore();
    noteStore->pushUndoSnapshot();
    // Read from the cache refreshed just before: if no selected note is a ghost, all of them
    // become ghosts.
    const bool ghost = ! anySelectedGhost(); // a mixed selection is unghosted

    for (const int id : selectedNoteIds)
        noteStore->setNoteGhost (id, ghost);

    refreshNotesFromStore();
    repaint();
}

void PianoRollEditor::removePitchPoints (const std::set<std::pair<int, int>>& points)
{
    // Points that no longer exist change nothing.
    for (const auto& [noteId, index] : pointDeletionOrder (points))
        noteStore->removePitchPoint (noteId, index);
}

void PianoRollEditor::forgetDeletedPitchPoint (int noteId, int index)
{
    // Keeps the selection pointing at the same points after one is removed. Deleting index 2 of
    // note 5 turns {(5,1), (5,2), (5,4), (7,3)} into {(5,1), (5,3), (7,3)}.
    std::set<std::pair<int, int>> kept;

    for (const auto& [id, i] : selectedPoints)
    {
        if (id != noteId || i < index)
            kept.insert ({ id, i });
        else if (i > index)
            kept.insert ({ id, i - 1 });
    }

    selectedPoints = std::move (kept);
}

//==============================================================================
namespace
{
void openValueWindow (PianoRollEditor& roll, const juce::String& title, const juce::String& message,
                      const juce::String& field, double value,
                      void (PianoRollEditor::*handler) (int, const juce::String&))
{
    auto* window = new juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, &roll);
    // The field starts with two decimals, so a value of 3 shows as "3.00".
    window->addTextEditor (field, juce::String (value, 2));
    // OK (or Return) gives 1 and Cancel (or Escape) gives 0; the handler receives that code along
    // with the typed text.
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    roll.placeWindowOverRoll (*window);

    // The callback runs before the window deletes itself; the roll may be gone.
    window->enterModalState (true, juce::ModalCallbackFunction::create (
        [safe = juce::Component::SafePointer<PianoRollEditor> (&roll), window, field, handler] (int result)
        {
            if (auto* r = safe.getComponent())
            {
                (r->*handler) (result, window->getTextEditorContents (field));
                // Focus returns to the roll once the window has finished.
                r->takeKeyboardBack();
            }
        }), true);
}
} // namespace

void PianoRollEditor::openStartAtBarWindow()
{
    // The field names "bar" and "lc" are the keys the callback later reads the text by.
    openValueWindow (*this, "Start At Bar", "Enter bar number (supports .25):", "bar", settings.startAtBar,
                     &PianoRollEditor::handleStartAtBarResult);
}

void PianoRollEditor::openLoopCountWindow()
{
    openValueWindow (*this, "Loop Count", "Enter loop count (1 = play once, 2 = loop twice, etc.):", "lc", settings.loopCount,
                     &PianoRollEditor::handleLoopCountResult);
}

void PianoRollEditor::handleStartAtBarResult (int result, const juce::String& typed)
{
    // Cancel leaves the setting alone. OK with text that isn't acceptable keeps the old value but
    // still reports a settings change.
    if (result == 0)
        return;

    settings.startAtBar = acceptTypedBarOrCount (typed, settings.startAtBar);
    settingsChanged();
    repaint();
}

void PianoRollEditor::handleLoopCountResult (int result, const juce::String& typed)
{
    if (result == 0)
        return;

    // A loop count of 1 plays once, and 2 loops twice, as the window's message says.
    settings.loopCount = acceptTypedBarOrCount (typed, settings.loopCount);
    settingsChanged();
    repaint();
}
