/*
 * Places a sprite in an armature through its bone and prepares its quad for drawing. setSkinData
 * turns bone data into a local matrix, and updateArmatureTransform multiplies that by the bone's
 * matrix and stores the product as the node's own transform. The vertex update, the world
 * transforms and the bounds of the drawn quad all build on that product, so it must be refreshed
 * after the bone moves. Drawing queues a command that refers to the skin's own quad.
 */
#include "engine/studio/Skin.h"

#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/Texture.h"
#include "engine/studio/Armature.h"
#include "engine/studio/Bone.h"

#include <cmath>
#include <utility>

namespace axstudio
{

namespace
{

// Radians to degrees in single precision.
constexpr float kSkinRadToDeg = 57.29578f;

// Shared by the three factories, which differ only in the init step they pass. A failed init
// deletes the skin and gives null; a successful one returns it autoreleased.
template <typename Init>
Skin* skinCreate(Init&& init)
{
    auto* skin = new Skin();
    if (std::forward<Init>(init)(skin))
    {
        skin->autorelease();
        return skin;
    }
    delete skin;
    return nullptr;
}

} // namespace

Skin* Skin::create()
{
    return skinCreate([](Skin* skin) { return skin->init(); });
}

Skin* Skin::create(std::string_view fileName)
{
    return skinCreate([fileName](Skin* skin) { return skin->initWithFile(fileName); });
}

Skin* Skin::createWithSpriteFrameName(std::string_view spriteFrameName)
{
    return skinCreate([spriteFrameName](Skin* skin)
                      { return skin->initWithSpriteFrameName(spriteFrameName); });
}

Skin::~Skin()
{
    // The node releases the program state; the command must not point at it afterwards.
    _quadCommand.getPipelineDescriptor().programState = nullptr;
}

bool Skin::initWithSpriteFrameName(std::string_view spriteFrameName)
{
    // Stored before the lookup, so the display name is set even when no frame is found.
    _displayName = std::string(spriteFrameName);
    ax::SpriteFrame* frame = ax::SpriteFrameCache::getInstance()->findFrame(spriteFrameName);
    if (!frame)
    {
        AXLOGW("{}Skin::initWithSpriteFrameName: no sprite frame named \"{}\"\n", spriteFrameName);
        return false;
    }
    return initWithSpriteFrame(frame);
}

bool Skin::initWithFile(std::string_view fileName)
{
    const bool done = ax::Sprite::initWithFile(fileName);
    _displayName = std::string(fileName);
    return done;
}

void Skin::setSkinData(const BaseData& data)
{
    _skinData.copy(&data);
    setScaleX(_skinData.scaleX);
    setScaleY(_skinData.scaleY);
    // Bone data holds radians and the node takes degrees, with the sign of the y skew reversed:
    // 0.5 in both becomes about 28.65 for x and -28.65 for y.
    setRotationSkewX(_skinData.skewX * kSkinRadToDeg);
    setRotationSkewY(-_skinData.skewY * kSkinRadToDeg);
    setPosition(ax::Vec2(_skinData.x, _skinData.y));
    // The setters above must come first, because this matrix is built from them. The next call
    // then replaces the node's transform with the armature version, so the local one is kept here.
    _skinTransform = getNodeToParentTransform();
    updateArmatureTransform();
}

void Skin::setBone(Bone* bone)
{
    _bone.reset(bone);
    // The armature link changes only when the bone has an armature. Passing null clears the bone
    // but keeps the last armature for the world transforms.
    if (Armature* armature = bone ? bone->getArmature() : nullptr)
        _armature.reset(armature);
}

void Skin::updateArmatureTransform()
{
    Bone* bone = _bone.get();
    if (!bone)
        return;
    // The skin's matrix acts first and the bone's second: a skin at x 10 on an unrotated, unscaled
    // bone at x 100 ends at x 110.
    ax::Mat4::multiply(bone->getNodeToArmatureTransform(), _skinTransform, &_transform);
    // Marked as up to date so that getNodeToParentTransform returns this product; otherwise it
    // would be rebuilt from position, scale and skew and lose the bone. The cached inverse belongs
    // to the old matrix and has to be recomputed.
    _transformDirty = false;
    _inverseDirty = true;
}

void Skin::updateTransform()
{
    if (!_visible)
    {
        // All four corners fall on one point, so a hidden skin covers no pixels but still fills
        // its place in the atlas.
        for (auto& vertex : _quad.vertices)
            vertex.position = ax::Vec3(0.0f, 0.0f, 0.0f);
    }
    else
    {
        const float* m = getNodeToParentTransform().m;
        const float z = _positionZ;
        // Whole numbers keep the seams between neighbouring skins closed.
        auto corner = [m, z](float x, float y) {
            // The matrix is column-major, so x uses elements 0, 4 and 12 and y uses 1, 5 and 13.
            // Rounding is upward for both signs: 10.2 becomes 11 and -3.7 becomes -3.
            return ax::Vec3(std::ceil(m[0] * x + m[4] * y + m[12]), std::ceil(m[1] * x + m[5] * y + m[13]),
                            z);
        };
        float x1 = _offsetPosition.x;
        float y1 = _offsetPosition.y;
        float x2 = x1 + _textureRect.size.width;
        float y2 = y1 + _textureRect.size.height;
        // Flipping swaps the corner positions and leaves the texture coordinates alone: with x
        // from 0 to 32, the left vertices move to 32 and the right ones to 0.
        if (_flippedX)
            std::swap(x1, x2);
        if (_flippedY)
            std::swap(y1, y2);
        _quad.vertices[1].position = corner(x1, y1); // bottom left
        _quad.vertices[3].position = corner(x2, y1); // bottom right
        _quad.vertices[0].position = corner(x1, y2); // top left
        _quad.vertices[2].position = corner(x2, y2); // top right
    }
    if (_textureAtlas)
        _textureAtlas->updateQuad(&_quad, _textureAtlas->getTotalQuads());
}

ax::Mat4 Skin::getNodeToWorldTransform() const
{
    const ax::Mat4& local = getNodeToParentTransform();
    Armature* armature = _armature.get();
    if (!armature)
        return local;
    ax::Mat4 result;
    // The skin is no scene child, so the armature takes the parent's place in the chain.
    ax::Mat4::multiply(armature->getNodeToWorldTransform(), local, &result);
    return result;
}

ax::Mat4 Skin::getNodeToWorldTransformAR() const
{
    ax::Mat4 local = getNodeToParentTransform();
    const ax::Vec2 anchor = _anchorPointInPoints;
    const float* m = local.m;
    // Moves the origin of the matrix to the anchor point. With no scale or rotation, a skin at
    // (100, 50) with its anchor at (16, 16) gets the translation (116, 66).
    const float x = m[0] * anchor.x + m[4] * anchor.y + m[12];
    const float y = m[1] * anchor.x + m[5] * anchor.y + m[13];
    local.m[12] = x;
    local.m[13] = y;
    Armature* armature = _armature.get();
    if (!armature)
        return local;
    ax::Mat4 result;
    ax::Mat4::multiply(armature->getNodeToWorldTransform(), local, &result);
    return result;
}

void Skin::draw(ax::Renderer* renderer, const ax::Mat4& /*transform*/, uint32_t flags)
{
    ax::Director* director = getDirector();
    // Without a renderer, a loaded texture or a program state there is nothing to submit, and the
    // skin is skipped for this frame.
    if (!renderer || !director || !_texture || !_texture->getBackendTexture() || !_programState)
        return;
    setMVPMatrixUniform();
    const ax::Mat4& modelView = director->getMatrix(ax::MatrixStackType::MATRIX_STACK_MODELVIEW);
    _quadCommand.getPipelineDescriptor().programState = _programState;
    _quadCommand.getPipelineDescriptor().blendDescriptor.blendEnabled = true;
    // The command is given the address of _quad, so the skin has to stay alive until the renderer
    // has processed it.
    _quadCommand.init(_globalZOrder, _texture->getBackendTexture(), _blendFunc, &_quad, 1, modelView, flags);
    renderer->addCommand(&_quadCommand);
}

} // namespace axstudio
