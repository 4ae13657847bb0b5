#pragma once

#include "engine/base/Geometry.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace ax
{

class FontAtlas;
class Texture2D;
struct TTFConfig;

// The one place where fonts and their atlases are made, shared by key.
//
// - Each lookup returns the atlas cached under its key or makes, stores and returns a new
//   one; null (nothing stored) when the font or the atlas cannot be made. The caller gets
//   no reference of its own: it retains what it keeps and gives it back with
//   releaseFontAtlas.
// - getFontAtlasTTF overwrites config->faceSize with the truncated fontSize unless the
//   distance field is on. Sizes that are not finite or give a pixel size above 4096 are
//   refused with a log line, and so are outlines (distance field off) that are negative or
//   above 64 pixels after the content scale.
// - purgeCachedData empties the table; atlases that labels still hold are emptied and
//   announce it through their reset events. Main thread only.
class FontAtlasCache
{
public:
    static constexpr float MaxPixelSize = 4096.0f;
    static constexpr float MaxOutlinePixels = 64.0f;

    static FontAtlas* getFontAtlasTTF(TTFConfig* config, int pageWidth = -1, int pageHeight = -1);
    static FontAtlas* getFontAtlasFNT(std::string_view fontFileName);
    static FontAtlas* getFontAtlasFNT(std::string_view fontFileName, const Rect& imageRect,
                                      bool imageRotated);
    static FontAtlas* getFontAtlasFNT(std::string_view fontFileName, std::string_view subTextureKey);
    static FontAtlas* getFontAtlasCharMap(std::string_view charMapFile, int itemWidth, int itemHeight,
                                          int startCharMap);
    static FontAtlas* getFontAtlasCharMap(Texture2D* texture, int itemWidth, int itemHeight,
                                          int startCharMap);
    static FontAtlas* getFontAtlasCharMap(std::string_view plistFile);

    static bool releaseFontAtlas(FontAtlas* atlas);
    static void purgeCachedData();

    // The table as it stands, for inspection.
    static const std::unordered_map<std::string, FontAtlas*>& getAtlasMap();

private:
    static std::unordered_map<std::string, FontAtlas*>& atlasMap();
    static FontAtlas* store(std::string key, FontAtlas* atlas);
};

} // namespace ax
