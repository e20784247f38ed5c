// Feeds arbitrary bytes to the companion link's message decoding, as a hostile
// client on the network would: first byte even, the rest is a Standard MIDI
// File as the message's payload would carry it; odd, the rest is the message
// text itself. The text is decoded on a thread with a small stack, so input
// that slips past the nesting check and makes the JSON parser recurse deeply
// crashes here instead of in a host.
#include "net/CompanionMessage.h"

#include <pthread.h>

#include <cstdint>
#include <cstdlib>

namespace
{
struct Input
{
    const char* text;
    size_t size;
};

void* decodeText (void* arg)
{
    const auto* input = static_cast<const Input*> (arg);
    NoteList notes;
    juce::String name;
    (void) CompanionMessage::decodeAudition (input->text, input->size, notes, name);
    return nullptr;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;

    const auto* rest = reinterpret_cast<const char*> (data + 1);
    const size_t restSize = size - 1;

    if ((data[0] & 1) == 0)
    {
        const auto notes = CompanionMessage::notesFromMidiFile (rest, restSize);
        volatile double sink = 0.0;

        for (const auto& n : notes)
            sink = sink + n.startBeat + n.lengthBeats + n.noteNumber;

        (void) sink;
        return 0;
    }

    Input input { rest, restSize };
    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstacksize (&attributes, 512 * 1024);
    pthread_t thread;

    if (pthread_create (&thread, &attributes, decodeText, &input) != 0)
        std::abort();

    pthread_join (thread, nullptr);
    pthread_attr_destroy (&attributes);
    return 0;
}
