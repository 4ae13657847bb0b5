#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ax
{

class Object;

// The process-wide registry from class name to creator: the studio loader finds every node's
// reader here by name, the older readers their widgets and components.
//
// - Names are exact, case-sensitive bytes; the first registration of a name wins and a later
//   one changes nothing.
// - `createByName` hands on whatever the creator returns: widgets and components come
//   autoreleased, readers are their never-released singletons. No allocation per lookup.
// - The engine's own classes enter each new registry, on its first `getInstance`; what others
//   registered ends with `destroyInstance` (the Director's teardown).
// - Main thread only.
class ObjectFactory
{
public:
    using Instance = Object* (*)();
    using InstanceFunc = std::function<Object*()>;

    struct CreatorInfo
    {
        // Registers nothing: its owner fills it and calls `registerCreator`.
        CreatorInfo() = default;
        // Fills the record and registers a copy of it at once.
        CreatorInfo(std::string_view className, Instance createFunction);

        std::string className;
        Instance createFunction = nullptr;
        // Used only when `createFunction` is null.
        InstanceFunc createCallback;
    };

    static ObjectFactory* getInstance();
    static void destroyInstance();

    virtual ~ObjectFactory();

    void registerCreator(const CreatorInfo& info);
    // Null for a name that is not registered or a record without a creator.
    Object* createByName(std::string_view className) const;

private:
    ObjectFactory();

    struct Registry;
    std::unique_ptr<Registry> _registry;
};

} // namespace ax
