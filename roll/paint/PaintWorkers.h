#pragma once

// Threads that paint horizontal bands of one image at the same time. The
// software rasteriser's work per row is independent of every other row, so a
// band painted under its own clip gives exactly the pixels the whole paint
// gives there. One set of threads serves every roll of the process.
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class PaintWorkers
{
public:
    PaintWorkers();
    ~PaintWorkers();

    // Threads besides the caller's: one less than the machine's cores, at most
    // 7, or QUAVERLY_PAINT_THREADS less one (1 paints on the calling thread alone).
    int getNumWorkers() const noexcept { return (int) threads.size(); }

    // Calls job (i) for every i in [0, count), on the workers and the calling
    // thread, and returns true when every call has returned. While another
    // thread's jobs run, calls nothing and returns false at once.
    bool tryRun (int count, const std::function<void (int)>& job);

    // An image drawing into the pixels of target (a software image) without
    // telling target's listeners: the framework's listener list is not safe
    // to call from several threads, and every fill would call it. Target's
    // listeners are told once, here.
    static juce::Image makeBandTarget (const juce::Image& target);

    // Graphics::drawText, with the same pixels, for painters that may run on
    // several threads at once: in a band's image each thread draws glyphs from
    // its own edge tables; elsewhere through the shared glyph cache, one
    // thread at a time. The typefaces must already hold
    // every character the text uses (layout loads missing ones). Layouts are
    // kept by text and box size, not place, so a label that moves (a scroll)
    // is not laid out again.
    static void drawText (juce::Graphics&, const juce::String&, juce::Rectangle<float> area,
                          juce::Justification, bool useEllipsesIfTooBig);
    static void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                          juce::Justification justification, bool useEllipsesIfTooBig)
    {
        drawText (g, text, area.toFloat(), justification, useEllipsesIfTooBig);
    }

    // The glyphs one painting thread draws text from (defined with the renderer).
    struct GlyphTables;

private:
    void workerLoop (int slot);
    void takeJobs (int slot);

    std::vector<std::unique_ptr<GlyphTables>> glyphTables;
    std::vector<std::thread> threads;
    std::mutex running, mutex;
    std::condition_variable wake, done;
    const std::function<void (int)>* job = nullptr;
    int jobCount = 0;
    std::atomic<int> next { 0 };
    int busy = 0;
    unsigned generation = 0;
    bool quitting = false;

    JUCE_DECLARE_NON_COPYABLE (PaintWorkers)
};
