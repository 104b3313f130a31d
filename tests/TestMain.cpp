#include <juce_events/juce_events.h>

#include "SharedScaleState.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    /** A shared record of this test process's own: CTest runs every test in a process
        of its own, so no test sees another's record, and none disturbs the machine's
        record, a publisher that writes it or the plug-ins that follow it. */
    struct PrivateSharedRecord
    {
        PrivateSharedRecord()
        {
            SharedScaleState::useProcessObjectName (name.c_str());
        }

        ~PrivateSharedRecord()
        {
            ::shm_unlink (name.c_str());
        }

        const std::string name = "/AurelinUnitTests-" + std::to_string (::getpid());
    };
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    const PrivateSharedRecord privateRecord;

    // The processor, the editor and their views need a message manager; no display is
    // opened until a test asks for a real window.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
