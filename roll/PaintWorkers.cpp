/*
 * Runs a batch of indexed paint jobs on a small pool of worker threads plus the calling thread. It
 * also lets those jobs draw text and paint into one shared image. tryRun publishes the job, its
 * count and a new generation under the mutex, then wakes the workers. Every participant then pulls
 * indices from one atomic counter in takeJobs until none are left, and the caller waits for busy
 * to reach zero. A thread-local flag marks code running inside a job, so drawText takes its lock
 * only then. makeBandTarget wraps a software image so several bands can write into the same
 * pixels.
 */
#include "PaintWorkers.h"

#include <cstdlib>

namespace
{
// Pixels that belong to another image, which it keeps alive.
class BorrowedPixels : public juce::ImagePixelData
{
public:
    explicit BorrowedPixels (const juce::Image& ownerImage)
        : juce::ImagePixelData (ownerImage.getFormat(), ownerImage.getWidth(), ownerImage.getHeight()),
          owner (ownerImage)
    {
        // Takes one read-write bitmap of the owner and keeps its base pointer and strides, which
        // every later bitmap request offsets from.
        const juce::Image::BitmapData data (owner, juce::Image::BitmapData::readWrite);
        pixels = data.data;
        lineStride = data.lineStride;
        pixelStride = data.pixelStride;
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        // Each context renders through a fresh Image over this same pixel data, so its drawing
        // lands in the owner's memory.
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (*this));
    }

    juce::ImagePixelData::Ptr clone() override { return owner.createCopy().getPixelData(); }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode) override
    {
        // For example, with pixelStride 4 and lineStride 400, the point (2, 3) starts 1208 bytes
        // in, and size counts the bytes from there to the end of the last line.
        const auto offset = (size_t) x * (size_t) pixelStride + (size_t) y * (size_t) lineStride;
        bitmap.data = pixels + offset;
        bitmap.size = (size_t) (height * lineStride) - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = pixelStride;
    }

private:
    juce::Image owner;
    juce::uint8* pixels = nullptr;
    int lineStride = 0, pixelStride = 0;
};
} // namespace

juce::Image PaintWorkers::makeBandTarget (const juce::Image& target)
{
    // Only software images are accepted, because the wrapper hands out raw pixel memory and draws
    // with the software renderer.
    jassert (target.isValid() && dynamic_cast<juce::SoftwareImageType*> (target.getPixelData()->createType().get()) != nullptr);
    // The returned Image shares the target's pixels instead of copying them.
    return juce::Image (*new BorrowedPixels (target));
}

void PaintWorkers::drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                             juce::Justification justification, bool useEllipsesIfTooBig)
{
    // Outside a job no other thread is painting, so the ordinary drawText is used.
    if (! isRunningJob())
    {
        g.drawText (text, area, justification, useEllipsesIfTooBig);
        return;
    }

    // Text outside the clip costs no lock.
    if (text.isEmpty() || ! g.getInternalContext().clipRegionIntersects (area.getSmallestIntegerContainer()))
        return;

    // Laid out as the framework lays out drawText, outside the lock: the
    // typefaces' glyphs are all loaded before any band paints, so layout
    // only reads them. Only the glyph cache needs one thread at a time.
    juce::GlyphArrangement arrangement;
    arrangement.addCurtailedLineOfText (g.getCurrentFont(), text, 0.0f, 0.0f, area.getWidth(), useEllipsesIfTooBig);
    arrangement.justifyGlyphs (0, arrangement.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(), justification);

    // One lock is shared by all threads, so glyph drawing from concurrent bands never overlaps.
    const juce::SpinLock::ScopedLockType lock (textLock());
    arrangement.draw (g);
}

namespace
{
// Set per thread, so a worker running a job never changes how other threads draw text.
thread_local bool runningJob = false;

struct ScopedJob
{
    ScopedJob() noexcept { runningJob = true; }
    ~ScopedJob() { runningJob = false; }
    JUCE_DECLARE_NON_COPYABLE (ScopedJob)
};
} // namespace

bool PaintWorkers::isRunningJob() noexcept
{
    return runningJob;
}

juce::SpinLock& PaintWorkers::textLock() noexcept
{
    static juce::SpinLock m;
    return m;
}

PaintWorkers::PaintWorkers()
{
    // Uses one thread fewer than the hardware reports, because the caller of tryRun also takes
    // jobs. The count is clamped to 0..7, so a single-core machine, or a report of 0, gets no
    // workers.
    int count = juce::jlimit (0, 7, (int) std::thread::hardware_concurrency() - 1);

    // A non-empty environment value overrides this and is counted the same way. A value of 4 gives
    // 3 workers, while 0 or text that does not parse gives none.
    if (const auto* text = std::getenv ("QUAVERLY_PAINT_THREADS"); text != nullptr && *text != 0)
        count = juce::jlimit (0, 63, std::atoi (text) - 1);

    threads.reserve ((size_t) count);

    for (int i = 0; i < count; ++i)
        threads.emplace_back ([this] { workerLoop(); });
}

PaintWorkers::~PaintWorkers()
{
    {
        // Set under the mutex, so a worker between its predicate check and its wait cannot miss
        // it.
        const std::lock_guard lock (mutex);
        quitting = true;
    }

    wake.notify_all();

    for (auto& t : threads)
        t.join();
}

void PaintWorkers::takeJobs()
{
    const ScopedJob scope;

    // fetch_add hands each index to exactly one thread. A thread stops once the counter passes
    // jobCount, so the caller and the workers share the batch without any other locking.
    for (int i = next.fetch_add (1); i < jobCount; i = next.fetch_add (1))
        (*job) (i);
}

bool PaintWorkers::tryRun (int count, const std::function<void (int)>& jobToRun)
{
    // Only one batch runs at a time. A second caller gets false at once instead of waiting.
    const std::unique_lock runLock (running, std::try_to_lock);

    if (! runLock.owns_lock())
        return false;

    // With no workers, or with at most one job, the jobs run on the caller. They are still marked
    // as a job, so drawText locks the same way.
    if (threads.empty() || count <= 1)
    {
        const ScopedJob scope;

        for (int i = 0; i < count; ++i)
            jobToRun (i);

        return true;
    }

    {
        const std::lock_guard lock (mutex);
        job = &jobToRun;
        jobCount = count;
        next = 0;
        // Every worker counts busy down, including workers that find no index left. The wait below
        // therefore ends only after each worker has left takeJobs and stopped reading job.
        busy = (int) threads.size();
        // A changed generation is what releases the workers from their wait. Each worker compares
        // it with the last generation it ran.
        ++generation;
    }

    wake.notify_all();
    // The caller takes jobs too, instead of sitting idle.
    takeJobs();

    std::unique_lock lock (mutex);
    done.wait (lock, [this] { return busy == 0; });
    // Cleared only after every worker has finished, because job points at the caller's function.
    job = nullptr;
    return true;
}

void PaintWorkers::workerLoop()
{
    juce::Thread::setCurrentThreadName ("Quaverly paint");
    unsigned seen = 0;

    for (;;)
    {
        {
            std::unique_lock lock (mutex);
            // Sleeps until shutdown or a batch newer than the last one this thread ran.
            wake.wait (lock, [&] { return quitting || generation != seen; });

            if (quitting)
                return;

            seen = generation;
        }

        takeJobs();

        {
            const std::lock_guard lock (mutex);

            // The last worker to finish wakes the caller waiting in tryRun.
            if (--busy == 0)
                done.notify_one();
        }
    }
}
