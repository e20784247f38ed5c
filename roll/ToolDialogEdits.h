#pragma once

#include "core/NoteData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>
#include <vector>

// The LFO dialog works on one note between two of its pitch points
// (RollLfo.cpp); its previews go straight into the store, and Cancel puts
// savedPoints back.
struct LfoEdit
{
    int noteId = -1;
    int pointA = -1, pointB = -1;
    PointList savedPoints;
};

// An arpeggiation being previewed (RollToolDialogs.cpp): the source notes it
// replaces, where they stood in the list, and the selection and current note
// to give back on Cancel.
struct ArpEdit
{
    std::vector<NoteData> sourceNotes;
    std::set<int> savedSelection;
    std::vector<int> previewIds;
    std::vector<size_t> sourcePositions;
    int savedCurrentNote = -1;
};

// Keeps a tool dialog dragged by its title whole inside the roll as drawn,
// scaled down or not (RollToolDialogs.cpp): the limits it is handed are the
// roll's size.
struct DialogDragBounds : juce::ComponentBoundsConstrainer
{
    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous, const juce::Rectangle<int>& limits,
                      bool stretchingTop, bool stretchingLeft, bool stretchingBottom, bool stretchingRight) override;
};
