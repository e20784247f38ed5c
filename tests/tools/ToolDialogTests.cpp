// The arpeggiator and tuning dialogs as components: layout, labels, buttons,
// fixed colours and the drag by the title strip.
#include "ToolNotes.h"
#include "tools/ArpDialog.h"
#include "tools/ToolDialog.h"
#include "tools/TuneDialog.h"

#include <gtest/gtest.h>

namespace
{
// Runs the message loop in 5 ms slices, at most 200 times, until the predicate holds, then reports
// it once more so the caller sees the final state.
template <typename Pred>
bool pumpUntil (Pred done)
{
    for (int i = 0; i < 200 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    return done();
}

// Builds a left-mouse event whose target and originator are both c, at position at, with the press
// at downAt and a click count of 1.
juce::MouseEvent eventOn (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt, int mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys (mods), 1.0f,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt, now, 1, false);
}

// Renders the whole component with its children at scale 1 on each call, then reads a single
// pixel.
juce::Colour pixelOf (juce::Component& c, int x, int y)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).getPixelAt (x, y);
}

// Compares each channel within a tolerance, so antialiasing and alpha blending do not fail an
// exact match.
void expectNear (juce::Colour actual, juce::uint32 expected, int tolerance = 2)
{
    const juce::Colour e (expected);
    EXPECT_NEAR (actual.getAlpha(), e.getAlpha(), tolerance);
    EXPECT_NEAR (actual.getRed(), e.getRed(), tolerance);
    EXPECT_NEAR (actual.getGreen(), e.getGreen(), tolerance);
    EXPECT_NEAR (actual.getBlue(), e.getBlue(), tolerance);
}
} // namespace

// setSize lays out the children, and each one must land on these exact bounds.
TEST (ArpDialog, ControlsSitWhereTheLayoutPutsThem)
{
    ArpDialog d;
    d.setSize (300, 230);

    const std::pair<juce::Component*, juce::Rectangle<int>> table[] = {
        { &d.rateSlider, { 45, 30, 60, 60 } },       { &d.gateSlider, { 195, 30, 60, 60 } },
        { &d.rateValueLabel, { 35, 104, 80, 14 } },  { &d.gateValueLabel, { 185, 104, 80, 14 } },
        { &d.typeButtons[0], { 60, 122, 74, 26 } },  { &d.typeButtons[2], { 216, 122, 74, 26 } },
        { &d.patternButtons[0], { 60, 154, 54, 26 } }, { &d.patternButtons[3], { 234, 154, 54, 26 } },
        { &d.applyButton, { 122, 192, 80, 28 } },    { &d.cancelButton, { 210, 192, 80, 28 } },
    };

    for (const auto& [component, bounds] : table)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName();
}

// Selected buttons and Apply use the green 0xff22c55e, unselected ones use 0xff334155, and Cancel
// is red.
TEST (ArpDialog, StartsAtEighthsEightyPercentNoteUpSeed42)
{
    ArpDialog d;
    EXPECT_EQ (d.rateValueLabel.getText(), "1/8");
    EXPECT_EQ (d.gateValueLabel.getText(), "80%");
    EXPECT_EQ (d.noteType, 0);
    EXPECT_EQ (d.pattern, 0);
    EXPECT_EQ (d.seed, 42);
    EXPECT_EQ (d.applyButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff22c55e));
    EXPECT_EQ (d.cancelButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0xffdc2626));
    EXPECT_EQ (d.typeButtons[0].findColour (juce::TextButton::buttonColourId), juce::Colour (0xff22c55e));
    EXPECT_EQ (d.typeButtons[1].findColour (juce::TextButton::buttonColourId), juce::Colour (0xff334155));
    EXPECT_EQ (d.patternButtons[0].findColour (juce::TextButton::buttonColourId), juce::Colour (0xff22c55e));
}

TEST (ArpDialog, LabelsFollowTheKnobs)
{
    // The sliders are set without notification, so updatePreview is called directly to refresh the
    // labels: rate steps 0, 2 and 6 read "1 Bar", "1/4" and "1/64".
    struct Case { double rate, gate; const char* rateText; const char* gateText; };
    const Case cases[] = { { 0, 5, "1 Bar", "5%" }, { 2, 33, "1/4", "33%" }, { 6, 100, "1/64", "100%" } };

    for (const auto& c : cases)
    {
        ArpDialog d;
        d.rateSlider.setValue (c.rate, juce::dontSendNotification);
        d.gateSlider.setValue (c.gate, juce::dontSendNotification);
        d.updatePreview();
        EXPECT_EQ (d.rateValueLabel.getText(), c.rateText);
        EXPECT_EQ (d.gateValueLabel.getText(), c.gateText);
    }
}

TEST (ArpDialog, FirstPreviewArrivesOnceTheCallbackIsInstalled)
{
    // Previews arrive through the message loop, so the loop is pumped until two have arrived. A
    // 2-beat note at eighths gives 4 steps of 0.5 beats, the last starting at 1.5, each 0.5 × 80 %
    // = 0.4 beats long.
    ArpDialog d;
    d.sourceNotes = { makeNote (62, 0.0, 2.0) };
    std::vector<NoteData> last;
    int previews = 0;
    d.onPreview = [&] (std::vector<NoteData> notes) { last = std::move (notes); ++previews; };

    ASSERT_TRUE (pumpUntil ([&] { return previews >= 2; }));
    ASSERT_EQ (last.size(), 4u);
    EXPECT_DOUBLE_EQ (last[3].startBeat, 1.5);
    EXPECT_DOUBLE_EQ (last[0].lengthBeats, 0.4);
}

// last is read right after setNoteType without pumping, so that call must send its preview at
// once.
TEST (ArpDialog, ButtonsRecolourAndRandDrawsANewSeedEachPress)
{
    ArpDialog d;
    d.sourceNotes = { makeNote (60, 0.0, 4.0), makeNote (64, 0.0, 4.0), makeNote (67, 0.0, 4.0) };
    std::vector<NoteData> last;
    d.onPreview = [&] (std::vector<NoteData> notes) { last = std::move (notes); };

    d.setNoteType (2);
    EXPECT_EQ (d.typeButtons[2].findColour (juce::TextButton::buttonColourId), juce::Colour (0xff22c55e));
    EXPECT_EQ (d.typeButtons[0].findColour (juce::TextButton::buttonColourId), juce::Colour (0xff334155));
    EXPECT_NEAR (last[1].startBeat - last[0].startBeat, 1.0 / 3.0, 1e-9); // 1/8 as a triplet

    // Pressing pattern 3 while it is already chosen, or choosing it again after another pattern,
    // draws a new seed each time.
    d.setPattern (3);
    const int first = d.seed;
    d.setPattern (3);
    const int second = d.seed;
    d.setPattern (0);
    d.setPattern (3);
    EXPECT_NE (first, second);
    EXPECT_NE (second, d.seed);
    EXPECT_EQ (d.patternButtons[3].findColour (juce::TextButton::buttonColourId), juce::Colour (0xff22c55e));
}

TEST (ToolDialogs, FixedFrameColoursAndTitle)
{
    ArpDialog arp;
    arp.setSize (300, 230);
    TuneDialog tune;
    tune.setSize (320, 300);

    // Each point lies on open body between the controls, and the body colour 0xe00f172a is partly
    // transparent.
    const std::pair<juce::Component*, juce::Point<int>> openSpots[] = { { &arp, { 150, 116 } }, { &tune, { 310, 45 } } };

    for (const auto& [d, spot] : openSpots)
    {
        expectNear (pixelOf (*d, spot.x, spot.y), 0xe00f172a); // open body between the controls
        // The outline is antialiased, hence the wide tolerance of 40.
        expectNear (pixelOf (*d, d->getWidth() / 2, 0), 0xff334155, 40); // outline at the top edge
        EXPECT_EQ (pixelOf (*d, 0, 0).getAlpha(), 0);          // outside the rounded corner

        // The white title: some bright pixel in its strip.
        const auto image = d->createComponentSnapshot ({ 10, 6, 120, 20 }, true, 1.0f);
        int bright = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                bright += image.getPixelAt (x, y).getBrightness() > 0.9f ? 1 : 0;
        EXPECT_GT (bright, 20);
    }
}

TEST (ToolDialogs, TitleKeepsTheDotOfIApartFromItsStem)
{
    // "Arpeggiate" read as "Arpegglate": down the title's rows, white dot,
    // then a row of the dark body, then the stem.
    juce::Image image (juce::Image::ARGB, 120, 40, true);
    {
        // The frame is painted into a transparent 120 × 40 image, titled with the single letter
        // "i".
        juce::Graphics g (image);
        paintToolDialogFrame (g, image.getBounds(), "i");
    }

    std::vector<int> brightest;

    // Records the brightest red value of each row 6 to 25 across columns 10 to 29.
    for (int y = 6; y < 26; ++y)
    {
        int row = 0;
        for (int x = 10; x < 30; ++x)
            row = juce::jmax (row, (int) image.getPixelAt (x, y).getRed());
        brightest.push_back (row);
    }

    const auto peak = *std::max_element (brightest.begin(), brightest.end());
    const auto body = (int) juce::Colour (toolDialogColours::background).getRed();
    // The thresholds are measured from the body's red value: the dot and the stem rise above half
    // the range and the gap falls to an eighth. A missed search returns end, which carries through
    // the later searches and fails the check.
    const auto dot = std::find_if (brightest.begin(), brightest.end(), [&] (int v) { return v - body > (peak - body) / 2; });
    const auto gap = std::find_if (dot, brightest.end(), [&] (int v) { return v - body <= (peak - body) / 8; });
    const auto stem = std::find_if (gap, brightest.end(), [&] (int v) { return v - body > (peak - body) / 2; });
    EXPECT_NE (stem, brightest.end()) << "the dot runs into the stem";
}

TEST (ToolDialogs, OnlyTheTitleStripDragsTheDialog)
{
    struct Case { float pressY; bool moves; };
    // Presses at y 5 and 27 move the dialog and y 28 does not, so the strip ends at 28.
    const Case cases[] = { { 5.0f, true }, { 27.0f, true }, { 28.0f, false }, { 120.0f, false } };

    for (const auto& c : cases)
    {
        juce::Component parent;
        parent.setSize (800, 600);
        ArpDialog d;
        parent.addAndMakeVisible (d);
        d.setBounds (100, 100, 300, 230);

        const juce::Point<float> down (50.0f, c.pressY);
        // The handlers are called directly. A 40 by 25 drag from the dialog at (100, 100) inside
        // its parent should leave it at (140, 125).
        d.mouseDown (eventOn (d, down, down, juce::ModifierKeys::leftButtonModifier));
        d.mouseDrag (eventOn (d, down + juce::Point<float> (40.0f, 25.0f), down, juce::ModifierKeys::leftButtonModifier));
        d.mouseUp (eventOn (d, down + juce::Point<float> (40.0f, 25.0f), down, 0));

        EXPECT_EQ (d.getPosition(), c.moves ? juce::Point<int> (140, 125) : juce::Point<int> (100, 100)) << c.pressY;
    }
}

TEST (TuneDialog, DetectsKeyAndPreviewsHighestFirst)
{
    struct Case { std::vector<int> pitches; const char* detected; int scaleId; const char* firstLine; };
    // The first preview line shows the highest note. {60, 63, 64} holds both thirds and is still
    // taken as C major, so E3 leads at −13.7 cents.
    const Case cases[] = {
        { { 60, 64, 67 }, "Detected: C major", 1, "G3   +2.0\xc2\xa2  (sharper)" },
        { { 57, 60, 64 }, "Detected: A minor", 2, "E3   +2.0\xc2\xa2  (sharper)" },
        { { 60, 63, 64 }, "Detected: C major", 1, "E3   -13.7\xc2\xa2  (flatter)" },
    };

    for (const auto& c : cases)
    {
        TuneDialog d;
        std::vector<NoteData> notes;
        for (int p : c.pitches)
            notes.push_back (makeNote (p));

        d.setNotes (notes);
        EXPECT_EQ (d.detectedLabel.getText(), c.detected);
        EXPECT_EQ (d.scaleCombo.getSelectedId(), c.scaleId);
        EXPECT_EQ (d.previewEditor.getText().upToFirstOccurrenceOf ("\n", false, false), juce::String::fromUTF8 (c.firstLine));
    }
}

TEST (TuneDialog, ChangingRootOrScaleRefreshesThePreview)
{
    TuneDialog d;
    d.setNotes ({ makeNote (60), makeNote (64) });
    EXPECT_TRUE (d.previewEditor.getText().contains ("C3   no change"));

    // sendNotificationSync refreshes the preview before the checks. Root combo id 5 gives root 4,
    // and scale id 3 gives scale 2.
    d.rootCombo.setSelectedId (5, juce::sendNotificationSync); // E
    EXPECT_EQ (d.getRoot(), 4);
    EXPECT_TRUE (d.previewEditor.getText().contains ("E3   no change"));

    d.scaleCombo.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (d.getScale(), 2);
}

// The knobs' value arcs stand out from the dialog's dark body: the Gate knob
// at 80 % shows a stretch of the dialog's green around its track.
TEST (ArpDialog, KnobValueArcsShowOnTheDarkBody)
{
    ArpDialog d;
    d.setSize (300, 230);
    d.gateSlider.setValue (80.0, juce::dontSendNotification);
    d.rateSlider.setValue (3.0, juce::dontSendNotification);

    // Each knob's own bounds are snapshotted and its strongly green pixels counted.
    for (auto* knob : { &d.gateSlider, &d.rateSlider })
    {
        const auto image = d.createComponentSnapshot (knob->getBounds(), true, 1.0f);
        int strong = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                // Clearly brighter and greener than the body, as the green is.
                if (p.getGreen() > 150 && p.getGreen() > p.getRed() + 60 && p.getGreen() > p.getBlue() + 40)
                    ++strong;
            }

        EXPECT_GT (strong, 40) << (knob == &d.gateSlider ? "gate" : "rate");
    }
}
