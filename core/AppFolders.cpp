#include "AppFolders.h"

namespace AppFolders
{
juce::File getQuaverlyFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quaverly");
}

bool networkDisabled()
{
    const auto value = juce::SystemStats::getEnvironmentVariable ("QUAVERLY_OFFLINE", {}).trim();
    return value.isNotEmpty() && value != "0";
}
}
