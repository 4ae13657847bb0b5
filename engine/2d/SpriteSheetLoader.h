#pragma once

#include <cstdint>
#include <string_view>

namespace ax
{

class Data;
class SpriteFrameCache;
class Texture2D;

// A reader of one sheet format; the frame cache picks it by its format number.
class ISpriteSheetLoader
{
public:
    virtual ~ISpriteSheetLoader() = default;
    virtual uint32_t sheetFormat() = 0;
    virtual void loadContent(const Data& content, Texture2D* texture, SpriteFrameCache& cache) = 0;
    virtual void loadWithTextureFile(std::string_view filePath, std::string_view textureFileName,
                                     SpriteFrameCache& cache) = 0;
    virtual void loadWithTexture(std::string_view filePath, Texture2D* texture, SpriteFrameCache& cache) = 0;
    virtual void loadFile(std::string_view filePath, SpriteFrameCache& cache) = 0;
    virtual void reloadFile(std::string_view filePath, SpriteFrameCache& cache) = 0;
};

} // namespace ax
