#pragma once

#include "NoteData.h"
#include "PlaybackNotes.h"

#include <cmath>

namespace loop_length_detail
{
inline const NoteData& noteOf (const NoteData& n) noexcept { return n; }
inline const NoteData& noteOf (const NotePtr& n) noexcept { return *n; }

template <typename Notes>
double loopLengthBeats (const Notes& notes, double loopEndBeat, bool loopEndManual) noexcept
{
    if (loopEndManual && loopEndBeat > 0.0 && std::isfinite (loopEndBeat))
        return loopEndBeat;

    if (notes.empty())
        return 16.0;

    double latestEnd = 0.0;

    for (const auto& n : notes)
    {
        const double end = noteOf (n).startBeat + noteOf (n).lengthBeats;

        if (std::isfinite (end) && end > latestEnd)
            latestEnd = end;
    }

    return std::ceil (latestEnd / 4.0) * 4.0;
}
} // namespace loop_length_detail

// The phrase's loop length in beats: a hand-set loop end, else the latest note
// end rounded up to whole bars, else 16 beats. The roll and the processor both
// use it, so host playback loops the same with or without the window open.
inline double computeLoopLengthBeats (const NoteList& notes, double loopEndBeat, bool loopEndManual) noexcept
{
    return loop_length_detail::loopLengthBeats (notes, loopEndBeat, loopEndManual);
}

// The same over the store's shared list, without copying every note and its points.
inline double computeLoopLengthBeats (const SharedNoteList& notes, double loopEndBeat, bool loopEndManual) noexcept
{
    return loop_length_detail::loopLengthBeats (notes, loopEndBeat, loopEndManual);
}
