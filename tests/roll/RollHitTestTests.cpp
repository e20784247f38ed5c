/*
 * Checks the editor's geometric queries against a store-backed note cache at a fixed 1000 × 650
 * size. Each note is created in the NoteStore and the cache is refreshed straight away, so the
 * queries see it. Expected positions come from the editor's own beatToX, pitchToY and row height,
 * or from the worked pixel values in the comments, where x = 40 + 30 × beat. The cases cover hits
 * on notes and note starts, pitch points, Bezier handles, the playhead marker, selection bounds
 * and their handles, and box selection. They also cover degenerate notes and the pixels painted
 * for the selection bounds and the selection box.
 */
#include "core/NoteStore.h"
#include "roll/PianoRollEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// 1000 x 650: 30 pixels per beat, rows 25.2 pixels high, pitch 72 at the top (y 20).
class RollHitTest : public ::testing::Test
{
protected:
    // At this size, beat 2 lands on x 100 and beat 6 on x 220, which are the numbers the cases
    // below use.
    RollHitTest() { roll.setSize (1000, 650); }

    // Points are set after creation only when some are given. The refresh is needed because the
    // hit tests read the cache and not the store.
    int addNote (int noteNumber, double start, double length, const PointList& points = {})
    {
        const int id = store.createNote (noteNumber, start, length);

        if (! points.empty())
            store.setPitchPoints (id, points);

        roll.refreshNotesFromStore();
        return id;
    }

    float rowTop (int pitch) const { return roll.pitchToY (pitch); }
    float rowH() const { return roll.getRowHeight(); }

    NoteStore store;
    // The store is declared first, so it is constructed before the roll that holds its address and
    // destroyed after it.
    PianoRollEditor roll { &store };
};

// The arguments are time, pitch offset, the in-handle (x, y), the out-handle (x, y), with the
// final field set to false.
PitchPoint point (double time, double offset, double inX = 0, double inY = 0, double outX = 0, double outY = 0)
{
    return { time, offset, inX, inY, outX, outY, false };
}
} // namespace

// The bar covers its row from x 100 to 220, and both edges count as hits; half a pixel outside
// misses. The curve rises linearly from 0 to +4 semitones, so at x 370 it is two rows above its
// own row. Hits there fall within half a row of that line. At x 340 the curve is still at offset
// 0, so its own row is hit there.
TEST_F (RollHitTest, NotesAreHitOnTheirBarOrAlongTheirCurve)
{
    const int bar = addNote (60, 2.0, 4.0);                                        // x 100..220
    const int curve = addNote (64, 10.0, 2.0, { point (0.0, 0.0), point (1.0, 4.0) }); // x 340..400
    const float barMid = rowTop (60) + rowH() * 0.5f;
    // Screen y grows downward, so the offset of +2 semitones subtracts two row heights.
    const float curveMidway = rowTop (64) + rowH() * 0.5f - 2.0f * rowH(); // +2 semitones at x 370

    struct Case { float x, y; int expected; };
    const Case cases[] = {
        { 100.0f, rowTop (60), bar },              // both edges belong to the note
        { 220.0f, rowTop (60) + rowH(), bar },
        { 99.5f, barMid, -1 },
        { 220.5f, barMid, -1 },
        { 160.0f, rowTop (60) - 0.5f, -1 },
        { 370.0f, curveMidway, curve },
        { 370.0f, curveMidway + rowH() * 0.5f - 0.1f, curve },
        { 370.0f, curveMidway - rowH() * 0.5f + 0.1f, curve },
        { 370.0f, curveMidway + rowH() * 0.5f + 0.5f, -1 },
        { 370.0f, rowTop (64) + rowH() * 0.5f, -1 }, // its own row: the curve left it
        { 340.0f, rowTop (64) + rowH() * 0.5f, curve },
    };

    for (const auto& c : cases)
        EXPECT_EQ (roll.hitTestNote (c.x, c.y), c.expected) << c.x << ", " << c.y;
}

// At beat 3.5 all three notes overlap (a 0–4, b 2–6, c 3–4). The current note wins whenever it is
// one of them. Otherwise a, the first listed, wins. A current id of 999 matches no note, so the
// result falls back to a.
TEST_F (RollHitTest, OverlappingNotesPreferTheCurrentNoteThenTheEarliest)
{
    const int a = addNote (60, 0.0, 4.0);
    const int b = addNote (60, 2.0, 4.0);
    const int c = addNote (60, 3.0, 1.0);
    const float x = roll.beatToX (3.5), y = rowTop (60) + 5.0f;

    struct Case { int current; int expected; };
    for (const auto& t : { Case { -1, a }, Case { c, c }, Case { b, b }, Case { 999, a } })
    {
        roll.currentNoteId = t.current;
        EXPECT_EQ (roll.hitTestNote (x, y), t.expected) << t.current;
    }
}

// The tolerance is ±8 px around x 160 (beat 4): 152 and 168 hit, while 151.5 and 168.5 miss. The
// bent note starts at offset +3, so its start is tested three rows above its own row, and its own
// row at the start misses.
TEST_F (RollHitTest, StartEdgeToleranceIsEightPixels)
{
    const int bar = addNote (60, 4.0, 2.0); // starts at x 160
    const int bent = addNote (50, 8.0, 2.0, { point (0.0, 3.0), point (1.0, 0.0) }); // starts 3 rows up, x 280
    addNote (60, 4.0, 1.0); // same start as the first: the first listed wins
    roll.currentNoteId = roll.noteCache.back().id; // and the current note gets no preference here
    const float mid = rowTop (60) + 10.0f;
    const float bentStart = rowTop (50) + rowH() * 0.5f - 3.0f * rowH();

    struct Case { float x, y; int expected; };
    const Case cases[] = {
        { 152.0f, mid, bar }, { 151.5f, mid, -1 }, { 168.0f, mid, bar }, { 168.5f, mid, -1 },
        { 160.0f, rowTop (60) - 1.0f, -1 },
        { 280.0f, bentStart, bent }, { 280.0f, bentStart + rowH() * 0.5f - 0.1f, bent },
        { 280.0f, rowTop (50) + rowH() * 0.5f, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (roll.hitTestNoteStart (c.x, c.y), c.expected) << c.x << ", " << c.y;
}

// isNoteAt checks only the stored pitch and the half-open span from 2.0 to 6.0. The +2 offset
// curve is ignored, so pitch 62 is false.
TEST_F (RollHitTest, IsNoteAtIgnoresCurvesAndExcludesTheEnd)
{
    addNote (60, 2.0, 4.0, { point (0.0, 2.0), point (1.0, 2.0) });

    struct Case { int noteNumber; double beat; bool expected; };
    const Case cases[] = { { 60, 2.0, true }, { 60, 5.999, true }, { 60, 6.0, false },
                           { 60, 1.999, false }, { 62, 3.0, false } };

    for (const auto& c : cases)
        EXPECT_EQ (roll.isNoteAt (c.noteNumber, c.beat), c.expected) << c.noteNumber << " @ " << c.beat;
}

// The point sits at note time 0.5 of beats 2–6, which is beat 4, or x 160. The distance is radial.
// Offsets of (7, 7) give √98 ≈ 9.90, which hits. Offsets of (7.5, 7.5) give √112.5 ≈ 10.61, which
// misses. Exactly 10 also misses.
TEST_F (RollHitTest, PitchPointToleranceIsStrictlyBelowTenPixels)
{
    const int id = addNote (60, 2.0, 4.0, { point (0.5, 1.0) }); // point at x 160
    const auto p = roll.pitchPointPosition (roll.noteCache[0], roll.noteCache[0].pitchPoints[0]);
    const std::pair<int, int> hit { id, 0 }, miss { -1, -1 };

    struct Case { float dx, dy; std::pair<int, int> expected; };
    const Case cases[] = { { 10.0f, 0.0f, miss }, { 9.9f, 0.0f, hit }, { -9.9f, 0.0f, hit },
                           { 0.0f, -10.0f, miss }, { 0.0f, 9.9f, hit }, { 7.5f, 7.5f, miss }, { 7.0f, 7.0f, hit } };

    for (const auto& c : cases)
        EXPECT_EQ (roll.hitTestPitchPoint (p.x + c.dx, p.y + c.dy), c.expected) << c.dx << ", " << c.dy;
}

// With nothing selected, the point of the first-listed note wins, and that is its index 1.
// Selecting the later note, or making it current, makes its own index-0 point win instead.
TEST_F (RollHitTest, PointsOfSelectedNotesWinOverNotesBeneath)
{
    // Two notes with a point at the same place; the lower one is first in the list.
    const int below = addNote (60, 2.0, 4.0, { point (0.0, 0.0), point (0.5, 1.0) });
    const int above = addNote (60, 2.0, 4.0, { point (0.5, 1.0) });
    const auto p = roll.pitchPointPosition (roll.noteCache[0], roll.noteCache[0].pitchPoints[1]);

    EXPECT_EQ (roll.hitTestPitchPoint (p.x, p.y), std::make_pair (below, 1));

    roll.selectedNoteIds = { above };
    EXPECT_EQ (roll.hitTestPitchPoint (p.x, p.y), std::make_pair (above, 0));

    roll.selectedNoteIds.clear();
    roll.currentNoteId = above; // the current note counts as selected
    EXPECT_EQ (roll.hitTestPitchPoint (p.x, p.y), std::make_pair (above, 0));
}

// Handle x offsets are fractions of the note's length. A handle y offset of 1.0 is one row upward.
// The hit radius is just under 8 px, since 7.9 px hits and 8 px misses. Handles with zero offsets
// never hit, even though they sit on the point. An unknown note id returns -1.
TEST_F (RollHitTest, BezierHandlesAreHitOnlyWhenNonZero)
{
    // 8 beats: 240 pixels wide, so handle x offsets of 0.05 are 12 pixels.
    const int id = addNote (60, 2.0, 8.0, { point (0.25, 0.0, -0.05, 1.0, 0.05, -1.0),
                                            point (0.5, 2.0),
                                            point (0.75, 0.0, 0.0, 0.0, 0.05, 0.0) });
    const auto& note = roll.noteCache[0];
    const auto p0 = roll.pitchPointPosition (note, note.pitchPoints[0]);
    const auto p1 = roll.pitchPointPosition (note, note.pitchPoints[1]);
    const auto p2 = roll.pitchPointPosition (note, note.pitchPoints[2]);
    const juce::Point<float> in0 (p0.x - 12.0f, p0.y - rowH()), out0 (p0.x + 12.0f, p0.y + rowH()), out2 (p2.x + 12.0f, p2.y);

    struct Case { juce::Point<float> at; int index; bool isIn; };
    const Case cases[] = {
        { in0, 0, true }, { in0 + juce::Point<float> (7.9f, 0.0f), 0, true }, { in0 + juce::Point<float> (0.0f, 8.0f), -1, false },
        { out0, 0, false }, { out0 + juce::Point<float> (-7.9f, 0.0f), 0, false },
        { p1, -1, false }, // no handles at all
        { p2, -1, false }, // its in-handle is (0, 0): on the point, yet never hit
        { out2, 2, false },
    };

    for (const auto& c : cases)
    {
        // isIn starts at the opposite of the expected value, so the check below passes only if a
        // hit really writes it. On a miss the flag is not checked.
        bool isIn = ! c.isIn;
        EXPECT_EQ (roll.hitTestBezierHandle (id, c.at.x, c.at.y, isIn), c.index) << c.at.toString();

        if (c.index >= 0)
        {
            EXPECT_EQ (isIn, c.isIn) << c.at.toString();
        }
    }

    bool isIn = false;
    EXPECT_EQ (roll.hitTestBezierHandle (id + 100, in0.x, in0.y, isIn), -1);
}

// The marker is at beat 4, or x 160. From y 10 there is a flag about 7 px either side. Below the
// flag, only the line within 3 px counts. Scrolled by 5 beats, the marker moves to x 10, left of
// the grid at x 40, and is hit nowhere. At beat 40, x 1240 is past the width, so it is never hit
// either.
TEST_F (RollHitTest, PlayheadMarkerFlagAndLine)
{
    roll.view.playheadMarkerBeat = 4.0; // x 160

    struct Case { float scrollX; double marker; float x, y; bool expected; };
    const Case cases[] = {
        { 0.0f, 4.0, 167.0f, 10.0f, true }, { 0.0f, 4.0, 167.5f, 17.0f, false }, { 0.0f, 4.0, 153.0f, 24.0f, true },
        { 0.0f, 4.0, 160.0f, 9.5f, false }, { 0.0f, 4.0, 163.5f, 22.0f, true }, { 0.0f, 4.0, 163.5f, 25.0f, false },
        { 0.0f, 4.0, 163.0f, 400.0f, true }, { 0.0f, 4.0, 163.5f, 400.0f, false }, { 0.0f, 4.0, 160.0f, 20.0f, true },
        { 0.0f, 0.0, 40.0f, 300.0f, true },
        // Scrolled out of view on either side: nowhere.
        { 5.0f, 4.0, 10.0f, 15.0f, false }, { 5.0f, 4.0, 10.0f, 300.0f, false }, { 5.0f, 4.0, 40.0f, 300.0f, false },
        { 0.0f, 40.0, 1240.0f, 300.0f, false }, { 0.0f, 40.0, 999.0f, 300.0f, false },
    };

    for (const auto& c : cases)
    {
        roll.view.scrollX = c.scrollX;
        roll.view.playheadMarkerBeat = c.marker;
        EXPECT_EQ (roll.isOverPlayheadMarker (c.x, c.y), c.expected) << c.scrollX << " " << c.marker << " " << c.x << ", " << c.y;
    }
}

// The bounds run from beat 2 to beat 13, which is where the dip note ends. The low edge is 45, the
// dip's −5 from pitch 50. The high edge is 68.5: with both handles at 6, the cubic midpoint is (0
// + 3·6 + 3·6 + 0) / 8 = 4.5 above pitch 64. The dip's point at time 0.33 falls between samples,
// yet 45 is exact, so point values themselves count.
TEST_F (RollHitTest, SelectionBoundsCoverCurvesBetweenAndBeyondTheirPoints)
{
    const int plain = addNote (60, 2.0, 2.0);
    // Handles bulge the curve up to +4.5 halfway, above both points (0 and 0).
    const int bulge = addNote (64, 6.0, 4.0, { point (0.0, 0.0, 0, 0, 0.25, 6.0), point (1.0, 0.0, -0.25, 6.0, 0, 0) });
    // The dip's lowest value lies at a point between the 21 samples.
    const int dip = addNote (50, 12.0, 1.0, { point (0.33, -5.0), point (1.0, 0.0) });
    const int other = addNote (30, 0.0, 40.0);

    roll.currentNoteId = other; // the current note alone does not count
    roll.selectedNoteIds = { plain, bulge, dip };
    const auto b = roll.getSelectionBounds();

    EXPECT_DOUBLE_EQ (b.startBeat, 2.0);
    EXPECT_DOUBLE_EQ (b.endBeat, 13.0);
    EXPECT_DOUBLE_EQ (b.lowPitch, 45.0);
    EXPECT_DOUBLE_EQ (b.highPitch, 68.5);

    // A single flat note gives equal low and high pitch numbers, not row edges.
    roll.selectedNoteIds = { plain };
    const auto one = roll.getSelectionBounds();
    EXPECT_DOUBLE_EQ (one.lowPitch, 60.0);
    EXPECT_DOUBLE_EQ (one.highPitch, 60.0);
}

// Being the current note alone does not make a note selected. The bounds stay all zero, and no
// handle is hit either where zero bounds would place handle 0 or at the note's own corner.
TEST_F (RollHitTest, NoSelectedNotesMeansZeroBoundsAndNoHandles)
{
    const int id = addNote (60, 2.0, 2.0);
    roll.currentNoteId = id;

    const auto b = roll.getSelectionBounds();
    EXPECT_EQ (b.startBeat, 0.0);
    EXPECT_EQ (b.endBeat, 0.0);
    EXPECT_EQ (b.lowPitch, 0.0);
    EXPECT_EQ (b.highPitch, 0.0);

    // Where handle 0 of those zero bounds would be, and on the note's own corner.
    EXPECT_EQ (roll.hitTestSelectionHandle (roll.beatToX (0.0), roll.pitchToYFractional (0.0) + 0.15f * rowH()), -1);
    EXPECT_EQ (roll.hitTestSelectionHandle (100.0f, rowTop (60) + 0.15f * rowH()), -1);
}

// The handles are numbered from the top-left, along the top to the right side, down the right to
// the bottom, and back along the bottom to the left middle. They cover x 100 to 340. Offsets of 6
// px on either axis still hit, and 6.5 px misses.
TEST_F (RollHitTest, EightHandlesClockwiseFromTopLeft)
{
    roll.selectedNoteIds = { addNote (60, 2.0, 4.0), addNote (72, 6.0, 4.0) }; // beats 2..10: x 100..340
    const float top = rowTop (72) + 0.15f * rowH();
    const float bottom = rowTop (60) + 0.85f * rowH();
    const float midY = (top + bottom) * 0.5f;
    const juce::Point<float> handles[] = { { 100, top }, { 220, top }, { 340, top }, { 340, midY },
                                           { 340, bottom }, { 220, bottom }, { 100, bottom }, { 100, midY } };

    for (int i = 0; i < 8; ++i)
    {
        const auto h = handles[i];
        EXPECT_EQ (roll.hitTestSelectionHandle (h.x, h.y), i);
        EXPECT_EQ (roll.hitTestSelectionHandle (h.x + 6.0f, h.y - 6.0f), i);
        EXPECT_EQ (roll.hitTestSelectionHandle (h.x - 6.5f, h.y), -1) << i;
        EXPECT_EQ (roll.hitTestSelectionHandle (h.x, h.y + 6.5f), -1) << i;
    }
}

TEST_F (RollHitTest, BoxSelection)
{
    const int bar = addNote (60, 2.0, 4.0);                                        // x 100..220
    const int curve = addNote (66, 8.0, 4.0, { point (0.0, 0.0), point (1.0, 4.0) }); // x 280..400, sampled every 8 px
    const float barTop = rowTop (60), barBottom = rowTop (60) + rowH();
    // Between samples 7 and 8 (x 336 and 344) the curve is about 1.87..2.13 semitones up.
    const float curveY = rowTop (66) + rowH() * 0.5f - 2.0f * rowH();

    using Ids = std::set<int>;
    struct Case
    {
        const char* what;
        float x0, y0, x1, y1;
        bool additive;
        Ids before;
        Ids expected;
    };

    const Case cases[] = {
        { "border only, left", 90.0f, barTop, 102.0f, barBottom, false, {}, {} },
        { "past the border, left", 90.0f, barTop, 102.5f, barBottom, false, {}, { bar } },
        { "border only, bottom", 150.0f, barBottom - 2.0f, 160.0f, barBottom + 20.0f, false, {}, {} },
        { "past the border, bottom", 150.0f, barBottom - 2.5f, 160.0f, barBottom + 20.0f, false, {}, { bar } },
        { "corners in any order", 102.5f, barBottom, 90.0f, barTop, false, {}, { bar } },
        { "curve near its samples", 334.0f, curveY - 2.0f, 346.0f, curveY + 2.0f, false, {}, { curve } },
        { "curve between samples", 337.0f, curveY - 2.0f, 343.0f, curveY + 2.0f, false, {}, {} },
        { "curve's own row", 334.0f, rowTop (66), 346.0f, rowTop (66) + rowH(), false, {}, {} },
        { "additive over nothing", 600.0f, 300.0f, 650.0f, 350.0f, true, { bar }, { bar } },
        { "non-additive over nothing", 600.0f, 300.0f, 650.0f, 350.0f, false, { bar }, {} },
        { "additive adds", 334.0f, curveY - 2.0f, 346.0f, curveY + 2.0f, true, { bar }, { bar, curve } },
        { "non-additive replaces", 334.0f, curveY - 2.0f, 346.0f, curveY + 2.0f, false, { bar }, { curve } },
    };

    for (const auto& c : cases)
    {
        roll.selectedNoteIds = c.before;
        // The points and the current id are reset to known values before every case, so the checks
        // below show what updateBoxSelection writes.
        roll.selectedPoints = { { curve, 0 } };
        roll.currentNoteId = 12345;
        roll.updateBoxSelection (c.x0, c.y0, c.x1, c.y1, c.additive);

        EXPECT_EQ (roll.selectedNoteIds, c.expected) << c.what;
        // The current note becomes the smallest selected id, or -1 when nothing is selected.
        EXPECT_EQ (roll.currentNoteId, c.expected.empty() ? -1 : *c.expected.begin()) << c.what;
        EXPECT_EQ (roll.selectedPoints.size(), c.additive ? 1u : 0u) << c.what; // the box never selects points
    }
}

// A note with no width is hit only at its start, x 160, at its curve's first value, which is +2
// rows here. Notes with a NaN length, a NaN start, an infinite length or a start of 1e300 are hit
// nowhere in the sweep and are not caught by the box.
TEST_F (RollHitTest, ZeroLengthAndNonFiniteNotesAreSafe)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const int zero = addNote (60, 4.0, 0.0, { point (0.0, 2.0), point (1.0, 5.0) }); // x 160, no width
    const int zeroBar = addNote (66, 4.0, 0.0);
    addNote (64, 5.0, nan, { point (0.5, 1.0) });
    addNote (66, nan, 1.0, { point (0.5, 1.0) });
    addNote (68, 5.0, inf, { point (0.5, 1.0) });
    addNote (70, 1.0e300, 1.0, { point (0.5, 1.0) });

    // A note without width is its start: the curve's first value.
    const float startCentre = rowTop (60) + rowH() * 0.5f - 2.0f * rowH();
    EXPECT_EQ (roll.hitTestNote (160.0f, startCentre), zero);
    EXPECT_EQ (roll.hitTestNote (160.0f, rowTop (66) + 1.0f), zeroBar);
    EXPECT_EQ (roll.hitTestNoteStart (155.0f, startCentre), zero);
    EXPECT_EQ (roll.hitTestPitchPoint (160.0f, startCentre), std::make_pair (zero, 0));

    bool isIn = false;
    for (const auto& n : roll.noteCache)
        EXPECT_EQ (roll.hitTestBezierHandle (n.id, 160.0f, 300.0f, isIn), -1);

    // Elsewhere only the two zero-length notes at x 160 can be hit.
    for (float x = 0.0f; x < 1000.0f; x += 37.0f)
        for (float y = 0.0f; y < 650.0f; y += 41.0f)
            EXPECT_EQ (roll.hitTestNote (x, y), -1) << x << ", " << y;

    // This box spans nearly the full height at x 140 to 180, and only the two zero-length notes
    // are inside it.
    roll.updateBoxSelection (140.0f, 20.0f, 180.0f, 640.0f, false);
    EXPECT_EQ (roll.selectedNoteIds, (std::set<int> { zero, zeroBar }));

    // The final calls have no expectations. The test requires only that they complete with every
    // note selected, the non-finite ones included, while tool 2 is showing handles.
    roll.currentTool = 2;
    for (const auto& n : roll.noteCache)
        roll.selectedNoteIds.insert (n.id);

    roll.hitTestSelectionHandle (160.0f, 300.0f);
    juce::Image image (juce::Image::ARGB, 200, 200, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    roll.paintSelectionBounds (g);
}

// The bounds run from y 183 to 277: 180 + 0.15 × 20 = 183 and 260 + 0.85 × 20 = 277. The x range
// is 100 to 220, which is beats 2 to 6.
TEST_F (RollHitTest, SelectionBoundsAndBoxDrawing)
{
    // 1000 x 520: rows 20 pixels high, so the bounds and handles fall on whole pixels.
    roll.setSize (1000, 520);
    const int low = addNote (60, 2.0, 2.0);  // row top 260
    const int high = addNote (64, 4.0, 2.0); // row top 180
    roll.selectedNoteIds = { low, high };    // bounds x 100..220, y 183..277

    // The bounds are drawn with tool 2, or with tool 0 after a committed lift. They are not drawn
    // with tool 0 unlifted, with tool 1 even when lifted, or while a box selection is in progress.
    struct Case { int tool; bool lifted; bool boxing; bool drawn; };
    const Case cases[] = { { 2, false, false, true }, { 0, true, false, true }, { 0, false, false, false },
                           { 1, true, false, false }, { 2, false, true, false } };

    for (const auto& c : cases)
    {
        roll.currentTool = c.tool;
        roll.hold.liftCommitted = c.lifted;
        roll.boxSelection.selecting = c.boxing;
        // An empty box far to the right stays clear of every pixel checked here.
        roll.boxSelection.startX = roll.boxSelection.endX = 900.0f; // an empty box far away

        juce::Image image (juce::Image::ARGB, 400, 400, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            roll.paintSelectionBounds (g);
        }

        if (! c.drawn)
        {
            EXPECT_EQ (image.getPixelAt (96, 183).getARGB(), 0u) << c.tool;
            continue;
        }

        // Handle 0: an 8 x 8 square from (96, 179), white inside a 1-pixel outline.
        EXPECT_EQ (image.getPixelAt (96, 183).getARGB(), 0xFF52A0FFu);
        EXPECT_EQ (image.getPixelAt (103, 186).getARGB(), 0xFF52A0FFu);
        EXPECT_EQ (image.getPixelAt (100, 183).getARGB(), 0xFFFFFFFFu);
        EXPECT_EQ (image.getPixelAt (97, 180).getARGB(), 0xFFFFFFFFu);
        EXPECT_EQ (image.getPixelAt (95, 183).getAlpha(), 0);

        // Along the top edge, after handle 0: a dash at 110..115, a gap at 115..120.
        EXPECT_GT (image.getPixelAt (112, 183).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (117, 183).getAlpha(), 0);
        EXPECT_NEAR (image.getPixelAt (112, 183).getRed(), 0x52, 3); // anti-aliased
    }

    // The corners are given in reverse order. The checks then expect a translucent fill of alpha
    // about 0x20 inside, a more opaque outline at x 250, and nothing at x 245.
    roll.boxSelection.selecting = true;
    roll.boxSelection.startX = 300.0f;
    roll.boxSelection.startY = 300.0f;
    roll.boxSelection.endX = 250.0f;
    roll.boxSelection.endY = 250.0f;
    juce::Image image (juce::Image::ARGB, 400, 400, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        roll.paintBoxSelection (g);
    }

    const auto inside = image.getPixelAt (275, 275);
    EXPECT_NEAR (inside.getAlpha(), 0x20, 1);
    EXPECT_NEAR (inside.getBlue(), 0xFF, 2);
    EXPECT_GT (image.getPixelAt (250, 275).getAlpha(), 0x20); // the outline
    EXPECT_EQ (image.getPixelAt (245, 275).getAlpha(), 0);
}
