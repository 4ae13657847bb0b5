/*
 * Evens out skews, turns summed durations into frame indices, closes a bone's frame list and reads
 * numbers and sheet names from text. Decoders add a bone's frames first, then unwrap the skews,
 * then append the closing frame, which relies on the bone's final duration. Values outside the int
 * range end at its limits, since converting them directly would be undefined.
 */
#include "engine/studio/DataReaderRules.h"

#include "engine/studio/ArmatureData.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace axstudio
{
namespace
{

constexpr double kDataReaderRulesPi = 3.141592653589793;
constexpr double kDataReaderRulesTwoPi = 6.283185307179586;

// Returns the previous skew, shifted by at most one turn. For previous 3 and current -3 the
// difference is -6, so previous becomes about -3.28 and the step shrinks to about 0.28.
float unwrapDataReaderSkew(float previous, float current)
{
    const double difference = static_cast<double>(current) - static_cast<double>(previous);
    if (difference < -kDataReaderRulesPi)
        return static_cast<float>(static_cast<double>(previous) - kDataReaderRulesTwoPi);
    if (difference > kDataReaderRulesPi)
        return static_cast<float>(static_cast<double>(previous) + kDataReaderRulesTwoPi);
    return previous;
}

} // namespace

void unwrapFrameSkews(MovementBoneData& movementBone)
{
    ax::Vector<FrameData*>& frames = movementBone.keyFrames;
    // Going backwards, each frame is compared with a successor that is already adjusted, so a
    // shift carries on to the frames before it.
    for (size_t i = frames.size(); i-- > 1;)
    {
        FrameData* current = frames.at(i);
        FrameData* previous = frames.at(i - 1);
        previous->skewX = unwrapDataReaderSkew(previous->skewX, current->skewX);
        previous->skewY = unwrapDataReaderSkew(previous->skewY, current->skewY);
    }
}

int32_t frameIndexAt(float duration)
{
    // Durations summed from a damaged file may pass the int range: they hold at its end.
    if (duration >= 2147483648.0f)
        return INT32_MAX;
    if (duration > -2147483648.0f)
        return static_cast<int32_t>(duration);
    return INT32_MIN;
}

int32_t textToInt(const char* text)
{
    if (text == nullptr)
        return 0;
    // strtoll holds at its own range's ends, which lie past the int range.
    const long long value = std::strtoll(text, nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

void appendClosingFrame(MovementBoneData& movementBone)
{
    if (movementBone.keyFrames.empty())
        return;
    auto* last = new FrameData();
    last->copy(movementBone.keyFrames.back());
    last->frameIndex = frameIndexAt(movementBone.duration);
    movementBone.addFrameData(last);
    // Drops the reference from new; the bone's list keeps its own.
    last->release();
}

std::string cutSheetExtension(std::string_view entry)
{
    const size_t dot = entry.find_last_of('.');
    return std::string(dot == std::string_view::npos ? entry : entry.substr(0, dot));
}

} // namespace axstudio
