#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The six buttons of the window's top bar. They paint themselves in fixed
// colours and report clicks through callbacks; what a click does is the
// window's business. Their display state (text, mode, armed, playing) is set
// by the window or its timer, never by the buttons themselves.

// The colours the shared painter takes.
struct TopBarPalette
{
    juce::Colour bodyTop, bodyBottom, lip, border, borderHover, caption, captionHover;
};

// The raised look shared by the synth tab, FILE and EXPORT.
void drawTopBarButton (juce::Graphics& g, juce::Rectangle<float> bounds, const TopBarPalette& palette,
                       bool hovered, bool pressed, const juce::String& caption, float cornerSize);

// The bounds every top-bar button paints in: its own size less one pixel all round.
juce::Rectangle<float> topBarButtonBounds (const juce::Component& button);

// The caption's bold font: 11 high, or smaller (down to 8) until the caption
// fits the width (a long synth name in the tab); below that it is cut short.
juce::Font topBarCaptionFont (const juce::String& caption, float width);

// The caption as drawn in that width: whole where it fits at the floor; else a
// parenthesised ending (a synth's " (missing)") stays whole and the text before
// it is cut short with "...".
juce::String topBarCaption (const juce::String& caption, float width);

// Every button repaints when the mouse enters or leaves, so its hover look follows.
class TopBarButtonBase : public juce::Component,
                         public juce::SettableTooltipClient
{
public:
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
};

class SynthTabButton : public TopBarButtonBase
{
public:
    SynthTabButton();

    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    std::function<void()> onClick, onRightClick;

private:
    juce::String text;
};

class FileButton : public TopBarButtonBase
{
public:
    FileButton();

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    std::function<void()> onClick;
};

class FollowButton : public TopBarButtonBase
{
public:
    FollowButton();

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // The button's mode for a roll follow mode: 1, 2 and 3 as they are, anything else off.
    static int modeFor (int followMode) noexcept { return followMode >= 1 && followMode <= 3 ? followMode : 0; }

    int mode = 0; // 0 off, 1 playhead, 2 camera, 3 note
    std::function<void()> onClick;
};

// EXPORT: a click opens the export menu, a drag hands the notes to the host
// as a MIDI file.
class MidiDragButton : public TopBarButtonBase
{
public:
    MidiDragButton();

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // The export menu's items: 1 MIDI, 2 MPE, 3 audio (greyed without a synth), 4 the drag hint.
    static juce::PopupMenu createExportMenu (bool audioExportable);
    // The chosen item: 4 explains the drag, other positive ids go to onExport, 0 does nothing.
    void exportMenuResult (int itemId);

    std::function<juce::File()> getFileToDrag;
    std::function<void (int)> onExport;
    std::function<bool()> canExportAudio;

    // Hands one file to the windowing system's drag and drop; replaceable so
    // tests can see the file without a real drag.
    std::function<void (const juce::File&)> startExternalDrag;

    bool dragging = false;
    bool menuShown = false;
};

class RecordButton : public TopBarButtonBase
{
public:
    RecordButton();

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

    bool armed = false;
    std::function<void()> onClick;
};

class PlayButton : public TopBarButtonBase
{
public:
    PlayButton();

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

    bool playing = false;
    std::function<void()> onClick;
};
