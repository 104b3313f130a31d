#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
    constexpr const char* privateMarker = "AURELIN_LIVE_TESTS_PRIVATE_SHM";

    /** Mounts an empty /dev/shm in a mount namespace of the test's own: the JACK server,
        its clients' shared memory and the scale record the live client follows are
        then seen by nothing else on the machine, so these tests run beside anything. */
    const char* const mountPrivateShm = "mount -t tmpfs tmpfs /dev/shm";

    std::vector<std::string> unshareCommand()
    {
        std::vector<std::string> command { "unshare", "--mount", "--propagation", "private" };

        // Without root, a user namespace of our own lends the right to mount.
        if (::geteuid() != 0)
            command.insert (command.begin() + 1, "--map-root-user");

        return command;
    }

    bool canMakePrivateShm()
    {
        std::string probe;

        for (const auto& word : unshareCommand())
            probe += word + " ";

        probe += "sh -c '" + std::string (mountPrivateShm) + "' >/dev/null 2>&1";
        return std::system (probe.c_str()) == 0;
    }

    /** Runs this program again inside the namespace; returns only if that cannot be done. */
    void reExecutePrivately (int argc, char** argv)
    {
        auto words = unshareCommand();
        words.insert (words.end(), { "sh", "-c", std::string (mountPrivateShm) + " && exec \"$0\" \"$@\"" });

        for (int i = 0; i < argc; ++i)
            words.emplace_back (argv[i]);

        std::vector<char*> args;

        for (auto& word : words)
            args.push_back (word.data());

        args.push_back (nullptr);
        ::setenv (privateMarker, "1", 1);
        ::execvp (args[0], args.data());
    }
}

int main (int argc, char** argv)
{
    if (std::getenv (privateMarker) == nullptr && canMakePrivateShm())
        reExecutePrivately (argc, argv);

    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}

/** True when the tests run on a /dev/shm of their own (see main()). */
bool liveTestsArePrivate()
{
    return std::getenv (privateMarker) != nullptr;
}
