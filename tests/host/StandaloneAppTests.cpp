#include "HostTestSupport.h"
#include "ScreenGrab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using namespace HostTest;

namespace
{
    constexpr int screenWidth = 1024, screenHeight = 768;     // VirtualDisplay's screen
    constexpr std::uint32_t black = 0xff000000u;
    const juce::Colour statusBackground { 0xff202124 };       // DeviceStatusBar's strip
    const juce::Colour warningText { 0xffffc857 };            // its text while devices are missing

    /** The standalone app, started with extra environment settings, its stderr kept
        in a file; stopped and waited for by the test. */
    class RunningApp final
    {
    public:
        RunningApp (const juce::File& app, const juce::StringArray& environment, const juce::File& errorFile)
        {
            std::vector<std::string> settings;

            // The given settings replace inherited ones of the same name: a child sees
            // only the first of two.
            for (auto** variable = environ; *variable != nullptr; ++variable)
            {
                const auto name = juce::String (*variable).upToFirstOccurrenceOf ("=", true, false);

                if (std::none_of (environment.begin(), environment.end(), [&name] (const auto& setting) { return setting.startsWith (name); }))
                    settings.emplace_back (*variable);
            }

            for (const auto& setting : environment)
                settings.push_back (setting.toStdString());

            std::vector<char*> envp, argv;

            for (auto& setting : settings)
                envp.push_back (setting.data());

            envp.push_back (nullptr);
            auto path = app.getFullPathName().toStdString();
            argv = { path.data(), nullptr };

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errorFile.getFullPathName().toRawUTF8(),
                                              O_WRONLY | O_CREAT | O_TRUNC, 0644);

            if (::posix_spawn (&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
                pid = -1;

            posix_spawn_file_actions_destroy (&actions);
        }

        ~RunningApp()
        {
            if (pid > 0 && ! exitStatus.has_value())
            {
                ::kill (pid, SIGKILL);
                int status = 0;
                ::waitpid (pid, &status, 0);
            }
        }

        bool isRunning() const  { return pid > 0 && ! exitStatus.has_value(); }

        /** Asks the app to quit as the system does (SIGINT) and waits for its exit:
            its exit code, 128 + a signal's number for a crash, -1 on timeout. */
        int quit (int timeoutMs)
        {
            constexpr int pollMs = 50;
            ::kill (pid, SIGINT);

            for (int waited = 0; waited < timeoutMs; waited += pollMs)
            {
                int status = 0;

                if (::waitpid (pid, &status, WNOHANG) == pid)
                {
                    exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
                    return *exitStatus;
                }

                juce::Thread::sleep (pollMs);
            }

            return -1;
        }

        /** Whether the app has ended by itself. */
        bool hasEnded()
        {
            int status = 0;

            if (pid > 0 && ! exitStatus.has_value() && ::waitpid (pid, &status, WNOHANG) == pid)
                exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);

            return exitStatus.has_value();
        }

    private:
        pid_t pid = -1;
        std::optional<int> exitStatus;

        JUCE_DECLARE_NON_COPYABLE (RunningApp)
    };

    juce::Image grabScreen()
    {
        std::vector<std::uint32_t> pixels;
        std::string error;

        if (! ScreenGrab::grab (0, 0, screenWidth, screenHeight, pixels, error))
            return {};

        juce::Image image (juce::Image::ARGB, screenWidth, screenHeight, false);

        for (int y = 0; y < screenHeight; ++y)
            for (int x = 0; x < screenWidth; ++x)
                image.setPixelAt (x, y, juce::Colour (pixels[(size_t) (y * screenWidth + x)]));

        return image;
    }

    int countPixels (const juce::Image& image, juce::Colour colour)
    {
        auto count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y) == colour ? 1 : 0;

        return count;
    }

    bool isBlank (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); y += 8)
            for (int x = 0; x < image.getWidth(); x += 8)
                if (image.getPixelAt (x, y).getARGB() != black)
                    return false;

        return true;
    }
}

//==============================================================================
TEST (StandaloneApp, StartsWithoutDevicesSaysSoInItsWindowAndQuitsCleanly)
{
    if (! VirtualDisplay::isAvailable())
        GTEST_SKIP() << "no Xvfb on this machine";

    const VirtualDisplay display;
    ASSERT_TRUE (display.getName().isNotEmpty()) << "Xvfb would not start";
    ::setenv ("DISPLAY", display.getName().toRawUTF8(), 1);

    // A home of its own: no settings from an earlier run, and none left behind.
    const TempFolder temp;
    const auto home = temp.file ("home");
    const auto errors = temp.file ("stderr.txt");
    home.createDirectory();

    RunningApp app (juce::File (AURELIN_STANDALONE_PATH), { "DISPLAY=" + display.getName(), "HOME=" + home.getFullPathName() }, errors);
    ASSERT_TRUE (app.isRunning());

    // The window shows once the plug-in and the (missing) devices are set up.
    constexpr int startupTimeoutMs = 30000, pollMs = 200, paintingMs = 1500;
    juce::Image screen;

    for (int waited = 0; waited < startupTimeoutMs && ! app.hasEnded(); waited += pollMs)
    {
        juce::Thread::sleep (pollMs);

        if (screen = grabScreen(); screen.isValid() && ! isBlank (screen))
            break;
    }

    ASSERT_FALSE (app.hasEnded()) << "the app ended by itself: " << errors.loadFileAsString();
    juce::Thread::sleep (paintingMs);
    screen = grabScreen();
    ASSERT_TRUE (screen.isValid());

    const auto renders = juce::File (AURELIN_RENDER_FOLDER);
    renders.createDirectory();
    juce::PNGImageFormat png;
    juce::FileOutputStream stream (renders.getChildFile ("standalone-no-devices.png"));
    stream.setPosition (0);
    stream.truncate();
    EXPECT_TRUE (png.writeImageToStream (screen, stream));

    // The device strip, and its text in the warning colour: no audio device, no MIDI.
    EXPECT_GT (countPixels (screen, statusBackground), 10000);
    EXPECT_GT (countPixels (screen, warningText), 50);

    EXPECT_EQ (app.quit (20000), 0) << errors.loadFileAsString();

    // The plug-in's settings are kept for the next run.
    const auto settings = home.getChildFile (".config").getChildFile ("Aurelin.settings");
    ASSERT_TRUE (settings.existsAsFile());
    EXPECT_TRUE (settings.loadFileAsString().contains ("filterState"));
}
