/*
 * Locates the plug-in's folders, makes a private per-user folder for fixed-name files, writes
 * files through a temporary sibling and reads the network switches from the environment.
 * getPrivateTempFolder tries each candidate base in order and hands each candidate to
 * ensurePrivateFolder. Outside Windows, ensurePrivateFolder creates the folder with mode 0700 and
 * accepts it only when lstat shows a directory owned by the effective user with no group or other
 * permission bits. serviceBaseUrl checks networkDisabled first, so QUAVERLY_OFFLINE overrides any
 * configured URL.
 */
#include "AppFolders.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <sys/stat.h>
 #include <unistd.h>

// A packaged build may name its web service (the CMake cache variable of the
// same name); development builds name none.
#ifndef QUAVERLY_DEFAULT_SERVICE_URL
 #define QUAVERLY_DEFAULT_SERVICE_URL ""
#endif
#endif

namespace AppFolders
{
juce::File getQuaverlyFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Quaverly");
}

bool ensurePrivateFolder (const juce::File& folder)
{
#if JUCE_WINDOWS
    // The per-user temporary folder is private to its user already.
    return folder.isDirectory() || folder.createDirectory().wasOk();
#else
    const auto path = folder.getFullPathName();

    // A relative path would resolve against the working directory, so only absolute paths are
    // accepted.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;

    const auto native = path.toRawUTF8();

    // A missing parent (~/.cache on a fresh account) is made first.
    if (::mkdir (native, 0700) != 0 && errno == ENOENT && folder.getParentDirectory().createDirectory().wasOk())
        ::mkdir (native, 0700);

    // An existing folder makes mkdir fail, and it is still judged here. lstat describes a link
    // itself rather than its target, so a link to a directory fails S_ISDIR.
    struct stat info {};

    if (::lstat (native, &info) != 0)
        return false;

    // Example: mode 0700 gives 0700 & 077 = 0 and is accepted, while 0755 gives 055 and is
    // refused.
    return S_ISDIR (info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
#endif
}

juce::File getPrivateTempFolder()
{
    juce::StringArray bases;
    bases.add (juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {}));
    bases.add (juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {}));

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    if (home.getFullPathName().isNotEmpty())
        bases.add (home.getChildFile (".cache").getFullPathName());

#if JUCE_WINDOWS
    bases.add (juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName());
#endif

    for (const auto& base : bases)
    {
        // An unset variable comes back empty and is skipped, so the next base is tried.
        if (base.isEmpty() || ! juce::File::isAbsolutePath (base))
            continue;

        const auto folder = juce::File (base).getChildFile ("Quaverly");

        if (ensurePrivateFolder (folder))
            return folder;
    }

    // No candidate qualified, and callers get an empty File.
    return {};
}

bool writeFileThroughTemporary (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write)
{
    if (target.getFullPathName().isEmpty() || target.isDirectory())
        return false;

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        // The stream is scoped so that it is closed before the temporary file replaces the target.
        juce::FileOutputStream out (temporary.getFile(), 16384);

        if (! out.openedOk() || ! write (out))
            return false;

        out.flush();

        // A write error that only shows at flush time, such as a full disk, also returns before
        // the target is touched.
        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

bool networkDisabled()
{
    const auto value = juce::SystemStats::getEnvironmentVariable ("QUAVERLY_OFFLINE", {}).trim();
    // Empty and "0" mean online; any other value, e.g. "1", turns networking off.
    return value.isNotEmpty() && value != "0";
}

juce::String serviceBaseUrl()
{
    if (networkDisabled())
        return {};
    return juce::SystemStats::getEnvironmentVariable ("QUAVERLY_SERVICE_URL", QUAVERLY_DEFAULT_SERVICE_URL)
        .trim()
        .trimCharactersAtEnd ("/");
}
}
