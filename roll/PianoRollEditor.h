#pragma once

#include "core/NoteData.h"
#include "roll/BoxSelection.h"
#include "roll/HoldGesture.h"
#include "roll/HoverState.h"
#include "roll/ImageOverlay.h"
#include "roll/LaneGesture.h"
#include "roll/PanelLayout.h"
#include "roll/Panels.h"
#include "roll/PencilGesture.h"
#include "roll/PointGesture.h"
#include "roll/RazorStroke.h"
#include "roll/RollImages.h"
#include "roll/RollSettings.h"
#include "roll/RollView.h"
#include "roll/RulerDrag.h"
#include "roll/SelectionScale.h"
#include "roll/RightButtonGesture.h"
#include "roll/StatusMessage.h"
#include "roll/ToolDialogEdits.h"
#include "roll/ToolPanels.h"
#include "roll/VelocityLane.h"
#include "roll/ViewPan.h"
#include "roll/ZoomGesture.h"
#include "roll/RollMenus.h"
#include "tools/NoteColours.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class ArpDialog;
class LFODialog;
class AudioScan;
class NoteStore;
class TuneDialog;
struct TitleStripDrag;

// Free helpers shared by the roll's painters and handlers.
bool isBlackKey (int noteNumber) noexcept;
// Note 60 is "C5". Floor division and modulo, so pitches below 0 (reachable
// through curve offsets) still name a note instead of indexing out of range.
juce::String noteNameWithOctave (int noteNumber);
juce::Colour themeBackgroundColour();
juce::Colour themeSurfaceLight();
juce::Colour themeAccentLight();
juce::Colour themeAccentPale();

// The twelve scales of the scale highlight, indexed by settings.scaleMode.
struct ScaleDefinition
{
    const char* name;
    bool inScale[12];
};
const ScaleDefinition& getScale (int scaleMode) noexcept; // out-of-range modes give the first
bool isInScale (int pitch, int scaleRoot, int scaleMode) noexcept;

// The piano roll: shows and edits the notes of the processor's note store.
// One class, its definitions split by concern across roll/*.cpp.
class PianoRollEditor : public juce::Component,
                        public juce::FileDragAndDropTarget,
                        public juce::SettableTooltipClient,
                        public juce::Timer
{
public:
    explicit PianoRollEditor (NoteStore* store);
    ~PianoRollEditor() override;

    //==============================================================================
    // juce::Component
    void paint (juce::Graphics&) override;
    // Keeps open tool dialogs whole inside the roll (RollToolDialogs.cpp).
    void resized() override;

    // juce::FileDragAndDropTarget (roll/RollFileDrop.cpp): images become the
    // overlay, note files replace the notes.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // juce::Timer: repaints while an audio scan analyses.
    void timerCallback() override;

    //==============================================================================
    // Links to the processor, set by the main window after construction.
    NoteStore* noteStore = nullptr;
    // Sends audition MIDI (a clicked key, a note being drawn) to the audio thread.
    std::function<void (const juce::MidiMessage&)> previewMidi;
    std::atomic<double>* hostBpm = nullptr;
    std::atomic<bool>* hostIsPlaying = nullptr;
    std::atomic<bool>* outputEnabled = nullptr;
    std::function<void (double beat)> onTogglePlayback;
    // Called when a loop, playback or scale setting below changes by a gesture.
    std::function<void()> onSettingsChanged;
    void settingsChanged() { if (onSettingsChanged != nullptr) onSettingsChanged(); }

    //==============================================================================
    // Notes and selection
    std::vector<NoteData> noteCache;
    int currentNoteId = -1;
    std::set<int> selectedNoteIds;
    std::set<std::pair<int, int>> selectedPoints;
    std::vector<NoteData> clipboardNotes;

    void refreshNotesFromStore();

    // The notes as a fresh temporary MIDI file for export and drag to the host;
    // an empty File when there are no notes (window/NoteFileActions.cpp).
    juce::File exportMidiToTempFile();
    double getLoopLengthBeats() const;
    int getLanesPanelHeight() const { return view.lanesVisible ? 144 : 24; }

    //==============================================================================
    // The roll's parts: each gesture, panel and overlay keeps its state in a
    // struct declared beside the file that owns it.
    PencilDrag pencilDrag;             // PencilGestures.cpp: move, copy, resize, end handle
    HoldGesture hold;                  // PencilGestures.cpp, RollStatus.cpp
    PointDrag pointDrag;               // PointGestures.cpp
    HandleDrag handleDrag;             // PointGestures.cpp
    BoxSelection boxSelection;         // RollMouse.cpp, PointGestures.cpp
    RazorStroke razor;                 // RazorTool.cpp
    RightButtonGesture rightButton;    // RightButton.cpp
    ViewPan viewPan;                   // RollMouse.cpp
    VelocityDrag velocityDrag;         // VelocityLane.cpp, LaneGestures.cpp
    // Expression lane drags, indexed by view.activeLane: 1 pan, 2 pressure, 3 slide
    // (0, the pitch lane, has none). LaneGestures.cpp
    LaneDrag laneDrags[4];
    HoverState hover;                  // RollHover.cpp
    StatusMessage statusMessage;       // RollStatus.cpp, RollOverlays.cpp
    ImageOverlay imageOverlay;         // RollFileDrop.cpp, RollOverlays.cpp
    DesignPanel designPanel;           // RollToolPanels.cpp
    ColourPanel colourPanel;           // RollToolPanels.cpp
    ScanPanel scanPanel;               // RollOverlays.cpp
    ImagePanel imagePanel;             // RollPanels.cpp
    RollView view;                     // RollGeometry.cpp, RollWheel.cpp: zoom, scroll, follow, lanes
    ZoomGesture zoomGesture;           // RollWheel.cpp, paint/RollPaintZoom.cpp
    RollSettings settings;             // RollPanels.cpp: loop, playback and scale, mirrored from the processor
    RulerDrag rulerDrag;               // RollMouse.cpp: play marker, loop end, time range
    SelectionScale selectionScale;     // RollMouse.cpp
    ModifierPreview modifierPreview;   // RollHover.cpp
    LfoEdit lfoEdit;                   // RollLfo.cpp
    ArpEdit arpEdit;                   // RollToolDialogs.cpp
    DialogDragBounds dialogDrag;       // RollToolDialogs.cpp: where a tool dialog's drag stops
    Audition audition;                 // RollKeys.cpp, PencilGestures.cpp
    RollImages images;                 // RollImages.cpp

    //==============================================================================
    // Tools: 0 pencil, 1 point, 2 select, 3 razor.
    int currentTool = 0;
    int previousTool = 0;
    double lastNoteLength = 1.0;
    // The velocity lane: which value it shows and edits (0 strike, 1 release).
    int velocityField = 0;
    juce::String hoverHint;

    // Lane buttons stack lanes in this order; tool buttons run 0..3.
    static constexpr int laneButtonOrder[4] = { 0, 1, 3, 2 };

    //==============================================================================
    // Status message and the hold's time-out

    juce::Image* getStatusHint (juce::String& text);
    void showPolyphonyWarning();
    void showOutputDisabledMessage();
    void showDawPlayingMessage();
    void updateStatusFade();
    void checkHoldTimeout();
    void addPitchPointWithEnds (int noteId, double time, double value);

    //==============================================================================
    // Cursors and icons (RollImages.cpp)
    juce::MouseCursor getCursorForTool() const;

    //==============================================================================
    // File drops (RollFileDrop.cpp)
    bool fileDragOver = false;
    // Places a decodable image file as the overlay at the view's left edge;
    // false (and nothing changed) when it does not decode.
    bool placeOverlayImage (const juce::File& file);
    // Notes read from a file: one undo step, then they replace or join the notes.
    void putNotesFromFile (const std::vector<NoteData>& notes, bool replaceAll);

    //==============================================================================
    // Geometry (component pixels). Safe before layout: the scales never reach
    // zero, so nothing divides by zero or turns a non-finite value into an int.
    float getPixelsPerBeat() const;
    float getRowHeight() const;
    // The same scales for a roll of that size and view (the image a zoom
    // gesture scales was painted at another view).
    static float pixelsPerBeatFor (int width, int totalBeats, float zoomX) noexcept;
    static float rowHeightFor (int height, float zoomY) noexcept;
    float getVisibleBeats() const;
    float getVisibleRows() const;
    float beatToX (double beat) const;
    double xToBeat (float x) const;
    float pitchToY (int pitch) const;
    float pitchToYFractional (double pitch) const;
    int yToPitch (float y) const;
    float semitonesToPixels (double semitones) const;
    double pixelsToSemitones (float dy) const;
    juce::Rectangle<float> getGridArea() const;
    int computeTotalBeats() const;
    double snapBeat (double beat, bool noSnap) const;
    void autoScrollNearEdges (float x, float y);
    void clampScroll();
    void applyFollowMode();

    //==============================================================================
    // Hit testing and selection
    int hitTestNote (float x, float y) const;
    int hitTestNoteStart (float x, float y) const;
    bool isNoteAt (int noteNumber, double beat) const;
    std::pair<int, int> hitTestPitchPoint (float x, float y) const;
    int hitTestBezierHandle (int noteId, float x, float y, bool& isInHandle) const;
    bool isOverPlayheadMarker (float x, float y) const;
    SelectionBounds getSelectionBounds() const;
    int hitTestSelectionHandle (float x, float y) const;
    void updateBoxSelection (float x0, float y0, float x1, float y1, bool additive);
    void paintBoxSelection (juce::Graphics&);
    void paintSelectionBounds (juce::Graphics&);

    // Where a note is drawn (shared by hit tests and painters).
    float noteX (const NoteData& note) const { return beatToX (note.startBeat); }
    float noteWidth (const NoteData& note) const;
    float curveCentreY (const NoteData& note, double beat) const;
    juce::Point<float> pitchPointPosition (const NoteData& note, const PitchPoint& p) const;
    const NoteData* findCachedNote (int id) const;

    //==============================================================================
    // Painting: the roll's fixed layers
    void paintGrid (juce::Graphics&);
    void paintKeyboard (juce::Graphics&);
    void paintHeader (juce::Graphics&);
    void paintRuler (juce::Graphics&);
    void paintToolbar (juce::Graphics&);
    void paintPlayhead (juce::Graphics&, bool playing, double position);
    void paintModifierGuides (juce::Graphics&);
    void paintHelpButton (juce::Graphics&);

    // Painting: the note layer
    void paintNotes (juce::Graphics&);
    // Draws a note the clip may show (see notesDrawnWithin).
    void paintNote (juce::Graphics&, const NoteData& note, bool selected);
    // The notes, in their order, that may draw within an area (and the
    // clip's region, when given): the rest lie wholly outside it.
    void notesDrawnWithin (juce::Rectangle<int> area, juce::LowLevelGraphicsContext* clip, std::vector<const NoteData*>& notes) const;
    void paintLaneCurve (juce::Graphics&, const NoteData& note, bool selected, int lane);
    void paintPitchPoints (juce::Graphics&, const NoteData& note, bool selected);
    juce::String pitchLabelText (const NoteData& note, double pitchOffset) const;
    bool isNoteSelected (int id) const;
    bool isPointSelected (int noteId, int pointIndex) const;
    // The x range (component pixels) outside which nothing of the note is drawn.
    juce::Range<double> noteDrawnSpan (const NoteData& note) const;
    // The y range (component pixels) outside which nothing of the note is drawn.
    juce::Range<double> noteDrawnRows (const NoteData& note) const;
    // The box a note's name is drawn in (empty when it has none), and how
    // far right of the box's left its letters can reach.
    juce::Rectangle<int> noteNameBox (const NoteData& note) const;
    float noteNameInkRight (const NoteData& note) const;

    //==============================================================================
    // Mouse input. RollMouse.cpp routes every press, drag and release; the
    // gesture files below take the events meant for them and return true.
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // Pencil and point gestures (PencilGestures.cpp, PointGestures.cpp)
    bool pointOrHandlePress (const juce::MouseEvent&);  // pencil (or point tool + Shift) on a handle or a point
    bool pointToolPress (const juce::MouseEvent&);      // point tool, left button
    bool pointRightPress (const juce::MouseEvent&);     // right button on pitch points
    bool pointMiddlePress (const juce::MouseEvent&);    // middle button on a pitch point: pulls its handles
    bool extendCurvePress (const juce::MouseEvent&);    // Shift-press on empty grid with the pitch lane
    void pencilPress (const juce::MouseEvent&);         // the rest of a pencil press on the grid
    bool pencilAndPointDrag (const juce::MouseEvent&);
    bool pencilAndPointUp (const juce::MouseEvent&);
    // The current note's end handle (a square after its end).
    juce::Rectangle<float> getEndHandleBounds (const NoteData&) const;

    // Helpers of the pencil and point gestures.
    double gridStepBeats() const;
    double gridRoundBeat (double beat) const;             // snapBeat's rounding without its floor at 0
    double fractionOfNote (const NoteData&, double beat) const; // 0 for a zero-length note
    double relativeTimeInNote (const NoteData&, float x) const;
    double beatOffsetInNote (const NoteData&, float x) const;
    float rowCentreY (int pitch) const;
    bool isInEditGrid (float x, float y) const;
    void rememberNoteLength (const NoteData&);
    void setPointTargets (int noteId, const std::map<int, std::pair<double, double>>& targets);
    void auditionDrawStart (int noteNumber, int velocity);
    void auditionDrawStop();
    bool pencilNotePress (const juce::MouseEvent&);
    void pencilPlainNotePress (const juce::MouseEvent&, const NoteData&);
    void pencilShiftNotePress (const juce::MouseEvent&, const NoteData&);
    void rebuildResizeOrigins (int noteId, bool withStarts);
    void makeDragCopies();
    void dragEndHandle (const juce::MouseEvent&);
    void dragResize (const juce::MouseEvent&);
    void dragMove (const juce::MouseEvent&);
    void dragSegment (float x, float y);
    void releasePencilGestures (const juce::MouseEvent&);
    bool grabBezierHandle (float x, float y, bool makeBroken);
    void pullHandlesFromPoint (int noteId, int index, float x, float y);
    void startPointBox (float x, float y, bool additive);
    void dragHandle (const juce::MouseEvent&);
    void dragPitchPoint (const juce::MouseEvent&);
    void dragPointBox (const juce::MouseEvent&);
    void releasePointGestures (const juce::MouseEvent&);
    void beginNoteMove (const NoteData& note, float x, float y);

    // Expression lanes and the velocity lane (LaneGestures.cpp, VelocityLane.cpp)
    bool lanesPanelPress (const juce::MouseEvent&);     // header row and velocity lane
    bool expressionLanePress (const juce::MouseEvent&); // pencil with an expression lane active
    bool laneDrag (const juce::MouseEvent&);
    bool laneUp (const juce::MouseEvent&);
    void paintVelocityLane (juce::Graphics&);
    // expressionLanePress takes a left pencil press with a lane active, and a
    // right press with a lane active whatever the tool (after the multi-note
    // menu test). lanesPanelPress returns false for presses above the panel.

    juce::Rectangle<float> getVelocityLaneBounds() const;
    float velocityToY (int velocity) const;
    int yToVelocity (float y) const;
    int velocityStemAt (float x) const;
    int velocityHandleAt (float x, float y) const;

    void setVelocityFromLane (int noteId, float y);

    //==============================================================================
    // Routing, selection scaling, ruler, toolbar, keyboard column (RollMouse.cpp)
    void startBoxSelection (float x, float y, bool additive);
    void startSelectionScaling (int handle, float y);
    void dragSelectionScaling (const juce::MouseEvent&);
    void auditionKeyboardPitch (int pitch);
    void stopKeyboardAudition();
    juce::Point<float> razorSnap (const juce::MouseEvent&) const;
    void razorSlice (float x0, float y0, float x1, float y1);
    void paintRazorLine (juce::Graphics&);

    //==============================================================================
    // Keys (RollKeys.cpp)
    bool keyPressed (const juce::KeyPress&) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;
    void copySelectionToClipboard();
    void pasteClipboardAtMarker();
    void duplicateSelection();
    void deleteFromKeys();
    void moveSelectedPointsBy (double semitones);
    void transposeNotesBy (int semitones);
    void togglePlaybackFromKeys();
    void addSelectedCopies (const std::vector<NoteData>& notes, double offset); // moved by offset; they become the selection

    // A click in the roll must leave the keyboard with it. When the window gets
    // the system focus only after the press, the framework hands it to the
    // window's top component; this takes it back for the clicked roll.
    struct ClickFocus : public juce::FocusChangeListener
    {
        explicit ClickFocus (PianoRollEditor& r);
        ~ClickFocus() override;
        void globalFocusChanged (juce::Component* focused) override;
        void pressed();
        void released();
        bool isClaiming() const;

        PianoRollEditor& roll;
        juce::uint32 claimUntilMs = 0;
    };
    ClickFocus clickFocus { *this };

    // Gives the keyboard back to the roll once something that took it (a
    // dialog, a window, a top-bar button) is done; nothing while hidden.
    void takeKeyboardBack();
    // After an undo or redo: the selection and the current note forget notes
    // and points the restored list no longer has.
    void forgetVanishedSelection();

    //==============================================================================
    // Hover, wheel and pinch (RollHover.cpp, RollWheel.cpp)
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseMagnify (const juce::MouseEvent&, float scaleFactor) override;
    void zoomHorizontallyAround (float x, float newZoom);
    void zoomVerticallyAround (float y, float newZoom);
    // Each wheel or pinch zoom step: the gesture runs on, its settle timer restarts.
    void zoomStepTaken();
    // From the settle timer: once no step came for ZoomGesture::settleMs, the
    // gesture ends and the settled view is painted exactly.
    void settleZoomGesture();

    //==============================================================================
    // Context menus (RollMenus.cpp). Shown by menuPresenter when it is set
    // (tests take the items and answer with an id), else as pop-up menus.
    // Results arrive later, through a safe pointer: a closed roll ignores them.
    enum class MenuKind { note, multiNote, point, segment };
    std::function<void (MenuKind, const RollMenu&, std::function<void (int)>)> menuPresenter;
    RollMenuTools getMenuTools() const;
    void showRollMenu (MenuKind, const RollMenu&, juce::Point<float> at, std::function<void (PianoRollEditor&, int)> onResult);
    void openNoteMenu (int noteId, float x, juce::Point<float> at);
    void openMultiNoteMenu (juce::Point<float> at);
    void showPointMenu (float x, float y);
    void showSegmentLfoMenu (int noteId, int segment, juce::Point<float> at); // "Add LFO..." for points segment, segment + 1
    void handleNoteMenuResult (int result, int noteId, LfoSegment segment);
    void handleMultiNoteMenuResult (int result);
    void handlePointMenuResult (int result, const PointMenu& menu);
    void deleteSelectedNotes();
    void toggleGhostOfSelection();
    bool anySelectedGhost() const;
    // A deleted pitch point leaves the selection; later points of its note move down one.
    void forgetDeletedPitchPoint (int noteId, int index);
    void removePitchPoints (const std::set<std::pair<int, int>>& points);
    // The playback settings' typed values (the panels open these windows).
    void openStartAtBarWindow();
    void openLoopCountWindow();
    void handleStartAtBarResult (int result, const juce::String& typed);
    void handleLoopCountResult (int result, const juce::String& typed);

    //==============================================================================
    // Right-button gestures (RightButton.cpp)
    void startGhostPainting (float x, float y);
    void ghostPaintNoteAt (float x, float y);
    bool rightButtonPress (const juce::MouseEvent&); // the note menus' and erasing's part of a right press
    bool rightButtonDrag (const juce::MouseEvent&);
    bool rightButtonUp (const juce::MouseEvent&);

    //==============================================================================
    // LFO dialog and Set Pitch (RollLfo.cpp, RollSetPitch.cpp)
    std::unique_ptr<LFODialog> lfoDialog;
    void openLfoDialog (int noteId, int a, int b);
    void applyLfoPoints (const PointList& generated, double ta, double tb);
    void acceptLfo();
    void cancelLfo();
    void closeLfoDialog();
    // Set Pitch works on the point menu's copy of the selection.
    void showSetPitchWindow (const std::set<std::pair<int, int>>& points);
    void applySetPitchResult (int result, const juce::String& typed, const std::set<std::pair<int, int>>& points);

    //==============================================================================
    // Tool dialogs and panels (RollToolDialogs.cpp, RollToolPanels.cpp)
    // The arpeggiator and tuning dialogs: child components, and with the LFO
    // dialog never more than one of the three open.
    // Their callbacks reach the roll through a safe pointer, and a dialog
    // closed from its own callback is destroyed as the last step.
    std::unique_ptr<ArpDialog> arpDialog;

    void openArpeggiator();
    void applyArpPreview (std::vector<NoteData> notes);
    void acceptArpeggiator();
    void cancelArpeggiator();
    // An arpeggiation left open (the dialog replaced or the roll closed) keeps
    // its notes, with the undo step that brings the source notes back.
    void keepOpenArpeggiation();
    void closeArpDialog();

    // While the arpeggiator or LFO dialog is open, the notes in the store are
    // its preview: the user's change only once applied (Cancel puts them back).
    bool isPreviewingInStore() const noexcept { return arpDialog != nullptr || lfoDialog != nullptr; }

    std::unique_ptr<TuneDialog> tuneDialog;
    void openTuneDialog();
    void openTunePointsDialog();
    void applyTuneNotes();
    void applyTunePoints (const std::set<std::pair<int, int>>& pairs);
    void closeTuneDialog();

    // One tool dialog (arpeggiator, tuning, LFO) or the colour panel at a
    // time: opening one first cancels an open one of another kind, exactly as
    // its Cancel would (a reopened arpeggiator keeps its preview, a tuning
    // dialog just closes).
    enum class ToolDialogKind { none, arpeggiator, tuning, lfo, colour };
    void cancelToolDialogsOtherThan (ToolDialogKind kept);
    // Escape's part, and the design panel's before it opens: the open tool
    // dialog's or colour panel's Cancel. False when none is open.
    bool cancelOpenToolDialog();
    // Before an LFO dialog opens: cancels every open tool dialog, an LFO one
    // included. True when that LFO dialog was previewing noteId.
    bool cancelToolDialogsBeforeLfo (int noteId);
    // Shows a tool dialog of w x h beside these notes, inside the roll and
    // clear of the hint bar's room, scaled down as a whole where the roll is
    // too small for it; a drag by its title stops at the roll's edges.
    void showToolDialog (juce::Component& dialog, TitleStripDrag& titleDrag, juce::Rectangle<float> notes, int w, int h);
    // Moves an open dialog in, and rescales it, where the roll no longer holds it whole.
    void keepDialogInside (juce::Component& dialog);
    // The typed-value windows (Set Pitch, Start At Bar, Loop Count) lie on
    // the desktop: centred over the roll, above the hint bar's room.
    void placeWindowOverRoll (juce::Component& window) const;

    // Joins the selected notes into one gliding note (one undo step).
    void joinNotes();

    // The design panel (theme, grid opacity, note thickness). It opens alone:
    // it takes every press, so an open tool dialog or colour panel is
    // cancelled first.
    void openDesignPanel();
    void paintDesignPanel (juce::Graphics&);
    void designPanelPress (float x, float y);
    bool designPanelDrag (float x);

    void openColourDialog (int noteId);
    void paintColourDialog (juce::Graphics&);
    void colourDialogPress (float x, float y);
    bool colourDialogDrag (float x, float y);
    void closeColourDialog();

    // The release that ends any panel slider drag.
    void releaseToolPanelDrags() noexcept;

    //==============================================================================
    // Overlays (RollOverlays.cpp)
    // The processor's audio scan, set by the main window (may stay null).
    AudioScan* audioScan = nullptr;

    void paintSpectrogram (juce::Graphics&);
    void paintImageOverlay (juce::Graphics&);
    void paintAnalysingBox (juce::Graphics&);
    void paintScanPanel (juce::Graphics&);
    void paintStatusMessage (juce::Graphics&);
    void paintHoldRing (juce::Graphics&);
    void paintHelpOverlay (juce::Graphics&);
    void paintDropHighlight (juce::Graphics&);
    // Where the overlay image is drawn (component pixels, whole numbers).
    juce::Rectangle<float> getOverlayImageBounds();
    bool scanPress (const juce::MouseEvent&);
    bool scanDrag (const juce::MouseEvent&);
    void applyScanSlider (int control, float x);

    //==============================================================================
    // Panels (RollPanels.cpp)
    void paintLoopEndMarker (juce::Graphics&);
    void paintPlaybackPanel (juce::Graphics&, bool outputOn);
    void paintJoinScalePanel (juce::Graphics&);
    void paintImagePanel (juce::Graphics&);
    // The on-screen rectangle of these notes, pitch curves included: the tool
    // dialogs are placed beside it (placeDialogBeside, RollToolDialogs.cpp).
    juce::Rectangle<float> notesScreenBounds (const std::vector<NoteData>&) const;
    // Where every panel lies in this roll now (roll/PanelLayout.h).
    RollPanelLayout getPanelLayout() const;
    // Where the window's hint bar may lie now: the layout's room without the
    // open dialogs and panels over it; empty while one covers its start.
    juce::Rectangle<float> getHintRoom() const;
    juce::Rectangle<float> getPlaybackPanelBounds() const;
    juce::Rectangle<float> getJoinScalePanelBounds() const;
    bool playbackPanelPress (const juce::MouseEvent&);
    bool joinScalePanelPress (const juce::MouseEvent&);
    bool imagePanelPress (const juce::MouseEvent&);
    bool imagePanelDrag (const juce::MouseEvent&);
    void applyImageSlider (int row, float x);
    // Drops the overlay image and its panel (the panel's button and the File menu).
    void clearOverlayImage();
    void clearScanNow();
    // Clearing the image or the scan cannot be undone, so both ask first
    // (from the panels and from the File menu); a yes clears.
    void askToClearImage();
    void askToClearScan();
    // How the roll asks: a yes calls onYes later. Unset, an alert window asks.
    std::function<void (const juce::String& title, const juce::String& question, std::function<void()> onYes)> askToConfirm;
    void confirmThen (const juce::String& title, const juce::String& question, std::function<void()> onYes);
    // The roll's own question window: it goes with the roll, so a window
    // closed with the question open leaves nothing modal behind.
    std::unique_ptr<juce::AlertWindow> confirmWindow;
    // Panel values: whole numbers without decimals, others with two.
    static juce::String panelValueText (double value);

    //==============================================================================
    // Painting the layers: cache and bands (paint/RollPaint.cpp, paint/RollPaintCache.cpp, paint/RollPaintBands.cpp)
    // The header's label for the bar line at beat: the bar number, with the beat
    // within the bar ("2.3") when the start bar has a fraction.
    static juce::String barLabelText (double beat, double startAtBar);

    // The layers under the play position (background to razor preview) are
    // kept in an image and redrawn only when something they read changes;
    // playback ticks compose the moving layers over it. Off draws every layer
    // afresh each paint (the cached paint must match it pixel for pixel).
    bool cachePaintLayers = true;
    // With the image g draws on (and the clip region g was given, if any),
    // the layers are painted in horizontal bands on several threads (all but
    // the selection and razor layers, drawn after), with the pixels of one
    // thread's paint. Off paints on the calling thread alone.
    void paintLayersUnderPlayhead (juce::Graphics&, juce::Image* target = nullptr,
                                   const juce::RectangleList<int>* region = nullptr);
    bool paintLayersInBands = true;
    bool paintLayerBands (juce::Image& target, juce::Rectangle<int> area, const juce::RectangleList<int>* region);
    void paintLayersUnderNotes (juce::Graphics&);
    void makeGridTexture();
    // Where a tile of the grid's speckle texture starts, above and left of the grid.
    juce::Point<int> getTextureOrigin() const;
    // Row edges of count bands of area (count + 1 values, or fewer bands).
    std::vector<int> balancedBandEdges (juce::Rectangle<int> area, int count) const;
    // The estimated cost of each pixel row of area, scaled by what the last
    // bands took; the cuts that share it out; and the scale learnt from the
    // seconds each band of a whole redraw took.
    std::vector<float> estimatedRowCosts (juce::Rectangle<int> area) const;
    std::vector<int> cutBands (const std::vector<float>& cost, juce::Rectangle<int> area, int count) const;
    void learnBandCosts (const std::vector<float>& costs, const std::vector<int>& edges, const std::vector<double>& seconds);

    // What the layers between the cached image and the image panel read
    // from other threads, read once per paint so that every band shows the same.
    struct OverlayState
    {
        bool playing = false;
        double position = 0.0;
        bool outputOn = true;
        bool scanShown = true;
    };

    OverlayState readOverlayState();
    void paintOverlaysUnderPanels (juce::Graphics&, const OverlayState&);
    void paintMarksOverNotes (juce::Graphics&);
    bool marksShown() const;
    // While nothing moves or is marked above the notes (no play position,
    // guides, scan, box, razor or selection bounds, lanes closed), the
    // keyboard and panels change only with their own settings: the layer
    // image then holds them too, painted in its bands.
    bool overlaysCanJoinLayers (const OverlayState&) const;
    bool overlaysInLayers = false;
    OverlayState layerOverlays;
    // A frame of a running zoom gesture: the layer image of the view before
    // it scaled to the view now, the layers around and over it drawn as
    // usual; false, having drawn nothing, where the image cannot serve.
    bool paintScaledLayers (juce::Graphics&, const OverlayState&);

    // Images the painters keep between paints (roll/paint/PaintCache.h).
    struct PaintCache;
    struct PaintCacheDeleter { void operator() (PaintCache*) const noexcept; };
    std::unique_ptr<PaintCache, PaintCacheDeleter> paintCache;
    PaintCache& getPaintCache();
    bool canUseCachedLayers (juce::Graphics&) const;
    const juce::Image& cachedLayersUnderPlayhead();
    // Paints every layer of the image again inside dirty, with the pixels of
    // a whole paint: dirty of full-height columns, or (rowsToo) of any rectangles.
    void repaintCachedLayers (const juce::RectangleList<int>& dirty, bool rowsToo);
    // Scroll positions kept on whole device pixels, so that a scrolled image
    // moved by whole pixels shows what a whole paint would.
    void snapScrollToPixels();

    //==============================================================================
    // Note painting (paint/NotePaint.cpp, paint/NoteShapes.cpp)
    // Expression-lane geometry, shared by the lane painter and the lane
    // gestures so that what is drawn is what is hit. Lanes are view.activeLane
    // values: 1 pan, 2 pressure, 3 slide.
    static const PointList* getLanePoints (const NoteData& note, int lane) noexcept;
    float laneBaseY (const NoteData& note) const;
    float laneValueToOffset (double value) const;
    double offsetToLaneValue (float dy) const;
    std::pair<int, int> hitTestLanePoint (int lane, float mouseX, float mouseY) const;

    // A bent note's sampled curve and the shapes stroked from it.
    struct NoteGeometry
    {
        juce::Path curve, body, highlight, plainStroke, lowStroke, outline;
    };

    // Paths reused from shape to shape and paint to paint: the note layer
    // draws thousands of small shapes, and each fresh path would allocate.
    // A band of the layers painted on another thread brings its own.
    struct PaintScratch
    {
        juce::Path shape, shapeStroke, laneCurve, laneArea;
        NoteGeometry geometry;
        // The notes' label font, made once for each size it is drawn at.
        juce::Font labelFont;
        float labelFontSize = -1.0f;
    };
    PaintScratch paintScratch;
    PaintScratch& scratchPaths() noexcept;
    // The paths of the band the calling thread paints from now on (nullptr: the roll's own).
    static void setBandScratch (PaintScratch*) noexcept;
    // Notes' shapes kept from paint to paint (roll/paint/PaintCache.h), drawn at a
    // whole-pixel origin, on any number of paint threads. Off,
    // every paint makes each note's shapes afresh, from the same key in the
    // same coordinates from that origin, a bent note's near the view only:
    // the pixels of kept shapes.
    struct KeptShapes;
    struct KeptBarShapes;
    bool keepNoteShapes = true;

    // The bent notes' shapes, made once for all bands (which would otherwise
    // each make them again): the painter asks for a note's shapes, and gets
    // them, or nothing while another band makes them. With keep, notes
    // that fit kept shapes get those, made when missing.
    struct PreparedShapes
    {
        const NoteGeometry* geometry = nullptr;
        const KeptShapes* kept = nullptr;
        juce::Point<int> origin;
    };
    // For the notes that may draw within the area, or those given.
    void prepareNoteGeometry (bool keep, juce::Rectangle<int> area, const std::vector<const NoteData*>* notes = nullptr);
    PreparedShapes sharedGeometry (const NoteData&, juce::Rectangle<int> clip);
    // A plain note's kept shapes for this paint and their origin, or null
    // (shapes made for this paint alone have a ring only when selected).
    const KeptBarShapes* sharedBarShapes (const NoteData&, juce::Point<int>& origin, bool selected) const;
    // A plain note's shapes made for this paint alone, as kept ones are made,
    // or null for a note too far out for them.
    const KeptBarShapes* barShapesForThisPaint (const NoteData&, juce::Point<int>& origin, bool selected) const;
    void buildNoteCurve (const NoteData&, juce::Path& curve) const;
    void buildNoteStrokes (NoteGeometry&, float scale) const;
    // A bent note's strokes for the shapes' key, in coordinates from its
    // origin pixel (near a range of them only, when not empty), and their
    // tables (of these rows only, when not empty).
    void buildLocalStrokes (NoteGeometry&, const KeptShapes&, const NoteData&, juce::Range<double> near) const;
    void makeNoteTables (KeptShapes&, const NoteGeometry&, juce::Range<int> rows, bool keep) const;

private:
    void loadImagesAndCursors();

    uint64_t cachedEditCount = 0;
    bool cacheValid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoRollEditor)
};
