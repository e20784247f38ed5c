/*
 * Exercises NoteStore through GoogleTest, mostly as tables of cases run against one store per
 * test. A fixture wraps the store with a lookup by id, a way to clear the change flag, and a note
 * with every field set. Tests read notes back by value through getNotesCopy, so each expectation
 * covers the whole note. Groups cover id allocation, clamped note and point edits, length edits
 * that rescale point times, splitting lanes and bezier pitch curves, the bounded undo history,
 * pointer sharing of untouched notes, batches, and publishing to the audio snapshot without
 * waiting on the lock.
 */
#include <gtest/gtest.h>

#include "core/NoteStore.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

// Readable failure output for whole-note comparisons.
void PrintTo (const NoteData& n, std::ostream* os)
{
    // Prints each point as time, value, the four handle numbers and a trailing "b" when its
    // handles are broken, so a failing comparison shows every field.
    auto points = [os] (const char* name, const PointList& list)
    {
        *os << ' ' << name << '[';
        for (const auto& p : list)
            *os << '(' << p.time << ',' << p.pitchOffset << " h " << p.handleInX << ',' << p.handleInY
                << ',' << p.handleOutX << ',' << p.handleOutY << (p.handlesBroken ? " b" : "") << ')';
        *os << ']';
    };

    *os << "{id " << n.id << " nn " << n.noteNumber << " start " << n.startBeat << " len " << n.lengthBeats
        << " vel " << n.velocity << '/' << n.releaseVelocity << " ghost " << n.ghost
        << " colours " << n.hasCustomColour << ' ' << std::hex << n.colourA << ' ' << n.colourB << std::dec;
    // The stream was switched back to decimal after the colours, so lane values below are not
    // printed in hex.
    points ("pitch", n.pitchPoints);
    points ("pressure", n.pressurePoints);
    points ("slide", n.slidePoints);
    points ("pan", n.panPoints);
    *os << '}';
}

namespace
{
// Used as NaN input for starts, lengths and lane values; in the length test a NaN start also
// selects setNoteLength instead of setNoteStartAndLength.
constexpr double qnan = std::numeric_limits<double>::quiet_NaN();

// Arguments follow the aggregate order of PitchPoint: time, value, in-handle X and Y, out-handle X
// and Y, broken flag. Handles default to zero and unbroken. The same type holds pressure, slide
// and pan points, with pitchOffset carrying the lane value.
PitchPoint pt (double time, double value,
               double inX = 0.0, double inY = 0.0, double outX = 0.0, double outY = 0.0, bool broken = false)
{
    return { time, value, inX, inY, outX, outY, broken };
}

// Two flat points at times 0 and 1. The tests expect addNote and createNote to give this to each
// empty pressure, slide and pan lane.
const PointList defaultLane { pt (0.0, 0.0), pt (1.0, 0.0) };

// Keeps list order, so comparisons check the order of notes and not just which ids are present.
std::vector<int> idsOf (const NoteList& notes)
{
    std::vector<int> ids;
    for (const auto& n : notes)
        ids.push_back (n.id);
    return ids;
}

// Times and X handles are compared within 1e-12 because rescaling and splitting divide them. Y
// handles and the broken flag are compared exactly because the expected results keep them as they
// were. A size mismatch ends this helper only, since ASSERT returns from the void function it is
// in.
void expectPointsNear (const PointList& actual, const PointList& expected, const char* what)
{
    ASSERT_EQ (actual.size(), expected.size()) << what;

    for (size_t i = 0; i < actual.size(); ++i)
    {
        EXPECT_NEAR (actual[i].time, expected[i].time, 1e-12) << what << " point " << i;
        EXPECT_NEAR (actual[i].pitchOffset, expected[i].pitchOffset, 1e-12) << what << " point " << i;
        EXPECT_NEAR (actual[i].handleInX, expected[i].handleInX, 1e-12) << what << " point " << i;
        EXPECT_EQ (actual[i].handleInY, expected[i].handleInY) << what << " point " << i;
        EXPECT_NEAR (actual[i].handleOutX, expected[i].handleOutX, 1e-12) << what << " point " << i;
        EXPECT_EQ (actual[i].handleOutY, expected[i].handleOutY) << what << " point " << i;
        EXPECT_EQ (actual[i].handlesBroken, expected[i].handlesBroken) << what << " point " << i;
    }
}

// Google Test builds a new fixture, and so an empty store, for each test.
class NoteStoreTest : public ::testing::Test
{
protected:
    // Searches a fresh copy of the list. A missing id records a non-fatal failure and returns a
    // default note, so the test keeps running and reports the mismatch too.
    NoteData get (int id) const
    {
        for (const auto& n : store.getNotesCopy())
            if (n.id == id)
                return n;

        ADD_FAILURE() << "no note with id " << id;
        return {};
    }

    // The audio thread's copy step is the only way the flag is cleared.
    void clearChangedFlag()
    {
        store.refreshAudioSnapshot();
        // A failing ASSERT here returns only from this helper; the calling test continues.
        ASSERT_FALSE (store.isChanged());
    }

    // A note exercising every field the operations touch.
    int addRichNote()
    {
        // The lane values are not the defaults, so any edit that resets or refills a lane shows up
        // in a whole-note comparison.
        NoteData n;
        n.noteNumber = 64;
        n.startBeat = 1.0;
        n.lengthBeats = 2.0;
        n.velocity = 90;
        n.releaseVelocity = 30;
        // Only the first pitch point has handles and the broken flag set, so the handle edits on
        // index 0 and 1 each change something visible.
        n.pitchPoints = { pt (0.2, 1.0, -0.1, 0.5, 0.1, -0.5, true), pt (0.6, -1.0), pt (0.9, 3.0) };
        n.pressurePoints = { pt (0.0, 0.1), pt (0.5, 0.6), pt (1.0, 0.2) };
        n.slidePoints = { pt (0.0, 0.3), pt (0.5, 0.4), pt (1.0, 0.5) };
        n.panPoints = { pt (0.0, 0.5), pt (0.5, 0.9), pt (1.0, 0.5) };
        return store.addNote (n);
    }

    // Each test and helper works on this one store unless it builds its own.
    NoteStore store;
};
} // namespace

//==============================================================================
TEST_F (NoteStoreTest, IdsGrowAndAreNeverReused)
{
    // Ids start at 1 and each new note takes the next one.
    EXPECT_EQ (store.createNote (60, 0.0, 1.0), 1);
    EXPECT_EQ (store.createNote (62, 1.0, 1.0), 2);

    // Clearing the notes does not reset the counter, so the next note gets 3.
    store.clearNotes();
    EXPECT_TRUE (store.getNotesCopy().empty());
    EXPECT_EQ (store.createNote (64, 0.0, 1.0), 3);

    // Undo brings back ids 1 and 2; later notes must not collide with them.
    store.pushUndoSnapshot();
    store.clearNotes();
    store.createNote (60, 0.0, 1.0); // 4
    store.pushUndoSnapshot();
    // The first undo returns to the snapshot taken with note 4 present, the second to the list
    // holding only note 3. The counter is not wound back by undo, so the next note is 5.
    store.undo();
    store.undo();
    EXPECT_EQ (idsOf (store.getNotesCopy()), (std::vector<int> { 3 }));
    EXPECT_EQ (store.createNote (65, 2.0, 1.0), 5);

    // A stored note's own id is replaced.
    NoteData preset;
    // Any id already set on the note passed to addNote is ignored.
    preset.id = 1;
    EXPECT_EQ (store.addNote (preset), 6);

    // A split takes two fresh ids.
    EXPECT_EQ (store.splitNote (6, 0.5), std::make_pair (7, 8));
    EXPECT_EQ (store.createNote (60, 0.0, 1.0), 9);
}

TEST_F (NoteStoreTest, AddNoteFillsOnlyEmptyLanes)
{
    NoteData n;
    // Given out of time order on purpose: the stored pitch lane must come back in this same order.
    n.pitchPoints = { pt (0.8, 2.0), pt (0.2, 1.0) };
    n.slidePoints = { pt (0.3, 0.7) };

    const auto stored = get (store.addNote (n));

    // Only the empty lanes are filled; the one-point slide lane is kept as given.
    EXPECT_EQ (stored.pressurePoints, defaultLane);
    EXPECT_EQ (stored.slidePoints, n.slidePoints);
    EXPECT_EQ (stored.panPoints, defaultLane);
    EXPECT_EQ (stored.pitchPoints, n.pitchPoints) << "pitch points are taken unsorted";
    EXPECT_TRUE (store.isChanged());
}

TEST_F (NoteStoreTest, CreateNoteStoresItsValuesUnclampedWithDefaults)
{
    // A note number above 127 and a negative start are stored as passed, unlike
    // setNotePitchAndStart, which clamps them.
    const auto n = get (store.createNote (200, -3.0, 0.1));

    NoteData expected;
    expected.noteNumber = 200;
    expected.startBeat = -3.0;
    expected.lengthBeats = 0.1;
    expected.id = n.id;
    // The pitch lane stays empty; only the other three lanes get the default, and every other
    // field keeps the NoteData default.
    expected.pressurePoints = expected.slidePoints = expected.panPoints = defaultLane;
    EXPECT_EQ (n, expected);
}

TEST_F (NoteStoreTest, DeleteNoteRemovesOnlyThatId)
{
    const int a = store.createNote (60, 0.0, 1.0);
    const int b = store.createNote (62, 1.0, 1.0);
    const int c = store.createNote (64, 2.0, 1.0);
    const auto before = store.getNotesCopy();

    // An id never handed out and id 0 both leave the list untouched.
    store.deleteNote (999);
    store.deleteNote (0);
    EXPECT_EQ (store.getNotesCopy(), before);

    store.deleteNote (b);
    // Removing the middle note keeps the others in their order.
    EXPECT_EQ (idsOf (store.getNotesCopy()), (std::vector<int> { a, c }));
}

// Many notes out and many in as one edit: new ids in order, default lanes,
// the rest of the list untouched, no history entry.
TEST_F (NoteStoreTest, ReplaceNotesIsOneEdit)
{
    const int a = store.createNote (60, 0.0, 1.0);
    const int b = store.createNote (62, 1.0, 1.0);
    const int c = store.createNote (64, 2.0, 1.0);
    // A copy of the pointer, so the later check compares identity: the untouched note must not be
    // copied.
    const auto keptA = store.getNotesShared()->front();
    auto edits = store.getEditCount();

    // Three default notes, the middle one marked so its place among the new ids can be checked.
    std::vector<NoteData> added (3);
    added[1].noteNumber = 70;
    // The missing id 999 is skipped; b is removed.
    const auto ids = store.replaceNotes ({ b, 999 }, added);

    EXPECT_EQ (store.getEditCount(), edits + 1);
    // New ids are handed out in the order of the added notes, continuing from c.
    EXPECT_EQ (ids, (std::vector<int> { c + 1, c + 2, c + 3 }));
    // Added notes go to the end, after the remaining notes in their original order.
    EXPECT_EQ (idsOf (store.getNotesCopy()), (std::vector<int> { a, c, c + 1, c + 2, c + 3 }));
    EXPECT_EQ (get (c + 2).noteNumber, 70);
    EXPECT_EQ (get (c + 2).pressurePoints, defaultLane);
    EXPECT_EQ (store.getNotesShared()->front(), keptA) << "untouched notes stay shared";
    // replaceNotes does not push a snapshot of its own.
    EXPECT_FALSE (store.canUndo());

    // Nothing to take out and nothing to add: no edit at all.
    edits = store.getEditCount();
    // Nothing removed and nothing added counts as no edit, so the edit count stays the same.
    EXPECT_TRUE (store.replaceNotes ({ 999 }, {}).empty());
    EXPECT_EQ (store.getEditCount(), edits);

    // Removing by the returned ids undoes the addition.
    store.replaceNotes (ids, {});
    EXPECT_EQ (idsOf (store.getNotesCopy()), (std::vector<int> { a, c }));
}

//==============================================================================
// Each edit applied to the rich note must produce exactly the expected note:
// anything else changing counts as a fault too.
TEST_F (NoteStoreTest, NoteEditsProduceExactlyTheExpectedNote)
{
    // Each case pairs an edit with a change to apply to a copy of the note as it was before. The
    // change flag is checked only when mustMarkChanged is set; breaking handles is exempt.
    struct Case
    {
        const char* name;
        std::function<void (NoteStore&, int)> edit;
        std::function<void (NoteData&)> expect;
        bool mustMarkChanged = true;
    };

    // Builds an expectation that replaces one whole lane, picked by member pointer.
    auto lane = [] (PointList NoteData::* list, PointList points)
    {
        return [list, points] (NoteData& n) { n.*list = points; };
    };

    // Expected clamping: note number to 0..127, start to at least 0 with NaN giving 0, velocity to
    // 1..127, release to 0..127, pressure and slide values to 0..1, and a NaN pan value to 0. Pan
    // time 1.5 is kept and sorts last. Setting colours also sets hasCustomColour. setPitchPoints
    // sorts by time, and addPitchPoint at 0.4 lands at index 1, between 0.2 and 0.6. Clearing
    // handles zeroes all four and the broken flag.
    const Case cases[] = {
        { "pitch and start clamped low", [] (auto& s, int id) { s.setNotePitchAndStart (id, -5, -1.0); },
          [] (auto& n) { n.noteNumber = 0; n.startBeat = 0.0; } },
        { "pitch and start clamped high", [] (auto& s, int id) { s.setNotePitchAndStart (id, 200, 2.5); },
          [] (auto& n) { n.noteNumber = 127; n.startBeat = 2.5; } },
        { "pitch and NaN start", [] (auto& s, int id) { s.setNotePitchAndStart (id, 127, qnan); },
          [] (auto& n) { n.noteNumber = 127; n.startBeat = 0.0; } },
        { "velocity 0", [] (auto& s, int id) { s.setNoteVelocity (id, 0); }, [] (auto& n) { n.velocity = 1; } },
        { "velocity -3", [] (auto& s, int id) { s.setNoteVelocity (id, -3); }, [] (auto& n) { n.velocity = 1; } },
        { "velocity 1", [] (auto& s, int id) { s.setNoteVelocity (id, 1); }, [] (auto& n) { n.velocity = 1; } },
        { "velocity 127", [] (auto& s, int id) { s.setNoteVelocity (id, 127); }, [] (auto& n) { n.velocity = 127; } },
        { "velocity 128", [] (auto& s, int id) { s.setNoteVelocity (id, 128); }, [] (auto& n) { n.velocity = 127; } },
        { "release -1", [] (auto& s, int id) { s.setReleaseVelocity (id, -1); }, [] (auto& n) { n.releaseVelocity = 0; } },
        { "release 0", [] (auto& s, int id) { s.setReleaseVelocity (id, 0); }, [] (auto& n) { n.releaseVelocity = 0; } },
        { "release 500", [] (auto& s, int id) { s.setReleaseVelocity (id, 500); }, [] (auto& n) { n.releaseVelocity = 127; } },
        { "colours", [] (auto& s, int id) { s.setNoteColours (id, 0xFF112233u, 0x80445566u); },
          [] (auto& n) { n.colourA = 0xFF112233u; n.colourB = 0x80445566u; n.hasCustomColour = true; } },
        { "ghost", [] (auto& s, int id) { s.setNoteGhost (id, true); }, [] (auto& n) { n.ghost = true; } },
        { "set pitch points sorts", [] (auto& s, int id) { s.setPitchPoints (id, { pt (0.7, 1.0, 0, 0, 0.1, 2.0), pt (0.1, -2.0) }); },
          [] (auto& n) { n.pitchPoints = { pt (0.1, -2.0), pt (0.7, 1.0, 0, 0, 0.1, 2.0) }; } },
        { "add pitch point", [] (auto& s, int id) { s.addPitchPoint (id, 0.4, 7.0); },
          [] (auto& n) { n.pitchPoints.insert (n.pitchPoints.begin() + 1, pt (0.4, 7.0)); } },
        { "remove pitch point", [] (auto& s, int id) { s.removePitchPoint (id, 0); },
          [] (auto& n) { n.pitchPoints.erase (n.pitchPoints.begin()); } },
        { "set all handles", [] (auto& s, int id) { s.setPitchPointHandles (id, 1, -0.2, 1.5, 0.1, -2.5); },
          [] (auto& n) { n.pitchPoints[1] = pt (0.6, -1.0, -0.2, 1.5, 0.1, -2.5); } },
        { "set in-handle", [] (auto& s, int id) { s.setPitchPointHandle (id, 0, true, -0.05, 3.0); },
          [] (auto& n) { n.pitchPoints[0].handleInX = -0.05; n.pitchPoints[0].handleInY = 3.0; } },
        { "set out-handle", [] (auto& s, int id) { s.setPitchPointHandle (id, 0, false, 0.05, -3.0); },
          [] (auto& n) { n.pitchPoints[0].handleOutX = 0.05; n.pitchPoints[0].handleOutY = -3.0; } },
        { "clear handles", [] (auto& s, int id) { s.clearPitchPointHandles (id, 0); },
          [] (auto& n) { n.pitchPoints[0] = pt (0.2, 1.0); } },
        { "break handles", [] (auto& s, int id) { s.setHandlesBroken (id, 1, true); },
          [] (auto& n) { n.pitchPoints[1].handlesBroken = true; }, false },
        { "pressure point clamped high", [] (auto& s, int id) { s.addPressurePoint (id, 0.25, 1.7); },
          lane (&NoteData::pressurePoints, { pt (0.0, 0.1), pt (0.25, 1.0), pt (0.5, 0.6), pt (1.0, 0.2) }) },
        { "slide point clamped low", [] (auto& s, int id) { s.addSlidePoint (id, 0.75, -0.2); },
          lane (&NoteData::slidePoints, { pt (0.0, 0.3), pt (0.5, 0.4), pt (0.75, 0.0), pt (1.0, 0.5) }) },
        { "pan point time kept", [] (auto& s, int id) { s.addPanPoint (id, 1.5, 0.25); },
          lane (&NoteData::panPoints, { pt (0.0, 0.5), pt (0.5, 0.9), pt (1.0, 0.5), pt (1.5, 0.25) }) },
        { "pan point NaN value", [] (auto& s, int id) { s.addPanPoint (id, 0.1, qnan); },
          lane (&NoteData::panPoints, { pt (0.0, 0.5), pt (0.1, 0.0), pt (0.5, 0.9), pt (1.0, 0.5) }) },
        { "remove pressure point", [] (auto& s, int id) { s.removePressurePoint (id, 1); },
          lane (&NoteData::pressurePoints, { pt (0.0, 0.1), pt (1.0, 0.2) }) },
        { "remove slide point", [] (auto& s, int id) { s.removeSlidePoint (id, 2); },
          lane (&NoteData::slidePoints, { pt (0.0, 0.3), pt (0.5, 0.4) }) },
        { "remove pan point", [] (auto& s, int id) { s.removePanPoint (id, 0); },
          lane (&NoteData::panPoints, { pt (0.5, 0.9), pt (1.0, 0.5) }) },
    };

    // Each case starts from a cleared store, so ids keep growing but no earlier case's note
    // remains.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        store.clearNotes();
        // A second note, created first, shows that an edit does not spill onto other notes.
        const int other = store.createNote (40, 8.0, 1.0);
        const int id = addRichNote();
        const auto untouched = get (other);
        auto expected = get (id);
        // Cleared after setup, so isChanged afterwards reflects only the edit.
        clearChangedFlag();

        c.edit (store, id);
        // Applied to the copy taken before the edit, not to the edited note.
        c.expect (expected);

        EXPECT_EQ (get (id), expected);
        EXPECT_EQ (get (other), untouched);

        if (c.mustMarkChanged)
        {
            EXPECT_TRUE (store.isChanged());
        }

        // The same edit aimed at a missing note changes nothing.
        const auto before = store.getNotesCopy();
        // 12345 is never handed out in this test.
        c.edit (store, 12345);
        EXPECT_EQ (store.getNotesCopy(), before);
    }
}

TEST_F (NoteStoreTest, PointEditsWithABadIndexDoNothing)
{
    // Every edit that takes a point index, each tried with indices that are out of range.
    const std::pair<const char*, std::function<void (NoteStore&, int, int)>> edits[] = {
        { "move",          [] (auto& s, int id, int i) { s.movePitchPoint (id, i, 0.5, 1.0); } },
        { "remove pitch",  [] (auto& s, int id, int i) { s.removePitchPoint (id, i); } },
        { "handles",       [] (auto& s, int id, int i) { s.setPitchPointHandles (id, i, 0.1, 0.1, 0.1, 0.1); } },
        { "handle",        [] (auto& s, int id, int i) { s.setPitchPointHandle (id, i, true, 0.1, 0.1); } },
        { "broken",        [] (auto& s, int id, int i) { s.setHandlesBroken (id, i, true); } },
        { "clear handles", [] (auto& s, int id, int i) { s.clearPitchPointHandles (id, i); } },
        { "pressure",      [] (auto& s, int id, int i) { s.removePressurePoint (id, i); } },
        { "slide",         [] (auto& s, int id, int i) { s.removeSlidePoint (id, i); } },
        { "pan",           [] (auto& s, int id, int i) { s.removePanPoint (id, i); } },
    };

    const int id = addRichNote();
    const auto before = store.getNotesCopy();

    for (const auto& [name, edit] : edits)
        for (int index : { -1, 3, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() })
        {
            // Cleared before each try, so an edit that changes nothing but still raises the flag
            // fails.
            clearChangedFlag();
            edit (store, id, index);
            EXPECT_EQ (store.getNotesCopy(), before) << name << " at " << index;
            EXPECT_FALSE (store.isChanged()) << name << " at " << index;
        }
}

// Each case sets the pitch points, moves one point to a target time, and checks where it ends up.
TEST_F (NoteStoreTest, MovePitchPointStaysBetweenItsNeighbours)
{
    struct Case
    {
        const char* name;
        PointList points;
        int index;
        double time, expectedTime;
    };

    const PointList three { pt (0.2, 0.0), pt (0.5, 1.0), pt (0.8, 2.0) };
    // Neighbours 0.0005 apart, so the bounds a 0.001 gap would give cross over.
    const PointList crowded { pt (0.5, 0.0), pt (0.5005, 1.0), pt (0.501, 2.0) };

    // The moved point stays 0.001 clear of each neighbour, between 0 and 1: 0.9 past the next
    // point at 0.8 gives 0.799, and 0.7 past the next at 0.5 gives 0.499. With crossed bounds,
    // lower 0.501 and upper 0.5, a time below the lower bound takes it (0.2 and 0.5008 give
    // 0.501); otherwise a time above the upper takes it (0.9 gives 0.5).
    const Case cases[] = {
        { "middle past next",        three,   1, 0.9,  0.799 },
        { "middle before previous",  three,   1, 0.1,  0.201 },
        { "middle within",           three,   1, 0.6,  0.6 },
        { "first below 0",           three,   0, -1.0, 0.0 },
        { "first past next",         three,   0, 0.7,  0.499 },
        { "last above 1",            three,   2, 2.0,  1.0 },
        { "last before previous",    three,   2, 0.3,  0.501 },
        { "only point",              { pt (0.4, 0.0) }, 0, 1.2, 1.0 },
        { "crossed bounds, low",     crowded, 1, 0.2,  0.501 },
        { "crossed bounds, high",    crowded, 1, 0.9,  0.5 },
        { "crossed bounds, between", crowded, 1, 0.5008, 0.501 },
    };

    for (const auto& c : cases)
    {
        // A new note per case; the store is not cleared, so only this case's note is read.
        const int id = store.createNote (60, 0.0, 1.0);
        store.setPitchPoints (id, c.points);
        store.movePitchPoint (id, c.index, c.time, -7.5);

        // Indexed by the case's index, since the expected times keep the moved point in its place
        // in time order.
        const auto moved = get (id).pitchPoints[(size_t) c.index];
        EXPECT_NEAR (moved.time, c.expectedTime, 1e-12) << c.name;
        EXPECT_EQ (moved.pitchOffset, -7.5) << c.name;
    }
}

//==============================================================================
TEST_F (NoteStoreTest, LengthEditsKeepPointsAtTheirBeats)
{
    // New point time is (old beat − new start) / new length, clamped to 0..1, and X handles scale
    // by old length / new length. For "longer": beat 2 becomes (2 − 1) / 4 = 0.25, handles scale
    // by 2 / 4 = 0.5, and the lane point at beat 3 moves to 0.5. A length of 0.1 or NaN becomes
    // 0.25, which gives time 4 clamped to 1 and scale 8.
    struct Case
    {
        const char* name;
        double start, length; // new values, or a NaN start for setNoteLength
        double expectedStart, expectedLength;
        double expectedTime;  // of the pitch and lane point that was at 0.5
        double handleScale;
        double expectedLastLaneTime; // of the lane point that was at 1
    };

    // The note starts at beat 1 and lasts 2 beats; its points sit at beat 2.
    const Case cases[] = {
        { "longer",                 qnan, 4.0,   1.0, 4.0,   0.25, 0.5,  0.5 },
        { "shorter piles up at 1",  qnan, 1.0,   1.0, 1.0,   1.0,  2.0,  1.0 },
        { "too short",              qnan, 0.1,   1.0, 0.25,  1.0,  8.0,  1.0 },
        { "exactly the minimum",    qnan, 0.25,  1.0, 0.25,  1.0,  8.0,  1.0 },
        { "NaN length",             qnan, qnan,   1.0, 0.25,  1.0,  8.0,  1.0 },
        { "earlier and longer",     0.0, 4.0,   0.0, 4.0,   0.5,  0.5,  0.75 },
        { "start on the point",     2.0, 2.0,   2.0, 2.0,   0.0,  1.0,  0.5 },
        { "negative start",        -3.0, 1.0,   0.0, 1.0,   1.0,  2.0,  1.0 },
        { "later and too short",    1.5, 0.1,   1.5, 0.25,  1.0,  8.0,  1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NoteData n;
        n.startBeat = 1.0;
        n.lengthBeats = 2.0;
        // One pitch point with handles on both sides, so the X scaling and the untouched Y values
        // can both be checked.
        n.pitchPoints = { pt (0.5, 2.0, -0.1, 1.0, 0.1, -1.0) };
        n.pressurePoints = n.slidePoints = n.panPoints = { pt (0.5, 0.4), pt (1.0, 0.6) };
        const int id = store.addNote (n);

        // A NaN start in the table stands for a length-only edit.
        if (std::isnan (c.start))
            store.setNoteLength (id, c.length);
        else
            store.setNoteStartAndLength (id, c.start, c.length);

        const auto edited = get (id);
        EXPECT_EQ (edited.startBeat, c.expectedStart);
        EXPECT_EQ (edited.lengthBeats, c.expectedLength);

        const double s = c.handleScale;
        // Only the X handles scale; the Y values stay as they were.
        expectPointsNear (edited.pitchPoints, { pt (c.expectedTime, 2.0, -0.1 * s, 1.0, 0.1 * s, -1.0) }, "pitch");
        const PointList lane { pt (c.expectedTime, 0.4), pt (c.expectedLastLaneTime, 0.6) };
        expectPointsNear (edited.pressurePoints, lane, "pressure");
        expectPointsNear (edited.slidePoints, lane, "slide");
        expectPointsNear (edited.panPoints, lane, "pan");
    }
}

// Loaded notes can carry any length. Without a usable old length there is no
// beat position to keep: the points stay where they are, and nothing
// non-finite enters the note.
TEST_F (NoteStoreTest, LengthEditsOfABrokenLengthKeepPointTimes)
{
    const double infinity = std::numeric_limits<double>::infinity();

    // createNote stores these lengths unclamped, so each one reaches the note. The loop tries both
    // length edits for each.
    for (double oldLength : { 0.0, -1.0, qnan, infinity })
        for (bool withStart : { false, true })
        {
            const int id = store.createNote (60, 1.0, oldLength);
            store.setPitchPoints (id, { pt (0.5, 2.0, -0.1, 1.0, 0.1, -1.0) });

            if (withStart)
                store.setNoteStartAndLength (id, 1.0, 2.0);
            else
                store.setNoteLength (id, 2.0);

            const auto n = get (id);
            // The new length is taken as given even though the old one could not be used.
            EXPECT_EQ (n.lengthBeats, 2.0) << oldLength;
            // The point's time and handles come back unchanged, with no rescaling by the unusable
            // old length.
            EXPECT_EQ (n.pitchPoints, (PointList { pt (0.5, 2.0, -0.1, 1.0, 0.1, -1.0) })) << oldLength;
            EXPECT_EQ (n.pressurePoints, defaultLane) << oldLength;
        }
}

//==============================================================================
TEST_F (NoteStoreTest, SplitRefusesCutsNearTheEnds)
{
    // The note spans beats 2 to 6.
    const int id = store.createNote (60, 2.0, 4.0);
    store.addPitchPoint (id, 0.5, 3.0);
    const auto before = store.getNotesCopy();
    const int nextId = store.getNextId();

    // Refused are cuts within 0.01 beat of either end (2.005, 2.0099, 5.995), cuts at or outside
    // the ends, a NaN beat and a missing note.
    const std::pair<int, double> attempts[] = {
        { id, 2.005 }, { id, 2.0 }, { id, 2.0099 }, { id, 5.995 }, { id, 6.0 },
        { id, 9.0 }, { id, 1.0 }, { id, qnan }, { 999, 4.0 },
    };

    for (const auto& [target, beat] : attempts)
    {
        // A refused split returns (-1, -1).
        EXPECT_EQ (store.splitNote (target, beat), std::make_pair (-1, -1)) << "beat " << beat;
        EXPECT_EQ (store.getNotesCopy(), before) << "beat " << beat;
        // A refused split takes no ids.
        EXPECT_EQ (store.getNextId(), nextId) << "beat " << beat;
    }
}

TEST_F (NoteStoreTest, SplitHalvesKeepTheNoteAndGoToTheEnd)
{
    // Notes on either side show where the halves end up in the list.
    const int first = store.createNote (48, 0.0, 1.0);
    NoteData n;
    n.noteNumber = 67;
    n.startBeat = 2.0;
    n.lengthBeats = 4.0;
    n.velocity = 40;
    n.releaseVelocity = 20;
    n.ghost = true;
    n.hasCustomColour = true;
    n.colourA = 0xFF0000FFu;
    n.colourB = 0x80102030u;
    n.pressurePoints = { pt (0.0, 0.9), pt (1.0, 0.9) };
    const int cut = store.addNote (n);
    const int last = store.createNote (50, 9.0, 1.0);
    clearChangedFlag();

    // The cut at beat 3 falls one beat into the note.
    const auto [a, b] = store.splitNote (cut, 3.0);
    EXPECT_TRUE (store.isChanged());
    // The original is removed and both halves go to the end, after the notes that stayed.
    EXPECT_EQ (idsOf (store.getNotesCopy()), (std::vector<int> { first, last, a, b }));
    EXPECT_EQ (b, a + 1);

    // Both halves copy every other field of the original. The first runs from the start to the cut
    // (2 to 3); the second from the cut to the old end (3 to 6).
    auto expectedA = n;
    expectedA.startBeat = 2.0;
    expectedA.lengthBeats = 1.0;
    expectedA.id = a;
    // addNote filled these two lanes with the default, and a flat 0.9 pressure lane splits into
    // two identical flat lanes.
    expectedA.slidePoints = expectedA.panPoints = defaultLane;

    auto expectedB = expectedA;
    expectedB.startBeat = 3.0;
    expectedB.lengthBeats = 3.0;
    expectedB.id = b;

    EXPECT_EQ (get (a), expectedA);
    EXPECT_EQ (get (b), expectedB);
}

// Each lane is cut where the note is: its value there ends the first half
// and starts the second, the other points keep their place in time.
TEST_F (NoteStoreTest, SplitCutsEveryLane)
{
    // The note runs from beat 0 to 4, so a cut at beat 1 is time 0.25 on the lane.
    struct Case
    {
        const char* name;
        PointList lane;
        double cut; // beat in a note from 0 to 4
        PointList first, second;
    };

    // Each half is rescaled to its own 0..1, and the value at the cut ends one half and starts the
    // other. With the cut at 0.5, the value there is 0.6, midway between 0.8 at 0.25 and 0.4 at
    // 0.75. A cut before the first point holds that point's value 0.7: the first half is a single
    // point at 1, and the point at 0.5 moves to (0.5 − 0.25) / 0.75 = 1/3.
    const Case cases[] = {
        { "ramp at a quarter", { pt (0.0, 0.0), pt (1.0, 1.0) }, 1.0,
          { pt (0.0, 0.0), pt (1.0, 0.25) }, { pt (0.0, 0.25), pt (1.0, 1.0) } },
        { "points on both sides", { pt (0.0, 0.2), pt (0.25, 0.8), pt (0.75, 0.4), pt (1.0, 0.6) }, 2.0,
          { pt (0.0, 0.2), pt (0.5, 0.8), pt (1.0, 0.6) }, { pt (0.0, 0.6), pt (0.5, 0.4), pt (1.0, 0.6) } },
        { "a point at the cut", { pt (0.0, 0.0), pt (0.5, 1.0), pt (1.0, 0.0) }, 2.0,
          { pt (0.0, 0.0), pt (1.0, 1.0) }, { pt (0.0, 1.0), pt (1.0, 0.0) } },
        { "before the first point", { pt (0.5, 0.7), pt (1.0, 0.1) }, 1.0,
          { pt (1.0, 0.7) }, { pt (0.0, 0.7), pt (1.0 / 3.0, 0.7), pt (1.0, 0.1) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The same cases run on each of the three lanes, picked by member pointer.
        for (auto lane : { &NoteData::pressurePoints, &NoteData::slidePoints, &NoteData::panPoints })
        {
            NoteData n;
            n.lengthBeats = 4.0;
            n.*lane = c.lane;
            const int id = store.addNote (n);

            const auto [a, b] = store.splitNote (id, c.cut);
            // Stops the case if the split was refused, before get looks up ids -1.
            ASSERT_GT (a, 0);
            expectPointsNear (get (a).*lane, c.first, "first half");
            expectPointsNear (get (b).*lane, c.second, "second half");
        }
    }
}

// With bezier handles the halves meet on the drawn curve and keep its shape:
// each half, played, gives the pitch the whole note gave at that beat.
TEST_F (NoteStoreTest, SplitHalvesTraceTheDrawnCurve)
{
    // Each case is checked only against pitchAt of the whole note, so no point lists are written
    // out.
    struct Case
    {
        const char* name;
        PointList points;
        double cut; // beat in a note from 0 to 4
    };

    // The cases cover handles reaching past their segment, an in-handle before the first point,
    // broken handles, and a point with handles exactly at the cut.
    const Case cases[] = {
        // Straight lines would meet at 1.5 here; the curve is higher.
        { "eased rise", { pt (0.0, 0.0, 0.0, 0.0, 0.4, 3.0), pt (1.0, 3.0) }, 2.0 },
        { "both handles", { pt (0.0, 0.0, 0.0, 0.0, 0.3, 4.0), pt (1.0, -2.0, -0.5, 1.0) }, 1.3 },
        { "inner points, broken handles",
          { pt (0.0, 0.0), pt (0.125, 2.0, -0.05, 1.0, 0.1, 4.0, true), pt (0.625, -2.0, -0.1, 0.5, 0.15, 0.25), pt (1.0, 1.0) }, 1.0 },
        { "a handle past its segment", { pt (0.0, 1.0, 0.0, 0.0, 0.8, 5.0), pt (0.5, -1.0, -0.3, -2.0) }, 0.7 },
        { "lead-in to the first point", { pt (0.6, 5.0, -0.4, -4.0), pt (1.0, 0.0) }, 1.2 },
        { "a point with handles at the cut", { pt (0.0, 0.0), pt (0.5, 3.0, -0.2, -1.0, 0.2, 1.0), pt (1.0, 0.0) }, 2.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NoteData whole;
        whole.lengthBeats = 4.0;
        whole.pitchPoints = c.points;
        const int id = store.addNote (whole);

        const auto [a, b] = store.splitNote (id, c.cut);
        ASSERT_GT (a, 0);
        const auto first = get (a), second = get (b);

        // Continuous at the cut, at the curve's own value there.
        EXPECT_DOUBLE_EQ (first.pitchPoints.back().pitchOffset, pitchAt (whole, c.cut));
        EXPECT_DOUBLE_EQ (second.pitchPoints.front().pitchOffset, pitchAt (whole, c.cut));

        // 401 evenly spaced beats over the whole note, from 0 to 4 inclusive.
        for (int i = 0; i <= 400; ++i)
        {
            const double beat = 4.0 * i / 400.0;
            // A beat exactly at the cut is read from the second half.
            const auto& half = beat < c.cut ? first : second;
            // Within a cent: both sides are found by the evaluation's own iteration.
            EXPECT_NEAR (pitchAt (half, beat), pitchAt (whole, beat), 0.01) << "beat " << beat;
        }
    }
}

// Each case gives the exact point lists both halves should hold.
TEST_F (NoteStoreTest, SplitDividesThePitchCurve)
{
    struct Case
    {
        const char* name;
        PointList points;
        double cut; // beat in a note from 0 to 4
        PointList first, second;
    };

    // A cut at beat 1.5 is time 0.375, so 0.125 becomes 1/3 and an in-handle X of −0.05 becomes
    // −0.05 / 0.375, the same length in beats. Before the first point the first half ends at 2.0,
    // halfway from 0 to the first point's 4. Points within a small window of the cut are dropped,
    // and the cut takes 6, midway between 5 and 7. An empty curve gives two empty halves.
    const Case cases[] = {
        { "octave ramp at its middle", { pt (0.0, 0.0), pt (1.0, 12.0) }, 2.0,
          { pt (0.0, 0.0), pt (1.0, 6.0) }, { pt (0.0, 6.0), pt (1.0, 12.0) } },
        // Handles away from a straight cut keep their length in beats.
        { "handles away from the cut",
          { pt (0.125, 2.0, -0.05, 1.0), pt (0.25, 1.0), pt (0.625, -2.0, 0.0, 0.0, 0.15, 0.25, true), pt (1.0, 0.0) }, 1.5,
          { pt (1.0 / 3.0, 2.0, -0.05 / 0.375, 1.0), pt (2.0 / 3.0, 1.0), pt (1.0, 0.0) },
          { pt (0.0, 0.0), pt (0.4, -2.0, 0.0, 0.0, 0.15 / 0.625, 0.25, true), pt (1.0, 0.0) } },
        { "before the first point", { pt (0.5, 4.0), pt (1.0, 4.0) }, 1.0,
          { pt (1.0, 2.0) }, { pt (0.0, 2.0), pt (1.0 / 3.0, 4.0), pt (1.0, 4.0) } },
        { "after the last point", { pt (0.0, 1.0), pt (0.4, 3.0) }, 3.0,
          { pt (0.0, 1.0), pt (0.4 / 0.75, 3.0), pt (1.0, 3.0) }, { pt (0.0, 3.0) } },
        { "points at the cut are dropped", { pt (0.4996, 5.0), pt (0.5004, 7.0), pt (1.0, 8.0) }, 2.0,
          { pt (1.0, 6.0) }, { pt (0.0, 6.0), pt (1.0, 8.0) } },
        { "no points", {}, 1.0, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // createNote leaves the pitch lane empty; setPitchPoints then sorts the case's points.
        const int id = store.createNote (60, 0.0, 4.0);
        store.setPitchPoints (id, c.points);

        const auto [a, b] = store.splitNote (id, c.cut);
        ASSERT_GT (a, 0);
        expectPointsNear (get (a).pitchPoints, c.first, "first half");
        expectPointsNear (get (b).pitchPoints, c.second, "second half");
    }
}

//==============================================================================
TEST_F (NoteStoreTest, UndoAndRedoWalkTheHistoryExactly)
{
    // The list before any edit, followed by the list after each edit.
    std::vector<NoteList> states { store.getNotesCopy() };
    // The fixed ids rely on note 1 being created first and its split giving notes 2 and 3.
    const std::function<void()> edits[] = {
        [&] { store.createNote (60, 0.0, 1.0); },
        [&] { store.addPitchPoint (1, 0.5, 2.0); },
        [&] { store.splitNote (1, 0.5); },
        [&] { store.setPitchPointHandles (2, 0, 0.1, 0.2, 0.3, 0.4); },
        [&] { store.clearNotes(); },
    };

    // One snapshot before each edit, so each edit gets one history entry.
    for (const auto& edit : edits)
    {
        store.pushUndoSnapshot();
        edit();
        states.push_back (store.getNotesCopy());
    }

    // Walks i from the second-to-last state down to 0; the post-decrement in the condition makes
    // the first pass use size − 2.
    for (size_t i = states.size() - 1; i-- > 0;)
    {
        ASSERT_TRUE (store.canUndo());
        // Cleared first to show that each undo marks the store changed.
        clearChangedFlag();
        store.undo();
        EXPECT_TRUE (store.isChanged());
        EXPECT_EQ (store.getNotesCopy(), states[i]) << "after undo to state " << i;
    }

    // Every edit has been undone, so the history is empty.
    EXPECT_FALSE (store.canUndo());

    // Redo replays each edit forward, back to the last state.
    for (size_t i = 1; i < states.size(); ++i)
    {
        ASSERT_TRUE (store.canRedo());
        clearChangedFlag();
        store.redo();
        EXPECT_TRUE (store.isChanged());
        EXPECT_EQ (store.getNotesCopy(), states[i]) << "after redo to state " << i;
    }

    EXPECT_FALSE (store.canRedo());
    // After the redos the whole history is undoable again.
    EXPECT_TRUE (store.canUndo());
}

// 101 snapshots are pushed but only 100 are kept.
TEST_F (NoteStoreTest, HistoryKeepsTheNewestHundredSnapshots)
{
    // Before snapshot k the list holds k - 1 notes.
    for (int k = 1; k <= 101; ++k)
    {
        store.pushUndoSnapshot();
        // The loop counter is passed as the start beat, so each note differs.
        store.createNote (60, k, 1.0);
    }

    int undos = 0;
    while (store.canUndo())
    {
        store.undo();
        ++undos;
    }

    // The first snapshot, of the empty list, was dropped, so undo stops at one note.
    EXPECT_EQ (undos, 100);
    EXPECT_EQ (store.getNotesCopy().size(), 1u) << "the oldest, empty snapshot is gone";

    int redos = 0;
    while (store.canRedo())
    {
        store.redo();
        ++redos;
    }

    EXPECT_EQ (redos, 100);
    EXPECT_EQ (store.getNotesCopy().size(), 101u);
}

// The redo entry comes from undoing the second createNote.
TEST_F (NoteStoreTest, SnapshotClearsRedoButNotTheChangeFlag)
{
    store.createNote (60, 0.0, 1.0);
    store.pushUndoSnapshot();
    store.createNote (62, 1.0, 1.0);
    store.undo();
    ASSERT_TRUE (store.canRedo());

    clearChangedFlag();
    // Pushing a snapshot drops the redo entry and does not raise the change flag.
    store.pushUndoSnapshot();
    EXPECT_FALSE (store.isChanged());
    EXPECT_FALSE (store.canRedo());

    const auto before = store.getNotesCopy();
    // With no redo entry left, redo changes nothing and does not mark the store changed.
    store.redo();
    EXPECT_EQ (store.getNotesCopy(), before);
    EXPECT_FALSE (store.isChanged());
}

TEST_F (NoteStoreTest, UndoWithEmptyHistoryLeavesEverythingAlone)
{
    store.createNote (60, 0.0, 1.0);
    const auto before = store.getNotesCopy();

    // Runs once with the flag still set from createNote and once with it cleared.
    for (bool flagSet : { true, false })
    {
        if (! flagSet)
            clearChangedFlag();

        store.undo();
        store.redo();
        EXPECT_EQ (store.getNotesCopy(), before);
        // Undo and redo with nothing to undo or redo leave the flag as it was, set or not.
        EXPECT_EQ (store.isChanged(), flagSet);
    }
}

// Shows that in-place edits and point moves do not reach into the snapshot the history holds.
TEST_F (NoteStoreTest, SnapshotsAreIndependentOfLaterEdits)
{
    const int id = addRichNote();
    store.pushUndoSnapshot();
    const auto snapshot = store.getNotesCopy();

    store.editInPlace ([] (NoteList& notes)
    {
        // Note 0 is the rich note, the only one in the list.
        notes[0].pitchPoints[0].pitchOffset = 99.0;
        notes[0].panPoints.clear();
    });
    store.movePitchPoint (id, 1, 0.7, 5.0);

    store.undo();
    EXPECT_EQ (store.getNotesCopy(), snapshot);
}

//==============================================================================
TEST_F (NoteStoreTest, AudioSnapshotFollowsEditsOnRefresh)
{
    // Returns false when there is nothing new to publish.
    EXPECT_FALSE (store.refreshAudioSnapshot()) << "nothing changed yet";

    const int id = store.createNote (60, 0.0, 1.0);
    EXPECT_TRUE (store.refreshAudioSnapshot());
    EXPECT_FALSE (store.isChanged());
    // A refresh publishes the working list and clears the change flag.
    EXPECT_EQ (store.getAudioSnapshot(), store.getNotesCopy());
    EXPECT_FALSE (store.refreshAudioSnapshot());

    store.setNoteVelocity (id, 12);
    // 100 is the velocity the created note started with; the edit to 12 is not seen until the next
    // refresh.
    EXPECT_EQ (store.getAudioSnapshot().at (0).velocity, 100) << "only a refresh publishes";
    EXPECT_TRUE (store.refreshAudioSnapshot());
    EXPECT_EQ (store.getAudioSnapshot(), store.getNotesCopy());
}

// A second thread holds the store's lock inside an in-place edit while this thread refreshes.
TEST_F (NoteStoreTest, AudioRefreshNeverWaitsForTheLock)
{
    store.createNote (60, 0.0, 1.0);
    ASSERT_TRUE (store.isChanged());

    // Used only to hand control between this thread and the editor thread.
    std::mutex m;
    std::condition_variable cv;
    bool inside = false, release = false;

    // Holds the store's lock from inside an in-place edit until released. The
    // bound on the wait only keeps a blocking refresh from hanging the run: it
    // then fails below instead.
    std::thread editor ([&]
    {
        store.editInPlace ([&] (NoteList& notes)
        {
            // Taken before setting inside, so the main thread cannot miss the wake-up.
            std::unique_lock<std::mutex> lock (m);
            inside = true;
            cv.notify_all();
            notes.at (0).velocity = 5;
            // Velocity 5 is already written to the list under edit; the wait releases m while it
            // blocks.
            cv.wait_for (lock, std::chrono::seconds (10), [&] { return release; });
        });
    });

    {
        std::unique_lock<std::mutex> lock (m);
        // Waits until the editor is inside the edit and holds the store's lock.
        cv.wait (lock, [&] { return inside; });
    }

    // The edit that finished before the lock was taken is there to take; the
    // one under way is not, even half done.
    const bool refreshed = store.refreshAudioSnapshot();
    const auto whileHeld = store.getAudioSnapshot().toList();
    // False because the earlier createNote was already taken by the first refresh.
    const bool refreshedAgain = store.refreshAudioSnapshot();

    {
        std::lock_guard<std::mutex> lock (m);
        release = true;
    }
    cv.notify_all();
    // Joined before the checks, so the thread has finished even when a check fails.
    editor.join();

    EXPECT_TRUE (refreshed);
    EXPECT_FALSE (refreshedAgain);
    ASSERT_EQ (whileHeld.size(), 1u);
    // The velocity 5 written inside the unfinished edit must not show up.
    EXPECT_EQ (whileHeld[0].velocity, 100);

    // Once the edit has finished, its change is published.
    EXPECT_TRUE (store.refreshAudioSnapshot());
    ASSERT_EQ (store.getAudioSnapshot().size(), 1u);
    EXPECT_EQ (store.getAudioSnapshot()[0].velocity, 5);
}

//==============================================================================
// Each operation after a snapshot: undo gives back the list before it exactly
// (ids and order included), redo the list after it, and every note the
// operation did not touch is the very note the snapshot holds, not a copy.
TEST_F (NoteStoreTest, EditsShareTheNotesTheyLeaveAlone)
{
    // Each row is one edit applied to the same three notes.
    struct Row
    {
        const char* what;
        std::function<void (NoteStore&)> edit;
        std::vector<int> touched; // ids whose note is new or gone
    };

    // Notes 1 to 3 come from the setup below. An in-place edit of the whole list is expected to
    // replace only notes whose value changed, so an edit that changes nothing and an edit of a
    // missing id touch no note.
    const Row rows[] = {
        { "velocity", [] (NoteStore& s) { s.setNoteVelocity (2, 7); }, { 2 } },
        { "pitch point", [] (NoteStore& s) { s.movePitchPoint (3, 0, 0.3, 1.5); }, { 3 } },
        { "lane point", [] (NoteStore& s) { s.addPanPoint (1, 0.5, 0.9); }, { 1 } },
        { "delete", [] (NoteStore& s) { s.deleteNote (2); }, { 2 } },
        { "add", [] (NoteStore& s) { s.createNote (70, 2.0, 1.0); }, {} },
        { "split", [] (NoteStore& s) { s.splitNote (3, 2.5); }, { 3 } },
        { "one note in place", [] (NoteStore& s) { s.editNoteInPlace (1, [] (NoteData& n) { n.ghost = true; }); }, { 1 } },
        { "whole list in place", [] (NoteStore& s) { s.editInPlace ([] (NoteList& l) { l[1].noteNumber = 50; }); }, { 2 } },
        { "whole list, nothing changed", [] (NoteStore& s) { s.editInPlace ([] (NoteList&) {}); }, {} },
        { "edit of a missing id", [] (NoteStore& s) { s.setNoteVelocity (99, 7); }, {} },
    };

    for (const auto& r : rows)
    {
        // A fresh store per row, so ids 1 to 3 always exist.
        NoteStore s;
        s.createNote (60, 0.0, 1.0);
        s.createNote (62, 1.0, 1.0);
        // Built in place, with two pitch points so a move of index 0 is valid.
        s.addNote ([] { NoteData n; n.noteNumber = 64; n.startBeat = 2.0; n.pitchPoints = { pt (0.2, 1.0), pt (0.8, -1.0) }; return n; }());

        const auto before = s.getNotesCopy();
        // Holding these pointers keeps the old notes alive, so a new note cannot reuse an old
        // address and pass the identity check by chance.
        const auto sharedBefore = s.getNotesShared();
        s.pushUndoSnapshot();
        r.edit (s);
        const auto after = s.getNotesCopy();
        const auto sharedAfter = s.getNotesShared();

        for (const auto& old : *sharedBefore)
        {
            // Touched notes must be gone or at a new address; every other note must be the very
            // same object.
            const bool touched = std::find (r.touched.begin(), r.touched.end(), old->id) != r.touched.end();
            const auto now = std::find_if (sharedAfter->begin(), sharedAfter->end(), [&] (const NotePtr& n) { return n->id == old->id; });

            if (touched)
                EXPECT_TRUE (now == sharedAfter->end() || now->get() != old.get()) << r.what << ": note " << old->id;
            else
                EXPECT_TRUE (now != sharedAfter->end() && now->get() == old.get()) << r.what << ": note " << old->id << " copied";
        }

        // The snapshot's own list is as it was.
        std::vector<NoteData> snapshotValues;
        // The old notes read through their pointers must still hold their values from before the
        // edit.
        for (const auto& n : *sharedBefore)
            snapshotValues.push_back (*n);
        EXPECT_EQ (snapshotValues, before) << r.what;

        s.undo();
        EXPECT_EQ (s.getNotesCopy(), before) << r.what;
        s.redo();
        EXPECT_EQ (s.getNotesCopy(), after) << r.what;
    }
}

// Many steps of snapshot-and-edit: every history entry restores its own list.
TEST_F (NoteStoreTest, LongHistoryOfSmallEditsRestoresEveryStep)
{
    // Notes with ids 1 to 20.
    for (int i = 0; i < 20; ++i)
        store.createNote (40 + i, i * 0.5, 1.0);

    std::vector<NoteList> states { store.getNotesCopy() };

    for (int step = 0; step < 150; ++step)
    {
        store.pushUndoSnapshot();
        // 7 and 20 share no factor, so the steps visit every id from 1 to 20 in turn.
        const int id = 1 + (step * 7) % 20;

        // Velocity, pitch-and-start and in-place length edits take turns.
        if (step % 3 == 0)
            store.setNoteVelocity (id, 1 + step % 127);
        else if (step % 3 == 1)
            store.setNotePitchAndStart (id, 30 + step % 60, step * 0.25);
        else
            store.editNoteInPlace (id, [step] (NoteData& n) { n.lengthBeats = 1.0 + step; });

        states.push_back (store.getNotesCopy());
    }

    // The newest hundred steps come back, in order.
    for (size_t k = 0; k < NoteStore::maxHistory; ++k)
    {
        ASSERT_TRUE (store.canUndo());
        store.undo();
        // After k + 1 undos the list matches the state before the (k + 1)th newest edit; the last
        // entry of states is the current list.
        EXPECT_EQ (store.getNotesCopy(), states[states.size() - 2 - k]) << "undo " << k + 1;
    }

    // 150 snapshots exceed the limit, so exactly maxHistory undos are possible.
    EXPECT_FALSE (store.canUndo());
}

TEST_F (NoteStoreTest, RestoringANoteFromTheHistorySharesIt)
{
    const int id = addRichNote();
    const int other = store.createNote (70, 4.0, 1.0);
    // The serial identifies this snapshot for restoring a single note later.
    const int serial = store.pushUndoSnapshotWithSerial();
    const auto inSnapshot = store.getNotesShared();

    store.setNoteVelocity (id, 3);
    store.setNoteVelocity (other, 4);
    // Only note id comes back from the snapshot; the other note keeps its newer velocity.
    ASSERT_TRUE (store.restoreNoteFromSnapshot (serial, id));

    const auto now = store.getNotesShared();
    // The restored note is the snapshot's own object, not a copy; it is at index 0 because it was
    // added first.
    EXPECT_EQ ((*now)[0].get(), (*inSnapshot)[0].get());
    EXPECT_EQ ((*now)[1]->velocity, 4);
}

//==============================================================================
TEST_F (NoteStoreTest, BatchHandsItsEditsOverTogether)
{
    // Cleared first so that any publish here comes from edits made inside the batches.
    const int id = store.createNote (60, 0.0, 1.0);
    clearChangedFlag();

    {
        NoteStore::Batch outer (store);

        {
            // Batches nest: ending the inner one publishes nothing while the outer one is open.
            NoteStore::Batch inner (store);
            store.setNoteVelocity (id, 9);
            store.createNote (62, 1.0, 1.0);
        }

        EXPECT_FALSE (store.refreshAudioSnapshot()) << "still inside the outer batch";
        store.createNote (64, 2.0, 1.0);
        EXPECT_FALSE (store.refreshAudioSnapshot());
        // The audio snapshot still holds only the one note published before the batches.
        EXPECT_EQ (store.getAudioSnapshot().size(), 1u);
    }

    // Ending the outer batch publishes every edit made inside both batches in one step.
    EXPECT_TRUE (store.refreshAudioSnapshot());
    EXPECT_EQ (store.getAudioSnapshot(), store.getNotesCopy());

    // A batch without edits hands nothing over.
    {
        NoteStore::Batch empty (store);
    }

    // An empty batch leaves nothing to publish.
    EXPECT_FALSE (store.refreshAudioSnapshot());
}

// The copies the audio thread is done with are freed by the next edit: a note
// replaced since then lives on only while a copy or the history needs it.
TEST_F (NoteStoreTest, CopiesTheAudioThreadLeftAreFreed)
{
    const int id = store.createNote (60, 0.0, 1.0);
    // A weak pointer, so it watches the note's lifetime without keeping it alive.
    std::weak_ptr<const NoteData> first = store.getNotesShared()->front();

    // The published list now refers to the first note.
    store.refreshAudioSnapshot();       // the audio thread reads the first note
    store.setNoteVelocity (id, 5);      // replaced: the audio thread's copy keeps it
    EXPECT_FALSE (first.expired());

    // The audio side switches to the second note but releases nothing itself.
    store.refreshAudioSnapshot();       // now it reads the second
    EXPECT_FALSE (first.expired()) << "freed only by the editing side";
    // The next edit, on the editing side, frees the first note, now held by no list.
    store.setNoteVelocity (id, 6);
    EXPECT_TRUE (first.expired());

    // Whatever the history holds stays.
    std::weak_ptr<const NoteData> third = store.getNotesShared()->front();
    // The snapshot holds the third note, so it must outlive all the later edits.
    store.pushUndoSnapshot();
    // Each edit is followed by a refresh, so copies only the audio side held keep being freed.
    for (int v = 10; v < 20; ++v)
    {
        store.setNoteVelocity (id, v);
        store.refreshAudioSnapshot();
    }
    EXPECT_FALSE (third.expired());
    // The last refresh published the final edit.
    EXPECT_EQ (store.getAudioSnapshot()[0].velocity, 19);
}
