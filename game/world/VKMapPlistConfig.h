#pragma once

#include "engine/base/Object.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One run of consecutive images of one file, packed into one atlas.
struct MapPlistEntry
{
    int32_t index = 0;
    int32_t start = 0;
    int32_t end = 0;
    std::string md5;
};

// The map atlas configuration ("mapPlistResConf.json"): per picture layer, which atlas holds
// which run of a file's images.
//
// - LoadFile replaces the content; isLoaded tells the outcome. A missing, empty, unparsable
//   or non-object file leaves the configuration empty and not loaded.
// - Elements that are not objects, and entries lacking "index", "start" or "end" as 32-bit
//   integers, are skipped.
// - The Find functions answer the first entry in file order that covers the image, or null.
class VKMapPlistConfig : public ax::Object
{
public:
    explicit VKMapPlistConfig(std::string_view path = {});

    void LoadFile(std::string_view path);

    const MapPlistEntry* FindObject(int32_t file, int32_t image) const;
    const MapPlistEntry* FindSmallTile(int32_t file, int32_t image) const;
    const MapPlistEntry* FindTile(int32_t file, int32_t image) const;

    bool isLoaded() const { return _loaded; }
    const std::vector<MapPlistEntry>& objects() const { return _objects; }
    const std::vector<MapPlistEntry>& smallTiles() const { return _smallTiles; }
    const std::vector<MapPlistEntry>& tiles() const { return _tiles; }
    // RapidJSON's code and offset of the last read's parse error; 0 after a clean parse.
    int32_t parseError() const { return _parseError; }
    size_t parseErrorOffset() const { return _parseErrorOffset; }

private:
    bool _loaded = false;
    std::vector<MapPlistEntry> _objects;
    std::vector<MapPlistEntry> _smallTiles;
    std::vector<MapPlistEntry> _tiles;
    int32_t _parseError = 0;
    size_t _parseErrorOffset = 0;
};
