// Properties files (materials and the like) as a hot update may write them into the search
// paths: the bytes read from the scratch folder in memory by createNonRefCounted, which
// resolves inheritance, then every namespace and property walked with every typed read and
// the variables looked up; then the same file loaded again through a URL naming its first
// namespaces ("file#a/b"), which copies that subtree.
#include "fuzz/FuzzSupport.h"

#include "engine/base/Mat4.h"
#include "engine/base/Properties.h"
#include "engine/base/Quaternion.h"
#include "engine/base/Vec2.h"
#include "engine/base/Vec3.h"
#include "engine/base/Vec4.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace
{

float propertiesFuzzWalk(ax::Properties* properties)
{
    float sum = 0.0f;
    properties->rewind();
    sum += static_cast<float>(std::strlen(properties->getNamespace()) + std::strlen(properties->getId()) +
                              std::strlen(properties->getParentId()));
    while (const char* name = properties->getNextProperty())
    {
        const char* value = properties->getString();
        sum +=
            static_cast<float>(std::strlen(value ? value : "")) + static_cast<float>(properties->getType());
        sum += properties->getBool() + static_cast<float>(properties->getInt()) + properties->getFloat();
        ax::Vec2 v2;
        ax::Vec3 v3;
        ax::Vec4 v4;
        ax::Mat4 m;
        ax::Quaternion q;
        properties->getVec2(name, &v2);
        properties->getVec3(name, &v3);
        properties->getVec4(name, &v4);
        properties->getMat4(name, &m);
        properties->getQuaternionFromAxisAngle(name, &q);
        properties->getColor(name, &v3);
        properties->getColor(name, &v4);
        sum += v2.x + v3.y + v4.w + m.m[15] + q.w + static_cast<float>(properties->exists(name));
        const char* variable = properties->getVariable(name);
        sum += static_cast<float>(std::strlen(variable ? variable : ""));
    }
    while (ax::Properties* child = properties->getNextNamespace())
        sum += propertiesFuzzWalk(child);
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    static const std::string path = vorn::fuzz::scratchFolder() + "fuzz.properties";
    vorn::fuzz::writeScratchFile(path, data, size);
    float sum = 0.0f;
    std::string url;
    {
        std::unique_ptr<ax::Properties> root(ax::Properties::createNonRefCounted(path));
        if (!root)
            return 0;
        sum += propertiesFuzzWalk(root.get());
        // The ids of the first namespace at each of up to two levels.
        std::string namespacePath;
        const ax::Properties* level = root.get();
        for (int depth = 0; depth < 2 && !level->getNamespaces().empty(); ++depth)
        {
            level = level->getNamespaces().front();
            namespacePath += (depth > 0 ? "/" : "") + std::string(level->getId());
        }
        if (!namespacePath.empty())
            url = path + "#" + namespacePath;
    }
    if (!url.empty())
    {
        std::unique_ptr<ax::Properties> copy(ax::Properties::createNonRefCounted(url));
        if (copy)
            sum += propertiesFuzzWalk(copy.get());
    }
    (void)sum;
    return 0;
}
