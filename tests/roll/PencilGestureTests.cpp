// The pencil tool by synthetic mouse events through the roll's handlers:
// drawing, moving, copying, resizing, the segment drag and the hold.
#include "core/NoteStore.h"
#include "plugin/PluginProcessor.h"
#include "roll/PianoRollEditor.h"
#include "RollRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace rolltest;
// Plain int masks, so the case tables can OR them with leftButton and pass one modifier value to
// the rig's press, drag and click.
constexpr int shiftKey = Mods::shiftModifier;
constexpr int altKey = Mods::altModifier;

// Tests that use this fixture share one store and rig within the test. Tests with case tables
// build their own NoteStore and RollRig per case, so note ids, selections and undoSteps() start
// from nothing for each case.
class PencilGesture : public ::testing::Test
{
protected:
    NoteStore store;
    // Members are built in declaration order, so store must stay above rig, which is constructed
    // from it.
    RollRig rig { store };
};

// The preview ring's messages since the last call, consumed as the audio thread would.
std::vector<juce::MidiMessage> takePreviewMidi (QuaverlyAudioProcessor& processor)
{
    // Walks from the read index up to the write index, wrapping by the ring size, then stores the
    // read index back; a second call with nothing pushed in between returns an empty vector.
    std::vector<juce::MidiMessage> out;
    int read = processor.previewReadIndex.load();

    while (read != processor.previewWriteIndex.load())
    {
        out.push_back (processor.previewMidiRing[(size_t) read]);
        read = (read + 1) % QuaverlyAudioProcessor::previewRingSize;
    }

    processor.previewReadIndex.store (read);
    return out;
}

// Each message becomes its raw bytes in hex, joined by " | ", so a whole sequence and its order
// can be checked with a single string comparison.
juce::String describe (const std::vector<juce::MidiMessage>& messages)
{
    juce::StringArray parts;

    for (const auto& m : messages)
        parts.add (juce::String::toHexString (m.getRawData(), m.getRawDataSize()));

    return parts.joinIntoString (" | ");
}

// Channel 16 with velocity 80 for on and 0 for off; the three raw bytes come out in the same
// spaced lowercase hex form that describe() produces, as centreWheel is written.
juce::String noteOn (int n)  { return juce::String::toHexString (juce::MidiMessage::noteOn (16, n, (juce::uint8) 80).getRawData(), 3); }
juce::String noteOff (int n) { return juce::String::toHexString (juce::MidiMessage::noteOff (16, n, (juce::uint8) 0).getRawData(), 3); }
const juce::String centreWheel = "ef 00 40";
} // namespace

//==============================================================================
TEST_F (PencilGesture, ClickOnEmptyGridDrawsASnappedNote)
{
    // The beat is where the click lands and expectedStart is where the note's start snaps. At 64
    // px per beat, 3.6 lies 0.1 from 3.5 and 0.15 from 3.75, so it snaps to 3.5; with bars, 5.9 is
    // nearer 4 than 8.
    struct Case { float zoomX; int totalBeats; double beat; int mods; double expectedStart; };
    const Case cases[] = {
        { 2.0f, 64, 3.6, leftButton, 4.0 },        // 32 px per beat: whole beats
        { 2.0f, 64, 3.6, leftButton | altKey, 3.6 },  // Alt places it freely
        { 2.0f, 64, 3.4, leftButton, 3.0 },
        { 4.0f, 64, 3.6, leftButton, 3.5 },        // 64 px per beat: quarter beats
        { 1.0f, 128, 5.9, leftButton, 4.0 },       // 8 px per beat: bars
    };

    for (const auto& c : cases)
    {
        NoteStore s;
        RollRig r (s);
        r.roll.view.zoomX = c.zoomX;
        r.roll.view.totalBeats = c.totalBeats;

        r.click (r.xAt (c.beat), r.yAt (60), c.mods);

        SCOPED_TRACE (c.beat);
        const auto notes = s.getNotesCopy();
        // A plain click draws one note of length 1.0, makes it the current note and the only
        // selected note, and records exactly one undo step.
        ASSERT_EQ (notes.size(), 1u);
        EXPECT_EQ (notes[0].noteNumber, 60);
        EXPECT_NEAR (notes[0].startBeat, c.expectedStart, 1.0e-5);
        EXPECT_DOUBLE_EQ (notes[0].lengthBeats, 1.0);
        EXPECT_EQ (r.roll.currentNoteId, notes[0].id);
        EXPECT_EQ (r.roll.selectedNoteIds, std::set<int> { notes[0].id });
        EXPECT_EQ (r.undoSteps(), 1);
    }
}

TEST_F (PencilGesture, ClickingANoteSetsTheLengthOfTheNextDrawnNote)
{
    // Pressing inside an existing note without moving only selects it, and its length becomes the
    // length used for the next drawn note.
    const int a = rig.addNote (60, 0.0, 2.5);
    rig.click (rig.xAt (1.0), rig.yAt (60));
    EXPECT_EQ (rig.roll.currentNoteId, a);
    EXPECT_DOUBLE_EQ (rig.roll.lastNoteLength, 2.5);

    rig.click (rig.xAt (8.0), rig.yAt (64));

    const auto notes = store.getNotesCopy();
    ASSERT_EQ (notes.size(), 2u);
    // The new note is appended after a, and it takes a's 2.5 beats rather than a default length.
    EXPECT_DOUBLE_EQ (notes[1].lengthBeats, 2.5);
    EXPECT_EQ (rig.undoSteps(), 2); // a press that only selects takes its snapshot too
}

TEST_F (PencilGesture, PressOnTheRowOfABentNoteDrawsNothing)
{
    // Both points offset the pitch by 3 across the whole note, so its curve is drawn at row 63
    // while row 60 is empty at beat 2.
    const int bent = rig.addNote (60, 0.0, 4.0, { { 0.0, 3.0 }, { 1.0, 3.0 } }); // drawn three rows up
    rig.roll.currentNoteId = bent;
    rig.roll.selectedPoints = { { bent, 0 } };

    // The click falls inside the note's time span but off its curve. Nothing is drawn, the current
    // note and the selected points are cleared, and no undo step is recorded.
    rig.click (rig.xAt (2.0), rig.yAt (60));

    EXPECT_EQ (store.getNotesCopy().size(), 1u);
    EXPECT_EQ (rig.roll.currentNoteId, -1);
    EXPECT_TRUE (rig.roll.selectedPoints.empty());
    EXPECT_EQ (rig.undoSteps(), 0);
}

TEST_F (PencilGesture, DraggingANoteMovesItByRowsAndGridSteps)
{
    struct Case { double beats; double rowsDown; int mods; int expectedPitch; double expectedStart; };
    const Case cases[] = {
        { 0.0, 2.4, leftButton, 58, 4.0 },
        { 0.0, 2.5, leftButton, 57, 4.0 },        // halves round away from zero
        { 0.0, -1.0, leftButton, 61, 4.0 },
        { 1.6, 0.0, leftButton, 60, 6.0 },        // the start lands on the grid
        { 1.6, 0.0, leftButton | altKey, 60, 5.6 },
        { -6.0, 0.0, leftButton, 60, 0.0 },       // never before beat 0
    };

    for (const auto& c : cases)
    {
        NoteStore s;
        RollRig r (s);
        const int id = r.addNote (60, 4.0, 1.0);
        const juce::Point<float> from (r.xAt (4.5), r.yAt (60));
        // The offsets assume 32 px per beat. Going down the screen lowers the pitch: 2.4 rows
        // rounds to 2 (60 to 58) and 2.5 rounds to 3 (60 to 57).
        const juce::Point<float> to (from.x + (float) c.beats * 32.0f, from.y + (float) c.rowsDown * r.roll.getRowHeight());

        // The drag starts half a beat into the note, inside its body. A horizontal move of 1.6
        // beats gives a start of 5.6, which snaps to 6.0; Alt keeps 5.6. A move of -6 beats stops
        // at 0.
        r.dragGesture (from, to, c.mods);

        SCOPED_TRACE (juce::String (c.beats) + " beats, " + juce::String (c.rowsDown) + " rows");
        EXPECT_EQ (r.note (id).noteNumber, c.expectedPitch);
        EXPECT_NEAR (r.note (id).startBeat, c.expectedStart, 1.0e-5);
        EXPECT_DOUBLE_EQ (r.note (id).lengthBeats, 1.0);
        EXPECT_EQ (r.undoSteps(), 1);
        // The moving flag is cleared by the release, so a later press starts from a clean state.
        EXPECT_FALSE (r.roll.pencilDrag.movingNote);
    }
}

TEST_F (PencilGesture, DrawnAndMovedNotesAreAuditionedOnChannel16)
{
    auto processor = std::make_unique<QuaverlyAudioProcessor>();
    RollRig r (processor->noteStore);
    // The callback pushes preview messages into the processor's ring, and takePreviewMidi drains
    // that ring the way the audio thread would.
    r.roll.previewMidi = [p = processor.get()] (const juce::MidiMessage& m) { p->pushPreviewMidi (m); };

    // Drawing sounds the note until the release.
    r.press (r.xAt (2.0), r.yAt (60));
    EXPECT_EQ (describe (takePreviewMidi (*processor)), centreWheel + " | " + noteOn (60));
    r.release (r.xAt (2.0), r.yAt (60));
    EXPECT_EQ (describe (takePreviewMidi (*processor)), noteOff (60));

    // A single note sounds again at each new pitch while it is moved.
    const float rowH = r.roll.getRowHeight();
    // This press lands on the note drawn above, which covers beats 2 to 3, so it sounds nothing.
    // Only changes of pitch send a wheel reset and a note-on, each one after a note-off for the
    // previous pitch.
    r.press (r.xAt (2.5), r.yAt (60));
    r.drag (r.xAt (2.5), r.yAt (60) + rowH);
    r.drag (r.xAt (2.5), r.yAt (60) + 2.0f * rowH);
    // This step moves only 0.1 beat, which stays on the same whole beat at the same pitch, so no
    // message is sent.
    r.drag (r.xAt (2.6), r.yAt (60) + 2.0f * rowH);
    r.release (r.xAt (2.6), r.yAt (60) + 2.0f * rowH);
    EXPECT_EQ (describe (takePreviewMidi (*processor)),
               centreWheel + " | " + noteOn (59) + " | " + noteOff (59) + " | " + centreWheel + " | " + noteOn (58) + " | " + noteOff (58));

    // Two selected notes move silently.
    const auto first = r.store.getNotesCopy().front().id;
    const int second = r.addNote (64, 8.0, 1.0);
    r.roll.selectedNoteIds = { first, second };
    r.dragGesture ({ r.xAt (8.5), r.yAt (64) }, { r.xAt (8.5), r.yAt (64) + 3.0f * rowH });
    EXPECT_TRUE (takePreviewMidi (*processor).empty());
    EXPECT_EQ (r.note (second).noteNumber, 61);
    EXPECT_EQ (r.note (first).noteNumber, 55);
}

TEST_F (PencilGesture, ShiftDragDuplicatesTheSelectionBeyondFivePixels)
{
    const int a = rig.addNote (60, 0.0, 1.0);
    const int b = rig.addNote (62, 2.0, 1.0);
    const int c = rig.addNote (64, 4.0, 2.0);
    rig.roll.currentNoteId = a;
    rig.roll.selectedNoteIds = { a, b, c };
    const auto before = store.getNotesCopy();

    const juce::Point<float> from (rig.xAt (2.5), rig.yAt (62));
    // The press is on b, even though a is the current note. Shift asks for a copy once the drag
    // has gone far enough.
    rig.press (from.x, from.y, leftButton | shiftKey);
    // A move of 3 px in each direction is about 4.24 px in all, still inside five pixels, so the
    // store is untouched and no undo step is taken.
    rig.drag (from.x + 3.0f, from.y + 3.0f, leftButton | shiftKey);
    EXPECT_EQ (store.getNotesCopy(), before);
    EXPECT_EQ (rig.undoSteps(), 0);

    // A move of 64 px is two beats at 32 px per beat, and one row down lowers the pitch by 1.
    rig.drag (from.x + 64.0f, from.y + rig.roll.getRowHeight(), leftButton | shiftKey);
    rig.release (from.x + 64.0f, from.y + rig.roll.getRowHeight(), leftButton | shiftKey);

    const auto after = store.getNotesCopy();
    ASSERT_EQ (after.size(), 6u);

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (after[i], before[i]);                          // the sources stay
        EXPECT_EQ (after[i + 3].noteNumber, before[i].noteNumber - 1); // the copies follow the mouse
        EXPECT_DOUBLE_EQ (after[i + 3].startBeat, before[i].startBeat + 2.0);
        EXPECT_DOUBLE_EQ (after[i + 3].lengthBeats, before[i].lengthBeats);
    }

    EXPECT_EQ (rig.roll.selectedNoteIds, (std::set<int> { after[3].id, after[4].id, after[5].id }));
    // after[4] is the copy of b, the note that was pressed, not the copy of a, which was current
    // before.
    EXPECT_EQ (rig.roll.currentNoteId, after[4].id); // the copy of the note under the mouse
    EXPECT_EQ (rig.undoSteps(), 1);
    // One undo removes all three copies together.
    store.undo();
    EXPECT_EQ (store.getNotesCopy(), before);
}

TEST_F (PencilGesture, QuickDragOnACurveMovesTheSegmentUnderThePress)
{
    struct Case
    {
        const char* name;
        double start, length;
        // Times are fractions of the note's length; pitch offsets are in semitones.
        PointList points;
        double pressFraction, beats, rowsUp;
        double expectedStart, expectedLength;
        std::vector<std::pair<double, double>> expected; // (time, pitchOffset)
    };

    // In the first case the press at 0.25 of a four-beat note falls between the points at 0 and
    // 0.5. Both move one beat, which is 0.25 of the note, and one semitone up, while the last
    // point stays where it was.
    const Case cases[] = {
        { "by a semitone and a beat", 2.0, 4.0, { { 0.0, 0.0 }, { 0.5, 2.0 }, { 1.0, 0.0 } }, 0.25, 1.0, 1.0,
          2.0, 4.0, { { 0.25, 1.0 }, { 0.75, 3.0 }, { 1.0, 0.0 } } },
        // Past the note's end: the note grows, and the segment's first point
        // moves as far as its second, not pinned where that one was.
        { "past the end", 0.0, 4.0, { { 0.0, 0.0 }, { 0.5, 0.0 }, { 0.75, 0.0 }, { 1.0, 0.0 } }, 0.875, 2.0, 0.0,
          0.0, 6.0, { { 0.0, 0.0 }, { 1.0 / 3.0, 0.0 }, { 5.0 / 6.0, 0.0 }, { 1.0, 0.0 } } },
    };

    for (const auto& c : cases)
    {
        NoteStore s;
        RollRig r (s);
        const int id = r.addNote (60, c.start, c.length, c.points);
        const double pressBeat = c.start + c.pressFraction * c.length;
        // The press height follows the curve at that beat, so the press lands on the curve rather
        // than on row 60.
        const juce::Point<float> from (r.xAt (pressBeat), r.yAt (60, pitchAt (r.note (id), pressBeat)));

        // The y offset is subtracted because higher pitches are higher up the screen.
        r.dragGesture (from, { from.x + (float) c.beats * 32.0f, from.y - (float) c.rowsUp * r.roll.getRowHeight() });

        SCOPED_TRACE (c.name);
        const auto n = r.note (id);
        // A segment drag changes only the points, never the note's own pitch.
        EXPECT_EQ (n.noteNumber, 60);
        EXPECT_NEAR (n.startBeat, c.expectedStart, 1.0e-9);
        EXPECT_NEAR (n.lengthBeats, c.expectedLength, 1.0e-9);
        ASSERT_EQ (n.pitchPoints.size(), c.expected.size());

        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_NEAR (n.pitchPoints[i].time, c.expected[i].first, 1.0e-9) << "point " << i;
            EXPECT_NEAR (n.pitchPoints[i].pitchOffset, c.expected[i].second, 1.0e-9) << "point " << i;
        }

        EXPECT_EQ (r.undoSteps(), 1);
    }
}

TEST_F (PencilGesture, AHeldPressLiftsTheWholeNoteAsOneUndoStep)
{
    const PointList points { { 0.0, 0.0 }, { 0.5, 2.0 }, { 1.0, 0.0 } };
    const int id = rig.addNote (60, 2.0, 4.0, points);
    const auto before = store.getNotesCopy();
    const juce::Point<float> from (rig.xAt (3.0), rig.yAt (60, 1.0));

    rig.press (from.x, from.y);
    EXPECT_TRUE (rig.roll.hold.pending);

    // As if 400 ms had passed without movement.
    rig.roll.hold.startMs -= 1000;
    rig.roll.checkHoldTimeout();

    rig.drag (from.x + 32.0f, from.y + rig.roll.getRowHeight());
    rig.release (from.x + 32.0f, from.y + rig.roll.getRowHeight());

    const auto n = rig.note (id);
    // Once the hold has lifted the note, the drag moves the whole note: one row down and one beat
    // later, with its points left as they were.
    EXPECT_EQ (n.noteNumber, 59);
    EXPECT_DOUBLE_EQ (n.startBeat, 3.0);
    EXPECT_EQ (n.pitchPoints, points); // the curve travels with the note
    EXPECT_EQ (rig.undoSteps(), 1);
    store.undo();
    EXPECT_EQ (store.getNotesCopy(), before);
}

TEST_F (PencilGesture, TheEndHandleResizesTheCurrentAndSelectedNotesTogether)
{
    // Each case drags a's end to toBeat. b's length changes by the same amount, with a floor
    // applied to each note separately: a target of beat 5.4 snaps to 5, so a grows by 3 and b goes
    // from 1 to 4.
    struct Case { double toBeat; double expectedA, expectedB; };
    const Case cases[] = {
        { 3.0, 3.0, 2.0 },   // both grow by a beat
        { 5.4, 5.0, 4.0 },   // grid-rounded
        { 0.0, 0.25, 0.25 }, // neither shrinks below a quarter beat
    };

    for (const auto& c : cases)
    {
        NoteStore s;
        RollRig r (s);
        const int a = r.addNote (60, 0.0, 2.0);
        const int b = r.addNote (64, 4.0, 1.0);
        r.roll.currentNoteId = a;
        r.roll.selectedNoteIds = { a, b };

        const auto handle = r.roll.getEndHandleBounds (r.note (a)).getCentre();
        r.press (handle.x, handle.y);
        r.drag (handle.x + 6.0f, handle.y); // past 4 pixels: now a resize
        r.drag (r.xAt (c.toBeat), handle.y);
        r.release (r.xAt (c.toBeat), handle.y);

        SCOPED_TRACE (c.toBeat);
        EXPECT_DOUBLE_EQ (r.note (a).lengthBeats, c.expectedA);
        EXPECT_DOUBLE_EQ (r.note (b).lengthBeats, c.expectedB);
        EXPECT_DOUBLE_EQ (r.note (a).startBeat, 0.0);
        // The drawing length follows the current note a, not b.
        EXPECT_DOUBLE_EQ (r.roll.lastNoteLength, c.expectedA);
        EXPECT_EQ (r.undoSteps(), 1);
    }
}

TEST_F (PencilGesture, ClickingTheEndHandleAddsAOneStepNoteEvenOverANote)
{
    struct Case { float zoomX; double expectedStart, expectedLength; };
    // The new note starts where the handle's centre snaps on the grid and lasts one grid step. At
    // zoom 2, the centre at beat 2.5 rounds up to 3.
    const Case cases[] = {
        { 2.0f, 3.0, 1.0 },   // handle centre at beat 2.5: whole beats, halves up
        { 4.0f, 2.25, 0.25 }, // 64 px per beat: quarter beats
    };

    for (const auto& c : cases)
    {
        NoteStore s;
        RollRig r (s);
        r.roll.view.zoomX = c.zoomX;
        const int a = r.addNote (60, 0.0, 2.0);
        // This note covers beats 3 to 5, so the new note at 3 overlaps it, and the test checks
        // that a third note is added anyway.
        r.addNote (60, 3.0, 2.0);
        r.roll.currentNoteId = a;

        const auto handle = r.roll.getEndHandleBounds (r.note (a)).getCentre();
        r.click (handle.x, handle.y);

        SCOPED_TRACE (c.zoomX);
        const auto notes = s.getNotesCopy();
        ASSERT_EQ (notes.size(), 3u);
        EXPECT_EQ (notes[2].noteNumber, 60);
        EXPECT_DOUBLE_EQ (notes[2].startBeat, c.expectedStart);
        EXPECT_DOUBLE_EQ (notes[2].lengthBeats, c.expectedLength);
        EXPECT_EQ (r.roll.currentNoteId, notes[2].id);
        EXPECT_EQ (r.roll.selectedNoteIds, std::set<int> { notes[2].id });
        EXPECT_EQ (r.undoSteps(), 1);
    }
}

TEST_F (PencilGesture, DraggingANoteStartKeepsItsEnd)
{
    struct Case { double toBeat; double expectedStart, expectedLength; };
    const Case cases[] = {
        { 6.0, 6.0, 2.0 },
        { 7.9, 7.75, 0.25 }, // never less than a quarter beat
        { -1.0, 0.0, 8.0 },  // stops at beat 0
    };

    for (const auto& c : cases)
    {
        NoteStore s;
        RollRig r (s);
        const int id = r.addNote (60, 4.0, 4.0);

        // A press 2 px past the start grabs the note's start. The end stays fixed at beat 8: a
        // start of 7.9 is held back to 7.75 to keep at least a quarter beat, and a start of -1
        // stops at 0, giving a length of 8.
        r.dragGesture ({ r.xAt (4.0) + 2.0f, r.yAt (60) }, { r.xAt (c.toBeat), r.yAt (60) });

        SCOPED_TRACE (c.toBeat);
        EXPECT_DOUBLE_EQ (r.note (id).startBeat, c.expectedStart);
        EXPECT_DOUBLE_EQ (r.note (id).lengthBeats, c.expectedLength);
        EXPECT_EQ (r.undoSteps(), 1);
    }
}

TEST_F (PencilGesture, ABodyClickPastTheLastPointResizesInsteadOfMoving)
{
    struct Case { double lastPoint, pressFraction; bool resizes; };
    // The fractions are of a 16-beat note. 0.6 is past a last point at 0.5, so the press resizes,
    // but 0.51 is too close to 0.5 and still moves the note.
    const Case cases[] = {
        { 0.5, 0.6, true },
        { 0.5, 0.51, false },
        { 0.96, 0.99, false }, // a last point from 0.95 on never allows it
    };

    for (const auto& c : cases)
    {
        NoteStore s;
        RollRig r (s);
        r.addNote (60, 0.0, 16.0, { { 0.0, 0.0 }, { c.lastPoint, 0.0 } });

        // Nine pixels below the curve: on the note, clear of its points.
        r.press (r.xAt (16.0 * c.pressFraction), r.yAt (60) + 9.0f);

        SCOPED_TRACE (c.pressFraction);
        EXPECT_EQ (r.roll.pencilDrag.resizingNote, c.resizes);
        EXPECT_EQ (r.roll.pencilDrag.movingNote, ! c.resizes);
        r.release (r.xAt (16.0 * c.pressFraction), r.yAt (60) + 9.0f);
        // A press and release with no movement still records one undo step.
        EXPECT_EQ (r.undoSteps(), 1);
    }
}

TEST_F (PencilGesture, AnEndResizeGivesTheCurveAPointAtTheNewEnd)
{
    const int id = rig.addNote (60, 0.0, 2.0, { { 0.0, 0.0 }, { 0.5, 2.0 } });

    // The press at beat 1.5 is past the last point at 0.5, so the drag resizes the note, out to
    // beat 4.
    rig.dragGesture ({ rig.xAt (1.5), rig.yAt (60, 2.0) }, { rig.xAt (4.0), rig.yAt (60, 2.0) });

    const auto n = rig.note (id);
    EXPECT_DOUBLE_EQ (n.lengthBeats, 4.0);
    // The old point at beat 1 becomes 0.25 of the new four-beat length. A point added at 1.0 keeps
    // the last offset of 2 up to the new end.
    EXPECT_EQ (n.pitchPoints, (PointList { { 0.0, 0.0 }, { 0.25, 2.0 }, { 1.0, 2.0 } }));
    EXPECT_DOUBLE_EQ (rig.roll.lastNoteLength, 4.0);
    EXPECT_EQ (rig.undoSteps(), 1);
}

TEST_F (PencilGesture, AZeroLengthNoteNeverBecomesTheDrawingLength)
{
    struct Case { int tool; };
    // Tool 0 is the pencil and tool 1 is the point tool; the second click always uses the pencil.
    const Case cases[] = { { 0 }, { 1 } }; // the pencil grabs its start, the point tool clicks it

    for (const auto& c : cases)
    {
        NoteStore s;
        RollRig r (s);
        r.roll.currentTool = c.tool;
        r.addNote (60, 2.0, 0.0);

        r.click (r.xAt (2.0), r.yAt (60));
        r.roll.currentTool = 0;
        // Even after the zero-length note has been clicked, the note drawn at beat 10 on row 64
        // must have a positive length.
        r.click (r.xAt (10.0), r.yAt (64));

        SCOPED_TRACE (c.tool);
        EXPECT_GT (r.roll.lastNoteLength, 0.0);
        const auto notes = s.getNotesCopy();
        ASSERT_EQ (notes.size(), 2u);
        EXPECT_GT (notes[1].lengthBeats, 0.0);
    }
}
