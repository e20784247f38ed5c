// Feeds arbitrary text to the .mpe reader, as a hostile or broken note file
// would, and sends whatever it accepts on through both writers.
#include "files/NoteFiles.h"

#include <climits>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data),
                                              (int) std::min<size_t> (size, INT_MAX / 2));

    for (auto form : { NoteFileForm::import, NoteFileForm::drop })
    {
        const auto notes = readMpeText (text, form);

        for (const auto& n : notes)
            if (! isNoteStorable (n) || n.velocity < 1 || n.velocity > 127)
                __builtin_trap();

        (void) writeMidiExport (notes);
        (void) readMpeText (writeMpeText (notes), form);
    }

    return 0;
}
