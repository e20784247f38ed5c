#pragma once

// The test synth's saved state: element and attribute names, its parameter
// table, and helpers that write and read it. Shared by the synth (which writes
// it) and by tests (which read it back), so both agree on one layout. Needs
// juce_core only.
//
// <QuaverlyTestSynth tag="..." editorWidth="420" editorHeight="260" variant="">
//   <Params>
//     <Param index="0" id="gain" value="1.0"/>            one per parameter
//   </Params>
//   <Received totalEvents="N" blockCount="B" sampleRate="48000.0">
//     <Event block="0" sample="200" bytes="91 45 64"/>     the first 4096 events
//     <Channel number="2" bend="8533" pressure="-1" cc74="90" cc10="-1"/>   1..16, -1 = none yet
//     <BlockSizes>512 512 512</BlockSizes>                 the first 4096 blocks
//   </Received>
// </QuaverlyTestSynth>
//
// Blocks count from the instance's creation (the first processBlock is block 0);
// sample is the offset inside that block; bytes are upper-case hex pairs
// separated by single spaces. setStateInformation ignores <Received>.

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <vector>

namespace testsynth
{
//==============================================================================
// Parameters, by index: 0 "Gain" (0..1, default 1, scales the output);
// 1..43 "Param 2".."Param 44" (0..1, default 0.5, no effect on the sound);
// 44 an unnamed one (0..1, default 0). All automatable.
constexpr int numParameters = 45;
constexpr int gainIndex = 0;
constexpr int unnamedIndex = 44;

inline juce::String parameterID (int index)
{
    if (index == gainIndex)
        return "gain";

    if (index == unnamedIndex)
        return "unnamed";

    return "param" + juce::String (index + 1);
}

inline juce::String parameterName (int index)
{
    if (index == gainIndex)
        return "Gain";

    if (index == unnamedIndex)
        return {};

    return "Param " + juce::String (index + 1);
}

inline float parameterDefault (int index)
{
    if (index == gainIndex)
        return 1.0f;

    return index == unnamedIndex ? 0.0f : 0.5f;
}

inline int parameterIndexForID (const juce::String& id)
{
    for (int i = 0; i < numParameters; ++i)
        if (parameterID (i) == id)
            return i;

    return -1;
}

//==============================================================================
// Read once per instance, in its constructor: "" normal stereo, "mono" one mono
// output bus, "noeditor" no editor.
constexpr const char* variantVariable = "QUAVERLY_TESTSYNTH_VARIANT";
// Milliseconds each instance spends being made and being destroyed: a slow
// start-up or release, so that another thread entering the synth meanwhile
// is caught (and a release that outlasts a close can be staged).
constexpr const char* startDelayVariable = "QUAVERLY_TESTSYNTH_START_DELAY_MS";
constexpr const char* releaseDelayVariable = "QUAVERLY_TESTSYNTH_RELEASE_DELAY_MS";

constexpr int maxRecordedEvents = 4096;
constexpr int maxRecordedBlocks = 4096;
constexpr int notReceived = -1;

constexpr int defaultEditorWidth = 420;
constexpr int defaultEditorHeight = 260;

// The editor's mouse, as a user edits a synth in its own window: a left
// press and release in it moves parameter 1 ("Param 2") between 0.25 and 0.75
// as one gesture; a right click sets the tag to editedTag and tells the host
// that the synth's state changed.
constexpr int editedParameterIndex = 1;
constexpr const char* editedTag = "edited in its window";

namespace ids
{
    constexpr const char* root = "QuaverlyTestSynth";
    constexpr const char* tag = "tag";
    constexpr const char* editorWidth = "editorWidth";
    constexpr const char* editorHeight = "editorHeight";
    constexpr const char* variant = "variant";
    // How many instances this process has made of the synth so far.
    constexpr const char* instancesMade = "instancesMade";
    // How often one thread began making or destroying an instance while
    // another thread was still doing so, in this process so far.
    constexpr const char* overlappingEntries = "overlappingEntries";

    constexpr const char* params = "Params";
    constexpr const char* param = "Param";
    constexpr const char* index = "index";
    constexpr const char* id = "id";
    constexpr const char* value = "value";

    constexpr const char* received = "Received";
    constexpr const char* totalEvents = "totalEvents";
    constexpr const char* blockCount = "blockCount";
    constexpr const char* sampleRate = "sampleRate";
    constexpr const char* event = "Event";
    constexpr const char* block = "block";
    constexpr const char* sample = "sample";
    constexpr const char* bytes = "bytes";
    constexpr const char* channel = "Channel";
    constexpr const char* number = "number";
    constexpr const char* bend = "bend";
    constexpr const char* pressure = "pressure";
    constexpr const char* cc74 = "cc74";
    constexpr const char* cc10 = "cc10";
    constexpr const char* blockSizes = "BlockSizes";
} // namespace ids

//==============================================================================
struct Settings
{
    juce::String tag;
    int editorWidth = defaultEditorWidth;
    int editorHeight = defaultEditorHeight;
    juce::String variant;
    std::array<float, numParameters> parameters = defaultParameters();

    static std::array<float, numParameters> defaultParameters()
    {
        std::array<float, numParameters> values {};

        for (int i = 0; i < numParameters; ++i)
            values[(size_t) i] = parameterDefault (i);

        return values;
    }
};

struct ReceivedEvent
{
    int block = 0;
    int sample = 0;
    juce::String bytes; // "91 45 64"

    bool operator== (const ReceivedEvent& other) const
    {
        return block == other.block && sample == other.sample && bytes == other.bytes;
    }
};

struct ChannelValues
{
    int bend = notReceived;     // 0..16383
    int pressure = notReceived; // 0..127
    int cc74 = notReceived;
    int cc10 = notReceived;
};

struct ReceivedRecord
{
    std::vector<ReceivedEvent> events; // the first maxRecordedEvents
    int totalEvents = 0;               // all, including those past the cap
    int blockCount = 0;
    std::vector<int> blockSizes;       // the first maxRecordedBlocks
    double sampleRate = 0.0;
    std::array<ChannelValues, 16> channels {};

    const ChannelValues& channel (int midiChannel) const   { return channels[(size_t) juce::jlimit (1, 16, midiChannel) - 1]; }
    ChannelValues& channel (int midiChannel)               { return channels[(size_t) juce::jlimit (1, 16, midiChannel) - 1]; }
};

inline juce::String hexBytes (const juce::uint8* data, int size)
{
    return juce::String::toHexString (data, size, 1).toUpperCase();
}

//==============================================================================
inline std::unique_ptr<juce::XmlElement> createStateXml (const Settings& settings)
{
    auto root = std::make_unique<juce::XmlElement> (ids::root);
    root->setAttribute (ids::tag, settings.tag);
    root->setAttribute (ids::editorWidth, settings.editorWidth);
    root->setAttribute (ids::editorHeight, settings.editorHeight);
    root->setAttribute (ids::variant, settings.variant);

    auto* params = root->createNewChildElement (ids::params);

    for (int i = 0; i < numParameters; ++i)
    {
        auto* p = params->createNewChildElement (ids::param);
        p->setAttribute (ids::index, i);
        p->setAttribute (ids::id, parameterID (i));
        p->setAttribute (ids::value, (double) settings.parameters[(size_t) i]);
    }

    return root;
}

inline Settings parseSettings (const juce::XmlElement& state)
{
    Settings settings;
    settings.tag = state.getStringAttribute (ids::tag);
    settings.editorWidth = state.getIntAttribute (ids::editorWidth, defaultEditorWidth);
    settings.editorHeight = state.getIntAttribute (ids::editorHeight, defaultEditorHeight);
    settings.variant = state.getStringAttribute (ids::variant);

    if (auto* params = state.getChildByName (ids::params))
    {
        // By id, so a state stays readable if the table grows.
        for (auto* p : params->getChildWithTagNameIterator (ids::param))
        {
            const auto index = parameterIndexForID (p->getStringAttribute (ids::id));

            if (index >= 0)
                settings.parameters[(size_t) index] = juce::jlimit (0.0f, 1.0f, (float) p->getDoubleAttribute (ids::value, parameterDefault (index)));
        }
    }

    return settings;
}

inline std::unique_ptr<juce::XmlElement> createRecordXml (const ReceivedRecord& record)
{
    auto received = std::make_unique<juce::XmlElement> (ids::received);
    received->setAttribute (ids::totalEvents, record.totalEvents);
    received->setAttribute (ids::blockCount, record.blockCount);
    received->setAttribute (ids::sampleRate, record.sampleRate);

    for (const auto& e : record.events)
    {
        auto* element = received->createNewChildElement (ids::event);
        element->setAttribute (ids::block, e.block);
        element->setAttribute (ids::sample, e.sample);
        element->setAttribute (ids::bytes, e.bytes);
    }

    for (int ch = 1; ch <= 16; ++ch)
    {
        const auto& values = record.channel (ch);
        auto* element = received->createNewChildElement (ids::channel);
        element->setAttribute (ids::number, ch);
        element->setAttribute (ids::bend, values.bend);
        element->setAttribute (ids::pressure, values.pressure);
        element->setAttribute (ids::cc74, values.cc74);
        element->setAttribute (ids::cc10, values.cc10);
    }

    juce::StringArray sizes;
    for (auto size : record.blockSizes)
        sizes.add (juce::String (size));

    received->createNewChildElement (ids::blockSizes)->addTextElement (sizes.joinIntoString (" "));
    return received;
}

// Takes the whole state (the <QuaverlyTestSynth> element); an empty record when
// it holds none.
inline ReceivedRecord parseRecord (const juce::XmlElement& state)
{
    ReceivedRecord record;
    auto* received = state.getChildByName (ids::received);

    if (received == nullptr)
        return record;

    record.totalEvents = received->getIntAttribute (ids::totalEvents);
    record.blockCount = received->getIntAttribute (ids::blockCount);
    record.sampleRate = received->getDoubleAttribute (ids::sampleRate);

    for (auto* e : received->getChildWithTagNameIterator (ids::event))
        record.events.push_back ({ e->getIntAttribute (ids::block), e->getIntAttribute (ids::sample), e->getStringAttribute (ids::bytes) });

    for (auto* c : received->getChildWithTagNameIterator (ids::channel))
    {
        const auto number = c->getIntAttribute (ids::number);

        if (number < 1 || number > 16)
            continue;

        auto& values = record.channel (number);
        values.bend = c->getIntAttribute (ids::bend, notReceived);
        values.pressure = c->getIntAttribute (ids::pressure, notReceived);
        values.cc74 = c->getIntAttribute (ids::cc74, notReceived);
        values.cc10 = c->getIntAttribute (ids::cc10, notReceived);
    }

    if (auto* sizes = received->getChildByName (ids::blockSizes))
        for (const auto& token : juce::StringArray::fromTokens (sizes->getAllSubText(), " ", {}))
            if (token.isNotEmpty())
                record.blockSizes.push_back (token.getIntValue());

    return record;
}
} // namespace testsynth
