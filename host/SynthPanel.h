#pragma once

#include "host/SynthBrowserModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Geometry of the synth panel and of the window around a hosted editor: plain
// functions, shared by the components and their tests.
namespace SynthPanelLayout
{
struct Browser
{
    juce::Rectangle<int> scan, browse, settings, verified, compatible, unknown, notCompatible;
};

// The browser face of a panel W x H.
Browser browserLayout (int width, int height);

// Where a hosted editor ew x eh sits over a panel whose top-left corner is at
// panelTopLeft (in its top-level window): at the top edge, centred when
// narrower than the panel, else left-aligned; its own size kept.
juce::Rectangle<int> pluginEditorBounds (juce::Point<int> panelTopLeft, int panelWidth, int editorWidth, int editorHeight);

// Rows of a synth list: row i from y 2 + i * (rowHeight + 2), rowHeight high.
int rowAt (float y, float rowHeight, int count); // -1 outside the rows
int listHeight (float rowHeight, int count);

// A window W x H grown to show a hosted editor ew x eh under its top bar and
// above the mapping strip, and its new resize limits; changes is false when
// the window is already big enough (then size and limits stay).
struct WindowFit
{
    bool changes = false;
    int width = 0, height = 0;
    int minWidth = 600, minHeight = 400, maxWidth = 2000, maxHeight = 1200;
};
WindowFit fitWindowToEditor (int width, int height, int editorWidth, int editorHeight);
} // namespace SynthPanelLayout

// The rows of one tier panel: name and note of each plug-in; a click asks to load it.
class SynthListBox : public juce::Component
{
public:
    ~SynthListBox() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void (juce::File)> onSelect;
    juce::Array<SynthEntry> entries;
    juce::uint32 tierColour = 0xff22c55e;
    float rowHeight = 28.0f;
    float nameFontSize = 13.0f;
    float noteFontSize = 10.0f;
    int hoverRow = -1;
};

// One tier's section: title, optional warning, entry count and a scrolling list.
class TierPanel : public juce::Component
{
public:
    TierPanel();
    ~TierPanel() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void setEntries (const juce::Array<SynthEntry>& newEntries);

    juce::String title;
    juce::String warning;
    juce::uint32 colour = 0xff22c55e;
    SynthListBox list;
    juce::Viewport viewport;
};

// The synth view: the synth browser, or the hosted plug-in's own editor in its
// place once the window hands one over. The editor lives in a native child
// window of the top-level window, kept over this panel's area.
class HostedPluginEditor : public juce::Component,
                           public juce::Timer
{
public:
    HostedPluginEditor();
    ~HostedPluginEditor() override;

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    void timerCallback() override;

    // Deletes the held editor (still embedded) and shows the browser again.
    void clearEditor();
    void setBrowserVisible (bool shouldBeVisible);
    void attachPluginEditor();
    void positionPluginEditor();
    void setRecentPaths (const juce::StringArray& paths);

    // The window's hand-over: the panel owns the editor from here on.
    void showPluginEditor (juce::Component* editor);
    juce::Component* getPluginEditor() const { return pluginEditor.getComponent(); }
    bool isPluginEditorAttached() const { return pluginEditorAttached; }

    // The scan button's work: rescan the model, then fill the tier panels.
    void scanForSynths();
    // Fills the tier panels from the model's current entries.
    void showModelEntries();
    // Ratings that arrived after a scan: the panels show them once the scan
    // button has filled them (a browse menu's scan leaves the panels alone).
    void refreshRatings();

    std::function<void()> onBrowse;
    std::function<void (juce::File)> onSynthChosen;
    std::function<void()> onSettings;

    juce::TextButton settingsButton;
    // Owned; a safe pointer because the synth host deletes a handed-out editor
    // itself when its plug-in goes away first, and this must never dangle.
    juce::Component::SafePointer<juce::Component> pluginEditor;
    bool pluginEditorAttached = false;
    juce::TextButton scanButton { "Scan for VSTs" };
    juce::TextButton browseButton { "Browse..." };
    juce::StringArray recentPaths;
    SynthBrowserModel* model = nullptr;
    TierPanel verifiedPanel, compatiblePanel, unknownPanel, notCompatiblePanel;

private:
    bool panelsFilled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostedPluginEditor)
};
