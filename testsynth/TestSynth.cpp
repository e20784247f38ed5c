// A small MPE sine synth for tests: one voice per MIDI channel, and a record of
// everything it receives that tests read back through its saved state.
#include "TestSynthRecord.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace
{
// The synth's three build-free variants. mono narrows the output bus to one channel. noEditor
// makes hasEditor false, so createEditor returns nullptr. normal is stereo with an editor.
enum class Variant
{
    normal,
    mono,
    noEditor
};

// An unset variable, an empty value or any unrecognised text all give normal. Matching is exact,
// so "Mono" or "noEditor" also fall back to normal.
Variant variantFromEnvironment()
{
    const auto* raw = std::getenv (testsynth::variantVariable);
    const juce::String value (raw != nullptr ? raw : "");

    if (value == "mono")
        return Variant::mono;

    if (value == "noeditor")
        return Variant::noEditor;

    return Variant::normal;
}

// normal maps to an empty string. The editor then shows no suffix, and the state writes variant as
// empty.
juce::String variantName (Variant v)
{
    switch (v)
    {
        case Variant::mono:     return "mono";
        case Variant::noEditor: return "noeditor";
        case Variant::normal:   break;
    }

    return {};
}

//==============================================================================
// Lower zone: channel 1 is the master, 2..16 are members. One sine per channel,
// pitched from its note plus its own bend (member range) plus the master's bend
// (master range). Works on raw bytes so nothing allocates.
class MpeSines
{
public:
    // The release lasts 2 ms whatever the rate. At 48000 Hz that is 96 samples, so the step is
    // about 0.0104 and an envelope starting at 1 reaches 0 after 96 samples. Only voices are
    // reset, so bends and bend ranges carry over.
    void prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        releaseStep = (float) (1.0 / (0.002 * sampleRate)); // 2 ms: no click, pitch stays measurable
        reset();
    }

    // Only voices are cleared. Channel bends, pressures, RPN selections and both bend ranges
    // survive a re-prepare.
    void reset()
    {
        for (auto& v : voices)
            v = {};
    }

    // Messages shorter than two bytes are ignored. A two-byte message gets d2 = 0, so a short
    // note-on acts as a note-off.
    void handle (const juce::uint8* data, int size)
    {
        if (size < 2)
            return;

        // The low nibble gives a channel index of 0..15, so it always fits the 16-entry voice and
        // channel arrays.
        const auto type = data[0] & 0xF0;
        const auto ch = (size_t) (data[0] & 0x0F);
        const int d1 = data[1] & 0x7F;
        const int d2 = size > 2 ? (data[2] & 0x7F) : 0;

        switch (type)
        {
            // Following MIDI convention, a note-on with velocity 0 stops the note.
            case 0x90:
                if (d2 > 0)
                    startNote (ch, d1, d2);
                else
                    stopNote (ch, d1);
                break;

            case 0x80:      stopNote (ch, d1); break;
            // The bend is 14 bits with the LSB first. For example, E1 00 40 gives 0 | (64 << 7) =
            // 8192, which is centre.
            case 0xE0:      channels[ch].bend = d1 | (d2 << 7); break;
            case 0xD0:      channels[ch].pressure = d1; break;
            case 0xB0:      controller (ch, d1, d2); break;
            default:        break;
        }
    }

    // Adds into out[start .. start + num).
    void render (float* out, int start, int num)
    {
        // Frequency and level are worked out once per call, so a bend or pressure change is heard
        // only from the next segment. processBlock splits the render at every event, so each
        // change starts at its event's sample. For level: velocity 127 with pressure 0 gives
        // 0.0625, and with pressure 127 gives 0.25.
        for (size_t ch = 0; ch < voices.size(); ++ch)
        {
            auto& v = voices[ch];

            if (! v.active)
                continue;

            const auto increment = juce::MathConstants<double>::twoPi * frequency (ch, v.note) / sampleRate;
            const auto level = 0.25f * ((float) v.velocity / 127.0f)
                               * (0.25f + 0.75f * (float) channels[ch].pressure / 127.0f);

            for (int i = start; i < start + num; ++i)
            {
                // In release the envelope falls linearly each sample. Once it reaches zero the
                // voice goes inactive and stops adding for the rest of this call.
                if (v.releasing)
                {
                    v.envelope -= releaseStep;

                    if (v.envelope <= 0.0f)
                    {
                        v.active = false;
                        break;
                    }
                }

                out[i] += level * v.envelope * (float) std::sin (v.phase);
                v.phase += increment;

                // Wrapping keeps the phase within one cycle, so the double keeps its precision
                // over long runs.
                if (v.phase >= juce::MathConstants<double>::twoPi)
                    v.phase -= juce::MathConstants<double>::twoPi;
            }
        }
    }

private:
    // There is one voice per MIDI channel. A channel sounds at most one note at a time.
    struct Voice
    {
        bool active = false;
        bool releasing = false;
        int note = 0;
        int velocity = 0;
        float envelope = 1.0f;
        double phase = 0.0;
    };

    // Each channel's state starts from a centred bend, zero pressure and no RPN selected.
    // rangeSemitones stays at -1 until an RPN 0/0 data-entry MSB arrives. Until then, a CC38 cents
    // message is ignored.
    struct ChannelState
    {
        int bend = 8192;
        int pressure = 0;
        int rpnMsb = 127, rpnLsb = 127; // 127/127: no parameter selected
        int rangeSemitones = -1;        // pending data entry
    };

    // A member channel adds its own bend scaled by the member range. Every channel, the master
    // included, adds the master's bend scaled by the master range. Example: a member bend of 12288
    // with range 48 adds 24 semitones, so note 69 sounds at 1760 Hz.
    double frequency (size_t ch, int note) const
    {
        auto semitones = (double) note;

        if (ch != masterChannel)
            semitones += (channels[ch].bend - 8192) / 8192.0 * memberBendRange;

        semitones += (channels[masterChannel].bend - 8192) / 8192.0 * masterBendRange;
        return 440.0 * std::pow (2.0, (semitones - 69.0) / 12.0);
    }

    // State is reset, so a note taking over a releasing voice starts again at full envelope.
    void startNote (size_t ch, int note, int velocity)
    {
        auto& v = voices[ch];

        // A new note on a sounding channel takes it over; the phase carries on.
        if (! v.active)
            v.phase = 0.0;

        v.active = true;
        v.releasing = false;
        v.envelope = 1.0f;
        v.note = note;
        v.velocity = velocity;
    }

    // A note-off for any other note is ignored. A note that was taken over therefore cannot stop
    // its successor.
    void stopNote (size_t ch, int note)
    {
        auto& v = voices[ch];

        if (v.active && v.note == note)
            v.releasing = true;
    }

    // CC120 and CC123 are both routed here. On a member channel they release only that channel's
    // voice; on the master they release all 16 voices.
    void releaseChannel (size_t ch)
    {
        // On the master channel it applies to the whole zone.
        for (size_t i = 0; i < voices.size(); ++i)
            if ((i == ch || ch == masterChannel) && voices[i].active)
                voices[i].releasing = true;
    }

    // CC101 and CC100 select the RPN. CC6 sends the MSB with zero cents. CC38 re-sends the stored
    // semitones with its cents, so CC6 must come first.
    void controller (size_t ch, int number, int value)
    {
        auto& c = channels[ch];

        switch (number)
        {
            case 101: c.rpnMsb = value; break;
            case 100: c.rpnLsb = value; break;
            case 6:   dataEntry (ch, value, 0); break;
            case 38:  if (c.rangeSemitones >= 0) dataEntry (ch, c.rangeSemitones, value); break;
            case 120:
            case 123: releaseChannel (ch); break;
            default:  break;
        }
    }

    // Only registered parameters with MSB 0 are handled. Example: RPN 0/0, then CC6 = 12, then
    // CC38 = 50 sets a range of 12.5 semitones. A later CC6 alone drops the cents again.
    void dataEntry (size_t ch, int msb, int lsb)
    {
        auto& c = channels[ch];

        if (c.rpnMsb != 0)
            return;

        if (c.rpnLsb == 0) // pitch-bend range: semitones, then cents
        {
            c.rangeSemitones = msb;
            const auto range = msb + lsb / 100.0;

            if (ch == masterChannel)
                masterBendRange = range;
            else
                memberBendRange = range; // one range shared by all members
        }
        else if (c.rpnLsb == 6 && ch == masterChannel) // zone (re)configured: MPE's default ranges
        {
            memberBendRange = 48.0;
            masterBendRange = 2.0;
        }
    }

    // Index 0 is MIDI channel 1, the lower zone's master.
    static constexpr size_t masterChannel = 0;

    std::array<Voice, 16> voices {};
    std::array<ChannelState, 16> channels {};
    double memberBendRange = 48.0;
    double masterBendRange = 2.0;
    double sampleRate = 48000.0;
    float releaseStep = 0.01f;
};

//==============================================================================
// Written only by the audio thread into preallocated slots; a slot is complete
// before the count that covers it is published, so the message thread can copy
// without locks.
class ReceiveLog
{
public:
    // The per-channel "last value" atomics are not brace-initialised. Every one is set to
    // notReceived here, before any event is recorded.
    ReceiveLog()
    {
        for (auto& channel : last)
            for (auto& v : channel)
                v.store (testsynth::notReceived);
    }

    // Only the audio thread writes here, so a relaxed load of its own count is enough. The release
    // store publishes the slot's contents before the new count becomes visible. The count keeps
    // growing past the cap while slots stop being written, so totalEvents still reports every
    // event.
    void recordEvent (int block, int sample, const juce::uint8* data, int size)
    {
        const auto index = eventCount.load (std::memory_order_relaxed);

        if (index < testsynth::maxRecordedEvents)
        {
            auto& slot = events[(size_t) index];
            slot.block = block;
            slot.sample = sample;
            // Messages longer than the 64-byte slot are truncated. The recorded size is the stored
            // size, not the original.
            slot.size = juce::jmin (size, (int) slot.bytes.size());
            std::copy (data, data + slot.size, slot.bytes.begin());
        }

        eventCount.store (index + 1, std::memory_order_release);
        // Last values are updated for every event, including those past the cap, so the channel
        // summary stays current.
        rememberValues (data, size);
    }

    // Returns the index of the block about to be processed. That index is also the number of
    // blocks completed so far.
    int beginBlock() const noexcept   { return blockCount.load (std::memory_order_relaxed); }

    // A size past the cap is dropped, but the count still advances. The size is written before the
    // release store, so a reader that sees the count also sees the size.
    void endBlock (int block, int numSamples)
    {
        if (block < testsynth::maxRecordedBlocks)
            blockSizes[(size_t) block] = numSamples;

        blockCount.store (block + 1, std::memory_order_release);
    }

    // The acquire loads pair with the writer's release stores, so every slot and size below the
    // loaded counts is complete. Copying stops at the caps even when the counts are higher.
    testsynth::ReceivedRecord snapshot() const
    {
        testsynth::ReceivedRecord record;
        record.blockCount = blockCount.load (std::memory_order_acquire);
        record.totalEvents = eventCount.load (std::memory_order_acquire);

        for (int i = 0; i < juce::jmin (record.totalEvents, testsynth::maxRecordedEvents); ++i)
        {
            const auto& slot = events[(size_t) i];
            record.events.push_back ({ slot.block, slot.sample, testsynth::hexBytes (slot.bytes.data(), slot.size) });
        }

        for (int i = 0; i < juce::jmin (record.blockCount, testsynth::maxRecordedBlocks); ++i)
            record.blockSizes.push_back (blockSizes[(size_t) i]);

        for (size_t ch = 0; ch < 16; ++ch)
        {
            auto& values = record.channels[ch];
            values.bend = last[ch][bend].load();
            values.pressure = last[ch][pressure].load();
            values.cc74 = last[ch][cc74].load();
            values.cc10 = last[ch][cc10].load();
        }

        return record;
    }

private:
    // These index into each channel's row of last values.
    enum Kind { bend, pressure, cc74, cc10, numKinds };

    // Bend and the two controllers need three bytes, while pressure needs two. The controller
    // number is compared without masking.
    void rememberValues (const juce::uint8* data, int size)
    {
        if (size < 2)
            return;

        const auto type = data[0] & 0xF0;
        auto& values = last[(size_t) (data[0] & 0x0F)];

        if (type == 0xE0 && size >= 3)
            values[bend] = (data[1] & 0x7F) | ((data[2] & 0x7F) << 7);
        else if (type == 0xD0)
            values[pressure] = data[1] & 0x7F;
        else if (type == 0xB0 && size >= 3 && data[1] == 74)
            values[cc74] = data[2] & 0x7F;
        else if (type == 0xB0 && size >= 3 && data[1] == 10)
            values[cc10] = data[2] & 0x7F;
    }

    struct Slot
    {
        int block = 0;
        int sample = 0;
        int size = 0;
        // The slot holds up to 64 bytes.
        std::array<juce::uint8, 64> bytes {}; // longer SysEx is cut here
    };

    std::array<Slot, testsynth::maxRecordedEvents> events {};
    std::atomic<int> eventCount { 0 };
    std::array<int, testsynth::maxRecordedBlocks> blockSizes {};
    std::atomic<int> blockCount { 0 };
    std::array<std::array<std::atomic<int>, numKinds>, 16> last;
};

//==============================================================================
std::atomic<int> instancesMade { 0 };
// This counts instances currently inside a constructor or destructor entry, across every instance
// in the process.
std::atomic<int> threadsMakingOrDestroying { 0 };
// This counts entries that began while another entry was still open. It is never reset.
std::atomic<int> overlappingEntries { 0 };

// Marks an instance being made or destroyed, for as long as the environment
// asks, and counts another thread already doing the same.
class LifecycleEntry
{
public:
    // fetch_add returns the earlier count, so any value above zero means another entry is open.
    // The optional sleep keeps this entry open for that many milliseconds, widening the window in
    // which an overlap can be caught. Unset, non-numeric, zero or negative values mean no sleep.
    explicit LifecycleEntry (const char* delayVariable)
    {
        if (threadsMakingOrDestroying.fetch_add (1) > 0)
            ++overlappingEntries;

        if (const auto* raw = std::getenv (delayVariable); raw != nullptr && std::atoi (raw) > 0)
            juce::Thread::sleep (std::atoi (raw));
    }

    // The decrement closes the entry.
    ~LifecycleEntry() { --threadsMakingOrDestroying; }

    JUCE_DECLARE_NON_COPYABLE (LifecycleEntry)
};

class TestSynthProcessor final : public juce::AudioProcessor
{
public:
    // The variant is read from the environment once, here, and is fixed for the instance's life.
    TestSynthProcessor() : TestSynthProcessor (variantFromEnvironment()) {}

    // The bus layout is fixed from the variant before the body runs. The lifecycle entry covers
    // parameter creation. addParameter gives ownership to the base class, and params keeps plain
    // pointers for fast access.
    explicit TestSynthProcessor (Variant v)
        : AudioProcessor (BusesProperties().withOutput ("Output", outputSet (v), true)),
          variant (v)
    {
        const LifecycleEntry entry (testsynth::startDelayVariable);
        ++instancesMade;

        for (int i = 0; i < testsynth::numParameters; ++i)
        {
            auto* p = new juce::AudioParameterFloat (juce::ParameterID { testsynth::parameterID (i), 1 },
                                                     testsynth::parameterName (i),
                                                     juce::NormalisableRange<float> (0.0f, 1.0f),
                                                     testsynth::parameterDefault (i));
            addParameter (p);
            params[(size_t) i] = p;
        }
    }

    // The entry, and any release delay, is held only for the destructor body. Members and the base
    // class are destroyed after it closes.
    ~TestSynthProcessor() override
    {
        const LifecycleEntry entry (testsynth::releaseDelayVariable);
    }

    //==============================================================================
    const juce::String getName() const override            { return "QuaverlyTestSynth"; }
    bool acceptsMidi() const override                       { return true; }
    bool producesMidi() const override                      { return false; }
    bool isMidiEffect() const override                      { return false; }
    double getTailLengthSeconds() const override            { return 0.0; }
    int getNumPrograms() override                           { return 1; }
    int getCurrentProgram() override                        { return 0; }
    void setCurrentProgram (int) override                   {}
    const juce::String getProgramName (int) override        { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    // There are no inputs and exactly one output, whose set must match the variant. A host cannot
    // switch a stereo instance to mono, or the reverse.
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        return layouts.inputBuses.isEmpty()
               && layouts.outputBuses.size() == 1
               && layouts.getMainOutputChannelSet() == outputSet (variant);
    }

    // The maximum block size is ignored. The rate is kept for the state's record and reads 0 until
    // this is called.
    void prepareToPlay (double sampleRate, int) override
    {
        synth.prepare (sampleRate);
        preparedSampleRate.store (sampleRate);
    }

    void releaseResources() override {}

    using AudioProcessor::processBlock; // double precision stays unsupported

    // Rendering is split at each event's position so the event takes effect at that sample.
    // Example: in a 512-sample block with an event at 200, samples 0..200 render, the event is
    // handled, then 200..512 render. The position is clamped for rendering, but the log keeps the
    // raw offset.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        juce::ScopedNoDenormals noDenormals;
        const auto numSamples = buffer.getNumSamples();
        const auto block = received.beginBlock();

        // The synth adds into channel 0 only, so the buffer must be cleared first.
        buffer.clear();
        auto* out = buffer.getWritePointer (0);
        int position = 0;

        for (const auto meta : midi)
        {
            const auto at = juce::jlimit (0, numSamples, meta.samplePosition);
            synth.render (out, position, at - position);
            position = at;

            received.recordEvent (block, meta.samplePosition, meta.data, meta.numBytes);
            synth.handle (meta.data, meta.numBytes);
        }

        synth.render (out, position, numSamples - position);
        // Gain from parameter 0 scales the whole block after every segment has rendered.
        buffer.applyGain (0, 0, numSamples, params[(size_t) testsynth::gainIndex]->get());

        // The mono signal is copied to every further channel, so stereo output has identical
        // sides.
        for (int ch = 1; ch < buffer.getNumChannels(); ++ch)
            buffer.copyFrom (ch, 0, buffer, 0, 0, numSamples);

        // The block is counted only once it is fully processed.
        received.endBlock (block, numSamples);
    }

    //==============================================================================
    bool hasEditor() const override     { return variant != Variant::noEditor; }
    // Defined after the editor class, which needs the processor to be complete.
    juce::AudioProcessorEditor* createEditor() override;

    // Called from the editor's resized on the message thread, and from setStateInformation.
    void setEditorSize (int w, int h)
    {
        const juce::ScopedLock sl (settingsLock);
        editorWidth = w;
        editorHeight = h;
    }

    juce::Point<int> getEditorSize() const
    {
        const juce::ScopedLock sl (settingsLock);
        return { editorWidth, editorHeight };
    }

    juce::String getVariantName() const    { return variantName (variant); }

    // The user's edits in the editor (message thread).
    juce::AudioParameterFloat& editedParameter() { return *params[(size_t) testsynth::editedParameterIndex]; }

    // The tag is set under the lock. The host is notified only after the lock is released.
    void markEditedInWindow()
    {
        {
            const juce::ScopedLock sl (settingsLock);
            tag = testsynth::editedTag;
        }

        updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
    }

    //==============================================================================
    void getStateInformation (juce::MemoryBlock& destData) override
    {
        // Tag and size are copied under the lock, and parameters are read directly. The state also
        // carries the process-wide counters and the receive snapshot, none of which
        // setStateInformation reads back.
        testsynth::Settings settings;

        {
            const juce::ScopedLock sl (settingsLock);
            settings.tag = tag;
            settings.editorWidth = editorWidth;
            settings.editorHeight = editorHeight;
        }

        settings.variant = variantName (variant);

        for (int i = 0; i < testsynth::numParameters; ++i)
            settings.parameters[(size_t) i] = params[(size_t) i]->get();

        auto xml = testsynth::createStateXml (settings);
        xml->setAttribute (testsynth::ids::instancesMade, instancesMade.load());
        xml->setAttribute (testsynth::ids::overlappingEntries, overlappingEntries.load());
        auto record = received.snapshot();
        record.sampleRate = preparedSampleRate.load();
        xml->addChildElement (testsynth::createRecordXml (record).release());
        copyXmlToBinary (*xml, destData);
    }

    // Data that does not parse, or whose root has another name, leaves the instance unchanged.
    void setStateInformation (const void* data, int sizeInBytes) override
    {
        const auto xml = getXmlFromBinary (data, sizeInBytes);

        if (xml == nullptr || ! xml->hasTagName (testsynth::ids::root))
            return;

        // What was received belongs to this instance's life, not to the state.
        const auto settings = testsynth::parseSettings (*xml);

        for (int i = 0; i < testsynth::numParameters; ++i)
            *params[(size_t) i] = settings.parameters[(size_t) i];

        // Sizes are clamped to the editor's limits. Example: a saved width of 50 becomes 100, and
        // 9000 becomes 4000.
        const auto w = juce::jlimit (minEditorSize, maxEditorSize, settings.editorWidth);
        const auto h = juce::jlimit (minEditorSize, maxEditorSize, settings.editorHeight);

        {
            const juce::ScopedLock sl (settingsLock);
            tag = settings.tag;
        }

        setEditorSize (w, h);

        // The editor is resized only on the message thread. On any other thread the stored size
        // takes effect the next time an editor is created.
        if (juce::MessageManager::existsAndIsCurrentThread())
            if (auto* editor = getActiveEditor())
                editor->setSize (w, h);
    }

    // The same limits are used for the editor's resize limits and for clamping restored sizes.
    static constexpr int minEditorSize = 100;
    static constexpr int maxEditorSize = 4000;

private:
    static juce::AudioChannelSet outputSet (Variant v)
    {
        return v == Variant::mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    }

    const Variant variant;
    std::array<juce::AudioParameterFloat*, testsynth::numParameters> params {};
    MpeSines synth;
    ReceiveLog received;
    std::atomic<double> preparedSampleRate { 0.0 };

    // Guards tag and editor size. processBlock reads neither of them.
    juce::CriticalSection settingsLock; // never taken on the audio thread
    juce::String tag;
    int editorWidth = testsynth::defaultEditorWidth;
    int editorHeight = testsynth::defaultEditorHeight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestSynthProcessor)
};

//==============================================================================
class TestSynthEditor final : public juce::AudioProcessorEditor
{
public:
    // The editor opens at the processor's stored size, so a reopened window keeps the last size
    // set or restored.
    explicit TestSynthEditor (TestSynthProcessor& p)
        : AudioProcessorEditor (p), processor (p)
    {
        const auto size = processor.getEditorSize();
        setSize (size.x, size.y);
        setResizable (true, false);
        setResizeLimits (TestSynthProcessor::minEditorSize, TestSynthProcessor::minEditorSize,
                         TestSynthProcessor::maxEditorSize, TestSynthProcessor::maxEditorSize);
    }

    // Draws a filled background, a 2-pixel border, the name with any variant suffix, and the
    // current size. Example: "QuaverlyTestSynth (mono)" over "420 x 260".
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff20303a));
        g.setColour (juce::Colour (0xffe8c547));
        g.drawRect (getLocalBounds(), 2);
        g.setColour (juce::Colours::white);
        g.setFont (18.0f);

        auto text = juce::String ("QuaverlyTestSynth");
        if (processor.getVariantName().isNotEmpty())
            text << " (" << processor.getVariantName() << ")";

        g.drawFittedText (text + "\n" + juce::String (getWidth()) + " x " + juce::String (getHeight()),
                          getLocalBounds().reduced (8), juce::Justification::centred, 2);
    }

    // Each resize stores the new size in the processor. getStateInformation then saves that size,
    // and a later editor opens at it.
    void resized() override
    {
        // A host that resizes the window changes what the state remembers.
        processor.setEditorSize (getWidth(), getHeight());
    }

    // A popup-menu click only marks the state edited and starts no gesture. Any other press
    // toggles the edited parameter: below 0.5 it goes to 0.75, otherwise to 0.25. From the default
    // 0.5, the first press sets 0.25. The gesture stays open until mouseUp.
    void mouseDown (const juce::MouseEvent& e) override
    {
        if (e.mods.isPopupMenu())
        {
            processor.markEditedInWindow();
            return;
        }

        auto& p = processor.editedParameter();
        p.beginChangeGesture();
        p.setValueNotifyingHost (p.get() < 0.5f ? 0.75f : 0.25f);
        editing = true;
    }

    // exchange clears the flag and ends the gesture at most once, and only after a press that
    // began one.
    void mouseUp (const juce::MouseEvent&) override
    {
        if (std::exchange (editing, false))
            processor.editedParameter().endChangeGesture();
    }

private:
    // A reference to the owning processor, which must outlive this editor.
    TestSynthProcessor& processor;
    bool editing = false;
};

// The noEditor variant returns nullptr. That matches hasEditor returning false.
juce::AudioProcessorEditor* TestSynthProcessor::createEditor()
{
    return hasEditor() ? new TestSynthEditor (*this) : nullptr;
}
} // namespace

// Each instance the plugin wrapper creates uses the default constructor, so it takes its variant
// from the environment at that moment.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TestSynthProcessor();
}
