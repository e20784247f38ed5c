#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <vector>

// One of the 128 automatable parameters the plug-in shows its host. It does
// nothing by itself: mapped to a parameter of the hosted synth, it forwards
// every value the host sets to that parameter.
class MappableParameter : public juce::AudioParameterFloat
{
public:
    static constexpr int numSlots = 128;

    explicit MappableParameter (int slot);
    ~MappableParameter() override;

    static juce::String idForSlot (int slot);
    static juce::String plainName (int slot);

    juce::String getName (int maximumStringLength) const override;

    // Message thread; notifies nobody (the processor's assignMapping does).
    void setMapping (int hostedIndex, const juce::String& name);

    // Sets the value and tells the host's listeners, without forwarding it to
    // the hosted synth (a state load).
    void setValueWithoutForwarding (float newValue);

    // Stops forwarding for good, before the slot's owner goes away. Safe while
    // other threads set values: valueChanged checks the flag first.
    void detach() noexcept;

    int getHostedParam() const noexcept { return hostedParam.load (std::memory_order_acquire); }
    bool isMapped() const noexcept { return getHostedParam() >= 0; }

    // Set once by the processor before the host sees the slot.
    std::function<void (int slot, float value)> onValueChanged;
    const int slotIndex;
    juce::String hostedName;
    juce::String displayName;

protected:
    void valueChanged (float newValue) override;

private:
    // Read by whatever thread the host automates on.
    std::atomic<int> hostedParam { -1 };
    std::atomic<bool> forwardingSuppressed { false };
    std::atomic<bool> detached { false };
};

// A mapping as the saved state carries it.
struct SlotMapping
{
    int slot = -1;
    int hostedParam = -1;
    juce::String name;
    double value = 0.0;
};

// "ParamMappings" with one "Slot" per mapping, in the order given.
std::unique_ptr<juce::XmlElement> writeParamMappings (const std::vector<SlotMapping>& mappings);

// The usable mappings of a "ParamMappings" element (children of any name):
// slots outside 0..127, hosted indices below 0 or at/after hostedCount (when
// hostedCount is not negative) are skipped; values are clamped to 0..1.
std::vector<SlotMapping> readParamMappings (const juce::XmlElement& element, int hostedCount = -1);

// The hosted parameter a learn picks: the largest change from the snapshot
// above 0.001 among the parameters the filter admits; the lowest index wins a
// tie. -1 when none moved enough.
int pickLearnedParameter (const std::vector<float>& snapshot, const std::vector<float>& current,
                          const std::vector<bool>& admissible);
