// The roll's tool dialogs (arpeggiator, just-intonation tuning) and joining.
#include "PianoRollEditor.h"

#include "core/NoteStore.h"
#include "tools/ArpDialog.h"
#include "tools/JoinNotes.h"
#include "tools/PointEdits.h"
#include "tools/TuneDialog.h"
#include "tools/Tuning.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

namespace
{
// Puts notes back at the positions they had (or at the end, when the list
// has since shrunk), unless a note with the same id is already there. Linear
// when the positions ascend, as takeOut gives them: a preview has thousands.
void reinsertAt (NoteList& list, const std::vector<NoteData>& notes, const std::vector<size_t>& positions)
{
    std::unordered_set<int> present;
    present.reserve (list.size() + notes.size());

    for (const auto& n : list)
        present.insert (n.id);

    const auto positionOf = [&positions] (size_t i) { return i < positions.size() ? positions[i] : SIZE_MAX; };

    if (! std::is_sorted (positions.begin(), positions.end()))
    {
        for (size_t i = 0; i < notes.size(); ++i)
            if (present.insert (notes[i].id).second)
                list.insert (list.begin() + (std::ptrdiff_t) std::min (positionOf (i), list.size()), notes[i]);

        return;
    }

    NoteList merged;
    merged.reserve (list.size() + notes.size());
    size_t from = 0;

    for (size_t i = 0; i < notes.size(); ++i)
    {
        if (! present.insert (notes[i].id).second)
            continue;

        while (from < list.size() && merged.size() < positionOf (i))
            merged.push_back (std::move (list[from++]));

        merged.push_back (notes[i]);
    }

    while (from < list.size())
        merged.push_back (std::move (list[from++]));

    list = std::move (merged);
}

// Takes the notes with these ids out of the list, with the positions they had.
std::pair<std::vector<NoteData>, std::vector<size_t>> takeOut (NoteList& list, const std::vector<int>& ids)
{
    const std::unordered_set<int> wanted (ids.begin(), ids.end());
    std::vector<NoteData> taken;
    std::vector<size_t> positions;

    for (size_t i = 0; i < list.size(); ++i)
    {
        if (wanted.count (list[i].id) > 0)
        {
            taken.push_back (list[i]);
            positions.push_back (i);
        }
    }

    std::erase_if (list, [&wanted] (const NoteData& n) { return wanted.count (n.id) > 0; });
    return { std::move (taken), std::move (positions) };
}

std::vector<int> idsOf (const std::vector<NoteData>& notes)
{
    std::vector<int> ids;
    for (const auto& n : notes)
        ids.push_back (n.id);
    return ids;
}

// The dialogs' placement: centred on the notes' mean position, kept 10 px
// inside the roll at the top left and within it at the bottom right.
juce::Rectangle<int> placeOver (float avgX, float avgY, int w, int h, int rollW, int rollH, int offsetX, int offsetY)
{
    int x = (int) avgX - offsetX;
    x = x < 10 ? 10 : juce::jmin (x, rollW - w - 10);
    int y = (int) avgY - offsetY;
    y = y < 10 ? 10 : juce::jmin (y, rollH - h - 10);
    return { x, y, w, h };
}
} // namespace

//==============================================================================
// The arpeggiator. The store holds the preview in place of the source notes
// while the dialog is open; the roll stays usable meanwhile, so nothing here
// relies on the newest undo entry being the dialog's own.

void PianoRollEditor::openArpeggiator()
{
    if (noteStore == nullptr || selectedNoteIds.empty())
        return;

    if (arpDialog != nullptr)
    {
        keepOpenArpeggiation();
        removeChildComponent (arpDialog.get());
        arpDialog.reset();
    }

    arpSourceNotes.clear();
    arpSourcePositions.clear();
    arpSavedSelection = selectedNoteIds;
    arpSavedCurrentNote = currentNoteId;
    arpPreviewIds.clear();

    const auto notes = noteStore->getNotesCopy();

    for (size_t i = 0; i < notes.size(); ++i)
    {
        if (selectedNoteIds.count (notes[i].id) > 0)
        {
            arpSourceNotes.push_back (notes[i]);
            arpSourcePositions.push_back (i);
        }
    }

    if (arpSourceNotes.empty())
        return;

    // No undo entry yet: Cancel leaves the history exactly as it was, and
    // Apply writes the one entry that brings the source notes back.
    noteStore->replaceNotes (idsOf (arpSourceNotes), {});

    arpDialog = std::make_unique<ArpDialog>();
    arpDialog->sourceNotes = arpSourceNotes;
    arpDialog->updatePreview();

    juce::Component::SafePointer<PianoRollEditor> roll (this);
    arpDialog->onPreview = [roll] (std::vector<NoteData> generated)
    {
        if (auto* r = roll.getComponent())
            r->applyArpPreview (std::move (generated));
    };
    arpDialog->onApply = [roll]
    {
        if (auto* r = roll.getComponent())
            r->acceptArpeggiator();
    };
    arpDialog->onCancel = [roll]
    {
        if (auto* r = roll.getComponent())
            r->cancelArpeggiator();
    };

    float sumX = 0.0f, sumY = 0.0f;
    for (const auto& n : arpSourceNotes)
    {
        sumX += beatToX (n.startBeat);
        sumY += pitchToY (n.noteNumber);
    }

    const auto count = (float) arpSourceNotes.size();
    arpDialog->setBounds (placeOver (sumX / count, sumY / count, 300, 230, getWidth(), getHeight(), 150, 120));
    addAndMakeVisible (*arpDialog);
    refreshNotesFromStore();
    repaint();
}

void PianoRollEditor::applyArpPreview (std::vector<NoteData> notes)
{
    if (noteStore == nullptr || arpDialog == nullptr)
        return;

    // One store edit for the whole preview: note by note, a long preview
    // cost the square of its size.
    arpPreviewIds = noteStore->replaceNotes (arpPreviewIds, std::move (notes));

    selectedNoteIds = std::set<int> (arpPreviewIds.begin(), arpPreviewIds.end());

    if (! arpPreviewIds.empty())
        currentNoteId = arpPreviewIds.front();

    refreshNotesFromStore();
    repaint();
}

void PianoRollEditor::keepOpenArpeggiation()
{
    if (noteStore == nullptr || arpDialog == nullptr || arpSourceNotes.empty())
        return;

    // The history gains the list as it stood at opening: the preview goes out
    // and the sources come back for the snapshot, then the other way round.
    std::vector<NoteData> preview;
    std::vector<size_t> previewPositions;
    const auto sourceIds = idsOf (arpSourceNotes);

    noteStore->editInPlace ([&] (NoteList& list)
    {
        std::tie (preview, previewPositions) = takeOut (list, arpPreviewIds);
        reinsertAt (list, arpSourceNotes, arpSourcePositions);
    });

    noteStore->pushUndoSnapshot();

    noteStore->editInPlace ([&] (NoteList& list)
    {
        takeOut (list, sourceIds);
        reinsertAt (list, preview, previewPositions);
    });

    arpSourceNotes.clear();
    arpSourcePositions.clear();
}

void PianoRollEditor::acceptArpeggiator()
{
    keepOpenArpeggiation();

    selectedNoteIds = std::set<int> (arpPreviewIds.begin(), arpPreviewIds.end());

    if (! arpPreviewIds.empty())
        currentNoteId = arpPreviewIds.front();

    arpSavedSelection.clear();
    arpPreviewIds.clear();

    closeArpDialog();
}

void PianoRollEditor::closeArpDialog()
{
    refreshNotesFromStore();
    repaint();

    if (arpDialog != nullptr)
    {
        removeChildComponent (arpDialog.get());
        arpDialog.reset(); // last: this may run inside the dialog's own callback
    }

    takeKeyboardBack();
}

void PianoRollEditor::cancelArpeggiator()
{
    if (noteStore != nullptr)
    {
        // The source notes go back where they were, with their ids; whatever
        // else was edited meanwhile stays, and so does the history.
        noteStore->editInPlace ([this] (NoteList& list)
        {
            takeOut (list, arpPreviewIds);
            reinsertAt (list, arpSourceNotes, arpSourcePositions);
        });
    }

    selectedNoteIds = arpSavedSelection;
    currentNoteId = arpSavedCurrentNote;
    arpPreviewIds.clear();
    arpSourceNotes.clear();
    arpSourcePositions.clear();
    arpSavedSelection.clear();

    closeArpDialog();
}

//==============================================================================
// Just-intonation tuning. The preview is text only; the store changes on Apply.

namespace
{
void installTuneCallbacks (TuneDialog& dialog, PianoRollEditor& owner, std::function<void (PianoRollEditor&)> apply)
{
    juce::Component::SafePointer<PianoRollEditor> roll (&owner);
    dialog.onApply = [roll, apply]
    {
        if (auto* r = roll.getComponent())
            apply (*r);
    };
    dialog.onCancel = [roll]
    {
        if (auto* r = roll.getComponent())
            r->closeTuneDialog();
    };
}
} // namespace

void PianoRollEditor::openTuneDialog()
{
    if (noteStore == nullptr || selectedNoteIds.size() < 2)
        return;

    closeTuneDialog();

    std::vector<NoteData> kept;
    float sumX = 0.0f, sumY = 0.0f;

    for (const auto& n : noteStore->getNotesCopy())
    {
        if (selectedNoteIds.count (n.id) > 0)
        {
            kept.push_back (n);
            sumX += beatToX (n.startBeat);
            sumY += pitchToY (n.noteNumber);
        }
    }

    if (kept.empty())
        return;

    const auto count = (float) kept.size();
    tuneDialog = std::make_unique<TuneDialog>();
    tuneDialog->setNotes (std::move (kept));
    installTuneCallbacks (*tuneDialog, *this, [] (PianoRollEditor& r) { r.applyTuneNotes(); });
    tuneDialog->setBounds (placeOver (sumX / count, sumY / count, 320, 300, getWidth(), getHeight(), 160, 150));
    addAndMakeVisible (*tuneDialog);
}

void PianoRollEditor::openTunePointsDialog()
{
    if (noteStore == nullptr || selectedPoints.empty())
        return;

    closeTuneDialog();

    const auto notes = noteStore->getNotesCopy();
    auto pointNotes = tunePointNotes (notes, selectedPoints);

    if (pointNotes.empty())
        return;

    float sumX = 0.0f, sumY = 0.0f;
    for (const auto& p : pointNotes)
    {
        sumX += beatToX (p.startBeat);
        sumY += pitchToY (findNoteById (notes, p.id)->noteNumber);
    }

    const auto count = (float) pointNotes.size();
    tuneDialog = std::make_unique<TuneDialog>();
    tuneDialog->setNotes (std::move (pointNotes));
    installTuneCallbacks (*tuneDialog, *this, [pairs = selectedPoints] (PianoRollEditor& r) { r.applyTunePoints (pairs); });
    tuneDialog->setBounds (placeOver (sumX / count, sumY / count, 320, 300, getWidth(), getHeight(), 160, 150));
    addAndMakeVisible (*tuneDialog);
}

void PianoRollEditor::applyTuneNotes()
{
    if (noteStore != nullptr && tuneDialog != nullptr)
    {
        noteStore->pushUndoSnapshot();
        applyJustIntonation (*noteStore, selectedNoteIds, tuneDialog->getRoot(), tuneDialog->getScale());
        refreshNotesFromStore();
    }

    closeTuneDialog();
}

void PianoRollEditor::applyTunePoints (const std::set<std::pair<int, int>>& pairs)
{
    if (noteStore != nullptr && tuneDialog != nullptr)
    {
        // Only the points selected at opening move; pairs whose note or point
        // has gone since are skipped.
        noteStore->pushUndoSnapshot();
        applyPointMoves (*noteStore, tunePointMoves (noteStore->getNotesCopy(), pairs,
                                                     tuneDialog->getRoot(), tuneDialog->getScale()));
        refreshNotesFromStore();
    }

    closeTuneDialog();
}

void PianoRollEditor::closeTuneDialog()
{
    repaint();

    if (tuneDialog != nullptr)
    {
        removeChildComponent (tuneDialog.get());
        tuneDialog.reset(); // last: this may run inside the dialog's own callback
    }

    takeKeyboardBack();
}

//==============================================================================
void PianoRollEditor::joinNotes()
{
    if (noteStore == nullptr || selectedNoteIds.size() < 2)
        return;

    const int id = joinNotesInStore (*noteStore, selectedNoteIds, glideBeats);

    if (id >= 0)
    {
        selectedNoteIds = { id };
        currentNoteId = id;
    }

    refreshNotesFromStore();
    repaint();
}
