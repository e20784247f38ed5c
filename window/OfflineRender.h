#pragma once

// Renders the phrase offline through the hosted synth into a WAV file, and the
// small window that hands the result to the host by drag or saves a copy.
#include "core/NoteData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class SynthHost;
class QuaverlyAudioProcessor;

struct RenderSettings
{
    double sampleRate = 44100.0;
    int blockSize = 512;
    double bpm = 120.0;
    double startBeat = 0.0;
    double endBeat = 16.0;
    double tailSeconds = 2.0;
    int bitDepth = 24;
};

// A loop stretched by a far-away note must not fill the disk: renders stop
// after this much audio.
constexpr double maxRenderSeconds = 30.0 * 60.0;

struct RenderLength
{
    juce::int64 totalSamples = 0;
    bool capped = false;
};

// The phrase from startBeat to endBeat plus the tail, in samples, capped.
RenderLength computeRenderLength (const RenderSettings& settings);

// Writes the render into file (which should not exist yet). Runs the synth
// host under exclusive use, taking it when the caller has not. False when no
// synth is loaded or the file cannot be written.
bool renderToWavFile (const juce::File& file, SynthHost& host, const NoteList& notes, const RenderSettings& settings);

// "3.6 MB" and "10.0s".
juce::String formatRenderSize (juce::int64 bytes);
juce::String formatRenderDuration (double seconds);

// Quaverly_render.wav in a Quaverly_AudioExport folder of the user's private
// temporary folder; an empty File when there is no private folder.
juce::File getRenderFile();

struct AudioExportOutcome
{
    bool ok = false;
    bool capped = false;
    juce::File file;
    juce::String durationText, sizeText;
};

// The export without its window: stops local playback, switches the output
// off, takes the synth host from the audio thread, renders the notes from
// beat 0 to loopLengthBeats at the host's tempo into file, then prepares the
// synth host again at the host's last rate and block size and gives the audio
// thread the synth and the output switch back. Message thread.
AudioExportOutcome renderProcessorAudio (QuaverlyAudioProcessor& processor, double loopLengthBeats, const juce::File& file);

// Copies the render to the chosen place, with the ".wav" extension forced;
// nothing for an empty choice or the render itself. Returns the target used.
juce::File copyRenderedAudio (const juce::File& rendered, const juce::File& chosen);

//==============================================================================
// The content of the export's result window: a drag area that hands the file
// to the host, and the render's length, size and format.
class AudioExportResultComp : public juce::Component
{
public:
    static constexpr int defaultWidth = 380;
    static constexpr int defaultHeight = 170;

    AudioExportResultComp (const juce::File& file, const juce::String& durationText, const juce::String& sizeText);

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    juce::Rectangle<int> getDragArea() const { return { 12, 38, getWidth() - 24, 70 }; }
    juce::String getInfoLine() const;

    // Starts the external drag of the file; replaceable so tests can watch it.
    std::function<void (const juce::File&)> startDrag;

    const juce::File file;
    const juce::String durationText, sizeText;
    bool hovering = false;
    bool dragging = false;

private:
    void updateHover (juce::Point<int> position);
};
