#pragma once

#include <tsl/robin_map.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace ax::backend
{

class ShaderModule;
enum class ShaderStage : int32_t;

// Compiled shader modules shared between programs, keyed by the 32-bit FNV-1a hash of the
// source.
//
// - A cached module is returned without an added reference; the program that keeps it
//   retains it. The cache holds one reference to each module.
// - Two different sources with the same hash get separate modules: a hit is confirmed by
//   comparing the stored source text.
// - Main thread only.
class ShaderCache
{
public:
    using SourceHasher = uint32_t (*)(std::string_view source);

    static ShaderCache* getInstance();
    // Releases every module.
    static void destroyInstance();

    ShaderModule* newVertexShaderModule(std::string_view source);
    ShaderModule* newFragmentShaderModule(std::string_view source);

    // Releases the modules only the cache holds.
    void removeUnusedShader();
    void purge();

    // Replaces the source hash (null restores FNV-1a); lets tests force collisions.
    void setSourceHasher(SourceHasher hasher);
    // Number of modules held, colliding ones included.
    std::size_t getModuleCount() const;

private:
    ShaderCache();
    ~ShaderCache();
    ShaderCache(const ShaderCache&) = delete;
    ShaderCache& operator=(const ShaderCache&) = delete;

    ShaderModule* newShaderModule(ShaderStage stage, std::string_view source);

    // Usually one module per hash; more only when different sources collide.
    tsl::robin_map<uint32_t, std::vector<ShaderModule*>> _cachedShaders;
    SourceHasher _hasher;
};

} // namespace ax::backend
