#include "engine/studio/ArmatureAnimation.h"

#include "engine/studio/ArmatureData.h"

namespace axstudio
{

ArmatureAnimation* ArmatureAnimation::create(Armature* armature)
{
    auto* animation = new ArmatureAnimation();
    if (animation->init(armature))
    {
        animation->autorelease();
        return animation;
    }
    delete animation;
    return nullptr;
}

ArmatureAnimation::~ArmatureAnimation()
{
    if (_animationData)
        _animationData->release();
}

bool ArmatureAnimation::init(Armature* armature)
{
    _armature = armature;
    return true;
}

void ArmatureAnimation::setAnimationData(AnimationData* data)
{
    if (data == _animationData)
        return;
    if (data)
        data->retain();
    if (_animationData)
        _animationData->release();
    _animationData = data;
}

} // namespace axstudio
