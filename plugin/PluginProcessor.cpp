#include "plugin/PluginProcessor.h"

#include "core/LoopLength.h"
#include "core/PluginSettings.h"
#include "net/UpdateCheck.h"
#include "window/PluginEditor.h"

#include <cmath>
#include <limits>
#include <thread>

QuaverlyAudioProcessor::QuaverlyAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    registerShutdownTraceExitHook();

    // Room for a busy block's MIDI, so the audio thread never grows these.
    generatedMidi.ensureSize (32768);
    pendingVoiceOffs.ensureSize (2048);
    oversizedBlockInput.ensureSize (65536);
    sliceMidi.ensureSize (32768);

    for (int slot = 0; slot < MappableParameter::numSlots; ++slot)
    {
        auto* parameter = new MappableParameter (slot);
        parameter->onValueChanged = [this] (int s, float value) { forwardMappedValue (s, value); };
        mappableParams[(size_t) slot] = parameter;
        addParameter (parameter);
    }

    fenwrightReceiver.setNotesCallback ([this] (NoteList notes, juce::String name)
    {
        storeCompanionNotes (std::move (notes), std::move (name));
    });
    fenwrightReceiver.start(); // a link that cannot listen leaves the plug-in running without it

    if (const auto base = serviceBaseUrl(); base.isNotEmpty())
    {
        const auto hostDescription = juce::PluginHostType().getHostDescription();
        heartbeatTask.launch ([base, hostDescription] (ServiceTask& task) { sendHeartbeat (task, base, hostDescription); });
    }

    reported = takeProjectSnapshot();
    reported.notes = noteStore.getNotesShared();
    changeTicker.start();
}

QuaverlyAudioProcessor::~QuaverlyAudioProcessor()
{
    shutdownTrace ("~Processor: BEGIN");
    changeTicker.stop();
    shutdownTrace ("~Processor: suspendProcessing(true)...");
    suspendProcessing (true); // takes the callback lock: no audio callback runs from here on
    shutdownTrace ("~Processor: suspendProcessing done, sleeping 20ms...");
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    shutdownTrace ("~Processor: sleep done");
    shutdownTrace ("~Processor: nulling fenwrightReceiver callback...");
    fenwrightReceiver.setNotesCallback (nullptr);
    shutdownTrace ("~Processor: fenwrightReceiver.stop()...");
    fenwrightReceiver.stop();
    shutdownTrace ("~Processor: fenwrightReceiver.stop() done");
    shutdownTrace ("~Processor: heartbeat cancel and join...");
    heartbeatTask.cancelAndJoin();
    shutdownTrace ("~Processor: heartbeat joined");
    shutdownTrace ("~Processor: nulling param callbacks...");
    for (auto* parameter : mappableParams)
        if (parameter != nullptr)
            parameter->detach();
    shutdownTrace ("~Processor: param callbacks nulled");
    shutdownTrace ("~Processor: synthHost.unloadPlugin()...");
    synthHost.unloadPlugin();
    shutdownTrace ("~Processor: synthHost.unloadPlugin() done");
    shutdownTrace ("~Processor: synthHost.releaseResources()...");
    synthHost.releaseResources();
    shutdownTrace ("~Processor: synthHost.releaseResources() done");
    shutdownTrace ("~Processor: END (members will destruct now)");
}

const juce::String QuaverlyAudioProcessor::getName() const
{
    return "Quaverly";
}

bool QuaverlyAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
        && layouts.getMainInputChannelSet().isDisabled();
}

void QuaverlyAudioProcessor::queueVoiceRelease()
{
    // Not on the audio thread: the host calls prepare and release while no
    // block runs. The note-offs go out at the start of the next block; every
    // voice is idle afterwards.
    if (! hasPendingVoiceOffs.load (std::memory_order_acquire))
        pendingVoiceOffs.clear();

    voiceEngine.allNotesOff (pendingVoiceOffs);

    if (! pendingVoiceOffs.isEmpty())
        hasPendingVoiceOffs.store (true, std::memory_order_release);
}

void QuaverlyAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    currentSampleRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    currentBlockSize = juce::jmax (1, samplesPerBlock);

    queueVoiceRelease();
    voiceEngine.resetPlaybackState();

    generatedMidi.ensureSize ((size_t) juce::jmax (32768, currentBlockSize * 64));
    sliceMidi.ensureSize ((size_t) juce::jmax (32768, currentBlockSize * 64));
    slicePlayHead.sampleRate = currentSampleRate;
    spareSliceAudio.setSize (juce::jmax (2, getTotalNumOutputChannels()), currentBlockSize);
    outputWasEnabled = isOutputOn();
    synthHost.prepare (currentSampleRate, currentBlockSize);
}

void QuaverlyAudioProcessor::releaseResources()
{
    // As a host stop: the voices end, and playback picks the sounding notes up
    // again by relocation when blocks come back.
    queueVoiceRelease();
    voiceEngine.endPass();
    synthHost.releaseResources();
}

juce::AudioProcessorEditor* QuaverlyAudioProcessor::createEditor()
{
    return new QuaverlyAudioProcessorEditor (*this);
}

void QuaverlyAudioProcessor::stopPlayback()
{
    if (localPlaying.load())
    {
        localPlaying.store (false);
        stopRequested.store (true);
    }
}

void QuaverlyAudioProcessor::togglePlayback (double beat)
{
    if (localPlaying.load())
    {
        stopPlayback();
        return;
    }

    playheadBeat.store (beat);
    localPlaying.store (true);
}

void QuaverlyAudioProcessor::pushPreviewMidi (const juce::MidiMessage& message)
{
    const int write = previewWriteIndex.load (std::memory_order_relaxed);
    const int next = (write + 1) % previewRingSize;

    if (next == previewReadIndex.load (std::memory_order_acquire))
        return; // full: dropped

    previewMidiRing[(size_t) write] = message;
    previewWriteIndex.store (next, std::memory_order_release);
}

bool QuaverlyAudioProcessor::popRecordedNote (NoteData& out)
{
    const int read = recordReadIndex.load (std::memory_order_relaxed);

    if (read == recordWriteIndex.load (std::memory_order_acquire))
        return false;

    out = recordedNoteRing[(size_t) read];
    recordReadIndex.store ((read + 1) % recordRingSize, std::memory_order_release);
    return true;
}

MappableParameter* QuaverlyAudioProcessor::getMappableParameter (int slot) const
{
    return juce::isPositiveAndBelow (slot, MappableParameter::numSlots) ? mappableParams[(size_t) slot] : nullptr;
}

void QuaverlyAudioProcessor::notifyMappingChanged (MappableParameter& slot)
{
    slot.sendValueChangedMessageToListeners (slot.convertTo0to1 (slot.get()));
    updateHostDisplay (ChangeDetails().withParameterInfoChanged (true));
}

void QuaverlyAudioProcessor::assignMapping (int slot, int hostedIndex, const juce::String& name)
{
    if (auto* parameter = getMappableParameter (slot))
    {
        if (parameter->getHostedParam() != hostedIndex || parameter->hostedName != name)
            ++mappingEdits;

        parameter->setMapping (hostedIndex, name);
        notifyMappingChanged (*parameter);
    }
}

void QuaverlyAudioProcessor::clearMapping (int slot)
{
    if (auto* parameter = getMappableParameter (slot))
    {
        if (parameter->isMapped())
            ++mappingEdits;

        parameter->setMapping (-1, {});
        notifyMappingChanged (*parameter);
    }
}

void QuaverlyAudioProcessor::forwardMappedValue (int slot, float value)
{
    if (auto* parameter = getMappableParameter (slot))
        synthHost.setHostedParameter (parameter->getHostedParam(), value);
}

void QuaverlyAudioProcessor::storeCompanionNotes (NoteList notes, juce::String name)
{
    const std::lock_guard<std::mutex> lock (companionMutex);
    pendingCompanionNotes = std::move (notes);
    pendingCompanionName = std::move (name);
    companionNotesPending.store (true);
}

bool QuaverlyAudioProcessor::adoptCompanionNotes()
{
    if (! companionNotesPending.load())
        return false;

    companionNotesPending.store (false);
    NoteList notes;

    {
        const std::lock_guard<std::mutex> lock (companionMutex);
        notes = std::move (pendingCompanionNotes);
        pendingCompanionNotes.clear();
    }

    if (notes.empty())
        return false;

    noteStore.pushUndoSnapshot();
    NoteStore::Batch batch (noteStore);
    noteStore.clearNotes();

    for (auto& note : notes)
        noteStore.addNote (std::move (note));

    return true;
}

void QuaverlyAudioProcessor::sendHeartbeat (ServiceTask& task, const juce::String& baseUrl, const juce::String& hostDescription)
{
    if (! task.wait (heartbeatDelayMs))
        return;

    const auto sessionId = PluginSettings::get().sessionId;
    postHeartbeat (task, baseUrl, makeHeartbeatBody (sessionId, hostDescription));
}

double QuaverlyAudioProcessor::hostToPhraseBeat (double ppq) const noexcept
{
    const double loopLength = loopLengthBeats.load();
    double beat = ppq - (loopStartBar.load() - 1.0) * 4.0;

    if (loopCount.load() > 1.0 && loopLength > 0.0 && beat >= 0.0)
        beat = std::fmod (beat, loopLength);

    return beat;
}

void QuaverlyAudioProcessor::updateLoopLengthFromNotes()
{
    const auto notes = noteStore.getNotesShared();
    loopLengthBeats.store (computeLoopLengthBeats (*notes, loopEndBeat, loopEndManual));
}

// audio thread
void QuaverlyAudioProcessor::recordIncoming (const juce::MidiBuffer& incoming, int numSamples,
                                             double beat, double blockBeats)
{
    for (const auto metadata : incoming)
    {
        const auto* data = metadata.data;

        if (metadata.numBytes < 3)
            continue;

        const int kind = data[0] & 0xF0;
        const int noteNumber = data[1] & 0x7F;
        const int velocity = data[2] & 0x7F;
        const double eventBeat = (double) metadata.samplePosition / numSamples * blockBeats + beat;
        auto& slot = recordSlots[(size_t) noteNumber];

        if (kind == 0x90 && velocity > 0)
        {
            slot.active = true;
            slot.note = noteNumber;
            slot.velocity = velocity;
            slot.startBeat = eventBeat;
        }
        else if (kind == 0x80 || kind == 0x90)
        {
            if (! slot.active)
                continue;

            slot.active = false;

            const int write = recordWriteIndex.load (std::memory_order_relaxed);
            const int next = (write + 1) % recordRingSize;

            if (next == recordReadIndex.load (std::memory_order_acquire))
                continue; // full: the note is dropped

            // Assigning field by field reuses the slot's point-list storage.
            auto& note = recordedNoteRing[(size_t) write];
            note.noteNumber = noteNumber;
            note.startBeat = slot.startBeat;
            note.lengthBeats = juce::jmax (0.0625, eventBeat - slot.startBeat);
            note.velocity = slot.velocity;
            note.pitchPoints.clear();
            note.pressurePoints.clear();
            note.slidePoints.clear();
            note.panPoints.clear();
            note.releaseVelocity = 64;
            note.id = 0;
            note.ghost = false;
            note.hasCustomColour = false;
            note.colourA = defaultColourA;
            note.colourB = defaultColourB;
            recordWriteIndex.store (next, std::memory_order_release);
        }
    }
}

// audio thread
void QuaverlyAudioProcessor::routeOutput (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages,
                                          juce::AudioPlayHead* playHead)
{
    if (synthHost.isPluginLoaded())
    {
        // The hosted synth plays the generated MIDI and the host's own MIDI
        // input; its audio is our output and the host's MIDI output stays empty.
        synthHost.setPlayHead (playHead);
        const bool rendered = synthHost.process (buffer, generatedMidi, midiMessages);
        midiMessages.clear();

        if (rendered)
            return;

        // An offline render has the synth: this block stays silent, and what
        // was meant for the synth goes nowhere else either.
        if (synthHost.isInExclusiveUse())
        {
            buffer.clear();
            return;
        }
    }

    // No hosted synth: the generated MIDI goes to the host's MIDI output and the
    // incoming events are dropped. Copying into the host's buffer (instead of
    // swapping) keeps our own buffer's reserved capacity.
    buffer.clear();
    midiMessages.clear();
    appendMidiInOrder (midiMessages, generatedMidi);
}

// audio thread
void QuaverlyAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();

    if (numSamples <= 0)
        return;

    // Hosts may not send more than they prepared us for, yet some do; every
    // buffer here and in the hosted synth is sized for the prepared length,
    // and so may be the one we are handed.
    if (numSamples > currentBlockSize)
        processInSlices (buffer, midiMessages);
    else
        processSlice (buffer, midiMessages, getPlayHead());
}

// audio thread
juce::Optional<juce::AudioPlayHead::PositionInfo> QuaverlyAudioProcessor::SlicePlayHead::getPosition() const
{
    auto position = host->getPosition();

    if (! position.hasValue() || offset == 0)
        return position;

    const double seconds = offset / sampleRate;

    if (const auto samples = position->getTimeInSamples())
        position->setTimeInSamples (*samples + offset);

    if (const auto time = position->getTimeInSeconds())
        position->setTimeInSeconds (*time + seconds);

    if (position->getIsPlaying())
    {
        if (const auto ppq = position->getPpqPosition())
        {
            const double bpm = position->getBpm().orFallback (120.0);
            position->setPpqPosition (*ppq + seconds * (std::isfinite (bpm) && bpm > 0.0 ? bpm : 120.0) / 60.0);
        }
    }

    return position;
}

// audio thread: the slices read the host's MIDI at their own offsets, and
// their output lands at those offsets in the host's buffer.
void QuaverlyAudioProcessor::processInSlices (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const int numSamples = buffer.getNumSamples();
    oversizedBlockInput.clear();
    appendMidiInOrder (oversizedBlockInput, midiMessages);
    midiMessages.clear();

    auto* hostPlayHead = getPlayHead();
    slicePlayHead.host = hostPlayHead;
    auto nextInput = oversizedBlockInput.cbegin();

    for (int offset = 0; offset < numSamples; offset += currentBlockSize)
    {
        const int length = juce::jmin (currentBlockSize, numSamples - offset);
        const bool lastSlice = offset + length >= numSamples;
        // Only the prepared length of the host's buffer is ours to write: the
        // framework's VST3 wrapper hands a longer block over in a buffer sized
        // for the prepared one. The later slices still run, so the transport,
        // the synth and the MIDI out keep their timing, but their audio goes
        // to a buffer of our own and is dropped.
        juce::AudioBuffer<float> slice = offset == 0
            ? juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), 0, length)
            : juce::AudioBuffer<float> (spareSliceAudio.getArrayOfWritePointers(),
                                        juce::jmin (buffer.getNumChannels(), spareSliceAudio.getNumChannels()), 0, length);

        // The host's events of this slice, at its own offsets (anything the
        // host put outside the block goes with the first or last slice).
        sliceMidi.clear();
        int last = std::numeric_limits<int>::min();

        for (; nextInput != oversizedBlockInput.cend(); ++nextInput)
        {
            const auto m = *nextInput;

            if (m.samplePosition >= offset + length && ! lastSlice)
                break;

            addMidiInOrder (sliceMidi, last, m.samplePosition - offset, m.data, m.numBytes);
        }

        slicePlayHead.offset = offset;
        processSlice (slice, sliceMidi, hostPlayHead != nullptr ? &slicePlayHead : nullptr);
        appendMidiSlice (midiMessages, sliceMidi, 0, length, offset);
    }
}

// audio thread: one block no longer than prepared.
void QuaverlyAudioProcessor::processSlice (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages,
                                           juce::AudioPlayHead* playHead)
{
    const int numSamples = buffer.getNumSamples();

    generatedMidi.clear();

    if (hasPendingVoiceOffs.load (std::memory_order_acquire))
    {
        appendMidiInOrder (generatedMidi, pendingVoiceOffs);
        hasPendingVoiceOffs.store (false, std::memory_order_release);
    }

    if (stopRequested.exchange (false))
    {
        voiceEngine.allNotesOff (generatedMidi);
        voiceEngine.resetPlaybackState();
        routeOutput (buffer, midiMessages, playHead);
        return;
    }

    if (! isOutputOn())
    {
        // Switching the output off ends what sounds, as a host stop does, so no
        // note hangs on the receiving synth; after that everything is silent.
        if (outputWasEnabled)
        {
            outputWasEnabled = false;
            voiceEngine.allNotesOff (generatedMidi);
            voiceEngine.resetPlaybackState();
        }

        // Note-offs are sent even now: this switch's, or those queued by
        // prepareToPlay or releaseResources.
        if (! generatedMidi.isEmpty())
        {
            routeOutput (buffer, midiMessages, playHead);
            return;
        }

        buffer.clear();
        midiMessages.clear();
        return;
    }

    outputWasEnabled = true;

    double ppq = 0.0, bpm = 120.0;
    bool hostPlaying = false;

    if (playHead != nullptr)
    {
        if (const auto position = playHead->getPosition())
        {
            ppq = position->getPpqPosition().orFallback (0.0);
            bpm = position->getBpm().orFallback (120.0);
            hostPlaying = position->getIsPlaying();
        }
    }

    // A broken host value must not turn into NaN positions downstream.
    if (! std::isfinite (ppq)) ppq = 0.0;
    if (! (std::isfinite (bpm) && bpm > 0.0)) bpm = 120.0;

    hostPpq.store (ppq);
    hostBpm.store (bpm);
    hostIsPlaying.store (hostPlaying);
    bool playing = hostPlaying;

    const double loopLength = loopLengthBeats.load();
    double beat = hostToPhraseBeat (ppq);

    // Read once: a toggle from the message thread during this block must not
    // have the playhead advanced from a beat it never started at.
    const bool local = localPlaying.load();

    if (hostPlaying)
    {
        if (local)
        {
            localPlaying.store (false);
            stopRequested.store (true);
        }
    }
    else if (local)
    {
        playing = true;
        beat = playheadBeat.load();
    }

    noteStore.refreshAudioSnapshot();
    const auto& notes = noteStore.getAudioSnapshot();

    const double beatsPerSecond = bpm / 60.0;
    const double blockBeats = numSamples / currentSampleRate * beatsPerSecond;
    const double endBeat = beat + blockBeats;

    if (! hostPlaying && local)
    {
        double next = endBeat;

        if (loopLength > 0.0 && endBeat >= loopLength)
            next = std::fmod (endBeat, loopLength);

        playheadBeat.store (next);
    }

    voiceEngine.renderBlock (generatedMidi, notes, beat, endBeat, numSamples, playing);

    for (int read = previewReadIndex.load (std::memory_order_relaxed);
         read != previewWriteIndex.load (std::memory_order_acquire);)
    {
        generatedMidi.addEvent (previewMidiRing[(size_t) read], 0);
        read = (read + 1) % previewRingSize;
        previewReadIndex.store (read, std::memory_order_release);
    }

    if (recordArmed.load() && playing)
        recordIncoming (midiMessages, numSamples, beat, blockBeats);

    routeOutput (buffer, midiMessages, playHead);

    if (playing && audioScan.audioEnabled.load() && audioScan.sampleCount.load() > 0)
        audioScan.mixIntoOutput (buffer, beat, beatsPerSecond / currentSampleRate);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuaverlyAudioProcessor();
}
