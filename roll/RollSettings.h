#pragma once

// The loop, playback and scale settings as the roll shows and edits them
// (RollPanels.cpp). The main window copies them from the processor when it
// opens; the roll's gestures write them back as they change (onSettingsChanged).
struct RollSettings
{
    double startAtBar = 1.0;
    double loopEndBeat = -1.0;   // negative: the loop ends with the notes
    bool loopEndManual = false;
    double loopCount = 1.0;
    int playbackMode = 0;
    int triggerNote = -1;
    bool scaleHighlight = false;
    int scaleRoot = 0;
    int scaleMode = 0;
    double glideBeats = 0.5;     // the join's glide
};
