#pragma once

#include <span>

namespace ax
{
class Object;
} // namespace ax

namespace axstudio
{

// One reader the layout loader finds by name: the name and the reader's singleton getter.
struct StudioReaderCreator
{
    const char* name;
    ax::Object* (*createFunction)();
};

// Registers the engine's creators with the object factory: the static records of the
// studio's components, readers and widgets, in one list (a static library would drop
// records kept in their own files). The factory runs it once per process.
void registerStudioCreators();

// The node readers of the layout loader in its registration order, then the widget reader of
// the older layouts: the one list that the factory's start and the loader's constructor both
// register.
std::span<const StudioReaderCreator> studioReaderCreators();
void registerStudioReaders();

} // namespace axstudio
