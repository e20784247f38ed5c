/*
 * Paints the window's top-bar buttons and turns their mouse events into callback calls. The synth
 * tab, FILE and EXPORT share drawTopBarButton with a palette, while FOLLOW, record and play draw
 * their own bodies; all of them paint inside topBarButtonBounds. The synth tab's caption is
 * shortened by topBarCaption and then drawn in topBarCaptionFont at the same width, so the fitted
 * font and the shortened text agree. EXPORT keeps per-press state in dragging and menuShown:
 * mouseDown clears both, and mouseDrag or mouseUp sets them, so one press never ends in both a
 * drag and a menu.
 */
#include "TopBarButtons.h"

namespace
{
// Each of red, green and blue moved toward white: 255 - (255 - c) * keep, truncated.
juce::Colour lightened (juce::Colour c, float keep)
{
    // Worked number: with keep 0.9259259 a channel of 32 becomes 255 - 223 * 0.9259259 = 48.5,
    // truncated to 48; keep 1 leaves the colour unchanged and keep 0 gives white.
    auto channel = [keep] (juce::uint8 v) { return (juce::uint8) (int) (255.0f - (255.0f - (float) v) * keep); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

// Each of red, green and blue scaled, truncated; opaque.
juce::Colour scaled (juce::Colour c, float factor)
{
    // Factor 0.625 turns a channel of 200 into 125; the source alpha is not carried over.
    auto channel = [factor] (juce::uint8 v) { return (juce::uint8) (int) ((float) v * factor); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), (juce::uint8) 255);
}

juce::Font captionFont()
{
    // The base caption font; topBarCaptionFont shrinks from this, and FollowButton uses it
    // unchanged.
    return juce::Font (11.0f, juce::Font::bold);
}

const TopBarPalette& plainPalette()
{
    // Fields go in TopBarPalette's declaration order: bodyTop, bodyBottom, lip, border,
    // borderHover, caption, captionHover. Built once on first call and shared by FILE and EXPORT.
    static const TopBarPalette palette { juce::Colour (0xff2a3548), juce::Colour (0xff1e293b), juce::Colour (0xff0f1729),
                                         juce::Colour (0xff334155), juce::Colour (0xff475569), juce::Colour (0xffe2e8f0),
                                         juce::Colour (0xffffffff) };
    return palette;
}

const TopBarPalette& synthTabPalette()
{
    // Starts with zero alpha; each use sets its own alpha, so the body colours are translucent
    // green blended toward slate.
    const juce::Colour green (0x004ade80);
    const juce::Colour slate (0xff1e293b);
    static const TopBarPalette palette { green.withAlpha ((juce::uint8) 76).interpolatedWith (slate, 0.45f),
                                         green.withAlpha ((juce::uint8) 38).interpolatedWith (slate, 0.55f),
                                         juce::Colour (0xff2c864d),
                                         green.withAlpha ((juce::uint8) 102),
                                         green.withAlpha ((juce::uint8) 166),
                                         juce::Colours::white,
                                         juce::Colours::white };
    return palette;
}

// Only a release over the button's own area counts, so moving off before letting go cancels the
// click.
bool releasedInside (const juce::Component& c, const juce::MouseEvent& e)
{
    return c.getLocalBounds().contains (e.getPosition());
}

// The rounded body shared by record and play: lit (hovered: fully opaque) or
// slate, with its outline.
void fillRoundButtonBody (juce::Graphics& g, juce::Rectangle<float> r, bool lit, bool hovered,
                          juce::uint32 litRgb, juce::Colour litOutline)
{
    // The corner radius grows with height: a 22-high body gets 8.8.
    const float corner = r.getHeight() * 0.4f;

    // litRgb carries no alpha byte, so withAlpha supplies it: 217 normally, 255 while hovered.
    if (lit)
        g.setColour (juce::Colour (litRgb).withAlpha ((juce::uint8) (hovered ? 255 : 217)));
    else
        g.setColour (juce::Colour (hovered ? 0xff334155 : 0xff1e293b));

    g.fillRoundedRectangle (r, corner);

    if (lit)
    {
        g.setColour (litOutline);
        g.drawRoundedRectangle (r, corner, 1.5f);
    }
    else
    {
        g.setColour (juce::Colour (hovered ? 0xff475569 : 0xff334155));
        g.drawRoundedRectangle (r, corner, 0.8f);
    }
}
} // namespace

void drawTopBarButton (juce::Graphics& g, juce::Rectangle<float> bounds, const TopBarPalette& p,
                       bool hovered, bool pressed, const juce::String& caption, float cornerSize)
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    // At rest the body spans y to y+h-3 and the 3-high lip fills the last 3 pixels below it;
    // pressed, the body moves down 2 and the lip shrinks to 1, so the body's bottom meets the lip
    // at y+h-1 and the button looks pushed in.
    const float lipHeight = pressed ? 1.0f : 3.0f;
    g.setColour (p.lip);
    g.fillRoundedRectangle (x, y + h - lipHeight, w, lipHeight, cornerSize);

    const juce::Rectangle<float> body (x, y + (pressed ? 2.0f : 0.0f), w, h - 3.0f);
    // Hover lightens both gradient ends by the same amount; see the worked number in lightened.
    const auto top = hovered ? lightened (p.bodyTop, 0.9259259f) : p.bodyTop;
    const auto bottom = hovered ? lightened (p.bodyBottom, 0.9259259f) : p.bodyBottom;
    g.setGradientFill (juce::ColourGradient (top, x, body.getY(), bottom, x, body.getBottom(), false));
    g.fillRoundedRectangle (body, cornerSize);

    // Highlight along the top and shadow along the bottom, both inset 3 pixels at each side and
    // fainter highlight while pressed.
    g.setColour (juce::Colours::white.withAlpha (pressed ? 0.06f : 0.15f));
    g.drawLine (x + 3.0f, body.getY() + 1.0f, x + w - 3.0f, body.getY() + 1.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x33));
    g.drawLine (x + 3.0f, body.getBottom() - 1.0f, x + w - 3.0f, body.getBottom() - 1.0f, 1.0f);

    g.setColour (hovered ? p.borderHover : p.border);
    g.drawRoundedRectangle (body, cornerSize, 0.8f);

    g.setColour (hovered ? p.captionHover : p.caption);
    // Sized from the body width, which equals the width topBarCaption was given, so a caption
    // shortened there fits here; drawText may still add an ellipsis at the floor size.
    g.setFont (topBarCaptionFont (caption, body.getWidth()));
    g.drawText (caption, body, juce::Justification::centred, true);
}

juce::Font topBarCaptionFont (const juce::String& caption, float width)
{
    // A few pixels of the body on each side stay free of text.
    const float room = width - 6.0f;
    auto font = captionFont();

    // Steps down half a point at a time from 11, so at most six steps reach the floor of 8; the
    // loop stops there even if the caption still overflows.
    while (font.getHeight() > 8.0f && font.getStringWidthFloat (caption) > room)
        font.setHeight (juce::jmax (8.0f, font.getHeight() - 0.5f));

    return font;
}

juce::String topBarCaption (const juce::String& caption, float width)
{
    const float room = width - 6.0f;
    const auto font = topBarCaptionFont (caption, width);
    // This is -1 when there is no " (" and 0 when the caption starts with it; neither leaves a
    // head to shorten, so the early return takes both.
    const int tailStart = caption.lastIndexOf (" (");

    // The caption stays whole when it already fits, or when it has no parenthesised ending to
    // keep.
    if (font.getStringWidthFloat (caption) <= room || tailStart <= 0 || ! caption.endsWithChar (')'))
        return caption;

    const auto tail = caption.substring (tailStart);
    auto head = caption.substring (0, tailStart);

    // Drops one character at a time until head, "..." and tail fit; an empty head ends the loop
    // and leaves just "..." and the tail even if that overflows. For "Long Synth Name (missing)"
    // in too narrow a width the result might be "Long Sy... (missing)".
    while (head.isNotEmpty() && font.getStringWidthFloat (head.trimEnd() + "..." + tail) > room)
        head = head.dropLastCharacters (1);

    return head.trimEnd() + "..." + tail;
}

juce::Rectangle<float> topBarButtonBounds (const juce::Component& button)
{
    // An 80 by 24 button paints in (1, 1, 78, 22); sizes below 2 clamp to zero rather than going
    // negative.
    return { 1.0f, 1.0f, (float) juce::jmax (button.getWidth() - 2, 0), (float) juce::jmax (button.getHeight() - 2, 0) };
}

//==============================================================================
SynthTabButton::SynthTabButton()
{
    setTooltip ("Switch between Piano Roll and Synth view");
}

void SynthTabButton::setText (const juce::String& newText)
{
    text = newText;
    repaint();
}

void SynthTabButton::paint (juce::Graphics& g)
{
    const auto bounds = topBarButtonBounds (*this);
    // The caption is shortened against the same width that drawTopBarButton measures the font
    // with.
    drawTopBarButton (g, bounds, synthTabPalette(), isMouseOver(), isMouseButtonDown(), topBarCaption (text, bounds.getWidth()), 4.0f);
}

void SynthTabButton::mouseDown (const juce::MouseEvent& e)
{
    // Repainting on press and release lets the pressed look from isMouseButtonDown show and clear.
    repaint();

    // A right press fires immediately on press; a left click waits for the release.
    if (e.mods.isRightButtonDown() && onRightClick)
        onRightClick();
}

void SynthTabButton::mouseUp (const juce::MouseEvent& e)
{
    repaint();

    // Only a release whose modifiers show no right button and that ends inside the button counts
    // as a click.
    if (! e.mods.isRightButtonDown() && releasedInside (*this, e) && onClick)
        onClick();
}

//==============================================================================
FileButton::FileButton()
{
    setTooltip ("File menu");
}

void FileButton::paint (juce::Graphics& g)
{
    drawTopBarButton (g, topBarButtonBounds (*this), plainPalette(), isMouseOver(), isMouseButtonDown(), "FILE", 4.0f);
}

void FileButton::mouseDown (const juce::MouseEvent&)
{
    // Unlike the tab, FILE fires on press rather than on release, with no inside check.
    repaint();

    if (onClick)
        onClick();
}

void FileButton::mouseUp (const juce::MouseEvent&)
{
    repaint();
}

//==============================================================================
FollowButton::FollowButton()
{
    setTooltip ("Follow playback");
}

void FollowButton::paint (juce::Graphics& g)
{
    const auto R = topBarButtonBounds (*this);
    const bool hovered = isMouseOver();
    const bool active = hovered || isMouseButtonDown();
    // Any mode outside 1 to 3 paints as off, with the grey body and the FOLLOW caption.
    const bool on = modeFor (mode) != 0;
    // The mode colour; it is only used when on.
    const juce::Colour M (mode == 1 ? 0xff22c55e : mode == 2 ? 0xffb36bff : mode == 3 ? 0xfff59e0b : 0xff64748b);

    // The lip is a darker copy of the mode colour when on. Unlike the shared painter, hover alone
    // also sinks the body: the lip starts 1 pixel down instead of 3 and the body moves down 2.
    g.setColour (on ? scaled (M, 0.625f) : juce::Colour (0xff0f1729));
    g.fillRoundedRectangle (1.0f, 1.0f + (active ? 1.0f : 3.0f), R.getWidth(), R.getHeight(), 4.0f);

    const juce::Rectangle<float> B (1.0f, 1.0f + (active ? 2.0f : 0.0f), R.getWidth(), juce::jmax (R.getHeight() - 2.0f, 0.0f));
    const auto top = on ? M : juce::Colour (0xff2a3548);
    // The gradient runs from the mode colour at the top to 80 per cent of it at the bottom.
    const auto bottom = on ? scaled (M, 0.8f) : juce::Colour (0xff1e293b);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, B.getY(), bottom, 0.0f, B.getBottom(), false));
    g.fillRoundedRectangle (B, 4.0f);

    g.setColour (juce::Colours::white.withAlpha (on ? 0.25f : 0.1f));
    g.drawLine (4.0f, B.getY() + 1.0f, R.getWidth() - 2.0f, B.getY() + 1.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 64));
    g.drawLine (4.0f, B.getBottom() - 1.0f, R.getWidth() - 2.0f, B.getBottom() - 1.0f, 1.0f);

    // When on, the border is the mode colour moved slightly toward white.
    if (on)
        g.setColour (lightened (M, 0.8695652f));
    else
        g.setColour (juce::Colour (hovered ? 0xff475569 : 0xff334155));

    g.drawRoundedRectangle (B, 4.0f, 0.8f);

    if (on)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 38));
        // A faint line across the middle of the body marks the on state.
        g.drawLine (5.0f, B.getCentreY(), R.getWidth() - 3.0f, B.getCentreY(), 0.8f);
    }

    g.setColour (on || hovered ? juce::Colours::white : juce::Colour (0xff94a3b8));
    g.setFont (captionFont());
    // Out-of-range modes fall to the last branch and show FOLLOW.
    g.drawText (mode == 1 ? "PLAY" : mode == 2 ? "CAM" : mode == 3 ? "NOTE" : "FOLLOW", B, juce::Justification::centred, true);
}

void FollowButton::mouseDown (const juce::MouseEvent&)
{
    repaint();

    if (onClick)
        onClick();
}

void FollowButton::mouseUp (const juce::MouseEvent&)
{
    repaint();
}

//==============================================================================
MidiDragButton::MidiDragButton()
{
    setTooltip ("Click for export options, or drag to your DAW's piano roll");

    // By default the file's path goes to the system drag, and the drop target is not allowed to
    // move the file.
    startExternalDrag = [this] (const juce::File& file)
    {
        juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, false, this);
    };
}

void MidiDragButton::paint (juce::Graphics& g)
{
    drawTopBarButton (g, topBarButtonBounds (*this), plainPalette(), isMouseOver(), isMouseButtonDown(), "EXPORT", 4.0f);
}

void MidiDragButton::mouseDown (const juce::MouseEvent&)
{
    // Each press starts clear of the previous press's drag and menu.
    dragging = false;
    menuShown = false;
    repaint();
}

void MidiDragButton::mouseDrag (const juce::MouseEvent& e)
{
    // Moves of 4 pixels or less still count as a click, so small jitter opens the menu rather than
    // starting a drag.
    if (dragging || e.getDistanceFromDragStart() <= 4)
        return;

    // One press starts at most one drag: dragging stays set until the release.
    dragging = true;
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    // dragging is already set here, so even with no file source or a missing file the release
    // shows no menu.
    if (! getFileToDrag)
        return;

    const auto file = getFileToDrag();

    // Only an existing file is handed on; otherwise the drag does nothing.
    if (file.existsAsFile() && startExternalDrag)
        startExternalDrag (file);
}

juce::PopupMenu MidiDragButton::createExportMenu (bool audioExportable)
{
    juce::PopupMenu menu;
    // These ids must match exportMenuResult: 4 is handled there, and 1 to 3 go to onExport.
    menu.addItem (1, "Export MIDI (.mid)");
    menu.addItem (2, "Export MPE MIDI (.mpe)");
    menu.addSeparator();

    // The disabled item keeps id 3 and puts the reason in its text.
    if (audioExportable)
        menu.addItem (3, "Export Audio (.wav)");
    else
        menu.addItem (3, "Export Audio (.wav) - load a synth first", false);

    menu.addSeparator();
    menu.addItem (4, "Drag to DAW...");
    return menu;
}

void MidiDragButton::mouseUp (const juce::MouseEvent&)
{
    if (! dragging && ! menuShown)
    {
        // Without a canExportAudio callback, audio export shows as disabled.
        const bool audioExportable = canExportAudio ? canExportAudio() : false;
        // The menu is asynchronous; if the button is deleted before a choice, the pointer is null
        // and the result is dropped.
        juce::Component::SafePointer<MidiDragButton> safeThis (this);
        createExportMenu (audioExportable)
            .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [safeThis] (int itemId)
            {
                if (safeThis != nullptr)
                    safeThis->exportMenuResult (itemId);
            });
        // Marks this press as having shown its menu until the next mouseDown clears it.
        menuShown = true;
    }

    // The drag state and cursor are reset whether or not a drag happened.
    dragging = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void MidiDragButton::exportMenuResult (int itemId)
{
    // Item 4 only shows instructions; nothing is exported.
    if (itemId == 4)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Drag to DAW",
                                                "Click and drag the EXPORT button directly into your DAW's piano roll or "
                                                "arrangement view.\n\nThe MIDI file will be created and dropped where you release.",
                                                "Got it");
    }
    else if (itemId > 0 && onExport)
    {
        // A dismissed menu reports 0, which the test above sends nowhere.
        onExport (itemId);
    }
}

//==============================================================================
RecordButton::RecordButton()
{
    setTooltip ("Arm MIDI recording");
}

void RecordButton::paint (juce::Graphics& g)
{
    const auto R = topBarButtonBounds (*this);
    // 0xdc2626 has no alpha byte; fillRoundButtonBody adds it.
    fillRoundButtonBody (g, R, armed, isMouseOver(), 0xdc2626, juce::Colour (0xffef4444));

    // The dot diameter is at most 14 and shrinks on short buttons: a 20-high body gives 12.
    const float m = juce::jmin (14.0f, R.getHeight() - 8.0f);
    // The +1 offsets for the bounds starting at (1, 1), which centres the dot in the component.
    const juce::Rectangle<float> dot (R.getWidth() / 2.0f + 1.0f - m / 2.0f, R.getHeight() / 2.0f + 1.0f - m / 2.0f, m, m);
    const auto dotColour = armed ? juce::Colours::white : juce::Colour (0xffef4444);
    const auto ringColour = juce::Colour (armed ? 0xfffca5a5 : 0xffb91c1c);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 76));
    // A drop shadow offset right and down, drawn before the dot.
    g.fillEllipse (dot.translated (0.8f, 1.0f));

    g.setColour (dotColour);
    g.fillEllipse (dot);
    g.setColour (ringColour);
    g.drawEllipse (dot, 1.0f);

    // A highlight, then the dot's colour over most of it: a crescent of light.
    const juce::Rectangle<float> shine (dot.getX() + m / 4.0f - m / 10.0f, dot.getY() + m / 4.0f - m / 10.0f, m / 2.0f, m / 2.0f);
    g.setColour (juce::Colours::white.withAlpha (armed ? 0.5f : 0.35f));
    g.fillEllipse (shine);
    g.setColour (dotColour);
    g.fillEllipse (shine.translated (m / 8.0f, m / 8.0f));

    // A second, translucent ring is drawn over the crescent's edge.
    g.setColour (ringColour.withAlpha ((juce::uint8) 178));
    g.drawEllipse (dot, 0.8f);
}

void RecordButton::mouseUp (const juce::MouseEvent& e)
{
    // Record and play have no press handling and fire only on a release inside.
    if (releasedInside (*this, e) && onClick)
        onClick();
}

//==============================================================================
PlayButton::PlayButton()
{
    setTooltip ("Play / Pause");
}

void PlayButton::paint (juce::Graphics& g)
{
    const auto R = topBarButtonBounds (*this);
    fillRoundButtonBody (g, R, playing, isMouseOver(), 0x22c55e, juce::Colour (0xff4ade80));

    // The centre of the component, with the same +1 offset; q is half the body height.
    const float cx = R.getWidth() / 2.0f + 1.0f;
    const float cy = R.getHeight() / 2.0f + 1.0f;
    const float q = R.getHeight() / 2.0f;

    if (playing)
    {
        const float barHeight = R.getHeight() * 0.45f;
        g.setColour (juce::Colours::white);
        // Two 3-wide bars at cx-6 and cx+3, symmetric about cx with a 6-pixel gap.
        g.fillRoundedRectangle (cx - 6.0f, cy - barHeight / 2.0f, 3.0f, barHeight, 1.0f);
        g.fillRoundedRectangle (cx + 3.0f, cy - barHeight / 2.0f, 3.0f, barHeight, 1.0f);
        return;
    }

    juce::Path triangle;
    // The triangle is q tall and reaches 0.28q left and 0.52q right of the centre.
    triangle.addTriangle (cx - 0.28f * q, cy - 0.5f * q, cx - 0.28f * q, cy + 0.5f * q, cx + 0.52f * q, cy);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 64));
    // The shadow goes first, then the fill and outline over it.
    g.fillPath (triangle, juce::AffineTransform::translation (0.8f, 1.0f));
    g.setColour (juce::Colour (0xff22c55e));
    g.fillPath (triangle);
    g.setColour (juce::Colour (0x004ade80).withAlpha ((juce::uint8) 102));
    g.strokePath (triangle, juce::PathStrokeType (0.8f));
}

void PlayButton::mouseUp (const juce::MouseEvent& e)
{
    if (releasedInside (*this, e) && onClick)
        onClick();
}
