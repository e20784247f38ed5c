#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Hosts at most one VST3 instrument in a small graph: MIDI in -> plug-in ->
// stereo out. Loading, unloading, state and editors belong to the message
// thread; process runs on the audio thread without blocking.
class SynthHost
{
public:
    using LoadCallback = std::function<void (bool ok, juce::String error)>;

    static constexpr int maxRecentPaths = 10;
    // Bounded waits of the host's thread for the message thread.
    static constexpr int prepareWaitMs = 2000;
    static constexpr int saveWaitMs = 5000;
    // A restore from the host's thread: how long it waits for the synth to be
    // made there before leaving the rest to the message thread.
    static constexpr int restoreWaitMs = 20000;
    // How long another thread's unload waits for the message thread to take
    // the plug-in and release it; past it the synth is let go.
    static constexpr int unloadWaitMs = 5000;

    SynthHost();
    ~SynthHost();

    // When the instance is made: on a message of its own (a superseded load
    // then makes none), or right away, within the caller's call.
    enum class Creation { deferred, now };

    void loadPlugin (const juce::String& path, LoadCallback callback);
    void instantiatePlugin (const juce::PluginDescription& description, LoadCallback callback,
                            Creation creation = Creation::deferred);
    // Any thread: from another one, the removal runs on the message thread
    // while the caller waits, never longer than unloadWaitMs: a synth that
    // cannot be released by then is let go (kept alive and never entered
    // again), and the shutdown trace says so.
    void unloadPlugin();

    void prepare (double newSampleRate, int newBlockSize);
    void releaseResources();

    // audio thread: the play head the next live block hands the plug-in.
    void setPlayHead (juce::AudioPlayHead* playHead);
    // audio thread: renders the hosted plug-in into buffer; false (and the
    // buffer untouched) when no plug-in is ready or it is in exclusive use.
    bool process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi);

    // audio thread: as process, playing two buffers' events merged in time
    // (at equal positions generated's first), in linear time.
    bool process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& generated,
                  const juce::MidiBuffer& incoming);

    // Exclusive use (an offline render), message thread: from begin to end the
    // live process leaves the plug-in alone, and begin returns only once no
    // live block is inside it. False (nothing taken) without a plug-in.
    bool beginExclusiveUse();
    void endExclusiveUse();
    bool isInExclusiveUse() const noexcept { return exclusiveUse.load(); }
    // The holder of exclusive use renders with this; false outside it.
    bool processExclusive (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi);

    // Any thread: the hosted plug-in's parameter `index` gets the value by its
    // plain setValue, under the same guard as process, so an unload never
    // frees the plug-in under it. False when nothing was set.
    bool setHostedParameter (int index, float value);

    // Parameter learn, message thread: a snapshot of the hosted parameters,
    // then the automatable one that moved most since (its index, and its name
    // into `name`), or -1.
    void beginParameterLearn();
    int endParameterLearn (juce::String& name);

    std::unique_ptr<juce::XmlElement> saveState();
    // A state naming the synth already in place keeps that instance and hands
    // it only the saved state; another synth replaces it. Called from the
    // host's thread, the synth is made (or handed its state) on the message
    // thread before this returns, so the synth's module is never entered
    // beside the host's own use of the same synth.
    void restoreState (const juce::XmlElement& element);

    // The plug-in's editor, owned by the caller from here on (null without a
    // plug-in or when it has none). The host keeps a safe pointer to it and
    // deletes it itself before the plug-in goes away, should the caller still
    // hold it then (after onBeforeUnload).
    juce::AudioProcessorEditor* getOrCreateEditor();
    // Deletes the handed-out editor when it still exists.
    void releaseEditor();

    juce::String getPluginName() const;
    juce::AudioPluginInstance* getPlugin() const;
    bool isPluginLoaded() const noexcept { return pluginReady.load (std::memory_order_acquire); }
    // Counts the instances put in place, so a window can tell a new synth from
    // the one it already shows (also when one replaced another between ticks).
    int getLoadCount() const noexcept { return loadCount.load(); }

    const juce::StringArray& getRecentPaths() const { return recentPaths; }
    const juce::String& getCurrentPath() const { return currentPath; }
    const juce::PluginDescription& getPluginDescription() const { return pluginDescription; }

    // Called on the message thread before a plug-in (and so its editor) goes
    // away, so a window can detach the editor first.
    std::function<void()> onBeforeUnload;

    juce::AudioProcessorGraph graph;
    juce::AudioPluginFormatManager formatManager;
    const juce::AudioProcessorGraph::NodeID midiInputNodeId { 1 };
    const juce::AudioProcessorGraph::NodeID audioOutputNodeId { 2 };
    // Each instance gets a node id of its own (3, then 4, ...): the graph
    // remembers which ids it has prepared and never forgets a removed one, so
    // a reused id would leave a replacing synth unprepared and silent.
    juce::AudioProcessorGraph::NodeID pluginNodeId { 3 };

private:
    void addIoNodes();
    void addRecentPath (const juce::String& path);
    void createInstance (const juce::PluginDescription& description, const LoadCallback& callback, int serial);
    void onPluginInstanceCreated (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error,
                                  const juce::PluginDescription& description, const LoadCallback& callback);
    void connectPlugin();
    void disconnectPlugin();
    void queueMpeConfiguration();
    void waitForAudioThread() const;
    bool processGuarded (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& generated,
                         const juce::MidiBuffer& incoming, bool live);
    void removePlugin();
    // Takes the plug-in out of the graph and hands it back (null without
    // one); its release is the caller's.
    juce::AudioProcessorGraph::Node::Ptr detachPlugin();
    void retire (juce::AudioProcessorGraph::Node::Ptr node);
    void releaseRetiredNodes();
    void letGoOfRetiredNodes (const juce::PluginDescription& description, const char* why);
    void unloadFromAnotherThread();
    std::unique_ptr<juce::XmlElement> buildState();
    void restoreOnMessageThread (const std::shared_ptr<const juce::XmlElement>& element, Creation creation);
    void applySavedPluginState (const juce::XmlElement& kept);
    void setPendingRestore (std::shared_ptr<const juce::XmlElement> element);
    void finishPendingRestore (const std::shared_ptr<const juce::XmlElement>& element);

    juce::AudioProcessorGraph::Node::Ptr pluginNode;
    // Plug-ins taken out of the graph that its render sequences still hold
    // (the audio thread's last one goes on a timer of the graph's): kept until
    // only we hold them, then released on the message thread within one of
    // the host's calls, never beside the host's own use of the synth.
    std::vector<juce::AudioProcessorGraph::Node::Ptr> retiredNodes;
    juce::PluginDescription pluginDescription;
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<int> blockSize { 512 };
    juce::MidiBuffer midiBuffer;
    const juce::MidiBuffer noMidi;
    juce::MidiBuffer pendingMidi;
    std::mutex pendingLock;
    std::atomic<bool> hasPendingMidi { false };
    int nextPendingIndex = 0; // guarded by pendingLock
    juce::StringArray recentPaths;
    juce::String currentPath;

    // Each creation request gets a serial; a completion whose serial is no
    // longer current (a newer load, an unload, or destruction came first)
    // discards its instance instead of loading a synth nobody asked for.
    std::atomic<int> requestSerial { 0 };
    std::atomic<bool> pluginReady { false };
    std::atomic<int> loadCount { 0 };
    // Callers inside the plug-in right now: audio blocks, the render and
    // parameter forwards.
    std::atomic<int> audioThreadInside { 0 };
    std::atomic<bool> exclusiveUse { false };
    std::atomic<juce::AudioPlayHead*> livePlayHead { nullptr };
    std::vector<float> learnSnapshot;
    juce::uint32 nextPluginNodeUid = 3;
    juce::Component::SafePointer<juce::AudioProcessorEditor> handedOutEditor;

    // A restored element whose plug-in is not in place yet (the restore is
    // posted to the message thread, then the instance is created
    // asynchronously): saves write it back unchanged until then. lastSaved is
    // the fallback when the message thread does not answer a save in time.
    std::mutex stateLock;
    std::shared_ptr<const juce::XmlElement> pendingRestore; // guarded by stateLock
    std::unique_ptr<juce::XmlElement> lastSaved;            // guarded by stateLock
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    // Loads running on the message thread right now (a creation included): an
    // unload from another thread never removes the plug-in beside them.
    std::atomic<int> loadsRunning { 0 };
    struct LoadRunning
    {
        explicit LoadRunning (std::atomic<int>& c) : count (c) { ++count; }
        ~LoadRunning() { --count; }
        std::atomic<int>& count;
    };

    JUCE_DECLARE_NON_COPYABLE (SynthHost)
};
