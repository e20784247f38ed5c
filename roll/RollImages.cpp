// Tool icons and cursors, decoded from the PNGs embedded in the module.
#include "PianoRollEditor.h"

#include "BinaryData.h"

namespace
{
constexpr int rollCursorSize = 24;

juce::Image loadEmbeddedImage (const void* pngData, int size)
{
    // Each roll decodes its own few small images: the framework's image cache
    // would keep them past the last window, and its timer would then be
    // deleted on whichever thread the host closes the plug-in on.
    return juce::ImageFileFormat::loadFrom (pngData, (size_t) size);
}

juce::MouseCursor cursorFromImage (const juce::Image& image, int hotspotX, int hotspotY)
{
    // A broken image would give a cursor with no pixels: the arrow is better.
    if (! image.isValid())
        return juce::MouseCursor::NormalCursor;

    const auto scaled = image.rescaled (rollCursorSize, rollCursorSize, juce::Graphics::highResamplingQuality);

    // The hotspot must lie inside the image or the platform rejects the cursor.
    return juce::MouseCursor (scaled,
                              juce::jlimit (0, rollCursorSize - 1, hotspotX),
                              juce::jlimit (0, rollCursorSize - 1, hotspotY),
                              1.0f);
}

// Hotspots are in the 24 x 24 pixels of the rescaled image.
juce::MouseCursor makeRollCursor (const void* pngData, int size, int hotspotX, int hotspotY)
{
    return cursorFromImage (loadEmbeddedImage (pngData, size), hotspotX, hotspotY);
}

juce::MouseCursor makeHandCursor()
{
    const auto image = loadEmbeddedImage (BinaryData::hand_png, BinaryData::hand_pngSize);

    // The fingertip sits at (9, 2.25) / 64 of the drawing, whatever its size.
    const int hotspotX = image.getWidth() > 0 ? juce::roundToInt (576.0 / image.getWidth()) : 6;
    const int hotspotY = image.getHeight() > 0 ? juce::roundToInt (144.0 / image.getHeight()) : 2;
    return cursorFromImage (image, hotspotX, hotspotY);
}
} // namespace

void PianoRollEditor::loadImagesAndCursors()
{
    images.pencilIcon = loadEmbeddedImage (BinaryData::pencil_png, BinaryData::pencil_pngSize);
    images.pointIcon  = loadEmbeddedImage (BinaryData::point_png, BinaryData::point_pngSize);
    images.selectIcon = loadEmbeddedImage (BinaryData::select_png, BinaryData::select_pngSize);
    images.razorIcon  = loadEmbeddedImage (BinaryData::razor_png, BinaryData::razor_pngSize);
    images.loopIcon   = loadEmbeddedImage (BinaryData::loop_png, BinaryData::loop_pngSize);

    images.pencilCursor = makeRollCursor (BinaryData::pencil_png, BinaryData::pencil_pngSize, 3, 3);
    images.pointCursor  = makeRollCursor (BinaryData::point_png, BinaryData::point_pngSize, 4, 4);
    images.selectCursor = makeRollCursor (BinaryData::select_cursor_png, BinaryData::select_cursor_pngSize, 3, 0);
    images.razorCursor  = makeRollCursor (BinaryData::razor_png, BinaryData::razor_pngSize, 2, 4);
    images.eraseCursor  = makeRollCursor (BinaryData::erase_cursor_png, BinaryData::erase_cursor_pngSize, 9, 2);
    images.handCursor   = makeHandCursor();
}
