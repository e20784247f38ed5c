#pragma once

#include "core/NoteData.h"

#include <optional>
#include <set>
#include <vector>

class NoteStore;

// The one note that replaces a joined selection: its pitch curve glides from
// each note's pitch to the next, relative to the earliest note's number.
struct JoinedNote
{
    int noteNumber = 60;
    double startBeat = 0.0;
    double lengthBeats = 1.0;
    PointList pitchPoints;

    bool operator== (const JoinedNote&) const = default;
};

// Pure: nothing for fewer than two notes or an empty span. Glides last
// glideBeats (shortened at the span's start).
std::optional<JoinedNote> joinNotes (std::vector<NoteData> notes, double glideBeats);

// The join as one undo step: replaces the store's notes with these ids by the
// joined note and returns its id, or -1 when nothing was joined. With two or
// more ids the undo snapshot is taken even when the notes are gone by now.
int joinNotesInStore (NoteStore& store, const std::set<int>& ids, double glideBeats);
