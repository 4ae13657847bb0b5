// The binary form of JSON-era documents: any bytes attached, then every node's name, kind and
// value read as the readers walk them, depth-first to the loader's depth bound and within a
// budget of nodes (child ranges may overlap). Seeds are documents of the fixtures' writer.
#include "fuzz/FuzzSupport.h"

#include "engine/studio/AxonLoader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{

size_t fuzzAxonWalk(axstudio::AxonLoader& loader, axstudio::stExpAxonNode* node, int depth, size_t budget)
{
    size_t visited = 1;
    volatile size_t sink = std::strlen(node->getName(&loader)) + std::strlen(node->getValue(&loader)) +
                           static_cast<size_t>(node->getType(&loader));
    (void)sink;
    if (depth >= axstudio::AxonLoader::kMaxNodeDepth)
        return visited;
    axstudio::stExpAxonNode* children = node->getChildArray(&loader);
    for (int i = 0; i < node->getChildCount() && visited < budget; ++i)
        visited += fuzzAxonWalk(loader, children + i, depth + 1, budget - visited);
    return visited;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    axstudio::AxonLoader loader;
    if (loader.attachBuffer(data, size))
        (void)fuzzAxonWalk(loader, loader.getRootNode(), 0, 4096);
    return 0;
}
