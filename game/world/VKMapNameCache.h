#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

class VKMapPlistConfig;

// The names of the map's pictures: the frame name of a (file, image) pair inside its atlas,
// and the resource name of the atlas that holds it, from the official and the developer
// atlas configurations.
//
// - One instance, from GetInstance until DestroyInstance. Until a configuration is loaded
//   every atlas lookup answers "".
// - The developer configuration wins over the official one where both cover a pair.
// - Every atlas name found is cached per layer and kept for the instance's life, across
//   later InitMapNameCache calls and changed files. Main thread only.
class VKMapNameCache
{
public:
    static VKMapNameCache* GetInstance();
    static void DestroyInstance();

    // Reads the official configuration, and the developer one when devId is not 0; false
    // when a required one is not loaded.
    bool InitMapNameCache(int32_t devId);

    std::string GetMapNameTiles(int32_t file, int32_t image);
    std::string GetMapNameSmallTiles(int32_t file, int32_t image);
    std::string GetMapNameObject(int32_t file, int32_t image);

    // The frame names inside the atlases.
    static std::string tileFrameName(int32_t file, int32_t image);
    static std::string smallTileFrameName(int32_t file, int32_t image);
    static std::string objectFrameName(int32_t file, int32_t image);

    int32_t devId() const { return _devId; }

private:
    enum Layer
    {
        kTiles,
        kSmallTiles,
        kObjects,
        kLayerCount,
    };

    VKMapNameCache();
    ~VKMapNameCache();

    std::string lookUp(Layer layer, int32_t file, int32_t image);

    VKMapPlistConfig* _dev;
    VKMapPlistConfig* _official;
    // Per layer: (file << 16) | image to the atlas name.
    std::unordered_map<uint32_t, std::string> _names[kLayerCount];
    int32_t _devId = 0;
};
