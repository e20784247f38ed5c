// Renders the roll in a few typical states to PNG files: reference pictures
// for readers (kept in docs/screenshots when QUAVERLY_SCREENSHOT_DIR is set).
#include "core/NoteStore.h"
#include "core/ThemeManager.h"
#include "roll/PianoRollEditor.h"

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
    NoteStore store;
    fillScene (store);
    PianoRollEditor roll (&store);
    roll.setSize (1000, 650);
    roll.scrollY = 50.0f;
    roll.zoomX = 4.0f;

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
        roll.activeLane = v.lane;
        roll.lanesVisible = v.lanes;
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
