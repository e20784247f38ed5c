// Test entry point: JUCE initialised as for an application, HOME pointed at a
// fresh temporary folder so no test touches the real settings or trace log,
// and networking switched off.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace
{
juce::File makeTemporaryHome()
{
    auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("quaverly-test-home-" + juce::Uuid().toString());
    dir.createDirectory();
    dir.getChildFile (".config/Quaverly").createDirectory();
    return dir;
}
} // namespace

int main (int argc, char** argv)
{
    const auto home = makeTemporaryHome();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("QUAVERLY_OFFLINE", "1", 1);

    ::testing::InitGoogleTest (&argc, argv);

    // Let JUCE treat this process as an application: it then installs X error
    // handlers that report instead of exiting, which windows under Xvfb without
    // a window manager need. No application object is ever created.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        result = RUN_ALL_TESTS();
    }

    home.deleteRecursively();
    return result;
}
