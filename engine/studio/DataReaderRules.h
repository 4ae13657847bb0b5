#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Rules that the armature configuration decoders of every form share.
namespace axstudio
{

class MovementBoneData;

// Walking from the last frame down to the second, moves the previous frame's skews by a full
// turn where the step to this frame is more than half a turn, so tweens take the short way.
void unwrapFrameSkews(MovementBoneData& movementBone);

// A bone's running duration as a frame index, truncated (NaN gives the lowest index).
int32_t frameIndexAt(float duration);

// Appends a copy of the last frame at the bone's duration, so the last span has an end.
// Nothing for a bone without frames.
void appendClosingFrame(MovementBoneData& movementBone);

// The C library's atoi of a text, with a number past the int range held at the range's end
// (atoi leaves that undefined); 0 for a text that starts with no number.
int32_t textToInt(const char* text);

// A sprite-sheet entry of "config_file_path" without the text from its last '.'.
std::string cutSheetExtension(std::string_view entry);

} // namespace axstudio
