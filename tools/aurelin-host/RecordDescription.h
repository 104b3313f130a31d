#pragma once

#include <juce_core/juce_core.h>

#include "SharedScaleState.h"

/** The shared scale record as one line of the host's reports: its scale, its chord
    and its sequence. */
juce::String describeRecord (const SharedScaleData& record);
