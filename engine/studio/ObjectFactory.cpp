#include "engine/studio/ObjectFactory.h"

#include "engine/base/Director.h"
#include "engine/base/HashLookup.h"
#include "engine/studio/StudioRegistrations.h"

#include <tsl/robin_map.h>

namespace ax
{

namespace
{

ObjectFactory* objectFactoryInstance = nullptr;

} // namespace

struct ObjectFactory::Registry
{
    tsl::robin_map<std::string, CreatorInfo, hlookup::string_hash, hlookup::equal_to> creators{0};
};

ObjectFactory::CreatorInfo::CreatorInfo(std::string_view name, Instance function)
    : className(name), createFunction(function)
{
    ObjectFactory::getInstance()->registerCreator(*this);
}

ObjectFactory* ObjectFactory::getInstance()
{
    if (objectFactoryInstance == nullptr)
    {
        objectFactoryInstance = new ObjectFactory();
        // The engine's base library cannot call this one: the Director reaches the
        // registry's teardown through its hook.
        Director::getInstance()->addShutdownHook("ObjectFactory", &ObjectFactory::destroyInstance);
        // Every registry starts with the engine's classes: a Director made after another's
        // teardown loads layouts as the first did.
        axstudio::registerStudioCreators();
    }
    return objectFactoryInstance;
}

void ObjectFactory::destroyInstance()
{
    delete objectFactoryInstance;
    objectFactoryInstance = nullptr;
}

ObjectFactory::ObjectFactory() : _registry(std::make_unique<Registry>())
{
    _registry->creators.max_load_factor(0.5f);
}

ObjectFactory::~ObjectFactory() = default;

void ObjectFactory::registerCreator(const CreatorInfo& info)
{
    _registry->creators.try_emplace(info.className, info);
}

Object* ObjectFactory::createByName(std::string_view className) const
{
    const auto found = _registry->creators.find(className);
    if (found == _registry->creators.end())
        return nullptr;
    const CreatorInfo& info = found->second;
    if (info.createFunction != nullptr)
        return info.createFunction();
    if (info.createCallback)
        return info.createCallback();
    return nullptr;
}

} // namespace ax
