#include "ui/Fonts.h"

#include "BinaryData.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_SIZES_H

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
enum Weight { regular, bold, extraBold, numWeights };

// Heights drawn from outlines hinted at that very pixel size. Outside this
// range the plain outlines are scaled; heights inside it are kept to quarter
// pixels, so a height that follows the zoom makes a bounded set of typefaces.
constexpr float smallestHintedHeight = 2.0f;
constexpr float largestHintedHeight = 64.0f;
constexpr float heightStepsPerPixel = 4.0f;

//==============================================================================
// One FreeType library with one face per weight, shared by every hinted
// typeface. FreeType objects are not safe on several threads at once, so
// every call into FreeType holds the mutex.
struct FreeTypeFaces
{
    FreeTypeFaces()
    {
        if (FT_Init_FreeType (&library) != 0)
        {
            library = nullptr;
            return;
        }

        const std::pair<const char*, int> files[numWeights] = {
            { BinaryData::InterRegular_otf, BinaryData::InterRegular_otfSize },
            { BinaryData::InterBold_otf, BinaryData::InterBold_otfSize },
            { BinaryData::InterExtraBold_otf, BinaryData::InterExtraBold_otfSize }
        };

        for (size_t w = 0; w < faces.size(); ++w)
        {
            auto& face = faces[w];

            if (FT_New_Memory_Face (library, reinterpret_cast<const FT_Byte*> (files[w].first), files[w].second, 0, &face) != 0)
            {
                face = nullptr;
            }
            else if ((face->face_flags & FT_FACE_FLAG_SCALABLE) == 0 || face->ascender <= face->descender)
            {
                FT_Done_Face (face);
                face = nullptr;
            }
        }
    }

    ~FreeTypeFaces()
    {
        for (auto* face : faces)
            if (face != nullptr)
                FT_Done_Face (face);

        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    FT_Library library = nullptr;
    std::array<FT_Face, numWeights> faces {};
    std::mutex mutex;

    JUCE_DECLARE_NON_COPYABLE (FreeTypeFaces)
};

//==============================================================================
// The bounds of each contour of an outline, in its 26.6 pixels, y up; empty
// when the outline is malformed or has too many contours to be worth it.
struct ContourBox
{
    FT_Pos left, right, bottom, top;
    int first, last;
};

std::vector<ContourBox> contourBoxes (const FT_Outline& outline)
{
    std::vector<ContourBox> boxes;

    if (outline.n_contours < 2 || outline.n_contours > 64)
        return boxes;

    for (int c = 0; c < outline.n_contours; ++c)
    {
        const int first = c == 0 ? 0 : outline.contours[c - 1] + 1;
        const int last = outline.contours[c];

        if (first > last || last >= outline.n_points)
            return {};

        ContourBox b { outline.points[first].x, outline.points[first].x, outline.points[first].y, outline.points[first].y, first, last };

        for (int p = first; p <= last; ++p)
        {
            b.left = std::min (b.left, outline.points[p].x);
            b.right = std::max (b.right, outline.points[p].x);
            b.bottom = std::min (b.bottom, outline.points[p].y);
            b.top = std::max (b.top, outline.points[p].y);
        }

        boxes.push_back (b);
    }

    return boxes;
}

// Moves the parts of a glyph that stand above another part (the dot of i and
// j, accents, the upper dot of a colon, the upper bar of =) up until a whole
// pixel row lies clear between them. At small sizes the autohinter puts the
// x-height on the pixel grid but leaves the dot less than a pixel above it,
// or on it, where the two blur into one stroke. Which part stands above which
// is read from the plain outline (plain: its contours' boxes at this size),
// where they are apart.
void separateStackedParts (FT_Outline& hinted, const std::vector<ContourBox>& plain)
{
    const auto boxes = contourBoxes (hinted);

    if (boxes.empty() || boxes.size() != plain.size())
        return;

    const auto count = boxes.size();

    // A contour inside another's box (a counter, the hole of a ring) moves with it.
    const auto contains = [] (const ContourBox& outer, const ContourBox& inner)
    {
        return outer.left <= inner.left && inner.right <= outer.right
            && outer.bottom <= inner.bottom && inner.top <= outer.top;
    };

    const auto area = [] (const ContourBox& b) { return (double) (b.right - b.left) * (double) (b.top - b.bottom); };

    std::vector<int> parent (count, -1);

    for (size_t i = 0; i < count; ++i)
        for (size_t j = 0; j < count; ++j)
            if (i != j && contains (plain[j], plain[i]) && area (plain[j]) > area (plain[i])
                 && (parent[i] < 0 || area (plain[j]) < area (plain[(size_t) parent[i]])))
                parent[i] = (int) j;

    std::vector<size_t> order;

    for (size_t i = 0; i < count; ++i)
        if (parent[i] < 0)
            order.push_back (i);

    std::sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return plain[a].bottom < plain[b].bottom; });

    std::vector<FT_Pos> shift (count, 0);
    bool moved = false;

    for (size_t k = 0; k < order.size(); ++k)
    {
        const auto upper = order[k];
        FT_Pos highestBelow = 0;
        bool anyBelow = false;

        for (size_t m = 0; m < k; ++m)
        {
            const auto lower = order[m];
            const auto overlap = std::min (plain[upper].right, plain[lower].right) - std::max (plain[upper].left, plain[lower].left);
            const auto narrower = std::min (plain[upper].right - plain[upper].left, plain[lower].right - plain[lower].left);

            // Only parts that stand clear above another and mostly over it.
            if (plain[lower].top < plain[upper].bottom && narrower > 0 && overlap * 2 >= narrower)
            {
                const auto top = boxes[lower].top + shift[lower];
                highestBelow = anyBelow ? std::max (highestBelow, top) : top;
                anyBelow = true;
            }
        }

        if (! anyBelow)
            continue;

        const FT_Pos clearRowTop = ((highestBelow + 63) & ~(FT_Pos) 63) + 64;

        if (boxes[upper].bottom < clearRowTop)
        {
            shift[upper] = clearRowTop - boxes[upper].bottom;
            moved = true;
        }
    }

    if (! moved)
        return;

    for (size_t i = 0; i < count; ++i)
    {
        auto top = i;

        while (parent[top] >= 0)
            top = (size_t) parent[top];

        if (shift[top] != 0)
            for (int p = boxes[i].first; p <= boxes[i].last; ++p)
                hinted.points[p].y += shift[top];
    }
}

// The outline as a path in units of the font height, y down.
bool appendOutline (juce::Path& path, const FT_Outline& outline, float scale)
{
    struct Target
    {
        juce::Path& path;
        float scale;
        bool open = false;

        juce::Point<float> point (const FT_Vector* v) const
        {
            return { (float) v->x * scale, (float) -v->y * scale };
        }

        static Target& of (void* user) { return *static_cast<Target*> (user); }
    };

    FT_Outline_Funcs funcs {};
    funcs.move_to = [] (const FT_Vector* to, void* user)
    {
        auto& t = Target::of (user);

        if (t.open)
            t.path.closeSubPath();

        t.path.startNewSubPath (t.point (to));
        t.open = true;
        return 0;
    };
    funcs.line_to = [] (const FT_Vector* to, void* user)
    {
        auto& t = Target::of (user);
        t.path.lineTo (t.point (to));
        return 0;
    };
    funcs.conic_to = [] (const FT_Vector* control, const FT_Vector* to, void* user)
    {
        auto& t = Target::of (user);
        t.path.quadraticTo (t.point (control), t.point (to));
        return 0;
    };
    funcs.cubic_to = [] (const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
    {
        auto& t = Target::of (user);
        t.path.cubicTo (t.point (control1), t.point (control2), t.point (to));
        return 0;
    };

    Target target { path, scale };
    auto copy = outline;

    if (FT_Outline_Decompose (&copy, &funcs, &target) != 0)
        return false;

    if (target.open)
        path.closeSubPath();

    return true;
}

//==============================================================================
// Inter at one pixel height: outlines hinted by FreeType's autohinter in its
// light mode (vertical only, so spacing and widths stay those of the plain
// outlines), with stacked parts kept a pixel apart. Glyphs load on first use
// and are never changed afterwards, so lookups from any thread read them
// without a lock; loading takes the FreeType mutex. Glyph numbers are the
// characters, as in the framework's own typefaces; characters Inter lacks go
// to the framework's fallback typeface as they did before.
class HintedTypeface final : public juce::Typeface
{
public:
    HintedTypeface (std::shared_ptr<FreeTypeFaces> sharedFaces, FT_Face faceToUse, float heightInPixels)
        : Typeface (faceToUse->family_name, faceToUse->style_name),
          faces (std::move (sharedFaces)), face (faceToUse), pixelHeight (heightInPixels)
    {
        const auto unitsHigh = (float) (face->ascender - face->descender);
        ascent = (float) face->ascender / unitsHigh;
        advanceScale = 1.0f / unitsHigh;

        const std::lock_guard lock (faces->mutex);

        if (FT_New_Size (face, &size) == 0 && FT_Activate_Size (size) == 0)
        {
            const auto pixelsPerEm = pixelHeight * (float) face->units_per_EM / unitsHigh;
            sizeSet = FT_Set_Char_Size (face, 0, (FT_F26Dot6) std::lround (pixelsPerEm * 64.0f), 72, 72) == 0;
        }
    }

    ~HintedTypeface() override
    {
        const std::lock_guard lock (faces->mutex);

        if (size != nullptr)
            FT_Done_Size (size);

        for (auto& page : pages)
            delete page.load (std::memory_order_relaxed);
    }

    float getAscent() const override                { return ascent; }
    float getDescent() const override               { return 1.0f - ascent; }
    float getHeightToPointsFactor() const override  { return ascent; }

    float getStringWidth (const juce::String& text) override
    {
        float x = 0.0f;

        for (auto t = text.getCharPointer(); ! t.isEmpty();)
        {
            const auto c = t.getAndAdvance();

            if (const auto* glyph = findGlyph (c))
                x += glyph->advance;
            else if (auto fallback = getFallback())
            {
                const std::lock_guard lock (fallbackMutex());
                x += fallback->getStringWidth (juce::String::charToString (c));
            }
        }

        return x;
    }

    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
    {
        xOffsets.add (0.0f);
        float x = 0.0f;

        for (auto t = text.getCharPointer(); ! t.isEmpty();)
        {
            const auto c = t.getAndAdvance();
            int glyphNumber = 0;
            float width = 0.0f;

            if (const auto* glyph = findGlyph (c))
            {
                glyphNumber = (int) c;
                width = glyph->advance;
            }
            else if (auto fallback = getFallback())
            {
                juce::Array<int> subGlyphs;
                juce::Array<float> subOffsets;
                const std::lock_guard lock (fallbackMutex());
                fallback->getGlyphPositions (juce::String::charToString (c), subGlyphs, subOffsets);

                if (! subGlyphs.isEmpty())
                {
                    glyphNumber = subGlyphs.getFirst();
                    width = subOffsets[1];
                }
            }

            x += width;
            glyphs.add (glyphNumber);
            xOffsets.add (x);
        }
    }

    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override
    {
        if (const auto* glyph = findGlyph ((juce::juce_wchar) glyphNumber))
        {
            path = glyph->path;
            return true;
        }

        if (auto fallback = getFallback())
        {
            const std::lock_guard lock (fallbackMutex());
            return fallback->getOutlineForGlyph (glyphNumber, path);
        }

        return false;
    }

    // The outlines are hinted already: no further vertical adjustment.
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override
    {
        if (const auto* glyph = findGlyph ((juce::juce_wchar) glyphNumber))
        {
            if (glyph->path.isEmpty())
                return nullptr;

            return new juce::EdgeTable (glyph->path.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (1, 0),
                                        glyph->path, transform);
        }

        if (auto fallback = getFallback())
        {
            const std::lock_guard lock (fallbackMutex());
            return fallback->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
        }

        return nullptr;
    }

private:
    struct Glyph
    {
        juce::Path path;
        float advance = 0.0f;
        bool present = false;
    };

    static constexpr int pageSize = 256;
    static constexpr int numPages = 0x10000 / pageSize; // the basic multilingual plane
    using Page = std::array<std::atomic<const Glyph*>, pageSize>;

    std::shared_ptr<FreeTypeFaces> faces;
    FT_Face face;
    FT_Size size = nullptr;
    bool sizeSet = false;
    const float pixelHeight;
    float ascent = 0.8f, advanceScale = 0.0f;

    // Published with a release store once complete; read with acquire loads.
    std::array<std::atomic<Page*>, numPages> pages {};
    std::map<juce::juce_wchar, const Glyph*> otherPlanes; // under the FreeType mutex
    std::vector<std::unique_ptr<Glyph>> ownedGlyphs;      // under the FreeType mutex

    // The framework's fallback typeface loads glyphs lazily without a lock and
    // is shared by every typeface: callers hold fallbackMutex() while they use it.
    juce::Typeface::Ptr getFallback()
    {
        auto fallback = Typeface::getFallbackTypeface();
        return fallback.get() != this ? fallback : nullptr;
    }

    static std::mutex& fallbackMutex()
    {
        static std::mutex m;
        return m;
    }

    // Null when Inter has no glyph for the character.
    const Glyph* findGlyph (juce::juce_wchar c)
    {
        const Glyph* glyph = nullptr;

        if (c >= 0 && c < 0x10000)
        {
            if (auto* page = pages[(size_t) c / pageSize].load (std::memory_order_acquire))
                glyph = (*page)[(size_t) c % pageSize].load (std::memory_order_acquire);

            if (glyph == nullptr)
                glyph = loadGlyph (c);
        }
        else
        {
            glyph = loadGlyph (c);
        }

        return glyph->present ? glyph : nullptr;
    }

    const Glyph* loadGlyph (juce::juce_wchar c)
    {
        const std::lock_guard lock (faces->mutex);
        const bool inPlane = c >= 0 && c < 0x10000;

        if (inPlane)
        {
            if (auto* page = pages[(size_t) c / pageSize].load (std::memory_order_acquire))
                if (auto* glyph = (*page)[(size_t) c % pageSize].load (std::memory_order_acquire))
                    return glyph;
        }
        else if (auto found = otherPlanes.find (c); found != otherPlanes.end())
        {
            return found->second;
        }

        auto glyph = std::make_unique<Glyph>();
        const auto index = c > 0 ? FT_Get_Char_Index (face, (FT_ULong) c) : 0;

        if (index != 0 && sizeSet && FT_Activate_Size (size) == 0)
        {
            FT_Fixed unscaledAdvance = 0;

            if (FT_Get_Advance (face, index, FT_LOAD_NO_SCALE, &unscaledAdvance) == 0)
            {
                glyph->advance = (float) unscaledAdvance * advanceScale;
                glyph->present = true;
            }

            std::vector<ContourBox> plainBoxes;

            if (glyph->present && FT_Load_Glyph (face, index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) == 0
                 && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
                plainBoxes = contourBoxes (face->glyph->outline);

            if (glyph->present
                 && FT_Load_Glyph (face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT | FT_LOAD_FORCE_AUTOHINT) == 0
                 && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
            {
                separateStackedParts (face->glyph->outline, plainBoxes);

                if (! appendOutline (glyph->path, face->glyph->outline, 1.0f / (64.0f * pixelHeight)))
                    glyph->path.clear();
            }
        }

        const auto* result = ownedGlyphs.emplace_back (std::move (glyph)).get();

        if (inPlane)
        {
            auto& slot = pages[(size_t) c / pageSize];
            auto* page = slot.load (std::memory_order_acquire);

            if (page == nullptr)
            {
                page = new Page();

                for (auto& entry : *page)
                    entry.store (nullptr, std::memory_order_relaxed);

                slot.store (page, std::memory_order_release);
            }

            (*page)[(size_t) c % pageSize].store (result, std::memory_order_release);
        }
        else
        {
            otherPlanes.emplace (c, result);
        }

        return result;
    }

    JUCE_DECLARE_NON_COPYABLE (HintedTypeface)
};

//==============================================================================
// The typefaces, made on first use and released when JUCE shuts down (at
// module unload), before its leak checks run: the plain outlines of each
// embedded file, and the hinted ones per weight and height.
class EmbeddedTypefaces : private juce::DeletedAtShutdown
{
public:
    ~EmbeddedTypefaces() override { clearSingletonInstance(); }

    juce::Font makeFont (Weight weight, float height)
    {
        height = juce::jmax (0.1f, height);

        if (height >= smallestHintedHeight && height <= largestHintedHeight)
        {
            const auto steps = (int) std::lround (height * heightStepsPerPixel);

            if (auto typeface = getHinted (weight, steps))
                return juce::Font (typeface).withHeight ((float) steps / heightStepsPerPixel);
        }

        // The weight comes from the embedded file itself, so no bold flag is set.
        return juce::Font (plain[weight]).withHeight (height);
    }

    JUCE_DECLARE_SINGLETON (EmbeddedTypefaces, false)

private:
    const std::array<juce::Typeface::Ptr, numWeights> plain {
        juce::Typeface::createSystemTypefaceFor (BinaryData::InterRegular_otf, (size_t) BinaryData::InterRegular_otfSize),
        juce::Typeface::createSystemTypefaceFor (BinaryData::InterBold_otf, (size_t) BinaryData::InterBold_otfSize),
        juce::Typeface::createSystemTypefaceFor (BinaryData::InterExtraBold_otf, (size_t) BinaryData::InterExtraBold_otfSize)
    };

    static constexpr int numHeights = (int) (largestHintedHeight * heightStepsPerPixel) + 1;

    // Painters ask for fonts many times per paint, on several threads: a
    // typeface made once is found again without a lock. The map owns them.
    std::array<std::atomic<juce::Typeface*>, (size_t) (numWeights * numHeights)> made {};
    std::mutex mutex;
    std::shared_ptr<FreeTypeFaces> faces;
    std::map<std::pair<int, int>, juce::Typeface::Ptr> hinted;

    juce::Typeface::Ptr getHinted (Weight weight, int steps)
    {
        auto& slot = made[(size_t) (weight * numHeights + steps)];

        if (auto* typeface = slot.load (std::memory_order_acquire))
            return typeface;

        const std::lock_guard lock (mutex);
        auto& typeface = hinted[{ (int) weight, steps }];

        if (typeface == nullptr)
        {
            if (faces == nullptr)
                faces = std::make_shared<FreeTypeFaces>();

            if (auto* face = faces->faces[(size_t) weight])
            {
                typeface = new HintedTypeface (faces, face, (float) steps / heightStepsPerPixel);
                slot.store (typeface.get(), std::memory_order_release);
            }
        }

        return typeface;
    }
};

JUCE_IMPLEMENT_SINGLETON (EmbeddedTypefaces)
} // namespace

juce::Font getInterFont (float height)          { return EmbeddedTypefaces::getInstance()->makeFont (regular, height); }
juce::Font getInterBoldFont (float height)      { return EmbeddedTypefaces::getInstance()->makeFont (bold, height); }
juce::Font getInterExtraBoldFont (float height) { return EmbeddedTypefaces::getInstance()->makeFont (extraBold, height); }

bool isSafeOnSeveralThreads (const juce::Font& font)
{
    return dynamic_cast<const HintedTypeface*> (font.getTypefacePtr().get()) != nullptr;
}
