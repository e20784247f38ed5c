#pragma once

#include "plugin/PluginProcessor.h"
#include "window/ParamMappingStrip.h"
#include "host/SynthPanel.h"
#include "roll/PianoRollEditor.h"
#include "net/ServiceTask.h"
#include "window/TopBarButtons.h"
#include "window/UpdateBanner.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Written by the window's first member, so it runs after every other member
// has been destroyed.
struct EditorDestroyedTrace
{
    ~EditorDestroyedTrace();
};

// The plug-in's window: a 40-pixel top bar with the brand, the host's
// transport state and six buttons, the piano roll below it and a fading status
// bar over the roll's bottom edge.
class QuaverlyAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::Timer
{
public:
    explicit QuaverlyAudioProcessorEditor (QuaverlyAudioProcessor&);
    ~QuaverlyAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    // The window itself takes the focus only when the system hands it back
    // (a closed menu, dialog or chooser): the roll's keys go to the roll.
    void focusGained (FocusChangeType) override;
    // Keeps the window in step with playback and with other threads
    // (window/EditorTimer.cpp).
    void timerCallback() override;

    // 0 shows the piano roll, 1 the synth panel.
    void setView (int view);

    // A one-line hint over the bottom of the roll that fades in and out; the
    // window's timer runs the fade (window/StatusBar.cpp).
    class StatusBar : public juce::Component
    {
    public:
        StatusBar() { setInterceptsMouseClicks (false, false); } // hints never take the roll's presses

        void setTexts (const juce::String& title, const juce::String& text, const juce::Image& icon);
        void paint (juce::Graphics&) override;
        // Just wide enough for the shown text in one line; where the room is
        // narrower, as many lines high as the text needs (up to the room's
        // height), growing up from the room's bottom-left corner.
        juce::Rectangle<int> boundsWithin (juce::Rectangle<int> room) const;
        // The shown text broken into lines no wider than the text column.
        juce::StringArray wrappedLines (int width) const;
        int textColumnX() const;

        juce::String shownTitle, shownText;
        juce::Image shownIcon;
        float alpha = 0.0f;
        juce::String targetText, targetTitle;
        juce::Image targetIcon;
    };

    // Sets the window's hover hint while the mouse is over one top-bar control.
    struct HL : public juce::MouseListener
    {
        HL (QuaverlyAudioProcessorEditor& ownerToUse, const juce::String& hintToShow) : owner (ownerToUse), hint (hintToShow) {}
        void mouseEnter (const juce::MouseEvent&) override { owner.hoverHint = hint; }
        void mouseExit (const juce::MouseEvent&) override { owner.hoverHint = {}; }

        QuaverlyAudioProcessorEditor& owner;
        juce::String hint;
    };

    void addHoverHint (juce::Component& component, const juce::String& hint);

    //==============================================================================
    // Top-bar handlers (window/FileMenu.cpp). Menus are asynchronous: their
    // results arrive at the *Result handlers, which take the item id (0 when
    // the menu was dismissed).
    juce::PopupMenu createFileMenu();
    void showFileMenu();
    void fileMenuResult (int itemId);
    void showUnloadSynthMenu();
    void unloadSynthMenuResult (int itemId);
    // After a top-bar button, a menu or a dialog: the roll (when it is the
    // shown view) has the keyboard again, so its keys work without a click.
    void giveKeysToRoll();
    // Local playback from the roll's playhead marker or from a beat; a second
    // call stops it. The Space key adds the output and host checks.
    void togglePlaybackFromMarker();
    void togglePlaybackAt (double beat);
    void toggleRecordArm();
    void cycleFollowMode();
    juce::File getDragFile();
    void exportFromMenu (int itemId);
    bool canExportAudio();
    // "Export Audio (.wav)" (window/AudioExportActions.cpp): renders, then
    // shows the result window; its button value goes to showExportResult,
    // whose "Save As" chooser hands the chosen file to saveRenderedAudio.
    void exportAudioFile();
    void showExportResult (int buttonValue);
    void saveRenderedAudio (const juce::File& chosen);

    // Moves the notes recorded since the last tick into the store behind one
    // undo step; returns how many were moved.
    int moveRecordedNotesIntoStore();

    PianoRollEditor& getPianoRoll() { return pianoRoll; }
    SynthTabButton& getSynthTabButton() { return synthTabButton; }
    FileButton& getFileButton() { return fileButton; }
    FollowButton& getFollowButton() { return followButton; }
    MidiDragButton& getExportButton() { return exportButton; }
    RecordButton& getRecordButton() { return recordButton; }
    PlayButton& getPlayButton() { return playButton; }
    StatusBar& getStatusBar() { return statusBar; }
    UpdateBanner& getUpdateBanner() { return updateBanner; }
    const juce::String& getHoverHint() const noexcept { return hoverHint; }
    int getCurrentView() const noexcept { return currentView; }

    // Note files (window/NoteFileActions.cpp): import, merge and export through
    // asynchronous choosers; the chooser-result handlers take the chosen file so
    // they can be driven directly.
    void chooseImportFile();
    void chooseMergeFile();
    void exportMidi();
    void exportMpe();
    void importNotesFromFile (const juce::File&);
    void mergeNotesFromFile (const juce::File&);
    void writeMidiFile (const juce::File&);
    void writeMpeFile (const juce::File&);
    // The File menu's image chooser result: the roll's overlay.
    void loadOverlayImage (const juce::File&);

    // The synth view's load flow (window/SynthLoadFlow.cpp). Menu and chooser
    // results arrive asynchronously; their handlers take the result so they
    // can be driven directly.
    HostedPluginEditor& getSynthPanel() { return hostedEditor; }
    ParamMappingStrip& getParamMappingStrip() { return paramMappingStrip; }
    SynthBrowserModel* getBrowserModel() { return browserModel.get(); }
    juce::PopupMenu buildSynthBrowseMenu();
    juce::PopupMenu buildScanPathsMenu() const;
    void showSynthBrowseMenu();
    void synthBrowseMenuResult (int id);
    void chooseVst3File();
    void showScanPathsMenu();
    void scanPathsMenuResult (int id);
    void addScanDirectory (const juce::File& chosen);
    void loadChosenSynth (const juce::File&);
    // The completion of every load started here: the result reaches
    // onPluginLoaded through the message queue, and only while this window lives.
    SynthHost::LoadCallback postPluginLoadResult();
    void onPluginLoaded (bool ok, const juce::String& error);
    // The hosted synth's name, or a synth the project names but that could
    // not be loaded here followed by " (missing)"; "" when there is neither.
    juce::String hostedSynthName() const;

    // Audio scan and image choosers of the File menu (window/ScanActions.cpp).
    // The scan's chooser result asks for confirmation; its "Scan" answer
    // (result 1) starts the analysis with the tempo of the time of asking.
    void chooseScanAudioFile();
    void chooseOverlayImageFile();
    void showScanAudioDialog (const juce::File&);
    void startScanFromDialog (int result, const juce::File&, double bpm);

private:
    void pushPlaybackState();
    // The roll's nine loop, playback and scale settings, kept in the processor:
    // read from it at opening and after a state load, written as they change.
    void readRollSettings();
    bool adoptLoadedRollSettings();
    void storeRollSettings();
    int adoptedStateLoads = 0;
    void placeStatusBar();
    void updateStatusTexts();
    void fadeStatusBar();
    void adoptNewlyLoadedSynth();
    // In the roll view the tab names the synth as it stands now: a project
    // load may have brought one that is missing here, or taken one away.
    void refreshSynthTab();
    // The tab's text in the roll view: the hosted synth, or room for one.
    juce::String synthTabText() const;
    void warnAtFullPolyphony();
    void setupSynthView();
    // Hands the hosted plug-in's editor to the panel and grows the window to fit.
    void adoptHostedEditor();
    void closeFileChoosers();

    EditorDestroyedTrace destroyedTrace;
    int currentView = 0;
    QuaverlyAudioProcessor& audioProcessor;
    SynthTabButton synthTabButton;
    FileButton fileButton;
    int adoptedLoadCount = 0; // the synth host's load whose editor was last adopted
    FollowButton followButton;
    juce::Image productLogo; // decoded on first paint
    MidiDragButton exportButton;
    RecordButton recordButton;
    PlayButton playButton;
    StatusBar statusBar;
    juce::String hoverHint;
    juce::OwnedArray<HL> hoverListeners;
    // Every file chooser of the window is held here and closed first when the
    // window goes: none may outlive the plug-in's code or reach a closed window.
    std::unique_ptr<juce::FileChooser> openChooser, saveChooser;
    std::unique_ptr<juce::FileChooser> overlayChooser; // the audio-scan and image choosers
    PianoRollEditor pianoRoll;
    HostedPluginEditor hostedEditor;
    ParamMappingStrip paramMappingStrip;
    std::unique_ptr<SynthBrowserModel> browserModel;
    std::unique_ptr<juce::FileChooser> pluginChooser, scanFolderChooser;
    UpdateBanner updateBanner;
    // This window's update check: cancelled and joined when the window closes.
    ServiceTask updateCheck;
    // Shows the tooltips of the roll and the top-bar buttons; last, so it goes first.
    juce::TooltipWindow tooltipWindow { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuaverlyAudioProcessorEditor)
};
