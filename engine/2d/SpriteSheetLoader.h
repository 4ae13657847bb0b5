#pragma once

#include "engine/base/Geometry.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace ax
{

class Data;
class PolygonInfo;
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

// The base of the shipped loaders: adds the polygon builder that sheets with meshes share.
// Its operations are defined next to the property-list loader.
class SpriteSheetLoader : public ISpriteSheetLoader
{
public:
    // Fills polygonInfo from integer lists of the sheet (x y pairs in pixels, three indices
    // per triangle); a mesh that does not fit its lists leaves polygonInfo untouched.
    void buildPolygonInfo(const Size& textureSize, const Size& spriteSourceSize,
                          const std::vector<int>& vertices, const std::vector<int>& verticesUV,
                          const std::vector<int>& triangleIndices, PolygonInfo& polygonInfo);
};

} // namespace ax
