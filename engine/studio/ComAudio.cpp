/*
 * Stores the sound file and loop flag of an audio component, read from a scene entry or set by the
 * preload methods. Nothing here plays or loads a sound.
 */
#include "engine/studio/ComAudio.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Utils.h"
#include "engine/studio/ComponentEntry.h"
#include "engine/studio/ComponentSource.h"
#include "engine/studio/DictionaryHelper.h"

#include <rapidjson/document.h>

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

bool ComAudio::serialize(void* data)
{
    const auto* source = static_cast<const ComponentSource*>(data);
    const auto entry = ComponentEntry::read(source, 4);
    if (!entry || !entry->path || entry->resourceType != 0)
        return false;
    bool loop = false;
    if (entry->binary)
    {
        // The binary form holds the flag as text: a missing text leaves loop false, a nonzero
        // integer makes it true.
        const auto text = ComponentEntry::binaryText(*source, 5);
        loop = text && ax::utils::parseInteger(text->c_str()) != 0;
    }
    else
    {
        loop = DictionaryHelper::getInstance()->getIntValue(*source->jsonValue, "loop", 0) != 0;
    }
    // Comes after the checks, so a refused entry leaves the name unchanged.
    setName(entry->componentName());
    // The binary form answers true once its entry was read, whatever follows.
    if (entry->path->empty())
        return entry->binary;
    const std::string fullPath = ax::FileUtils::getInstance()->fullPathForFilename(*entry->path);
    bool set = false;
    if (entry->className == "AXBackgroundAudio")
    {
        _file = fullPath;
        _loop = loop;
        set = true;
    }
    else if (entry->className == kComponentName)
    {
        // This class drops the entry's loop flag; only "AXBackgroundAudio" keeps it.
        _file = fullPath;
        _loop = false;
        set = true;
    }
    // With an unknown class and a nonempty path, a binary entry gives true and a JSON entry false,
    // while _file and _loop stay unchanged in both.
    return entry->binary || set;
}

void ComAudio::start()
{
    _startedSoundId = 0;
}

void ComAudio::stop() {}

void ComAudio::preloadBackgroundMusic(std::string_view path)
{
    // Only records the path; it also clears a loop flag that serialize had set.
    _file = path;
    _loop = false;
}

void ComAudio::preloadEffect(std::string_view path)
{
    _file = path;
    _loop = false;
}

} // namespace axstudio
