#include "PaintWorkers.h"

#include "KeptTable.h"
#include "NoteDrawing.h"

#include "ui/Fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>
#include <unordered_map>

namespace
{
// Held while a thread draws through the framework's glyph cache, which is
// shared by every thread and queues them on each glyph.
juce::SpinLock& glyphCacheLock() noexcept
{
    static juce::SpinLock lock;
    return lock;
}

// A glyph's edge table as the framework's glyph cache makes it. A typeface
// not safe on several threads may load the glyph now, which only one
// thread may do at a time.
std::unique_ptr<juce::EdgeTable> glyphEdgeTable (juce::Typeface& typeface, int glyphNumber, float height, float horizontalScale,
                                                 bool safeOnSeveralThreads)
{
    const auto transform = juce::AffineTransform::scale (height * horizontalScale, height);

    if (safeOnSeveralThreads)
        return std::unique_ptr<juce::EdgeTable> (typeface.getEdgeTableForGlyph (glyphNumber, transform, height));

    const juce::SpinLock::ScopedLockType lock (glyphCacheLock());
    return std::unique_ptr<juce::EdgeTable> (typeface.getEdgeTableForGlyph (glyphNumber, transform, height));
}

// A glyph as an arrangement hands it to the renderer: its font, number and
// place (from the arrangement's origin).
struct PlacedGlyph
{
    juce::Font font;
    int glyphNumber;
    juce::Point<float> at;
};

// A context that draws nothing and notes the glyphs an arrangement hands it,
// so they can be drawn later without going through the framework's cache.
// Anything but plain glyphs (an underline) marks the arrangement as not plain.
class GlyphRecorder : public juce::LowLevelGraphicsContext
{
public:
    std::vector<PlacedGlyph> glyphs;
    bool plain = true;

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int>) override { plain = false; }
    void addTransform (const juce::AffineTransform&) override { plain = false; }
    float getPhysicalPixelScaleFactor() override { return 1.0f; }
    bool clipToRectangle (const juce::Rectangle<int>&) override { return true; }
    bool clipToRectangleList (const juce::RectangleList<int>&) override { return true; }
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override {}
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override {}
    bool clipRegionIntersects (const juce::Rectangle<int>&) override { return true; }
    juce::Rectangle<int> getClipBounds() const override { return { -(1 << 20), -(1 << 20), 1 << 21, 1 << 21 }; }
    bool isClipEmpty() const override { return false; }
    void saveState() override { fonts.push_back (font); }
    void restoreState() override
    {
        if (! fonts.empty())
        {
            font = fonts.back();
            fonts.pop_back();
        }
    }
    void beginTransparencyLayer (float) override { plain = false; }
    void endTransparencyLayer() override {}
    void setFill (const juce::FillType&) override {}
    void setOpacity (float) override {}
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}
    void fillRect (const juce::Rectangle<int>&, bool) override { plain = false; }
    void fillRect (const juce::Rectangle<float>&) override { plain = false; }
    void fillRectList (const juce::RectangleList<float>&) override { plain = false; }
    void fillPath (const juce::Path&, const juce::AffineTransform&) override { plain = false; }
    void drawImage (const juce::Image&, const juce::AffineTransform&) override { plain = false; }
    void drawLine (const juce::Line<float>&) override { plain = false; }
    void setFont (const juce::Font& newFont) override { font = newFont; }
    const juce::Font& getFont() override { return font; }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        if (t.isOnlyTranslation())
            glyphs.push_back ({ font, glyphNumber, { t.getTranslationX(), t.getTranslationY() } });
        else
            plain = false;
    }

private:
    juce::Font font;
    std::vector<juce::Font> fonts;
};

// A label's layout, and (once asked for) its glyphs as drawing it at the
// origin hands them out.
struct LabelLayout
{
    juce::GlyphArrangement arrangement;
    std::vector<PlacedGlyph> glyphs;
    bool recorded = false;
    bool plain = false; // only glyphs, all noted
};

// Labels laid out once in a box of their size at the origin, and drawn moved
// to wherever the box lies: a scroll moves every label each frame, and a
// layout keyed by its place (as the framework keeps them) would be made
// again each time. Glyph positions are sums of advances on a fine binary
// grid, so adding the box's place later gives the same positions.
class LabelLayouts
{
public:
    // withGlyphs: with the glyphs noted too (drawn from kept runs).
    const LabelLayout& get (const juce::Font& font, const juce::String& text, float width, float height,
                            juce::Justification justification, bool useEllipsesIfTooBig, bool withGlyphs)
    {
        Key key { font, text, width, height, justification.getFlags(), useEllipsesIfTooBig };

        if (auto found = layouts.find (key); found != layouts.end())
            return withGlyphs ? recorded (found->second) : found->second;

        // Labels are a few hundred; a bound keeps odd zooms from piling up.
        if (layouts.size() >= 2048)
            layouts.clear();

        juce::GlyphArrangement arrangement;

        if (isSafeOnSeveralThreads (font))
        {
            arrangement.addCurtailedLineOfText (font, text, 0.0f, 0.0f, width, useEllipsesIfTooBig);
        }
        else
        {
            // Layout may load glyphs, which only one thread at a time may do.
            const juce::SpinLock::ScopedLockType lock (glyphCacheLock());
            arrangement.addCurtailedLineOfText (font, text, 0.0f, 0.0f, width, useEllipsesIfTooBig);
        }

        arrangement.justifyGlyphs (0, arrangement.getNumGlyphs(), 0.0f, 0.0f, width, height, justification);

        LabelLayout layout;
        layout.arrangement = std::move (arrangement);
        auto& made = layouts.emplace (std::move (key), std::move (layout)).first->second;
        return withGlyphs ? recorded (made) : made;
    }

private:
    static const LabelLayout& recorded (LabelLayout& layout)
    {
        if (! layout.recorded)
        {
            GlyphRecorder recorder;

            {
                juce::Graphics g (recorder);
                layout.arrangement.draw (g);
            }

            layout.glyphs = std::move (recorder.glyphs);
            layout.plain = recorder.plain;
            layout.recorded = true;
        }

        return layout;
    }

    struct Key
    {
        juce::Font font;
        juce::String text;
        float width, height;
        int flags;
        bool ellipsis;

        bool operator== (const Key& other) const
        {
            return width == other.width && height == other.height && flags == other.flags && ellipsis == other.ellipsis
                   && text == other.text && font == other.font;
        }
    };

    struct Hash
    {
        size_t operator() (const Key& key) const noexcept
        {
            auto h = (size_t) key.text.hash();

            for (const float v : { key.width, key.height, key.font.getHeight() })
                h = h * 31u + std::hash<float>() (v);

            return h * 31u + (size_t) key.flags;
        }
    };

    std::unordered_map<Key, LabelLayout, Hash> layouts;
};

// Glyphs kept as runs, one table for each sub-pixel place a glyph is drawn
// at (and each level boost a bright colour gives it): drawn at whole pixels
// from there, as the renderer draws a moved copy of the glyph's table, but
// without copying and cutting the table for every glyph of every label.
class GlyphRuns
{
public:
    // Draws arrangement moved by place, as GlyphArrangement::draw does
    // through renderer (a software renderer filling with a colour, under
    // a clip of rectangles, only moved); false, having drawn nothing,
    // where it cannot.
    bool draw (juce::LowLevelGraphicsSoftwareRenderer& renderer, const LabelLayout& layout, juce::Point<float> place)
    {
        auto& state = notedrawing::SoftwareRendererState::of (renderer);

        if (! (layout.plain && state.fillType.isColour()))
            return false;

        // As the renderer brightens light glyphs.
        const auto brightness = state.fillType.colour.getBrightness() - 0.5f;
        const int multiplier = brightness > 0.0f ? (int) ((1.0f + 1.6f * brightness) * 256.0f) : 0;

        for (const auto& glyph : layout.glyphs)
        {
            // The glyph's place as the arrangement and the renderer work it
            // out, but before the context's origin is added: the renderer
            // adds it in float, so the same label would land on another
            // sub-pixel place (a level apart at a few pixels) in a window
            // than in the roll's own image.
            auto pos = juce::Point<float> (glyph.at.x + place.x, glyph.at.y + place.y);
            auto typeface = glyph.font.getTypefacePtr();

            if (typeface == nullptr)
                continue;

            if (typeface->isHinted())
                pos.x = std::floor (pos.x + 0.5f);

            if (! (std::abs (pos.x) < 1.0e6f && std::abs (pos.y) < 1.0e6f))
                continue;

            const int subpixels = (int) (pos.x * 256.0f);
            const Key key { typeface.get(), glyph.font.getHeight(), glyph.font.getHorizontalScale(), glyph.glyphNumber, subpixels & 255, multiplier };
            const auto& glyphRuns = find (key, typeface, isSafeOnSeveralThreads (glyph.font));
            notedrawing::fillKept (renderer, glyphRuns, { subpixels >> 8, juce::roundToInt (pos.y) });
        }

        return true;
    }

private:
    using Key = std::tuple<juce::Typeface*, float, float, int, int, int>;

    const KeptTable& find (const Key& key, const juce::Typeface::Ptr& typeface, bool safeOnSeveralThreads)
    {
        if (auto found = runs.find (key); found != runs.end())
            return found->second;

        // A few sizes and the places their advances give; a bound keeps odd
        // zooms from piling up.
        if (runs.size() >= 8192)
        {
            runs.clear();
            typefaces.clear();
        }

        if (std::find (typefaces.begin(), typefaces.end(), typeface) == typefaces.end())
            typefaces.push_back (typeface);

        const auto& [face, height, scale, glyphNumber, phase, multiplier] = key;
        const auto table = glyphEdgeTable (*face, glyphNumber, height, scale, safeOnSeveralThreads);
        auto& made = runs[key];

        if (table != nullptr)
        {
            // Moved to its sub-pixel place far right, where every x is
            // positive, as the renderer moves a copy; read back from there.
            table->translate ((float) notedrawing::keptTablePad + (float) phase / 256.0f, 0);

            if (multiplier > 0)
                table->multiplyLevels ((float) multiplier / 256.0f);

            made.record (*table, { -notedrawing::keptTablePad, 0 });
        }

        return made;
    }

    std::map<Key, KeptTable> runs;
    std::vector<juce::Typeface::Ptr> typefaces; // keeps the keys' typefaces alive
};

// The layouts of text drawn outside jobs (on the message thread), kept as
// the framework keeps its own: let go at shutdown, used by one thread at a
// time.
class SharedLabelLayouts : public juce::DeletedAtShutdown
{
public:
    ~SharedLabelLayouts() override { clearSingletonInstance(); }

    LabelLayouts layouts;
    GlyphRuns glyphs;
    juce::CriticalSection lock;

    JUCE_DECLARE_SINGLETON (SharedLabelLayouts, false)
};

JUCE_IMPLEMENT_SINGLETON (SharedLabelLayouts)

} // namespace

// One thread's glyphs, each edge table made as the framework's glyph cache
// makes it, so that bands draw text side by side. Each painting thread has
// its own, owned by the pool: nothing with a destructor is left in a
// thread's own storage, which a host's thread can outlive the plug-in with.
struct PaintWorkers::GlyphTables
{
    struct Glyph
    {
        std::unique_ptr<juce::EdgeTable> edgeTable;
        bool snapToIntegerCoordinate = false;
    };

    using Key = std::tuple<juce::Typeface*, float, float, int>;
    std::map<Key, Glyph> glyphs;
    std::vector<juce::Typeface::Ptr> typefaces; // keeps the keys' typefaces alive
    LabelLayouts labels;
};

namespace
{
// The glyphs of the job the calling thread runs; null outside a job.
thread_local PaintWorkers::GlyphTables* jobGlyphs = nullptr;

const PaintWorkers::GlyphTables::Glyph& threadGlyph (PaintWorkers::GlyphTables& tables, const juce::Font& font, int glyphNumber)
{
    using Key = PaintWorkers::GlyphTables::Key;
    auto& glyphs = tables.glyphs;
    auto& typefaces = tables.typefaces;

    auto typeface = font.getTypefacePtr();
    const auto height = font.getHeight();
    const auto scale = font.getHorizontalScale();
    const Key key { typeface.get(), height, scale, glyphNumber };

    if (auto found = glyphs.find (key); found != glyphs.end())
        return found->second;

    // Labels use a handful of sizes; a bound keeps odd zooms from piling up.
    if (glyphs.size() >= 4096)
        glyphs.clear();

    if (std::find (typefaces.begin(), typefaces.end(), typeface) == typefaces.end())
        typefaces.push_back (typeface);

    PaintWorkers::GlyphTables::Glyph glyph;
    glyph.snapToIntegerCoordinate = typeface->isHinted();
    glyph.edgeTable = glyphEdgeTable (*typeface, glyphNumber, height, scale, isSafeOnSeveralThreads (font));
    return glyphs.emplace (key, std::move (glyph)).first->second;
}

// The software renderer, drawing glyphs in an untransformed context from
// the calling thread's own edge tables, placed and filled exactly as the
// shared cache would; any other glyph goes through the shared cache, one
// thread at a time.
class BandRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        auto& state = *stack;

        if (state.clip == nullptr)
            return;

        if (jobGlyphs != nullptr && t.isOnlyTranslation() && state.transform.isOnlyTranslated)
        {
            const auto& glyph = threadGlyph (*jobGlyphs, state.font, glyphNumber);
            auto pos = juce::Point<float> (t.getTranslationX(), t.getTranslationY()) + state.transform.offset.toFloat();

            if (glyph.snapToIntegerCoordinate)
                pos.x = std::floor (pos.x + 0.5f);

            if (glyph.edgeTable != nullptr)
                state.fillEdgeTable (*glyph.edgeTable, pos.x, juce::roundToInt (pos.y));

            return;
        }

        const juce::SpinLock::ScopedLockType lock (glyphCacheLock());
        LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }
};

// Pixels that belong to another image, which it keeps alive.
class BorrowedPixels : public juce::ImagePixelData
{
public:
    explicit BorrowedPixels (const juce::Image& ownerImage)
        : juce::ImagePixelData (ownerImage.getFormat(), ownerImage.getWidth(), ownerImage.getHeight()),
          owner (ownerImage)
    {
        const juce::Image::BitmapData data (owner, juce::Image::BitmapData::readWrite);
        pixels = data.data;
        lineStride = data.lineStride;
        pixelStride = data.pixelStride;
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        return std::make_unique<BandRenderer> (juce::Image (*this));
    }

    juce::ImagePixelData::Ptr clone() override { return owner.createCopy().getPixelData(); }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode) override
    {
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
    jassert (target.isValid() && dynamic_cast<juce::SoftwareImageType*> (target.getPixelData()->createType().get()) != nullptr);
    return juce::Image (*new BorrowedPixels (target));
}

void PaintWorkers::drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                             juce::Justification justification, bool useEllipsesIfTooBig)
{
    // Text outside the clip costs no layout and no lock.
    if (text.isEmpty() || ! g.getInternalContext().clipRegionIntersects (area.getSmallestIntegerContainer()))
        return;

    const auto& font = g.getCurrentFont();
    const auto place = juce::AffineTransform::translation (area.getX(), area.getY());

    if (jobGlyphs == nullptr)
    {
        auto* shared = SharedLabelLayouts::getInstance();
        const juce::ScopedTryLock held (shared->lock);

        if (held.isLocked())
        {
            const auto& layout = shared->layouts.get (font, text, area.getWidth(), area.getHeight(), justification, useEllipsesIfTooBig, true);
            auto* renderer = notedrawing::keptShapeRenderer (g);

            if (renderer == nullptr || ! shared->glyphs.draw (*renderer, layout, area.getPosition()))
                layout.arrangement.draw (g, place);

            return;
        }

        LabelLayouts own;
        own.get (font, text, area.getWidth(), area.getHeight(), justification, useEllipsesIfTooBig, false).arrangement.draw (g, place);
        return;
    }

    const auto& arrangement = jobGlyphs->labels.get (font, text, area.getWidth(), area.getHeight(), justification, useEllipsesIfTooBig, false).arrangement;

    // A band's renderer takes care of the shared cache itself.
    if (dynamic_cast<BandRenderer*> (&g.getInternalContext()) != nullptr)
    {
        arrangement.draw (g, place);
        return;
    }

    const juce::SpinLock::ScopedLockType lock (glyphCacheLock());
    arrangement.draw (g, place);
}

namespace
{
// Marks the calling thread as running a job, with its glyphs.
struct ScopedJob
{
    explicit ScopedJob (PaintWorkers::GlyphTables& tables) noexcept { jobGlyphs = &tables; }
    ~ScopedJob() { jobGlyphs = nullptr; }

    JUCE_DECLARE_NON_COPYABLE (ScopedJob)
};
} // namespace


PaintWorkers::PaintWorkers()
{
    int count = juce::jlimit (0, 7, (int) std::thread::hardware_concurrency() - 1);

    if (const auto* text = std::getenv ("QUAVERLY_PAINT_THREADS"); text != nullptr && *text != 0)
        count = juce::jlimit (0, 63, std::atoi (text) - 1);

    // One set of glyphs per worker, and the last for the calling thread.
    for (int i = 0; i <= count; ++i)
        glyphTables.push_back (std::make_unique<GlyphTables>());

    threads.reserve ((size_t) count);

    for (int i = 0; i < count; ++i)
        threads.emplace_back ([this, i] { workerLoop (i); });
}

PaintWorkers::~PaintWorkers()
{
    {
        const std::lock_guard lock (mutex);
        quitting = true;
    }

    wake.notify_all();

    for (auto& t : threads)
        t.join();
}

void PaintWorkers::takeJobs (int slot)
{
    const ScopedJob scope (*glyphTables[(size_t) slot]);

    for (int i = next.fetch_add (1); i < jobCount; i = next.fetch_add (1))
        (*job) (i);
}

bool PaintWorkers::tryRun (int count, const std::function<void (int)>& jobToRun)
{
    const std::unique_lock runLock (running, std::try_to_lock);

    if (! runLock.owns_lock())
        return false;

    if (threads.empty() || count <= 1)
    {
        const ScopedJob scope (*glyphTables.back());

        for (int i = 0; i < count; ++i)
            jobToRun (i);

        return true;
    }

    {
        const std::lock_guard lock (mutex);
        job = &jobToRun;
        jobCount = count;
        next = 0;
        busy = (int) threads.size();
        ++generation;
    }

    wake.notify_all();
    takeJobs ((int) threads.size());

    std::unique_lock lock (mutex);
    done.wait (lock, [this] { return busy == 0; });
    job = nullptr;
    return true;
}

void PaintWorkers::workerLoop (int slot)
{
    juce::Thread::setCurrentThreadName ("Quaverly paint");
    unsigned seen = 0;

    for (;;)
    {
        {
            std::unique_lock lock (mutex);
            wake.wait (lock, [&] { return quitting || generation != seen; });

            if (quitting)
                return;

            seen = generation;
        }

        takeJobs (slot);

        {
            const std::lock_guard lock (mutex);

            if (--busy == 0)
                done.notify_one();
        }
    }
}
