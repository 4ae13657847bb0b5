#pragma once

#include "engine/base/Geometry.h"

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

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
// - An atlas that no caller holds any more (only the table's reference is left) is idle:
//   releaseIdleAtlases, which the director calls at the end of each frame, frees the idle
//   atlases but the getIdleLimit() most recently used, which stay for the next request
//   (the shell's "font_atlas_idle_cache" setting; 0 frees every one).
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

    static constexpr size_t DefaultIdleLimit = 4;

    static bool releaseFontAtlas(FontAtlas* atlas);
    static void purgeCachedData();
    // Frees the idle atlases past the limit; returns how many went.
    static size_t releaseIdleAtlases();
    static void setIdleLimit(size_t limit);
    static size_t getIdleLimit();

    // The table as it stands, for inspection.
    static const std::unordered_map<std::string, FontAtlas*>& getAtlasMap();

private:
    using IdleList = std::list<std::pair<std::string, FontAtlas*>>;

    static std::unordered_map<std::string, FontAtlas*>& atlasMap();
    // Atlases that were asked for or given back, most recent first: the candidates of
    // releaseIdleAtlases.
    static IdleList& idleList();
    static size_t& idleLimitValue();
    static IdleList::iterator idleFind(FontAtlas* atlas);
    static IdleList::iterator idleErase(IdleList::iterator it);
    static void idleFront(const std::string& key, FontAtlas* atlas);
    static void touch(const std::string& key, FontAtlas* atlas);
    static FontAtlas* found(std::unordered_map<std::string, FontAtlas*>::iterator it);
    static FontAtlas* store(std::string key, FontAtlas* atlas);
};

} // namespace ax
