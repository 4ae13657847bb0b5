/*
 * Records a named vertex attribute in the layout's map, skipping one the program lacks.
 */
#include "engine/renderer/backend/VertexLayout.h"

#include "engine/base/Log.h"

namespace ax::backend
{

void VertexLayout::setAttribute(std::string_view name, int32_t location, VertexFormat format,
                                std::size_t offset, bool needToBeNormallized)
{
    if (location == -1)
    {
        AXLOGW("{}The vertex attribute '{}' vfmt={} not exist, unused/optimized?\n", name,
               static_cast<uint32_t>(format));
        return;
    }
    // The name is copied because the view may not outlive the call; it becomes both key and stored
    // name.
    std::string key(name);
    _attributes.insert_or_assign(key, Attribute{key, format, offset, location, needToBeNormallized});
}

} // namespace ax::backend
