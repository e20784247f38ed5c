#include "SynthHost.h"

#include "MappableParameters.h"
#include "core/MpeVoiceEngine.h"
#include "core/ShutdownTrace.h"

#include <thread>
#include <utility>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
 #include <sys/utsname.h>
#endif

namespace
{
bool onMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

// True where nothing else can be inside the plug-in: on the message thread,
// or with it parked under this thread's lock (or with no message thread at all).
bool messageThreadIsHeld()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->currentThreadHasLockedMessageManager();
}

// Work handed to the message thread while another thread waits for it; the
// waiting thread may take it back as long as it has not started there.
struct HandedOver
{
    enum Stage { queued, running, finished, takenBack };

    std::atomic<int> stage { queued };
    juce::WaitableEvent done;

    // message thread
    template <typename Work>
    void run (Work&& work)
    {
        int expected = queued;

        if (! stage.compare_exchange_strong (expected, running))
            return;

        work();
        stage.store (finished);
        done.signal();
    }

    // True when the message thread had not started it: it never will now.
    bool takeBack()
    {
        int expected = queued;
        return stage.compare_exchange_strong (expected, takenBack);
    }
};

// A synth let go may still be inside its own code, with ours below it on a
// stack: neither module may be unmapped under it for the rest of the process.
void keepModulesLoaded (const juce::PluginDescription& description)
{
   #if JUCE_LINUX || JUCE_BSD
    auto keep = [] (const char* path)
    {
        if (path != nullptr && *path != 0)
            dlopen (path, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE); // never closed
    };

    Dl_info ours {};
    if (dladdr (reinterpret_cast<void*> (&keepModulesLoaded), &ours) != 0)
        keep (ours.dli_fname);

    // The synth's binary inside its bundle, where the framework's hosting opened it.
    struct utsname machine {};
    if (uname (&machine) == 0 && description.fileOrIdentifier.isNotEmpty())
    {
        const juce::File bundle (description.fileOrIdentifier);
        keep (bundle.getChildFile ("Contents")
                  .getChildFile (juce::String (machine.machine) + "-linux")
                  .getChildFile (bundle.getFileNameWithoutExtension() + ".so")
                  .getFullPathName().toRawUTF8());
    }
   #else
    juce::ignoreUnused (description);
   #endif
}

// The same synth: a project load of it keeps the instance in place.
bool sameSynth (const juce::PluginDescription& a, const juce::PluginDescription& b)
{
    return a.pluginFormatName == b.pluginFormatName && a.isDuplicateOf (b);
}
} // namespace

SynthHost::SynthHost()
{
    formatManager.addFormat (new juce::VST3PluginFormat());
    midiBuffer.ensureSize (32768);
    pendingMidi.ensureSize (256);
    // Two output channels from the start, so a plug-in loaded before the first
    // prepare can already be wired to the output node.
    graph.setPlayConfigDetails (0, 2, sampleRate.load(), blockSize.load());
    addIoNodes();
}

SynthHost::~SynthHost()
{
    ++requestSerial;
    alive->store (false);

    shutdownTrace ("  ~SynthHost: BEGIN");
    shutdownTrace ("  ~SynthHost: graph.suspendProcessing(true)...");
    graph.suspendProcessing (true);
    shutdownTrace ("  ~SynthHost: graph.suspendProcessing done");
    shutdownTrace ("  ~SynthHost: unloadPlugin()...");
    unloadPlugin();
    shutdownTrace ("  ~SynthHost: unloadPlugin() done");
    shutdownTrace ("  ~SynthHost: graph.releaseResources()...");
    graph.releaseResources();
    shutdownTrace ("  ~SynthHost: graph.releaseResources() done");
    shutdownTrace ("  ~SynthHost: graph.clear()...");
    graph.clear();
    retiredNodes.clear();
    shutdownTrace ("  ~SynthHost: graph.clear() done");
    shutdownTrace ("  ~SynthHost: END");
}

void SynthHost::addIoNodes()
{
    using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;
    graph.addNode (std::make_unique<IO> (IO::midiInputNode), midiInputNodeId);
    graph.addNode (std::make_unique<IO> (IO::audioOutputNode), audioOutputNodeId);
}

void SynthHost::addRecentPath (const juce::String& path)
{
    recentPaths.removeString (path, false);
    recentPaths.insert (0, path);

    while (recentPaths.size() > maxRecentPaths)
        recentPaths.remove (recentPaths.size() - 1);
}

void SynthHost::loadPlugin (const juce::String& path, LoadCallback callback)
{
    juce::OwnedArray<juce::PluginDescription> types;

    for (auto* format : formatManager.getFormats())
    {
        format->findAllTypesForFile (types, path);

        if (! types.isEmpty())
            break;
    }

    if (types.isEmpty())
    {
        if (callback)
            callback (false, "No plugins found in the selected file.");

        return;
    }

    const LoadRunning running (loadsRunning);
    // A load of the user's own replaces whatever a restore was bringing in.
    setPendingRestore (nullptr);
    removePlugin();
    currentPath = path;
    addRecentPath (path);
    instantiatePlugin (*types[0], std::move (callback));
}

void SynthHost::instantiatePlugin (const juce::PluginDescription& description, LoadCallback callback, Creation creation)
{
    removePlugin();
    const int serial = ++requestSerial;

    if (creation == Creation::now)
    {
        createInstance (description, callback, serial);
        return;
    }

    std::weak_ptr<std::atomic<bool>> weakAlive = alive;

    // Made from a message of our own that first checks it is still wanted:
    // hosts load a project several times in a row, and an instance made and
    // dropped at once for each superseded load shuts the synth's own framework
    // down (its message thread with it) and starts it again under the next.
    juce::MessageManager::callAsync ([this, weakAlive, serial, description, callback]
    {
        const auto stillAlive = weakAlive.lock();

        if (stillAlive != nullptr && stillAlive->load() && serial == requestSerial.load())
            createInstance (description, callback, serial);
    });
}

// message thread
void SynthHost::createInstance (const juce::PluginDescription& description, const LoadCallback& callback, int serial)
{
    const LoadRunning running (loadsRunning);
    juce::String error;
    auto instance = formatManager.createPluginInstance (description, sampleRate.load(), blockSize.load(), error);

    // Superseded or orphaned meanwhile: the instance is simply destroyed here.
    if (! alive->load() || serial != requestSerial.load())
        return;

    onPluginInstanceCreated (std::move (instance), error, description, callback);
}

void SynthHost::onPluginInstanceCreated (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error,
                                         const juce::PluginDescription& description, const LoadCallback& callback)
{
    if (instance == nullptr)
    {
        if (callback)
            callback (false, error);

        return;
    }

    instance->enableAllBuses();
    pluginNodeId = juce::AudioProcessorGraph::NodeID { nextPluginNodeUid++ };
    pluginNode = graph.addNode (std::move (instance), pluginNodeId);

    if (pluginNode == nullptr)
    {
        if (callback)
            callback (false, "Failed to add plugin node to graph");

        return;
    }

    pluginDescription = description;
    connectPlugin();
    queueMpeConfiguration();
    pluginReady.store (true, std::memory_order_seq_cst);
    ++loadCount;

    if (callback)
        callback (true, {});
}

void SynthHost::connectPlugin()
{
    if (pluginNode == nullptr)
        return;

    using Connection = juce::AudioProcessorGraph::Connection;
    const int midi = juce::AudioProcessorGraph::midiChannelIndex;
    graph.addConnection (Connection { { midiInputNodeId, midi }, { pluginNodeId, midi } });
    graph.addConnection (Connection { { pluginNodeId, 0 }, { audioOutputNodeId, 0 } });
    graph.addConnection (Connection { { pluginNodeId, 1 }, { audioOutputNodeId, 1 } });
}

void SynthHost::disconnectPlugin()
{
    if (pluginNode != nullptr)
        graph.disconnectNode (pluginNodeId);
}

void SynthHost::queueMpeConfiguration()
{
    if (pluginNode == nullptr)
        return;

    std::lock_guard<std::mutex> lock (pendingLock);
    pendingMidi.clear();
    nextPendingIndex = 0;
    pendingMidi.addEvent (juce::MidiMessage (0xB0, 0x65, 0x00), 0);
    pendingMidi.addEvent (juce::MidiMessage (0xB0, 0x64, 0x06), 1);
    pendingMidi.addEvent (juce::MidiMessage (0xB0, 0x06, 0x0F), 2);
    pendingMidi.addEvent (juce::MidiMessage (0xB0, 0x65, 0x7F), 3);
    pendingMidi.addEvent (juce::MidiMessage (0xB0, 0x64, 0x7F), 4);
    hasPendingMidi.store (true, std::memory_order_release);
}

void SynthHost::waitForAudioThread() const
{
    // The audio thread checks the ready flag after announcing itself, so once
    // the flag is down and nobody is inside, no block can touch the plug-in.
    while (audioThreadInside.load (std::memory_order_seq_cst) > 0)
        std::this_thread::sleep_for (std::chrono::microseconds (200));
}

void SynthHost::unloadPlugin()
{
    setPendingRestore (nullptr);

    if (messageThreadIsHeld())
        removePlugin();
    else
        unloadFromAnotherThread();
}

void SynthHost::removePlugin()
{
    retire (detachPlugin());
}

void SynthHost::retire (juce::AudioProcessorGraph::Node::Ptr node)
{
    if (node != nullptr)
        retiredNodes.push_back (std::move (node));

    releaseRetiredNodes();
}

void SynthHost::releaseRetiredNodes()
{
    for (auto it = retiredNodes.begin(); it != retiredNodes.end();)
        it = (*it)->getReferenceCount() == 1 ? retiredNodes.erase (it) : it + 1;
}

void SynthHost::letGoOfRetiredNodes (const juce::PluginDescription& description, const char* why)
{
    // Kept alive for good (a reference never given back) and never entered
    // again: released later, they would wait on the message thread.
    shutdownTrace (std::string ("  SynthHost: hosted synth let go: ") + why);
    keepModulesLoaded (description);

    for (auto& node : retiredNodes)
        node->incReferenceCount();

    retiredNodes.clear();
}

void SynthHost::unloadFromAnotherThread()
{
    // The plug-in is made, restored and removed on the message thread, and the
    // framework releases a hosted plug-in there too: the removal is queued
    // behind whatever runs there now while this thread waits, never for ever.
    struct Unload
    {
        HandedOver job;
        juce::WaitableEvent detached;
        juce::PluginDescription description;
    };

    auto unload = std::make_shared<Unload>();
    unload->description = pluginDescription;

    const bool posted = juce::MessageManager::callAsync ([this, unload]
    {
        unload->job.run ([this, &unload]
        {
            auto released = std::exchange (retiredNodes, {});

            if (auto node = detachPlugin())
                released.push_back (std::move (node));

            unload->detached.signal();
            // Only the synth's own code runs from here on: the waiting thread
            // may leave (and this host go) when the release takes too long.
            released.clear();
        });
    });

    if (posted && unload->job.done.wait (unloadWaitMs))
        return;

    if (posted && ! unload->job.takeBack())
    {
        // Taken there: taking it out of the graph is our own short code; the
        // release after it is the synth's.
        unload->detached.wait (-1);

        if (! unload->job.done.wait (0))
            letGoOfRetiredNodes (unload->description, "its release did not end in time");

        return;
    }

    // The message thread never took it: busy or gone. Releasing the synth here
    // would wait on that same thread, and a load still running there must not
    // see its plug-in removed beside it.
    const bool loading = loadsRunning.load() > 0;
    ++requestSerial;

    if (! loading)
        if (auto node = detachPlugin())
            retiredNodes.push_back (std::move (node));

    letGoOfRetiredNodes (unload->description, loading ? "a load still runs on the message thread"
                                                      : "the message thread did not take it in time");
}

juce::AudioProcessorGraph::Node::Ptr SynthHost::detachPlugin()
{
    ++requestSerial; // a creation still under way must not load after this

    if (pluginNode == nullptr)
        return nullptr;

    // The window lets go of the editor first; one still around is deleted
    // here, before its instance.
    if (onBeforeUnload)
        onBeforeUnload();

    releaseEditor();
    pluginReady.store (false, std::memory_order_seq_cst);
    waitForAudioThread();

    disconnectPlugin();
    auto node = graph.removeNode (pluginNodeId);
    pluginNode = nullptr;
    pluginDescription = juce::PluginDescription();
    currentPath = {};
    return node;
}

void SynthHost::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate.store (newSampleRate);
    blockSize.store (newBlockSize);
    midiBuffer.ensureSize ((size_t) juce::jmax (32768, newBlockSize * 64));

    graph.setPlayConfigDetails (0, 2, newSampleRate, newBlockSize);
    graph.prepareToPlay (newSampleRate, newBlockSize);

    // Called from elsewhere, the graph prepares its nodes and builds its render
    // sequence later, on the message thread, and renders silence until then.
    // An offline bounce processes right after this returns, so wait (bounded)
    // until the message thread has done it: the update the graph posted runs
    // before a message posted after it.
    if (! onMessageThread() && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        auto done = std::make_shared<juce::WaitableEvent>();

        if (juce::MessageManager::callAsync ([done] { done->signal(); }))
            done->wait (prepareWaitMs);
    }
}

void SynthHost::releaseResources()
{
    graph.releaseResources();
}

void SynthHost::setPlayHead (juce::AudioPlayHead* playHead)
{
    // Handed to the graph inside the guarded live block, so a render never
    // sees the host's play head change under it.
    livePlayHead.store (playHead);
}

bool SynthHost::beginExclusiveUse()
{
    if (pluginNode == nullptr)
        return false;

    exclusiveUse.store (true, std::memory_order_seq_cst);
    waitForAudioThread();
    // The render has no transport of its own to show.
    graph.setPlayHead (nullptr);
    return true;
}

void SynthHost::endExclusiveUse()
{
    exclusiveUse.store (false, std::memory_order_seq_cst);
}

// audio thread
bool SynthHost::process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi)
{
    return processGuarded (buffer, midi, noMidi, true);
}

// audio thread
bool SynthHost::process (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& generated,
                         const juce::MidiBuffer& incoming)
{
    return processGuarded (buffer, generated, incoming, true);
}

bool SynthHost::processExclusive (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi)
{
    return processGuarded (buffer, midi, noMidi, false);
}

// audio thread (live), or the holder of exclusive use
bool SynthHost::processGuarded (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& generated,
                                const juce::MidiBuffer& incoming, bool live)
{
    audioThreadInside.fetch_add (1, std::memory_order_seq_cst);

    // Live blocks and the exclusive user never run the plug-in at once: each
    // side announces itself before checking the other's flag.
    if (! pluginReady.load (std::memory_order_seq_cst) || exclusiveUse.load (std::memory_order_seq_cst) == live)
    {
        audioThreadInside.fetch_sub (1, std::memory_order_seq_cst);
        return false;
    }

    if (live)
        graph.setPlayHead (livePlayHead.load());

    const int numSamples = buffer.getNumSamples();
    midiBuffer.clear();
    mergeMidiInOrder (midiBuffer, generated, incoming, numSamples);

    if (hasPendingMidi.load (std::memory_order_acquire) && numSamples > 0)
    {
        // Never wait for the message thread: a busy lock leaves the queue for
        // the next block. One queued message per block: JUCE's VST3 hosting
        // turns controllers into parameter changes, one value per controller
        // per block, so several in one block would arrive merged and out of order.
        std::unique_lock<std::mutex> lock (pendingLock, std::try_to_lock);

        if (lock.owns_lock())
        {
            int index = 0;

            for (const auto m : pendingMidi)
            {
                if (index++ == nextPendingIndex)
                {
                    midiBuffer.addEvent (m.data, m.numBytes, 0);
                    break;
                }
            }

            if (++nextPendingIndex >= pendingMidi.getNumEvents())
            {
                pendingMidi.clear();
                nextPendingIndex = 0;
                hasPendingMidi.store (false, std::memory_order_release);
            }
        }
    }

    try
    {
        graph.processBlock (buffer, midiBuffer);
    }
    catch (...)
    {
        buffer.clear();
    }

    audioThreadInside.fetch_sub (1, std::memory_order_seq_cst);
    return true;
}

bool SynthHost::setHostedParameter (int index, float value)
{
    audioThreadInside.fetch_add (1, std::memory_order_seq_cst);
    bool set = false;

    if (pluginReady.load (std::memory_order_seq_cst) && index >= 0)
    {
        const auto& params = pluginNode->getProcessor()->getParameters();

        if (index < params.size())
        {
            params[index]->setValue (value);
            set = true;
        }
    }

    audioThreadInside.fetch_sub (1, std::memory_order_seq_cst);
    return set;
}

void SynthHost::beginParameterLearn()
{
    learnSnapshot.clear();

    if (pluginNode == nullptr)
        return;

    for (auto* p : pluginNode->getProcessor()->getParameters())
        learnSnapshot.push_back (p->getValue());
}

int SynthHost::endParameterLearn (juce::String& name)
{
    if (pluginNode == nullptr || learnSnapshot.empty())
    {
        learnSnapshot.clear();
        return -1;
    }

    const auto& params = pluginNode->getProcessor()->getParameters();
    std::vector<float> current;
    // JUCE's hosting sets the controller stand-ins ("MIDI CC n|m") from the
    // MIDI the synth receives; those are not automatable and never a learn's answer.
    std::vector<bool> admissible;

    for (auto* p : params)
    {
        current.push_back (p->getValue());
        admissible.push_back (p->isAutomatable());
    }

    const int index = pickLearnedParameter (learnSnapshot, current, admissible);
    learnSnapshot.clear();

    if (index >= 0)
        name = params[index]->getName (128);

    return index;
}

void SynthHost::setPendingRestore (std::shared_ptr<const juce::XmlElement> element)
{
    std::lock_guard<std::mutex> lock (stateLock);
    pendingRestore = std::move (element);
}

void SynthHost::finishPendingRestore (const std::shared_ptr<const juce::XmlElement>& element)
{
    // A newer restore posted meanwhile stays pending.
    std::lock_guard<std::mutex> lock (stateLock);
    if (pendingRestore == element)
        pendingRestore = nullptr;
}

std::unique_ptr<juce::XmlElement> SynthHost::saveState()
{
    // The plug-in belongs to the message thread, which may unload or replace
    // it at any time: its state is read there, never from the host's thread.
    if (onMessageThread() || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return buildState();

    struct SaveJob
    {
        juce::WaitableEvent done;
        std::unique_ptr<juce::XmlElement> result;
    };
    auto job = std::make_shared<SaveJob>();
    std::weak_ptr<std::atomic<bool>> weakAlive = alive;

    const bool posted = juce::MessageManager::callAsync ([this, weakAlive, job]
    {
        if (auto stillAlive = weakAlive.lock(); stillAlive != nullptr && stillAlive->load())
            job->result = buildState();
        job->done.signal();
    });

    if (posted && job->done.wait (saveWaitMs) && job->result != nullptr)
        return std::move (job->result);

    // The message thread did not answer in time: what was saved last, or what
    // is being restored, rather than nothing.
    std::lock_guard<std::mutex> lock (stateLock);
    if (pendingRestore != nullptr)
        return std::make_unique<juce::XmlElement> (*pendingRestore);
    if (lastSaved != nullptr)
        return std::make_unique<juce::XmlElement> (*lastSaved);
    return std::make_unique<juce::XmlElement> ("HostedPlugin");
}

std::unique_ptr<juce::XmlElement> SynthHost::buildState()
{
    releaseRetiredNodes();

    {
        std::lock_guard<std::mutex> lock (stateLock);
        if (pendingRestore != nullptr)
            return std::make_unique<juce::XmlElement> (*pendingRestore);
    }

    auto element = std::make_unique<juce::XmlElement> ("HostedPlugin");

    if (pluginNode != nullptr)
    {
        element->addChildElement (pluginDescription.createXml().release());

        juce::MemoryBlock pluginState;
        pluginNode->getProcessor()->getStateInformation (pluginState);

        if (pluginState.getSize() > 0)
            element->createNewChildElement ("PluginState")->addTextElement (pluginState.toBase64Encoding());

        if (currentPath.isNotEmpty())
            element->setAttribute ("filePath", currentPath);
    }

    if (! recentPaths.isEmpty())
    {
        auto* recent = element->createNewChildElement ("RecentPaths");

        for (const auto& path : recentPaths)
            recent->createNewChildElement ("Path")->addTextElement (path);
    }

    std::lock_guard<std::mutex> lock (stateLock);
    lastSaved = std::make_unique<juce::XmlElement> (*element);
    return element;
}

void SynthHost::restoreState (const juce::XmlElement& element)
{
    if (element.getTagName() != "HostedPlugin")
        return;

    // Until the restore has run (and its plug-in is in place), a save writes
    // this element back as it is.
    auto copy = std::make_shared<const juce::XmlElement> (element);
    setPendingRestore (copy);

    if (onMessageThread())
    {
        restoreOnMessageThread (copy, Creation::deferred);
        return;
    }

    std::weak_ptr<std::atomic<bool>> weakAlive = alive;
    auto stillWanted = [this, weakAlive, copy]
    {
        if (auto stillAlive = weakAlive.lock(); stillAlive == nullptr || ! stillAlive->load())
            return false;

        // A later restore or a load of the user's own supersedes this one.
        std::lock_guard<std::mutex> lock (stateLock);
        return pendingRestore == copy;
    };

    // Loading belongs to the message thread. The host's thread waits while the
    // synth is made there: a synth's framework starts up and shuts down with
    // its instances and is not made to be entered from two threads at once,
    // and the host may use the same synth itself as soon as this returns.
    if (! messageThreadIsHeld())
    {
        auto job = std::make_shared<HandedOver>();

        const bool posted = juce::MessageManager::callAsync ([this, job, copy, stillWanted]
        {
            job->run ([&]
            {
                if (stillWanted())
                    restoreOnMessageThread (copy, Creation::now);
            });
        });

        if (posted && (job->done.wait (restoreWaitMs) || ! job->takeBack()))
            return; // made, or still being made there

        shutdownTrace ("  SynthHost: the message thread did not take a restore in time; it follows later");
    }

    juce::MessageManager::callAsync ([this, copy, stillWanted]
    {
        if (stillWanted())
            restoreOnMessageThread (copy, Creation::deferred);
    });
}

void SynthHost::restoreOnMessageThread (const std::shared_ptr<const juce::XmlElement>& kept, Creation creation)
{
    const auto& element = *kept;
    const LoadRunning running (loadsRunning);
    releaseRetiredNodes();

    auto findChild = [&] (const char* tag) -> const juce::XmlElement*
    {
        for (auto* child : element.getChildIterator())
            if (child->getTagName().equalsIgnoreCase (tag))
                return child;
        return nullptr;
    };

    if (auto* recent = findChild ("RecentPaths"))
    {
        recentPaths.clear();

        for (auto* child : recent->getChildIterator())
        {
            const auto path = child->getAllSubText().trim();

            if (path.isNotEmpty())
                recentPaths.add (path);
        }
    }

    juce::PluginDescription description;
    const auto* pluginXml = findChild ("PLUGIN");

    if (pluginXml == nullptr || ! description.loadFromXml (*pluginXml))
    {
        finishPendingRestore (kept);
        currentPath = element.getStringAttribute ("filePath");
        return;
    }

    // The synth already in place only takes the saved state: hosts load a
    // project several times in a row (restore, undo, restore), and replacing
    // an instance each time tears down and restarts the synth's own message
    // thread under its feet.
    if (pluginNode != nullptr && sameSynth (pluginDescription, description))
    {
        currentPath = element.getStringAttribute ("filePath");
        applySavedPluginState (element);
        queueMpeConfiguration();
        finishPendingRestore (kept);
        return;
    }

    removePlugin();
    currentPath = element.getStringAttribute ("filePath");

    instantiatePlugin (description, [this, kept] (bool ok, juce::String)
    {
        if (ok && pluginNode != nullptr)
            applySavedPluginState (*kept);

        finishPendingRestore (kept);
    }, creation);
}

void SynthHost::applySavedPluginState (const juce::XmlElement& kept)
{
    for (auto* child : kept.getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase ("PluginState"))
        {
            juce::MemoryBlock data;

            if (data.fromBase64Encoding (child->getAllSubText()))
                pluginNode->getProcessor()->setStateInformation (data.getData(), (int) data.getSize());

            break;
        }
    }
}

juce::AudioProcessorEditor* SynthHost::getOrCreateEditor()
{
    if (pluginNode == nullptr || ! pluginNode->getProcessor()->hasEditor())
        return nullptr;

    // createEditorIfNeeded takes the plug-in's callback lock itself, and gives
    // back the active editor when there is one.
    auto* editor = pluginNode->getProcessor()->createEditorIfNeeded();
    handedOutEditor = editor;
    return editor;
}

void SynthHost::releaseEditor()
{
    if (auto* editor = handedOutEditor.getComponent())
    {
        handedOutEditor = nullptr;
        delete editor;
    }
}

juce::String SynthHost::getPluginName() const
{
    return pluginNode != nullptr ? pluginDescription.name : juce::String();
}

juce::AudioPluginInstance* SynthHost::getPlugin() const
{
    return pluginNode != nullptr ? dynamic_cast<juce::AudioPluginInstance*> (pluginNode->getProcessor()) : nullptr;
}
