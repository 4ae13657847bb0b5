#include "engine/studio/ComAudio.h"

#include "engine/base/Log.h"

namespace axstudio
{

ComAudio* ComAudio::create()
{
    auto* component = new ComAudio();
    if (component->init())
    {
        component->autorelease();
        return component;
    }
    delete component;
    return nullptr;
}

ax::Object* ComAudio::createInstance()
{
    return create();
}

ComAudio::ComAudio()
{
    _name = kComponentName;
}

bool ComAudio::serialize(void*)
{
    AXLOGW("{}ComAudio::serialize is not run: the scene reader is not built\n");
    return false;
}

void ComAudio::start()
{
    _startedSoundId = 0;
}

void ComAudio::stop() {}

void ComAudio::preloadBackgroundMusic(std::string_view path)
{
    _file = path;
    _loop = false;
}

void ComAudio::preloadEffect(std::string_view path)
{
    _file = path;
    _loop = false;
}

} // namespace axstudio
