#include "SynthHost.h"

#include "MappableParameters.h"
#include "SynthBrowserModel.h"
#include "core/MpeVoiceEngine.h"
#include "core/PluginSettings.h"
#include "core/ShutdownTrace.h"

#include <thread>
#include <utility>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
 #include <sys/syscall.h>
 #include <sys/utsname.h>
 #include <unistd.h>
#endif

namespace
{
// On Linux a framework-built synth whose window shows anywhere in the process
// runs its messages on the thread that showed it: the host's UI thread, the
// process's main thread in every host we know. Making or releasing that synth
// takes its message lock, which only that thread grants.
bool onProcessMainThread()
{
   #if JUCE_LINUX || JUCE_BSD
    return (pid_t) syscall (SYS_gettid) == getpid();
   #else
    return false;
   #endif
}

// Our message manager's lock, waited for at most a bound: the message thread
// may be busy, or waiting for the very thread that asks.
class BoundedMessageLock
{
public:
    explicit BoundedMessageLock (int timeoutMs)
    {
        juce::WaitableEvent settled;
        std::thread watchdog ([this, &settled, timeoutMs]
        {
            if (! settled.wait (timeoutMs))
                lock.abort();
        });

        locked = lock.tryEnter();
        settled.signal();
        watchdog.join();
    }

    ~BoundedMessageLock()
    {
        if (locked)
            lock.exit();
    }

    bool isLocked() const noexcept { return locked; }

private:
    juce::MessageManager::Lock lock;
    bool locked = false;

    JUCE_DECLARE_NON_COPYABLE (BoundedMessageLock)
};

// The format's own creation, on the calling thread. The format manager's
// would post it to the message thread and wait without end, which a thread
// holding that thread's lock never sees answered.
struct CreationHere : juce::AudioPluginFormat
{
    static std::unique_ptr<juce::AudioPluginInstance> create (juce::AudioPluginFormat& format,
                                                              const juce::PluginDescription& description,
                                                              double rate, int block, juce::String& error)
    {
        std::unique_ptr<juce::AudioPluginInstance> made;
        (format.*(&CreationHere::createPluginInstance)) (description, rate, block,
            [&] (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& message)
            {
                made = std::move (instance);
                error = message;
            });
        return made;
    }
};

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

// The bundle this code was loaded from, when it is one.
juce::File ownBundle()
{
   #if JUCE_LINUX || JUCE_BSD
    Dl_info ours {};
    if (dladdr (reinterpret_cast<void*> (&ownBundle), &ours) != 0 && ours.dli_fname != nullptr)
    {
        // <bundle>.vst3/Contents/<arch>-linux/<name>.so
        const auto bundle = juce::File (ours.dli_fname).getParentDirectory().getParentDirectory().getParentDirectory();
        if (bundle.hasFileExtension (".vst3"))
            return bundle;
    }
   #endif
    return {};
}

// The first child of that tag: a state's tags are compared ignoring case.
const juce::XmlElement* childTagged (const juce::XmlElement& element, const char* tag)
{
    for (auto* child : element.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

// A bundle's file name in a saved path, also in one saved on another system.
juce::String bundleFileName (const juce::String& path)
{
    return path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
}

// A saved path as a file here; none for one that is not absolute here (a
// project from another system, or a hand-made state).
juce::File fileAt (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

// Quaverly inside Quaverly: the one module's plug-in wrapper and its own
// hosting feed each other's event loop without end once a window shows.
bool isQuaverlyBundle (const juce::File& file)
{
    const auto own = ownBundle();

    return file.getFileNameWithoutExtension().equalsIgnoreCase ("Quaverly")
        || (own != juce::File() && file.getLinkedTarget() == own.getLinkedTarget());
}

bool isQuaverlyItself (const juce::PluginDescription& description)
{
    return description.name.equalsIgnoreCase ("Quaverly")
        || bundleFileName (description.fileOrIdentifier).upToLastOccurrenceOf (".", false, false).equalsIgnoreCase ("Quaverly")
        || isQuaverlyBundle (fileAt (description.fileOrIdentifier));
}

// The same synth: a project load of it keeps the instance in place.
bool sameSynth (const juce::PluginDescription& a, const juce::PluginDescription& b)
{
    return a.pluginFormatName == b.pluginFormatName && a.isDuplicateOf (b);
}

bool bundleMissing (const juce::String& path)
{
    return ! fileAt (path).exists();
}

// The synth a description names, wherever its bundle lies: its name and unique id.
bool sameIdentity (const juce::PluginDescription& a, const juce::PluginDescription& b)
{
    if (a.name != b.name)
        return false;

    if (a.uniqueId != 0 && b.uniqueId != 0)
        return a.uniqueId == b.uniqueId;

    return a.deprecatedUid != 0 && a.deprecatedUid == b.deprecatedUid;
}

// A synth whose saved bundle is missing here, looked for where the synth
// browser looks and in its order: a bundle of the same file name whose
// description names the same synth. Only bundles of that name are read, since
// reading one makes an instance of its synth. Empty when none is found.
juce::PluginDescription findMovedSynth (juce::AudioPluginFormat& format, const juce::PluginDescription& saved)
{
    const auto fileName = bundleFileName (saved.fileOrIdentifier);

    if (! fileName.endsWithIgnoreCase (".vst3"))
        return {};

    for (const auto& bundle : SynthCompat::findSynthsNamed (PluginSettings::get().getScanPaths(), fileName))
    {
        if (isQuaverlyBundle (bundle))
            continue;

        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle.getFullPathName());

        for (const auto* type : types)
            if (sameIdentity (*type, saved))
                return *type;
    }

    return {};
}

// The synth in place came from another folder than the one a state names,
// found there when that state (or one naming the same place) was restored.
bool movedHere (const juce::PluginDescription& inPlace, const juce::PluginDescription& saved)
{
    return bundleMissing (saved.fileOrIdentifier)
        && bundleFileName (saved.fileOrIdentifier) == fileAt (inPlace.fileOrIdentifier).getFileName()
        && sameIdentity (inPlace, saved);
}
} // namespace

SynthHost::Caller SynthHost::callerNow()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr)
        return Caller::lockHolder; // nothing else can be inside the plug-in
    if (mm->isThisTheMessageThread())
        return Caller::messageThread;
    if (mm->currentThreadHasLockedMessageManager())
        return Caller::lockHolder;
    if (onProcessMainThread())
        return Caller::hostMain;
    return Caller::other;
}

bool SynthHost::runAsOwner (const std::function<void()>& work)
{
    switch (callerNow())
    {
        case Caller::messageThread:
        case Caller::lockHolder:
            work();
            return true;

        case Caller::hostMain:
            if (! messageThreadMayWaitForHost())
            {
                const BoundedMessageLock lock (lockWaitMs);

                if (lock.isLocked())
                {
                    work();
                    return true;
                }
            }
            return false;

        case Caller::other:
            break;
    }

    return false;
}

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
    ++lifeline->requestSerial;
    lifeline->alive.store (false);

    shutdownTrace ("  ~SynthHost: BEGIN");
    shutdownTrace ("  ~SynthHost: graph.suspendProcessing(true)...");
    graph.suspendProcessing (true);
    shutdownTrace ("  ~SynthHost: graph.suspendProcessing done");
    shutdownTrace ("  ~SynthHost: unloadPlugin()...");
    unloadPlugin();
    shutdownTrace ("  ~SynthHost: unloadPlugin() done");

    if (rack == nullptr)
    {
        // Let go whole: the message thread may still be inside the graph.
        shutdownTrace ("  ~SynthHost: END");
        return;
    }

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

//==============================================================================
// The host's restore (setStateInformation), from any thread.
//
// As owner (the message thread, or a thread holding its lock) the restore runs
// right here. The host's main thread, while our message thread is another,
// takes our lock within lockWaitMs and runs it itself: that is the thread a
// synth whose window shows anywhere runs its messages on, so making the synth
// there waits for nobody, and the synth is in place before the host can use
// the same synth again. Everything else hands the restore to the message
// thread and returns at once: that thread may be the host's own, held by the
// very call that waits (a host calling from a worker under its own message
// lock), or inside a synth that waits for it. Saves meanwhile write back the
// state being restored.

void SynthHost::restoreState (const juce::XmlElement& element)
{
    if (element.getTagName() != "HostedPlugin")
        return;

    // Until the restore has run (and its plug-in is in place), a save writes
    // this element back as it is.
    auto copy = std::make_shared<const juce::XmlElement> (element);
    setPendingRestore (copy);

    // On the message thread the instance is made from a message of its own,
    // skipped when a newer load supersedes it.
    const bool restored = runAsOwner ([this, &copy]
    {
        restoreAsOwner (copy, juce::MessageManager::existsAndIsCurrentThread() ? Creation::deferred : Creation::now);
    });

    if (restored)
        return;

    if (callerNow() == Caller::hostMain)
        shutdownTrace ("  SynthHost: the message thread did not take a restore in time; it follows later");

    handRestoreToMessageThread (copy);
}

void SynthHost::handRestoreToMessageThread (const std::shared_ptr<const juce::XmlElement>& copy)
{
    juce::MessageManager::callAsync ([this, life = lifeline, copy]
    {
        if (! life->alive.load())
            return;

        {
            // A later restore or a load of the user's own supersedes this one.
            std::lock_guard<std::mutex> lock (stateLock);
            if (pendingRestore != copy)
                return;
        }

        restoreAsOwner (copy, Creation::now);
    });
}

// As owner of the synth: the message thread, or a thread holding its lock.
void SynthHost::restoreAsOwner (const std::shared_ptr<const juce::XmlElement>& kept, Creation creation)
{
    const auto& element = *kept;
    const LoadRunning running (lifeline);
    const QuietReports quiet (reports);
    releaseRetiredNodes();

    if (auto* recent = childTagged (element, "RecentPaths"))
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
    const auto* pluginXml = childTagged (element, "PLUGIN");

    if (pluginXml == nullptr || ! description.loadFromXml (*pluginXml))
    {
        finishPendingRestore (kept);
        currentPath = element.getStringAttribute ("filePath");
        rememberStateInPlace();
        return;
    }

    // The synth already in place only takes the saved state: hosts load a
    // project several times in a row (restore, undo, restore), and replacing
    // an instance each time tears down and restarts the synth's own message
    // thread under its feet. One found elsewhere keeps the path it came from.
    const bool foundElsewhere = pluginNode != nullptr && movedHere (pluginDescription, description);

    if (pluginNode != nullptr && (sameSynth (pluginDescription, description) || foundElsewhere))
    {
        if (! foundElsewhere)
            currentPath = element.getStringAttribute ("filePath");

        applySavedPluginState (element);
        queueMpeConfiguration();
        finishPendingRestore (kept);
        rememberStateInPlace();
        return;
    }

    // A synth kept from an earlier restore gives way to the one named here.
    keptSynth = nullptr;
    removePlugin();

    if (isQuaverlyItself (description))
    {
        // Everything else of the state stands; no synth is hosted.
        shutdownTrace ("  SynthHost: a state names Quaverly itself as its synth; none is hosted");
        finishPendingRestore (kept);
        rememberStateInPlace();
        return;
    }

    currentPath = element.getStringAttribute ("filePath");

    instantiatePlugin (description, [this, kept, life = lifeline, savedBundle = description.fileOrIdentifier] (bool ok, juce::String)
    {
        if (ok && pluginNode != nullptr)
        {
            // Made from a message of its own, after the restore's call.
            const QuietReports settling (reports);

            // Found in another folder: saves name where it is now.
            if (pluginDescription.fileOrIdentifier != savedBundle)
                currentPath = pluginDescription.fileOrIdentifier;

            applySavedPluginState (*kept);
        }
        else
        {
            // Not to be had here: the project keeps it, settings and all.
            keptSynth = kept;
        }

        // Let go while the synth took its state: nothing of ours is touched.
        if (life->alive.load())
            finishPendingRestore (kept);
    }, creation);
}

void SynthHost::applySavedPluginState (const juce::XmlElement& kept)
{
    if (auto* state = childTagged (kept, "PluginState"))
    {
        juce::MemoryBlock data;

        if (data.fromBase64Encoding (state->getAllSubText()))
            pluginNode->getProcessor()->setStateInformation (data.getData(), (int) data.getSize());
    }
}

juce::String SynthHost::getMissingSynthName() const
{
    const auto* plugin = keptSynth != nullptr ? childTagged (*keptSynth, "PLUGIN") : nullptr;
    return plugin != nullptr ? plugin->getStringAttribute ("name") : juce::String();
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

//==============================================================================
// The host's save (getStateInformation), from any thread.
//
// A restore still to come is written back as it is, on any thread, without
// entering the synth. Otherwise the synth's state is read by its owner: here
// on the message thread or under its lock; the host's main thread takes our
// lock within lockWaitMs; any other thread asks the message thread and waits
// at most saveWaitMs. No answer in time (or the message thread inside a load,
// where it may wait for the host's thread): the state last seen in place.

std::unique_ptr<juce::XmlElement> SynthHost::saveState (uint64_t* changesHeld)
{
    {
        std::lock_guard<std::mutex> lock (stateLock);
        if (pendingRestore != nullptr)
            return std::make_unique<juce::XmlElement> (*pendingRestore);
    }

    std::unique_ptr<juce::XmlElement> built;

    if (runAsOwner ([this, &built, changesHeld] { built = buildState (changesHeld); }))
        return built;

    if (callerNow() == Caller::other && ! messageThreadMayWaitForHost())
    {
        struct SaveJob
        {
            HandedOver job;
            std::unique_ptr<juce::XmlElement> result;
            uint64_t changes = 0;
        };
        auto save = std::make_shared<SaveJob>();

        const bool posted = juce::MessageManager::callAsync ([this, life = lifeline, save]
        {
            save->job.run ([&]
            {
                if (life->alive.load())
                    save->result = buildState (&save->changes);
            });
        });

        // Once taken there, the synth's own save gets as long again.
        const bool answered = posted
                           && (save->job.done.wait (saveWaitMs)
                               || (! save->job.takeBack() && save->job.done.wait (saveWaitMs)));

        if (answered && save->result != nullptr)
        {
            if (changesHeld != nullptr)
                *changesHeld = save->changes;

            return std::move (save->result);
        }
    }

    return stateLastSeen (changesHeld);
}

std::unique_ptr<juce::XmlElement> SynthHost::stateLastSeen (uint64_t* changesHeld)
{
    std::lock_guard<std::mutex> lock (stateLock);
    if (pendingRestore != nullptr)
        return std::make_unique<juce::XmlElement> (*pendingRestore);

    // What was seen may be older than what the synth has reported since.
    if (changesHeld != nullptr)
        *changesHeld = lastSavedChanges;

    if (lastSaved != nullptr)
        return std::make_unique<juce::XmlElement> (*lastSaved);
    return std::make_unique<juce::XmlElement> ("HostedPlugin");
}

// As owner: what is in place now becomes the answer for saves that cannot
// reach the message thread.
void SynthHost::rememberStateInPlace()
{
    if (lifeline->alive.load())
        buildState();
}

// As owner.
std::unique_ptr<juce::XmlElement> SynthHost::buildState (uint64_t* changesHeld)
{
    releaseRetiredNodes();

    {
        std::lock_guard<std::mutex> lock (stateLock);
        if (pendingRestore != nullptr)
            return std::make_unique<juce::XmlElement> (*pendingRestore);
    }

    // Read before the synth is asked: a change it reports meanwhile is taken
    // as not held.
    const auto changes = getChangeCount();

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
    else if (keptSynth != nullptr)
    {
        // Written back as it came; only the recent paths are today's.
        element = std::make_unique<juce::XmlElement> (*keptSynth);

        for (auto* child = element->getFirstChildElement(); child != nullptr;)
        {
            auto* next = child->getNextElement();

            if (child->getTagName().equalsIgnoreCase ("RecentPaths"))
                element->removeChildElement (child, true);

            child = next;
        }
    }

    if (! recentPaths.isEmpty())
    {
        auto* recent = element->createNewChildElement ("RecentPaths");

        for (const auto& path : recentPaths)
            recent->createNewChildElement ("Path")->addTextElement (path);
    }

    if (changesHeld != nullptr)
        *changesHeld = changes;

    std::lock_guard<std::mutex> lock (stateLock);
    lastSaved = std::make_unique<juce::XmlElement> (*element);
    lastSavedChanges = changes;
    return element;
}

//==============================================================================
// The host's close (the processor's destructor), and the window's unload.
//
// As owner the synth is released right here; the host's main thread takes our
// lock within lockWaitMs to be that owner. Any other thread hands the removal
// to the message thread and waits at most unloadWaitMs for it to be taken and
// released; past that the synth is let go: kept alive for good, never entered
// again, its module and ours kept mapped. Where the message thread never took
// the removal, it may still be inside the graph or a load: the graph is let go
// whole, untouched, and a load that ends later only finds its lifeline.

void SynthHost::unloadPlugin()
{
    setPendingRestore (nullptr);

    const bool removed = runAsOwner ([this]
    {
        if (pluginNode != nullptr || keptSynth != nullptr)
            reports.note();

        keptSynth = nullptr;
        removePlugin();
        rememberStateInPlace();
    });

    if (! removed)
        unloadFromAnotherThread();
}

void SynthHost::unloadFromAnotherThread()
{
    struct Unload
    {
        HandedOver job;
        juce::WaitableEvent detached;
    };

    auto unload = std::make_shared<Unload>();
    const auto description = pluginDescription;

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
        if (unload->detached.wait (unloadWaitMs))
        {
            if (! unload->job.done.wait (0))
                letGoOfRetiredNodes (description, "its release did not end in time");

            return;
        }

        letGoOfRack (description, "it was not taken out of the graph in time");
        return;
    }

    // The message thread never took it: busy or gone, or inside a load that
    // may wait for the host's thread. Releasing the synth here would wait on
    // that same thread.
    ++lifeline->requestSerial;
    letGoOfRack (description, messageThreadMayWaitForHost() ? "a load still runs on the message thread"
                                                            : "the message thread did not take it in time");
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

void SynthHost::letGoOfRack (const juce::PluginDescription& description, const char* why)
{
    // Not even looked at: the message thread may be inside any of it.
    shutdownTrace (std::string ("  SynthHost: hosted synth let go: ") + why);
    keepModulesLoaded (description);
    pluginReady.store (false, std::memory_order_seq_cst);
    rack.release(); // never deleted
}

void SynthHost::removePlugin()
{
    retire (detachPlugin());
}

juce::AudioProcessorGraph::Node::Ptr SynthHost::detachPlugin()
{
    ++lifeline->requestSerial; // a creation still under way must not load after this

    if (pluginNode == nullptr)
        return nullptr;

    // The window lets go of the editor first; one still around is deleted
    // here, before its instance.
    if (onBeforeUnload)
        onBeforeUnload();

    releaseEditor();
    pluginReady.store (false, std::memory_order_seq_cst);
    waitForAudioThread();

    pluginNode->getProcessor()->removeListener (&reports);
    disconnectPlugin();
    auto node = graph.removeNode (pluginNodeId);
    pluginNode = nullptr;
    pluginDescription = juce::PluginDescription();
    currentPath = {};
    return node;
}

//==============================================================================
// The host's prepare, from any thread. The graph is prepared on the caller;
// from another thread the graph builds its render sequence on the message
// thread, and an offline bounce processes right after this returns, so the
// caller waits (at most prepareWaitMs) until it has, unless the message thread
// is inside a load, where it may be waiting for this very thread.

void SynthHost::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate.store (newSampleRate);
    blockSize.store (newBlockSize);
    midiBuffer.ensureSize ((size_t) juce::jmax (32768, newBlockSize * 64));

    graph.setPlayConfigDetails (0, 2, newSampleRate, newBlockSize);
    graph.prepareToPlay (newSampleRate, newBlockSize);

    // The update the graph posted runs before a message posted after it.
    const auto caller = callerNow();

    if ((caller == Caller::hostMain || caller == Caller::other) && ! messageThreadMayWaitForHost())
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

//==============================================================================
// A load from the synth browser: on the message thread (the host's UI thread
// while our window shows). The instance is made from a message of its own,
// skipped when a newer load supersedes it.

void SynthHost::loadPlugin (const juce::String& path, LoadCallback callback)
{
    auto fail = [&callback] (const juce::String& error)
    {
        if (callback)
            callback (false, error);
    };

    // Refused before its module is even read (reading it makes an instance);
    // a copy under another name is known by its description below. A loaded
    // synth stays, as for a file that holds none.
    if (juce::File::isAbsolutePath (path) && isQuaverlyBundle (juce::File (path)))
        return fail (ownBundleError);

    juce::OwnedArray<juce::PluginDescription> types;

    for (auto* format : formatManager.getFormats())
    {
        format->findAllTypesForFile (types, path);

        if (! types.isEmpty())
            break;
    }

    if (types.isEmpty())
        return fail ("No plugins found in the selected file.");

    if (isQuaverlyItself (*types[0]))
        return fail (ownBundleError);

    const LoadRunning running (lifeline);
    // A load of the user's own replaces whatever a restore was bringing in,
    // or kept.
    setPendingRestore (nullptr);
    keptSynth = nullptr;
    removePlugin();
    currentPath = path;
    addRecentPath (path);
    reports.note();

    // Counted again once in place: a save made meanwhile holds no synth yet.
    instantiatePlugin (*types[0], [this, callback = std::move (callback)] (bool ok, juce::String error)
    {
        reports.note();

        if (callback)
            callback (ok, error);
    });
}

// As owner.
void SynthHost::instantiatePlugin (const juce::PluginDescription& description, LoadCallback callback, Creation creation)
{
    removePlugin();
    const int serial = ++lifeline->requestSerial;

    if (creation == Creation::now)
    {
        createInstance (description, callback, serial);
        return;
    }

    // Made from a message of our own that first checks it is still wanted:
    // hosts load a project several times in a row, and an instance made and
    // dropped at once for each superseded load shuts the synth's own framework
    // down (its message thread with it) and starts it again under the next.
    juce::MessageManager::callAsync ([this, life = lifeline, serial, description, callback]
    {
        if (life->alive.load() && serial == life->requestSerial.load())
            createInstance (description, callback, serial);
    });
}

// As owner. While the synth's code makes the instance, only the lifeline held
// here is ours to touch: a close on another thread may let this host go meanwhile.
void SynthHost::createInstance (const juce::PluginDescription& saved, const LoadCallback& callback, int serial)
{
    const LoadRunning running (lifeline);
    const auto life = running.life;
    auto description = saved;

    // A project from another machine: the same synth may be installed in
    // another of the browser's folders here (a load of the user's always
    // names a bundle that exists).
    if (bundleMissing (saved.fileOrIdentifier))
    {
        if (auto moved = findMovedSynth (life->format, saved); moved.name.isNotEmpty())
            description = moved;

        if (! life->alive.load() || serial != life->requestSerial.load())
            return;
    }

    juce::String error;
    auto instance = CreationHere::create (life->format, description, sampleRate.load(), blockSize.load(), error);

    if (! life->alive.load())
    {
        // The host let go of us meanwhile: the new synth is let go too, never entered again.
        if (instance != nullptr)
        {
            keepModulesLoaded (description);
            instance.release();
        }

        return;
    }

    // Superseded meanwhile: the instance is simply destroyed here.
    if (serial != life->requestSerial.load())
        return;

    onPluginInstanceCreated (std::move (instance), error, description, callback);
}

// As owner. Whatever the outcome, what is in place afterwards is remembered
// for saves that cannot reach the message thread.
void SynthHost::onPluginInstanceCreated (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error,
                                         const juce::PluginDescription& description, const LoadCallback& callback)
{
    const auto life = lifeline;
    auto finish = [&] (bool ok, const juce::String& text)
    {
        if (callback)
            callback (ok, text);

        if (life->alive.load())
            rememberStateInPlace();
    };

    if (instance == nullptr)
    {
        finish (false, error);
        return;
    }

    instance->enableAllBuses();
    pluginNodeId = juce::AudioProcessorGraph::NodeID { nextPluginNodeUid++ };
    pluginNode = graph.addNode (std::move (instance), pluginNodeId);

    if (pluginNode == nullptr)
    {
        finish (false, "Failed to add plugin node to graph");
        return;
    }

    pluginDescription = description;
    keptSynth = nullptr;
    pluginNode->getProcessor()->addListener (&reports);
    connectPlugin();
    queueMpeConfiguration();
    pluginReady.store (true, std::memory_order_seq_cst);
    ++loadCount;
    finish (true, {});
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

//==============================================================================
// The graph's own timer drops the render sequences the audio thread has left,
// on the message thread and outside any host call. A removed synth is kept
// here until only we hold it, and released by its owner within a later call
// of the host's (restore, save, close).

void SynthHost::retire (juce::AudioProcessorGraph::Node::Ptr node)
{
    if (node != nullptr)
        retiredNodes.push_back (std::move (node));

    releaseRetiredNodes();
}

void SynthHost::releaseRetiredNodes()
{
    std::vector<juce::AudioProcessorGraph::Node::Ptr> released;

    for (auto it = retiredNodes.begin(); it != retiredNodes.end();)
    {
        if ((*it)->getReferenceCount() == 1)
        {
            released.push_back (std::move (*it));
            it = retiredNodes.erase (it);
        }
        else
        {
            ++it;
        }
    }

    // The synths' own code last, with nothing of ours touched after it.
}

//==============================================================================
// The audio thread, the offline render and the parameter forwards.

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

//==============================================================================
// The window: parameter learn and the synth's editor, on the message thread.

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
