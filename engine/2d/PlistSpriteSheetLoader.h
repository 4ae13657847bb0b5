#pragma once

#include "engine/2d/SpriteSheetLoader.h"
#include "engine/base/Geometry.h"
#include "engine/base/Value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ax
{

class Data;
class SpriteFrameCache;
class Texture2D;

// Geometry texts of sheets: "{a,b}" for points and sizes, "{{x,y},{w,h}}" for rectangles.
// Text that does not parse gives zeros.
Vec2 parsePoint(std::string_view text);
Size parseSize(std::string_view text);
Rect parseRect(std::string_view text);
// The inside of one pair of braces holding no further brace, split at every comma.
bool splitBraced(std::string_view text, std::vector<std::string>& out);
void splitByToken(std::string_view text, char separator, std::vector<std::string>& out);

// Property-list sheets (format number 1): turns "frames" of formats 0 to 3 into sprite
// frames registered in the cache under their names and aliases.
// - Names already in the cache are skipped on add; reload erases and recreates them.
// - Main thread only: loads textures synchronously through the Director's texture cache.
class PlistSpriteSheetLoader : public SpriteSheetLoader
{
public:
    static constexpr uint32_t FORMAT = 1;

    uint32_t sheetFormat() override { return FORMAT; }
    void loadContent(const Data& content, Texture2D* texture, SpriteFrameCache& cache) override;
    void loadWithTextureFile(std::string_view filePath, std::string_view textureFileName,
                             SpriteFrameCache& cache) override;
    void loadWithTexture(std::string_view filePath, Texture2D* texture, SpriteFrameCache& cache) override;
    void loadFile(std::string_view filePath, SpriteFrameCache& cache) override;
    void reloadFile(std::string_view filePath, SpriteFrameCache& cache) override;

    void addFramesWithTexturePath(const ValueMap& dictionary, std::string_view texturePath,
                                  std::string_view filePath, SpriteFrameCache& cache);
    void addFramesFromDictionary(const ValueMap& dictionary, Texture2D* texture, std::string_view filePath,
                                 SpriteFrameCache& cache);
    void reloadFramesFromDictionary(const ValueMap& dictionary, Texture2D* texture, std::string_view filePath,
                                    SpriteFrameCache& cache);
};

} // namespace ax
