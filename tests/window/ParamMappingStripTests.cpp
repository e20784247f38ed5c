// The mapping strip: its layout, items, learn with the test synth, the x
// button, the learn pulse and its painting.
#include "plugin/PluginProcessor.h"
#include "window/ParamMappingStrip.h"
#include "tests/TestSynthLoader.h"
#include "tests/window/WindowRig.h"

#include "tests/ProjectNotices.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using R = juce::Rectangle<int>;
using windowtest::snapshot;

// Looks an item up by its id: indexOfItemId turns the id into the box's index before getItemText
// reads it. Ids count from 1, so slot 3 shows as item 4, which the tests here rely on.
juce::String itemText (ParamMappingStrip& strip, int id)
{
    return strip.paramBox.getItemText (strip.paramBox.indexOfItemId (id));
}

// Two clicks of the Learn button, with the user's move in between.
int learnWith (ParamMappingStrip& strip, const std::function<void()>& move)
{
    // The toggle is set without a notification, so learnClicked sees the state a user's click
    // would leave. On starts listening, and off ends the learn and maps whatever move() changed in
    // between.
    strip.learnButton.setToggleState (true, juce::dontSendNotification);
    strip.learnClicked();
    move();
    strip.learnButton.setToggleState (false, juce::dontSendNotification);
    strip.learnClicked();
    // The selected id is returned because a learn with nothing selected picks a slot itself and
    // selects it. LearnOutcomes checks that id.
    return strip.paramBox.getSelectedId();
}
} // namespace

// layoutFor is static, so the geometry can be checked at sizes a component never takes, down to
// zero by zero.
TEST (ParamMappingStrip, LayoutFromTheRight)
{
    struct Case { int w, h; R box, learn, clear; };
    // The parts are laid out from the right with 6-pixel gaps. At 400 wide the 30-wide x sits at
    // 364 (400 - 6 - 30), the 80-wide Learn at 278 (364 - 6 - 80), and the box fills 6..272, which
    // is 266 wide. At 134 the box is left 0 wide. At 100 Learn shrinks to 52 (64 - 6 - 6). At 30
    // by 8 the height is 0 (8 - 4 - 4). No width here goes below zero.
    const Case cases[] = {
        { 400, 40, R (6, 4, 266, 32), R (278, 4, 80, 32), R (364, 4, 30, 32) },
        { 134, 40, R (6, 4, 0, 32), R (12, 4, 80, 32), R (98, 4, 30, 32) },
        { 100, 40, R (6, 4, 0, 32), R (6, 4, 52, 32), R (64, 4, 30, 32) },
        { 30, 8, R (6, 4, 0, 0), R (6, 4, 0, 0), R (6, 4, 18, 0) },
        { 0, 0, R (6, 4, 0, 0), R (6, 4, 0, 0), R (6, 4, 0, 0) },
    };

    for (const auto& c : cases)
    {
        // Labels any failure with the size it came from, such as 134x40.
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        // The expected rectangles are compared whole: position and size.
        const auto layout = ParamMappingStrip::layoutFor (c.w, c.h);
        EXPECT_EQ (layout.paramBox, c.box);
        EXPECT_EQ (layout.learnButton, c.learn);
        EXPECT_EQ (layout.clearButton, c.clear);
    }
}

// slotForLearn takes the box's selected id and each slot's state and returns a slot index, not an
// id.
TEST (ParamMappingStrip, SlotForALearn)
{
    using S = ParamMappingStrip::SlotState;
    std::vector<S> slots (128, S::mapped);
    // A selected id of 4 gives slot 3, whatever that slot holds.
    EXPECT_EQ (ParamMappingStrip::slotForLearn (4, slots), 3) << "the selected slot, mapped or not";
    EXPECT_EQ (ParamMappingStrip::slotForLearn (0, slots), 0) << "all mapped: slot 0";
    slots[9] = S::unmapped;
    slots[2] = S::missing;
    // With nothing selected the first unmapped slot is taken. Slot 2 is missing, which does not
    // count as free, so slot 9 wins over it.
    EXPECT_EQ (ParamMappingStrip::slotForLearn (0, slots), 9);
    slots[1] = S::unmapped;
    // Slot 1, now unmapped, comes before slot 9.
    EXPECT_EQ (ParamMappingStrip::slotForLearn (0, slots), 1);
}

// glowAlpha, advancePulse and pulseColour are pure functions of the pulse phase, so they are
// checked without a component or a timer.
TEST (ParamMappingStrip, PulseAndGlow)
{
    // The glow's alpha is 0.3 at phase 0 and 0.55 at a quarter turn.
    EXPECT_FLOAT_EQ (ParamMappingStrip::glowAlpha (0.0f), 0.3f);
    EXPECT_FLOAT_EQ (ParamMappingStrip::glowAlpha (juce::MathConstants<float>::halfPi), 0.55f);
    // Each step adds 0.12 radians to the phase.
    EXPECT_FLOAT_EQ (ParamMappingStrip::advancePulse (0.0f), 0.12f);
    // 6.2 + 0.12 = 6.32 passes 2π (6.2831855), so 2π is taken off, leaving about 0.0368.
    EXPECT_NEAR (ParamMappingStrip::advancePulse (6.2f), 6.32f - 6.2831855f, 1e-5f);
    // 6.1 + 0.12 = 6.22 stays below 2π and is returned as it is.
    EXPECT_FLOAT_EQ (ParamMappingStrip::advancePulse (6.1f), 6.22f) << "wraps only past 2 pi";
    // Opposite phases give different colours: these are the two ends of the pulse's swing.
    EXPECT_EQ (ParamMappingStrip::pulseColour (juce::MathConstants<float>::halfPi).getARGB(), 0xff16a34au);
    EXPECT_EQ (ParamMappingStrip::pulseColour (-juce::MathConstants<float>::halfPi).getARGB(), 0xff22c55eu);
}

// Covers the strip's defaults, the controls doing nothing with no processor, items named from the
// processor's mappings, and the x clearing the selected slot.
TEST (ParamMappingStrip, ItemsFollowTheSlotsMappings)
{
    QuaverlyAudioProcessor processor;
    ParamMappingStrip strip;
    // Even with no processor attached, the box lists 128 slots with the first one selected.
    EXPECT_EQ (strip.paramBox.getNumItems(), 128);
    EXPECT_EQ (strip.paramBox.getSelectedId(), 1);
    EXPECT_EQ (strip.paramBox.getTextWhenNothingSelected(), "Select Parameter");
    EXPECT_EQ (itemText (strip, 128), "Param 128");
    EXPECT_EQ (strip.learnButton.getButtonText(), "Learn");
    EXPECT_EQ (strip.clearButton.getButtonText(), juce::String (juce::CharPointer_UTF8 ("\xc3\x97")));

    // Without a processor the controls do nothing.
    strip.learnButton.setToggleState (true, juce::dontSendNotification);
    // With no processor, Learn does not start listening even though the toggle is on.
    strip.learnClicked();
    EXPECT_FALSE (strip.isLearning());
    strip.learnButton.setToggleState (false, juce::dontSendNotification);
    // The x must not fail when there is no processor to clear.
    strip.clearButton.triggerClick();

    // The mappings are set before setProcessor, so the item texts come from the processor at the
    // moment it is attached. Slot 3 gets a name, and slot 4 gets a mapping whose name is empty.
    processor.assignMapping (3, 17, "Cutoff");
    processor.assignMapping (4, 9, "");
    strip.setProcessor (&processor);
    EXPECT_EQ (itemText (strip, 4), "Cutoff");
    EXPECT_EQ (itemText (strip, 5), "Param 5") << "a mapping without a name keeps the slot's own";

    strip.paramBox.setSelectedId (4, juce::dontSendNotification);
    // getText shows the selected item's text, so the rename is visible in the closed box too.
    EXPECT_EQ (strip.paramBox.getText(), "Cutoff");

    // x clears the selected slot.
    strip.clearButton.onClick();
    // -1 is what an unmapped slot reports as its hosted parameter, here and in the learn tests.
    EXPECT_EQ (processor.getMappableParameter (3)->getHostedParam(), -1);
    EXPECT_EQ (itemText (strip, 4), "Param 4");
    EXPECT_EQ (strip.paramBox.getText(), "Param 4");
    // The selection stays on the cleared slot, and its text reverts to the slot's own name.
    EXPECT_EQ (strip.paramBox.getSelectedId(), 4);
}

// Each test gets a processor with the test synth loaded into its host and a strip attached to it.
// setProcessor comes last, so the items are built with the synth already present.
class StripWithTestSynth : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ASSERT stops the test in SetUp if the synth cannot be loaded, so no test runs against an
        // empty host.
        ASSERT_TRUE (loadTestSynthInto (processor.synthHost));
        // 400 by 40 is the first layout case, so the Learn button sits at 278, 4. The pulse test
        // probes pixels relative to that position.
        strip.setSize (400, 40);
        strip.setProcessor (&processor);
    }

    // Indexes the loaded synth's parameters. The synth names them Param N with N one above the
    // index, so index 17 shows as "Param 18".
    juce::AudioProcessorParameter& hosted (int index) { return *processor.synthHost.getPlugin()->getParameters()[index]; }

    QuaverlyAudioProcessor processor;
    ParamMappingStrip strip;
};

TEST_F (StripWithTestSynth, LearnMapsTheSelectedSlot)
{
    // Id 4 selects slot 3.
    strip.paramBox.setSelectedId (4, juce::dontSendNotification);
    strip.learnButton.setToggleState (true, juce::dontSendNotification);
    strip.learnClicked();
    EXPECT_TRUE (strip.isLearning());
    EXPECT_EQ (strip.learnButton.getButtonText(), "Listening...");
    // While listening, the button's on colours are swapped in. They are checked as exact ARGB
    // values.
    EXPECT_EQ (strip.learnButton.findColour (juce::TextButton::buttonOnColourId).getARGB(), 0xff22c55eu);
    EXPECT_EQ (strip.learnButton.findColour (juce::TextButton::textColourOnId).getARGB(), 0xff052e16u);

    // The learn picks up a hosted parameter whose value changes while it is listening. Here
    // parameter 17 moves to 0.9.
    hosted (17).setValue (0.9f);
    strip.learnButton.setToggleState (false, juce::dontSendNotification);
    strip.learnClicked();

    EXPECT_FALSE (strip.isLearning());
    EXPECT_EQ (strip.learnButton.getButtonText(), "Learn");
    EXPECT_EQ (strip.learnButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff1e293bu);
    EXPECT_EQ (strip.learnButton.findColour (juce::TextButton::textColourOffId).getARGB(), 0xffe2e8f0u);
    EXPECT_EQ (processor.getMappableParameter (3)->getHostedParam(), 17);
    // The item takes the learnt parameter's name: index 17 gives "Param 18".
    EXPECT_EQ (itemText (strip, 4), "Param 18");
    EXPECT_EQ (strip.paramBox.getSelectedId(), 4);
    // The processor's own parameter for slot 3 is renamed as well. 100 is the longest name asked
    // for.
    EXPECT_EQ (processor.getParameters()[3]->getName (100), "Param 18") << "the host sees the new name";
}

TEST_F (StripWithTestSynth, LearnOutcomes)
{
    // An unnamed parameter: mapped, but the item keeps its own text.
    strip.paramBox.setSelectedId (2, juce::dontSendNotification);
    // Slot 1 stays mapped to 44 for the rest of this test, and the no-selection case at the end
    // depends on that.
    learnWith (strip, [&] { hosted (44).setValue (0.8f); });
    EXPECT_EQ (processor.getMappableParameter (1)->getHostedParam(), 44);
    EXPECT_EQ (itemText (strip, 2), "Param 2");

    // Nothing moved: nothing mapped, the button is reset.
    strip.paramBox.setSelectedId (6, juce::dontSendNotification);
    // An empty move leaves slot 5 at -1 and still puts the button back to "Learn".
    learnWith (strip, [] {});
    EXPECT_EQ (processor.getMappableParameter (5)->getHostedParam(), -1);
    EXPECT_EQ (strip.learnButton.getButtonText(), "Learn");

    // Nothing selected: the first unmapped slot takes it and is selected.
    strip.paramBox.setSelectedId (0, juce::dontSendNotification);
    // Slot 0 is mapped here and slot 1 holds 44 from the first learn, so slot 2 is the first
    // unmapped slot. The learn maps it and selects id 3.
    processor.assignMapping (0, 3, "Param 4");
    EXPECT_EQ (learnWith (strip, [&] { hosted (20).setValue (0.1f); }), 3);
    EXPECT_EQ (processor.getMappableParameter (2)->getHostedParam(), 20);
    // Parameter index 20 is named "Param 21".
    EXPECT_EQ (itemText (strip, 3), "Param 21");
}

// A mapping is saved with the project: the host hears of each learn and
// clear that changes one, and of nothing else the strip does.
TEST_F (StripWithTestSynth, LearnsAndClearsThatChangeAMappingTellTheHost)
{
    // ProjectNotices counts the change notices the processor sends its listeners. after() runs an
    // action and returns how many came during it.
    ProjectNotices notices (processor);
    strip.paramBox.setSelectedId (4, juce::dontSendNotification);

    struct Step
    {
        const char* name;
        std::function<void()> action;
        int mappedTo;
        bool told;
    };

    // The steps run in order against slot 3, each one starting from the mapping the step before
    // left, so reordering them changes what each expects.
    const Step steps[] = {
        { "learn", [&] { learnWith (strip, [&] { hosted (17).setValue (0.9f); }); }, 17, true },
        { "learn of the same parameter", [&] { learnWith (strip, [&] { hosted (17).setValue (0.2f); }); }, 17, false },
        { "learn of another", [&] { learnWith (strip, [&] { hosted (9).setValue (0.9f); }); }, 9, true },
        { "learn with nothing moved", [&] { learnWith (strip, [] {}); }, 9, false },
        { "the x", [&] { strip.clearButton.triggerClick(); }, -1, true },
        { "the x on a slot that is not mapped", [&] { strip.clearButton.triggerClick(); }, -1, false },
    };

    for (const auto& step : steps)
    {
        // Only the notices sent during this step are counted.
        const int told = notices.after (step.action);
        EXPECT_EQ (processor.getMappableParameter (3)->getHostedParam(), step.mappedTo) << step.name;

        // A told step may send more than one notice, so only at least one is required.
        if (step.told)
            EXPECT_GE (told, 1) << step.name;
        else
            EXPECT_EQ (told, 0) << step.name;
    }
}

// Runs the pulse by calling timerCallback directly, then checks what is painted while listening
// and after the processor is detached.
TEST_F (StripWithTestSynth, PulseRunsWhileListeningAndStopsWithTheWindow)
{
    strip.learnButton.setToggleState (true, juce::dontSendNotification);
    strip.learnClicked();
    // A fresh learn starts the pulse at phase 0.
    EXPECT_FLOAT_EQ (strip.getPulsePhase(), 0.0f);

    // Painted at phase 0: the top line, the background and the inner glow.
    const auto image = snapshot (strip);
    // At phase 0 the top row is the border colour and the pixel at 2, 20 is the strip's
    // background.
    EXPECT_EQ (image.getPixelAt (200, 0).getARGB(), 0xff1e293bu);
    EXPECT_EQ (image.getPixelAt (2, 20).getARGB(), 0xff0f172au);
    // Three pixels above the Learn button and 40 in from its left edge is where the glow ring is
    // drawn. Only its green channel has to rise above the background's 0x17.
    const auto glow = image.getPixelAt (strip.learnButton.getX() + 40, strip.learnButton.getY() - 3);
    EXPECT_GT (glow.getGreen(), 0x17) << "the inner ring shows above the button";

    // Thirteen ticks of 0.12 give 1.56, which is under 2π, so the phase does not wrap.
    for (int i = 0; i < 13; ++i)
        strip.timerCallback();
    EXPECT_NEAR (strip.getPulsePhase(), 13 * 0.12f, 1e-4f);
    // Each tick recolours the button with pulseColour of the current phase.
    EXPECT_EQ (strip.learnButton.findColour (juce::TextButton::buttonOnColourId),
               ParamMappingStrip::pulseColour (13 * 0.12f));

    // The window closing mid-learn: the pulse stops, nothing is learnt.
    strip.setProcessor (nullptr);
    EXPECT_FALSE (strip.isLearning());
    const auto idle = snapshot (strip);
    // The same probe now reads plain background, so the glow is painted only while listening.
    EXPECT_EQ (idle.getPixelAt (strip.learnButton.getX() + 40, strip.learnButton.getY() - 3).getARGB(), 0xff0f172au);
}
