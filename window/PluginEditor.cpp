/*
 * Builds and runs the plug-in's main window. paint draws a top bar with the brand, logo, version
 * and host-playing light; its buttons are wired to the editor's handlers; below it sits either the
 * piano roll or the hosted synth's editor with the mapping strip, and setView switches between
 * them. The roll's loop, playback and scale settings live in the processor's atomics:
 * readRollSettings copies them in, storeRollSettings copies them back, and stateLoadCount tells
 * the editor when a loaded state must replace what the roll shows. The destructor unwinds
 * everything in order: timer, file choosers, callbacks that capture this window, the hosted
 * editor, the learn, then the children and the desktop.
 */
#include "PluginEditor.h"

#include "BinaryData.h"
#include "ui/Fonts.h"
#include "core/ThemeManager.h"
#include "net/UpdateCheck.h"

#include <cmath>

namespace
{
juce::Colour themeColour (int index)
{
    // Index 0 colours the top bar and index 1 the background that paint darkens.
    return juce::Colour (ThemeManager::get().colour (index));
}

// Each window decodes its own: nothing of ours may outlive the framework's
// shutdown, and the framework's image cache deletes its timer on whichever
// thread closes the plug-in.
juce::Image decodeProductLogo()
{
    return juce::ImageFileFormat::loadFrom (BinaryData::logo_png, (size_t) BinaryData::logo_pngSize);
}

// The logo's lettering stands on row 92 of its 126, and it is drawn 21 high from y 9.
const int versionBaselineY = 9 + juce::roundToInt (21.0 * 92.0 / 126.0);

// The button only switches following off and on; the F key in the roll also
// reaches the camera mode.
const char* const followButtonHint = "Follow mode - click: Off / Playhead (key F cycles Off > Playhead > Camera)";

} // namespace

EditorDestroyedTrace::~EditorDestroyedTrace()
{
    shutdownTrace ("    ~Editor: ALL members destroyed, base class dtors next");
}

QuaverlyAudioProcessorEditor::QuaverlyAudioProcessorEditor (QuaverlyAudioProcessor& p)
    : AudioProcessorEditor (p), audioProcessor (p), pianoRoll (&p.noteStore)
{
    // resized keeps these up to date, so a new window opens at the last window's size.
    const int savedW = audioProcessor.editorW;
    const int savedH = audioProcessor.editorH;

    // A size saved by a window that grew for a large hosted editor may lie
    // beyond the usual limits. A host checks every resize against the limits
    // it is told, so they must fit the saved size before the window takes it.
    const int maxWidth = juce::jmax (2000, savedW);
    const int maxHeight = juce::jmax (1200, savedH);
    setSize (savedW, savedH);

    // The current load count is taken so that a state loaded before this window opened is not
    // adopted a second time. readRollSettings then shows the present values.
    adoptedStateLoads = audioProcessor.stateLoadCount.load();
    readRollSettings();

    setResizable (true, true);
    setResizeLimits (600, 400, maxWidth, maxHeight);

    // Set the saved size once more, later, for hosts that size the window
    // only after it is made.
    juce::Component::SafePointer<QuaverlyAudioProcessorEditor> safeThis (this);
    // The SafePointer turns the deferred resize into nothing if the window has closed before the
    // message runs.
    juce::MessageManager::callAsync ([safeThis, savedW, savedH]
    {
        if (safeThis != nullptr)
            safeThis->setSize (savedW, savedH);
    });

    startUpdateCheck (updateCheck);
    updateBanner.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The banner starts hidden. resized gives it room only while it is visible.
    addChildComponent (updateBanner);

    // A click on a top-bar button leaves the keyboard where it was (with the roll).
    for (juce::Component* button : std::initializer_list<juce::Component*> { &synthTabButton, &fileButton, &followButton,
                                                                               &exportButton, &recordButton, &playButton })
        button->setMouseClickGrabsKeyboardFocus (false);

    synthTabButton.setText ("SYNTH");
    // Each click flips between view 0, the roll, and view 1, the synth.
    synthTabButton.onClick = [this] { setView (currentView == 0 ? 1 : 0); };
    synthTabButton.onRightClick = [this] { showUnloadSynthMenu(); };
    addAndMakeVisible (synthTabButton);

    fileButton.onClick = [this] { showFileMenu(); };
    addAndMakeVisible (fileButton);

    followButton.onClick = [this] { cycleFollowMode(); giveKeysToRoll(); };
    addAndMakeVisible (followButton);

    // The export button asks the editor for the file to drag, the menu action and whether audio
    // export is possible, each time it needs them.
    exportButton.getFileToDrag = [this] { return getDragFile(); };
    exportButton.onExport = [this] (int itemId) { exportFromMenu (itemId); };
    exportButton.canExportAudio = [this] { return canExportAudio(); };
    addAndMakeVisible (exportButton);

    recordButton.onClick = [this] { toggleRecordArm(); giveKeysToRoll(); };
    // A window opened while recording is armed shows it, so its first click disarms as it looks.
    recordButton.armed = audioProcessor.recordArmed.load();
    recordButton.setTooltip (juce::String::fromUTF8 ("Arm MIDI recording \xe2\x80\x94 play your keyboard while transport runs"));

    addAndMakeVisible (statusBar);

    addHoverHint (recordButton, "Arm MIDI recording - play your keyboard while the transport runs");
    addHoverHint (exportButton, "Export - click for options, or drag directly into your DAW");
    addHoverHint (followButton, followButtonHint);
    addHoverHint (fileButton, "File menu - load, save, import, undo/redo");
    addHoverHint (synthTabButton, "Switch between Piano Roll and Synth view - right-click to unload");

    addAndMakeVisible (recordButton);

    playButton.onClick = [this] { togglePlaybackFromMarker(); giveKeysToRoll(); };
    addHoverHint (playButton, "Play/Pause - toggle local playback from the playhead marker");
    addAndMakeVisible (playButton);

    pianoRoll.outputEnabled = &audioProcessor.outputEnabled;
    addAndMakeVisible (pianoRoll);

    setupSynthView();
    paramMappingStrip.setProcessor (&audioProcessor);
    // The strip is added hidden. setView shows it together with the hosted editor.
    addChildComponent (paramMappingStrip);

    synthTabButton.setText (synthTabText());

    pianoRoll.hostIsPlaying = &audioProcessor.hostIsPlaying;
    pianoRoll.hostBpm = &audioProcessor.hostBpm;
    pianoRoll.previewMidi = [this] (const juce::MidiMessage& m) { audioProcessor.pushPreviewMidi (m); };
    pianoRoll.audioScan = &audioProcessor.audioScan;
    pianoRoll.onTogglePlayback = [this] (double beat) { togglePlaybackAt (beat); };

    // What the roll shows is what a save holds, window open or not.
    pianoRoll.onSettingsChanged = [this] { storeRollSettings(); };
    // Both processor hooks capture this window, so the destructor clears them before anything else
    // is torn down.
    audioProcessor.beforeStateSave = [this] { storeRollSettings(); };
    audioProcessor.isPreviewingNotes = [this] { return pianoRoll.isPreviewingInStore(); };

    setWantsKeyboardFocus (true);
    startTimer (16);
    // resized runs once by hand so every child has bounds before the first paint.
    resized();
}

QuaverlyAudioProcessorEditor::~QuaverlyAudioProcessorEditor()
{
    shutdownTrace ("~Editor: BEGIN");
    shutdownTrace ("~Editor: stopTimer()...");
    stopTimer();
    shutdownTrace ("~Editor: stopTimer() done");
    // The choosers are closed first, so no dialog can still deliver a result into a window that is
    // being torn down.
    closeFileChoosers();

    shutdownTrace ("~Editor: nulling callbacks...");
    // The roll's settings are stored one last time while the hooks still exist, so a save made
    // after the window closes holds them.
    storeRollSettings();
    audioProcessor.beforeStateSave = nullptr;
    audioProcessor.isPreviewingNotes = nullptr;
    pianoRoll.onSettingsChanged = nullptr;
    pianoRoll.onTogglePlayback = nullptr;
    hostedEditor.onBrowse = nullptr;
    hostedEditor.onSynthChosen = nullptr;
    audioProcessor.synthHost.onBeforeUnload = nullptr;
    shutdownTrace ("~Editor: callbacks nulled");
    shutdownTrace ("~Editor: hostedEditor.clearEditor()...");
    hostedEditor.clearEditor();
    shutdownTrace ("~Editor: hostedEditor.clearEditor() done");
    // Stops a learn still listening, so no pulse runs into a closing window.
    shutdownTrace ("~Editor: paramMappingStrip.setProcessor(nullptr)...");
    paramMappingStrip.setProcessor (nullptr);
    shutdownTrace ("~Editor: paramMappingStrip.setProcessor() done");

    shutdownTrace ("~Editor: removeAllChildren()...");
    // Children are detached before the member components that form most of them are destroyed.
    removeAllChildren();
    shutdownTrace ("~Editor: removeAllChildren() done");
    shutdownTrace ("~Editor: setLookAndFeel(nullptr)...");
    setLookAndFeel (nullptr);
    shutdownTrace ("~Editor: setLookAndFeel(nullptr) done");
    shutdownTrace ("~Editor: removeFromDesktop()...");
    if (isOnDesktop())
        removeFromDesktop();
    shutdownTrace ("~Editor: removeFromDesktop() done");
    shutdownTrace ("~Editor: detach from parent...");
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    shutdownTrace ("~Editor: detach from parent done");
    shutdownTrace ("~Editor: END (members will destruct now)");
}

void QuaverlyAudioProcessorEditor::readRollSettings()
{
    pianoRoll.settings.startAtBar = audioProcessor.loopStartBar.load();
    pianoRoll.settings.loopEndBeat = audioProcessor.loopEndBeat.load();
    pianoRoll.settings.loopEndManual = audioProcessor.loopEndManual.load();
    pianoRoll.settings.loopCount = audioProcessor.loopCount.load();
    pianoRoll.settings.playbackMode = audioProcessor.playbackMode.load();
    pianoRoll.settings.triggerNote = audioProcessor.triggerNote.load();
    pianoRoll.settings.scaleHighlight = audioProcessor.scaleHighlight.load();
    pianoRoll.settings.scaleRoot = audioProcessor.scaleRoot.load();
    pianoRoll.settings.scaleMode = audioProcessor.scaleMode.load();
    pianoRoll.repaint();
}

// Example: with 3 loads adopted and a count of 4, the roll rereads the settings and the call
// returns true. The next call sees 4 again and returns false.
bool QuaverlyAudioProcessorEditor::adoptLoadedRollSettings()
{
    const int loads = audioProcessor.stateLoadCount.load();

    if (loads == adoptedStateLoads)
        return false;

    adoptedStateLoads = loads;
    readRollSettings();
    return true;
}

void QuaverlyAudioProcessorEditor::storeRollSettings()
{
    // A state loaded since the roll last looked wins over what it shows.
    if (adoptLoadedRollSettings())
        return;

    // Each of the nine settings goes to its own atomic, the same set that readRollSettings reads.
    audioProcessor.loopStartBar.store (pianoRoll.settings.startAtBar);
    audioProcessor.loopEndBeat.store (pianoRoll.settings.loopEndBeat);
    audioProcessor.loopEndManual.store (pianoRoll.settings.loopEndManual);
    audioProcessor.loopCount.store (pianoRoll.settings.loopCount);
    audioProcessor.playbackMode.store (pianoRoll.settings.playbackMode);
    audioProcessor.triggerNote.store (pianoRoll.settings.triggerNote);
    audioProcessor.scaleHighlight.store (pianoRoll.settings.scaleHighlight);
    audioProcessor.scaleRoot.store (pianoRoll.settings.scaleRoot);
    audioProcessor.scaleMode.store (pianoRoll.settings.scaleMode);
}

void QuaverlyAudioProcessorEditor::closeFileChoosers()
{
    // A chooser's dialog is part of the chooser: destroying the chooser takes
    // the dialog out of the modal stack, and its result is never delivered.
    for (auto* chooser : { &openChooser, &saveChooser, &overlayChooser, &pluginChooser, &scanFolderChooser })
        chooser->reset();
}

void QuaverlyAudioProcessorEditor::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const auto background = themeColour (1);
    // The background is the theme colour scaled by 0.8333 with its alpha kept, so a red channel of
    // 240 becomes 200.
    g.fillAll (juce::Colour ((juce::uint8) (int) (background.getRed() * 0.8333333f),
                             (juce::uint8) (int) (background.getGreen() * 0.8333333f),
                             (juce::uint8) (int) (background.getBlue() * 0.8333333f),
                             background.getAlpha()));

    const auto bar = themeColour (0);
    g.setColour (bar);
    // The bar is at most 40 high, with a one-pixel divider on its last row.
    g.fillRect (0, 0, W, juce::jmin (H, 40));

    if (W > 0)
    {
        g.setColour (juce::Colour (0xff334155));
        g.fillRect (0, 39, W, 1);
    }

    const auto brandFont = getInterExtraBoldFont (25.5f);
    g.setFont (brandFont);
    // The text is black on a bright bar and white on a dark one.
    g.setColour (bar.getBrightness() > 0.5f ? juce::Colour (0xff000000) : juce::Colour (0xffffffff));
    const float brandWidth = brandFont.getStringWidthFloat ("MIDI");
    g.drawText ("MIDI", 10, 9, (int) (brandWidth + 2.0f), 25, juce::Justification::centredLeft, true);
    float x = brandWidth + 12.0f;

    // The logo is decoded on first paint and kept in productLogo, so later paints reuse it.
    if (! productLogo.isValid())
        productLogo = decodeProductLogo();

    if (const auto& logo = productLogo; logo.isValid() && logo.getHeight() > 0)
    {
        // The width keeps the image's aspect at a height of 21.32. A 252 × 126 image gives about
        // 42.6, which is truncated to 42 for drawing.
        const float logoWidth = (float) logo.getWidth() / (float) logo.getHeight() * 21.32f;
        g.drawImage (logo, juce::Rectangle<float> ((float) (int) x, 9.0f, (float) (int) logoWidth, 21.0f));
        x += logoWidth + 6.0f;
    }

    g.setColour (juce::Colour (0xff64748b));
    g.setFont (getInterFont (10.0f));
    x += 2.0f;
    // On the logo's line, not below it.
    g.drawSingleLineText ("v0.7.0", (int) x, versionBaselineY);

    // The 42 pixels leave room for the version text before the host-playing light.
    x += 42.0f;
    const bool hostPlaying = audioProcessor.hostIsPlaying.load();
    g.setColour (hostPlaying ? juce::Colour (0xffef4444) : juce::Colour (0xff64748b));
    g.fillEllipse (x, 14.0f, 10.0f, 10.0f);
    g.setFont (getInterFont (11.0f));
    g.drawText (hostPlaying ? "DAW PLAYING" : "Stopped", (int) (x + 14.0f), 10, 80, 20, juce::Justification::centredLeft, true);
}

void QuaverlyAudioProcessorEditor::resized()
{
    const int W = getWidth(), H = getHeight();
    // The processor keeps the size so the next window opens at it.
    audioProcessor.editorW = W;
    audioProcessor.editorH = H;

    synthTabButton.setBounds (W - 110, 8, 100, 24);
    fileButton.setBounds (W - 162, 8, 48, 24);
    exportButton.setBounds (W - 232, 8, 66, 24);
    // The play, record and follow buttons sit at fixed offsets from the centre. With a width of
    // 1000, play starts at x 438, record at 466, and follow at 494.
    const int C = W / 2;
    playButton.setBounds (C - 62, 8, 24, 24);
    recordButton.setBounds (C - 34, 8, 24, 24);
    followButton.setBounds (C - 6, 8, 68, 24);

    const int T = juce::jmin (H, 40);
    // The content area sits 6 pixels inside the window below the bar, clamped at 0 for very small
    // windows.
    juce::Rectangle<int> area (6, T + 6, juce::jmax (0, W - 12), juce::jmax (0, H - T - 12));

    if (updateBanner.isVisible())
    {
        // The banner takes up to 26 pixels, plus a 4-pixel gap, from the top of the content.
        updateBanner.setBounds (area.removeFromTop (juce::jmin (area.getHeight(), 26)));
        area.removeFromTop (juce::jmin (area.getHeight(), 4));
    }

    // The roll and the synth view share the same area; the strip takes its bottom 40 pixels in the
    // synth view.
    pianoRoll.setBounds (area);
    auto synthArea = area;
    paramMappingStrip.setBounds (synthArea.removeFromBottom (juce::jmin (synthArea.getHeight(), 40)));
    hostedEditor.setBounds (synthArea);

    placeStatusBar();
    // The status bar is raised above whichever view is showing, without taking keyboard focus.
    statusBar.toFront (false);
}

void QuaverlyAudioProcessorEditor::focusGained (FocusChangeType)
{
    // Focus that lands on the window is passed on to the roll while the roll is showing.
    if (pianoRoll.isShowing() && ! pianoRoll.hasKeyboardFocus (false))
        pianoRoll.grabKeyboardFocus();
}

bool QuaverlyAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Only the space key is consumed; every other key returns false and is left to other handlers.
    if (key.getKeyCode() != juce::KeyPress::spaceKey)
        return false;

    // Space reports why playback cannot start when the output is switched off or the host is
    // playing; otherwise it toggles playback from the marker.
    if (! audioProcessor.outputEnabled.load())
        pianoRoll.showOutputDisabledMessage();
    else if (audioProcessor.hostIsPlaying.load())
        pianoRoll.showDawPlayingMessage();
    else
        togglePlaybackFromMarker();

    return true;
}

void QuaverlyAudioProcessorEditor::setView (int view)
{
    currentView = view;

    if (view == 1)
    {
        pianoRoll.setVisible (false);
        hostedEditor.setVisible (true);
        paramMappingStrip.setVisible (true);
        synthTabButton.setText ("Piano Roll");

        auto& host = audioProcessor.synthHost;
        // The synth's editor is made only when a synth is loaded and none is shown yet, and any
        // previous one is cleared before showing it.
        if (host.isPluginLoaded() && hostedEditor.getPluginEditor() == nullptr)
        {
            auto* editor = host.getOrCreateEditor();
            hostedEditor.clearEditor();
            if (editor != nullptr)
                hostedEditor.showPluginEditor (editor);
        }
    }
    else
    {
        pianoRoll.setVisible (true);
        hostedEditor.setVisible (false);
        paramMappingStrip.setVisible (false);
        synthTabButton.setText (synthTabText());
    }

    resized();
    repaint();

    // Keys go back to the roll only when returning to it; the synth view keeps its own focus.
    if (view == 0)
        giveKeysToRoll();
}

void QuaverlyAudioProcessorEditor::addHoverHint (juce::Component& component, const juce::String& hint)
{
    // Each call makes a new listener for the component and records it in hoverListeners. The false
    // argument means the component's children do not send it events.
    auto* listener = new HL (*this, hint);
    component.addMouseListener (listener, false);
    hoverListeners.add (listener);
}
