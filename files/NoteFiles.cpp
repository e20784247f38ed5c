/*
 * Moves notes between a NoteList and two file forms: a JSON text form holding a format tag, a
 * version and a "notes" array, and a Standard MIDI File. Both readers keep only notes that
 * isNoteStorable accepts, so keys stay in 0..127 and timing is finite, non-negative and ends
 * within maxNoteFileBeat. NoteFileForm::drop also carries each note's velocity across, while
 * import leaves NoteData's own value. MIDI export splits pitch curves into runs of plain notes and
 * orders same-tick events so that a note-off never swallows a same-key note-on. An ".mpe"
 * extension, in any letter case, picks the JSON reader, and every other file is tried as MIDI.
 */
#include "files/NoteFiles.h"

#include "core/SafeJson.h"

#include <algorithm>
#include <array>
#include <cmath>

bool isNoteTimingStorable (double startBeat, double lengthBeats) noexcept
{
    // The end beat must fit under maxNoteFileBeat, not just the start. NaN fails every comparison,
    // and isfinite also rejects infinities, so a finite start and length whose sum overflows to
    // infinity still fail the last test.
    return std::isfinite (startBeat) && std::isfinite (lengthBeats) && startBeat >= 0.0 && lengthBeats >= 0.0
           && startBeat + lengthBeats <= maxNoteFileBeat;
}

bool isNoteStorable (const NoteData& note) noexcept
{
    return note.noteNumber >= 0 && note.noteNumber <= 127 && isNoteTimingStorable (note.startBeat, note.lengthBeats);
}

//==============================================================================
namespace
{
juce::var pointToVar (const PitchPoint& p)
{
    // Wrapping the raw pointer in a var hands it to the framework's reference counting, so no
    // delete follows.
    auto* object = new juce::DynamicObject();
    object->setProperty ("time", p.time);
    object->setProperty ("pitchOffset", p.pitchOffset);
    object->setProperty ("handleInX", p.handleInX);
    object->setProperty ("handleInY", p.handleInY);
    object->setProperty ("handleOutX", p.handleOutX);
    object->setProperty ("handleOutY", p.handleOutY);
    object->setProperty ("handlesBroken", p.handlesBroken);
    return juce::var (object);
}

juce::var noteToVar (const NoteData& n)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("noteNumber", n.noteNumber);
    object->setProperty ("startBeat", n.startBeat);
    object->setProperty ("lengthBeats", n.lengthBeats);

    // Only pitch points are written. Velocity and the pressure, slide and pan lanes have no key in
    // this form, so a round trip loses them.
    juce::Array<juce::var> points;

    for (const auto& p : n.pitchPoints)
        points.add (pointToVar (p));

    object->setProperty ("pitchPoints", points);
    return juce::var (object);
}

// Missing keys, null and non-numeric values read as 0, as the format asks.
double numberOf (const juce::DynamicObject& object, const char* key)
{
    const auto& value = object.getProperty (key);
    // Strings and bools go through var's own double conversion, and anything that cannot hold a
    // number becomes 0.0.
    return value.isVoid() || value.isUndefined() || value.isArray() || value.isObject() ? 0.0 : (double) value;
}

// Truncated toward zero; false when not finite or outside the int range.
bool truncatedInt (double value, int& result)
{
    // Truncating first means 2147483647.9 is accepted as 2147483647 while 2147483648.0 fails, and
    // the bound is checked before the cast so the cast cannot overflow.
    const double t = std::trunc (value);

    if (! std::isfinite (t) || t < -2147483648.0 || t > 2147483647.0)
        return false;

    result = (int) t;
    return true;
}

bool readPoint (const juce::DynamicObject& object, PitchPoint& p)
{
    p.time = numberOf (object, "time");
    p.pitchOffset = numberOf (object, "pitchOffset");
    p.handleInX = numberOf (object, "handleInX");
    p.handleInY = numberOf (object, "handleInY");
    p.handleOutX = numberOf (object, "handleOutX");
    p.handleOutY = numberOf (object, "handleOutY");
    // Uses var's bool conversion rather than numberOf, so a missing key reads as false.
    p.handlesBroken = (bool) object.getProperty ("handlesBroken");

    // One non-finite coordinate drops the whole point, while the note holding it is still kept.
    for (double v : { p.time, p.pitchOffset, p.handleInX, p.handleInY, p.handleOutX, p.handleOutY })
        if (! std::isfinite (v))
            return false;

    return true;
}

bool readMpeNote (const juce::DynamicObject& object, NoteFileForm form, NoteData& note)
{
    // A non-finite or out-of-int-range noteNumber rejects the note. Otherwise isNoteStorable
    // checks 0..127, so 60.9 reads as key 60 and 128 is rejected.
    if (! truncatedInt (numberOf (object, "noteNumber"), note.noteNumber))
        return false;

    note.startBeat = numberOf (object, "startBeat");
    note.lengthBeats = numberOf (object, "lengthBeats");

    if (! isNoteStorable (note))
        return false;

    // Velocity is limited as the note store limits every edit of it.
    if (form == NoteFileForm::drop && object.hasProperty ("velocity"))
    {
        int velocity = 0;

        // Velocity that is not a finite int-range number leaves the default, while 200 becomes 127
        // and 0 becomes 1.
        if (truncatedInt (numberOf (object, "velocity"), velocity))
            note.velocity = std::clamp (velocity, 1, 127);
    }

    // A "pitchPoints" value that is not an array is ignored. Non-object elements and points that
    // readPoint rejects are skipped one by one, and the rest keep file order.
    if (const auto* points = object.getProperty ("pitchPoints").getArray())
    {
        for (const auto& element : *points)
        {
            if (const auto* pointObject = element.getDynamicObject())
            {
                PitchPoint p;

                if (readPoint (*pointObject, p))
                    note.pitchPoints.push_back (p);
            }
        }
    }

    return true;
}
} // namespace

juce::String writeMpeText (const NoteList& notes)
{
    juce::Array<juce::var> noteArray;

    for (const auto& n : notes)
        noteArray.add (noteToVar (n));

    auto* root = new juce::DynamicObject();
    root->setProperty ("format", "Quaverly-MPE");
    root->setProperty ("version", 1);
    root->setProperty ("notes", noteArray);
    // Written on one line, with at most 15 decimal places per number.
    return juce::JSON::toString (juce::var (root), true, 15);
}

NoteList readMpeText (const juce::String& text, NoteFileForm form)
{
    const auto document = parseJsonSafely (text);
    const auto* root = document.getDynamicObject();

    // Format and version are not checked: any root object with a "notes" array is read.
    if (root == nullptr)
        return {};

    const auto* elements = root->getProperty ("notes").getArray();

    if (elements == nullptr)
        return {};

    NoteList notes;

    for (const auto& element : *elements)
    {
        if (const auto* object = element.getDynamicObject())
        {
            NoteData note;

            // A note rejected by readMpeNote is dropped alone, and the others survive in file
            // order.
            if (readMpeNote (*object, form, note))
                notes.push_back (std::move (note));
        }
    }

    return notes;
}

NoteList readMpeFile (const juce::File& file, NoteFileForm form)
{
    if (! file.existsAsFile())
        return {};

    return readMpeText (file.loadFileAsString(), form);
}

//==============================================================================
namespace
{
// Beats between curve samples, giving 20 samples per beat.
constexpr double curveSampleStep = 0.05;

int exportTick (double beat) noexcept
{
    // Truncates toward zero, and beats reaching here are non-negative, so a fractional tick rounds
    // down: at a hypothetical 480 ticks per quarter, 1.3 beats gives tick 624.
    return (int) std::trunc (beat * midiExportTicksPerQuarter);
}

// Halves away from zero; a non-finite curve value keeps the note's own key.
int exportKey (int noteNumber, double pitchOffset) noexcept
{
    // std::round halves away from zero, so on key 60 an offset of 0.5 gives 61 and -0.5 gives 59.
    // The sum is then clamped, so key 120 with offset +12 exports as 127.
    const double key = (double) noteNumber + std::round (pitchOffset);

    if (! std::isfinite (key))
        return std::clamp (noteNumber, 0, 127);

    return (int) std::clamp (key, 0.0, 127.0);
}

// One note-on or note-off before sorting, with velocity 1..127 for an on and 0 for an off.
struct ExportEvent
{
    int tick;
    // 0 for a note-off that ends a note begun at an earlier tick, 1 otherwise:
    // at one tick such note-offs go first, or a same-key note starting there
    // would be cut to nothing.
    int rank;
    bool on;
    int key;
    int velocity;
};

void addExportNote (std::vector<ExportEvent>& events, int key, int velocity, int onTick, int offTick)
{
    events.push_back ({ onTick, 1, true, key, velocity });
    // A zero-length note's off keeps rank 1 like its on, so the stable sort leaves it after its
    // own on at that tick.
    events.push_back ({ offTick, offTick > onTick ? 0 : 1, false, key, 0 });
}

// Samples the curve every 0.05 beat from the start, then once at the end (its
// key from just before the end), and writes one plain note per run of equal keys.
void addCurveRuns (std::vector<ExportEvent>& events, const NoteData& n, int velocity)
{
    const double end = n.startBeat + n.lengthBeats;
    // Counted, not accumulated: the sample beats cannot stall, whatever the start.
    const auto numGridSamples = (int64_t) std::ceil (n.lengthBeats / curveSampleStep) + 1;

    auto sampleBeat = [&] (int64_t i) { return n.startBeat + (double) i * curveSampleStep; };

    int64_t gridCount = 0;

    // gridCount becomes the number of grid samples strictly before the end. For start 0 and length
    // 0.12, the samples 0, 0.05 and 0.1 give 3, and the end sample is index 3.
    while (gridCount < numGridSamples && sampleBeat (gridCount) < end)
        ++gridCount;

    // A zero-length curved note has no grid sample before its end and exports nothing.
    if (gridCount + 1 < 2)
        return;

    const int lastIndex = (int) gridCount; // the end sample
    double runStart = sampleBeat (0);
    int runKey = exportKey (n.noteNumber, pitchAt (n, runStart));

    for (int i = 1; i <= lastIndex; ++i)
    {
        const bool isLast = i == lastIndex;
        const double beat = isLast ? end : sampleBeat (i);
        const int key = exportKey (n.noteNumber, pitchAt (n, isLast ? end - 0.001 : beat));

        // A change of key closes the current run at this sample's beat, and the end sample always
        // closes the last run.
        if (key == runKey && ! isLast)
            continue;

        const int onTick = exportTick (runStart);
        const int offTick = exportTick (beat);

        // A run that truncates to zero ticks is dropped rather than written as an empty note.
        if (onTick < offTick)
            addExportNote (events, runKey, velocity, onTick, offTick);

        if (! isLast)
        {
            runStart = beat;
            runKey = key;
        }
    }
}
} // namespace

juce::MidiMessageSequence buildMidiExportSequence (const NoteList& notes)
{
    std::vector<ExportEvent> events;

    for (const auto& n : notes)
    {
        // Notes outside the file range have no tick to go to; they are left out.
        if (n.ghost || ! isNoteTimingStorable (n.startBeat, n.lengthBeats))
            continue;

        const int velocity = std::clamp (n.velocity, 1, 127);

        // A note without pitch points keeps its clamped key for its whole length, and only curved
        // notes are split into runs.
        if (n.pitchPoints.empty())
            addExportNote (events, std::clamp (n.noteNumber, 0, 127), velocity, exportTick (n.startBeat),
                           exportTick (n.startBeat + n.lengthBeats));
        else
            addCurveRuns (events, n, velocity);
    }

    // Ties on tick and rank keep insertion order, so each note's own on still precedes its off.
    std::stable_sort (events.begin(), events.end(), [] (const ExportEvent& a, const ExportEvent& b)
    {
        return a.tick != b.tick ? a.tick < b.tick : a.rank < b.rank;
    });

    juce::MidiMessageSequence sequence;

    for (const auto& e : events)
    {
        auto message = e.on ? juce::MidiMessage::noteOn (1, e.key, (juce::uint8) e.velocity)
                            : juce::MidiMessage::noteOff (1, e.key);
        message.setTimeStamp ((double) e.tick);
        sequence.addEvent (message);
    }

    // Where two notes of one key overlap, the framework closes the earlier at
    // the later one's start.
    sequence.updateMatchedPairs();
    return sequence;
}

juce::MemoryBlock writeMidiExport (const NoteList& notes)
{
    juce::MidiFile file;
    // The timestamps built above are ticks in this same base, so the two must agree.
    file.setTicksPerQuarterNote (midiExportTicksPerQuarter);
    file.addTrack (buildMidiExportSequence (notes));

    juce::MemoryOutputStream out;
    // The second argument selects MIDI file type 1.
    file.writeTo (out, 1);
    return out.getMemoryBlock();
}

//==============================================================================
namespace
{
// A note-on awaiting its note-off, its start already converted to beats.
struct OpenNote
{
    double startBeat;
    int velocity;
};

// The framework divides by the time base when it converts ticks to seconds:
// 0 ticks per quarter note, or 0 ticks per SMPTE frame, has no timing at all.
bool hasUsableTimeBase (short timeFormat) noexcept
{
    if (timeFormat > 0)
        return true;

    return timeFormat < 0 && (timeFormat & 0xff) != 0;
}

double firstTrackBpm (const juce::MidiFile& file)
{
    if (file.getNumTracks() > 0)
    {
        // Only the first tempo event on track 0 is used, with 120 BPM when there is none.
        for (const auto* event : *file.getTrack (0))
        {
            if (event->message.isTempoMetaEvent())
                return 60.0 / event->message.getTempoSecondsPerQuarterNote();
        }
    }

    return 120.0;
}
} // namespace

NoteList readMidiNotes (juce::InputStream& input, NoteFileForm form)
{
    juce::MidiFile file;

    // Unmatched: pairing is done below, last in first out per key.
    if (! file.readFrom (input, false) || ! hasUsableTimeBase (file.getTimeFormat()))
        return {};

    // Timestamps become seconds here, and beatsPerSecond turns them back into beats at one fixed
    // tempo: at 90 BPM, 2 seconds is 3 beats.
    file.convertTimestampTicksToSeconds();
    const double beatsPerSecond = firstTrackBpm (file) / 60.0;

    // One stack per channel and key, 16 * 128 in all, indexed as (channel - 1) * 128 + key.
    std::array<std::vector<OpenNote>, 16 * 128> open;
    NoteList notes;

    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        for (const auto* event : *file.getTrack (t))
        {
            const auto& m = event->message;
            // Under the framework's defaults, a note-on of velocity 0 counts as a note-off, not an
            // on.
            const bool isOn = m.isNoteOn();

            if (! isOn && ! m.isNoteOff())
                continue;

            // The framework keeps data bytes as stored: a broken file can carry
            // a "key" of 128..255, which names no key and no stack.
            if (m.getNoteNumber() > 127 || m.getVelocity() > 127)
                continue;

            auto& stack = open[(size_t) ((m.getChannel() - 1) * 128 + m.getNoteNumber())];
            const double beat = m.getTimeStamp() * beatsPerSecond;

            if (isOn)
            {
                stack.push_back ({ beat, m.getVelocity() });
                continue;
            }

            if (stack.empty())
                continue;

            // Last in, first out: ons of one key at beats 0 and 1, closed at 2 and 3, give the
            // notes 1..2 and 0..3.
            const auto entry = stack.back();
            stack.pop_back();

            NoteData note;
            note.noteNumber = m.getNoteNumber();
            note.startBeat = entry.startBeat;
            note.lengthBeats = beat - entry.startBeat;

            // !(x >= 0.01) also catches a NaN difference.
            if (! (note.lengthBeats >= 0.01))
                note.lengthBeats = 0.25;

            // Import keeps NoteData's own velocity, and only a drop takes the file's value.
            if (form == NoteFileForm::drop)
                note.velocity = std::clamp (entry.velocity, 1, 127);

            // A note ending past maxNoteFileBeat is dropped, not shortened. Ons never closed stay
            // on their stacks and yield no note.
            if (isNoteStorable (note))
                notes.push_back (std::move (note));
        }
    }

    return notes;
}

NoteList readMidiFile (const juce::File& file, NoteFileForm form)
{
    juce::FileInputStream input (file);

    if (! input.openedOk())
        return {};

    return readMidiNotes (input, form);
}

//==============================================================================
bool fileHasExtension (const juce::File& file, std::initializer_list<const char*> extensions)
{
    // The extension includes its dot, hence entries such as ".mpe".
    const auto extension = file.getFileExtension();

    for (const auto* e : extensions)
        if (extension.equalsIgnoreCase (e))
            return true;

    return false;
}

NoteList loadNotesFromFile (const juce::File& file)
{
    if (fileHasExtension (file, { ".mpe" }))
        return readMpeFile (file, NoteFileForm::import);

    // Any other extension, or none, is tried as MIDI, and readMidiNotes returns nothing when the
    // file does not parse or lacks a usable time base.
    return readMidiFile (file, NoteFileForm::import);
}

// Same dispatch as loadNotesFromFile but in drop form, so velocities come from the file.
NoteList loadDroppedNotes (const juce::File& file)
{
    if (fileHasExtension (file, { ".mpe" }))
        return readMpeFile (file, NoteFileForm::drop);

    return readMidiFile (file, NoteFileForm::drop);
}
