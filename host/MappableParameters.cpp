/*
 * Exposes a fixed bank of host-visible float parameters that pass each host-set value, with its
 * slot index, to onValueChanged, and saves and restores which hosted parameter each slot drives.
 * Forwarding stops for good once detach has run, and only for the duration of
 * setValueWithoutForwarding, so a state load can move a slot without echoing the value back to the
 * hosted synth. The free functions turn mappings into a "ParamMappings" XML element and back,
 * dropping entries out of range, and pick the parameter a learn gesture moved most.
 */
#include "MappableParameters.h"

#include "core/StateFormat.h"

#include <cmath>
#include <limits>

// The range is 0..1 in steps of 0.0001 with default 0; the ID is zero-based and the name
// one-based, so slot 0 becomes "mappedParam0" shown as "Param 1".
MappableParameter::MappableParameter (int slot)
    : juce::AudioParameterFloat (juce::ParameterID { idForSlot (slot), 1 }, plainName (slot),
                                 juce::NormalisableRange<float> (0.0f, 1.0f, 0.0001f, 1.0f), 0.0f),
      slotIndex (slot),
      displayName (plainName (slot))
{
}

MappableParameter::~MappableParameter()
{
    // Setting the flag here makes any valueChanged that still arrives during teardown return
    // before touching onValueChanged.
    detach();
}

juce::String MappableParameter::idForSlot (int slot)
{
    return "mappedParam" + juce::String (slot);
}

juce::String MappableParameter::plainName (int slot)
{
    return "Param " + juce::String (slot + 1);
}

juce::String MappableParameter::getName (int maximumStringLength) const
{
    // The jmax keeps a negative limit from reaching substring: a limit of -1 yields an empty name.
    return displayName.substring (0, juce::jmax (0, maximumStringLength));
}

void MappableParameter::setMapping (int hostedIndex, const juce::String& name)
{
    hostedName = name;
    // An empty hosted name falls back to the plain "Param n" label rather than leaving the slot
    // nameless.
    displayName = name.isNotEmpty() ? name : plainName (slotIndex);
    // The release store pairs with the acquire load in getHostedParam on the host's automation
    // thread.
    hostedParam.store (hostedIndex, std::memory_order_release);
}

void MappableParameter::setValueWithoutForwarding (float newValue)
{
    // A flag rather than swapping the callback out: the host may set this
    // slot on its audio thread at the same moment.
    forwardingSuppressed.store (true);
    // Clamped first, so a loaded 1.5 becomes 1.0 before the host hears it.
    setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, newValue));
    forwardingSuppressed.store (false);
}

void MappableParameter::detach() noexcept
{
    detached.store (true);
}

void MappableParameter::valueChanged (float newValue)
{
    // The detached flag is checked first, so nothing is forwarded after detach even when
    // suppression is off.
    if (detached.load() || forwardingSuppressed.load())
        return;

    if (onValueChanged)
        onValueChanged (slotIndex, newValue);
}

//==============================================================================
std::unique_ptr<juce::XmlElement> writeParamMappings (const std::vector<SlotMapping>& mappings)
{
    auto element = std::make_unique<juce::XmlElement> ("ParamMappings");

    for (const auto& m : mappings)
    {
        auto* slot = element->createNewChildElement ("Slot");
        slot->setAttribute ("index", m.slot);
        slot->setAttribute ("hostedParam", m.hostedParam);
        slot->setAttribute ("name", m.name);
        slot->setAttribute ("value", m.value);
    }

    return element;
}

std::vector<SlotMapping> readParamMappings (const juce::XmlElement& element, int hostedCount)
{
    std::vector<SlotMapping> result;

    for (const auto* child : element.getChildIterator())
    {
        SlotMapping m;
        // The check below drops both the default -1 and the value numSlots, so only 0..127
        // survive.
        m.slot = readStateInt (*child, "index", -1, -1, MappableParameter::numSlots);
        m.hostedParam = readStateInt (*child, "hostedParam", -1, -1, std::numeric_limits<int>::max());
        m.name = child->getStringAttribute ("name");
        m.value = juce::jlimit (0.0, 1.0, readStateDouble (*child, "value", 0.0));

        if (m.slot < 0 || m.slot >= MappableParameter::numSlots || m.hostedParam < 0)
            continue;

        // A negative hostedCount turns off the upper check, for a caller that does not yet know
        // how many hosted parameters exist.
        if (hostedCount >= 0 && m.hostedParam >= hostedCount)
            continue;

        result.push_back (m);
    }

    return result;
}

int pickLearnedParameter (const std::vector<float>& snapshot, const std::vector<float>& current,
                          const std::vector<bool>& admissible)
{
    const auto n = std::min ({ snapshot.size(), current.size(), admissible.size() });
    int best = -1;
    float bestChange = 0.0f;

    for (size_t i = 0; i < n; ++i)
    {
        if (! admissible[i])
            continue;

        const auto change = std::abs (current[i] - snapshot[i]);

        // The strict comparison keeps the earlier index on a tie: changes 0.3 at index 2 and 0.3
        // at index 5 pick 2.
        if (change > bestChange)
        {
            bestChange = change;
            best = (int) i;
        }
    }

    // A largest change of 0.0005 still leaves -1, so tiny jitter never counts as a learned move.
    return best >= 0 && bestChange > 0.001f ? best : -1;
}
