/*
 * Saves and loads LFO shapes as JSON point lists. waveformFileText builds one object per point
 * with short keys and converts line breaks to CR LF; parseWaveformText reads them back through
 * parseJsonSafely and keeps only points in range. The file functions wrap these with a write
 * through a temporary file and an existence check.
 */
#include "WaveformFile.h"

#include "core/AppFolders.h"
#include "core/SafeJson.h"

#include <cmath>

juce::File lfoPresetsFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                            .getChildFile ("Quaverly")
                            .getChildFile ("LFO Presets");
    folder.createDirectory();
    return folder;
}

juce::File withWaveformExtension (const juce::File& chosen)
{
    return chosen.withFileExtension ("qvwav");
}

namespace
{
juce::String withCrLf (const juce::String& text)
{
    // Collapsing CR LF first keeps breaks that are already CR LF from becoming CR CR LF.
    return text.replace ("\r\n", "\n").replace ("\n", "\r\n");
}

double member (const juce::var& object, const char* name)
{
    const auto& value = object[name];
    return value.isVoid() ? 0.0 : static_cast<double> (value);
}
} // namespace

juce::String waveformFileText (const PointList& points)
{
    juce::Array<juce::var> list;

    for (const auto& p : points)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("t", p.time);
        object->setProperty ("v", p.pitchOffset);
        object->setProperty ("hix", p.handleInX);
        object->setProperty ("hiy", p.handleInY);
        object->setProperty ("hox", p.handleOutX);
        object->setProperty ("hoy", p.handleOutY);
        object->setProperty ("hb", p.handlesBroken);
        list.add (juce::var (object));
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("points", list);
    root->setProperty ("version", 1);
    // Written across several lines, with numbers given up to 15 decimal places.
    return withCrLf (juce::JSON::toString (juce::var (root), false, 15));
}

std::optional<PointList> parseWaveformText (const juce::String& text)
{
    const auto parsed = parseJsonSafely (text);

    if (! parsed.isObject())
        return std::nullopt;

    const auto* array = parsed["points"].getArray();

    if (array == nullptr)
        return std::nullopt;

    PointList points;

    for (const auto& element : *array)
    {
        PitchPoint p;

        if (element.isObject())
        {
            p.time = member (element, "t");
            p.pitchOffset = member (element, "v");
            p.handleInX = member (element, "hix");
            p.handleInY = member (element, "hiy");
            p.handleOutX = member (element, "hox");
            p.handleOutY = member (element, "hoy");
            p.handlesBroken = static_cast<bool> (element["hb"]);
        }

        // A NaN time or value fails the range comparisons below, so only the handles need an
        // explicit isfinite test; a point at t = 1.5 or v = -1.2 is dropped.
        const bool finite = std::isfinite (p.handleInX) && std::isfinite (p.handleInY)
                            && std::isfinite (p.handleOutX) && std::isfinite (p.handleOutY);

        if (finite && p.time >= 0.0 && p.time <= 1.0 && p.pitchOffset >= -1.0 && p.pitchOffset <= 1.0)
            points.push_back (p);
    }

    // An array with no usable point counts as no file at all.
    if (points.empty())
        return std::nullopt;

    return points;
}

bool writeWaveformFile (const juce::File& file, const PointList& points)
{
    const auto text = waveformFileText (points);

    // Raw UTF-8 bytes: no byte-order mark, line breaks as they are.
    return AppFolders::writeFileThroughTemporary (file, [&text] (juce::OutputStream& out)
    {
        // The lambda reports whether the stream accepted the whole text.
        return out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    });
}

std::optional<PointList> readWaveformFile (const juce::File& file)
{
    // existsAsFile is false for folders and missing paths, so neither reaches the parser.
    if (! file.existsAsFile())
        return std::nullopt;

    return parseWaveformText (file.loadFileAsString());
}
