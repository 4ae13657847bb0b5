#pragma once

#include <cstddef>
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
// - Nesting multiplies: what the nested armatures of one armature build in all (each nested
//   armature, its bones and its displays) is bounded by kMaxNestedBuild. A nested armature that
//   would pass it is not made; one line names the outermost armature.
// - A layout load multiplies it again: while a LoadBudget is open, every armature made (the
//   outermost ones a reader charges with chargeLoadArmature, and all they nest) counts against
//   one kMaxNestedBuild for the whole load. Past it, a reader makes no armature; one line per
//   load names the first node refused.
class DisplayFactory
{
public:
    static constexpr int kMaxArmatureNesting = 16;
    static constexpr size_t kMaxNestedBuild = 16384;

    // Open while an armature builds its bones: nested armatures made meanwhile count against the
    // bound of the outermost armature being built.
    class BuildScope
    {
    public:
        explicit BuildScope(std::string_view armatureName);
        ~BuildScope();
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;
    };

    // Open while a layout file loads; the loads of the files it nests share its budget.
    class LoadBudget
    {
    public:
        LoadBudget();
        ~LoadBudget();
        LoadBudget(const LoadBudget&) = delete;
        LoadBudget& operator=(const LoadBudget&) = delete;
    };

    // Charges the armature `armatureName` (itself, its bones and their displays) to the open
    // load before a reader makes it for the layout node `nodeName`; false when the load's budget
    // cannot take it. Always true outside a load.
    static bool chargeLoadArmature(std::string_view armatureName, std::string_view nodeName);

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
