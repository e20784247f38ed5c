#pragma once

#include <juce_core/juce_core.h>

// Where the plug-in keeps its own files on this platform: the XDG config folder
// (JUCE's user application-data folder, ~/.config) takes the place of the
// roaming application-data folder.
namespace AppFolders
{
// ~/.config/Quaverly (not created here).
juce::File getQuaverlyFolder();

// True when the environment asks for no network traffic (tests and CI set
// QUAVERLY_OFFLINE=1): no server leaves loopback and no request leaves the machine.
bool networkDisabled();
}
