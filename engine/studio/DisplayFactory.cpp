/*
 * Turns the display data in a bone's slot into a node and moves that node with the bone.
 * addDisplay copies the data into the slot and calls createDisplay, which picks the maker for the
 * kind; updateDisplay later applies the bone's transform and moves the collider. Nested armatures
 * are checked against the chain of parent bones and then charged to a shared counter. BuildScope
 * and LoadBudget decide when that counter starts again, so they must stay open around the work
 * they measure.
 */
#include "engine/studio/DisplayFactory.h"

#include "engine/2d/ParticleSystemQuad.h"
#include "engine/base/Log.h"
#include "engine/studio/Armature.h"
#include "engine/studio/ArmatureData.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/Bone.h"
#include "engine/studio/ColliderDetector.h"
#include "engine/studio/DecorativeDisplay.h"
#include "engine/studio/DisplayManager.h"
#include "engine/studio/Skin.h"
#include "engine/studio/TransformHelp.h"

#include <algorithm>
#include <string>

namespace axstudio
{
namespace
{

// The build of the outermost armature under way (main thread only): how deep builds nest, what
// its nested armatures have built, and whether the refusal line was written.
int s_displayBuildDepth = 0;
size_t s_displayBuildUsed = 0;
bool s_displayBuildRefused = false;
std::string s_displayBuildRoot;
// The layout load under way: how deep loads nest and whether its refusal line was written. Its
// armatures share s_displayBuildUsed.
int s_displayLoadDepth = 0;
bool s_displayLoadRefused = false;

// A nested armature, its bones and their displays.
size_t displayFactoryNestedCost(std::string_view name)
{
    const ArmatureData* data = ArmatureDataManager::getInstance()->getArmatureData(name);
    // An armature with 3 bones of 2 displays each costs 1 + 3 * (1 + 2) = 10. A name without data
    // still costs 1.
    size_t cost = 1;
    if (data)
    {
        for (const auto& entry : data->bones)
            cost += 1 + entry.second->displays.size();
    }
    return cost;
}

} // namespace

DisplayFactory::BuildScope::BuildScope(std::string_view armatureName)
{
    // Nested scopes raise the depth and leave the rest alone, so the counter, the flag and the
    // name in the log line stay those of the outermost armature.
    if (s_displayBuildDepth++ > 0)
        return;
    // Inside a layout load the counter keeps running from one outermost armature to the next;
    // clearing it here would give each its own full allowance.
    if (s_displayLoadDepth == 0)
        s_displayBuildUsed = 0;
    s_displayBuildRefused = false;
    s_displayBuildRoot = armatureName;
}

DisplayFactory::BuildScope::~BuildScope()
{
    --s_displayBuildDepth;
}

DisplayFactory::LoadBudget::LoadBudget()
{
    if (s_displayLoadDepth++ > 0)
        return;
    // Starts the load from zero, whatever an earlier build outside a load left in the counter.
    s_displayBuildUsed = 0;
    s_displayLoadRefused = false;
}

DisplayFactory::LoadBudget::~LoadBudget()
{
    if (--s_displayLoadDepth == 0)
        s_displayBuildUsed = 0;
}

bool DisplayFactory::chargeLoadArmature(std::string_view armatureName, std::string_view nodeName)
{
    if (s_displayLoadDepth == 0)
        return true;
    const size_t cost = displayFactoryNestedCost(armatureName);
    // Compares with what is left rather than adding first, so the sum cannot overflow; std::min
    // keeps the subtraction from wrapping below zero. With 16000 used, a cost of 384 fits exactly
    // and 385 is refused.
    if (cost <= kMaxNestedBuild - std::min(s_displayBuildUsed, kMaxNestedBuild))
    {
        s_displayBuildUsed += cost;
        return true;
    }
    if (!s_displayLoadRefused)
        AXLOGW("{}DisplayFactory: armature \"{}\" of layout node \"{}\" is not made: the armatures of "
               "this layout load would build more than {} armatures, bones and displays; no further "
               "ones are made\n",
               armatureName, nodeName, kMaxNestedBuild);
    s_displayLoadRefused = true;
    return false;
}

void DisplayFactory::addDisplay(Bone* bone, DecorativeDisplay* decoDisplay, DisplayData* displayData)
{
    if (!decoDisplay || !displayData)
        return;
    DisplayData* copy = nullptr;
    // The copy must be of the class that belongs to the kind, since createSpriteDisplay casts the
    // slot's data to SpriteDisplayData by its displayType alone.
    switch (displayData->displayType)
    {
    case DisplayKind::Sprite:
        copy = SpriteDisplayData::create();
        break;
    case DisplayKind::Armature:
        copy = ArmatureDisplayData::create();
        break;
    case DisplayKind::Particle:
        copy = ParticleDisplayData::create();
        break;
    default:
        copy = DisplayData::create();
        break;
    }
    copy->copy(displayData);
    // The data goes into the slot first, because createDisplay reads the kind and the name from
    // there.
    decoDisplay->setDisplayData(copy);
    createDisplay(bone, decoDisplay);
}

void DisplayFactory::createDisplay(Bone* bone, DecorativeDisplay* decoDisplay)
{
    if (!decoDisplay || !decoDisplay->getDisplayData())
        return;
    switch (decoDisplay->getDisplayData()->displayType)
    {
    case DisplayKind::Sprite:
        createSpriteDisplay(bone, decoDisplay);
        break;
    case DisplayKind::Armature:
        createArmatureDisplay(bone, decoDisplay);
        break;
    case DisplayKind::Particle:
        createParticleDisplay(bone, decoDisplay);
        break;
    default:
        break;
    }
}

void DisplayFactory::createSpriteDisplay(Bone* bone, DecorativeDisplay* decoDisplay)
{
    auto* displayData = static_cast<SpriteDisplayData*>(decoDisplay->getDisplayData());
    const std::string textureName = DisplayData::changeDisplayToTexture(displayData->displayName);
    // An empty texture name gives a plain skin with no sprite frame.
    Skin* skin = textureName.empty() ? Skin::create() : Skin::createWithSpriteFrameName(textureName + ".png");
    decoDisplay->setDisplay(skin);
    if (!skin)
        return;
    skin->setBone(bone);
    initSpriteDisplay(bone, decoDisplay, displayData->displayName, skin);
    Armature* armature = bone ? bone->getArmature() : nullptr;
    if (!armature)
        return;
    const ArmatureData* armatureData = armature->getArmatureData();
    // From combinedDataVersion on, the skin is placed by the display's own transform; older data,
    // or an armature without data, uses the bone's. A bone without an armature leaves before this
    // choice, with no skin data set here.
    if (armatureData && armatureData->version >= combinedDataVersion)
        skin->setSkinData(displayData->imageTransform);
    else
        skin->setSkinData(*bone->getBoneData());
}

void DisplayFactory::initSpriteDisplay(Bone* bone, DecorativeDisplay* decoDisplay,
                                       std::string_view displayName, Skin* skin)
{
    if (!skin)
        return;
    const std::string textureName = DisplayData::changeDisplayToTexture(displayName);
    const TextureData* textureData = ArmatureDataManager::getInstance()->getTextureData(textureName);
    // Without texture data the skin keeps its anchor point and the slot gets no detector.
    if (!textureData)
        return;
    skin->setAnchorPoint(ax::Vec2(textureData->pivotX, textureData->pivotY));
    if (!textureData->contours.empty() && decoDisplay)
    {
        ColliderDetector* detector = ColliderDetector::create(bone);
        detector->addContourDataList(textureData->contours);
        decoDisplay->setColliderDetector(detector);
    }
}

void DisplayFactory::createArmatureDisplay(Bone* bone, DecorativeDisplay* decoDisplay)
{
    const std::string& name = decoDisplay->getDisplayData()->displayName;
    int depth = 0;
    // Climbs from the bone's armature to the armature holding its parent bone, and so on up. The
    // bone's own armature is depth 0, so a chain of 16 armatures passes (depths 0 to 15) and one
    // of 17 is refused at depth 16.
    for (const Bone* holder = bone; holder; ++depth)
    {
        const Armature* armature = holder->getArmature();
        if (!armature)
            break;
        if (armature->getName() == name || depth >= kMaxArmatureNesting)
        {
            AXLOGW("{}DisplayFactory::createDisplay: armature \"{}\" is not made inside bone \"{}\": it "
                   "would nest "
                   "in itself or deeper than {} armatures\n",
                   name, bone->getName(), kMaxArmatureNesting);
            // A refused armature leaves the slot with its data but no node; updateDisplay returns
            // early when there is no node to render.
            decoDisplay->setDisplay(nullptr);
            return;
        }
        holder = armature->getParentBone();
    }
    if (s_displayBuildDepth > 0)
    {
        const size_t cost = displayFactoryNestedCost(name);
        // The subtraction cannot wrap: the counter grows only after a check that the cost fits, so
        // it stays at or below kMaxNestedBuild.
        if (cost > kMaxNestedBuild - s_displayBuildUsed)
        {
            if (!s_displayBuildRefused)
                AXLOGW("{}DisplayFactory::createDisplay: armature \"{}\" is not made inside bone \"{}\": "
                       "the nested armatures of armature \"{}\" would build more than {} armatures, "
                       "bones and displays; no further ones are made\n",
                       name, bone ? bone->getName() : std::string(), s_displayBuildRoot, kMaxNestedBuild);
            s_displayBuildRefused = true;
            decoDisplay->setDisplay(nullptr);
            return;
        }
        // Charged before the armature is made, so the armatures that its own bones nest find it
        // already counted.
        s_displayBuildUsed += cost;
    }
    decoDisplay->setDisplay(Armature::create(name, bone));
}

void DisplayFactory::createParticleDisplay(Bone* bone, DecorativeDisplay* decoDisplay)
{
    ax::ParticleSystemQuad* system =
        ax::ParticleSystemQuad::create(decoDisplay->getDisplayData()->displayName);
    if (system)
    {
        // The system is detached and given the armature as its parent through setParent, not added
        // to it as a child. updateDisplay then steps it by calling update itself.
        system->removeFromParent();
        system->cleanup();
        if (Armature* armature = bone ? bone->getArmature() : nullptr)
            system->setParent(armature);
    }
    decoDisplay->setDisplay(system);
}

void DisplayFactory::updateDisplay(Bone* bone, float dt, bool dirty)
{
    ax::Node* display = bone->getDisplayRenderNode();
    if (!display)
        return;
    switch (bone->getDisplayRenderNodeType())
    {
    case DisplayKind::Sprite:
        // A skin moves only when the bone changed; nested armatures and particle systems below are
        // stepped by dt on every call, dirty or not.
        if (dirty)
        {
            if (auto* skin = dynamic_cast<Skin*>(display))
                skin->updateArmatureTransform();
        }
        break;
    case DisplayKind::Armature:
        if (auto* armature = dynamic_cast<Armature*>(display))
        {
            armature->sortAllChildren();
            armature->update(dt);
        }
        break;
    case DisplayKind::Particle:
    {
        // The bone's matrix is split into parts, of which position and scale are passed to the
        // particle system.
        BaseData node;
        TransformHelp::matrixToNode(bone->getNodeToArmatureTransform(), node);
        display->setPosition(ax::Vec2(node.x, node.y));
        display->setScaleX(node.scaleX);
        display->setScaleY(node.scaleY);
        display->update(dt);
        break;
    }
    default:
        display->setAdditionalTransform(bone->getNodeToArmatureTransform());
        break;
    }

    // The collider follows the display's transform, so it is left alone while nothing moved.
    if (!dirty)
        return;
    DecorativeDisplay* current = bone->getDisplayManager()->getCurrentDisplay();
    ColliderDetector* detector = current ? current->getColliderDetector() : nullptr;
    Armature* armature = bone->getArmature();
    if (!detector || !armature)
        return;
    // Moves the matrix's origin to the display's anchor point, then carries it into the space of
    // the armature's parent. With scale 2, translation (10, 20) and anchor (5, 5), the new
    // translation is (2 * 5 + 10, 2 * 5 + 20) = (20, 30). Both x and y are worked out before
    // either is written back.
    ax::Mat4 t = display->getNodeToParentTransform();
    const ax::Vec2 anchor = display->getAnchorPointInPoints();
    const float x = t.m[0] * anchor.x + t.m[4] * anchor.y + t.m[12];
    const float y = t.m[1] * anchor.x + t.m[5] * anchor.y + t.m[13];
    t.m[12] = x;
    t.m[13] = y;
    ax::Mat4 toArmatureParent;
    ax::Mat4::multiply(armature->getNodeToParentTransform(), t, &toArmatureParent);
    detector->updateTransform(toArmatureParent);
}

} // namespace axstudio
