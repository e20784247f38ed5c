// The LFO dialog inside the roll: opened from the menus, previews in the
// store, Apply as one undo step, Cancel back to the points saved at opening.
#include "RollRig.h"

#include "tools/LfoCurves.h"
#include "tools/LfoDialog.h"

namespace
{
using rolltest::leftButton;

juce::MouseEvent eventOn (juce::Component& c, juce::Point<float> p, int mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys (mods), 1.0f, 0.0f,
                             0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1, false);
}

// Presses and releases a button of the dialog as the mouse would.
void clickButton (ClickOnReleaseButton& button)
{
    button.mouseDown (eventOn (button, { 5.0f, 5.0f }, leftButton));
    button.mouseUp (eventOn (button, { 5.0f, 5.0f }, leftButton));
}

struct RollLfo : public ::testing::Test, public rolltest::RollRig
{
    RollLfo()
    {
        roll.menuPresenter = [this] (PianoRollEditor::MenuKind kind, const RollMenu& items, std::function<void (int)> done)
        {
            lastKind = kind;
            lastItems.clear();
            for (const auto& item : items)
                lastItems.add (item.isSeparator() ? juce::String ("---") : juce::String (item.id) + " " + item.text);
            answer = std::move (done);
        };
    }

    // A 2-beat note with flat points at 0 and 1, and the dialog opened on them
    // through the point menu.
    int openOnFlatNote()
    {
        const int id = addNote (60, 0.0, 2.0, { { 0.0, 0.0 }, { 1.0, 0.0 } });
        roll.selectedPoints = { { id, 0 }, { id, 1 } };
        roll.showPointMenu (300, 300);
        EXPECT_TRUE (lastItems.contains ("1 Add LFO..."));
        answer (1);
        return id;
    }

    PianoRollEditor::MenuKind lastKind {};
    juce::StringArray lastItems;
    std::function<void (int)> answer;
};

TEST_F (RollLfo, OpensAsAChildWithTheSineAndPreviewsIntoTheNote)
{
    const int id = openOnFlatNote();
    ASSERT_NE (roll.lfoDialog, nullptr);
    EXPECT_EQ (roll.lfoDialog->getParentComponent(), &roll);
    // Beside the note it shapes (beats 0 to 2), not over it.
    EXPECT_EQ (roll.lfoDialog->getWidth(), 340);
    EXPECT_EQ (roll.lfoDialog->getHeight(), 385);
    EXPECT_GE (roll.lfoDialog->getX(), (int) xAt (2.0));
    EXPECT_TRUE (roll.getLocalBounds().reduced (10).contains (roll.lfoDialog->getBounds()));
    EXPECT_EQ (roll.lfoEdit.noteId, id);

    // Four sine cycles, 2 semitones deep: a point every 1/16, peaks at +-2.
    const auto points = note (id).pitchPoints;
    ASSERT_EQ (points.size(), 17u);
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_NEAR (points[i].time, (double) i / 16.0, 1e-6) << i;
    EXPECT_NEAR (points[1].pitchOffset, 2.0, 1e-6);
    EXPECT_NEAR (points[3].pitchOffset, -2.0, 1e-6);

    // The ends keep their times and values, take the outer handles and break.
    EXPECT_DOUBLE_EQ (points.front().pitchOffset, 0.0);
    EXPECT_DOUBLE_EQ (points.back().time, 1.0);
    EXPECT_TRUE (points.front().handlesBroken);
    EXPECT_TRUE (points.back().handlesBroken);
    EXPECT_GT (points.front().handleOutY, 0.0);

    // Previews are not undo steps.
    EXPECT_EQ (undoSteps(), 0);

    // Depth 0 leaves only the saved points outside the segment.
    roll.lfoDialog->depthSlider.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (note (id).pitchPoints.size(), 2u);
}

TEST_F (RollLfo, ApplyIsOneUndoStepBackToTheCurveBeforeOpening)
{
    const int id = openOnFlatNote();
    roll.selectedNoteIds = { id };
    const auto generated = note (id).pitchPoints;

    clickButton (roll.lfoDialog->applyButton);
    EXPECT_EQ (roll.lfoDialog, nullptr);
    EXPECT_EQ (roll.lfoEdit.noteId, -1);
    EXPECT_TRUE (roll.selectedNoteIds.empty());
    EXPECT_TRUE (roll.selectedPoints.empty());
    EXPECT_EQ (note (id).pitchPoints, generated);
    EXPECT_EQ (undoSteps(), 1);

    store.undo();
    EXPECT_EQ (note (id).pitchPoints, (PointList { { 0.0, 0.0 }, { 1.0, 0.0 } }));
}

TEST_F (RollLfo, CancelRestoresTheSavedPointsAndLeavesTheHistoryAlone)
{
    const int other = addNote (64, 4.0, 1.0);
    store.pushUndoSnapshot();
    store.setNoteVelocity (other, 30);
    const int id = openOnFlatNote();

    // The roll stays live: an edit with its own undo step while the dialog is open.
    store.pushUndoSnapshot();
    store.setNoteVelocity (other, 50);
    roll.lfoDialog->cyclesSlider.setValue (8.0, juce::sendNotificationSync);
    EXPECT_EQ (note (id).pitchPoints.size(), 33u);
    const int steps = undoSteps();

    clickButton (roll.lfoDialog->cancelButton);
    EXPECT_EQ (roll.lfoDialog, nullptr);
    EXPECT_EQ (note (id).pitchPoints, (PointList { { 0.0, 0.0 }, { 1.0, 0.0 } }));
    EXPECT_EQ (note (other).velocity, 50); // the newest step was not undone
    EXPECT_EQ (undoSteps(), steps);
    EXPECT_EQ (roll.selectedPoints, (std::set<std::pair<int, int>> { { id, 0 }, { id, 1 } }));
}

TEST_F (RollLfo, ApplyAfterTheNoteWasDeletedAddsNothing)
{
    const int id = openOnFlatNote();
    store.deleteNote (id);
    clickButton (roll.lfoDialog->applyButton);
    EXPECT_EQ (roll.lfoDialog, nullptr);
    EXPECT_TRUE (store.getNotesCopy().empty());
    EXPECT_EQ (undoSteps(), 0);
}

TEST_F (RollLfo, SpeedLabelFollowsTheHostTempo)
{
    // 4 cycles over a 2-beat segment.
    std::atomic<double> tempo { 90.0 };
    roll.hostBpm = &tempo;
    const int id = openOnFlatNote();
    EXPECT_EQ (roll.lfoDialog->speedValueLabel.getText(), "3.00 Hz  (2.00 cy/beat)");

    tempo = 120.0;
    clickButton (roll.lfoDialog->cancelButton);
    roll.openLfoDialog (id, 0, 1);
    EXPECT_EQ (roll.lfoDialog->speedValueLabel.getText(), "4.00 Hz  (2.00 cy/beat)");

    // Cycles come from the slider; no host tempo reads as 120.
    roll.hostBpm = nullptr;
    clickButton (roll.lfoDialog->cancelButton);
    roll.openLfoDialog (id, 0, 1);
    roll.lfoDialog->cyclesSlider.setValue (2.0, juce::sendNotificationSync);
    EXPECT_EQ (roll.lfoDialog->speedValueLabel.getText(), "2.00 Hz  (1.00 cy/beat)");
}

TEST_F (RollLfo, OpeningChecksTheNoteAndItsIndices)
{
    const int id = addNote (60, 0.0, 2.0, { { 0.0, 0.0 }, { 0.5, 1.0 }, { 1.0, 0.0 } });
    struct Case { int id, a, b; };
    for (const auto& c : { Case { 99, 0, 1 }, Case { id, -1, 1 }, Case { id, 0, 3 }, Case { id, 1, 1 }, Case { id, 2, 1 } })
    {
        roll.openLfoDialog (c.id, c.a, c.b);
        EXPECT_EQ (roll.lfoDialog, nullptr) << c.id << " " << c.a << " " << c.b;
    }
    EXPECT_EQ (note (id).pitchPoints.size(), 3u);

    // A second opening on another note cancels the first (its note gets its
    // curve back: the preview has no undo step) and leaves one dialog.
    const auto curve = note (id).pitchPoints;
    const int other = addNote (64, 4.0, 2.0, { { 0.0, 0.0 }, { 1.0, 0.0 } });
    roll.openLfoDialog (id, 0, 1);
    ASSERT_NE (note (id).pitchPoints, curve);
    roll.openLfoDialog (other, 0, 1);
    EXPECT_EQ (note (id).pitchPoints, curve);
    EXPECT_EQ (undoSteps(), 0);
    int dialogs = 0;
    for (auto* child : roll.getChildren())
        dialogs += dynamic_cast<LFODialog*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (dialogs, 1);
    EXPECT_EQ (roll.lfoEdit.noteId, other);

    // On the previewed note itself the segment was picked on the preview, which
    // the Cancel takes away: the curve comes back and nothing opens.
    roll.openLfoDialog (other, 1, 2);
    EXPECT_EQ (roll.lfoDialog, nullptr);
    EXPECT_EQ (note (other).pitchPoints, (PointList { { 0.0, 0.0 }, { 1.0, 0.0 } }));
    EXPECT_EQ (undoSteps(), 0);
}

TEST_F (RollLfo, NoteMenuAddsEndPointsToAFlatNoteFirst)
{
    const int id = addNote (60, 0.0, 2.0);
    roll.selectedNoteIds = { id };
    roll.openNoteMenu (id, xAt (1.0), { 100, 100 });
    EXPECT_TRUE (lastItems.contains ("8 Add LFO..."));
    answer (NoteMenuId::addLfo);
    ASSERT_NE (roll.lfoDialog, nullptr);
    EXPECT_EQ (note (id).pitchPoints.size(), 17u);
    EXPECT_EQ (undoSteps(), 1); // the end points

    clickButton (roll.lfoDialog->cancelButton);
    EXPECT_EQ (note (id).pitchPoints, (PointList { { 0.0, 0.0 }, { 1.0, 0.0 } }));
}

TEST_F (RollLfo, RightClickNearACurveOffersTheSegment)
{
    const int id = addNote (60, 0.0, 4.0, { { 0.0, 0.0 }, { 0.5, 0.0 }, { 1.0, 0.0 } });
    roll.currentTool = 1;
    click (xAt (3.0), yAt (60), rolltest::Mods::rightButtonModifier);
    EXPECT_EQ (lastKind, PianoRollEditor::MenuKind::segment);
    EXPECT_EQ (lastItems, juce::StringArray { "1 Add LFO..." });
    answer (1);
    ASSERT_NE (roll.lfoDialog, nullptr);
    EXPECT_EQ (roll.lfoEdit.noteId, id);
    EXPECT_EQ (roll.lfoEdit.pointA, 1);
    EXPECT_EQ (roll.lfoEdit.pointB, 2);
}

TEST_F (RollLfo, ButtonsClickedThroughTheWindowCloseTheDialogFromItsOwnHandler)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (the test command provides Xvfb)";

    roll.addToDesktop (0);
    roll.setVisible (true);
    auto* peer = roll.getPeer();
    ASSERT_NE (peer, nullptr);

    // The framework's own dispatch: the release runs the button's handler,
    // which destroys the dialog holding that button.
    const auto clickThroughPeer = [&] (juce::Component& button)
    {
        const auto at = roll.getLocalPoint (&button, button.getLocalBounds().getCentre()).toFloat();
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (leftButton),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 10);
    };

    const int id = openOnFlatNote();
    clickThroughPeer (roll.lfoDialog->cancelButton);
    EXPECT_EQ (roll.lfoDialog, nullptr);
    EXPECT_EQ (note (id).pitchPoints.size(), 2u);

    roll.openLfoDialog (id, 0, 1);
    ASSERT_NE (roll.lfoDialog, nullptr);
    clickThroughPeer (roll.lfoDialog->applyButton);
    EXPECT_EQ (roll.lfoDialog, nullptr);
    EXPECT_EQ (note (id).pitchPoints.size(), 17u);
    EXPECT_EQ (undoSteps(), 1);

    roll.removeFromDesktop();
}

TEST (RollLfoLifetime, ClosingTheRollWithTheDialogOpenIsClean)
{
    NoteStore store;
    const int id = store.createNote (60, 0.0, 2.0);
    store.addPitchPoint (id, 0.0, 0.0);
    store.addPitchPoint (id, 1.0, 0.0);
    {
        PianoRollEditor roll (&store);
        roll.setSize (800, 500);
        roll.openLfoDialog (id, 0, 1);
        ASSERT_NE (roll.lfoDialog, nullptr);
    }
    // Pending slider notifications of the gone dialog arrive to nothing.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (store.getNotesCopy().size(), 1u);
}
} // namespace
