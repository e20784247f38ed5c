// Press routing, the ruler, toolbar and keyboard column, selection scaling and
// the razor, driven by synthetic mouse events.
#include "core/NoteStore.h"
#include "plugin/PluginProcessor.h"
#include "roll/PianoRollEditor.h"

#include <gtest/gtest.h>

namespace
{
namespace mk
{
// The mouse modifier flags, combined with | into the int that event() turns into
// juce::ModifierKeys.
constexpr int left = juce::ModifierKeys::leftButtonModifier;
constexpr int right = juce::ModifierKeys::rightButtonModifier;
constexpr int middle = juce::ModifierKeys::middleButtonModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int alt = juce::ModifierKeys::altModifier;
}

class RollMouse : public ::testing::Test
{
protected:
    RollMouse()
    {
        // pitch 72 at the top, and the first beat starts at x 40.
        roll.setSize (1064, 660); // 32 px per beat, 25.6 px per row, pitch 72 at the top
        // Audition MIDI goes into the processor's preview ring, which auditionMessages() and
        // processBlock later read.
        roll.previewMidi = [this] (const juce::MidiMessage& m) { processor.pushPreviewMidi (m); };
    }

    juce::MouseEvent event (float x, float y, int mods, int clicks = 1) const
    {
        // The mouse-down position is pressAt, so every drag and release reports the same press
        // point and the roll can measure gestures from it. The event names the roll as both its
        // component and its original component. const_cast is needed because this helper is const.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y },
                                 juce::ModifierKeys (mods), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 const_cast<PianoRollEditor*> (&roll), const_cast<PianoRollEditor*> (&roll),
                                 juce::Time(), pressAt, juce::Time(), clicks, false);
    }

    void press (float x, float y, int mods = mk::left, int clicks = 1)
    {
        // pressAt is set before mouseDown so the press event itself carries its own position as
        // the down position.
        pressAt = { x, y };
        roll.mouseDown (event (x, y, mods, clicks));
    }
    void drag (float x, float y, int mods = mk::left) { roll.mouseDrag (event (x, y, mods)); }
    void release (float x, float y, int mods = 0) { roll.mouseUp (event (x, y, mods)); }

    void gesture (juce::Point<float> from, juce::Point<float> to, int mods = mk::left)
    {
        press (from.x, from.y, mods);
        drag (to.x, to.y, mods);
        // No button is held at mouse-up, so release drops the button flags but keeps Shift and
        // Alt.
        release (to.x, to.y, mods & ~(mk::left | mk::right | mk::middle));
    }

    int addNote (int pitch, double start, double length)
    {
        const int id = store.createNote (pitch, start, length);
        roll.refreshNotesFromStore();
        return id;
    }

    const NoteData& note (int id)
    {
        // Refreshes first, so edits made straight in the store show. The result is dereferenced
        // without a check, so the id must exist.
        roll.refreshNotesFromStore();
        return *roll.findCachedNote (id);
    }

    // The audition messages queued for the audio thread, as hex lines.
    juce::StringArray auditionMessages()
    {
        juce::StringArray lines;
        // Reads from previewRead up to the current write index, wrapping at previewRingSize. Each
        // message becomes uppercase hex bytes separated by spaces, such as "9F 46 64".
        for (int i = previewRead; i != processor.previewWriteIndex.load(); i = (i + 1) % QuaverlyAudioProcessor::previewRingSize)
        {
            const auto& m = processor.previewMidiRing[(size_t) i];
            lines.add (juce::String::toHexString (m.getRawData(), m.getRawDataSize(), 1).toUpperCase());
        }
        // Advancing previewRead makes each call return only messages queued since the last call.
        previewRead = processor.previewWriteIndex.load();
        return lines;
    }

    float rowCentre (int pitch) const { return roll.pitchToY (pitch) + roll.getRowHeight() / 2.0f; }

    QuaverlyAudioProcessor processor;
    NoteStore store;
    // Declared after store, so the store exists when the roll is built with its address.
    PianoRollEditor roll { &store };
    juce::Point<float> pressAt;
    int previewRead = 0;
};
} // namespace

TEST_F (RollMouse, ToolAndLaneButtons)
{
    struct Case { float x, y; int tool, lane; };
    // The header buttons sit 25 px apart from 103 px left of the right edge at y 30. The column
    // buttons sit at x 1064 - 30, 22 px apart from y 45. The cases run in order on one roll, so
    // each one inherits the previous tool and lane. The lane buttons keep tool 3 from the second
    // case, and the last case keeps lane 2.
    const Case cases[] = {
        { 1064 - 103 + 25 * 2 + 5, 30, 2, 0 }, { 1064 - 103 + 25 * 3 + 5, 30, 3, 0 },
        { 1064 - 30, 45 + 22 * 1 + 5, 3, 1 }, { 1064 - 30, 45 + 22 * 2 + 5, 3, 3 }, { 1064 - 30, 45 + 22 * 3 + 5, 3, 2 },
        { 1064 - 103 + 5, 30, 0, 2 },
    };

    for (const auto& c : cases)
    {
        press (c.x, c.y);
        release (c.x, c.y);
        EXPECT_EQ (roll.currentTool, c.tool) << c.x << "," << c.y;
        EXPECT_EQ (roll.view.activeLane, c.lane) << c.x << "," << c.y;
    }
}

TEST_F (RollMouse, RulerMovesThePlayheadAndTheLoopEnd)
{
    // With 32 px per beat from x 40, the drag goes from beat 5.1 to beat 6.4, and the playhead
    // lands on 6.0.
    gesture ({ 40 + 5.1f * 32, 10 }, { 40 + 6.4f * 32, 10 });
    EXPECT_DOUBLE_EQ (roll.view.playheadMarkerBeat, 6.0);
    EXPECT_FALSE (roll.rulerDrag.playheadDragging);

    // The loop end marker sits at 16 beats with no notes; Alt drags in quarter beats.
    gesture ({ roll.beatToX (16.0) + 3, 10 }, { 40 + 9.3f * 32, 10 }, mk::left | mk::alt);
    EXPECT_DOUBLE_EQ (roll.settings.loopEndBeat, 9.25);
    EXPECT_TRUE (roll.settings.loopEndManual);
    EXPECT_DOUBLE_EQ (roll.view.playheadMarkerBeat, 6.0);
}

TEST_F (RollMouse, TimeRangeSelectsTheNotesItOverlaps)
{
    const int a = addNote (60, 1.0, 1.0);
    const int b = addNote (62, 3.0, 2.0);
    addNote (64, 8.0, 1.0);
    roll.currentTool = 2;

    // Tool 2 on the ruler drags a time range from beat 1.5 to 4.0, which lands as 2.0–4.0. Only b
    // (3–5) overlaps it: a ends exactly at 2.0, and the third note starts at 8. b also becomes the
    // current note, and the playhead moves to the range start.
    gesture ({ roll.beatToX (1.5), 10 }, { roll.beatToX (4.0), 10 });
    EXPECT_TRUE (roll.view.hasTimeRange);
    EXPECT_DOUBLE_EQ (roll.view.timeRangeStart, 2.0);
    EXPECT_DOUBLE_EQ (roll.view.timeRangeEnd, 4.0);
    EXPECT_EQ (roll.selectedNoteIds, (std::set<int> { b }));
    EXPECT_EQ (roll.currentNoteId, b);
    EXPECT_DOUBLE_EQ (roll.view.playheadMarkerBeat, 2.0);
    (void) a;
}

TEST_F (RollMouse, KeyboardColumnAuditionsOnChannel16)
{
    press (20, rowCentre (70));
    // The column is at x 20. Channel 16 gets a centred pitch bend (EF 00 40), then note-on 0x46 =
    // 70 at velocity 0x64.
    EXPECT_EQ (auditionMessages(), (juce::StringArray { "EF 00 40", "9F 46 64" }));
    drag (20, rowCentre (70) + 3); // same key: nothing new
    EXPECT_TRUE (auditionMessages().isEmpty());
    drag (20, rowCentre (68));
    // A new key sends note-off for 70, resets the bend, then sends note-on for 68 (0x44).
    EXPECT_EQ (auditionMessages(), (juce::StringArray { "8F 46 00", "EF 00 40", "9F 44 64" }));
    drag (300, rowCentre (60)); // into the grid: the last key keeps sounding
    EXPECT_TRUE (auditionMessages().isEmpty());
    release (300, rowCentre (60));
    // The last key's note-off comes only at release, and keyboardNote returns to -1.
    EXPECT_EQ (auditionMessages(), (juce::StringArray { "8F 44 00" }));
    EXPECT_EQ (roll.audition.keyboardNote, -1);
}

TEST_F (RollMouse, MiddleButtonPansTheView)
{
    roll.view.scrollX = 10.0f;
    roll.view.scrollY = 40.0f;
    // Dragging 64 px left and 51.2 px down moves the view by 2 beats and 2 rows. scrollX goes from
    // 10 to 12 and scrollY from 40 to 38.
    gesture ({ 500, 300 }, { 500 - 64, 300 + 51.2f }, mk::middle);
    EXPECT_FLOAT_EQ (roll.view.scrollX, 12.0f);
    EXPECT_FLOAT_EQ (roll.view.scrollY, 38.0f);
    EXPECT_FALSE (roll.viewPan.active);
}

TEST_F (RollMouse, SelectionScalingStretchesTimeAndKeepsPitchForSideHandles)
{
    const int a = addNote (60, 2.0, 2.0);
    const int b = addNote (60, 4.0, 2.0); // one pitch: a span below one semitone
    roll.currentTool = 2;
    roll.selectedNoteIds = { a, b };
    roll.refreshNotesFromStore();

    // Right-middle handle (3) from beat 6 to beat 10: twice as wide.
    const auto bounds = roll.getSelectionBounds();
    // The handle's y is midway between the selection's top (high pitch plus 0.15 row) and its
    // bottom (low pitch plus 0.85 row).
    const float handleY = (roll.pitchToYFractional (bounds.highPitch) + 0.15f * roll.getRowHeight()
                           + roll.pitchToYFractional (bounds.lowPitch) + 0.85f * roll.getRowHeight()) / 2.0f;
    ASSERT_EQ (roll.hitTestSelectionHandle (roll.beatToX (6.0), handleY), 3);
    // The left edge at beat 2 stays put while the width doubles from 4 to 8 beats. a (2–4) becomes
    // 2–6 and b (4–6) becomes 6–10. The 40 px vertical drift is ignored.
    gesture ({ roll.beatToX (6.0), handleY }, { roll.beatToX (10.0), handleY + 40 });

    EXPECT_DOUBLE_EQ (note (a).startBeat, 2.0);
    EXPECT_DOUBLE_EQ (note (a).lengthBeats, 4.0);
    EXPECT_DOUBLE_EQ (note (b).startBeat, 6.0);
    EXPECT_DOUBLE_EQ (note (b).lengthBeats, 4.0);
    EXPECT_EQ (note (a).noteNumber, 60); // a sideways handle never moves pitches
    EXPECT_EQ (note (b).noteNumber, 60);
    EXPECT_TRUE (store.canUndo());
}

TEST_F (RollMouse, SelectionScalingIsMeasuredFromThePress)
{
    const int a = addNote (60, 2.0, 1.0);
    const int b = addNote (64, 2.0, 1.0);
    roll.currentTool = 2;
    roll.selectedNoteIds = { a, b };
    roll.refreshNotesFromStore();

    // Grab the top-middle handle and let go without moving: nothing changes.
    const auto bounds = roll.getSelectionBounds();
    const float topY = roll.pitchToYFractional (bounds.highPitch) + 0.15f * roll.getRowHeight();
    const float midX = (roll.beatToX (bounds.startBeat) + roll.beatToX (bounds.endBeat)) / 2.0f;
    // Top-middle is handle 1.
    ASSERT_EQ (roll.hitTestSelectionHandle (midX, topY), 1);
    gesture ({ midX, topY }, { midX, topY });
    EXPECT_EQ (note (a).noteNumber, 60);
    EXPECT_EQ (note (b).noteNumber, 64);

    // Four rows up: the span grows from 4 to 8 semitones above the bottom.
    gesture ({ midX, topY }, { midX, topY - 4 * roll.getRowHeight() });
    EXPECT_EQ (note (a).noteNumber, 60);
    EXPECT_EQ (note (b).noteNumber, 68);
}

TEST_F (RollMouse, RazorCutsWhatTheStrokeCrosses)
{
    roll.currentTool = 3;
    const int low = addNote (60, 0.0, 4.0);
    const int mid = addNote (61, 0.0, 4.0);
    const int high = addNote (62, 0.0, 4.0);

    // Too short: no cut, no undo step.
    gesture ({ roll.beatToX (2.0), rowCentre (60) }, { roll.beatToX (2.0), rowCentre (60) + 4 }, mk::left | mk::alt);
    EXPECT_FALSE (store.canUndo());
    EXPECT_EQ (store.getNotesCopy().size(), 3u);

    // A vertical stroke over the three stacked notes cuts each once at beat 2.
    gesture ({ roll.beatToX (2.0), rowCentre (62) - 20 }, { roll.beatToX (2.0), rowCentre (60) + 20 });
    const auto notes = store.getNotesCopy();
    ASSERT_EQ (notes.size(), 6u);
    for (const auto& n : notes)
        EXPECT_DOUBLE_EQ (n.lengthBeats, 2.0);
    store.undo();
    EXPECT_EQ (store.getNotesCopy().size(), 3u); // one stroke, one undo step
    (void) low; (void) mid; (void) high;
}

TEST_F (RollMouse, RazorFollowsCurvesAndSparesNoteEnds)
{
    roll.currentTool = 3;
    const int curved = addNote (60, 0.0, 4.0);
    // Both points are offset 3 semitones, so the note's curve is drawn on pitch 63's row, not on
    // 60's.
    store.setPitchPoints (curved, { { 0.0, 3.0 }, { 1.0, 3.0 } });
    const int plain = addNote (66, 0.0, 4.0);
    roll.refreshNotesFromStore();

    // Across the note's own row, far from its curve three semitones up: no cut.
    gesture ({ roll.beatToX (1.0), rowCentre (60) - 8 }, { roll.beatToX (1.0), rowCentre (60) + 8 });
    EXPECT_EQ (store.getNotesCopy().size(), 2u);

    // Through the curve: cut.
    gesture ({ roll.beatToX (1.0), rowCentre (63) - 8 }, { roll.beatToX (1.0), rowCentre (63) + 8 });
    EXPECT_EQ (store.getNotesCopy().size(), 3u);

    // 0.04 beat from the start of the plain note: spared (Alt leaves x unsnapped).
    gesture ({ roll.beatToX (0.04), rowCentre (66) - 8 }, { roll.beatToX (0.04), rowCentre (66) + 8 }, mk::left | mk::alt);
    EXPECT_EQ (store.getNotesCopy().size(), 3u);
    (void) plain;
}

TEST_F (RollMouse, AuditionReachesTheMidiOutputThroughTheAudioCallback)
{
    processor.prepareToPlay (48000.0, 256);
    // Pressing the key queues the audition messages, and the next processBlock moves them into the
    // MIDI buffer at sample 0.
    press (20, rowCentre (70));

    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;
    processor.processBlock (audio, midi);

    juce::StringArray out;
    for (const auto m : midi)
        out.add (juce::String (m.samplePosition) + ": " + juce::String::toHexString (m.data, m.numBytes, 1).toUpperCase());

    EXPECT_EQ (out, (juce::StringArray { "0: EF 00 40", "0: 9F 46 64" }));

    release (20, rowCentre (70));
    midi.clear();
    processor.processBlock (audio, midi);
    ASSERT_EQ (midi.getNumEvents(), 1);
    // After release the only event is the channel-16 note-off (0x8F).
    EXPECT_EQ ((*midi.begin()).getMessage().getRawData()[0], 0x8F);
}
