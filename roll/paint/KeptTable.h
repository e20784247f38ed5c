#pragma once

// A shape's coverage kept from one paint to the next: the runs the
// framework's edge table hands a filler, row by row. A clip a few pixels
// across (a scroll's strip) reads only its own rows, and in them only the
// runs that reach it, where an edge table is walked whole.
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class KeptTable
{
public:
    // The runs of table as its iteration gives them, moved by shift.
    void record (const juce::EdgeTable& table, juce::Point<int> shift)
    {
        clear();
        bounds = table.getMaximumBounds() + shift;

        if (bounds.isEmpty())
        {
            bounds = {};
            return;
        }

        rowStarts.reserve ((size_t) bounds.getHeight() + 1);
        Recorder recorder { *this, shift };
        table.iterate (recorder);

        while ((int) rowStarts.size() <= bounds.getHeight())
            rowStarts.push_back ((std::uint32_t) runs.size());

        runs.shrink_to_fit();
        rowStarts.shrink_to_fit();
    }

    // A table for one paint: path's edge table over area (as fillPath makes
    // it), moved by place, kept as it is and read moved back by shift.
    // Recording its runs would cost as much again as making it.
    void hold (juce::Rectangle<int> area, const juce::Path& path, const juce::AffineTransform& transform,
               juce::Point<int> place, juce::Point<int> shift)
    {
        clear();
        makeTable (held, area, path, transform, place);
        heldShift = shift;
        bounds = held->getMaximumBounds() + shift;
    }

    // Where tables for one paint are made when first read, one at a time:
    // each is filled while it is still in the cache and let go as the next
    // is made, so a note's tables never take memory together.
    class Workspace
    {
    private:
        friend class KeptTable;
        std::optional<juce::EdgeTable> table;
        std::uint64_t deferrals = 0, made = 0;
    };

    // As hold, but the table is made in workspace when it is first read
    // (the one made there before let go); path must stay as it is until then.
    void defer (juce::Rectangle<int> area, const juce::Path& path, const juce::AffineTransform& transform,
                juce::Point<int> place, juce::Point<int> shift, Workspace& workspace)
    {
        clear();
        deferred = Deferred { area, &path, transform, place, &workspace, ++workspace.deferrals };
        heldShift = shift;
        // The table's bounds are the area it is made over, moved whole pixels.
        bounds = area + place + shift;
    }

    void clear() noexcept
    {
        runs.clear();
        rowStarts.clear();
        held.reset();
        deferred.reset();
        bounds = {};
    }

    bool isEmpty() const noexcept { return held.has_value() || deferred.has_value() ? bounds.isEmpty() : runs.empty(); }

    // Where the runs lie (empty when there are none).
    juce::Rectangle<int> getBounds() const noexcept { return bounds; }

    // Hands filler the calls the framework makes for a copy of the table
    // moved by offset and cut to clip (in the filler's pixels), without
    // the copy: the same pixels.
    template <class Filler>
    void iterate (Filler& filler, juce::Point<int> offset, juce::Rectangle<int> clip) const
    {
        CutRuns<Filler> cut { filler, offset, clip };

        if (held.has_value() || deferred.has_value())
        {
            cut.offset += heldShift;
            (held.has_value() ? *held : madeDeferred()).iterate (cut);
            return;
        }

        const int top = juce::jmax (clip.getY() - offset.y, bounds.getY());
        const int bottom = juce::jmin (clip.getBottom() - offset.y, bounds.getBottom());
        const int left = clip.getX() - offset.x, right = clip.getRight() - offset.x;

        for (int y = top; y < bottom; ++y)
        {
            const auto row = (size_t) (y - bounds.getY());
            const auto* run = runs.data() + rowStarts[row];
            const auto* const end = runs.data() + rowStarts[row + 1];

            // Runs lie left to right without overlapping: only those that
            // reach the clip are handed on.
            while (run != end && run->x + (int) run->width <= left)
                ++run;

            if (run == end || run->x >= right)
                continue;

            cut.setEdgeTableYPos (y);

            for (; run != end && run->x < right; ++run)
            {
                if (! run->pixel)
                    cut.handleEdgeTableLine (run->x, run->width, run->level);
                else if (run->level == 255)
                    cut.handleEdgeTablePixelFull (run->x);
                else
                    cut.handleEdgeTablePixel (run->x, run->level);
            }
        }
    }

private:
    struct Run
    {
        int x;
        std::uint16_t width;
        std::uint8_t level;
        bool pixel; // one pixel, full at level 255; else a line at level
    };

    // Takes the runs as the table's iteration hands them out.
    struct Recorder
    {
        KeptTable& table;
        juce::Point<int> shift;

        void setEdgeTableYPos (int y)
        {
            const auto row = (size_t) (y + shift.y - table.bounds.getY());

            while (table.rowStarts.size() <= row)
                table.rowStarts.push_back ((std::uint32_t) table.runs.size());
        }

        void handleEdgeTablePixel (int x, int level)   { table.runs.push_back ({ x + shift.x, 1, (std::uint8_t) level, true }); }
        void handleEdgeTablePixelFull (int x)          { table.runs.push_back ({ x + shift.x, 1, 255, true }); }

        void handleEdgeTableLine (int x, int width, int level)
        {
            // A line wider than a run holds goes in pieces: fillers treat
            // each pixel of a line alike.
            for (x += shift.x; width > 0;)
            {
                const int piece = juce::jmin (width, 0xffff);
                table.runs.push_back ({ x, (std::uint16_t) piece, (std::uint8_t) level, false });
                x += piece;
                width -= piece;
            }
        }
    };

    // Runs moved by offset and cut to the clip, as a moved copy of the
    // table cut to it would hand them to the filler.
    template <class Filler>
    struct CutRuns
    {
        Filler& filler;
        juce::Point<int> offset;
        const juce::Rectangle<int> clip;
        bool rowIn = false;

        void setEdgeTableYPos (int y) noexcept
        {
            y += offset.y;
            rowIn = y >= clip.getY() && y < clip.getBottom();

            if (rowIn)
                filler.setEdgeTableYPos (y);
        }

        bool columnIn (int x) const noexcept { return rowIn && x >= clip.getX() && x < clip.getRight(); }

        void handleEdgeTablePixel (int x, int level) noexcept
        {
            if (columnIn (x + offset.x))
                filler.handleEdgeTablePixel (x + offset.x, level);
        }

        void handleEdgeTablePixelFull (int x) noexcept
        {
            if (columnIn (x + offset.x))
                filler.handleEdgeTablePixelFull (x + offset.x);
        }

        void handleEdgeTableLine (int x, int width, int level) noexcept
        {
            const int from = juce::jmax (x + offset.x, clip.getX()), to = juce::jmin (x + offset.x + width, clip.getRight());

            if (rowIn && to > from)
                filler.handleEdgeTableLine (from, to - from, level);
        }
    };

    struct Deferred
    {
        juce::Rectangle<int> area;
        const juce::Path* path;
        juce::AffineTransform transform;
        juce::Point<int> place;
        Workspace* workspace;
        std::uint64_t number; // of the deferrals in workspace
    };

    const juce::EdgeTable& madeDeferred() const
    {
        auto& workspace = *deferred->workspace;

        if (workspace.made != deferred->number || ! workspace.table.has_value())
        {
            makeTable (workspace.table, deferred->area, *deferred->path, deferred->transform, deferred->place);
            workspace.made = deferred->number;
        }

        return *workspace.table;
    }

    // path's edge table over area, moved by place, in place of the one made
    // there before (let go first, so the two never take memory at once).
    static void makeTable (std::optional<juce::EdgeTable>& made, juce::Rectangle<int> area, const juce::Path& path,
                           const juce::AffineTransform& transform, juce::Point<int> place)
    {
        made.reset();
        made.emplace (area, path, transform);
        made->translate ((float) place.x, place.y);
    }

    juce::Rectangle<int> bounds;
    std::vector<Run> runs;
    std::vector<std::uint32_t> rowStarts; // per row of bounds, and one past the last
    std::optional<juce::EdgeTable> held;
    std::optional<Deferred> deferred;
    juce::Point<int> heldShift;
};

// The rounded rectangles of the roll's buttons and panels, filled or
// outlined, as kept tables: they stand at the same places paint after paint,
// and while the view scrolls the panels are drawn again at every frame.
class KeptRoundedRects
{
public:
    // The table fillPath makes at scale 1 for r's rounded rectangle, filled
    // (width 0) or outlined at width; null for one it cannot keep.
    const KeptTable* find (juce::Rectangle<float> r, float corner, float width);

    // Lets every table go (the roll's size changed). Never while bands paint:
    // they hold tables found.
    void clear()
    {
        const juce::SpinLock::ScopedLockType held (lock);
        tables.clear();
    }

private:
    using Key = std::array<float, 6>;
    std::map<Key, KeptTable> tables;
    // Bands may draw the buttons from several threads.
    juce::SpinLock lock;
};
