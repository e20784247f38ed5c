// The private folder for files written under fixed names (made when missing,
// refused when something else already stands at its place), and writes that
// replace a file only once complete.
#include "core/AppFolders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A uniquely named folder under the system temp folder. It is made on construction and deleted
// with all its contents on destruction, so each case starts empty.
struct Scratch
{
    Scratch() { base.createDirectory(); }
    ~Scratch() { base.deleteRecursively(); }

    juce::File base = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("quaverly-private-" + juce::Uuid().toString());
};

// Gives the permission bits of the path itself, or -1 when nothing is there. lstat is used so that
// a symlink reports its own mode rather than its target's.
int modeOf (const juce::File& f)
{
    struct stat info {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
}
} // namespace

TEST (PrivateFolder, MadeWhenMissingRefusedWhenNotOurs)
{
    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> prepare; // false: the case cannot be set up here
        bool accepted;
    };

    // Each case gets its own Scratch, and a case whose prepare fails is skipped rather than
    // failed.
    const Case cases[] = {
        { "missing", [] (const juce::File&) { return true; }, true },
        { "missing with a missing parent", [] (const juce::File&) { return true; }, true },
        { "our own closed folder", [] (const juce::File& f) { return ::mkdir (f.getFullPathName().toRawUTF8(), 0700) == 0; },
          true },
        { "a folder open to others", [] (const juce::File& f)
          { return ::mkdir (f.getFullPathName().toRawUTF8(), 0700) == 0 && ::chmod (f.getFullPathName().toRawUTF8(), 0777) == 0; },
          false },
        { "a link to our own closed folder", [] (const juce::File& f)
          {
              const auto target = f.getSiblingFile ("elsewhere");
              return ::mkdir (target.getFullPathName().toRawUTF8(), 0700) == 0
                     && ::symlink (target.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()) == 0;
          },
          false },
        { "a plain file", [] (const juce::File& f) { return f.replaceWithText ("x"); }, false },
        { "a folder of another user", [] (const juce::File& f)
          {
              // This can only be set up when running as root, since handing a folder to another
              // owner otherwise fails.
              return ::geteuid() == 0 && ::mkdir (f.getFullPathName().toRawUTF8(), 0700) == 0
                     && ::chown (f.getFullPathName().toRawUTF8(), 65534, 65534) == 0;
          },
          false },
    };

    for (const auto& c : cases)
    {
        Scratch scratch;
        // Only this case nests the folder one level deeper, to check that missing parents are
        // created as well.
        const auto folder = juce::String (c.name) == "missing with a missing parent"
                                ? scratch.base.getChildFile ("cache/Quaverly")
                                : scratch.base.getChildFile ("Quaverly");

        if (! c.prepare (folder))
            continue;

        EXPECT_EQ (AppFolders::ensurePrivateFolder (folder), c.accepted) << c.name;

        if (c.accepted)
        {
            // An accepted folder must end up closed to everyone but its owner, even when it had to
            // be made.
            EXPECT_EQ (modeOf (folder), 0700) << c.name;
        }
    }

    // An empty File is refused.
    EXPECT_FALSE (AppFolders::ensurePrivateFolder (juce::File()));
}

TEST (PrivateFolder, FallsBackPastARefusedPlace)
{
    Scratch scratch;
    const auto runtime = scratch.base.getChildFile ("runtime");
    const auto cache = scratch.base.getChildFile ("cache");
    ASSERT_TRUE (runtime.createDirectory());
    // The runtime place is a link to /tmp, which the private-folder check refuses, so the choice
    // must fall back to the cache folder.
    ASSERT_EQ (::symlink ("/tmp", runtime.getChildFile ("Quaverly").getFullPathName().toRawUTF8()), 0);

    const auto oldRuntime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    const auto oldCache = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});
    setenv ("XDG_RUNTIME_DIR", runtime.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CACHE_HOME", cache.getFullPathName().toRawUTF8(), 1);

    const auto chosen = AppFolders::getPrivateTempFolder();

    // A relative runtime path is also passed over, landing on the cache folder again.
    setenv ("XDG_RUNTIME_DIR", "relative/path", 1);
    const auto withRelativeRuntime = AppFolders::getPrivateTempFolder();

    // The environment is restored before any check, so later tests see the original values. A
    // variable that read as empty is unset.
    for (const auto& [name, value] : { std::pair { "XDG_RUNTIME_DIR", oldRuntime }, std::pair { "XDG_CACHE_HOME", oldCache } })
    {
        if (value.isNotEmpty())
            setenv (name, value.toRawUTF8(), 1);
        else
            unsetenv (name);
    }

    EXPECT_EQ (chosen, cache.getChildFile ("Quaverly"));
    EXPECT_EQ (withRelativeRuntime, cache.getChildFile ("Quaverly"));
    EXPECT_EQ (modeOf (chosen), 0700);
}

TEST (AppFolders, WritesReplaceTheTargetOnlyWhenComplete)
{
    Scratch temp;
    const auto target = temp.base.getChildFile ("take.mpe");
    ASSERT_TRUE (target.replaceWithText ("old"));

    // Each writer writes its text in full and then reports succeed, so false stands for a write
    // that fails after partial output.
    auto writeText = [] (const char* text, bool succeed)
    {
        return [text, succeed] (juce::OutputStream& out) { return out.write (text, std::strlen (text)) && succeed; };
    };

    // A failed write must leave the old contents in place.
    EXPECT_FALSE (AppFolders::writeFileThroughTemporary (target, writeText ("half", false)));
    EXPECT_EQ (target.loadFileAsString(), "old");

    EXPECT_TRUE (AppFolders::writeFileThroughTemporary (target, writeText ("new", true)));
    EXPECT_EQ (target.loadFileAsString(), "new");

    // A missing parent folder fails, and so does a target that is itself a folder; that folder
    // must survive.
    EXPECT_FALSE (AppFolders::writeFileThroughTemporary (temp.base.getChildFile ("missing/take.mpe"), writeText ("x", true)));
    EXPECT_FALSE (AppFolders::writeFileThroughTemporary (temp.base, writeText ("x", true)));
    EXPECT_TRUE (temp.base.isDirectory());

    // No hidden temporaries are left behind, whatever the outcome.
    EXPECT_EQ (temp.base.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles),
               temp.base.getNumberOfChildFiles (juce::File::findFilesAndDirectories));
    // Only take.mpe remains: no temporary file is left behind, hidden or not.
    EXPECT_EQ (temp.base.getNumberOfChildFiles (juce::File::findFiles), 1);
}
