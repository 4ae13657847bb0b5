// Layout buffers: any bytes through the studio loader's createNode from memory, which verifies
// the buffer and each node's options before it builds the tree. Seeds are layouts flatc made
// from the project schema. Labels and images make textures, so the target has a GL context.
#include "fuzz/FuzzGLContext.h"
#include "fuzz/FuzzSupport.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Data.h"
#include "engine/studio/CSLoader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    vorn::fuzz::makeGLContextCurrent();
    ax::Data buffer;
    buffer.copy(data, static_cast<ssize_t>(size));
    (void)ax::CSLoader::createNode(buffer);
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
