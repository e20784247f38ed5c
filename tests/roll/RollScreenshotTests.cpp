// Renders the roll in a few typical states to PNG files: reference pictures
// for readers (kept in docs/screenshots when QUAVERLY_SCREENSHOT_DIR is set).
#include "core/NoteStore.h"
#include "core/ThemeManager.h"
#include "roll/PianoRollEditor.h"
#include "scan/AudioScan.h"

#include <cmath>

#include <gtest/gtest.h>

namespace
{
void fillScene (NoteStore& store)
{
    NoteData glide;
    glide.noteNumber = 62;
    glide.startBeat = 1.0;
    glide.lengthBeats = 4.0;
    glide.pitchPoints = { { 0.0, 0.0 }, { 0.35, 5.0, -0.12, 0.0, 0.12, 0.0, false }, { 0.7, 2.0 }, { 1.0, 7.0, -0.1, -1.5, 0.0, 0.0, false } };
    glide.pressurePoints = { { 0.0, 0.2 }, { 0.5, 0.9 }, { 1.0, 0.4 } };
    glide.slidePoints = { { 0.0, 0.0 }, { 1.0, 1.0 } };
    glide.panPoints = { { 0.0, 0.5 }, { 0.5, 0.1 }, { 1.0, 0.9 } };
    store.addNote (glide);

    const int chord[] = { 60, 64, 67 };
    for (int i = 0; i < 3; ++i)
    {
        const int id = store.createNote (chord[i], 6.0, 2.0);
        store.setNoteVelocity (id, 70 + 20 * i);
    }

    NoteData vibrato;
    vibrato.noteNumber = 55;
    vibrato.startBeat = 9.0;
    vibrato.lengthBeats = 3.0;
    for (int i = 0; i <= 8; ++i)
        vibrato.pitchPoints.push_back ({ i / 8.0, (i % 2 == 0 ? 0.0 : 0.6) });
    vibrato.hasCustomColour = true;
    vibrato.colourA = 0xFF38BDF8;
    vibrato.colourB = 0xFF0EA5E9;
    store.addNote (vibrato);

    store.createNote (69, 12.5, 1.0);
    store.createNote (57, 13.0, 0.5);
}

// The scene in a roll of the window's default size, zoomed to its 16 beats.
struct SceneRoll
{
    SceneRoll()
    {
        fillScene (store);
        roll.setSize (1000, 650);
        roll.view.scrollY = 50.0f;
        roll.view.zoomX = 4.0f;
    }

    NoteStore store;
    PianoRollEditor roll { &store };
};

juce::Image render (PianoRollEditor& roll)
{
    juce::Image image (juce::Image::ARGB, roll.getWidth(), roll.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    roll.paintEntireComponent (g, false);
    return image;
}

void save (const juce::Image& image, const juce::String& name)
{
    const auto dir = juce::SystemStats::getEnvironmentVariable ("QUAVERLY_SCREENSHOT_DIR", {});
    const auto file = (dir.isNotEmpty() ? juce::File (dir) : juce::File::getSpecialLocation (juce::File::tempDirectory))
                          .getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}
} // namespace

TEST (RollScreenshots, TypicalViews)
{
    SceneRoll scene;
    auto& roll = scene.roll;

    struct View { const char* name; int tool; int lane; bool lanes; int theme; };
    const View views[] = {
        { "roll-pitch-curves.png", 1, 0, false, 0 },
        { "roll-pressure-lane-velocity.png", 0, 2, true, 0 },
        { "roll-pan-lane-deep-ocean.png", 0, 1, false, 2 },
    };

    roll.refreshNotesFromStore();
    roll.currentNoteId = roll.noteCache[0].id;

    for (const auto& v : views)
    {
        ThemeManager::get().setCurrentIndex (v.theme);
        roll.currentTool = v.tool;
        roll.view.activeLane = v.lane;
        roll.view.lanesVisible = v.lanes;
        const auto image = render (roll);

        // Something was drawn over the background in the grid.
        int differing = 0;
        const auto background = image.getPixelAt (500, 400);
        for (int x = 60; x < 600; x += 3)
            differing += image.getPixelAt (x, 300) != background ? 1 : 0;
        EXPECT_GT (differing, 10) << v.name;

        save (image, v.name);
    }

    ThemeManager::get().setCurrentIndex (0);
}

// The scene over the spectrogram of a "recording" of it: tones with overtones at
// the notes' pitches, analysed as a scan would, painted behind the notes, with
// the SCAN panel.
TEST (RollScreenshots, SpectrogramBehindTheNotes)
{
    SceneRoll scene;
    auto& store = scene.store;
    auto& roll = scene.roll;

    // 16 beats at 120 bpm and 22.05 kHz; each tone sounds over its note's beats.
    constexpr double rate = 22050.0;
    const int length = (int) (8.0 * rate);
    std::vector<float> audio ((size_t) length, 0.0f);

    for (const auto& note : store.getNotesCopy())
    {
        const double hz = 440.0 * std::pow (2.0, (note.noteNumber - 69) / 12.0);
        const int from = (int) (note.startBeat * 0.5 * rate), to = juce::jmin (length, (int) ((note.startBeat + note.lengthBeats) * 0.5 * rate));

        for (int i = from; i < to; ++i)
        {
            // A played note has overtones: the octave and the twelfth show above the note.
            const double phase = juce::MathConstants<double>::twoPi * hz * i / rate;
            audio[(size_t) i] += (float) (0.3 * std::sin (phase) + 0.2 * std::sin (2.0 * phase) + 0.12 * std::sin (3.0 * phase));
        }
    }

    std::vector<ScanFrame> frames;
    ASSERT_TRUE (scan::analyseAll (audio.data(), length, rate, 120.0, 0.0, frames, {}));

    AudioScan scan;
    scan.setFrames (std::move (frames));
    scan.opacity = 0.8f;
    roll.audioScan = &scan;
    ThemeManager::get().setCurrentIndex (0);

    const auto withScan = render (roll);
    roll.audioScan = nullptr;
    const auto without = render (roll);

    // The scan changes a good part of the grid.
    int changed = 0;
    for (int x = 60; x < 900; x += 2)
        for (int y = 30; y < 600; y += 2)
            changed += withScan.getPixelAt (x, y) != without.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, 500);

    save (withScan, "roll-spectrogram.png");
}
