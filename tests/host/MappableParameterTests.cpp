// The 128 host-automatable slots, their forwarding to the hosted synth, the
// parameter learn and the mappings in the saved state, in this process.
#include "plugin/PluginProcessor.h"
#include "host/MappableParameters.h"
#include "testsynth/TestSynthRecord.h"
#include "tests/TestSynthLoader.h"
#include "tests/ProcessorXml.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
// Reads the hosted synth's parameter at index as a normalised value; the index must lie within the
// synth's parameter list.
float hostedValue (SynthHost& host, int index)
{
    return host.getPlugin()->getParameters()[index]->getValue();
}
} // namespace

// Slot IDs count from zero and default names from one, so slot 127 is mappedParam127 shown as
// Param 128; every fresh slot is unmapped (-1), spans 0 to 1 in steps of 0.0001 and starts at 0.
TEST (MappableParameter, SlotIdentityNamesAndRange)
{
    struct Case { int slot; const char* id; const char* name; };
    const Case cases[] = { { 0, "mappedParam0", "Param 1" }, { 5, "mappedParam5", "Param 6" }, { 127, "mappedParam127", "Param 128" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slot);
        MappableParameter p (c.slot);
        EXPECT_EQ (p.getParameterID(), c.id);
        EXPECT_EQ (p.getVersionHint(), 1);
        EXPECT_EQ (p.getName (100), c.name);
        EXPECT_EQ (p.slotIndex, c.slot);
        EXPECT_EQ (p.getHostedParam(), -1);
        EXPECT_FLOAT_EQ (p.range.start, 0.0f);
        EXPECT_FLOAT_EQ (p.range.end, 1.0f);
        EXPECT_FLOAT_EQ (p.range.interval, 0.0001f);
        EXPECT_FLOAT_EQ (p.range.skew, 1.0f);
        // Read through the juce::AudioProcessorParameter interface rather than the derived type.
        EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter&> (p).getDefaultValue(), 0.0f);
        EXPECT_FLOAT_EQ (p.get(), 0.0f);
        EXPECT_TRUE (p.isAutomatable());
        EXPECT_EQ (p.getLabel(), "");
    }
}

TEST (MappableParameter, NameFollowsTheMapping)
{
    MappableParameter p (5);
    struct Step { int index; const char* name; const char* shown; };
    // Each step remaps the same slot: index 12 named Cutoff shows Cutoff, index 12 with an empty
    // name falls back to Param 6 while still mapped, and -1 unmaps and also falls back.
    const Step steps[] = { { 12, "Cutoff", "Cutoff" }, { 12, "", "Param 6" }, { 3, "Resonance Amount", "Resonance Amount" }, { -1, "", "Param 6" } };

    for (const auto& s : steps)
    {
        p.setMapping (s.index, s.name);
        EXPECT_EQ (p.getName (100), s.shown);
        EXPECT_EQ (p.getHostedParam(), s.index) << "an empty name still maps";
        EXPECT_EQ (p.hostedName, s.name);
    }

    p.setMapping (2, "Resonance");
    // getName cuts to the requested length: Resonance at 3 gives Res, and at 0 an empty string.
    EXPECT_EQ (p.getName (3), "Res");
    EXPECT_EQ (p.getName (0), "");
}

TEST (MappableParameter, ForwardingCanBeSuppressedAndDetachedWithoutTouchingTheCallback)
{
    MappableParameter p (7);
    std::vector<std::pair<int, float>> calls;
    // The callback receives the slot index and the new value, here slot 7.
    p.onValueChanged = [&] (int slot, float value) { calls.emplace_back (slot, value); };

    p.setValueNotifyingHost (0.25f);
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].first, 7);
    EXPECT_FLOAT_EQ (calls[0].second, 0.25f);

    // setValueWithoutForwarding stores the value but skips the callback, as a state load does.
    p.setValueWithoutForwarding (0.75f);
    EXPECT_EQ (calls.size(), 1u) << "a state load's value is not forwarded";
    EXPECT_FLOAT_EQ (p.get(), 0.75f);

    p.setValueNotifyingHost (0.5f);
    EXPECT_EQ (calls.size(), 2u) << "forwarding resumes after the load";

    // detach stops forwarding without clearing onValueChanged, which stays set as checked below.
    p.detach();
    p.setValueNotifyingHost (0.1f);
    EXPECT_EQ (calls.size(), 2u);
    EXPECT_TRUE ((bool) p.onValueChanged) << "the callback itself is never reassigned under other threads";
}

TEST (MappableParameter, ProcessorOffersTheSlotsInOrder)
{
    QuaverlyAudioProcessor processor;
    const auto& params = processor.getParameters();
    // The processor's parameter list is exactly the 128 slots, each entry the same object
    // getMappableParameter returns for that index.
    ASSERT_EQ (params.size(), 128);

    for (int s = 0; s < 128; ++s)
    {
        ASSERT_EQ (params[s], processor.getMappableParameter (s));
        EXPECT_EQ (params[s]->getName (100), "Param " + juce::String (s + 1));
    }

    // Out-of-range slots give null from getMappableParameter, and clearMapping and assignMapping
    // on them must return normally.
    for (int bad : { -1, 128, 1000 })
    {
        EXPECT_EQ (processor.getMappableParameter (bad), nullptr);
        processor.clearMapping (bad);
        processor.assignMapping (bad, 3, "x");
    }

    processor.assignMapping (5, 12, "Cutoff");
    EXPECT_EQ (params[5]->getName (100), "Cutoff");
    EXPECT_EQ (processor.getMappableParameter (5)->getHostedParam(), 12);
    // clearMapping resets the hosted index to -1 and the hosted name to empty, so the name falls
    // back to the slot's own.
    processor.clearMapping (5);
    EXPECT_EQ (params[5]->getName (100), "Param 6");
    EXPECT_EQ (processor.getMappableParameter (5)->getHostedParam(), -1);
    EXPECT_EQ (processor.getMappableParameter (5)->hostedName, "");
}

TEST (MappableParameter, MappingsReadFromStateAreChecked)
{
    auto xml = juce::parseXML (R"(<ParamMappings>
        <Slot index="0" hostedParam="3" name="Gain" value="0.5"/>
        <Slot index="-1" hostedParam="3" name="below" value="0.5"/>
        <Slot index="128" hostedParam="3" name="above" value="0.5"/>
        <Slot index="4" hostedParam="-2" name="negative" value="0.5"/>
        <Slot index="5" hostedParam="44" name="past" value="0.5"/>
        <Other index="6" hostedParam="43" name="any tag" value="7.5"/>
        <Slot index="7" hostedParam="1" value="nan"/>
        <Slot index="8" name="no index"/>
      </ParamMappings>)");
    ASSERT_NE (xml, nullptr);

    struct Case { int hostedCount; std::vector<int> slots; };
    // With hostedCount -1 any non-negative hosted index is accepted; otherwise it must be below
    // hostedCount: 44 drops slot 5 (index 44) but keeps slot 6 (43), and 2 keeps only slot 7
    // (index 1). Slots -1 and 128, slot 4 with its negative index and slot 8 with no hostedParam
    // are left out in every case, while the Other element is read like a Slot.
    const Case cases[] = { { -1, { 0, 5, 6, 7 } }, { 44, { 0, 6, 7 } }, { 2, { 7 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hostedCount);
        std::vector<int> slots;
        for (const auto& m : readParamMappings (*xml, c.hostedCount))
            slots.push_back (m.slot);
        EXPECT_EQ (slots, c.slots);
    }

    // Here entry 2 holds slot 6's 7.5 clamped to 1, and entry 3 holds slot 7's nan read as 0.
    const auto all = readParamMappings (*xml);
    EXPECT_EQ (all[0].name, "Gain");
    EXPECT_DOUBLE_EQ (all[0].value, 0.5);
    EXPECT_DOUBLE_EQ (all[2].value, 1.0) << "clamped";
    EXPECT_DOUBLE_EQ (all[3].value, 0.0) << "not a number";
}

TEST (MappableParameter, MappingsRoundTripThroughTheProcessorState)
{
    QuaverlyAudioProcessor source;
    source.assignMapping (3, 17, "Cutoff");
    // Slot 0 is mapped with an empty name: it is still saved and still maps, but after the load it
    // shows its own Param 1.
    source.assignMapping (0, 2, "");
    source.assignMapping (127, 40, "Last");
    source.getMappableParameter (3)->setValueNotifyingHost (0.625f);

    const auto xml = saveXml (source);
    ASSERT_NE (xml, nullptr);
    auto* mappings = xml->getChildByName ("ParamMappings");
    ASSERT_NE (mappings, nullptr);
    // ParamMappings must be the root's second child element, with one Slot per mapped slot, hence
    // three.
    EXPECT_EQ (xml->getChildElement (1), mappings) << "after HostedPlugin, before Notes";
    ASSERT_EQ (mappings->getNumChildElements(), 3);

    auto* first = mappings->getChildElement (0);
    EXPECT_EQ (first->getTagName(), "Slot");
    // Attributes are expected in the order index, hostedParam, name, value, and the value is
    // written as plain decimal text.
    const juce::StringArray expectedAttributes { "index", "hostedParam", "name", "value" };
    for (int i = 0; i < first->getNumAttributes(); ++i)
        EXPECT_EQ (first->getAttributeName (i), expectedAttributes[i]);
    EXPECT_EQ (first->getIntAttribute ("index"), 0);
    EXPECT_EQ (mappings->getChildElement (1)->getStringAttribute ("name"), "Cutoff");
    EXPECT_EQ (mappings->getChildElement (1)->getStringAttribute ("value"), "0.625");

    QuaverlyAudioProcessor target;
    // Slot 9 is mapped only in the target, to show that a load leaves slots absent from the state
    // alone.
    target.assignMapping (9, 1, "kept");
    std::vector<float> forwarded;
    // Any forward during loadXml would land here, so the load must set values through the
    // non-forwarding setter.
    target.getMappableParameter (3)->onValueChanged = [&] (int, float v) { forwarded.push_back (v); };
    loadXml (target, *xml);

    EXPECT_TRUE (forwarded.empty()) << "restored values are not forwarded";
    EXPECT_EQ (target.getParameters()[3]->getName (100), "Cutoff");
    EXPECT_EQ (target.getMappableParameter (3)->getHostedParam(), 17);
    EXPECT_FLOAT_EQ (target.getMappableParameter (3)->get(), 0.625f);
    EXPECT_EQ (target.getParameters()[0]->getName (100), "Param 1");
    EXPECT_EQ (target.getMappableParameter (0)->getHostedParam(), 2);
    EXPECT_EQ (target.getParameters()[127]->getName (100), "Last");
    EXPECT_EQ (target.getMappableParameter (9)->getHostedParam(), 1) << "slots the state does not name keep theirs";

    const auto again = saveXml (target);
    // The three loaded slots plus the kept slot 9 give four Slot elements.
    EXPECT_EQ (again->getChildByName ("ParamMappings")->getNumChildElements(), 4);
}

TEST (ParameterLearn, PicksTheLargestMoveAmongAdmissibleParameters)
{
    struct Case { const char* what; std::vector<float> before, after; std::vector<bool> admissible; int expected; };
    // pickLearnedParameter compares only indices present in both before and after, skips indices
    // that are not admissible, ignores a change of 0.001, and returns the largest mover, the
    // lowest index on a tie, or -1. In the fewer case indices 0 and 1 are compared and 1 moved by
    // 0.4; in the more case only index 0 is compared, so the 0.9 move at index 1 is not seen.
    const Case cases[] = {
        { "largest wins", { 0.5f, 0.5f, 0.5f }, { 0.6f, 0.2f, 0.5f }, { true, true, true }, 1 },
        { "tie: lowest index", { 0.0f, 0.5f, 0.5f }, { 0.0f, 0.75f, 0.25f }, { true, true, true }, 1 },
        { "exactly 0.001 is not a move", { 0.0f, 0.5f }, { 0.001f, 0.5f }, { true, true }, -1 },
        { "nothing moved", { 0.3f, 0.4f }, { 0.3f, 0.4f }, { true, true }, -1 },
        { "controller stand-ins ignored", { 0.5f, 0.0f }, { 0.55f, 1.0f }, { true, false }, 0 },
        { "only stand-ins moved", { 0.5f, 0.0f }, { 0.5f, 1.0f }, { true, false }, -1 },
        { "fewer now than before", { 0.0f, 0.0f, 0.0f }, { 0.0f, 0.4f }, { true, true }, 1 },
        { "more now than before", { 0.0f }, { 0.0f, 0.9f }, { true, true }, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (pickLearnedParameter (c.before, c.after, c.admissible), c.expected) << c.what;
}

class HostedTestSynth : public ::testing::Test
{
protected:
    // Each test starts with the test synth loaded into processor.synthHost, prepared for 48 kHz
    // and 256-sample blocks, and having at least testsynth::numParameters parameters.
    void SetUp() override
    {
        processor.prepareToPlay (48000.0, 256);
        ASSERT_TRUE (loadTestSynthInto (processor.synthHost));
        ASSERT_GE (processor.synthHost.getPlugin()->getParameters().size(), testsynth::numParameters);
    }

    void processBlock (const juce::MidiBuffer& incoming = {})
    {
        // One stereo block of the prepared 256 samples; the MIDI is copied because processBlock
        // takes a non-const buffer.
        juce::AudioBuffer<float> audio (2, 256);
        juce::MidiBuffer midi (incoming);
        processor.processBlock (audio, midi);
    }

    QuaverlyAudioProcessor processor;
};

TEST_F (HostedTestSynth, AutomationOfAMappedSlotReachesTheSynth)
{
    auto& host = processor.synthHost;
    // Slot 2 maps to hosted index 7, so the slot's value is forwarded to the synth's parameter 7.
    processor.assignMapping (2, 7, "Param 8");
    processor.getMappableParameter (2)->setValueNotifyingHost (0.8f);
    EXPECT_NEAR (hostedValue (host, 7), 0.8f, 1e-4f);

    // Unmapped slots and indices past the synth's list change nothing.
    std::vector<float> before;
    for (auto* p : host.getPlugin()->getParameters())
        before.push_back (p->getValue());

    processor.getMappableParameter (3)->setValueNotifyingHost (0.9f);
    // An index equal to the synth's parameter count is one past its last parameter.
    processor.assignMapping (4, host.getPlugin()->getParameters().size(), "past the end");
    processor.getMappableParameter (4)->setValueNotifyingHost (0.9f);

    std::vector<float> after;
    for (auto* p : host.getPlugin()->getParameters())
        after.push_back (p->getValue());
    EXPECT_EQ (before, after);

    // With no synth loaded the value goes nowhere.
    host.unloadPlugin();
    processor.getMappableParameter (2)->setValueNotifyingHost (0.3f);
    // setHostedParameter reports false when no plug-in is loaded.
    EXPECT_FALSE (host.setHostedParameter (7, 0.3f));
}

TEST_F (HostedTestSynth, LearnIgnoresTinyAndControllerMoves)
{
    auto& host = processor.synthHost;
    auto* plugin = host.getPlugin();
    juce::String name = "unchanged";

    // A tiny move and a burst of MIDI controllers, which JUCE's hosting turns
    // into moves of its controller stand-in parameters.
    std::vector<float> before;
    for (auto* p : plugin->getParameters())
        before.push_back (p->getValue());

    host.beginParameterLearn();
    // A move of 0.0005 is too small to count as a learned move.
    plugin->getParameters()[3]->setValue (0.5f + 0.0005f);
    juce::MidiBuffer controllers;
    // Controller 7 at full value on all 16 channels, run through four blocks.
    for (int ch = 1; ch <= 16; ++ch)
        controllers.addEvent (juce::MidiMessage::controllerEvent (ch, 7, 127), 0);
    for (int i = 0; i < 4; ++i)
        processBlock (controllers);

    int standInsMoved = 0;
    for (int i = 0; i < plugin->getParameters().size(); ++i)
        if (! plugin->getParameters()[i]->isAutomatable() && std::abs (plugin->getParameters()[i]->getValue() - before[(size_t) i]) > 0.5f)
            ++standInsMoved;
    ASSERT_GT (standInsMoved, 0) << "the controllers must move the stand-ins for this to show anything";

    // A learn that finds nothing returns -1 and leaves the name argument untouched.
    EXPECT_EQ (host.endParameterLearn (name), -1);
    EXPECT_EQ (name, "unchanged");

    // The knob the user turned, even with controllers arriving meanwhile.
    host.beginParameterLearn();
    plugin->getParameters()[9]->setValue (0.9f);
    processBlock (controllers);
    EXPECT_EQ (host.endParameterLearn (name), 9);
    EXPECT_EQ (name, "Param 10");

    // The unnamed parameter gives an empty name; the slot then shows its own.
    host.beginParameterLearn();
    plugin->getParameters()[testsynth::unnamedIndex]->setValue (0.7f);
    EXPECT_EQ (host.endParameterLearn (name), testsynth::unnamedIndex);
    EXPECT_EQ (name, "");
    // Mapping with the empty learned name keeps the slot showing its own name.
    processor.assignMapping (1, testsynth::unnamedIndex, name);
    EXPECT_EQ (processor.getParameters()[1]->getName (100), "Param 2");

    // A learn begun without a synth finds nothing, even after one is loaded.
    host.unloadPlugin();
    // The learn begins with no plug-in, so the move made after loading is not seen.
    host.beginParameterLearn();
    ASSERT_TRUE (loadTestSynthInto (host));
    host.getPlugin()->getParameters()[5]->setValue (0.0f);
    EXPECT_EQ (host.endParameterLearn (name), -1);
}

// Host automation threads forward while the message thread unloads and loads
// the synth: the forward takes the synth host's guard, so it never reaches a
// freed plug-in.
TEST_F (HostedTestSynth, ForwardingDuringUnloadNeverTouchesAFreedPlugin)
{
    processor.assignMapping (0, 1, "Param 2");
    std::atomic<bool> stop { false };
    std::atomic<int> forwards { 0 };

    // Drives slot 0, mapped to hosted index 1, from another thread while the synth is swapped; the
    // counter shows that the thread really forwarded.
    std::thread automation ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            processor.getMappableParameter (0)->setValueNotifyingHost ((float) (i % 100) / 100.0f);
            ++forwards;
        }
    });

    // Three unload and reload rounds on this thread race the forwards.
    for (int round = 0; round < 3; ++round)
    {
        processor.synthHost.unloadPlugin();
        ASSERT_TRUE (loadTestSynthInto (processor.synthHost));
    }

    stop.store (true);
    automation.join();
    EXPECT_GT (forwards.load(), 0);
}

// The host automates a slot on its audio thread while a project state is
// loaded: the load sets slot values without forwarding them and never swaps
// the forwarding callback out from under the other thread.
TEST_F (HostedTestSynth, StateLoadsWhileTheHostAutomatesASlot)
{
    QuaverlyAudioProcessor source;
    source.assignMapping (2, 7, "Param 8");
    source.getMappableParameter (2)->setValueNotifyingHost (0.25f);
    const auto state = saveXml (source);
    state->deleteAllChildElementsWithTagName ("HostedPlugin"); // keep the loaded synth

    std::atomic<bool> stop { false };
    // Sets slot 2 in a loop to values from 0.05 to 0.95 while this thread reloads the state that
    // maps it.
    std::thread automation ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
            processor.getMappableParameter (2)->setValueNotifyingHost ((float) (i % 10) / 10.0f + 0.05f);
    });

    // Fifty loads race the automation thread, each restoring slot 2's mapping.
    for (int i = 0; i < 50; ++i)
        loadXml (processor, *state);

    stop.store (true);
    automation.join();

    // Forwarding still works after the loads.
    EXPECT_EQ (processor.getParameters()[2]->getName (100), "Param 8");
    // A value set after the loads must still reach hosted parameter 7.
    processor.getMappableParameter (2)->setValueNotifyingHost (0.625f);
    EXPECT_NEAR (hostedValue (processor.synthHost, 7), 0.625f, 1e-4f);
}
