#pragma once

#include <string_view>

namespace axstudio
{

class Bone;
class DecorativeDisplay;
class DisplayData;
class Skin;

// Makes the drawable node of a bone's display slot (a skin, a nested armature or a particle
// system) and keeps it in step with the bone every frame.
//
// - Main thread only. The nodes made go to the slot, which holds them.
// - A nested armature whose name the bone's chain of armatures already shows is not made
//   again (it would nest without end); nor is one nested deeper than kMaxArmatureNesting.
class DisplayFactory
{
public:
    static constexpr int kMaxArmatureNesting = 16;

    static void addDisplay(Bone* bone, DecorativeDisplay* decoDisplay, DisplayData* displayData);
    static void createDisplay(Bone* bone, DecorativeDisplay* decoDisplay);
    static void updateDisplay(Bone* bone, float dt, bool dirty);

    static void createSpriteDisplay(Bone* bone, DecorativeDisplay* decoDisplay);
    static void initSpriteDisplay(Bone* bone, DecorativeDisplay* decoDisplay, std::string_view displayName,
                                  Skin* skin);
    static void createParticleDisplay(Bone* bone, DecorativeDisplay* decoDisplay);

private:
    static void createArmatureDisplay(Bone* bone, DecorativeDisplay* decoDisplay);
};

} // namespace axstudio
