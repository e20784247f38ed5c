/*
 * Renders the stored notes offline through the hosted synth into a WAV file, and shows the result
 * in a panel that the file is dragged from. renderProcessorAudio stops playback, holds the live
 * output off and takes the host for exclusive use. It then builds settings from the host tempo and
 * the loop length, deletes any earlier file and calls renderToWavFile. Afterwards it prepares the
 * host again at the live rate and block size before handing it back. renderToWavFile sends the
 * voice engine's MIDI through the synth block by block and writes each block, with
 * computeRenderLength fixing the sample count and the cap. copyRenderedAudio copies the result to
 * a chosen file, and AudioExportResultComp starts an external drag of it.
 */
#include "OfflineRender.h"

#include "core/AppFolders.h"
#include "core/MpeVoiceEngine.h"
#include "plugin/PluginProcessor.h"
#include "host/SynthHost.h"
#include "files/NoteFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

// Turns the beat span plus the tail into a sample count; for example, 16 beats at 120 bpm with no
// tail is 8 s, which is 384000 samples at 48000 Hz. A negative or non-finite span or tail counts
// as zero.
RenderLength computeRenderLength (const RenderSettings& s)
{
    RenderLength result;

    // The negated comparisons also reject NaN, so a bad rate or tempo returns the result untouched
    // rather than a garbage count.
    if (! (s.sampleRate > 0.0) || ! (s.bpm > 0.0) || ! std::isfinite (s.sampleRate) || ! std::isfinite (s.bpm))
        return result;

    const double beats = std::isfinite (s.endBeat - s.startBeat) ? juce::jmax (0.0, s.endBeat - s.startBeat) : 0.0;
    const double tail = std::isfinite (s.tailSeconds) ? juce::jmax (0.0, s.tailSeconds) : 0.0;
    const double seconds = beats * 60.0 / s.bpm + tail;

    // Past the cap the tail is not added on top: the count is just maxRenderSeconds times the
    // sample rate.
    if (seconds > maxRenderSeconds)
    {
        result.capped = true;
        result.totalSamples = (juce::int64) (maxRenderSeconds * s.sampleRate);
        return result;
    }

    result.totalSamples = (juce::int64) (seconds * s.sampleRate);
    return result;
}

bool renderToWavFile (const juce::File& file, SynthHost& host, const NoteList& notes, const RenderSettings& settings)
{
    if (host.getPlugin() == nullptr || settings.blockSize <= 0)
        return false;

    // A caller that already holds exclusive use, as renderProcessorAudio does, is not asked again,
    // and only a hold taken here is released below.
    const bool tookHost = ! host.isInExclusiveUse();

    if (tookHost && ! host.beginExclusiveUse())
        return false;

    const auto length = computeRenderLength (settings);
    // The synth is prepared for the render's own rate and block size; the caller is the one that
    // prepares it for live use again.
    host.prepare (settings.sampleRate, settings.blockSize);

    MpeVoiceEngine engine;
    const PlaybackNotes playback (notes);
    bool written = false;

    if (auto stream = std::make_unique<juce::FileOutputStream> (file, 32768); stream->openedOk())
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), settings.sampleRate, 2, settings.bitDepth, {}, 0));

        if (writer != nullptr)
        {
            stream.release(); // the writer owns it now

            juce::AudioBuffer<float> audio (2, settings.blockSize);
            juce::MidiBuffer midi;
            // At 120 bpm and 48000 Hz each sample is 2/48000 beats, so a 512-sample block spans
            // about 0.021 beats.
            const double beatsPerSample = settings.bpm / 60.0 / settings.sampleRate;
            double blockStart = settings.startBeat;
            written = true;

            for (juce::int64 done = 0; done < length.totalSamples;)
            {
                // The last block is cut to what remains: 1200 samples in 512-sample blocks go out
                // as 512, 512 and 176.
                const int n = (int) juce::jmin ((juce::int64) settings.blockSize, length.totalSamples - done);
                const double blockEnd = blockStart + n * beatsPerSample;
                audio.clear();
                midi.clear();
                // The final flag becomes false once blocks start at or after endBeat, so blocks in
                // the tail past the loop get a false flag.
                engine.renderBlock (midi, playback, blockStart, blockEnd, n, blockStart < settings.endBeat);

                // Wraps the first n samples of the same channels, so a short last block is
                // processed and written at its own length without a new allocation.
                juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, n);
                host.processExclusive (block, midi);

                // A failed write stops the loop and makes the render report failure, although the
                // part already written stays on disk.
                if (! writer->writeFromAudioSampleBuffer (block, 0, n))
                {
                    written = false;
                    break;
                }

                done += n;
                blockStart = blockEnd;
            }

            // Whatever still sounds ends before the synth goes back to live use.
            midi.clear();
            engine.allNotesOff (midi);
            audio.clear();
            host.processExclusive (audio, midi);

            writer.reset(); // completes the header
        }
    }

    if (tookHost)
        host.endExclusiveUse();

    return written;
}

juce::String formatRenderSize (juce::int64 bytes)
{
    // Bytes are shown in mebibytes with one decimal: 5242880 bytes becomes "5.0 MB"; negative
    // sizes show as 0.
    return juce::String ((double) juce::jmax ((juce::int64) 0, bytes) / 1048576.0, 1) + " MB";
}

juce::String formatRenderDuration (double seconds)
{
    return juce::String (seconds, 1) + "s";
}

juce::File getRenderFile()
{
    // An empty File here makes renderProcessorAudio skip the render and report failure.
    const auto folder = AppFolders::getPrivateTempFolder();

    if (folder == juce::File())
        return {};

    return folder.getChildFile ("Quaverly_AudioExport").getChildFile ("Quaverly_render.wav");
}

AudioExportOutcome renderProcessorAudio (QuaverlyAudioProcessor& processor, double loopLengthBeats, const juce::File& file)
{
    AudioExportOutcome outcome;
    outcome.file = file;
    auto& host = processor.synthHost;

    processor.stopPlayback();
    // Off for the render's length, without touching the user's switch: a save
    // meanwhile (a host may save on any thread) writes the user's.
    const bool wasHeld = processor.outputHeldOff.exchange (true);

    // Handed over for real: the audio thread's blocks (the stop request's
    // among them) leave the synth alone until it is given back.
    if (host.beginExclusiveUse())
    {
        RenderSettings settings;
        const double hostBpm = processor.hostBpm.load();
        // Without a usable host tempo the render runs at 120 bpm.
        settings.bpm = hostBpm > 0.0 && std::isfinite (hostBpm) ? hostBpm : 120.0;
        settings.endBeat = std::isfinite (loopLengthBeats) ? loopLengthBeats : 16.0;
        const auto notes = processor.noteStore.getNotesCopy();
        const auto length = computeRenderLength (settings);

        const auto folder = file.getParentDirectory();
        bool rendered = false;

        // The render runs only when the folder exists or can be created.
        if (file != juce::File() && (folder.isDirectory() || folder.createDirectory().wasOk()))
        {
            file.deleteFile();
            // Checking that the file is gone means an old render that could not be deleted is
            // never reported as the new one.
            rendered = ! file.exists() && renderToWavFile (file, host, notes, settings);
        }

        // This must come before endExclusiveUse, so that the audio thread gets back a synth
        // prepared for its own rate and block size.
        host.prepare (processor.currentSampleRate, processor.currentBlockSize);
        host.endExclusiveUse();

        outcome.ok = rendered && file.existsAsFile();
        outcome.capped = length.capped;
        outcome.sizeText = formatRenderSize (file.getSize());
        // The duration counts from beat 0: a 16-beat loop at 120 bpm gives 8 s plus the tail,
        // shown as for example "8.0s".
        outcome.durationText = formatRenderDuration (length.capped ? maxRenderSeconds
                                                                   : settings.endBeat / (settings.bpm / 60.0) + settings.tailSeconds);
    }

    processor.outputHeldOff.store (wasHeld);
    return outcome;
}

juce::File copyRenderedAudio (const juce::File& rendered, const juce::File& chosen)
{
    if (chosen == juce::File())
        return {};

    // Any other extension is replaced, so "take.aif" is saved as "take.wav".
    auto target = fileHasExtension (chosen, { ".wav" }) ? chosen : chosen.withFileExtension ("wav");

    // Choosing the rendered file itself skips the delete, which would otherwise destroy the only
    // copy.
    if (target != rendered)
    {
        target.deleteFile();
        rendered.copyFileTo (target);
    }

    return target;
}

//==============================================================================
AudioExportResultComp::AudioExportResultComp (const juce::File& fileToUse, const juce::String& duration, const juce::String& size)
    : file (fileToUse), durationText (duration), sizeText (size)
{
    setSize (defaultWidth, defaultHeight);
    // The default drag hands the file's full path to the platform's external drag-and-drop,
    // without moving the file.
    startDrag = [] (const juce::File& f)
    {
        juce::DragAndDropContainer::performExternalDragDropOfFiles ({ f.getFullPathName() }, false);
    };
}

juce::String AudioExportResultComp::getInfoLine() const
{
    return durationText + "  |  " + sizeText + "  |  24-bit 44.1kHz WAV";
}

void AudioExportResultComp::paint (juce::Graphics& g)
{
    const int W = getWidth();
    const float w = (float) W;
    const auto font = [] (float height, bool bold)
    {
        return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, bold ? juce::Font::bold : juce::Font::plain);
    };

    g.setColour (juce::Colour (0xff111827));
    g.fillRect (0, 0, W, 32);
    g.setColour (juce::Colour (0x2622c55e));
    g.fillEllipse (10.0f, 6.0f, 20.0f, 20.0f);
    g.setColour (juce::Colour (0xff22c55e));
    g.setFont (font (11.0f, true));
    g.drawText ("OK", juce::Rectangle<int> (10, 6, 20, 20), juce::Justification::centred, true);
    g.setColour (juce::Colour (0xffe2e8f0));
    g.setFont (font (12.0f, true));
    g.drawText ("Audio Rendered", juce::Rectangle<int> (36, 4, W - 40, 14), juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (0xff64748b));
    g.setFont (font (10.5f, false));
    g.drawText (getInfoLine(), juce::Rectangle<int> (36, 18, W - 40, 12), juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (0xff1e293b));
    g.fillRect (0, 32, W, 1);

    if (hovering)
    {
        g.setColour (juce::Colour (0xff22c55e).withAlpha (0.08f));
        // The hover glow is drawn 2 pixels beyond the drop box drawn next, giving a soft green
        // rim.
        g.fillRoundedRectangle (12.0f, 38.0f, w - 24.0f, 92.0f, 8.0f);
    }

    g.setColour (juce::Colour (hovering ? 0xff0c2018 : 0xff0d1520));
    g.fillRoundedRectangle (14.0f, 40.0f, w - 28.0f, 88.0f, 7.0f);
    g.setColour (juce::Colour (hovering ? 0xff22c55e : 0xff2d4a6a));
    g.drawRoundedRectangle (14.5f, 40.5f, w - 29.0f, 87.0f, 7.0f, hovering ? 1.5f : 1.0f);

    const float cx = w / 2.0f;
    juce::Path arrow;
    arrow.addTriangle (cx, 56.0f, cx - 10.0f, 68.0f, cx + 10.0f, 68.0f);
    arrow.addRectangle (cx - 3.0f, 67.0f, 6.0f, 8.0f);
    g.setColour (juce::Colour (hovering ? 0xff22c55e : 0xff38bdf8));
    g.fillPath (arrow);

    g.setColour (juce::Colour (hovering ? 0xff22c55e : 0xffe2e8f0));
    g.setFont (font (13.0f, true));
    g.drawText ("Drag to DAW", juce::Rectangle<int> (0, 78, W, 18), juce::Justification::centred, true);
    g.setColour (juce::Colour (0xff475569));
    g.setFont (font (10.0f, false));
    g.drawText ("Drop into your DAW's arrangement or sample browser", juce::Rectangle<int> (22, 100, W - 44, 14),
                juce::Justification::centred, true);
    g.setColour (juce::Colour (0xff334155));
    g.setFont (font (9.5f, false));
    g.drawText ("or Save As a file using the button below", juce::Rectangle<int> (0, 136, W, 14), juce::Justification::centred, true);
}

void AudioExportResultComp::updateHover (juce::Point<int> position)
{
    const bool inside = getDragArea().contains (position);

    if (inside != hovering)
    {
        hovering = inside;
        repaint();
    }
}

void AudioExportResultComp::mouseMove (const juce::MouseEvent& e)
{
    updateHover (e.getPosition());
}

void AudioExportResultComp::mouseEnter (const juce::MouseEvent& e)
{
    updateHover (e.getPosition());
}

void AudioExportResultComp::mouseExit (const juce::MouseEvent&)
{
    if (hovering)
    {
        hovering = false;
        repaint();
    }
}

void AudioExportResultComp::mouseDrag (const juce::MouseEvent& e)
{
    // One external drag per press: the flag is cleared only in mouseUp.
    if (dragging)
        return;

    // More than 4 pixels of movement is needed, so a click in the box does not start a drag, and
    // nothing is dragged once the file is gone.
    if (getDragArea().contains (e.getPosition()) && e.getDistanceFromDragStart() > 4)
    {
        dragging = true;

        if (file.exists() && startDrag)
            startDrag (file);
    }
}

void AudioExportResultComp::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}
