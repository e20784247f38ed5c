// What the roll draws over or under the notes besides the grid, the notes and
// the settings panels: the scan's spectrogram, the image overlay, the
// analysing box and SCAN panel, the status message, the hold ring, the help
// overlay and the drop highlight; and the presses of the scan's controls.
#include "PianoRollEditor.h"

#include "OverlayStyle.h"
#include "core/ThemeManager.h"
#include "scan/AudioScan.h"
#include "ui/Fonts.h"

#include <algorithm>
#include <cmath>

namespace
{
// Looks up a colour of the current theme by index.
juce::Colour themeColour (int index)
{
    return juce::Colour (ThemeManager::get().colour (index));
}

// Casts each value to int, truncating toward zero; used where drawing calls take integer
// rectangles.
juce::Rectangle<int> truncRect (float x, float y, float w, float h)
{
    return { (int) x, (int) y, (int) w, (int) h };
}

// The spectrogram's colour for a cell of strength F (0..1): grey turning
// pale red, then the hues from red to purple, then purple back to red.
juce::Colour spectrogramColour (float f, float opacity)
{
    float h, s, v;

    if (f < 0.33f)
    {
        const float t = f / 0.33f;
        h = 0.0f; s = 0.5f * t; v = 0.6f + 0.4f * t;
    }
    else if (f < 0.66f)
    {
        // The pieces meet at 0.33 and 0.66, so the scale has no jumps. Example: f = 0.5 gives a ≈
        // 0.515, hue ≈ 0.41, saturation ≈ 0.76 and value ≈ 0.74.
        const float a = (f - 0.33f) / 0.33f;
        h = 0.8f * a; s = 0.5f + 0.5f * a; v = 1.0f - 0.5f * a;
    }
    else
    {
        const float a = (f - 0.66f) / 0.34f;
        h = 0.8f + 0.2f * a; s = 1.0f; v = 0.5f + 0.5f * a;
    }

    // Alpha is opacity times strength, so weak cells fade as well as pale and f = 0 is fully
    // transparent.
    return juce::Colour::fromHSV (h, s, v, juce::jlimit (0.0f, 1.0f, opacity * f));
}

// A slider row of the SCAN panel: its percentage as the value.
void paintScanSlider (juce::Graphics& g, float sx, float y, float sw, const char* label, float value, juce::Colour colour)
{
    // The label shows the truncated percentage, so 0.857 reads 85%.
    overlaystyle::paintSliderRow (g, sx, y, sw, label, juce::String ((int) (value * 100.0f)) + "%", value, colour, y + 14.0f);
}

// One line of the status message: a shadow, then the text.
void paintStatusLine (juce::Graphics& g, const juce::String& text, const juce::Font& font, float cx, float top, float alpha)
{
    g.setFont (font);
    const int h = (int) font.getHeight();
    // The shadow sits 2 px right of and below the text, both in a 520-px box centred on cx.
    g.setColour (juce::Colours::black.withAlpha (0.7f * alpha));
    g.drawText (text, juce::Rectangle<int> ((int) (cx - 258.0f), (int) (top + 2.0f), 520, h), juce::Justification::centred, true);
    g.setColour (juce::Colours::white.withAlpha (alpha));
    g.drawText (text, juce::Rectangle<int> ((int) (cx - 260.0f), (int) top, 520, h), juce::Justification::centred, true);
}

//==============================================================================
// The help overlay's pages: per page two columns of sections.
struct HelpRow
{
    const char* key;
    const char* description;
};

struct HelpSection
{
    const char* heading;
    std::vector<HelpRow> rows;
};

using HelpColumn = std::vector<HelpSection>;

#define PM "\xc2\xb1" // the plus-minus sign, in UTF-8

// Returns one column of one help page from a table built on the first call. Page and column are
// clamped, so a helpTab outside 0..3 still shows a page instead of reading past the table.
const HelpColumn& helpColumn (int page, int column)
{
    static const HelpColumn columns[4][2] = {
        { // Drawing
          { { "Pencil Tool  (B/M)", { { "LClick", "Draw new note" }, { "DblClick note", "Add pitch point (MPE)" },
                                      { "LClick+Drag", "Create note + set length" }, { "Drag note body", "Move note" },
                                      { "Drag left edge", "Trim note start" }, { "Drag handle ?", "Extend note right" },
                                      { "Shift+Drag", "Duplicate note(s)" }, { "Drag segment", "Lift & move between pts" },
                                      { "Hold on note", "Select whole note to move" } } },
            { "Erasing", { { "RClick+Drag", "Erase notes" }, { "DblRClick+Drag", "Ghost / unghost paint" },
                           { "RClick note", "Note context menu" } } } },
          { { "Point Tool  (P)", { { "LClick note", "Add pitch point" }, { "DblClick pt", "Delete pitch point" },
                                   { "Drag point", "Move point" }, { "Click pt (bez.)", "Reset to linear" },
                                   { "Ctrl+drag", "Free vertical (pitch)" }, { "Alt+drag", "Free horizontal (time)" },
                                   { "Mid-click pt", "Toggle bezier handles" }, { "RClick point", "Delete point" },
                                   { "Shift+Up/Dn", "Move pts " PM "1 semitone" }, { "Ctrl+Up/Dn", "Move pts " PM "12 (octave)" } } },
            { "Note Snapping", { { "Zoomed out", "Snaps to bar (4 beats)" }, { "Medium zoom", "Snaps to beat" },
                                 { "Zoomed in", "Snaps to 16th note" }, { "Alt held", "Bypass snap (free)" } } } } },
        { // Editing
          { { "Selection  (H or E)", { { "LClick+Drag", "Box-select notes" }, { "LClick note", "Select single note" },
                                       { "Shift+LClick", "Add / remove from sel." }, { "Ctrl+A", "Select all notes" },
                                       { "Drag header", "Time-range select" }, { "DblClick header", "Clear time selection" } } },
            { "Moving Notes", { { "Drag selected", "Move all selected notes" }, { "Shift+Up/Dn", "Transpose " PM "1 semitone" },
                                { "Ctrl+Up/Dn", "Transpose " PM "12 (octave)" } } },
            { "Razor Tool  (R or C)", { { "LClick note", "Split note at position" } } } },
          { { "Copy / Paste", { { "Ctrl+C", "Copy selected notes" }, { "Ctrl+V", "Paste at playhead" },
                                { "Ctrl+D", "Paste + advance playhead" }, { "Ctrl+B", "Duplicate at end (FL-style)" } } },
            { "Undo / Delete", { { "Ctrl+Z", "Undo" }, { "Ctrl+Y", "Redo" }, { "Delete", "Delete selected" },
                                 { "J", "Join selected notes" } } },
            { "Ghost Notes", { { "RClick > Ghost", "Toggle ghost on selected" }, { "DblRClick+Drag", "Paint ghost / unghost" } } },
            { "MIDI Clips  (J = Join)", { { "Drag 1st point", "Extend / shrink from left" },
                                          { "Drag last point", "Extend / shrink from right" },
                                          { "Loop flag drag", "Set loop end marker" } } } } },
        { // Expression
          { { "MPE Expression Lanes", { { "Alt+1", "Pitch lane (bend)" }, { "Alt+2", "Pressure lane (aftertouch)" },
                                        { "Alt+3", "Slide lane (CC74 / timbre)" } } },
            { "Drawing Expression", { { "LClick+Drag", "Add / paint expression pt" }, { "Drag point", "Move value + time" },
                                      { "Alt+Drag", "Free time (bypass snap)" }, { "RClick+Drag", "Erase expression points" },
                                      { "RClick point", "Delete single point" } } },
            { "Pitch Curves", { { "DblClick note", "Add pitch point" }, { "Mid-click pt", "Toggle bezier handles" },
                                { "Bend range", PM "48 semitones" } } } },
          { { "Synth Setup", { { "Required", "MPE-capable synth" }, { "Bend range", "Set to 48 semitones" },
                               { "MPE mode", "Must be enabled in synth" } } },
            { "Serum 2", { { "MPE", "On by default ?" } } },
            { "Serum v1", { { "Step 1", "Menu > MPE Enabled" }, { "Step 2", "Global > BEND > 48" } } },
            { "Vital", { { "Setting", "Top bar > Pitch Bend > 48" } } },
            { "Surge XT", { { "Setting", "Menu > MPE > Bend > 48" } } },
            { "All Other Synths", { { "Find", "\"Pitch Bend Range\" or \"PB\"" }, { "Set to", "48 semitones" } } },
            { "Why 48?", { { "Default +-2", "Pitch curves sound tiny" }, { "+-48 semitones", "4 octaves full expression" } } } } },
        { // Shortcuts
          { { "Tools", { { "B / M", "Pencil (Draw) tool" }, { "P", "Point tool" }, { "H / E", "Highlight (select)" },
                         { "R / C", "Razor (cut/slice)" }, { "F", "Cycle follow mode" }, { "?", "Toggle this help" } } },
            { "Playback", { { "Space", "Play / Stop" }, { "Click header", "Move playhead" } } },
            { "View", { { "Scroll", "Pan horizontally" }, { "Ctrl+Scroll", "Zoom horizontal" },
                        { "Alt+Scroll", "Zoom vertical" }, { "Mid-Click+Drag", "Pan view" } } },
            { "Expression Lanes", { { "Alt+1", "Pitch lane" }, { "Alt+2", "Pressure lane" }, { "Alt+3", "Slide lane" } } } },
          { { "Editing", { { "Ctrl+Z", "Undo" }, { "Ctrl+Y", "Redo" }, { "Ctrl+A", "Select all" }, { "Ctrl+C", "Copy" },
                           { "Ctrl+V", "Paste at playhead" }, { "Ctrl+D", "Paste + advance" },
                           { "Ctrl+B", "Duplicate (FL-style)" }, { "Delete", "Delete selected" }, { "J", "Join notes" } } },
            { "Transpose", { { "Shift+Up/Dn", PM "1 semitone" }, { "Ctrl+Up/Dn", PM "12 semitones (octave)" } } },
            { "Follow Modes", { { "PLAY", "View follows playhead" }, { "NOTE", "RClick > Follow Note" } } } } },
    };

    return columns[juce::jlimit (0, 3, page)][juce::jlimit (0, 1, column)];
}

#undef PM
} // namespace

//==============================================================================
void PianoRollEditor::paintSpectrogram (juce::Graphics& g)
{
    // Paints the scan's frames as coloured cells behind the notes, one cell per pitch row per
    // frame, clipped to the grid.
    if (audioScan == nullptr)
        return;

    // The frames are shared, not copied: the lock is held only to take the pointer.
    const auto shared = audioScan->getFrames();

    if (shared == nullptr || shared->empty())
        return;

    const auto& frames = *shared;
    const auto area = getGridArea();
    const float rowH = getRowHeight();
    // The threshold in dB maps linearly onto 0..1: -60 dB is 0 and 0 dB is 1, so -30 dB gives 0.5.
    const float threshold = juce::jlimit (0.0f, 1.0f, juce::jmap (audioScan->thresholdDb, -60.0f, 0.0f, 0.0f, 1.0f));
    const float opacity = audioScan->opacity;
    const float gain = audioScan->brightness;

    // Only the pitches on screen plus one row past each edge are drawn; the swap keeps lo below hi
    // whichever way yToPitch runs.
    int lo = juce::jlimit (0, 127, yToPitch (area.getBottom()) - 1);
    int hi = juce::jlimit (0, 127, yToPitch (area.getY()) + 1);

    if (lo > hi)
        std::swap (lo, hi);

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (truncRect (area.getX(), area.getY(), area.getWidth(), area.getHeight()));

    // Frames lie in beat order: start one frame before the first at the left edge.
    const double leftBeat = xToBeat (area.getX());
    auto first = std::lower_bound (frames.begin(), frames.end(), leftBeat,
                                   [] (const ScanFrame& f, double beat) { return f.beat < beat; });
    // Stepping back one frame keeps the frame that starts left of the edge but reaches into the
    // view.
    size_t i = (size_t) std::distance (frames.begin(), first);
    i = i > 0 ? i - 1 : 0;

    const float halfH = rowH / 2.0f;

    for (; i < frames.size(); ++i)
    {
        const auto& frame = frames[i];
        const float x = beatToX (frame.beat);
        // A frame reaches to the next frame's x, at least 1.5 px wide; the last frame has no
        // successor and gets half a row height, at least 2 px.
        const float fw = i + 1 < frames.size() ? juce::jmax (beatToX (frames[i + 1].beat) - x, 1.5f)
                                               : juce::jmax (halfH, 2.0f);

        // Frames ending left of the grid are skipped and the loop stops at the first frame past
        // its right edge, which relies on the beat order.
        if (x + fw < area.getX())
            continue;

        if (x > area.getRight())
            break;

        for (int p = lo; p <= hi; ++p)
        {
            const float v = frame.level[p];

            // A cell is skipped when its raw level or its squared level times gain is under the
            // threshold. Example: threshold 0.5, level 0.8 and gain 0.5 give 0.32, so the cell is
            // not drawn. frame.level needs an entry for each pitch 0..127.
            if (v < threshold || juce::jlimit (0.0f, 1.0f, v * v * gain) < threshold)
                continue;

            const float y = pitchToY (p);
            const float up = p < 127 ? frame.level[p + 1] : v;
            const float down = p > 0 ? frame.level[p - 1] : v;
            // Each cell is drawn as two half-rows: the first, at the row's y, blends 10% of row
            // p+1 into the level, the second, half a row lower, blends 10% of row p-1. At pitch
            // 127 and 0 the missing neighbour is replaced by the cell's own level.
            const float halves[2] = { 0.9f * v + 0.1f * up, 0.9f * v + 0.1f * down };

            for (int half = 0; half < 2; ++half)
            {
                // Each half is squared and tested against the threshold again; its colour uses
                // that square times gain, clamped to 0..1.
                const float e = halves[half] * halves[half];

                if (e < threshold)
                    continue;

                g.setColour (spectrogramColour (juce::jlimit (0.0f, 1.0f, e * gain), opacity));
                g.fillRect (x, y + (float) half * halfH, fw, halfH);
            }
        }
    }
}

// Places the overlay image: its left edge at beat imageOverlay.x, its top at the row of pitch
// imageOverlay.y, and its size scaled by the current zoom relative to the reference zoom refZoomX
// and refZoomY.
juce::Rectangle<float> PianoRollEditor::getOverlayImageBounds()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float gridW = w - 40.0f, gridH = h - 20.0f;

    // Without a size yet, the starting size is the image's pixel size times its scale factors.
    if (imageOverlay.lastSize.x <= 0.0f || imageOverlay.lastSize.y <= 0.0f)
    {
        const juce::Point<float> natural ((float) imageOverlay.image.getWidth() * imageOverlay.scaleW, (float) imageOverlay.image.getHeight() * imageOverlay.scaleH);

        if (imageOverlay.lastSize != natural)
            imageOverlay.lastSize = natural;
    }

    // Only a layout with room for the grid gives a size; a squeezed roll keeps the last one.
    if (gridW >= 1.0f && gridH >= 1.0f && imageOverlay.refZoomX > 0.0f && imageOverlay.refZoomY > 0.0f)
    {
        // refPpb and refRowH are the pixels per beat and row height this grid would have at the
        // reference zoom; the current ones over them scale the image. Example: a 400-px image at
        // scale 1, placed at 50 px per beat and now shown at 100, becomes 800 px wide.
        const float refPpb = gridW / ((float) juce::jmax (1, view.totalBeats) / imageOverlay.refZoomX);
        const float refRowH = gridH / (128.0f / imageOverlay.refZoomY);
        const float width = (float) imageOverlay.image.getWidth() * imageOverlay.scaleW * getPixelsPerBeat() / refPpb;
        const float height = (float) imageOverlay.image.getHeight() * imageOverlay.scaleH * getRowHeight() / refRowH;

        // Written only when it changes: bands of the roll read it at once.
        if (std::isfinite (width) && std::isfinite (height) && width > 0.0f && height > 0.0f
            && imageOverlay.lastSize != juce::Point<float> (width, height))
            imageOverlay.lastSize = { width, height };
    }

    const float x = beatToX (imageOverlay.x);
    // imageOverlay.y is truncated to a whole pitch, so the image's top lines up with a row.
    const float y = pitchToY ((int) imageOverlay.y);
    // Each edge and size is truncated to whole pixels.
    return { std::trunc (x), std::trunc (y), std::trunc (imageOverlay.lastSize.x), std::trunc (imageOverlay.lastSize.y) };
}

void PianoRollEditor::paintImageOverlay (juce::Graphics& g)
{
    if (! imageOverlay.hasImage || ! imageOverlay.image.isValid())
        return;

    const auto bounds = getOverlayImageBounds();
    const auto area = getGridArea();

    // A position that is not finite, or an empty size, draws nothing.
    if (! (std::isfinite (bounds.getX()) && std::isfinite (bounds.getY())) || bounds.isEmpty())
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area.getSmallestIntegerContainer());
    g.setOpacity (juce::jlimit (0.0f, 1.0f, imageOverlay.opacity));
    g.drawImage (imageOverlay.image, bounds);
    g.setOpacity (1.0f);
}

//==============================================================================
void PianoRollEditor::paintAnalysingBox (juce::Graphics& g)
{
    // Drawn only while a scan is analysing; progress is read once and clamped to 0..1.
    if (audioScan == nullptr || ! audioScan->analysing.load())
        return;

    const auto area = getGridArea();
    const float cx = area.getCentreX() - 110.0f, cy = area.getCentreY() - 14.0f;
    const float progress = juce::jlimit (0.0f, 1.0f, audioScan->progress.load());

    overlaystyle::paintBox (g, { cx - 10.0f, cy - 8.0f, 240.0f, 44.0f }, juce::Colour (0xEE0A1520u), 8.0f);

    g.setFont (getInterBoldFont (10.0f));
    g.setColour (juce::Colour (0xFF7DD3FCu));
    g.drawText ("Analyzing... " + juce::String ((int) (progress * 100.0f)) + "%",
                truncRect (cx - 10.0f, cy - 8.0f, 240.0f, 16.0f), juce::Justification::centred, true);

    g.setColour (juce::Colour (0x33FFFFFFu));
    g.fillRoundedRectangle (cx, cy + 2.0f, 220.0f, 24.0f, 4.0f);

    // The filled bar shows once it is wider than 2 px, about 1% progress. A strip over the top
    // half of its left half pulses with a sine of the millisecond counter, its alpha swinging
    // between 0 and 0.3 with a period of about 1.6 s.
    if (220.0f * progress > 2.0f)
    {
        g.setColour (juce::Colour (0xFF22D3EEu));
        g.fillRoundedRectangle (cx, cy + 2.0f, 220.0f * progress, 24.0f, 4.0f);
        const double ms = (double) juce::Time::getMillisecondCounter();
        g.setColour (juce::Colours::white.withAlpha ((float) (0.3 * (0.5 + 0.5 * std::sin (ms * 0.004)))));
        g.fillRoundedRectangle (cx, cy + 2.0f, 110.0f * progress, 12.0f, 4.0f);
    }

    // The cancel rectangle is stored while painting and scanPress tests against it; scanPress also
    // requires analysing, because the stored rectangle remains after the box stops being drawn.
    scanPanel.cancelBounds = { cx + 234.0f, cy + 6.0f, 16.0f, 16.0f };
    g.setColour (juce::Colour (0x66FFFFFFu));
    g.fillRoundedRectangle (scanPanel.cancelBounds, 3.0f);
    g.setColour (juce::Colours::white);
    g.drawText ("X", scanPanel.cancelBounds, juce::Justification::centred, true);
}

// Stores the panel's rectangle while painting, empty without scan data, so scanPress and
// applyScanSlider always work from the bounds last drawn.
void PianoRollEditor::paintScanPanel (juce::Graphics& g)
{
    if (audioScan == nullptr || ! audioScan->hasScanData())
    {
        scanPanel.bounds = {};
        return;
    }

    scanPanel.bounds = getPanelLayout().scan;

    if (scanPanel.bounds.isEmpty())
        return;

    const float px = scanPanel.bounds.getX(), py = scanPanel.bounds.getY();
    const float sx = px + 6.0f, sw = 128.0f;

    overlaystyle::paintBox (g, scanPanel.bounds, juce::Colour (0xDD0A1520u), 6.0f);
    overlaystyle::paintTitle (g, "SCAN", juce::Colour (0xFF7DD3FCu), { sx, py + 4.0f, 128.0f, 12.0f });

    const auto& s = *audioScan;
    // Each slider shows a 0..1 value: the threshold from -60..0 dB, and brightness from 0..4 at a
    // quarter, so a brightness of 2 shows 50%; applyScanSlider inverts these mappings.
    paintScanSlider (g, sx, py + 20.0f, sw, "Threshold", juce::jmap (s.thresholdDb, -60.0f, 0.0f, 0.0f, 1.0f), juce::Colour (0xFF38BDF8u));
    paintScanSlider (g, sx, py + 48.0f, sw, "Opacity", s.opacity, juce::Colour (0xFF22C55Eu));
    paintScanSlider (g, sx, py + 76.0f, sw, "Brightness", juce::jlimit (0.0f, 1.0f, s.brightness * 0.25f), juce::Colour (0xFFF59E0Bu));

    const float ty = py + 108.0f;
    // The audio toggle's knob sits 14 px further right when audio is on.
    const bool on = s.audioEnabled.load();
    const juce::Colour cyan (0xFF22D3EEu);
    g.setColour (on ? cyan.withAlpha (0.4f) : juce::Colour (0x33FFFFFFu));
    g.fillRoundedRectangle (sx, ty + 1.0f, 28.0f, 14.0f, 7.0f);
    const auto knobColour = on ? cyan : juce::Colour (0xFF94A3B8u);
    g.setColour (knobColour);
    g.fillEllipse (sx + 1.0f + (on ? 14.0f : 0.0f), ty + 2.0f, 12.0f, 12.0f);
    g.setFont (getInterFont (8.0f));
    g.drawText ("Audio", truncRect (sx + 32.0f, ty, 40.0f, 14.0f), juce::Justification::centredLeft, true);

    // The gain slider is drawn only while audio is on, and scanPress accepts presses on it only
    // then; it starts 76 px into the panel, where scanPress's hit band starts.
    if (on)
    {
        const float gain = juce::jlimit (0.0f, 1.0f, s.audioGain.load());
        g.setColour (juce::Colour (0x33FFFFFFu));
        g.fillRoundedRectangle (px + 76.0f, ty + 4.0f, 58.0f, 6.0f, 3.0f);
        g.setColour (cyan);
        g.fillRoundedRectangle (px + 76.0f, ty + 4.0f, 58.0f * gain, 6.0f, 3.0f);
        g.setColour (juce::Colours::white);
        g.fillEllipse (px + 76.0f + 58.0f * gain - 4.0f, ty + 3.0f, 8.0f, 8.0f);
    }

    overlaystyle::paintClearButton (g, { sx, py + 138.0f, sw, 16.0f }, "Clear Scan");
}

//==============================================================================
void PianoRollEditor::paintStatusMessage (juce::Graphics& g)
{
    // Draws a two-line message at the roll's centre, raised by statusMessage.pulse; alpha above 1
    // is capped, and the detail line uses three quarters of the title's alpha.
    if (! statusMessage.visible || statusMessage.alpha <= 0.0f)
        return;

    const float cx = (float) getWidth() / 2.0f;
    const float y = (float) getHeight() / 2.0f - statusMessage.pulse;
    const float a = juce::jmin (1.0f, statusMessage.alpha);

    g.setColour (juce::Colours::black.withAlpha (0.65f * a));
    g.fillRoundedRectangle (cx - 280.0f, y - 39.0f, 560.0f, 78.0f, 10.0f);
    paintStatusLine (g, statusMessage.title, getInterBoldFont (18.0f), cx, y - 27.0f, a);
    paintStatusLine (g, statusMessage.detail, getInterFont (13.0f), cx, y + 7.0f, 0.75f * a);
}

void PianoRollEditor::paintHoldRing (juce::Graphics& g)
{
    if (hold.pending && hold.noteId >= 0)
    {
        const auto elapsed = (float) (juce::Time::getMillisecondCounter() - hold.startMs);
        const float p = juce::jlimit (0.0f, 1.0f, elapsed / 400.0f);

        if (p >= 0.5f)
        {
            const float q = (p - 0.5f) * 2.0f;
            const float cx = hold.startX + 16.0f, cy = hold.startY - 16.0f;

            g.setColour (juce::Colour (0x55FFFFFFu).withMultipliedAlpha (q));
            g.drawEllipse (cx - 10.0f, cy - 10.0f, 20.0f, 20.0f, 2.0f);

            juce::Path arc;
            arc.addCentredArc (cx, cy, 10.0f, 10.0f, 0.0f, 0.0f, q * juce::MathConstants<float>::twoPi, true);
            g.setColour (juce::Colour (0xFF22D3EEu).withAlpha (q));
            g.strokePath (arc, juce::PathStrokeType (2.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }
    }

    // Independently of the ring, the held segment's end points are marked while hold.noteId is set
    // and its note is still cached.
    if (hold.noteId < 0)
        return;

    const auto* note = findCachedNote (hold.noteId);

    if (note == nullptr)
        return;

    for (const int index : { hold.segmentStart, hold.segmentEnd })
    {
        // Indices outside the note's pitch points are skipped, so an unset -1 marks nothing.
        if (index < 0 || index >= (int) note->pitchPoints.size())
            continue;

        const auto pos = pitchPointPosition (*note, note->pitchPoints[(size_t) index]);
        g.setColour (juce::Colour (0x4422D3EEu));
        g.fillEllipse (pos.x - 8.0f, pos.y - 8.0f, 16.0f, 16.0f);
        g.setColour (juce::Colour (0xFF22D3EEu));
        g.fillEllipse (pos.x - 5.0f, pos.y - 5.0f, 10.0f, 10.0f);
    }
}

// Dims the whole roll, then draws a panel of at most 520 by 440 px with 20 px of margin, centred,
// holding the title, four tabs and the selected page's two columns; the tab layout must match
// mouseDown's hit test.
void PianoRollEditor::paintHelpOverlay (juce::Graphics& g)
{
    if (! view.helpVisible)
        return;

    const float W = (float) getWidth(), H = (float) getHeight();
    g.fillAll (juce::Colour (0xDD0F172Au));

    const float w = juce::jmin (W - 40.0f, 520.0f), h = juce::jmin (H - 40.0f, 440.0f);
    const float X = (W - w) / 2.0f, Y = (H - h) / 2.0f;

    // A roll too small for the panel shows only the dimming.
    if (w < 48.0f || h <= 0.0f)
        return;

    g.setColour (juce::Colour (0xFF1E293Bu));
    g.fillRoundedRectangle (X, Y, w, h, 10.0f);
    g.setColour (juce::Colour (0xFF334155u));
    g.drawRoundedRectangle (X, Y, w, h, 10.0f, 1.5f);

    g.setColour (juce::Colours::white);
    g.setFont (getInterBoldFont (16.0f));
    g.drawText ("Quaverly Controls", truncRect (X + 20.0f, Y + 16.0f, w - 40.0f, 20.0f), juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (0xFF64748Bu));
    g.setFont (getInterFont (10.0f));
    g.drawText ("Press ? to close", truncRect (X + w - 120.0f, Y + 16.0f, 100.0f, 20.0f), juce::Justification::centredRight, true);

    const float ty = Y + 44.0f;
    // The four tabs share the panel width minus 20 px of margin on each side, with 4 px between
    // them.
    const float tw = (w - 40.0f) / 4.0f;
    const char* captions[4] = { "Drawing", "Editing", "Expression", "Shortcuts" };
    const auto c2 = themeColour (2);

    g.setFont (getInterBoldFont (10.0f));

    for (int i = 0; i < 4; ++i)
    {
        const juce::Rectangle<float> tab (X + 20.0f + (float) i * tw, ty, tw - 4.0f, 22.0f);
        const bool current = i == view.helpTab;
        g.setColour (current ? c2 : juce::Colour (0xFF263345u));
        g.fillRoundedRectangle (tab, 5.0f);
        g.setColour (current ? juce::Colour (0xFF334155u) : juce::Colour (0xFF475569u));
        g.drawRoundedRectangle (tab, 5.0f, 1.0f);
        g.setColour (current ? juce::Colours::white : juce::Colour (0xFF94A3B8u));
        g.drawText (captions[i], truncRect (tab.getX(), tab.getY(), tab.getWidth(), tab.getHeight()),
                    juce::Justification::centred, true);
    }

    // Two columns of (w - 48) / 2 with 12 px between them; sections are 6 px apart, headings take
    // 16 px and rows 14 px, with keys in the first 100 px.
    const float cw = (w - 48.0f) / 2.0f;

    for (int column = 0; column < 2; ++column)
    {
        const float x = column == 0 ? X + 20.0f : X + 32.0f + cw;
        float y = ty + 32.0f;
        bool firstSection = true;

        for (const auto& section : helpColumn (view.helpTab, column))
        {
            if (! firstSection)
                y += 6.0f;

            firstSection = false;
            g.setColour (c2);
            g.setFont (getInterBoldFont (11.0f));
            g.drawText (section.heading, truncRect (x, y, cw, 14.0f), juce::Justification::centredLeft, true);
            y += 16.0f;

            for (const auto& row : section.rows)
            {
                g.setColour (juce::Colour (0xFFE2E8F0u));
                g.setFont (getInterBoldFont (9.5f));
                // Text goes through fromUTF8 so the two-byte plus-minus sign in the table is read
                // as one character.
                g.drawText (juce::String::fromUTF8 (row.key), truncRect (x, y, 100.0f, 13.0f), juce::Justification::centredLeft, true);
                g.setColour (juce::Colour (0xFF94A3B8u));
                g.setFont (getInterFont (9.5f));
                g.drawText (juce::String::fromUTF8 (row.description), truncRect (x + 100.0f, y, cw - 100.0f, 13.0f),
                            juce::Justification::centredLeft, true);
                y += 14.0f;
            }
        }
    }
}

// While a file is dragged over, tints and labels the area from 40 px left and 20 px top down to
// the lanes panel; an area without size draws nothing.
void PianoRollEditor::paintDropHighlight (juce::Graphics& g)
{
    if (! fileDragOver)
        return;

    const float gridH = (float) (getHeight() - getLanesPanelHeight() - 20);

    if (gridH <= 0.0f || getWidth() <= 40)
        return;

    const juce::Rectangle<float> area (40.0f, 20.0f, (float) getWidth() - 40.0f, gridH);
    const juce::Colour cyan (0xFF00E5FFu);

    g.setColour (cyan.withAlpha ((juce::uint8) 0x26));
    g.fillRect (area);
    g.setColour (cyan.withAlpha ((juce::uint8) 0xCC));
    g.drawRect (area, 2.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xE6));
    g.setFont (getInterFont (16.0f));
    g.drawText ("Drop MIDI File Here", area, juce::Justification::centred, true);
}

//==============================================================================
void PianoRollEditor::applyScanSlider (int control, float x)
{
    // Turns an x position into a control value across the panel's inner row, inset 6 px each side.
    // Example: a 128-px row and x 96 px in give v = 0.75, a threshold of -15 dB or a brightness of
    // 3. The caller must have checked audioScan is set.
    const float l = scanPanel.bounds.getX() + 6.0f;
    const float iw = scanPanel.bounds.getWidth() - 12.0f;

    // The gain slider starts 70 px into the row and spans the rest of it.
    if (control == 4)
    {
        audioScan->audioGain.store (juce::jlimit (0.0f, 1.0f, (x - (l + 70.0f)) / (iw - 70.0f)));
        return;
    }

    // Controls 0, 1 and 2 are the threshold, opacity and brightness; any other number changes
    // nothing.
    const float v = juce::jlimit (0.0f, 1.0f, (x - l) / iw);

    if (control == 0)
        audioScan->thresholdDb = v * 60.0f - 60.0f;
    else if (control == 1)
        audioScan->opacity = v;
    else if (control == 2)
        audioScan->brightness = v * 4.0f;
}

// The cancel button of the analysing box and the SCAN panel's controls.
bool PianoRollEditor::scanPress (const juce::MouseEvent& e)
{
    // Without a scan the press is not taken and mouseDown goes on with its other checks.
    if (audioScan == nullptr)
        return false;

    const float x = e.position.x, y = e.position.y;

    if (audioScan->analysing.load() && ! scanPanel.cancelBounds.isEmpty() && scanPanel.cancelBounds.contains (x, y))
    {
        audioScan->requestCancel();
        repaint();
        return true;
    }

    // Presses outside the last drawn panel are left to the rest of mouseDown.
    if (scanPanel.bounds.isEmpty() || ! scanPanel.bounds.contains (x, y))
        return false;

    const float px = scanPanel.bounds.getX(), py = scanPanel.bounds.getY();
    const float l = px + 6.0f, iw = scanPanel.bounds.getWidth() - 12.0f, ph = scanPanel.bounds.getHeight();
    const bool inRow = x >= l && x < l + iw;

    for (int i = 0; i < 3; ++i)
    {
        // Each slider's hit band is 14 px tall, 10 px below where its row is painted, bands 28 px
        // apart; the index kept in sliderDrag lets scanDrag move that slider until mouseUp resets
        // it.
        if (inRow && y >= py + 30.0f + 28.0f * (float) i && y < py + 44.0f + 28.0f * (float) i)
        {
            scanPanel.sliderDrag = i;
            applyScanSlider (i, x);
            repaint();
            return true;
        }
    }

    // The toggle flips audio on or off at once; it never starts a drag.
    if (x >= l && x < l + 28.0f && y >= py + 109.0f && y < py + 123.0f)
    {
        audioScan->audioEnabled.store (! audioScan->audioEnabled.load());
        repaint();
        return true;
    }

    // The gain slider is kept in sliderDrag as 4, the value applyScanSlider reads as the gain.
    if (audioScan->audioEnabled.load() && x >= l + 70.0f && x < l + iw && y >= py + 108.0f && y < py + 122.0f)
    {
        scanPanel.sliderDrag = 4;
        applyScanSlider (4, x);
        repaint();
        return true;
    }

    // The clear button sits in a band 22 to 6 px above the panel's lower edge, and asks before
    // clearing.
    if (inRow && y >= py + ph - 22.0f && y < py + ph - 6.0f)
    {
        askToClearScan();
        return true;
    }

    return true; // the rest of the panel takes the press and does nothing
}

// Continues the slider picked in scanPress; returns false when none was picked, so mouseDrag tries
// its other gestures.
bool PianoRollEditor::scanDrag (const juce::MouseEvent& e)
{
    if (scanPanel.sliderDrag < 0 || audioScan == nullptr)
        return false;

    applyScanSlider (scanPanel.sliderDrag, e.position.x);
    repaint();
    return true;
}
