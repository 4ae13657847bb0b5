// Particle files: the property list parsed as the engine parses one, then
// ParticleSystem::initWithDictionary over it (counts, modes, colours and the texture embedded as
// gzip'd base64 image bytes). The Director is ended first, so that there is no texture cache:
// the embedded image is decoded whole, but neither it nor a named texture file reaches the GPU
// (there is none here) or the disk.
#include "fuzz/FuzzSupport.h"

#include "engine/2d/ParticleSystem.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Value.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    static const bool ended = []
    {
        ax::Director* director = ax::Director::getInstance();
        director->end();
        director->mainLoop();
        return director->getTextureCache() == nullptr;
    }();
    if (!ended)
        std::abort();
    const ax::ValueMap dictionary =
        ax::FileUtils::getInstance()->getValueMapFromData(reinterpret_cast<const char*>(data), size);
    auto* system = new ax::ParticleSystem();
    (void)system->initWithDictionary(dictionary);
    system->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
