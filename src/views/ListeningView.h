#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

//==============================================================================
/** What the Conductor hears, as twelve columns from C to B: each pitch class's
    weight in the memory as a bar, in the scale's colour where the scale holds it and
    in amber where it does not, faint until it counts as played. A line marks how
    much counts as played (ListeningMemory::playedShare); the columns of the scale stand on a lighter ground, so the
    scale's shape reads beside what is heard, and the names of the pitch classes
    played are bright.

    Threads: message thread only.
*/
class ListeningView final : public juce::Component
{
public:
    static constexpr int numPitchClasses = 12;

    struct State
    {
        std::array<float, numPitchClasses> weights {};  // shares of the memory, 0 to 1
        juce::uint16 played = 0;
        juce::uint16 scale = 0;                         // the current scale's pitch classes
        juce::Colour scaleColour { 0xffffffff };

        bool operator== (const State& other) const noexcept
        {
            return weights == other.weights && played == other.played && scale == other.scale
                && scaleColour == other.scaleColour;
        }

        bool operator!= (const State& other) const noexcept   { return ! operator== (other); }
    };

    ListeningView() = default;

    /** Repaints only when something changed. */
    void setState (const State&);
    const State& getState() const noexcept      { return state; }

    void paint (juce::Graphics&) override;

    /** The colour of a pitch class heard outside the scale. */
    static constexpr juce::uint32 outsideArgb = 0xffffb347;

private:
    State state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListeningView)
};
