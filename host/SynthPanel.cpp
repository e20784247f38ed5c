/*
 * Shows a synth browser of four rated tiers and, once a synth is chosen, swaps it for the
 * plug-in's own editor embedded as a native child window. The SynthPanelLayout functions turn
 * panel sizes into rectangles and rows. SynthListBox paints entries and maps the mouse to a row,
 * and TierPanel puts a list in a vertically scrolled, titled frame. HostedPluginEditor fills the
 * tiers from its model; given an editor, it hides the browser and attaches the editor to the
 * top-level window's peer. A 33 ms timer retries that attach until a peer exists, keeps the
 * editor's position and visibility in step, and returns to the browser when the editor is deleted
 * elsewhere.
 */
#include "SynthPanel.h"

#include "core/ShutdownTrace.h"
#include "ui/Fonts.h"

namespace SynthPanelLayout
{
// Buttons sit in one row at the top, and the four tiers form a 2x2 grid below y=50 whose top row
// takes 55% of H-58. For W=800, H=600: pw=388, th=298, so verified is {8,50,388,290} and unknown
// is {8,348,388,236}, ending 16 px above the bottom.
Browser browserLayout (int W, int H)
{
    Browser b;
    b.scan = { 8, 10, 100, 28 };
    b.browse = { W - 146, 10, 100, 28 };
    b.settings = { W - 42, 10, 32, 28 };

    const int pw = (W - 24) / 2;
    const int th = (int) ((double) (H - 58) * 0.55);
    b.verified = { 8, 50, pw, th - 8 };
    b.compatible = { pw + 16, 50, pw, th - 8 };
    b.unknown = { 8, th + 50, pw, H - th - 66 };
    b.notCompatible = { pw + 16, th + 50, pw, H - th - 66 };
    return b;
}

// Centres the editor across the panel width, keeping its own size. With panelWidth 600 and ew 400
// the offset is 100. An editor wider than the panel (ew 700 gives -50) or reporting no width is
// left-aligned at offset 0.
juce::Rectangle<int> pluginEditorBounds (juce::Point<int> panelTopLeft, int panelWidth, int ew, int eh)
{
    const int cw = ew > 0 ? ew : panelWidth;
    int d = (panelWidth - cw) / 2;
    if (d < 1)
        d = 0;
    return { panelTopLeft.x + d, panelTopLeft.y, ew, eh };
}

// Rows are rowHeight tall, separated by 2 px gaps after a 2 px top margin, the same spacing paint
// uses. With rowHeight 40, y=45 gives 43/42, truncated to row 1. A row past count gives -1.
int rowAt (float y, float rowHeight, int count)
{
    const int row = (int) ((y - 2.0f) / (rowHeight + 2.0f));
    return juce::isPositiveAndBelow (row, count) ? row : -1;
}

// For rowHeight 44 and 3 entries: 46*3+4=142. An empty list still keeps 20 px.
int listHeight (float rowHeight, int count)
{
    return juce::jmax ((int) (rowHeight + 2.0f) * count + 4, 20);
}

// Grows the window, never shrinks it, to hold the editor plus a 12 px width and 92 px height
// margin. For an 800x600 window and a 900x700 editor: 912x792, changes is true, and the maximum is
// 2000x1200, at least 200 px beyond the fit.
WindowFit fitWindowToEditor (int W, int H, int ew, int eh)
{
    WindowFit fit;
    fit.width = juce::jmax (W, ew + 12);
    fit.height = juce::jmax (H, eh + 92);
    fit.changes = fit.width != W || fit.height != H;
    fit.maxWidth = juce::jmax (fit.width + 200, 2000);
    fit.maxHeight = juce::jmax (fit.height + 200, 1200);
    return fit;
}
} // namespace SynthPanelLayout

//==============================================================================
SynthListBox::~SynthListBox() = default;

// Repaints only when the hovered row actually changes; the hand cursor shows only over a row.
void SynthListBox::mouseMove (const juce::MouseEvent& e)
{
    const int row = SynthPanelLayout::rowAt (e.position.y, rowHeight, entries.size());
    if (row != hoverRow)
    {
        hoverRow = row;
        repaint();
    }
    setMouseCursor (row >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void SynthListBox::mouseExit (const juce::MouseEvent&)
{
    if (hoverRow >= 0)
    {
        hoverRow = -1;
        repaint();
    }
}

// Selects the row under the release point; a release outside every row (-1) selects nothing.
void SynthListBox::mouseUp (const juce::MouseEvent& e)
{
    const int row = SynthPanelLayout::rowAt (e.position.y, rowHeight, entries.size());
    if (row >= 0 && onSelect)
        onSelect (entries[row].file);
}

void SynthListBox::paint (juce::Graphics& g)
{
    const float W = (float) getWidth();

    for (int i = 0; i < entries.size(); ++i)
    {
        // Same row origin as rowAt, so hits and drawing agree.
        const float y = 2.0f + (float) i * (rowHeight + 2.0f);
        const bool hovered = i == hoverRow;

        if (hovered)
        {
            g.setColour (juce::Colour (0xff18283d));
            g.fillRoundedRectangle (2.0f, y, W - 4.0f, rowHeight, 4.0f);
        }

        // The tier-coloured bar at the left of each row is drawn stronger on the hovered row.
        g.setColour (juce::Colour (tierColour).withAlpha (hovered ? 0.9f : 0.4f));
        g.fillRoundedRectangle (4.0f, y + 4.0f, 3.0f, rowHeight - 8.0f, 1.5f);

        g.setColour (juce::Colour (0xffe2e8f0));
        g.setFont (getInterBoldFont (nameFontSize));
        // The name takes the left 42% from x=14; notes start at 44% and are drawn only when
        // present.
        g.drawText (entries[i].name, 14, (int) y, (int) (W * 0.42f), (int) rowHeight, juce::Justification::centredLeft, true);

        if (entries[i].notes.isNotEmpty())
        {
            g.setColour (juce::Colour (0xff64748b));
            g.setFont (getInterFont (noteFontSize));
            g.drawText (entries[i].notes, (int) (W * 0.44f), (int) y, (int) (W * 0.54f), (int) rowHeight,
                        juce::Justification::centredLeft, true);
        }
    }
}

//==============================================================================
TierPanel::TierPanel()
{
    // The list is a member, so the viewport must not own or delete it; only a vertical scroll bar
    // is shown.
    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (6);
    addAndMakeVisible (viewport);
}

TierPanel::~TierPanel() = default;

void TierPanel::setEntries (const juce::Array<SynthEntry>& newEntries)
{
    list.entries = newEntries;
    list.tierColour = colour;
    // The old hover index may not exist among the new entries.
    list.hoverRow = -1;
    // Recomputes the list's height for the new entry count.
    resized();
    list.repaint();
    repaint();
}

void TierPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    // A 28 px strip above the viewport holds the title, warning and count.
    viewport.setBounds (0, 28, W, juce::jmax (0, H - 28));
    // 8 px narrower than the panel, leaving room for the 6 px scroll bar.
    list.setSize (W - 8, SynthPanelLayout::listHeight (list.rowHeight, list.entries.size()));
}

void TierPanel::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const juce::Rectangle<float> box (0.0f, 26.0f, (float) W, (float) juce::jmax (0, H - 26));

    g.setColour (juce::Colour (0xff0a1018));
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (juce::Colour (colour).withAlpha (0.12f));
    g.drawRoundedRectangle (box, 6.0f, 1.0f);

    const auto titleFont = getInterBoldFont (16.0f);
    // The title's measured width places the warning right after it.
    const float tw = titleFont.getStringWidthFloat (title) + 12.0f;
    g.setColour (juce::Colour (colour));
    g.setFont (titleFont);
    g.drawText (title, 4, 0, (int) tw, 24, juce::Justification::centredLeft, true);

    if (warning.isNotEmpty())
    {
        g.setColour (juce::Colour (0xffef4444));
        g.setFont (getInterFont (10.0f));
        g.drawText (warning, (int) (tw + 4.0f), 0, W - (int) tw - 60, 24, juce::Justification::centredLeft, true);
    }

    g.setColour (juce::Colour (0xff64748b));
    g.setFont (getInterFont (11.0f));
    // The entry count is right-aligned in the last 50 px.
    g.drawText (juce::String (list.entries.size()), W - 50, 0, 44, 24, juce::Justification::centredRight, true);
}

//==============================================================================
namespace
{
struct TierStyle
{
    const char* title;
    const char* warning;
    juce::uint32 colour;
    float rowHeight, nameFont, noteFont;
};

// The colour goes to both panel and list because the list paints its own row bars.
void styleTier (TierPanel& panel, const TierStyle& s)
{
    panel.title = s.title;
    panel.warning = s.warning;
    panel.colour = s.colour;
    panel.list.tierColour = s.colour;
    panel.list.rowHeight = s.rowHeight;
    panel.list.nameFontSize = s.nameFont;
    panel.list.noteFontSize = s.noteFont;
}

void styleButton (juce::TextButton& b, juce::uint32 textColour)
{
    b.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1e293b));
    b.setColour (juce::TextButton::textColourOffId, juce::Colour (textColour));
    b.setColour (juce::TextButton::textColourOnId, juce::Colour (textColour));
    // Buttons fire on mouse down rather than on release.
    b.setTriggeredOnMouseDown (true);
}
} // namespace

HostedPluginEditor::HostedPluginEditor()
{
    settingsButton.setButtonText (juce::String (juce::CharPointer_UTF8 ("\xe2\x9a\x99")));
    settingsButton.setTooltip ("Settings - manage VST scan paths");

    styleButton (scanButton, 0xffe2e8f0);
    styleButton (browseButton, 0xff94a3b8);
    styleButton (settingsButton, 0xff94a3b8);

    // Row heights and fonts shrink from the verified tier (44 px) down to the unknown and
    // not-compatible tiers (34 px).
    styleTier (verifiedPanel, { "VERIFIED", "", 0xff22c55e, 44.0f, 20.0f, 13.0f });
    styleTier (compatiblePanel, { "COMPATIBLE", "", 0xfff59e0b, 40.0f, 18.0f, 12.0f });
    styleTier (unknownPanel, { "UNKNOWN", "WARNING: loading an unknown synth could crash your DAW", 0xff64748b, 34.0f, 15.0f, 11.0f });
    styleTier (notCompatiblePanel, { "NOT COMPATIBLE", "", 0xffef4444, 34.0f, 15.0f, 11.0f });

    scanButton.onClick = [this] { scanForSynths(); };
    browseButton.onClick = [this] { if (onBrowse) onBrowse(); };
    settingsButton.onClick = [this] { if (onSettings) onSettings(); };

    for (auto* panel : { &verifiedPanel, &compatiblePanel, &unknownPanel, &notCompatiblePanel })
    {
        panel->list.onSelect = [this] (juce::File file)
        {
            // VST3 bundles are folders; a plug-in deleted since the scan is ignored.
            if (file.exists() && onSynthChosen)
                onSynthChosen (file);
        };
    }

    for (auto* c : std::initializer_list<juce::Component*> { &settingsButton, &scanButton, &browseButton, &verifiedPanel,
                                                             &compatiblePanel, &unknownPanel, &notCompatiblePanel })
        addAndMakeVisible (c);

    // The timer drives attach retries and keeps the embedded editor's position and visibility in
    // step.
    startTimer (33);
}

HostedPluginEditor::~HostedPluginEditor()
{
    shutdownTrace ("    ~HostedPluginEditor: BEGIN");
    // Stopped first, so no later tick reaches an editor clearEditor is deleting.
    stopTimer();
    clearEditor();
    shutdownTrace ("    ~HostedPluginEditor: END");
}

void HostedPluginEditor::scanForSynths()
{
    if (model == nullptr)
        return;

    model->scanForSynths();
    showModelEntries();
    // Only after a first scan does refreshRatings re-read the model; before it, refreshRatings
    // leaves the tiers empty.
    panelsFilled = true;
}

void HostedPluginEditor::refreshRatings()
{
    if (panelsFilled)
        showModelEntries();
}

void HostedPluginEditor::showModelEntries()
{
    if (model == nullptr)
        return;

    // Each tier is refilled from the model's own filter, so a rerating moves entries between
    // panels.
    verifiedPanel.setEntries (model->filterByTier (verified));
    compatiblePanel.setEntries (model->filterByTier (compatible));
    unknownPanel.setEntries (model->filterByTier (unknown));
    notCompatiblePanel.setEntries (model->filterByTier (notCompatible));
    resized();
    repaint();
}

void HostedPluginEditor::clearEditor()
{
    // Deleted while still embedded: the hosted editor takes its plug-in's view
    // down before its own native window goes. Taken off the desktop first, its
    // window and the plug-in's would already be destroyed by the time the
    // plug-in let go of them (X errors, which end a host using Xlib's default handler).
    if (auto* editor = pluginEditor.getComponent())
    {
        // Cleared before the delete, so code reached while the editor is destroyed finds no editor
        // held.
        pluginEditor = nullptr;
        delete editor;
    }

    pluginEditor = nullptr;
    pluginEditorAttached = false;
    // Back to the browser, which resized and paint lay out only while no editor is held.
    setBrowserVisible (true);
}

void HostedPluginEditor::showPluginEditor (juce::Component* editor)
{
    // Passing the editor already held keeps it and only attaches it again.
    if (auto* old = pluginEditor.getComponent(); old != nullptr && old != editor)
        delete old; // still embedded, as in clearEditor

    pluginEditor = editor;
    pluginEditorAttached = false;
    setBrowserVisible (false);
    attachPluginEditor();
}

void HostedPluginEditor::setBrowserVisible (bool shouldBeVisible)
{
    for (auto* c : std::initializer_list<juce::Component*> { &scanButton, &browseButton, &settingsButton, &verifiedPanel,
                                                             &compatiblePanel, &unknownPanel, &notCompatiblePanel })
        c->setVisible (shouldBeVisible);

    // The panel's own face changes with it (browser background, or nothing).
    repaint();
}

void HostedPluginEditor::attachPluginEditor()
{
    auto* editor = pluginEditor.getComponent();
    if (editor == nullptr || pluginEditorAttached)
        return;

    auto* top = getTopLevelComponent();
    // The editor needs the top-level window's native handle as its parent; until that window is on
    // the desktop with a peer, this returns.
    if (top == nullptr || ! top->isOnDesktop() || top->getPeer() == nullptr || top->getPeer()->getNativeHandle() == nullptr)
        return; // the timer tries again

    editor->addToDesktop (0, top->getPeer()->getNativeHandle());
    // The editor shows only while this panel is showing.
    editor->setVisible (isShowing());
    pluginEditorAttached = true;
    positionPluginEditor();
}

void HostedPluginEditor::positionPluginEditor()
{
    auto* editor = pluginEditor.getComponent();
    if (editor == nullptr || ! pluginEditorAttached)
        return;

    // The editor is a child of the top-level native window, so its bounds are taken in that
    // window's coordinates, from this panel's origin there.
    const auto topLeft = getTopLevelComponent()->getLocalPoint (this, juce::Point<int>());
    editor->setBounds (SynthPanelLayout::pluginEditorBounds (topLeft, getWidth(), editor->getWidth(), editor->getHeight()));
}

void HostedPluginEditor::setRecentPaths (const juce::StringArray& paths)
{
    recentPaths = paths;
    // Only the browser face needs repainting; an embedded editor covers it.
    if (pluginEditor == nullptr)
        repaint();
}

void HostedPluginEditor::timerCallback()
{
    if (pluginEditor == nullptr)
    {
        // Deleted elsewhere (its plug-in went away first): the browser again.
        if (pluginEditorAttached || ! scanButton.isVisible())
            clearEditor();
        return;
    }

    if (! pluginEditorAttached)
    {
        attachPluginEditor();
        return;
    }

    // Polled every tick, because moved() reports only moves of this panel within its parent, not
    // moves of its ancestors.
    positionPluginEditor();
    visibilityChanged();
}

void HostedPluginEditor::visibilityChanged()
{
    if (auto* editor = pluginEditor.getComponent(); editor != nullptr && pluginEditorAttached)
        if (editor->isVisible() != isShowing())
            editor->setVisible (isShowing());
}

void HostedPluginEditor::parentHierarchyChanged()
{
    // A newly found parent chain may now provide the peer that attachPluginEditor was waiting for.
    if (pluginEditor != nullptr && ! pluginEditorAttached)
        attachPluginEditor();
}

void HostedPluginEditor::moved()
{
    positionPluginEditor();
}

void HostedPluginEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // On X11 the embedded plug-in window receives its own wheel events from
    // the server; nothing is forwarded. Without an editor the parent scrolls.
    if (pluginEditor != nullptr && pluginEditorAttached)
        return;

    juce::Component::mouseWheelMove (e, wheel);
}

void HostedPluginEditor::paint (juce::Graphics& g)
{
    // With an editor held, the panel draws nothing of its own beneath it.
    if (pluginEditor != nullptr)
        return;

    g.fillAll (juce::Colour (0xff0d1117));
    g.setColour (juce::Colour (0xfff1f5f9));
    g.setFont (getInterBoldFont (18.0f));
    // The title starts at x=120, clear of the scan button that ends at x=108.
    g.drawText ("Synth Browser", 120, 8, 300, 24, juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (0xff64748b));
    g.setFont (getInterFont (10.0f));
    g.drawText ("Click any synth to load it", 120, 32, 400, 14, juce::Justification::centredLeft, true);
}

void HostedPluginEditor::resized()
{
    // The editor is placed first; the browser's layout applies only while no editor is held.
    positionPluginEditor();

    if (pluginEditor != nullptr)
        return;

    const auto b = SynthPanelLayout::browserLayout (getWidth(), getHeight());
    scanButton.setBounds (b.scan);
    browseButton.setBounds (b.browse);
    settingsButton.setBounds (b.settings);
    verifiedPanel.setBounds (b.verified);
    compatiblePanel.setBounds (b.compatible);
    unknownPanel.setBounds (b.unknown);
    notCompatiblePanel.setBounds (b.notCompatible);
}
