// The roll's arpeggiator and tuning dialogs and joining, through the store:
// previews, Apply as one undo step, Cancel restoring the list and leaving the
// history alone, and dialogs closed from inside their own callbacks. Escape
// cancels the open tool dialog, and only one of them, or the colour panel,
// is ever open.
#include "RollRig.h"
#include "tools/ArpDialog.h"
#include "tools/LfoDialog.h"
#include "tools/TuneDialog.h"

#include <gtest/gtest.h>

namespace
{
using rolltest::RollRig;

template <typename Pred>
bool pumpUntil (Pred done)
{
    for (int i = 0; i < 200 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    return done();
}

// The history as a list of lists: what each undo would bring back, newest
// first, then what each redo would bring back. Leaves the store as it was.
std::vector<NoteList> historyOf (NoteStore& store)
{
    std::vector<NoteList> lists;
    int undos = 0, redos = 0;

    for (; store.canUndo(); ++undos)
    {
        store.undo();
        lists.push_back (store.getNotesCopy());
    }

    for (int i = 0; i < undos; ++i)
        store.redo();

    lists.push_back ({}); // divider

    for (; store.canRedo(); ++redos)
    {
        store.redo();
        lists.push_back (store.getNotesCopy());
    }

    for (int i = 0; i < redos; ++i)
        store.undo();

    return lists;
}

struct ArpRig : RollRig
{
    ArpRig()
    {
        // A history with something to redo: Cancel must keep that too.
        store.pushUndoSnapshot();
        store.createNote (40, 20.0, 1.0);
        store.undo();

        other = addNote (72, 8.0, 1.0);
        source = addNote (62, 0.0, 2.0);
        chordNote = addNote (64, 0.0, 2.0);
        roll.selectedNoteIds = { source, chordNote };
        roll.currentNoteId = chordNote;
    }

    void openAndPreview()
    {
        roll.openArpeggiator();
        ASSERT_NE (roll.arpDialog, nullptr);
        ASSERT_TRUE (pumpUntil ([this] { return roll.arpEdit.previewIds.size() == 4; }));
    }

    void click (juce::Button& b)
    {
        b.triggerClick();
        pumpUntil ([this] { return roll.arpDialog == nullptr; });
    }

    int other = -1, source = -1, chordNote = -1;
};
} // namespace

TEST (RollArpeggiator, OpeningShowsThePreviewInPlaceOfTheSourceNotes)
{
    ArpRig rig;
    const auto history = historyOf (rig.store);
    rig.openAndPreview();

    auto& d = *rig.roll.arpDialog;
    EXPECT_EQ (d.getParentComponent(), &rig.roll);
    // Beside the notes it arpeggiates (beats 0 to 2, pitches 62 and 64), not over them.
    const auto rowH = rig.roll.getRowHeight();
    const juce::Rectangle<float> sources (rig.xAt (0.0), rig.roll.pitchToY (64), rig.xAt (2.0) - rig.xAt (0.0), 3.0f * rowH);
    EXPECT_FALSE (d.getBounds().toFloat().intersects (sources));
    EXPECT_TRUE (rig.roll.getLocalBounds().contains (d.getBounds()));

    const auto notes = rig.store.getNotesCopy();
    ASSERT_EQ (notes.size(), 5u); // the other note and four steps of 1/8 over two beats
    EXPECT_EQ (notes[0].id, rig.other);
    EXPECT_EQ (rig.roll.selectedNoteIds, std::set<int> (rig.roll.arpEdit.previewIds.begin(), rig.roll.arpEdit.previewIds.end()));
    EXPECT_EQ (rig.roll.currentNoteId, rig.roll.arpEdit.previewIds.front());
    EXPECT_EQ (historyOf (rig.store), history); // previews leave no trace in the history
}

TEST (RollArpeggiator, ApplyIsOneUndoStepThatBringsTheSourcesBack)
{
    ArpRig rig;
    const auto before = rig.store.getNotesCopy();
    const auto steps = rig.undoSteps();
    rig.openAndPreview();
    rig.roll.arpDialog->setPattern (1);
    const auto preview = rig.store.getNotesCopy();
    const auto previewIds = rig.roll.arpEdit.previewIds;

    rig.click (rig.roll.arpDialog->applyButton);

    ASSERT_EQ (rig.roll.arpDialog, nullptr);
    EXPECT_EQ (rig.roll.getNumChildComponents(), 0);
    EXPECT_EQ (rig.store.getNotesCopy(), preview);
    EXPECT_EQ (rig.roll.selectedNoteIds, std::set<int> (previewIds.begin(), previewIds.end()));
    EXPECT_EQ (rig.undoSteps(), steps + 1);

    rig.store.undo();
    EXPECT_EQ (rig.store.getNotesCopy(), before);
    rig.store.redo();
    EXPECT_EQ (rig.store.getNotesCopy(), preview);
}

TEST (RollArpeggiator, CancelRestoresListSelectionAndCurrentNoteAndKeepsTheHistory)
{
    ArpRig rig;
    const auto before = rig.store.getNotesCopy();
    const auto history = historyOf (rig.store);
    rig.openAndPreview();

    // Several control changes, each a new preview.
    rig.roll.arpDialog->setPattern (3);
    rig.roll.arpDialog->rateSlider.setValue (0.0, juce::sendNotificationSync);
    rig.roll.arpDialog->setNoteType (1);

    rig.click (rig.roll.arpDialog->cancelButton);

    ASSERT_EQ (rig.roll.arpDialog, nullptr);
    EXPECT_EQ (rig.store.getNotesCopy(), before);
    EXPECT_EQ (rig.roll.selectedNoteIds, (std::set<int> { rig.source, rig.chordNote }));
    EXPECT_EQ (rig.roll.currentNoteId, rig.chordNote);
    EXPECT_EQ (historyOf (rig.store), history);
}

TEST (RollArpeggiator, CancelKeepsAnEditMadeWhileTheDialogWasOpen)
{
    ArpRig rig;
    rig.openAndPreview();

    // The roll stays usable: an edit of another note, with its own undo entry.
    rig.store.pushUndoSnapshot();
    rig.store.setNoteVelocity (rig.other, 12);
    const auto history = historyOf (rig.store);

    rig.click (rig.roll.arpDialog->cancelButton);

    const auto notes = rig.store.getNotesCopy();
    ASSERT_EQ (notes.size(), 3u);
    EXPECT_EQ (notes[0].id, rig.other);
    EXPECT_EQ (notes[0].velocity, 12); // not undone instead of the arpeggio
    EXPECT_EQ (notes[1].id, rig.source);
    EXPECT_EQ (notes[2].id, rig.chordNote);
    EXPECT_EQ (historyOf (rig.store), history);
}

TEST (RollArpeggiator, OpeningAgainKeepsThePreviewAsNotesWithItsUndoStep)
{
    ArpRig rig;
    const auto before = rig.store.getNotesCopy();
    const auto steps = rig.undoSteps();
    rig.openAndPreview();
    const auto firstPreview = rig.roll.arpEdit.previewIds;

    rig.roll.openArpeggiator(); // arpeggiates the selection, which is the preview
    ASSERT_NE (rig.roll.arpDialog, nullptr);
    EXPECT_EQ (rig.roll.arpEdit.sourceNotes.size(), firstPreview.size());
    EXPECT_EQ (rig.undoSteps(), steps + 1);

    rig.click (rig.roll.arpDialog->cancelButton);
    for (int id : firstPreview)
        EXPECT_NE (rig.roll.findCachedNote (id), nullptr);

    rig.store.undo();
    EXPECT_EQ (rig.store.getNotesCopy(), before);
}

// A long note at fast rates: every control change is one store edit however
// big the preview (note by note, it cost the square of its size), and Apply
// is still the one undo step that brings the source note back.
TEST (RollArpeggiator, LongPreviewIsOneStoreEditAndApplyOneUndoStep)
{
    RollRig rig;
    rig.addNote (40, 600.0, 1.0);
    const int source = rig.addNote (60, 0.0, 512.0);
    rig.roll.selectedNoteIds = { source };
    const auto before = rig.store.getNotesCopy();
    const auto steps = rig.undoSteps();

    rig.roll.openArpeggiator();
    ASSERT_NE (rig.roll.arpDialog, nullptr);
    // The first preview (1/8) comes from the knobs' own notifications.
    ASSERT_TRUE (pumpUntil ([&rig] { return rig.roll.arpEdit.previewIds.size() == 1024; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    struct Case { double rateKnob; size_t previewNotes; };
    const Case cases[] = { { 6.0, 8192 }, { 3.0, 1024 }, { 5.0, 4096 }, { 6.0, 8192 } };

    for (const auto& c : cases)
    {
        const auto edits = rig.store.getEditCount();
        rig.roll.arpDialog->rateSlider.setValue (c.rateKnob, juce::sendNotificationSync);

        EXPECT_EQ (rig.store.getEditCount(), edits + 1) << "rate knob " << c.rateKnob;
        EXPECT_EQ (rig.roll.arpEdit.previewIds.size(), c.previewNotes) << "rate knob " << c.rateKnob;
        EXPECT_EQ (rig.store.getNotesCopy().size(), c.previewNotes + 1) << "rate knob " << c.rateKnob;
    }

    const auto preview = rig.store.getNotesCopy();
    rig.roll.arpDialog->applyButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&rig] { return rig.roll.arpDialog == nullptr; }));

    EXPECT_EQ (rig.store.getNotesCopy(), preview);
    EXPECT_EQ (rig.undoSteps(), steps + 1);
    rig.store.undo();
    EXPECT_EQ (rig.store.getNotesCopy(), before);
    rig.store.redo();
    EXPECT_EQ (rig.store.getNotesCopy(), preview);
}

TEST (RollArpeggiator, NothingOpensWithoutSelectedNotesInTheStore)
{
    const std::set<int> selections[] = { {}, { 999 } };

    for (const auto& selection : selections)
    {
        RollRig rig;
        rig.addNote (60, 0.0, 1.0);
        rig.roll.selectedNoteIds = selection;
        rig.roll.openArpeggiator();
        EXPECT_EQ (rig.roll.arpDialog, nullptr);
        EXPECT_FALSE (rig.store.canUndo());
        EXPECT_EQ (rig.store.getNotesCopy().size(), 1u);
    }
}

TEST (RollToolDialogs, ACallbackOutlivingTheRollDoesNothing)
{
    NoteStore store;
    const int a = store.createNote (60, 0.0, 1.0);
    const int b = store.createNote (64, 0.0, 1.0);
    auto roll = std::make_unique<PianoRollEditor> (&store);
    roll->setSize (1064, 660);
    roll->selectedNoteIds = { a, b };

    // One tool dialog at a time: the tuning's goes when the arpeggiator's opens.
    roll->openTuneDialog();
    ASSERT_NE (roll->tuneDialog, nullptr);
    auto tuneApply = roll->tuneDialog->onApply;

    roll->openArpeggiator();
    ASSERT_NE (roll->arpDialog, nullptr);
    roll->arpDialog->updatePreview();
    auto preview = roll->arpDialog->onPreview;
    auto apply = roll->arpDialog->onApply;
    auto cancel = roll->arpDialog->onCancel;

    roll.reset();
    const auto afterClose = store.getNotesCopy();

    // Closing the roll keeps the open preview as notes, undoable in one step.
    EXPECT_EQ (afterClose.size(), 2u); // a one-beat chord in 1/8 steps: two notes
    ASSERT_TRUE (store.canUndo());
    store.undo();
    EXPECT_EQ (store.getNotesCopy().size(), 2u);
    EXPECT_EQ (store.getNotesCopy()[0].id, a);
    store.redo();

    preview ({ store.getNotesCopy().front() });
    apply();
    cancel();
    tuneApply();
    EXPECT_EQ (store.getNotesCopy(), afterClose);
}

TEST (RollTuning, NotesDialogPreviewsAndAppliesAsOneStep)
{
    RollRig rig;
    const int c = rig.addNote (60, 0.0, 1.0), e = rig.addNote (64, 0.0, 1.0), g = rig.addNote (67, 0.0, 1.0);

    rig.roll.selectedNoteIds = { c };
    rig.roll.openTuneDialog();
    EXPECT_EQ (rig.roll.tuneDialog, nullptr); // one note: no dialog

    rig.roll.selectedNoteIds = { c, e, g };
    rig.roll.openTuneDialog();
    ASSERT_NE (rig.roll.tuneDialog, nullptr);
    EXPECT_EQ (rig.roll.tuneDialog->detectedLabel.getText(), "Detected: C major");
    EXPECT_EQ (rig.roll.tuneDialog->getBounds().getWidth(), 320);
    EXPECT_FALSE (rig.store.canUndo()); // the preview is text only

    rig.roll.tuneDialog->applyButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return rig.roll.tuneDialog == nullptr; }));

    EXPECT_TRUE (rig.note (c).pitchPoints.empty());
    ASSERT_EQ (rig.note (e).pitchPoints.size(), 2u);
    EXPECT_NEAR (rig.note (e).pitchPoints[1].pitchOffset, -0.137, 1e-3);
    EXPECT_NEAR (rig.note (g).pitchPoints[0].pitchOffset, 0.02, 1e-3);
    EXPECT_EQ (rig.undoSteps(), 1);
}

TEST (RollTuning, CancelClosesWithoutAnyChange)
{
    RollRig rig;
    rig.roll.selectedNoteIds = { rig.addNote (60, 0.0, 1.0), rig.addNote (64, 0.0, 1.0) };
    const auto before = rig.store.getNotesCopy();
    rig.roll.openTuneDialog();
    rig.roll.tuneDialog->cancelButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return rig.roll.tuneDialog == nullptr; }));
    EXPECT_EQ (rig.store.getNotesCopy(), before);
    EXPECT_FALSE (rig.store.canUndo());
}

TEST (RollTuning, PointsDialogMovesOnlyTheSelectedPoints)
{
    RollRig rig;
    const PointList curve = { { 0.0, 0.0 }, { 0.5, 4.3 }, { 1.0, 0.3 } };
    const int tuned = rig.addNote (60, 0.0, 2.0, curve);
    const int untouched = rig.addNote (60, 4.0, 2.0, curve);

    rig.roll.selectedPoints = { { tuned, 1 } };
    rig.roll.openTunePointsDialog();
    ASSERT_NE (rig.roll.tuneDialog, nullptr);
    EXPECT_EQ (rig.roll.tuneDialog->detectedLabel.getText(), "Detected: E major");

    rig.roll.selectedPoints.clear(); // Apply acts on the points selected at opening
    rig.roll.tuneDialog->rootCombo.setSelectedId (1, juce::sendNotificationSync);
    rig.roll.tuneDialog->scaleCombo.setSelectedId (1, juce::sendNotificationSync);
    rig.roll.tuneDialog->applyButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return rig.roll.tuneDialog == nullptr; }));

    const auto t = rig.note (tuned).pitchPoints;
    EXPECT_NEAR (t[1].pitchOffset, 3.863, 1e-6);
    EXPECT_EQ (t[0], curve[0]);
    EXPECT_EQ (t[2], curve[2]);
    EXPECT_EQ (rig.note (untouched).pitchPoints, curve);
    EXPECT_EQ (rig.undoSteps(), 1);
}

TEST (RollTuning, PointsDialogNeedsAnExistingPoint)
{
    RollRig rig;
    const int id = rig.addNote (60, 0.0, 1.0, { { 0.0, 0.0 }, { 1.0, 0.0 } });
    const std::set<std::pair<int, int>> selections[] = { {}, { { id, 5 } }, { { 999, 0 } } };

    for (const auto& s : selections)
    {
        rig.roll.selectedPoints = s;
        rig.roll.openTunePointsDialog();
        EXPECT_EQ (rig.roll.tuneDialog, nullptr);
    }
}

TEST (RollJoin, SelectedNotesBecomeOneGlidingSelectedNote)
{
    struct Case { double glide; PointList expected; };
    const Case cases[] = {
        { 0.5, { { 0.0, 0.0 }, { 0.25, 0.0 }, { 0.5, 4.0 }, { 1.0, 4.0 } } },
        { 4.0, { { 0.0, 0.0 }, { 0.5, 4.0 }, { 1.0, 4.0 } } },
    };

    for (const auto& c : cases)
    {
        RollRig rig;
        rig.roll.selectedNoteIds = { rig.addNote (60, 0.0, 1.0), rig.addNote (64, 1.0, 1.0) };
        rig.roll.settings.glideBeats = c.glide;
        rig.roll.joinNotes();

        const auto notes = rig.store.getNotesCopy();
        ASSERT_EQ (notes.size(), 1u);
        EXPECT_EQ (rig.roll.selectedNoteIds, std::set<int> { notes[0].id });
        EXPECT_EQ (rig.roll.currentNoteId, notes[0].id);
        EXPECT_DOUBLE_EQ (notes[0].lengthBeats, 2.0);
        ASSERT_EQ (notes[0].pitchPoints.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_NEAR (notes[0].pitchPoints[i].time, c.expected[i].time, 1e-9);
            EXPECT_NEAR (notes[0].pitchPoints[i].pitchOffset, c.expected[i].pitchOffset, 1e-9);
        }
        EXPECT_EQ (rig.undoSteps(), 1);
    }
}

TEST (RollJoin, OneSelectedNoteJoinsNothing)
{
    RollRig rig;
    rig.roll.selectedNoteIds = { rig.addNote (60, 0.0, 1.0) };
    rig.addNote (64, 1.0, 1.0);
    rig.roll.joinNotes();
    EXPECT_EQ (rig.store.getNotesCopy().size(), 2u);
    EXPECT_FALSE (rig.store.canUndo());
}

//==============================================================================
namespace
{
// The menus answered at once with a chosen id, as a user would pick it.
struct MenuRig : RollRig
{
    MenuRig()
    {
        roll.menuPresenter = [this] (PianoRollEditor::MenuKind, const RollMenu& items, std::function<void (int)> done)
        {
            lastItems.clear();
            for (const auto& item : items)
                lastItems.add (item.text);
            done (nextAnswer);
        };
    }

    int nextAnswer = 0;
    juce::StringArray lastItems;
};
} // namespace

TEST (RollToolMenus, NoteAndMultiNoteEntriesOpenTheirTools)
{
    struct Case { const char* what; bool multi; int answer; const char* entry; };
    const Case cases[] = {
        { "note menu Arpeggiate", false, NoteMenuId::arpeggiate, "Arpeggiate 2 notes" },
        { "note menu Tune", false, NoteMenuId::tune, "Tune 2 notes (JI)" },
        { "note menu Change Color", false, NoteMenuId::changeColour, "Change Color..." },
        { "multi-note Arpeggiate", true, MultiNoteMenuId::arpeggiate, "Arpeggiate 2 notes" },
        { "multi-note Join", true, MultiNoteMenuId::join, "Join 2 notes  (J)" },
        { "multi-note Tune", true, MultiNoteMenuId::tune, "Tune 2 notes" },
    };

    for (const auto& c : cases)
    {
        MenuRig rig;
        const int a = rig.addNote (60, 0.0, 1.0), b = rig.addNote (64, 1.0, 1.0);
        rig.roll.selectedNoteIds = { a, b };
        rig.nextAnswer = c.answer;

        if (c.multi)
            rig.roll.openMultiNoteMenu ({ 10, 10 });
        else
            rig.roll.openNoteMenu (a, rig.xAt (0.5), { 10, 10 });

        EXPECT_TRUE (rig.lastItems.contains (c.entry)) << c.what;

        const auto id = c.answer;
        const bool arp = id == (c.multi ? (int) MultiNoteMenuId::arpeggiate : (int) NoteMenuId::arpeggiate);
        const bool tune = id == (c.multi ? (int) MultiNoteMenuId::tune : (int) NoteMenuId::tune);
        const bool colour = ! c.multi && id == NoteMenuId::changeColour;
        const bool join = c.multi && id == MultiNoteMenuId::join;

        EXPECT_EQ (rig.roll.arpDialog != nullptr, arp) << c.what;
        EXPECT_EQ (rig.roll.tuneDialog != nullptr, tune) << c.what;
        EXPECT_EQ (rig.roll.colourPanel.open, colour) << c.what;
        EXPECT_EQ (rig.roll.colourPanel.noteId, colour ? a : -1) << c.what;
        EXPECT_EQ (rig.store.getNotesCopy().size(), join ? 1u : (arp ? 0u : 2u)) << c.what;
    }
}

TEST (RollToolMenus, TunePointsEntryOpensTheDialogForTheSelectedPoints)
{
    MenuRig rig;
    const int id = rig.addNote (60, 0.0, 2.0, { { 0.0, 0.0 }, { 0.5, 4.3 }, { 1.0, 0.0 } });
    rig.roll.selectedPoints = { { id, 1 } };
    rig.nextAnswer = buildPointMenu (rig.roll.selectedPoints, rig.roll.getMenuTools()).tuneId;
    ASSERT_GT (rig.nextAnswer, 0);
    rig.roll.showPointMenu (100, 100);
    EXPECT_TRUE (rig.lastItems.contains ("Tune Points..."));
    ASSERT_NE (rig.roll.tuneDialog, nullptr);
    EXPECT_EQ (rig.roll.tuneDialog->detectedLabel.getText(), "Detected: E major");
}

TEST (RollToolMenus, JKeyJoinsTwoOrMoreSelectedNotes)
{
    RollRig rig;
    const int a = rig.addNote (60, 0.0, 1.0), b = rig.addNote (64, 1.0, 1.0), c = rig.addNote (67, 2.0, 1.0);
    rig.roll.selectedNoteIds = { a, b };
    EXPECT_TRUE (rig.roll.keyPressed (juce::KeyPress ('j', juce::ModifierKeys(), 'j')));

    const auto notes = rig.store.getNotesCopy();
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[0].id, c);
    EXPECT_EQ (rig.roll.selectedNoteIds, std::set<int> { notes[1].id });
    EXPECT_DOUBLE_EQ (notes[1].lengthBeats, 2.0);
}

TEST (RollToolScreenshots, ArpeggiatorOpenOverItsPreview)
{
    NoteStore store;
    PianoRollEditor roll (&store);
    roll.setSize (1000, 650);
    roll.view.scrollY = 50.0f;
    roll.view.zoomX = 4.0f;

    std::set<int> chord;
    for (int pitch : { 60, 64, 67 })
        chord.insert (store.createNote (pitch, 2.0, 4.0));
    store.createNote (55, 0.0, 2.0);
    store.createNote (72, 7.0, 1.5);
    roll.refreshNotesFromStore();
    roll.selectedNoteIds = chord;

    roll.openArpeggiator();
    ASSERT_NE (roll.arpDialog, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return ! roll.arpEdit.previewIds.empty(); }));
    roll.arpDialog->setPattern (2); // U/D
    const auto at = roll.arpDialog->getPosition();

    juce::Image image (juce::Image::ARGB, roll.getWidth(), roll.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        roll.paintEntireComponent (g, false);
    }

    // The dialog is in the picture: its fixed body colour under its title strip.
    const auto body = image.getPixelAt (at.x + 290, at.y + 25);
    EXPECT_NEAR (body.getRed(), 0x0f, 12);
    EXPECT_NEAR (body.getBlue(), 0x2a, 12);

    const auto dir = juce::SystemStats::getEnvironmentVariable ("QUAVERLY_SCREENSHOT_DIR", {});
    const auto file = (dir.isNotEmpty() ? juce::File (dir) : juce::File::getSpecialLocation (juce::File::tempDirectory))
                          .getChildFile ("roll-arpeggiator-dialog.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));

    roll.arpDialog->cancelButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return roll.arpDialog == nullptr; }));
}

// Each tool dialog goes beside the notes it edits (right, left, above or
// below, in that order of choice), inside the roll; only where no side has
// room does it cover them, as little as it can.
TEST (RollToolDialogs, PlacedBesideTheEditedNotes)
{
    const juce::Rectangle<int> roll (0, 0, 1064, 660);

    struct Case
    {
        juce::Rectangle<float> notes;
        int w, h;
        juce::Point<int> at;
        bool covers;
    };

    const Case cases[] = {
        { { 100.0f, 200.0f, 64.0f, 40.0f }, 300, 230, { 176, 105 }, false },   // right, centred on the notes
        { { 900.0f, 200.0f, 100.0f, 40.0f }, 300, 230, { 588, 105 }, false },  // no room right: left
        { { 100.0f, 400.0f, 880.0f, 30.0f }, 300, 230, { 390, 158 }, false },  // wide: above
        { { 100.0f, 30.0f, 880.0f, 30.0f }, 300, 230, { 390, 72 }, false },    // at the top: below
        { { 20.0f, 10.0f, 1020.0f, 300.0f }, 320, 300, { 370, 322 }, false },  // the bottom is free
        { { 40.0f, 20.0f, 1000.0f, 600.0f }, 340, 385, { 10, 128 }, true },     // nowhere free: the least hidden
    };

    for (const auto& c : cases)
    {
        const auto r = placeDialogBeside (c.notes, c.w, c.h, roll);
        EXPECT_EQ (r, juce::Rectangle<int> (c.at.x, c.at.y, c.w, c.h)) << c.notes.toString();
        EXPECT_EQ (r.toFloat().intersects (c.notes), c.covers) << c.notes.toString();
        EXPECT_TRUE (roll.reduced (10).contains (r)) << c.notes.toString();
    }
}

TEST (RollToolDialogs, TuningDialogLeavesItsNotesInSight)
{
    RollRig rig;
    const int a = rig.addNote (60, 4.0, 2.0, { rolltest::point (0.0, 0.0), rolltest::point (0.5, 6.0), rolltest::point (1.0, 0.0) });
    const int b = rig.addNote (62, 4.0, 2.0);
    rig.roll.selectedNoteIds = { a, b };
    rig.roll.openTuneDialog();
    ASSERT_NE (rig.roll.tuneDialog, nullptr);

    // The two notes with the curve up to pitch 66.
    const float rowH = rig.roll.getRowHeight();
    const juce::Rectangle<float> shown (rig.xAt (4.0), rig.roll.pitchToY (66), rig.xAt (6.0) - rig.xAt (4.0), 7.0f * rowH);
    EXPECT_FALSE (rig.roll.tuneDialog->getBounds().toFloat().intersects (shown));
    EXPECT_TRUE (rig.roll.getLocalBounds().reduced (10).contains (rig.roll.tuneDialog->getBounds()));
}

//==============================================================================
// One tool dialog at a time, and Escape as its Cancel.
namespace
{
enum class Tool { arpeggiator, tuning, lfo };

const char* nameOf (Tool t)
{
    return t == Tool::arpeggiator ? "arpeggiator" : (t == Tool::tuning ? "tuning" : "LFO");
}

// Two chord notes and a third note apart, the outer two with flat curves an
// LFO can go on; the chord selected, its upper note current.
struct ToolsRig : RollRig
{
    ToolsRig()
    {
        // Something to redo: neither Escape nor a replaced dialog may lose it.
        store.pushUndoSnapshot();
        store.createNote (40, 30.0, 1.0);
        store.undo();

        low = addNote (60, 1.0, 2.0, { rolltest::point (0.0, 0.0), rolltest::point (1.0, 0.0) });
        high = addNote (64, 1.0, 2.0);
        apart = addNote (67, 20.0, 2.0, { rolltest::point (0.0, 0.0), rolltest::point (1.0, 0.0) });
        roll.selectedNoteIds = { low, high };
        roll.currentNoteId = high;

        before = store.getNotesCopy();
        history = historyOf (store);

        roll.menuPresenter = [this] (PianoRollEditor::MenuKind, const RollMenu&, std::function<void (int)> done)
        {
            done (nextAnswer);
        };
    }

    // Opens a tool through the menus a user would pick it from: the chord's
    // menu for the arpeggiator and the tuning, the apart note's for the LFO.
    void openThroughMenu (Tool t)
    {
        if (t == Tool::lfo)
        {
            nextAnswer = NoteMenuId::addLfo;
            roll.openNoteMenu (apart, xAt (21.0), { 10, 10 });
        }
        else
        {
            nextAnswer = t == Tool::arpeggiator ? MultiNoteMenuId::arpeggiate : MultiNoteMenuId::tune;
            roll.openMultiNoteMenu ({ 10, 10 });
        }

        // The arpeggiator's first preview comes from its knobs' notifications.
        if (t == Tool::arpeggiator)
            pumpUntil ([this] { return ! roll.arpEdit.previewIds.empty(); });
    }

    juce::Component* dialog (Tool t) const
    {
        switch (t)
        {
            case Tool::arpeggiator: return roll.arpDialog.get();
            case Tool::tuning:      return roll.tuneDialog.get();
            case Tool::lfo:         return roll.lfoDialog.get();
        }
        return nullptr;
    }

    // What the dialog's Cancel button calls.
    void cancel (Tool t)
    {
        std::function<void()> onCancel;

        if (t == Tool::arpeggiator && roll.arpDialog != nullptr)
            onCancel = roll.arpDialog->onCancel;
        else if (t == Tool::tuning && roll.tuneDialog != nullptr)
            onCancel = roll.tuneDialog->onCancel;
        else if (t == Tool::lfo && roll.lfoDialog != nullptr)
            onCancel = roll.lfoDialog->onCancel;

        if (onCancel)
            onCancel();
    }

    int openDialogs() const
    {
        return (roll.arpDialog != nullptr ? 1 : 0) + (roll.tuneDialog != nullptr ? 1 : 0) + (roll.lfoDialog != nullptr ? 1 : 0);
    }

    // Notes, history, selection and current note as they were before any dialog.
    ::testing::AssertionResult asBefore()
    {
        if (store.getNotesCopy() != before)
            return ::testing::AssertionFailure() << "the notes differ from those before the dialog";
        if (historyOf (store) != history)
            return ::testing::AssertionFailure() << "the history differs";
        if (roll.selectedNoteIds != std::set<int> { low, high } || roll.currentNoteId != high)
            return ::testing::AssertionFailure() << "the selection differs";
        return ::testing::AssertionSuccess();
    }

    int low = -1, high = -1, apart = -1, nextAnswer = 0;
    NoteList before;
    std::vector<NoteList> history;
};

// The roll alone in a window of its own: keys then take the framework's own
// way, to the focused component and up through its parents.
struct OnScreenToolsRig : ToolsRig
{
    OnScreenToolsRig()
    {
        roll.addToDesktop (0);
        roll.setVisible (true);
    }

    ~OnScreenToolsRig() { roll.removeFromDesktop(); }

    // The window takes the system's focus once it is mapped, and c the keys.
    bool focus (juce::Component& c)
    {
        for (int i = 0; i < 250 && ! c.hasKeyboardFocus (false); ++i)
        {
            c.grabKeyboardFocus();

            if (! c.hasKeyboardFocus (false))
                juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }

        return c.hasKeyboardFocus (false);
    }

    // A press and release at the middle of c, dispatched by the window.
    void click (juce::Component& c)
    {
        auto* peer = roll.getPeer();
        const auto at = roll.getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat();
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (rolltest::leftButton),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 10);
    }

    bool key (int keyCode) { return roll.getPeer()->handleKeyPress (juce::KeyPress (keyCode)); }
};
} // namespace

// Whichever control of the dialog has the keys (a button, a knob, a combo
// box, the preview text), or the roll itself: Escape does what Cancel does.
TEST (RollToolDialogEscape, CancelsTheOpenDialogWhereverTheKeysAre)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (the test command provides Xvfb)";

    struct Case
    {
        const char* what;
        Tool tool;
        // What the user did in the dialog before Escape; leaves the keys where that would.
        std::function<void (OnScreenToolsRig&)> touch;
    };

    const Case cases[] = {
        { "arpeggiator, keys in the roll", Tool::arpeggiator, [] (OnScreenToolsRig& r)
          {
              EXPECT_TRUE (r.focus (r.roll));
              r.roll.arpDialog->setPattern (1);
          } },
        { "arpeggiator, Dot clicked", Tool::arpeggiator, [] (OnScreenToolsRig& r)
          {
              r.click (r.roll.arpDialog->typeButtons[1]);
              EXPECT_EQ (r.roll.arpDialog->noteType, 1);
              EXPECT_TRUE (r.roll.arpDialog->typeButtons[1].hasKeyboardFocus (false));
          } },
        { "arpeggiator, rate knob clicked", Tool::arpeggiator, [] (OnScreenToolsRig& r) { r.click (r.roll.arpDialog->rateSlider); } },
        { "tuning, keys in the roll", Tool::tuning, [] (OnScreenToolsRig& r) { EXPECT_TRUE (r.focus (r.roll)); } },
        { "tuning, root combo stepped with a key", Tool::tuning, [] (OnScreenToolsRig& r)
          {
              ASSERT_TRUE (r.focus (r.roll.tuneDialog->rootCombo));
              EXPECT_TRUE (r.key (juce::KeyPress::downKey));
              EXPECT_EQ (r.roll.tuneDialog->rootCombo.getSelectedId(), 2);
          } },
        { "tuning, preview text clicked", Tool::tuning, [] (OnScreenToolsRig& r)
          {
              r.click (r.roll.tuneDialog->previewEditor);
              EXPECT_TRUE (r.roll.tuneDialog->previewEditor.hasKeyboardFocus (false));
          } },
        { "LFO, keys in the roll", Tool::lfo, [] (OnScreenToolsRig& r) { EXPECT_TRUE (r.focus (r.roll)); } },
        { "LFO, cycles slider clicked", Tool::lfo, [] (OnScreenToolsRig& r) { r.click (r.roll.lfoDialog->cyclesSlider); } },
        { "LFO, shape drawn on", Tool::lfo, [] (OnScreenToolsRig& r) { r.click (r.roll.lfoDialog->shapeCanvas); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OnScreenToolsRig rig;
        ASSERT_TRUE (rig.focus (rig.roll));

        rig.openThroughMenu (c.tool);
        ASSERT_NE (rig.dialog (c.tool), nullptr);
        c.touch (rig);
        ASSERT_NE (rig.dialog (c.tool), nullptr);
        EXPECT_TRUE (rig.roll.hasKeyboardFocus (true)); // the roll or a control of the dialog
        if (c.tool != Tool::tuning)
        {
            EXPECT_FALSE (rig.store.getNotesCopy() == rig.before); // the preview is in the store
        }

        EXPECT_TRUE (rig.key (juce::KeyPress::escapeKey));

        EXPECT_EQ (rig.openDialogs(), 0);
        EXPECT_EQ (rig.roll.getNumChildComponents(), 0);
        EXPECT_TRUE (rig.asBefore());
        EXPECT_TRUE (rig.roll.hasKeyboardFocus (false));

        // Nothing left to cancel: Escape goes on as any key the roll does not use.
        EXPECT_FALSE (rig.key (juce::KeyPress::escapeKey));
    }
}

// A tool chosen from the menus while another tool's dialog is open: the open
// one is cancelled first, so its preview leaves no trace, and one dialog shows.
TEST (RollToolDialogs, OpeningAnotherThroughTheMenusCancelsTheOpenOne)
{
    const Tool tools[] = { Tool::arpeggiator, Tool::tuning, Tool::lfo };

    for (const auto first : tools)
    {
        for (const auto second : tools)
        {
            if (first == second)
                continue;

            SCOPED_TRACE (juce::String (nameOf (first)) + " open, then " + nameOf (second));
            ToolsRig rig;
            rig.openThroughMenu (first);
            ASSERT_NE (rig.dialog (first), nullptr);

            rig.openThroughMenu (second);
            EXPECT_EQ (rig.dialog (first), nullptr);
            ASSERT_NE (rig.dialog (second), nullptr);
            EXPECT_EQ (rig.openDialogs(), 1);
            EXPECT_EQ (rig.roll.getNumChildComponents(), 1);

            // The second works on the notes as they were before the first.
            if (second == Tool::tuning)
            {
                EXPECT_TRUE (rig.store.getNotesCopy() == rig.before);
                EXPECT_EQ (rig.roll.tuneDialog->notes.size(), 2u);
            }
            else if (second == Tool::arpeggiator)
            {
                EXPECT_TRUE (rig.roll.arpEdit.sourceNotes == (std::vector<NoteData> { rig.before[0], rig.before[1] }));
            }
            else
            {
                EXPECT_TRUE (rig.roll.lfoEdit.savedPoints == rig.before[2].pitchPoints);
            }

            rig.cancel (second);
            EXPECT_EQ (rig.openDialogs(), 0);
            EXPECT_TRUE (rig.asBefore());
        }
    }
}

// The colour panel takes its turn with the tool dialogs: chosen from a
// note's menu while a tool dialog is open, it cancels that dialog first, and
// a tool chosen while it is open cancels it; Escape then leaves nothing open
// and everything as it was.
TEST (RollToolDialogs, TheColourPanelTakesItsTurnWithTheToolDialogs)
{
    for (const auto tool : { Tool::arpeggiator, Tool::tuning, Tool::lfo })
    {
        for (const bool colourFirst : { false, true })
        {
            SCOPED_TRACE (juce::String (colourFirst ? "colour panel open, then " : "open, then the colour panel: ") + nameOf (tool));
            ToolsRig rig;
            const auto openColour = [&rig]
            {
                rig.nextAnswer = NoteMenuId::changeColour;
                rig.roll.openNoteMenu (rig.apart, rig.xAt (21.0), { 10, 10 });
            };

            if (colourFirst)
            {
                openColour();
                ASSERT_TRUE (rig.roll.colourPanel.open);
                rig.openThroughMenu (tool);
                EXPECT_FALSE (rig.roll.colourPanel.open);
                EXPECT_EQ (rig.roll.colourPanel.noteId, -1);
                EXPECT_NE (rig.dialog (tool), nullptr);
            }
            else
            {
                rig.openThroughMenu (tool);
                ASSERT_NE (rig.dialog (tool), nullptr);
                openColour();
                EXPECT_EQ (rig.openDialogs(), 0);
                EXPECT_EQ (rig.roll.getNumChildComponents(), 0);
                EXPECT_TRUE (rig.store.getNotesCopy() == rig.before);
                EXPECT_TRUE (rig.roll.colourPanel.open);
                EXPECT_EQ (rig.roll.colourPanel.noteId, rig.apart);
            }

            EXPECT_TRUE (rig.roll.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
            EXPECT_FALSE (rig.roll.colourPanel.open);
            EXPECT_EQ (rig.openDialogs(), 0);
            EXPECT_TRUE (rig.asBefore());
        }
    }
}
