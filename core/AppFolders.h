#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Where the plug-in keeps its own files on this platform: the XDG config folder
// (JUCE's user application-data folder, ~/.config) takes the place of the
// roaming application-data folder.
namespace AppFolders
{
// ~/.config/Quaverly (not created here).
juce::File getQuaverlyFolder();

// A folder of this user's alone for files written under fixed names (the MIDI
// file handed to a host by drag, the rendered audio): $XDG_RUNTIME_DIR/Quaverly,
// else $XDG_CACHE_HOME/Quaverly, else ~/.cache/Quaverly, created with mode 0700
// when missing. A fixed name in the shared temporary folder would let another
// user plant a link there and redirect the write, so an existing folder is used
// only when it is a real folder (not a link) owned by this user and closed to
// others. Returns an empty File when no such folder can be had.
juce::File getPrivateTempFolder();

// Checks one candidate as getPrivateTempFolder does, creating it when missing.
bool ensurePrivateFolder (const juce::File& folder);

// Writes a file through a hidden temporary sibling that then replaces the
// target, so a failed write leaves the old file whole. write fills the stream
// and returns false on failure. True when the target now holds the new content.
bool writeFileThroughTemporary (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write);

// True when the environment asks for no network traffic (tests and CI set
// QUAVERLY_OFFLINE=1): no server leaves loopback and no request leaves the machine.
bool networkDisabled();

// The maker's web service, from QUAVERLY_SERVICE_URL (e.g. "https://host" or a
// loopback server in tests), else the packaged default (none in development
// builds): empty when there is none or networking is switched off, and then
// nothing is fetched.
juce::String serviceBaseUrl();
}
