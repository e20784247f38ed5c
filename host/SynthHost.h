#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Hosts at most one VST3 instrument in a small graph: MIDI in -> plug-in ->
// stereo out. Loading, unloading, state and editors belong to the message
// thread or a thread holding its lock (the host's calls take it where they
// can, see the threads table in ARCHITECTURE.md); process runs on the audio
// thread without blocking.
class SynthHost
{
public:
    using LoadCallback = std::function<void (bool ok, juce::String error)>;

    static constexpr int maxRecentPaths = 10;
    // Bounded waits of a host's thread. The message thread may itself be
    // waiting for the host's thread (a synth whose window shows runs its
    // messages there), so these stay short, and where the answer does not
    // come the call goes on without it (see the threads table in
    // ARCHITECTURE.md).
    // The host's main thread taking our message lock to act itself.
    static constexpr int lockWaitMs = 150;
    // Another host thread's save waiting for the message thread to read the synth.
    static constexpr int saveWaitMs = 150;
    static constexpr int prepareWaitMs = 2000;
    // How long another thread's close waits for the message thread to take
    // the plug-in and release it; past it the synth is let go.
    static constexpr int unloadWaitMs = 5000;

    // What a load of Quaverly's own bundle reports: it never hosts itself.
    static constexpr const char* ownBundleError = "Quaverly cannot host itself.";

    SynthHost();
    ~SynthHost();

    // When the instance is made: on a message of its own (a superseded load
    // then makes none), or right away, within the caller's call.
    enum class Creation { deferred, now };

    void loadPlugin (const juce::String& path, LoadCallback callback);
    void instantiatePlugin (const juce::PluginDescription& description, LoadCallback callback,
                            Creation creation = Creation::deferred);
    // Any thread. As owner (the message thread, a holder of its lock, or the
    // host's main thread taking it in time) the synth is released right here;
    // from elsewhere the removal runs on the message thread while the caller
    // waits, never longer than unloadWaitMs: a synth that cannot be released
    // by then is let go (kept alive and never entered again), and the
    // shutdown trace says so.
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

    // Any thread. While a restore is still to come, the state being restored;
    // where neither the message thread nor its lock answers in time, the
    // state last seen in place. changesHeld, when given, gets the change count
    // (getChangeCount) that the answer holds; a restore still to come leaves
    // it alone, its reports being quiet.
    std::unique_ptr<juce::XmlElement> saveState (uint64_t* changesHeld = nullptr);
    // Any thread. A state naming the synth already in place keeps that
    // instance and hands it only the saved state; another synth replaces it.
    // From the message thread, or the host's main thread holding our message
    // lock, the synth is in place when this returns; from elsewhere it
    // follows on the message thread (see the threads table in ARCHITECTURE.md).
    // A synth whose bundle is missing is looked for in the browser's folders
    // under the same file name; one that cannot be put in place is kept, and
    // saves write it back as it came.
    void restoreState (const juce::XmlElement& element);

    // The plug-in's editor, owned by the caller from here on (null without a
    // plug-in or when it has none). The host keeps a safe pointer to it and
    // deletes it itself before the plug-in goes away, should the caller still
    // hold it then (after onBeforeUnload).
    juce::AudioProcessorEditor* getOrCreateEditor();
    // Deletes the handed-out editor when it still exists.
    void releaseEditor();

    juce::String getPluginName() const;
    // The name of a synth that a restored project names but that could not be
    // put in place here (its bundle missing, unreadable, or its creation
    // failed), or "" when none is kept. Message thread.
    juce::String getMissingSynthName() const;
    juce::AudioPluginInstance* getPlugin() const;
    bool isPluginLoaded() const noexcept { return pluginReady.load (std::memory_order_acquire); }
    // Counts the instances put in place, so a window can tell a new synth from
    // the one it already shows (also when one replaced another between ticks).
    int getLoadCount() const noexcept { return loadCount.load(); }

    // Counts the changes to what a save of the synth holds that were not a
    // restore's: the user's loads and unloads, and what the synth in place
    // reports of itself (its own "changed" notice, an edit finished in its
    // window). Any thread.
    uint64_t getChangeCount() const noexcept { return reports.count.load(); }

    const juce::StringArray& getRecentPaths() const { return recentPaths; }
    const juce::String& getCurrentPath() const { return currentPath; }
    const juce::PluginDescription& getPluginDescription() const { return pluginDescription; }

    // Called on the message thread before a plug-in (and so its editor) goes
    // away, so a window can detach the editor first.
    std::function<void()> onBeforeUnload;

private:
    // Listens to the synth in place, on whatever thread the synth reports
    // from (its audio thread included), so it only counts. Quiet while a
    // restore puts the synth and its settings in place: those are the
    // project's as it was opened, not a change.
    struct SynthReports : juce::AudioProcessorListener
    {
        std::atomic<uint64_t> count { 0 };
        std::atomic<int> quiet { 0 };

        void note() noexcept
        {
            if (quiet.load() == 0)
                ++count;
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.nonParameterStateChanged)
                note();
        }

        // Parameter values alone also move when the host reads them back from
        // the synth (after a restore, or as MIDI controllers arrive); an edit
        // of the user's in the synth's window ends a gesture.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { note(); }
    };

    // Holds its reports quiet while it lives. As owner.
    struct QuietReports
    {
        explicit QuietReports (SynthReports& r) : reports (r) { ++reports.quiet; }
        ~QuietReports() { --reports.quiet; }
        SynthReports& reports;
    };

    // What a close that cannot wait lets go of whole, never touching it: the
    // graph with its nodes, the synth in place and the synths waiting to be
    // released (the message thread may still be inside any of them).
    struct Rack
    {
        // First, so it outlives the synths that report to it.
        SynthReports reports;
        juce::AudioProcessorGraph graph;
        juce::AudioProcessorGraph::Node::Ptr pluginNode;
        // Plug-ins taken out of the graph that its render sequences still hold
        // (the audio thread's last one goes on a timer of the graph's): kept
        // until only we hold them, then released within one of the host's
        // calls as their owner, never beside the host's own use of the synth.
        std::vector<juce::AudioProcessorGraph::Node::Ptr> retiredNodes;
    };
    std::unique_ptr<Rack> rack = std::make_unique<Rack>();

    // What a load reaches while the synth's code runs: it outlives a close
    // that let this host go meanwhile, so the load can tell and touch nothing else.
    struct Lifeline
    {
        std::atomic<bool> alive { true };
        // Each creation request gets a serial; a completion whose serial is no
        // longer current (a newer load, an unload, or destruction came first)
        // discards its instance instead of loading a synth nobody asked for.
        std::atomic<int> requestSerial { 0 };
        // Loads running right now (a creation included): an unload from
        // another thread never removes the plug-in beside them, and no host
        // call waits for a message thread that may be inside one.
        std::atomic<int> loadsRunning { 0 };
        // Instances are made by the format itself on the calling thread.
        juce::VST3PluginFormat format;
    };
    std::shared_ptr<Lifeline> lifeline = std::make_shared<Lifeline>();

public:
    juce::AudioProcessorGraph& graph { rack->graph };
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
    enum class Caller { messageThread, lockHolder, hostMain, other };
    static Caller callerNow();
    // Runs work as the synth's owner when this thread is one, or becomes one
    // in time: the message thread, a holder of its lock, or the host's main
    // thread taking that lock within lockWaitMs. False when it did not run.
    bool runAsOwner (const std::function<void()>& work);
    bool messageThreadMayWaitForHost() const noexcept { return lifeline->loadsRunning.load() > 0; }

    // A description whose bundle is missing is first looked for in the
    // browser's folders.
    void createInstance (const juce::PluginDescription& saved, const LoadCallback& callback, int serial);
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
    void letGoOfRack (const juce::PluginDescription& description, const char* why);
    void unloadFromAnotherThread();
    std::unique_ptr<juce::XmlElement> buildState (uint64_t* changesHeld = nullptr);
    std::unique_ptr<juce::XmlElement> stateLastSeen (uint64_t* changesHeld);
    void rememberStateInPlace();
    void handRestoreToMessageThread (const std::shared_ptr<const juce::XmlElement>& element);
    void restoreAsOwner (const std::shared_ptr<const juce::XmlElement>& element, Creation creation);
    void applySavedPluginState (const juce::XmlElement& kept);
    void setPendingRestore (std::shared_ptr<const juce::XmlElement> element);
    void finishPendingRestore (const std::shared_ptr<const juce::XmlElement>& element);

    juce::AudioProcessorGraph::Node::Ptr& pluginNode { rack->pluginNode };
    std::vector<juce::AudioProcessorGraph::Node::Ptr>& retiredNodes { rack->retiredNodes };
    // The rack's, valid for good: a rack that is let go is never deleted.
    SynthReports& reports { rack->reports };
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

    // A restored element whose plug-in is not in place yet: saves write it
    // back unchanged until then. lastSaved is what was last seen in place,
    // the answer when the message thread does not answer a save in time.
    std::mutex stateLock;
    std::shared_ptr<const juce::XmlElement> pendingRestore; // guarded by stateLock
    std::unique_ptr<juce::XmlElement> lastSaved;            // guarded by stateLock
    uint64_t lastSavedChanges = 0;                          // guarded by stateLock: the count lastSaved holds

    // The restored element of a synth that could not be put in place: saves
    // write it back as it came (with today's recent paths) until a load of the
    // user's, an unload or a restore naming a synth replaces it. As owner
    // only; never set while a plug-in is in place.
    std::shared_ptr<const juce::XmlElement> keptSynth;

    struct LoadRunning
    {
        explicit LoadRunning (std::shared_ptr<Lifeline> l) : life (std::move (l)) { ++life->loadsRunning; }
        ~LoadRunning() { --life->loadsRunning; }
        const std::shared_ptr<Lifeline> life;
    };

    JUCE_DECLARE_NON_COPYABLE (SynthHost)
};
