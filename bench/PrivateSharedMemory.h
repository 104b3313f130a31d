#pragma once

#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

/** Puts this process in a mount namespace of its own with an empty /dev/shm, so the
    shared scale record that our processors and the loaded bundles open (and create
    when there is none) is the benchmark's own: the machine's record, its publishers
    and the plug-ins that follow it never see the benchmark. Needs root, or user
    namespaces for an ordinary user. Call it first in main, before any thread starts.

    Returns an empty string, or what failed. */
inline std::string usePrivateSharedMemory()
{
    const auto uid = ::getuid(), gid = ::getgid();

    if (::unshare (CLONE_NEWNS) != 0)
    {
        if (::unshare (CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return "cannot make a mount namespace of its own (needs root or user namespaces)";

        // Inside a user namespace of its own the process is root over its own mounts.
        const auto write = [] (const char* file, const std::string& text)
        {
            const auto fd = ::open (file, O_WRONLY);
            const auto ok = fd >= 0 && ::write (fd, text.data(), text.size()) == (ssize_t) text.size();

            if (fd >= 0)
                ::close (fd);

            return ok;
        };

        if (! write ("/proc/self/setgroups", "deny")
            || ! write ("/proc/self/uid_map", "0 " + std::to_string (uid) + " 1")
            || ! write ("/proc/self/gid_map", "0 " + std::to_string (gid) + " 1"))
            return "cannot map this user into a user namespace of its own";
    }

    if (::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return "cannot make the mounts private";

    if (::mount ("tmpfs", "/dev/shm", "tmpfs", 0, "mode=1777") != 0)
        return "cannot mount a private /dev/shm";

    return {};
}
