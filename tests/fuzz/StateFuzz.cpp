// Feeds arbitrary bytes to the saved-state reader, as a hostile or corrupt
// host project would, and exercises everything a loaded state then reaches.
// The notes read straight from the text are checked against the framework's.
#include "core/LoopLength.h"
#include "core/NoteStore.h"
#include "core/StateFormat.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace
{
void exercise (const juce::XmlElement& root)
{
    if (! isStateRoot (root))
        return;

    const auto settings = readSettings (root);
    (void) readThemeIndex (root);
    (void) settings;

    NoteStore store;

    if (auto* notes = root.getChildByName ("Notes"))
        for (const auto* noteXml : notes->getChildIterator())
            store.addNote (readNote (*noteXml));

    const auto notes = store.getNotesCopy();
    volatile double sink = computeLoopLengthBeats (notes, settings.loopEndBeat, settings.loopEndManual);

    for (const auto& n : notes)
    {
        for (double f : { -1.0, 0.0, 0.3, 0.5, 1.0, 2.0 })
        {
            const double beat = n.startBeat + f * n.lengthBeats;
            sink = pitchAt (n, beat) + pressureAt (n, beat) + slideAt (n, beat) + panAt (n, beat);
        }

        (void) writeNote (n);
    }

    if (! notes.empty())
    {
        store.splitNote (notes.front().id, notes.front().startBeat + notes.front().lengthBeats * 0.5);
        store.setNoteLength (notes.front().id, notes.front().lengthBeats * 2.0);
    }

    (void) sink;
}

// The notes read straight from the text must be those the framework's tree
// gives, and the two readers refuse the same input.
void compareReaders (const void* data, int size, const juce::XmlElement* root)
{
    const auto loaded = loadStateBlob (data, size);

    if ((loaded.root == nullptr) != (root == nullptr))
        __builtin_trap();

    if (root == nullptr)
        return;

    const auto* notes = root->getChildByName ("Notes");

    if (loaded.notes.has_value() != (notes != nullptr))
        __builtin_trap();

    if (notes != nullptr && *loaded.notes != readNotes (*notes))
        __builtin_trap();
}

void readBlob (const void* data, int size)
{
    const auto root = parseStateBlob (data, size);
    compareReaders (data, size, root.get());

    if (root != nullptr)
        exercise (*root);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const int length = (int) std::min<size_t> (size, INT_MAX - 16);

    if (length >= 8 && std::memcmp (data, "VC2!", 4) == 0)
    {
        readBlob (data, length);
        return 0;
    }

    // Plain bytes are taken as the XML text inside a well-formed envelope, so
    // the fuzzer spends its time on the reader rather than on the magic number.
    juce::MemoryBlock blob;
    blob.append ("VC2!", 4);
    const auto textLength = (uint32_t) length;
    blob.append (&textLength, 4);
    blob.append (data, (size_t) length);

    readBlob (blob.getData(), (int) blob.getSize());

    return 0;
}
