#include "ScaleFollower.h"

#include "CatalogueSets.h"
#include "ScaleUtils.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int numRoots = 12;
    constexpr int relativeMajorAboveMinor = 3;
    constexpr int melodicMinorAboveAcoustic = 7;      // D acoustic is A melodic minor
    constexpr int leadingToneOfRelativeMinor = 8;     // G sharp, for C major and its A minor
    constexpr int minorSixth = 8, minorSeventh = 10;  // above a minor tonic, natural

    using Profile = std::array<double, numRoots>;

    // How well each degree, from the tonic up, fits a key in listeners' probe-tone
    // ratings: tonic, fifth and third the most, the notes outside the key the least.
    constexpr Profile majorProfile { 0.748, 0.060, 0.488, 0.082, 0.670, 0.460, 0.096, 0.715, 0.104, 0.366, 0.057, 0.400 };
    constexpr Profile minorProfile { 0.712, 0.084, 0.474, 0.618, 0.049, 0.460, 0.105, 0.747, 0.404, 0.067, 0.133, 0.330 };

    /** A profile, and the root of its summed squared distances from its mean. */
    struct ProfileShape
    {
        Profile weights;
        double spread;
    };

    ProfileShape shapeOf (const Profile& profile) noexcept
    {
        auto mean = 0.0, squares = 0.0;

        for (const auto weight : profile)
            mean += weight / numRoots;

        for (const auto weight : profile)
            squares += (weight - mean) * (weight - mean);

        return { profile, std::sqrt (squares) };
    }

    const ProfileShape majorShape = shapeOf (majorProfile);
    const ProfileShape minorShape = shapeOf (minorProfile);

    // A correlation below any a key can reach: a follower without a key takes the first.
    constexpr double noFit = -2.0;

}

void ScaleFollower::startFrom (int from) noexcept
{
    scale = from;
    startScale = from;
    setHome (keyOf (from));
    longHeard.fill (0.0);
    heardAboveMean.fill (0.0);
    heardSpread = 0.0;
    recentHeard.fill (0.0);
    cancelled = 0;
    beatsSinceMove = 0.0;
    beatsHeard = 0.0;
    movedSinceStart = false;
}

int ScaleFollower::Key::majorTonic() const noexcept
{
    return tonic < 0 ? -1 : (minor ? (tonic + relativeMajorAboveMinor) % numRoots : tonic);
}

ScaleFollower::Key ScaleFollower::relativeMinorOf (int majorTonic) noexcept
{
    return { (majorTonic + numRoots - relativeMajorAboveMinor) % numRoots, true };
}

std::uint16_t ScaleFollower::maskOf (int index) const noexcept
{
    return index >= 0 && index < scaleMap.size() ? scaleMap.getScale (index).mask : (std::uint16_t) 0;
}

ScaleFollower::Key ScaleFollower::keyOf (int index) const noexcept
{
    if (index < 0 || index >= scaleMap.size())
        return {};

    const auto& of = scaleMap.getScale (index);

    switch (of.scaleClass)
    {
        case ScaleUtils::Diatonic:       return { of.root, false };
        case ScaleUtils::HarmonicMinor:  return { of.root, true };
        case ScaleUtils::Acoustic:       return { (of.root + melodicMinorAboveAcoustic) % numRoots, true };
        default:                         return {};
    }
}

void ScaleFollower::setHome (Key key) noexcept
{
    homeKey = key;
    homeForms.fill (-1);

    if (key.tonic < 0)
        homeForms[0] = startScale;
    else if (! key.minor)
        homeForms[0] = scaleMap.indexOf (key.tonic, ScaleUtils::Diatonic);
    else
        homeForms = { scaleMap.indexOf (key.majorTonic(), ScaleUtils::Diatonic),
                      scaleMap.indexOf (key.tonic, ScaleUtils::HarmonicMinor),
                      scaleMap.indexOf ((key.tonic + numRoots - melodicMinorAboveAcoustic) % numRoots, ScaleUtils::Acoustic) };
}

bool ScaleFollower::isHomeForm (int index) const noexcept
{
    for (const auto form : homeForms)
        if (form >= 0 && form == index)
            return true;

    return false;
}

int ScaleFollower::homeFormHolding (std::uint16_t played) const noexcept
{
    for (const auto form : homeForms)
        if (form >= 0 && (played & ~maskOf (form)) == 0)
            return form;

    return -1;
}

int ScaleFollower::getHome() const noexcept
{
    return isHomeForm (scale) ? scale : homeForms[0];
}

void ScaleFollower::centreHeard() noexcept
{
    auto mean = 0.0, squares = 0.0;

    for (const auto beatsOfPitchClass : longHeard)
        mean += beatsOfPitchClass / numRoots;

    for (size_t k = 0; k < longHeard.size(); ++k)
    {
        heardAboveMean[k] = longHeard[k] - mean;
        squares += heardAboveMean[k] * heardAboveMean[k];
    }

    heardSpread = std::sqrt (squares);
}

double ScaleFollower::fitOf (Key key) const noexcept
{
    if (key.tonic < 0 || heardSpread <= 0.0)
        return noFit;

    // The correlation of what was heard with the key's profile, rotated to its tonic
    // (what was heard is centred already, so the profile need not be).
    const auto& shape = key.minor ? minorShape : majorShape;
    auto together = 0.0;

    for (size_t k = 0; k < heardAboveMean.size(); ++k)
        together += heardAboveMean[k] * shape.weights[(k + numRoots - (size_t) key.tonic) % numRoots];

    return together / (heardSpread * shape.spread);
}

double ScaleFollower::outsideFamilyOf (int tonic) const noexcept
{
    // A major key's family is its diatonic collection and, half, its relative minor's
    // leading tone, which the minor raises as often as not and a passing note borrows.
    const auto diatonic = CatalogueSets::maskOf (tonic, ScaleUtils::Diatonic);
    const auto leadingTone = (size_t) ((tonic + leadingToneOfRelativeMinor) % numRoots);
    auto inside = leadingToneShare * longHeard[leadingTone], total = 0.0;

    for (size_t k = 0; k < longHeard.size(); ++k)
    {
        total += longHeard[k];
        inside += ((diatonic >> k) & 1u) != 0 ? longHeard[k] : 0.0;
    }

    return total > 0.0 ? 1.0 - inside / total : 1.0;
}

double ScaleFollower::recentShareOutside (std::uint16_t mask) const noexcept
{
    auto outside = 0.0, total = 0.0;

    for (size_t k = 0; k < recentHeard.size(); ++k)
    {
        total += recentHeard[k];
        outside += ((mask >> k) & 1u) != 0 ? 0.0 : recentHeard[k];
    }

    return total > 0.0 ? outside / total : 0.0;
}

void ScaleFollower::listenForHome (std::uint16_t soundedInBlock, double beats, double memoryLength) noexcept
{
    const auto keep = std::exp (-beats / homeBeats);
    const auto keepRecent = std::exp (-beats / (awayMemories * memoryLength));

    // For home, a block's time is shared among the pitch classes that sounded in it:
    // a pedal under a tune counts as half the music, not as much as all of the tune.
    const auto soundedCount = PitchClassSet::countOf (soundedInBlock);
    const auto homeShare = soundedCount > 0 ? beats / (double) soundedCount : 0.0;

    for (size_t k = 0; k < longHeard.size(); ++k)
    {
        const auto sounded = ((soundedInBlock >> k) & 1u) != 0;
        longHeard[k] = longHeard[k] * keep + (sounded ? homeShare : 0.0);
        recentHeard[k] = recentHeard[k] * keepRecent + (sounded ? beats : 0.0);
    }

    // Evidence is time with music in it, however many voices fill it.
    if (soundedInBlock == 0)
        return;

    centreHeard();

    beatsHeard += beats;
    const auto settled = homeSettled (memoryLength);

    // First the family, the diatonic collection that leaves out the least of what was
    // heard, and of equally good ones the one whose major or minor profile matches it
    // best. Once home has settled, only a family that leaves out clearly less may
    // take over, and the profile only chooses among those.
    auto majorTonic = homeKey.majorTonic();
    const auto holdsGround = settled && majorTonic >= 0;
    const auto mustLeaveOutLessThan = holdsGround ? leadToLeaveHome (majorTonic) : 2.0;
    auto bestScore = 2.0;

    for (int tonic = 0; tonic < numRoots; ++tonic)
    {
        const auto outside = outsideFamilyOf (tonic);

        if (holdsGround && (tonic == majorTonic || outside >= mustLeaveOutLessThan))
            continue;

        if (const auto score = outside - profileWeight * familyFitOf (tonic); score < bestScore)
        {
            majorTonic = tonic;
            bestScore = score;
        }
    }

    if (majorTonic < 0)
        return;

    // Then major or its relative minor, whichever profile matches what was heard
    // better, by a clear lead over the present one.
    const Key majorKey { majorTonic, false };
    const auto minorKey = relativeMinorOf (majorTonic);
    const auto majorFit = fitOf (majorKey), minorFit = fitOf (minorKey);
    const auto sameFamily = homeKey.majorTonic() == majorTonic;
    const auto lead = sameFamily && settled ? homeLead : 0.0;
    auto best = homeKey;

    if (! sameFamily)
        best = majorFit >= minorFit ? majorKey : minorKey;
    else if (homeKey.minor && majorFit > minorFit + lead)
        best = majorKey;
    else if (! homeKey.minor && minorFit > majorFit + lead)
        best = minorKey;

    if (best.tonic != homeKey.tonic || best.minor != homeKey.minor)
        setHome (best);
}

double ScaleFollower::leadToLeaveHome (int homeMajorTonic) const noexcept
{
    // Leaving out less in proportion alone, a rival wins on a handful of notes while
    // home leaves out little (a passage in the dominant that avoids home's fourth);
    // leaving out less of all that was heard alone, it wins in chromatic music that
    // neither key holds well. It takes both.
    const auto homeOutside = outsideFamilyOf (homeMajorTonic);
    const auto ramp = std::min (1.0, beatsHeard / homeRampBeats);
    const auto ratio = homeLeadRatioAtStart + (homeLeadRatio - homeLeadRatioAtStart) * ramp;
    return std::min (ratio * homeOutside, homeOutside - homeLeadShare * ramp);
}

double ScaleFollower::familyFitOf (int majorTonic) const noexcept
{
    return std::max (fitOf ({ majorTonic, false }), fitOf (relativeMinorOf (majorTonic)));
}

bool ScaleFollower::soundsMoreLikeHome() const noexcept
{
    const auto scaleKey = keyOf (scale);

    if (scaleKey.tonic < 0 || homeKey.tonic < 0)
        return true;

    return familyFitOf (homeKey.majorTonic()) > familyFitOf (scaleKey.majorTonic());
}

int ScaleFollower::follow (const ListeningMemory& heard, std::uint16_t soundedInBlock, double beats) noexcept
{
    if (scale < 0 || scale >= scaleMap.size())
        return scale;

    listenForHome (soundedInBlock, beats, heard.getLength());
    beatsSinceMove += beats;

    // Nothing moves in silence: what fades there is no news.
    if (soundedInBlock == 0)
        return scale;

    const auto scaleMask = maskOf (scale);
    const auto naturalMask = maskOf (homeForms[0]);
    cancelled = (std::uint16_t) (cancelled & ~soundedInBlock);

    if ((soundedInBlock & ~scaleMask & naturalMask) != 0)
        cancelled = (std::uint16_t) (cancelled | (scaleMask & ~naturalMask & ~soundedInBlock));

    // In minor the sixth and the seventh each come natural or raised: the form that
    // sounds last is the one that counts.
    if (homeKey.tonic >= 0 && homeKey.minor)
    {
        for (const auto natural : { minorSixth, minorSeventh })
        {
            const auto lower = (std::uint16_t) (1u << ((homeKey.tonic + natural) % numRoots));
            const auto raised = (std::uint16_t) (1u << ((homeKey.tonic + natural + 1) % numRoots));

            if ((soundedInBlock & (lower | raised)) == lower)
                cancelled = (std::uint16_t) (cancelled | raised);
            else if ((soundedInBlock & (lower | raised)) == raised)
                cancelled = (std::uint16_t) (cancelled | lower);
        }
    }

    const auto played = (std::uint16_t) (heard.getPlayed() & ~cancelled);
    counted = played;

    // A scale just taken stays a little, whatever passes by.
    if (beatsSinceMove < settleShare * heard.getLength())
        return scale;

    const auto trusted = startTrusted (heard.getLength());
    const auto lacking = (std::uint16_t) (played & ~scaleMask);

    // Among the forms of home the notes that sound decide at once: the G natural after
    // a G sharp in A minor is the natural minor's, not a note to be moved.
    if (const auto soundingOutside = (std::uint16_t) (soundedInBlock & ~scaleMask); isHomeForm (scale) && soundingOutside != 0)
        if (const auto form = homeFormHolding ((std::uint16_t) (played | soundedInBlock)); form >= 0 && form != scale)
            return moveTo (form);

    if (isHomeForm (scale) && lacking == 0)
        return scale;

    // Home takes over a scale that still holds what is played once it has heard
    // enough and the music sounds more like home's key than the scale's: a chromatic
    // passing note can tip the collection a short opening seems to use, but not the
    // weight of its tonic, third and fifth.
    // Until a few pitch classes have sounded, home is anyone's guess: a note the scale
    // lacks takes it to the nearest scale that holds what was played instead.
    const auto homeIsAGuess = ! trusted && pitchClassesHeard() < pitchClassesForAKey;

    if (const auto form = homeFormHolding (played); form >= 0 && form != scale && ! homeIsAGuess)
        if (lacking != 0 || (beatsHeard >= homeEvidenceMemories * heard.getLength()
                             && (beatsHeard >= startTrustMemories * heard.getLength() || soundsMoreLikeHome())))
            return moveTo (form);

    if (lacking == 0)
        return scale;

    // Away needs more than a passing sound, once the start is trusted: every pitch
    // class outside has sounded for awayShare of the memory.
    const auto weights = heard.getWeights();

    if (trusted)
    {
        for (size_t k = 0; k < weights.size(); ++k)
            if (((lacking >> k) & 1u) != 0 && weights[k] <= awayShare)
                return scale;

        if (recentShareOutside (scaleMask) < awayOutsideShare)
            return scale;
    }

    const auto to = scaleMap.destinationFor (homeIsAGuess ? scale : homeForms[0], played, weights);

    if (to >= 0 && to != scale && (played & ~maskOf (to)) == 0)
        return moveTo (to);

    return scale;
}

int ScaleFollower::pitchClassesHeard() const noexcept
{
    auto count = 0;

    for (const auto beatsOfPitchClass : longHeard)
        count += beatsOfPitchClass > 0.0 ? 1 : 0;

    return count;
}

bool ScaleFollower::homeSettled (double memoryLength) const noexcept
{
    return beatsHeard >= homeSettleMemories * memoryLength;
}

bool ScaleFollower::startTrusted (double memoryLength) const noexcept
{
    return movedSinceStart || beatsHeard >= startTrustMemories * memoryLength;
}

int ScaleFollower::moveTo (int to) noexcept
{
    beatsSinceMove = 0.0;
    movedSinceStart = true;
    return scale = to;
}
