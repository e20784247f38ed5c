#pragma once

#include <map>
#include <utility>

// The pencil's note moves, Shift copies, resizes and end-handle drags
// (PencilGestures.cpp). The painters read movingNote, resizingNote and which
// note a resize drags from which end.
struct PencilDrag
{
    bool movingNote = false;
    bool resizingNote = false;

    int moveNoteId = -1;
    int moveOrigPitch = 0;
    double moveOrigStart = 0.0;
    float moveStartX = 0.0f, moveStartY = 0.0f;
    std::map<int, std::pair<int, double>> moveOrigins;

    bool copyDragArmed = false;
    bool copyDragDone = false;
    int copyDragNoteId = -1;
    std::map<int, std::pair<int, double>> copyDragOrigins;
    std::map<int, int> copyIdMap;

    bool resizeFromStart = false;
    int resizeNoteId = -1;
    std::map<int, double> resizeOrigLengths;
    std::map<int, double> resizeOrigStarts;

    int endHandleNoteId = -1;
    float endHandlePressX = 0.0f, endHandlePressY = 0.0f;

    bool drawingNote = false; // a drawn note sounds until the release
};
