#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace HostTest;

TEST (HostWindow, ScreenshotShowsTheEditorAsItsOwnWindowPaintsIt)
{
    if (! VirtualDisplay::isAvailable())
        GTEST_SKIP() << "no Xvfb on this machine";

    const VirtualDisplay display;
    ASSERT_TRUE (display.getName().isNotEmpty()) << "Xvfb would not start";

    const TempFolder temp;
    const auto picture = temp.file ("editor.png");
    const auto run = runHost ({ "window", getBundle().getFullPathName(), "--screenshot", picture.getFullPathName(),
                                "--wait-ms", "1500" },
                              { "DISPLAY=" + display.getName() });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    const auto image = juce::ImageFileFormat::loadFrom (picture);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 462);
    EXPECT_EQ (image.getHeight(), 500);

    // A grab of the host's own component instead of the screen comes out black,
    // because the editor draws into a window of its own; a window that painted only
    // its background is dark all over. The editor's own drawing has the white keys of
    // its keyboard and, for C diatonic (nothing published), C's colour in the scale
    // figure.
    int white = 0, cColour = 0;
    const auto cDiatonic = juce::Colour (0xffff496d);

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            white += pixel.getRed() > 245 && pixel.getGreen() > 245 && pixel.getBlue() > 245;
            cColour += std::abs (pixel.getRed() - cDiatonic.getRed()) <= 8 && std::abs (pixel.getGreen() - cDiatonic.getGreen()) <= 8
                       && std::abs (pixel.getBlue() - cDiatonic.getBlue()) <= 8;
        }
    }

    EXPECT_GT (white, 5000) << "no keyboard in the screenshot";
    EXPECT_GT (cColour, 500) << "no C diatonic figure in the screenshot";
}
