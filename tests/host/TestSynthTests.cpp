// Drives the test synth through JUCE's real VST3 hosting: what it plays, what it
// records, its state, parameters and variants. Later host tests build on these.
#include "HostedQuaverly.h"

#include "testsynth/TestSynthRecord.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace hosttest;

namespace
{
// Every helper and test here assumes this rate and block size: load() passes both to
// prepareToPlay, and block numbers in Timed and peak() count in 512-sample blocks.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

juce::File testSynthBundle()
{
    // The path comes from a build-time macro; load() asserts that it names a directory before
    // trying to load it.
    return juce::File (QUAVERLY_TESTSYNTH_PATH);
}

std::unique_ptr<juce::AudioPluginInstance> loadTestSynth (const juce::String& variant, juce::String& error)
{
    // The variant reaches the instance only through the environment, and only while it is being
    // created. Any later load in this process sees no variant unless it sets one again, like the
    // second instance in the state test.
    setenv (testsynth::variantVariable, variant.toRawUTF8(), 1);
    auto plugin = loadPlugin (testSynthBundle(), error);
    unsetenv (testsynth::variantVariable);
    return plugin;
}

// A message for block `block` (counted from the first run() call) at `sample`.
struct Timed
{
    // Counted within a single run() call, so 0 is that call's first block; sample is the offset
    // given to MidiBuffer::addEvent and should stay below blockSize.
    int block;
    int sample;
    juce::MidiMessage message;
};

// Level of one voice, as the synth documents it.
float expectedPeak (int velocity, int pressure, float gain = 1.0f)
{
    // Velocity sets the base level and pressure scales it from one quarter up to full. Velocity
    // 100 with pressure 0 gives 0.25 * 100/127 * 0.25 ≈ 0.0492. Velocity 127 with pressure 127 at
    // gain 1 gives exactly 0.25.
    return gain * 0.25f * (float) velocity / 127.0f * (0.25f + 0.75f * (float) pressure / 127.0f);
}

// From upward zero crossings, interpolated between samples.
double measuredFrequency (const float* data, int numSamples)
{
    // Crossing positions in fractional samples; -1 until one is seen.
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (int i = 1; i < numSamples; ++i)
    {
        // Only steps from negative to non-negative count, so a sine gives one crossing per period.
        if (data[i - 1] < 0.0f && data[i] >= 0.0f)
        {
            // Finds where the straight line through the two samples meets zero: with data[i-1] =
            // -0.1 and data[i] = 0.3 the crossing lies at (i-1) + 0.25.
            const auto t = (i - 1) + (double) data[i - 1] / (double) (data[i - 1] - data[i]);

            if (crossings++ == 0)
                first = t;

            last = t;
        }
    }

    // The span from the first to the last crossing holds crossings-1 whole periods. For 440 Hz at
    // 48 kHz, ten crossings span about 981.8 samples, and 9 * 48000 / 981.8 ≈ 440. Silence or a
    // single crossing gives 0.
    return crossings > 1 ? (crossings - 1) * sampleRate / (last - first) : 0.0;
}

class TestSynthBase
{
protected:
    // A fatal assertion here returns only from this helper, but gtest still skips the test body
    // when SetUp ends with a fatal failure, so no test runs with a null plugin.
    void load (const juce::String& variant = {})
    {
        ASSERT_TRUE (testSynthBundle().isDirectory()) << testSynthBundle().getFullPathName();
        juce::String error;
        plugin = loadTestSynth (variant, error);
        ASSERT_NE (plugin, nullptr) << error;
        // Every test relies on the instance being prepared here, at the fixed rate and block size,
        // before run() is called.
        plugin->prepareToPlay (sampleRate, blockSize);
    }

    // All output of numBlocks blocks, one after another.
    juce::AudioBuffer<float> run (int numBlocks, const std::vector<Timed>& midi = {})
    {
        // The channel count comes from the loaded variant, so the mono variant yields a
        // one-channel buffer.
        const auto channels = plugin->getTotalNumOutputChannels();
        juce::AudioBuffer<float> out (channels, numBlocks * blockSize);
        juce::AudioBuffer<float> block (channels, blockSize);

        // Each block gets a fresh MidiBuffer holding only the messages whose block equals b. The
        // whole list is scanned every block, and a message with a block outside 0..numBlocks-1 is
        // never sent.
        for (int b = 0; b < numBlocks; ++b)
        {
            juce::MidiBuffer buffer;

            for (const auto& t : midi)
                if (t.block == b)
                    buffer.addEvent (t.message, t.sample);

            // Cleared before each call so the block holds only what the synth writes now, not the
            // previous block's output.
            block.clear();
            plugin->processBlock (block, buffer);

            // Block b lands at offset b * blockSize, which is the layout peak() and
            // measuredFrequency expect.
            for (int ch = 0; ch < channels; ++ch)
                out.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
        }

        return out;
    }

    std::unique_ptr<juce::XmlElement> state()
    {
        // Reads the instance's current state blob and returns the XML that componentStateXml
        // extracts from it; a null result means no readable state.
        juce::MemoryBlock blob;
        plugin->getStateInformation (blob);
        return componentStateXml (blob);
    }

    testsynth::ReceivedRecord record()
    {
        const auto xml = state();
        // An unreadable state yields an empty record rather than a failure, so the tests' own
        // count checks are what catch it.
        return xml != nullptr ? testsynth::parseRecord (*xml) : testsynth::ReceivedRecord {};
    }

    void setState (const juce::XmlElement& xml)
    {
        // Mirror of state(): the XML is put into JUCE's binary XML form and then passed through
        // wrapComponentState before the hosted instance receives it.
        juce::MemoryBlock raw;
        juce::AudioProcessor::copyXmlToBinary (xml, raw);
        const auto wrapped = wrapComponentState (raw);
        plugin->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    }

    static float peak (const juce::AudioBuffer<float>& audio, int channel, int block)
    {
        // Largest absolute sample value of one channel over block `block`.
        return audio.getMagnitude (channel, block * blockSize, blockSize);
    }

    // Set by load(); null only when that load failed.
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

class TestSynth : public TestSynthBase, public ::testing::Test
{
protected:
    // Every TestSynth test starts from a freshly loaded, prepared instance of the default variant.
    void SetUp() override { load(); }
};

template <typename Row>
class TestSynthTable : public TestSynthBase, public ::testing::TestWithParam<Row>
{
protected:
    // The row type carries only expected values; the instance is always the default variant here,
    // unlike in Variants.
    void SetUp() override { load(); }
};

//==============================================================================
struct PitchRow
{
    // Channel 1..16 that receives the note and its bend; channel 1 separately receives masterBend.
    int channel;
    int note;
    // 14-bit values, 0..16383, with 8192 as the centre.
    int bend;
    int masterBend;
    // Expected frequency in Hz, checked to within 0.05 %.
    double hz;
};

// gtest uses this to name a failing row; the expected frequency is left out.
void PrintTo (const PitchRow& r, std::ostream* os)
{
    *os << "channel " << r.channel << " note " << r.note << " bend " << r.bend << " master " << r.masterBend;
}

using Pitch = TestSynthTable<PitchRow>;

TEST_P (Pitch, SineAtNotePlusBendOnBothChannels)
{
    const auto row = GetParam();
    // 94 blocks are 48128 samples, about one second, so the frequency is averaged over many
    // periods. Both bends come before the note-on at sample 0, so the note starts already bent.
    const auto audio = run (94, { { 0, 0, juce::MidiMessage::pitchWheel (1, row.masterBend) },
                                  { 0, 0, juce::MidiMessage::pitchWheel (row.channel, row.bend) },
                                  { 0, 0, juce::MidiMessage::noteOn (row.channel, row.note, (juce::uint8) 100) } });

    ASSERT_EQ (audio.getNumChannels(), 2);
    // The tolerance scales with pitch: ±0.44 Hz at 880 Hz, ±0.055 Hz at 110 Hz.
    EXPECT_NEAR (measuredFrequency (audio.getReadPointer (0), audio.getNumSamples()), row.hz, row.hz * 5.0e-4);

    // Exact equality: both outputs must carry the same signal, sample for sample.
    for (int i = 0; i < audio.getNumSamples(); ++i)
        ASSERT_EQ (audio.getSample (0, i), audio.getSample (1, i)) << "sample " << i;
}

// 14-bit bend, +-48 semitones on members; the master channel bends the zone by +-2.
INSTANTIATE_TEST_SUITE_P (TestSynth, Pitch, ::testing::Values (
    PitchRow { 2, 69, 8533, 8192, 493.83 },   // +1.998 semitones (the nearest to +2)
    PitchRow { 16, 60, 6144, 8192, 130.81 },  // -12
    PitchRow { 5, 81, 8192, 8192, 880.0 },    // centre
    PitchRow { 9, 93, 0, 8192, 110.0 },       // -48, the bottom of the range
    PitchRow { 3, 21, 16383, 8192, 439.85 },  // +47.994, the top
    PitchRow { 2, 69, 8192, 16383, 493.88 })); // master +1.9998

//==============================================================================
TEST_F (TestSynth, LevelFollowsVelocityAndPressureWhileTheNoteSounds)
{
    struct Step
    {
        int velocity;
        int pressure;
    };

    // Velocity changes at steps 0, 3 and 4, so only those steps start a note; steps 1, 2 and 5
    // send only pressure. The last step keeps velocity 127 and drops pressure to 0, so pressure
    // alone must lower the sounding note.
    const Step steps[] = { { 100, 0 }, { 100, 64 }, { 100, 127 }, { 50, 127 }, { 127, 127 }, { 127, 0 } };

    // Each step is one block. A new velocity is a new note-on that takes the
    // channel's voice over; otherwise only the pressure changes on the sounding note.
    std::vector<Timed> midi;
    for (int b = 0; b < (int) std::size (steps); ++b)
    {
        // Pressure comes at sample 0 of every block, on the same channel 2 as the note.
        midi.push_back ({ b, 0, juce::MidiMessage::channelPressureChange (2, steps[b].pressure) });

        if (b == 0 || steps[b].velocity != steps[b - 1].velocity)
            midi.push_back ({ b, 0, juce::MidiMessage::noteOn (2, 69, (juce::uint8) steps[b].velocity) });
    }

    const auto audio = run ((int) std::size (steps), midi);

    for (int b = 0; b < (int) std::size (steps); ++b)
    {
        // Step 1, velocity 100 and pressure 64: 0.25 * 0.787 * (0.25 + 0.75 * 0.504) ≈ 0.124. The
        // tolerance is 1 % of the expected value.
        const auto expected = expectedPeak (steps[b].velocity, steps[b].pressure);
        EXPECT_NEAR (peak (audio, 0, b), expected, expected * 0.01f) << "step " << b;
    }
}

TEST_F (TestSynth, NoteOffEndsTheVoice)
{
    const auto audio = run (3, { { 0, 0, juce::MidiMessage::noteOn (4, 60, (juce::uint8) 100) },
                                 { 1, 0, juce::MidiMessage::noteOff (4, 60) } });

    // Block 0 holds the note at pressure 0, so its peak is the single-voice level for velocity
    // 100.
    EXPECT_NEAR (peak (audio, 0, 0), expectedPeak (100, 0), 0.001f);
    // Block 1, where the note-off arrives, is not checked; by block 2 the output must be exactly
    // zero.
    EXPECT_EQ (peak (audio, 0, 2), 0.0f);
}

TEST_F (TestSynth, PitchBendRangeFollowsRpnZeroSentOverSeveralBlocks)
{
    // Controllers reach the synth in controller-number order within a block,
    // so the data entry goes in a block after the selection.
    const auto audio = run (40, { { 0, 0, juce::MidiMessage::controllerEvent (2, 101, 0) },
                                  { 1, 0, juce::MidiMessage::controllerEvent (2, 100, 0) },
                                  { 2, 0, juce::MidiMessage::controllerEvent (2, 6, 12) },
                                  { 3, 0, juce::MidiMessage::pitchWheel (3, 16383) },
                                  { 3, 0, juce::MidiMessage::noteOn (3, 69, (juce::uint8) 100) } });

    // Skips blocks 0 to 3, which hold the setup and the note's first block; the remaining 36
    // blocks are measured.
    const auto start = 4 * blockSize;
    EXPECT_NEAR (measuredFrequency (audio.getReadPointer (0, start), audio.getNumSamples() - start), 879.93, 0.5);
}

//==============================================================================
TEST_F (TestSynth, RecordHoldsEventsLastValuesAndBlocks)
{
    // Block 0 holds two values of controller 74, a bend at sample 50, the note-on and a controller
    // on channel 3. Block 1 holds pressure and the note-off.
    run (3, { { 0, 100, juce::MidiMessage::controllerEvent (2, 74, 30) },
              { 0, 300, juce::MidiMessage::controllerEvent (2, 74, 90) },
              { 0, 50, juce::MidiMessage::pitchWheel (2, 8533) },
              { 0, 200, juce::MidiMessage::noteOn (2, 69, (juce::uint8) 100) },
              { 0, 400, juce::MidiMessage::controllerEvent (3, 10, 5) },
              { 1, 10, juce::MidiMessage::channelPressureChange (2, 77) },
              { 1, 256, juce::MidiMessage::noteOff (2, 69) } });

    // Expected bytes are hex MIDI. Controller 74 value 90 on channel 2 is B1 4A 5A, and only that
    // later value of the controller is kept. Bend 8533 splits into low 7 bits 0x55 and high 7 bits
    // 0x42, giving E1 55 42.
    const auto r = record();

    // The host turns bends, pressure and controllers into parameter changes:
    // they arrive at the start of the block, one per controller (the last).
    // Notes keep their offsets.
    const std::vector<testsynth::ReceivedEvent> expected {
        { 0, 0, "B1 4A 5A" },
        { 0, 0, "E1 55 42" },
        { 0, 0, "B2 0A 05" },
        { 0, 200, "91 45 64" },
        { 1, 0, "D1 4D" },
        { 1, 256, "81 45 00" },
    };

    // Both lists are sorted by block, sample and bytes, so events sharing a position may arrive in
    // any order; only contents and positions are compared.
    auto sorted = [] (std::vector<testsynth::ReceivedEvent> events)
    {
        std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b)
                          { return std::tie (a.block, a.sample, a.bytes) < std::tie (b.block, b.sample, b.bytes); });
        return events;
    };

    // totalEvents counts everything received and events holds what was kept; all six fit here, so
    // both are six.
    EXPECT_EQ (r.totalEvents, (int) expected.size());
    ASSERT_EQ (r.events.size(), expected.size());
    EXPECT_EQ (sorted (r.events), sorted (expected));

    // Each channel keeps its last received values: channel 2 ends with bend 8533, pressure 77 and
    // cc74 90 (the later of 30 and 90). Anything a channel never received reports notReceived.
    EXPECT_EQ (r.channel (2).bend, 8533);
    EXPECT_EQ (r.channel (2).pressure, 77);
    EXPECT_EQ (r.channel (2).cc74, 90);
    EXPECT_EQ (r.channel (2).cc10, testsynth::notReceived);
    EXPECT_EQ (r.channel (3).cc10, 5);
    EXPECT_EQ (r.channel (1).bend, testsynth::notReceived);
    EXPECT_EQ (r.channel (16).pressure, testsynth::notReceived);

    // The record must echo the block count, sizes and rate that run() and prepareToPlay used.
    EXPECT_EQ (r.blockCount, 3);
    EXPECT_EQ (r.blockSizes, (std::vector<int> { blockSize, blockSize, blockSize }));
    EXPECT_EQ (r.sampleRate, sampleRate);
}

TEST_F (TestSynth, RecordKeepsTheFirstEventsAndCountsAll)
{
    // Notes only: controllers would collapse to one per block.
    constexpr int perBlock = 1000, blocks = 5;
    std::vector<Timed> midi;

    // Five blocks of 1000 alternating note-ons and note-offs on channel 2, at samples 0..511 and
    // then 0..487, so 5000 events reach the synth.
    for (int b = 0; b < blocks; ++b)
        for (int i = 0; i < perBlock; ++i)
            midi.push_back ({ b, i % blockSize, i % 2 == 0 ? juce::MidiMessage::noteOn (2, 60, (juce::uint8) 90)
                                                           : juce::MidiMessage::noteOff (2, 60) });

    run (blocks, midi);
    const auto r = record();

    EXPECT_EQ (r.totalEvents, perBlock * blocks);
    // This holds only while maxRecordedEvents is below the 5000 sent.
    ASSERT_EQ ((int) r.events.size(), testsynth::maxRecordedEvents);
    EXPECT_EQ (r.events.front().block, 0);
    // The earliest events are the ones kept, so the last kept event lies in block cap / 1000 by
    // integer division; a cap of 2500 would end in block 2.
    EXPECT_EQ (r.events.back().block, testsynth::maxRecordedEvents / perBlock);
}

//==============================================================================
TEST_F (TestSynth, StateRoundTripsTagParametersAndEditorSize)
{
    testsynth::Settings settings;
    // The tag holds a non-ASCII character and characters XML must escape, so text has to survive
    // the state encoding unchanged.
    settings.tag = juce::CharPointer_UTF8 ("take \xc3\xa9 <7> & \"more\"");
    settings.editorWidth = 640;
    settings.editorHeight = 333;

    // Values are ((i * 37) % 100) / 100 + 0.005, so none is zero: i = 0 gives 0.005 and i = 3
    // gives 0.115. The 1e-6 tolerance needs them kept without quantising.
    for (int i = 0; i < testsynth::numParameters; ++i)
        settings.parameters[(size_t) i] = (float) ((i * 37) % 100) / 100.0f + 0.005f;

    // A record inside a state being loaded is not taken over.
    auto xml = testsynth::createStateXml (settings);
    testsynth::ReceivedRecord foreign;
    foreign.totalEvents = 99;
    foreign.events.push_back ({ 3, 4, "90 40 40" });
    // The record goes in as an extra child of the settings XML, so the loader has a record to
    // ignore.
    xml->addChildElement (testsynth::createRecordXml (foreign).release());
    setState (*xml);

    for (int i = 0; i < testsynth::numParameters; ++i)
        EXPECT_NEAR (plugin->getParameters()[i]->getValue(), settings.parameters[(size_t) i], 1.0e-6f) << "parameter " << i;

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);

    // Through a second instance too, as when a project is reopened.
    juce::String error;
    auto second = loadTestSynth ({}, error);
    ASSERT_NE (second, nullptr) << error;
    // The second instance receives the first one's saved blob unchanged, still in its wrapped
    // form.
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    second->getStateInformation (again);

    // Both the first instance's save and the second's re-save must give back the same settings.
    for (const auto* blob : { &saved, &again })
    {
        const auto back = componentStateXml (*blob);
        ASSERT_NE (back, nullptr);
        const auto read = testsynth::parseSettings (*back);
        EXPECT_EQ (read.tag, settings.tag);
        EXPECT_EQ (read.editorWidth, 640);
        EXPECT_EQ (read.editorHeight, 333);

        for (int i = 0; i < testsynth::numParameters; ++i)
            EXPECT_NEAR (read.parameters[(size_t) i], settings.parameters[(size_t) i], 1.0e-6f) << "parameter " << i;

        // Neither save may hold the foreign record's 99 events; nothing was processed, so both
        // report zero.
        EXPECT_EQ (testsynth::parseRecord (*back).totalEvents, 0);
        EXPECT_TRUE (testsynth::parseRecord (*back).events.empty());
    }
}

//==============================================================================
struct NameRow
{
    // Position in the host's full parameter list.
    int index;
    // Expected display name; the empty string marks the parameter without a name.
    const char* name;
};

void PrintTo (const NameRow& r, std::ostream* os)
{
    *os << "index " << r.index;
}

using ParameterNames = TestSynthTable<NameRow>;

TEST_P (ParameterNames, AreKnownAndAutomatable)
{
    const auto& params = plugin->getParameters();
    // The index is checked before use, so a shorter list fails here instead of reading past its
    // end.
    ASSERT_GT (params.size(), GetParam().index);
    // getName(100) allows up to 100 characters, more than any expected name.
    EXPECT_EQ (params[GetParam().index]->getName (100), juce::String (GetParam().name));
    EXPECT_TRUE (params[GetParam().index]->isAutomatable());
}

INSTANTIATE_TEST_SUITE_P (TestSynth, ParameterNames, ::testing::Values (
    NameRow { 0, "Gain" },
    NameRow { 1, "Param 2" },
    NameRow { 20, "Param 21" },
    NameRow { 43, "Param 44" },
    NameRow { 44, "" }));

TEST_F (TestSynth, MoreThanFortyAutomatableParametersAndOneUnnamed)
{
    // The host also lists the wrapper's bypass and its 16 x 130 MIDI controller
    // parameters (not automatable).
    int automatable = 0, unnamed = 0;

    // Counts over the whole host list, including the wrapper's own parameters.
    for (auto* p : plugin->getParameters())
    {
        automatable += p->isAutomatable() ? 1 : 0;
        unnamed += p->getName (100).isEmpty() ? 1 : 0;
    }

    EXPECT_GT (automatable, 40);
    // Exactly one more parameter than the synth's own count may be automatable.
    EXPECT_EQ (automatable, testsynth::numParameters + 1);
    // Exactly one parameter in the whole list may have an empty name.
    EXPECT_EQ (unnamed, 1);
}

TEST_F (TestSynth, GainScalesTheOutput)
{
    const float gains[] = { 1.0f, 0.5f, 0.25f, 0.0f };
    auto* gain = plugin->getParameters()[testsynth::gainIndex];
    // A full-velocity note starts in a first block whose output is discarded; it keeps sounding
    // through every later run().
    run (1, { { 0, 0, juce::MidiMessage::noteOn (2, 69, (juce::uint8) 127) } });

    for (auto g : gains)
    {
        // The gain changes between blocks, so the next block should show the new level: gain 0.5
        // gives 0.5 * 0.25 = 0.125, and gain 0 gives silence.
        gain->setValueNotifyingHost (g);
        const auto audio = run (1);
        EXPECT_NEAR (peak (audio, 0, 0), expectedPeak (127, 0, g), 0.001f) << "gain " << g;
    }
}

//==============================================================================
struct VariantRow
{
    // Value placed in the variant environment variable at load; the empty string means the
    // default.
    const char* variant;
    // Channel count the variant's single output bus must have.
    int outputChannels;
    bool hasEditor;
};

// An empty variant prints as "normal", so every row gets a readable name.
void PrintTo (const VariantRow& r, std::ostream* os)
{
    *os << (*r.variant != 0 ? r.variant : "normal");
}

class Variants : public TestSynthBase, public ::testing::TestWithParam<VariantRow>
{
protected:
    // The row's variant must be known before the instance is created, since load() hands it to
    // loadTestSynth.
    void SetUp() override { load (GetParam().variant); }
};

TEST_P (Variants, ChooseBusesAndEditorAtCreation)
{
    const auto row = GetParam();
    // Every variant is an instrument with exactly one output bus and no input bus.
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBusCount (true), 0);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), row.outputChannels);
    EXPECT_EQ (plugin->hasEditor(), row.hasEditor);

    // Block 1 is measured, where the note still sounds with no further events; every output
    // channel must carry the single-voice level.
    const auto audio = run (2, { { 0, 0, juce::MidiMessage::noteOn (2, 69, (juce::uint8) 127) } });

    for (int ch = 0; ch < row.outputChannels; ++ch)
        EXPECT_NEAR (peak (audio, ch, 1), expectedPeak (127, 0), 0.001f) << "channel " << ch;

    const auto xml = state();
    ASSERT_NE (xml, nullptr);
    // The state reports the variant the instance was created with, "" for the default.
    EXPECT_EQ (testsynth::parseSettings (*xml).variant, juce::String (row.variant));
}

INSTANTIATE_TEST_SUITE_P (TestSynth, Variants, ::testing::Values (
    VariantRow { "", 2, true },
    VariantRow { "mono", 1, true },
    VariantRow { "noeditor", 2, false }));

//==============================================================================
TEST_F (TestSynth, EditorTakesItsSizeFromTheState)
{
    {
        // This first editor is destroyed when the scope ends, before the state changes, so the
        // second call creates a new editor rather than returning this one.
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), testsynth::defaultEditorWidth);
        EXPECT_EQ (editor->getHeight(), testsynth::defaultEditorHeight);
    }

    testsynth::Settings settings;
    settings.editorWidth = 640;
    settings.editorHeight = 333;
    // Only the editor size is set for this check; the next editor must open at 640 x 333.
    setState (*testsynth::createStateXml (settings));

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 640);
    EXPECT_EQ (editor->getHeight(), 333);
}
} // namespace
