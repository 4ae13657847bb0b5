#include "engine/studio/Tween.h"

#include "engine/studio/Armature.h"
#include "engine/studio/ArmatureData.h"
#include "engine/studio/Bone.h"

namespace axstudio
{

Tween* Tween::create(Bone* bone)
{
    auto* tween = new Tween();
    if (tween->init(bone))
    {
        tween->autorelease();
        return tween;
    }
    delete tween;
    return nullptr;
}

Tween::~Tween()
{
    if (_from)
        _from->release();
    if (_between)
        _between->release();
}

bool Tween::init(Bone* bone)
{
    if (_from)
        _from->release();
    if (_between)
        _between->release();
    _from = new FrameData();
    _between = new FrameData();
    _bone = bone;
    _tweenData = bone ? bone->getTweenData() : nullptr;
    if (_tweenData)
        _tweenData->displayIndex = -1;
    _animation = bone && bone->getArmature() ? bone->getArmature()->getAnimation() : nullptr;
    return true;
}

} // namespace axstudio
