// "Set Pitch..." from the point menu: the typed pitch onto the menu's copy of
// the selection, one undo step, nothing for text that is not a pitch.
#include "RollRig.h"

namespace
{
using Pairs = std::set<std::pair<int, int>>;

// Fixture with two notes: a has a curved pitch line whose middle two points sit close together,
// and b has a flat one.
struct RollSetPitch : public ::testing::Test, public rolltest::RollRig
{
    RollSetPitch()
    {
        // Points 1 and 2 of a are 0.0005 apart (0.3 and 0.3005), so moving both to one pitch shows
        // how the store keeps neighbours apart.
        a = addNote (60, 0.0, 2.0, { { 0.0, 0.0 }, { 0.3, 1.0 }, { 0.3005, 2.0 }, { 1.0, 0.0 } });
        b = addNote (64, 2.0, 2.0, { { 0.0, 0.0 }, { 1.0, 0.0 } });
    }

    int a = 0, b = 0;
};

TEST_F (RollSetPitch, MovesEverySelectedPointToTheTypedPitchInOneStep)
{
    // G#5 +40 is note 92.4 (60 is C3); points keep their times, except where
    // the store keeps a point off its neighbour.
    roll.applySetPitchResult (1, " G#5 +40 ", { { a, 1 }, { a, 2 }, { b, 1 } });
    const auto na = note (a), nb = note (b);
    EXPECT_NEAR (na.pitchPoints[1].pitchOffset, 32.4, 1e-9);
    EXPECT_NEAR (na.pitchPoints[2].pitchOffset, 32.4, 1e-9);
    // Point 1 is moved to 0.3005 − 0.0005 = 0.2995, while point 2 stays at 0.3005.
    EXPECT_NEAR (na.pitchPoints[1].time, 0.2995, 1e-12);
    EXPECT_NEAR (na.pitchPoints[2].time, 0.3005, 1e-12);
    EXPECT_NEAR (nb.pitchPoints[1].pitchOffset, 28.4, 1e-9);
    EXPECT_DOUBLE_EQ (na.pitchPoints[0].pitchOffset, 0.0);
    // Three points across two notes are changed, yet the history grows by only one entry.
    EXPECT_EQ (undoSteps(), 1);
}

TEST_F (RollSetPitch, CancelAndTextThatIsNotAPitchChangeNothing)
{
    const auto before = store.getNotesCopy();
    struct Case { int result; const char* text; };
    // Result 0 is the cancelled window; the other cases are texts that are not read as a pitch.
    // Each case must leave the notes and history unchanged.
    for (const auto& c : { Case { 0, "C3" }, Case { 1, "H3" }, Case { 1, "" }, Case { 1, "3C" }, Case { 1, "C-2 -50" } })
        roll.applySetPitchResult (c.result, c.text, { { a, 1 } });

    EXPECT_EQ (store.getNotesCopy(), before);
    EXPECT_EQ (undoSteps(), 0);

    // Pairs whose point is gone are skipped; the rest still move.
    roll.applySetPitchResult (1, "C3", { { a, 9 }, { 77, 0 }, { b, 0 } });
    // C3 is note 60, so b (note 64) gets 60 − 64 = −4.
    EXPECT_DOUBLE_EQ (note (b).pitchPoints[0].pitchOffset, -4.0);
}

juce::AlertWindow* openAlert()
{
    // Gives null when nothing is modal or the top modal component is not an AlertWindow.
    return dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
}

TEST_F (RollSetPitch, TheWindowFromThePointMenuUsesTheMenusCopy)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (the test command provides Xvfb)";

    std::function<void (int)> answer;
    int setPitchId = -1;
    // The presenter keeps the menu's callback instead of calling it, so the test can change the
    // selection before answering.
    roll.menuPresenter = [&] (PianoRollEditor::MenuKind, const RollMenu& items, std::function<void (int)> done)
    {
        for (const auto& item : items)
            if (item.text == "Set Pitch...")
                setPitchId = item.id;
        answer = std::move (done);
    };

    roll.selectedPoints = { { b, 0 }, { b, 1 } };
    roll.showPointMenu (300, 300);
    ASSERT_GT (setPitchId, 0);
    roll.selectedPoints = { { a, 0 } }; // changed meanwhile: the menu's copy still decides
    answer (setPitchId);

    auto* window = openAlert();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Set Pitch");
    EXPECT_EQ (window->getTextEditorContents ("pitch"), "E3"); // note 64, offset 0, in the tools' naming
    window->getTextEditor ("pitch")->setText ("D3");
    window->exitModalState (1);
    // The window's result reaches the roll through the message loop, so the test runs the loop
    // briefly before checking.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (openAlert(), nullptr);
    // D3 is note 62, so both points of b get 62 − 64 = −2; a keeps its point.
    EXPECT_DOUBLE_EQ (note (b).pitchPoints[0].pitchOffset, -2.0);
    EXPECT_DOUBLE_EQ (note (b).pitchPoints[1].pitchOffset, -2.0);
    EXPECT_DOUBLE_EQ (note (a).pitchPoints[0].pitchOffset, 0.0);
    EXPECT_EQ (undoSteps(), 1);
}

TEST (RollSetPitchLifetime, OkAfterTheRollClosedChangesNothing)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (the test command provides Xvfb)";

    NoteStore store;
    const int id = store.createNote (60, 0.0, 1.0);
    store.addPitchPoint (id, 0.5, 0.0);
    auto roll = std::make_unique<PianoRollEditor> (&store);
    roll->showSetPitchWindow ({ { id, 0 } });
    auto* window = openAlert();
    ASSERT_NE (window, nullptr);
    // The editor is destroyed while its window is still modal; the window's OK must then leave the
    // store alone.
    roll.reset();

    window->getTextEditor ("pitch")->setText ("G5");
    window->exitModalState (1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (openAlert(), nullptr);
    // G5 would have changed the offset; it stays 0 and no undo entry appears.
    EXPECT_DOUBLE_EQ (store.getNotesCopy()[0].pitchPoints[0].pitchOffset, 0.0);
    EXPECT_FALSE (store.canUndo());
}
} // namespace
