#pragma once

#include "core/MpeVoiceEngine.h"
#include "core/NoteStore.h"
#include "core/ShutdownTrace.h"
#include "core/StateFormat.h"
#include "host/MappableParameters.h"
#include "host/SynthHost.h"
#include "net/CompanionLink.h"
#include "net/ServiceTask.h"
#include "scan/AudioScan.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

struct RecordSlot
{
    bool active = false;
    int note = 0;
    int velocity = 100;
    double startBeat = 0.0;
};

class QuaverlyAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int previewRingSize = 32;
    static constexpr int recordRingSize = 256;

    QuaverlyAudioProcessor();
    ~QuaverlyAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Message-thread services
    void stopPlayback();
    void togglePlayback (double beat);
    void pushPreviewMidi (const juce::MidiMessage& message);

    // Recomputes the loop length the audio thread uses from the stored notes
    // and loop settings, for when no window is open to push it.
    void updateLoopLengthFromNotes();

    // The phrase position that a host position plays: start bar applied, and
    // wrapped to the loop when the loop repeats. Any thread.
    double hostToPhraseBeat (double ppq) const noexcept;

    // Consumer side of the recorded-note ring (the window's timer).
    bool popRecordedNote (NoteData& out);

    // The 128 host-automatable slots (message thread). Slots outside 0..127
    // are ignored; both tell the host that the slot's name changed.
    MappableParameter* getMappableParameter (int slot) const;
    void assignMapping (int slot, int hostedIndex, const juce::String& name);
    void clearMapping (int slot);
    // Any thread the host sets a slot on: passes the value to the hosted
    // synth's mapped parameter, when there is one.
    void forwardMappedValue (int slot, float value);

    // Message thread (its own timer calls it every changeTickMs): tells the
    // host once that the project changed when what a save holds differs from
    // what it held when last told, or when the synth reported a change. What
    // a state load brought and what only the view shows are not changes.
    static constexpr int changeTickMs = 50;
    void reportProjectChanges();

    // The companion mailbox. The link's thread stores a phrase (replacing one
    // not yet taken); the window's timer adopts it: all notes replaced, one
    // undo step. True when the notes changed.
    void storeCompanionNotes (NoteList notes, juce::String name);
    bool adoptCompanionNotes();

    // The usage heartbeat, on task's thread: waits, then posts once. Returns
    // early when the task is cancelled (the plug-in went away first).
    static constexpr int heartbeatDelayMs = 10000;
    static void sendHeartbeat (ServiceTask& task, const juce::String& baseUrl, const juce::String& hostDescription);

    ProcessorDestroyedTrace destroyedTrace;
    NoteStore noteStore;
    MpeVoiceEngine voiceEngine;
    SynthHost synthHost;
    AudioScan audioScan;

    std::atomic<double> hostPpq { 0.0 };
    std::atomic<double> hostBpm { 120.0 };
    std::atomic<bool> hostIsPlaying { false };
    // The user's output switch: what a save writes and the window shows.
    std::atomic<bool> outputEnabled { true };
    // Set by the offline render for its length: the output plays as off while
    // the user's switch stays as it was.
    std::atomic<bool> outputHeldOff { false };
    // Audio thread: whether this block plays.
    bool isOutputOn() const noexcept { return outputEnabled.load() && ! outputHeldOff.load(); }
    std::atomic<int> playbackMode { 0 };
    std::atomic<int> triggerNote { -1 };
    std::atomic<bool> localPlaying { false };
    std::atomic<double> playheadBeat { 0.0 };
    std::atomic<bool> stopRequested { false };

    CompanionLink fenwrightReceiver;
    std::mutex companionMutex;
    NoteList pendingCompanionNotes;    // guarded by companionMutex
    juce::String pendingCompanionName; // guarded by companionMutex
    std::atomic<bool> companionNotesPending { false };

    std::array<juce::MidiMessage, previewRingSize> previewMidiRing;
    std::atomic<int> previewWriteIndex { 0 };
    std::atomic<int> previewReadIndex { 0 };

    // Written by the window as they change, read by a save on whatever
    // thread the host saves from.
    std::atomic<int> editorW { 1000 };
    std::atomic<int> editorH { 650 };
    std::atomic<double> loopStartBar { 1.0 };
    std::atomic<double> loopEndBeat { -1.0 };
    std::atomic<bool> loopEndManual { false };
    std::atomic<double> loopCount { 1.0 };
    std::atomic<double> loopLengthBeats { 16.0 };
    std::atomic<bool> scaleHighlight { false };
    std::atomic<int> scaleRoot { 0 };
    std::atomic<int> scaleMode { 0 };

    // Message thread: set by an open window, run before a save made on the
    // message thread so that the save holds what the window shows.
    std::function<void()> beforeStateSave;
    // Message thread: set by an open window; true while a tool's preview
    // stands in the note store, which is no change of the project's yet.
    std::function<bool()> isPreviewingNotes;
    // Counts state loads, so an open window takes up the settings they bring.
    std::atomic<int> stateLoadCount { 0 };
    // State loads under way now, on whatever thread the host loads from.
    std::atomic<int> stateLoadsRunning { 0 };

    std::atomic<bool> recordArmed { false };
    std::array<RecordSlot, 128> recordSlots;
    std::array<NoteData, recordRingSize> recordedNoteRing;
    std::atomic<int> recordWriteIndex { 0 };
    std::atomic<int> recordReadIndex { 0 };

    double currentSampleRate = 44100.0;
    int currentBlockSize = 512;

    // Owned by the framework's parameter list.
    std::array<MappableParameter*, MappableParameter::numSlots> mappableParams {};

    juce::MidiBuffer generatedMidi;

private:
    void notifyMappingChanged (MappableParameter& slot);
    SavedSettings currentSettings() const;

    // What a save holds of the user's, as the host was last told of it; the
    // notes by the list they were in, compared only once the store was edited.
    struct ProjectSnapshot
    {
        std::shared_ptr<const SharedNoteList> notes;
        uint64_t noteEdits = 0;
        SavedSettings settings;
        int themeChoices = 0;
        uint64_t mappingEdits = 0;
        uint64_t synthChanges = 0;
    };
    // The counters first, so that a change counted after is taken as not held.
    ProjectSnapshot takeProjectSnapshot() const;
    static SavedSettings comparedSettings (SavedSettings settings);
    static bool sameProject (const ProjectSnapshot& a, const ProjectSnapshot& b);
    ProjectSnapshot reported; // message thread
    int reportedLoads = 0;    // message thread

    // What a save of the host's held, as written, on whatever thread it saved
    // from; the next tick takes it up. A save that overlapped a state load is
    // not the project as loaded, and is not looked at.
    struct HostSave
    {
        ProjectSnapshot held;
        int loadsBefore = 0;
        bool duringLoad = false;
    };
    void noteHostSave (ProjectSnapshot held, int loadsBefore, bool loadRunning);
    std::mutex hostSaveLock;
    std::optional<HostSave> newHostSave; // guarded by hostSaveLock
    // Message thread: the host's last save, while it may differ from the
    // project and the host was not told since (a tool's preview saved, then
    // cancelled). Looked at once no preview stands in the store.
    std::optional<ProjectSnapshot> unreportedSave;
    // Assignments and clears of the user's that changed a slot.
    std::atomic<uint64_t> mappingEdits { 0 };

    // Calls reportProjectChanges on the message thread. The processor may go
    // on another thread: stop() waits for a tick under way to end.
    class ChangeTicker : private juce::Timer
    {
    public:
        explicit ChangeTicker (QuaverlyAudioProcessor& p) : processor (&p) {}
        ~ChangeTicker() override { stop(); }
        void start() { startTimer (changeTickMs); }
        void stop();

    private:
        void timerCallback() override;
        std::mutex tickLock;
        QuaverlyAudioProcessor* processor; // guarded by tickLock; null once stopped
    };
    static void writeStateBlob (const juce::XmlElement& root, const SharedNoteList& notes, juce::MemoryBlock& destData);
    void recordIncoming (const juce::MidiBuffer& incoming, int numSamples, double beat, double blockBeats);
    void routeOutput (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages, juce::AudioPlayHead* playHead);
    void processSlice (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages, juce::AudioPlayHead* playHead);
    void processInSlices (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages);

    // The host's transport as it stands a number of samples into the block.
    struct SlicePlayHead : juce::AudioPlayHead
    {
        juce::AudioPlayHead* host = nullptr;
        int offset = 0;
        double sampleRate = 44100.0;

        juce::Optional<PositionInfo> getPosition() const override;
    };

    // A block longer than prepared runs as slices no longer than prepared:
    // the host's MIDI of the whole block, one slice's MIDI, and the transport.
    juce::MidiBuffer oversizedBlockInput;
    juce::MidiBuffer sliceMidi;
    // Where the slices past the prepared length render (their audio is dropped).
    juce::AudioBuffer<float> spareSliceAudio { 2, 512 };
    SlicePlayHead slicePlayHead;
    void queueVoiceRelease();

    // Note-offs for voices that were sounding when the host re-prepared or
    // released us; sent at the start of the next block so nothing hangs.
    juce::MidiBuffer pendingVoiceOffs;
    std::atomic<bool> hasPendingVoiceOffs { false };
    // audio thread: the output switch's state in the previous block.
    bool outputWasEnabled = true;

    juce::SharedResourcePointer<juce::ScopedJuceInitialiser_GUI> guiInitialiser;

    // Owned, so the destructor can cancel and join it before the module goes.
    ServiceTask heartbeatTask;

    // Last, so it goes first should the destructor not have stopped it.
    ChangeTicker changeTicker { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuaverlyAudioProcessor)
};
