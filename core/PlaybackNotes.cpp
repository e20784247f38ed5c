#include "PlaybackNotes.h"

#include <algorithm>
#include <cmath>

PlaybackNotes::PlaybackNotes()
    : PlaybackNotes (std::make_shared<const SharedNoteList>())
{
}

PlaybackNotes::PlaybackNotes (std::shared_ptr<const SharedNoteList> notes)
    : list (notes != nullptr ? std::move (notes) : std::make_shared<const SharedNoteList>())
{
    buildIndexes();
}

PlaybackNotes::PlaybackNotes (const NoteList& notes)
{
    auto shared = std::make_shared<SharedNoteList>();
    shared->reserve (notes.size());

    for (const auto& n : notes)
        shared->push_back (std::make_shared<const NoteData> (n));

    list = std::move (shared);
    buildIndexes();
}

void PlaybackNotes::rebuild (std::shared_ptr<const SharedNoteList> notes)
{
    list = notes != nullptr ? std::move (notes) : std::make_shared<const SharedNoteList>();
    buildIndexes();
}

NoteList PlaybackNotes::toList() const
{
    NoteList out;
    out.reserve (size());

    for (const auto& n : *this)
        out.push_back (n);

    return out;
}

bool PlaybackNotes::operator== (const NoteList& other) const
{
    return std::equal (begin(), end(), other.begin(), other.end());
}

void PlaybackNotes::buildIndexes()
{
    const auto& notes = *list;
    const int count = (int) notes.size();

    // One pass over the notes (each one a pointer away): ids, and the notes
    // that can sound with their starts. A note with a start that is not
    // finite, or a ghost, never sounds.
    byId.clear();
    byId.reserve ((size_t) count);
    playable.clear();
    playable.reserve ((size_t) count);
    minStart = 0.0;
    maxLength = 0.0;
    double maxStart = 0.0;

    for (int i = 0; i < count; ++i)
    {
        const auto& n = *notes[(size_t) i];
        byId.emplace_back (n.id, i);

        if (n.ghost || ! std::isfinite (n.startBeat))
            continue;

        if (playable.empty())
            minStart = maxStart = n.startBeat;

        minStart = std::min (minStart, n.startBeat);
        maxStart = std::max (maxStart, n.startBeat);

        if (n.lengthBeats > maxLength) // NaN lengths never sound: left out
            maxLength = n.lengthBeats;

        playable.emplace_back (i, n.startBeat);
    }

    // Ids grow with the list, so this is usually sorted already.
    if (! std::is_sorted (byId.begin(), byId.end()))
        std::sort (byId.begin(), byId.end());

    const int numBuckets = std::max (1, (int) playable.size());
    bucketWidth = (maxStart - minStart) / numBuckets;

    if (! (std::isfinite (bucketWidth) && bucketWidth > 0.0))
        bucketWidth = 1.0;

    // Counting sort: stable, so each bucket keeps list order.
    bucketBegin.assign ((size_t) numBuckets + 1, 0);

    for (const auto& entry : playable)
        ++bucketBegin[(size_t) bucketOf (entry.second) + 1];

    for (int b = 0; b < numBuckets; ++b)
        bucketBegin[(size_t) b + 1] += bucketBegin[(size_t) b];

    byStart.resize (playable.size());
    fill.assign (bucketBegin.begin(), bucketBegin.end() - 1);

    for (const auto& [i, start] : playable)
        byStart[(size_t) fill[(size_t) bucketOf (start)]++] = i;

    found.resize (playable.size());
}

int PlaybackNotes::bucketOf (double beat) const noexcept
{
    // Rounding is monotonic, so a later beat never lands in an earlier bucket.
    const double r = (beat - minStart) / bucketWidth;
    const int last = (int) bucketBegin.size() - 2;

    if (! (r > 0.0))
        return 0;

    return r >= (double) last ? last : (int) r;
}

int PlaybackNotes::find (int id, int hint) const noexcept
{
    if (hint >= 0 && hint < (int) size() && (*list)[(size_t) hint]->id == id)
        return hint;

    const auto it = std::lower_bound (byId.begin(), byId.end(), std::make_pair (id, -1));
    return it != byId.end() && it->first == id ? it->second : -1;
}

template <typename Keep>
std::span<const int> PlaybackNotes::gather (int firstBucket, int lastBucket, Keep&& keep) const noexcept
{
    size_t n = 0;

    for (int k = bucketBegin[(size_t) firstBucket]; k < bucketBegin[(size_t) lastBucket + 1]; ++k)
    {
        const int i = byStart[(size_t) k];

        if (keep (*(*list)[(size_t) i]))
            found[n++] = i;
    }

    // Several buckets hold their notes in start order, not list order.
    if (lastBucket > firstBucket)
        std::sort (found.begin(), found.begin() + (std::ptrdiff_t) n);

    return { found.data(), n };
}

std::span<const int> PlaybackNotes::startingIn (double from, double to) const noexcept
{
    if (byStart.empty() || ! (from < to))
        return {};

    return gather (bucketOf (from), bucketOf (to),
                   [from, to] (const NoteData& n) { return from <= n.startBeat && n.startBeat < to; });
}

std::span<const int> PlaybackNotes::soundingAt (double beat) const noexcept
{
    if (byStart.empty())
        return {};

    // One bucket of margin below: the start bound is rounded.
    const int first = std::max (0, bucketOf (beat - maxLength) - 1);

    return gather (first, bucketOf (beat),
                   [beat] (const NoteData& n) { return n.startBeat <= beat && beat < n.startBeat + n.lengthBeats; });
}
