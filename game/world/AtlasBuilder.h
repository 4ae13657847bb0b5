#pragma once

#include "engine/base/Geometry.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ax
{

class Sprite;
class Texture2D;

// Packs image files into shared 2048 x 2048 RGBA8 pages at run time, shelf by shelf, edge to
// edge, so that many small pictures drawn by the scripts share a few textures.
// - Main thread only; a process-wide singleton from the first GetInstance to DestroyInstance.
// - The builder owns its pages; a sprite it hands out holds its own reference to its page,
//   so clearAtlas never takes a picture from a sprite made before.
// - An image that cannot be read, is wider or taller than a page, or has a pixel format other
//   than RGBA8, RGB8, grey or grey-alpha gives null with one log line, and nothing is placed.
class AtlasBuilder
{
public:
    static AtlasBuilder* GetInstance();
    // The singleton, or null when none exists; makes none.
    static AtlasBuilder* GetExistingInstance();
    static void DestroyInstance();

    // The sprite of the image's area in its page; the same name always gives the same area.
    Sprite* genAtlasSprite(std::string_view name);
    // Forgets every placed image and drops the pages; the next image lands at (0, 0).
    void clearAtlas();

    struct Entry
    {
        std::string name;
        Rect rect; // in pixels, y from the top of the page
        Texture2D* texture = nullptr;
    };
    // The entry of a placed image, or null.
    const Entry* findEntry(std::string_view name) const;
    const std::vector<Texture2D*>& getPageTextures() const { return pageTextures; }

private:
    AtlasBuilder();
    ~AtlasBuilder();
    AtlasBuilder(const AtlasBuilder&) = delete;
    AtlasBuilder& operator=(const AtlasBuilder&) = delete;

    const Entry* placeImage(std::string_view name);
    void newPage();

    Texture2D* pageTexture = nullptr;
    std::vector<uint8_t> pagePixels;
    int32_t pageWidth = 2048;
    int32_t pageHeight = 2048;
    int32_t cursorX = 0;
    int32_t cursorY = 0;
    int32_t rowHeight = 0;
    std::vector<Texture2D*> pageTextures;
    std::map<std::string, Entry, std::less<>> entries;
};

} // namespace ax
