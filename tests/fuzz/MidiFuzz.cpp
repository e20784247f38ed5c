// Feeds arbitrary bytes to the MIDI note reader, as a hostile or broken MIDI
// file would, and sends whatever it accepts on through the MIDI export.
#include "files/NoteFiles.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    for (auto form : { NoteFileForm::import, NoteFileForm::drop })
    {
        juce::MemoryInputStream in (data, size, false);
        const auto notes = readMidiNotes (in, form);

        for (const auto& n : notes)
            if (! isNoteStorable (n) || ! (n.lengthBeats >= 0.01) || n.velocity < 1 || n.velocity > 127)
                __builtin_trap();

        (void) writeMidiExport (notes);
    }

    return 0;
}
