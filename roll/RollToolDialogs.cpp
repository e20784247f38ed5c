// The roll's tool dialogs (arpeggiator, just-intonation tuning; one tool
// dialog or the colour panel open at a time), their places and drags, and
// joining.
#include "PianoRollEditor.h"

#include "core/NoteStore.h"
#include "tools/ArpDialog.h"
#include "tools/JoinNotes.h"
#include "tools/LfoDialog.h"
#include "tools/PointEdits.h"
#include "tools/TuneDialog.h"
#include "tools/Tuning.h"

#include <algorithm>
#include <cmath>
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

// The drawn top-left corners at which a dialog shown this big lies whole
// inside the roll, off its edges: x from getX() to getRight(), y likewise.
juce::Rectangle<int> placesInside (juce::Rectangle<int> roll, juce::Point<int> shown)
{
    const auto inside = roll.reduced (dialogMargin);
    return { inside.getX(), inside.getY(), juce::jmax (0, inside.getWidth() - shown.x), juce::jmax (0, inside.getHeight() - shown.y) };
}
} // namespace

// Beside the notes (right, then left), else above or below them, inside the
// roll: the notes a dialog previews stay in sight. A place over the hint
// bar's kept room moves up or right of it where that keeps it in the roll.
// Where no side has room, the place that hides the least of them.
juce::Rectangle<int> placeDialogBeside (juce::Rectangle<float> notes, int w, int h, juce::Rectangle<int> roll,
                                        juce::Rectangle<int> keepClear)
{
    constexpr int gap = 12;
    const auto inside = roll.reduced (dialogMargin);
    const auto sel = notes.getSmallestIntegerContainer();
    const int midX = sel.getCentreX() - w / 2, midY = sel.getCentreY() - h / 2;
    const auto places = placesInside (roll, { w, h });
    const auto clampX = [&] (int x) { return juce::jlimit (places.getX(), places.getRight(), x); };
    const auto clampY = [&] (int y) { return juce::jlimit (places.getY(), places.getBottom(), y); };

    const juce::Rectangle<int> candidates[] = {
        { sel.getRight() + gap, clampY (midY), w, h },
        { sel.getX() - gap - w, clampY (midY), w, h },
        { clampX (midX), sel.getY() - gap - h, w, h },
        { clampX (midX), sel.getBottom() + gap, w, h },
    };

    const auto clearPlace = [&] (juce::Rectangle<int> c) { return inside.contains (c) && ! c.intersects (sel) && ! c.intersects (keepClear); };

    for (const auto& c : candidates)
        if (clearPlace (c))
            return c;

    for (const auto& c : candidates)
        for (const auto& moved : { c.withY (keepClear.getY() - gap - h), c.withX (keepClear.getRight() + gap) })
            if (c.intersects (keepClear) && clearPlace (moved))
                return moved;

    juce::Rectangle<int> best;
    long long leastHidden = -1;
    bool bestClear = false;

    for (const auto& c : candidates)
    {
        const juce::Rectangle<int> kept (clampX (c.getX()), clampY (c.getY()), w, h);
        const auto hidden = kept.getIntersection (sel);
        const long long area = (long long) hidden.getWidth() * hidden.getHeight();
        const bool clear = ! kept.intersects (keepClear);

        if (leastHidden < 0 || area < leastHidden || (area == leastHidden && clear && ! bestClear))
        {
            best = kept;
            leastHidden = area;
            bestClear = clear;
        }
    }

    return best;
}

float dialogScale (int w, int h, juce::Rectangle<int> roll) noexcept
{
    const auto inside = roll.reduced (dialogMargin);

    if (w <= 0 || h <= 0)
        return 1.0f;

    // Never so small that the transform has no inverse.
    const float s = juce::jmin ((float) inside.getWidth() / (float) w, (float) inside.getHeight() / (float) h);
    return juce::jlimit (0.05f, 1.0f, s);
}

namespace
{
// At full size a dialog's bounds are its place. Scaled, its bounds are in
// units of the scale, so that a drag by its title strip still keeps the
// pressed point under the mouse.
void setDialogPlace (juce::Component& dialog, juce::Point<int> at, int w, int h, float scale)
{
    if (scale >= 1.0f)
    {
        dialog.setTransform ({});
        dialog.setBounds (at.x, at.y, w, h);
        return;
    }

    dialog.setTransform (juce::AffineTransform::scale (scale));
    dialog.setBounds (juce::roundToInt ((float) at.x / scale), juce::roundToInt ((float) at.y / scale), w, h);
}

juce::Point<int> scaledSize (int w, int h, float scale)
{
    return { (int) std::ceil ((float) w * scale), (int) std::ceil ((float) h * scale) };
}
} // namespace

void PianoRollEditor::showToolDialog (juce::Component& dialog, TitleStripDrag& titleDrag, juce::Rectangle<float> notes, int w, int h)
{
    const auto roll = getLocalBounds();
    const float scale = dialogScale (w, h, roll);
    const auto shown = scaledSize (w, h, scale);
    const auto keep = getPanelLayout().hintKept.getSmallestIntegerContainer();
    setDialogPlace (dialog, placeDialogBeside (notes, shown.x, shown.y, roll, keep).getPosition(), w, h, scale);
    titleDrag.bounds = &dialogDrag;
}

void PianoRollEditor::keepDialogInside (juce::Component& dialog)
{
    const int w = dialog.getWidth(), h = dialog.getHeight();
    const float scale = dialogScale (w, h, getLocalBounds());
    const auto places = placesInside (getLocalBounds(), scaledSize (w, h, scale));
    const auto at = dialog.getBoundsInParent().getPosition();
    setDialogPlace (dialog,
                    { juce::jlimit (places.getX(), places.getRight(), at.x), juce::jlimit (places.getY(), places.getBottom(), at.y) },
                    w, h, scale);
}

void DialogDragBounds::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>&, const juce::Rectangle<int>& limits,
                                    bool, bool, bool, bool)
{
    // A scaled dialog's bounds are in units of its scale (setDialogPlace).
    // The drawn places allowed are taken into those units, rounded inwards,
    // and nothing else is rounded: within them it moves as the pointer does.
    const int w = bounds.getWidth(), h = bounds.getHeight();
    const float scale = dialogScale (w, h, limits);
    const auto places = placesInside (limits, scaledSize (w, h, scale));
    const auto keep = [scale] (int at, int first, int last)
    {
        const int lowest = (int) std::ceil ((float) first / scale);
        return juce::jlimit (lowest, juce::jmax (lowest, (int) std::floor ((float) last / scale)), at);
    };

    bounds.setPosition (keep (bounds.getX(), places.getX(), places.getRight()), keep (bounds.getY(), places.getY(), places.getBottom()));
}

void PianoRollEditor::resized()
{
    for (auto* dialog : { (juce::Component*) arpDialog.get(), (juce::Component*) tuneDialog.get(), (juce::Component*) lfoDialog.get() })
        if (dialog != nullptr)
            keepDialogInside (*dialog);
}

void PianoRollEditor::placeWindowOverRoll (juce::Component& window) const
{
    const auto roll = getScreenBounds();
    const auto inside = roll.reduced (dialogMargin);
    const int keptTop = roll.getY() + (int) getPanelLayout().hintKept.getY();
    const auto above = inside.withBottom (juce::jlimit (inside.getY(), inside.getBottom(), keptTop - dialogMargin));
    auto r = window.getBounds().withCentre ({ inside.getCentreX(), above.getCentreY() });

    // Where it is taller than the room above the hint, it keeps to the roll's top.
    r.setY (juce::jmax (inside.getY(), juce::jmin (r.getY(), inside.getBottom() - r.getHeight())));
    r.setX (juce::jmax (inside.getX(), juce::jmin (r.getX(), inside.getRight() - r.getWidth())));
    window.setBounds (r);
}

juce::Rectangle<float> PianoRollEditor::notesScreenBounds (const std::vector<NoteData>& notes) const
{
    juce::Rectangle<float> bounds;
    const float rowH = getRowHeight();

    for (const auto& n : notes)
    {
        double lo = 0.0, hi = 0.0;

        for (const auto& p : n.pitchPoints)
        {
            lo = juce::jmin (lo, p.pitchOffset);
            hi = juce::jmax (hi, p.pitchOffset);
        }

        const float top = pitchToYFractional ((double) n.noteNumber + hi);
        const float bottom = pitchToYFractional ((double) n.noteNumber + lo) + rowH;
        const juce::Rectangle<float> r (beatToX (n.startBeat), top, juce::jmax (1.0f, noteWidth (n)), bottom - top);
        bounds = bounds.isEmpty() ? r : bounds.getUnion (r);
    }

    return bounds;
}

namespace
{
} // namespace

//==============================================================================
// The arpeggiator. The store holds the preview in place of the source notes
// while the dialog is open; the roll stays usable meanwhile, so nothing here
// relies on the newest undo entry being the dialog's own.

void PianoRollEditor::openArpeggiator()
{
    if (noteStore == nullptr)
        return;

    cancelToolDialogsOtherThan (ToolDialogKind::arpeggiator);

    if (selectedNoteIds.empty())
        return;

    if (arpDialog != nullptr)
    {
        keepOpenArpeggiation();
        removeChildComponent (arpDialog.get());
        arpDialog.reset();
    }

    arpEdit.sourceNotes.clear();
    arpEdit.sourcePositions.clear();
    arpEdit.savedSelection = selectedNoteIds;
    arpEdit.savedCurrentNote = currentNoteId;
    arpEdit.previewIds.clear();

    const auto notes = noteStore->getNotesCopy();

    for (size_t i = 0; i < notes.size(); ++i)
    {
        if (selectedNoteIds.count (notes[i].id) > 0)
        {
            arpEdit.sourceNotes.push_back (notes[i]);
            arpEdit.sourcePositions.push_back (i);
        }
    }

    if (arpEdit.sourceNotes.empty())
        return;

    // No undo entry yet: Cancel leaves the history exactly as it was, and
    // Apply writes the one entry that brings the source notes back.
    noteStore->replaceNotes (idsOf (arpEdit.sourceNotes), {});

    arpDialog = std::make_unique<ArpDialog>();
    arpDialog->sourceNotes = arpEdit.sourceNotes;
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

    showToolDialog (*arpDialog, arpDialog->titleDrag, notesScreenBounds (arpEdit.sourceNotes), 300, 230);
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
    arpEdit.previewIds = noteStore->replaceNotes (arpEdit.previewIds, std::move (notes));

    selectedNoteIds = std::set<int> (arpEdit.previewIds.begin(), arpEdit.previewIds.end());

    if (! arpEdit.previewIds.empty())
        currentNoteId = arpEdit.previewIds.front();

    refreshNotesFromStore();
    repaint();
}

void PianoRollEditor::keepOpenArpeggiation()
{
    if (noteStore == nullptr || arpDialog == nullptr || arpEdit.sourceNotes.empty())
        return;

    // The history gains the list as it stood at opening: the preview goes out
    // and the sources come back for the snapshot, then the other way round.
    std::vector<NoteData> preview;
    std::vector<size_t> previewPositions;
    const auto sourceIds = idsOf (arpEdit.sourceNotes);

    noteStore->editInPlace ([&] (NoteList& list)
    {
        std::tie (preview, previewPositions) = takeOut (list, arpEdit.previewIds);
        reinsertAt (list, arpEdit.sourceNotes, arpEdit.sourcePositions);
    });

    noteStore->pushUndoSnapshot();

    noteStore->editInPlace ([&] (NoteList& list)
    {
        takeOut (list, sourceIds);
        reinsertAt (list, preview, previewPositions);
    });

    arpEdit.sourceNotes.clear();
    arpEdit.sourcePositions.clear();
}

void PianoRollEditor::acceptArpeggiator()
{
    keepOpenArpeggiation();

    selectedNoteIds = std::set<int> (arpEdit.previewIds.begin(), arpEdit.previewIds.end());

    if (! arpEdit.previewIds.empty())
        currentNoteId = arpEdit.previewIds.front();

    arpEdit.savedSelection.clear();
    arpEdit.previewIds.clear();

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
            takeOut (list, arpEdit.previewIds);
            reinsertAt (list, arpEdit.sourceNotes, arpEdit.sourcePositions);
        });
    }

    selectedNoteIds = arpEdit.savedSelection;
    currentNoteId = arpEdit.savedCurrentNote;
    arpEdit.previewIds.clear();
    arpEdit.sourceNotes.clear();
    arpEdit.sourcePositions.clear();
    arpEdit.savedSelection.clear();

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
    if (noteStore == nullptr)
        return;

    // A cancelled arpeggiation gives back its source notes and their selection.
    cancelToolDialogsOtherThan (ToolDialogKind::tuning);

    if (selectedNoteIds.size() < 2)
        return;

    closeTuneDialog();

    std::vector<NoteData> kept;

    for (const auto& n : noteStore->getNotesCopy())
        if (selectedNoteIds.count (n.id) > 0)
            kept.push_back (n);

    if (kept.empty())
        return;

    const auto notesShown = notesScreenBounds (kept);
    tuneDialog = std::make_unique<TuneDialog>();
    tuneDialog->setNotes (std::move (kept));
    installTuneCallbacks (*tuneDialog, *this, [] (PianoRollEditor& r) { r.applyTuneNotes(); });
    showToolDialog (*tuneDialog, tuneDialog->titleDrag, notesShown, 320, 300);
    addAndMakeVisible (*tuneDialog);
}

void PianoRollEditor::openTunePointsDialog()
{
    if (noteStore == nullptr)
        return;

    cancelToolDialogsOtherThan (ToolDialogKind::tuning);

    if (selectedPoints.empty())
        return;

    closeTuneDialog();

    const auto notes = noteStore->getNotesCopy();
    auto pointNotes = tunePointNotes (notes, selectedPoints);

    if (pointNotes.empty())
        return;

    std::vector<NoteData> owners;
    for (const auto& p : pointNotes)
        if (const auto* n = findNoteById (notes, p.id))
            owners.push_back (*n);

    tuneDialog = std::make_unique<TuneDialog>();
    tuneDialog->setNotes (std::move (pointNotes));
    installTuneCallbacks (*tuneDialog, *this, [pairs = selectedPoints] (PianoRollEditor& r) { r.applyTunePoints (pairs); });
    showToolDialog (*tuneDialog, tuneDialog->titleDrag, notesScreenBounds (owners), 320, 300);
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
void PianoRollEditor::cancelToolDialogsOtherThan (ToolDialogKind kept)
{
    if (kept != ToolDialogKind::arpeggiator && arpDialog != nullptr)
        cancelArpeggiator();

    if (kept != ToolDialogKind::tuning && tuneDialog != nullptr)
        closeTuneDialog();

    if (kept != ToolDialogKind::lfo && lfoDialog != nullptr)
        cancelLfo();

    if (kept != ToolDialogKind::colour && colourPanel.open)
        closeColourDialog();
}

bool PianoRollEditor::cancelOpenToolDialog()
{
    if (arpDialog == nullptr && tuneDialog == nullptr && lfoDialog == nullptr && ! colourPanel.open)
        return false;

    // Runs from the roll's own key handler, even for a key that started in a
    // control of the dialog: nothing of the dialog is used after it goes.
    cancelToolDialogsOtherThan (ToolDialogKind::none);
    return true;
}

//==============================================================================
void PianoRollEditor::joinNotes()
{
    if (noteStore == nullptr || selectedNoteIds.size() < 2)
        return;

    const int id = joinNotesInStore (*noteStore, selectedNoteIds, settings.glideBeats);

    if (id >= 0)
    {
        selectedNoteIds = { id };
        currentNoteId = id;
    }

    refreshNotesFromStore();
    repaint();
}
