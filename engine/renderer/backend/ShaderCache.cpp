/*
 * Shares shader modules between requests with the same stage and source. Modules are grouped by a
 * 32-bit source hash and then compared in full, so a hash collision costs time but never returns
 * the wrong module. The cache keeps one reference to each module until removeUnusedShader or purge
 * lets it go.
 */
#include "engine/renderer/backend/ShaderCache.h"

#include "engine/base/HashLookup.h"
#include "engine/base/Log.h"
#include "engine/renderer/backend/DriverBase.h"
#include "engine/renderer/backend/ShaderModule.h"
#include "engine/renderer/backend/Types.h"

namespace ax::backend
{

namespace
{

ShaderCache* shaderCacheInstance = nullptr;

uint32_t shaderCacheFnv1a(std::string_view source)
{
    return static_cast<uint32_t>(hlookup::string_hash{}(source));
}

} // namespace

ShaderCache* ShaderCache::getInstance()
{
    if (!shaderCacheInstance)
        shaderCacheInstance = new ShaderCache();
    return shaderCacheInstance;
}

void ShaderCache::destroyInstance()
{
    delete shaderCacheInstance;
    shaderCacheInstance = nullptr;
}

ShaderCache::ShaderCache() : _hasher(shaderCacheFnv1a)
{
    _cachedShaders.max_load_factor(1.0f);
}

ShaderCache::~ShaderCache()
{
    purge();
}

ShaderModule* ShaderCache::newVertexShaderModule(std::string_view source)
{
    return newShaderModule(ShaderStage::VERTEX, source);
}

ShaderModule* ShaderCache::newFragmentShaderModule(std::string_view source)
{
    return newShaderModule(ShaderStage::FRAGMENT, source);
}

// Returns a module without adding a reference, so a caller that keeps it must retain it before the
// next removeUnusedShader or purge. The stage is not hashed: the same text used for both stages
// gives two modules in one group.
ShaderModule* ShaderCache::newShaderModule(ShaderStage stage, std::string_view source)
{
    const uint32_t hash = _hasher(source);
    auto found = _cachedShaders.find(hash);
    if (found != _cachedShaders.end())
    {
        // The hash alone would let two different sources share the first one's module.
        for (ShaderModule* module : found->second)
            if (module->getShaderStage() == stage && module->getSource() == source)
                return module;
    }

    ShaderModule* module = DriverBase::getInstance()->newShaderModule(stage, source);
    // A failure is not cached, so the next request for this source asks the driver again.
    if (!module)
    {
        AXLOGE("{}ShaderCache: the driver made no shader module (stage {}, source hash {:#010x})\n",
               static_cast<int>(stage), hash);
        return nullptr;
    }
    module->setHashValue(hash);
    _cachedShaders[hash].push_back(module);
    return module;
}

void ShaderCache::removeUnusedShader()
{
    for (auto it = _cachedShaders.begin(); it != _cachedShaders.end();)
    {
        std::vector<ShaderModule*>& modules = it.value();
        std::erase_if(modules,
                      [](ShaderModule* module)
                      {
                          // A count of 1 means that only the cache still holds the module.
                          if (module->getReferenceCount() != 1)
                              return false;
                          module->release();
                          return true;
                      });
        // An emptied group goes too; erase returns the iterator to continue from.
        it = modules.empty() ? _cachedShaders.erase(it) : std::next(it);
    }
}

void ShaderCache::purge()
{
    // Gives up only the cache's references: a module retained elsewhere lives on, but the next
    // request for its source builds a new one.
    for (auto& entry : _cachedShaders)
        for (ShaderModule* module : entry.second)
            module->release();
    _cachedShaders.clear();
}

void ShaderCache::setSourceHasher(SourceHasher hasher)
{
    // Null restores the default. Existing entries stay under their old hashes, so a source cached
    // before the change may be built a second time.
    _hasher = hasher ? hasher : shaderCacheFnv1a;
}

std::size_t ShaderCache::getModuleCount() const
{
    std::size_t count = 0;
    for (const auto& entry : _cachedShaders)
        count += entry.second.size();
    return count;
}

} // namespace ax::backend
