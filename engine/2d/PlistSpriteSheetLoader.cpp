/*
 * Reads property-list sprite sheets and registers their frames in a SpriteFrameCache. The load
 * entry points differ in where the dictionary and the texture come from; they meet in
 * addFramesFromDictionary, going through addFramesWithTexturePath when the texture still has to be
 * loaded. There a frame entry becomes geometry, then a SpriteFrame, and is inserted under its name
 * and aliases with one SpriteSheet record shared by the sheet. Reloading takes its own path, which
 * refreshes the texture first and then replaces the frames. Geometry text that does not parse
 * gives zeros, so it does not stop a sheet.
 */
#include "engine/2d/PlistSpriteSheetLoader.h"

#include "engine/2d/NinePatchImageParser.h"
#include "engine/2d/PolygonInfo.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/2d/SpriteSheet.h"
#include "engine/base/Data.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Utils.h"
#include "engine/base/VertexBatch.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/PixelFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace ax
{

namespace
{

// Recorded as the sheet path for content loaded from memory. Such sheets all share it, so the path
// cannot tell two of them apart.
constexpr std::string_view kPlistSheetContentPath = "by#addSpriteFramesWithFileContent()";
// Indices are 16 bits wide.
constexpr size_t kPlistSheetMaxPolygonVertices = 65536;

// Gives a null Value for a missing key, so callers can chain a type check directly. The result
// refers into the map or to the static below and must not outlive the map.
const Value& plistSheetLookup(const ValueMap& map, std::string_view key)
{
    static const Value none;
    auto it = map.find(std::string(key));
    return it == map.end() ? none : it->second;
}

// Names outside this list give nullopt, which makes addFramesWithTexturePath load the texture
// without asking for a format.
std::optional<backend::PixelFormat> plistSheetPixelFormat(std::string_view name)
{
    using backend::PixelFormat;
    if (name == "RGBA8888")
        return PixelFormat::RGBA8;
    if (name == "RGBA4444")
        return PixelFormat::RGBA4;
    if (name == "RGB5A1" || name == "RGBA5551")
        return PixelFormat::RGB5A1;
    if (name == "RGB565")
        return PixelFormat::RGB565;
    if (name == "R8")
        return PixelFormat::R8;
    if (name == "RG8")
        return PixelFormat::RG8;
    if (name == "RGB888")
        return PixelFormat::RGB8;
    return std::nullopt;
}

// The ".png" next to the sheet; only a dot in the file name itself counts as its extension.
std::string plistSheetDefaultTexturePath(std::string_view sheetPath)
{
    // For "img/hero.plist" the dot follows the slash and the result is "img/hero.png". For
    // "v1.2/hero" the last dot (2) lies before the slash (4), so the suffix is appended:
    // "v1.2/hero.png".
    const size_t slash = sheetPath.find_last_of('/');
    const size_t dot = sheetPath.find_last_of('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string(sheetPath) + ".png";
    return std::string(sheetPath.substr(0, dot)) + ".png";
}

// loadFile and reloadFile both take the path from here, so a texture is reloaded under the same
// key it was loaded with. A name in the metadata is resolved relative to the sheet; a missing or
// empty one falls back to the default path.
std::string plistSheetTexturePath(const ValueMap& dictionary, std::string_view sheetPath)
{
    const Value& metadata = plistSheetLookup(dictionary, "metadata");
    if (metadata.getType() == Value::Type::MAP)
    {
        const std::string textureFileName =
            plistSheetLookup(metadata.asValueMap(), "textureFileName").asString();
        if (!textureFileName.empty())
            return FileUtils::getInstance()->fullPathFromRelativeFile(textureFileName, sheetPath);
    }
    return plistSheetDefaultTexturePath(sheetPath);
}

void plistSheetWarnAlias(std::string_view alias)
{
    AXLOGW("{}WARNING: an alias with name {} already exists\n", alias);
}

struct PlistSheetFrameGeometry
{
    Rect rect;
    bool rotated = false;
    Vec2 offset;
    Size sourceSize;
};

// Reads the geometry keys of one frame entry; nullopt for an unsupported format.
std::optional<PlistSheetFrameGeometry> plistSheetReadGeometry(const ValueMap& frame, int format)
{
    PlistSheetFrameGeometry geometry;
    auto number = [&frame](std::string_view key) { return plistSheetLookup(frame, key).asFloat(); };
    auto text = [&frame](std::string_view key) { return plistSheetLookup(frame, key).asString(); };
    switch (format)
    {
    case 0:
    {
        geometry.rect = Rect(number("x"), number("y"), number("width"), number("height"));
        geometry.offset = Vec2(number("offsetX"), number("offsetY"));
        const int originalWidth = plistSheetLookup(frame, "originalWidth").asInt();
        const int originalHeight = plistSheetLookup(frame, "originalHeight").asInt();
        if (originalWidth == 0 || originalHeight == 0)
            AXLOGW("{}WARNING: originalWidth/Height not found on the SpriteFrame. AnchorPoint won't work as "
                   "expected. Regenerate the .plist\n");
        // Widening to 64 bits before abs keeps the smallest int defined, as -2147483648 has no
        // positive counterpart in 32 bits. A size of -64 becomes 64.
        geometry.sourceSize = Size(static_cast<float>(std::abs(static_cast<int64_t>(originalWidth))),
                                   static_cast<float>(std::abs(static_cast<int64_t>(originalHeight))));
        return geometry;
    }
    case 1:
    case 2:
        geometry.rect = parseRect(text("frame"));
        // Formats 1 and 2 share their keys except for rotation: a "rotated" entry in a format 1
        // sheet is ignored.
        geometry.rotated = format == 2 && plistSheetLookup(frame, "rotated").asBool();
        geometry.offset = parsePoint(text("offset"));
        geometry.sourceSize = parseSize(text("sourceSize"));
        return geometry;
    case 3:
    {
        const Size spriteSize = parseSize(text("spriteSize"));
        const Rect textureRect = parseRect(text("textureRect"));
        // The origin comes from textureRect but the size from spriteSize: textureRect
        // {{10,20},{32,16}} with spriteSize {16,32} gives the rectangle 10, 20, 16, 32.
        geometry.rect = Rect(textureRect.origin.x, textureRect.origin.y, spriteSize.width, spriteSize.height);
        geometry.rotated = plistSheetLookup(frame, "textureRotated").asBool();
        geometry.offset = parsePoint(text("spriteOffset"));
        geometry.sourceSize = parseSize(text("spriteSourceSize"));
        return geometry;
    }
    default:
        return std::nullopt;
    }
}

// A sheet without a metadata map counts as format 0. `textureSize` may be null and is written only
// when the metadata has a size, so callers must pass it already initialised.
int plistSheetFormat(const ValueMap& dictionary, Size* textureSize)
{
    const Value& metadata = plistSheetLookup(dictionary, "metadata");
    if (metadata.getType() != Value::Type::MAP)
        return 0;
    const ValueMap& meta = metadata.asValueMap();
    if (textureSize)
    {
        const Value& size = plistSheetLookup(meta, "size");
        if (!size.isNull())
            *textureSize = parseSize(size.asString());
    }
    return plistSheetLookup(meta, "format").asInt();
}

// Must hold before a caller takes "frames" as a map.
bool plistSheetHasFrames(const ValueMap& dictionary)
{
    return plistSheetLookup(dictionary, "frames").getType() == Value::Type::MAP;
}

std::vector<std::string> plistSheetAliases(const ValueMap& frame)
{
    std::vector<std::string> aliases;
    const Value& list = plistSheetLookup(frame, "aliases");
    if (list.getType() != Value::Type::VECTOR)
        return aliases;
    for (const Value& alias : list.asValueVector())
        aliases.push_back(alias.asString());
    return aliases;
}

} // namespace

// Takes the first '{' and the first '}', so "{1,2}" gives "1" and "2", while "{{1,2}" is refused
// because the inside still holds a brace. `out` is appended to, not cleared, and stays untouched
// on failure.
bool splitBraced(std::string_view text, std::vector<std::string>& out)
{
    const size_t open = text.find('{');
    const size_t close = text.find('}');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return false;
    const std::string_view inside = text.substr(open + 1, close - open - 1);
    if (inside.find('{') != std::string_view::npos)
        return false;
    splitByToken(inside, ',', out);
    return true;
}

// Keeps empty pieces: "a,,b" gives "a", "" and "b", and an empty text gives one empty piece.
// Callers that need real values have to check for them, as plistSheetParsePair does.
void splitByToken(std::string_view text, char separator, std::vector<std::string>& out)
{
    size_t start = 0;
    while (true)
    {
        const size_t found = text.find(separator, start);
        if (found == std::string_view::npos)
        {
            out.emplace_back(text.substr(start));
            return;
        }
        out.emplace_back(text.substr(start, found - start));
        // May equal text.size() after a trailing separator; find then reports npos and substr
        // yields a last empty piece.
        start = found + 1;
    }
}

namespace
{

// Requires exactly two non-empty parts, so "{5}", "{5,}" and "{1,2,3}" fail. `a` and `b` are
// written only on success.
bool plistSheetParsePair(std::string_view text, float& a, float& b)
{
    std::vector<std::string> parts;
    if (!splitBraced(text, parts) || parts.size() != 2 || parts[0].empty() || parts[1].empty())
        return false;
    a = static_cast<float>(utils::atof(parts[0].c_str()));
    b = static_cast<float>(utils::atof(parts[1].c_str()));
    return true;
}

} // namespace

Vec2 parsePoint(std::string_view text)
{
    float x = 0.0f;
    float y = 0.0f;
    if (!plistSheetParsePair(text, x, y))
        return Vec2();
    return Vec2(x, y);
}

Size parseSize(std::string_view text)
{
    float width = 0.0f;
    float height = 0.0f;
    if (!plistSheetParsePair(text, width, height))
        return Size();
    return Size(width, height);
}

// Worked on "{{1,2},{3,4}}": the loop walks to the third '}' at position 12, which closes the
// outer pair, and `inside` becomes "{1,2},{3,4}". The first comma after its first '}' separates
// the pairs, at 5, leaving "{1,2}" and "{3,4}" for the pair parser. A missing brace or a bad pair
// makes the whole rectangle zero, not half filled.
Rect parseRect(std::string_view text)
{
    const size_t open = text.find('{');
    if (open == std::string_view::npos)
        return Rect();
    size_t third = open;
    for (int i = 0; i < 3; ++i)
    {
        third = text.find('}', i == 0 ? open : third + 1);
        if (third == std::string_view::npos)
            return Rect();
    }
    const std::string_view inside = text.substr(open + 1, third - open - 1);
    const size_t firstClose = inside.find('}');
    if (firstClose == std::string_view::npos)
        return Rect();
    const size_t comma = inside.find(',', firstClose);
    if (comma == std::string_view::npos)
        return Rect();
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    if (!plistSheetParsePair(inside.substr(0, comma), x, y) ||
        !plistSheetParsePair(inside.substr(comma + 1), width, height))
        return Rect();
    return Rect(x, y, width, height);
}

// Checks the lists before building anything, because the numbers come straight from the sheet's
// text. On refusal `info` is left as passed in, which lets addFramesFromDictionary tell from
// vertCount whether a mesh was built. Both coordinate lists are flat, so vertex i sits at 2i and
// 2i+1; surplus UVs are ignored.
void SpriteSheetLoader::buildPolygonInfo(const Size& textureSize, const Size& spriteSourceSize,
                                         const std::vector<int>& vertices, const std::vector<int>& verticesUV,
                                         const std::vector<int>& triangleIndices, PolygonInfo& info)
{
    const size_t vertexCount = vertices.size() / 2;
    const char* problem = nullptr;
    if (vertices.size() % 2 != 0 || verticesUV.size() % 2 != 0)
        problem = "a vertex or UV list of odd length";
    else if (verticesUV.size() < vertices.size())
        problem = "fewer UVs than vertices";
    else if (vertexCount > kPlistSheetMaxPolygonVertices)
        problem = "more than 65536 vertices";
    else if (triangleIndices.size() % 3 != 0)
        problem = "an index count that is not a multiple of three";
    else if (textureSize.width <= 0.0f || textureSize.height <= 0.0f)
        problem = "no texture size";
    else
    {
        // Runs only once the list sizes have passed. With 4 vertices, indices 0 to 3 are accepted
        // and 4 is refused.
        for (int index : triangleIndices)
        {
            if (index < 0 || static_cast<size_t>(index) >= vertexCount)
            {
                problem = "an index outside the vertex list";
                break;
            }
        }
    }
    if (problem)
    {
        AXLOGW("{}SpriteSheetLoader: polygon refused ({} vertex values, {} UV values, {} indices): {}\n",
               vertices.size(), verticesUV.size(), triangleIndices.size(), problem);
        return;
    }

    const float scale = Director::getInstance()->getContentScaleFactor();
    std::vector<PosColorTexVertex> verts(vertexCount);
    for (size_t i = 0; i < vertexCount; ++i)
    {
        PosColorTexVertex& vertex = verts[i];
        vertex.color = Color4B(255, 255, 255, 255);
        // Sheet y is measured from the top and vertex y from the bottom, so it is flipped against
        // the source height. With height 100, scale 2 and a sheet vertex (40, 30), the position is
        // (20, 35).
        vertex.position =
            Vec3(static_cast<float>(vertices[2 * i]) / scale,
                 (spriteSourceSize.height - static_cast<float>(vertices[2 * i + 1])) / scale, 0.0f);
        // UVs become fractions of the texture size: 64 on a 256 wide texture gives 0.25. The check
        // for a positive size above rules out a division by zero; neither flip nor content scale
        // applies.
        vertex.texCoord.u = static_cast<float>(verticesUV[2 * i]) / textureSize.width;
        vertex.texCoord.v = static_cast<float>(verticesUV[2 * i + 1]) / textureSize.height;
    }
    std::vector<uint16_t> indices(triangleIndices.size());
    // The cast loses nothing: each index is below vertexCount, which is at most 65536, so 65535 is
    // the largest possible.
    for (size_t i = 0; i < triangleIndices.size(); ++i)
        indices[i] = static_cast<uint16_t>(triangleIndices[i]);

    // The view over the local arrays is copied into `info`, which then owns its arrays.
    PolygonInfo view;
    Triangles triangles;
    triangles.verts = verts.data();
    triangles.indices = indices.data();
    triangles.vertCount = static_cast<uint32_t>(vertexCount);
    triangles.indexCount = static_cast<uint32_t>(indices.size());
    view.setTriangles(triangles);
    view.setRect(Rect(0.0f, 0.0f, spriteSourceSize.width, spriteSourceSize.height));
    info = view;
}

// Empty content is ignored without a log. The caller supplies the texture, so the sheet's own
// texture name and pixel format are not consulted.
void PlistSpriteSheetLoader::loadContent(const Data& content, Texture2D* texture, SpriteFrameCache& cache)
{
    if (content.isNull() || content.getSize() == 0)
        return;
    const ValueMap dictionary = FileUtils::getInstance()->getValueMapFromData(
        reinterpret_cast<const char*>(content.getBytes()), static_cast<size_t>(content.getSize()));
    addFramesFromDictionary(dictionary, texture, kPlistSheetContentPath, cache);
}

// `fullPath` is only for reading; the path as the caller wrote it ends up on the SpriteSheet.
// `textureFileName` goes to the texture cache as given, without being resolved against the sheet.
void PlistSpriteSheetLoader::loadWithTextureFile(std::string_view filePath, std::string_view textureFileName,
                                                 SpriteFrameCache& cache)
{
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(filePath);
    if (fullPath.empty())
    {
        AXLOGW("{}SpriteFrameCache: can not find {}\n", filePath);
        return;
    }
    const ValueMap dictionary = FileUtils::getInstance()->getValueMapFromFile(fullPath);
    addFramesWithTexturePath(dictionary, textureFileName, filePath, cache);
}

void PlistSpriteSheetLoader::loadWithTexture(std::string_view filePath, Texture2D* texture,
                                             SpriteFrameCache& cache)
{
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(filePath);
    if (fullPath.empty())
    {
        AXLOGW("{}SpriteFrameCache: can not find {}\n", filePath);
        return;
    }
    const ValueMap dictionary = FileUtils::getInstance()->getValueMapFromFile(fullPath);
    addFramesFromDictionary(dictionary, texture, filePath, cache);
}

// The sheet names its texture here, so the dictionary has to be read before the texture path is
// known.
void PlistSpriteSheetLoader::loadFile(std::string_view filePath, SpriteFrameCache& cache)
{
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(filePath);
    if (fullPath.empty())
    {
        AXLOGW("{}SpriteFrameCache: can not find {}\n", filePath);
        return;
    }
    const ValueMap dictionary = FileUtils::getInstance()->getValueMapFromFile(fullPath);
    addFramesWithTexturePath(dictionary, plistSheetTexturePath(dictionary, filePath), filePath, cache);
}

// Frames are rebuilt only after the texture reload has succeeded; on failure the cached frames
// stay as they were. Unlike in loading, a sheet that cannot be found is passed over without a
// warning.
void PlistSpriteSheetLoader::reloadFile(std::string_view filePath, SpriteFrameCache& cache)
{
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(filePath);
    if (fullPath.empty())
        return;
    const ValueMap dictionary = FileUtils::getInstance()->getValueMapFromFile(fullPath);
    const std::string texturePath = plistSheetTexturePath(dictionary, filePath);
    TextureCache* textureCache = Director::getInstance()->getTextureCache();
    if (textureCache && textureCache->reloadTexture(texturePath))
        reloadFramesFromDictionary(dictionary, textureCache->getTextureForKey(texturePath), filePath, cache);
}

// The metadata's pixelFormat takes effect only on this route, where the texture is loaded here and
// not handed in. If the load fails, the call ends before a frame is registered.
void PlistSpriteSheetLoader::addFramesWithTexturePath(const ValueMap& dictionary,
                                                      std::string_view texturePath, std::string_view filePath,
                                                      SpriteFrameCache& cache)
{
    TextureCache* textureCache = Director::getInstance()->getTextureCache();
    if (!textureCache)
        return;
    std::optional<backend::PixelFormat> format;
    const Value& metadata = plistSheetLookup(dictionary, "metadata");
    if (metadata.getType() == Value::Type::MAP)
        format = plistSheetPixelFormat(plistSheetLookup(metadata.asValueMap(), "pixelFormat").asStringView());
    Texture2D* texture =
        format ? textureCache->addImage(texturePath, *format) : textureCache->addImage(texturePath);
    if (!texture)
    {
        AXLOGW("{}SpriteFrameCache: can not load texture {} of {}\n", texturePath, filePath);
        return;
    }
    addFramesFromDictionary(dictionary, texture, filePath, cache);
}

void PlistSpriteSheetLoader::addFramesFromDictionary(const ValueMap& dictionary, Texture2D* texture,
                                                     std::string_view filePath, SpriteFrameCache& cache)
{
    if (!plistSheetHasFrames(dictionary))
        return;
    const ValueMap& frames = plistSheetLookup(dictionary, "frames").asValueMap();

    auto sheet = std::make_shared<SpriteSheet>();
    sheet->path = filePath;
    // Two different formats meet here: FORMAT marks the kind of sheet file, while the local
    // `format` below is the layout version 0 to 3 from the metadata.
    sheet->format = FORMAT;

    Size textureSize;
    const int format = plistSheetFormat(dictionary, &textureSize);
    // Keeps plistSheetReadGeometry from returning nullopt in the loop, where its result is
    // dereferenced unchecked. A new format needs this range, the one in reloadFramesFromDictionary
    // and the switch changed together.
    if (format < 0 || format > 3)
        return;

    TextureCache* textureCache = Director::getInstance()->getTextureCache();
    const std::string textureFilePath =
        textureCache ? textureCache->getTextureFilePath(texture) : std::string();
    // Collects aliases over the whole sheet: when two frames claim the same alias, the first one
    // visited keeps it.
    std::vector<std::string> sheetAliases;
    // Read at the first nine-patch name and reused for later ones, so sheets without such frames
    // do not pay for it. `imageTried` stops a failed read from being repeated for each frame.
    Image* image = nullptr;
    bool imageTried = false;

    for (const auto& [name, entry] : frames)
    {
        // A name already in the cache skips the whole entry, so its aliases are neither registered
        // nor reserved.
        if (entry.getType() != Value::Type::MAP || cache.findFrame(name))
            continue;
        const ValueMap& frameDict = entry.asValueMap();
        const PlistSheetFrameGeometry geometry = *plistSheetReadGeometry(frameDict, format);
        SpriteFrame* frame = SpriteFrame::createWithTexture(texture, geometry.rect, geometry.rotated,
                                                            geometry.offset, geometry.sourceSize);
        if (!frame)
            continue;

        std::vector<std::string> ownAliases;
        if (format == 3)
        {
            for (std::string& alias : plistSheetAliases(frameDict))
            {
                if (std::find(sheetAliases.begin(), sheetAliases.end(), alias) != sheetAliases.end())
                {
                    plistSheetWarnAlias(alias);
                    continue;
                }
                // This copy must come before the move below, which leaves `alias` with unspecified
                // contents.
                sheetAliases.push_back(alias);
                ownAliases.push_back(std::move(alias));
            }
            const Value& vertices = plistSheetLookup(frameDict, "vertices");
            if (!vertices.isNull())
            {
                PolygonInfo info;
                buildPolygonInfo(textureSize, geometry.sourceSize, utils::parseIntegers(vertices.asString()),
                                 utils::parseIntegers(plistSheetLookup(frameDict, "verticesUV").asString()),
                                 utils::parseIntegers(plistSheetLookup(frameDict, "triangles").asString()),
                                 info);
                // A refused mesh leaves the frame on its quad.
                if (info.triangles.vertCount > 0)
                    frame->setPolygonInfo(info);
            }
            const Value& anchor = plistSheetLookup(frameDict, "anchor");
            if (!anchor.isNull())
                frame->setAnchorPoint(parsePoint(anchor.asString()));
        }

        if (NinePatchImageParser::hasNinePatchSuffix(name))
        {
            if (!imageTried)
            {
                imageTried = true;
                image = new Image();
                if (!image->initWithImageFile(textureFilePath))
                {
                    // Gives up the reference from new at once. The null pointer sends this and
                    // later nine-patch frames to the warning, and they are still inserted, without
                    // cap insets.
                    image->release();
                    image = nullptr;
                }
            }
            if (image)
            {
                NinePatchImageParser parser(image, frame->getRectInPixels(), frame->isRotated());
                cache.addSpriteFrameCapInset(frame, parser.parseCapInsets(), texture);
            }
            else
                AXLOGW("{}SpriteFrameCache: can not read the nine-patch border of {} from {}\n", name,
                       textureFilePath);
        }

        cache.insertFrame(sheet, name, frame);
        // Aliases are registered with the same SpriteFrame object as the name, not with frames of
        // their own.
        for (const std::string& alias : ownAliases)
            cache.insertFrame(sheet, alias, frame);
    }

    // Reached only after the whole dictionary was walked; entries skipped on the way do not hold
    // it back.
    sheet->full = true;
    if (image)
        image->release();
}

// Works from the names in the dictionary, so cached frames that the sheet no longer lists are not
// erased here.
void PlistSpriteSheetLoader::reloadFramesFromDictionary(const ValueMap& dictionary, Texture2D* texture,
                                                        std::string_view filePath, SpriteFrameCache& cache)
{
    if (!plistSheetHasFrames(dictionary))
        return;
    const ValueMap& frames = plistSheetLookup(dictionary, "frames").asValueMap();

    auto sheet = std::make_shared<SpriteSheet>();
    sheet->path = filePath;
    sheet->format = FORMAT;

    const int format = plistSheetFormat(dictionary, nullptr);
    // Checked before the loop, so an unsupported format leaves the cached frames in place. It also
    // guarantees that the geometry dereferenced below exists.
    if (format < 0 || format > 3)
        return;

    for (const auto& [name, entry] : frames)
    {
        if (entry.getType() != Value::Type::MAP)
            continue;
        cache.eraseFrame(name);
        const ValueMap& frameDict = entry.asValueMap();
        const PlistSheetFrameGeometry geometry = *plistSheetReadGeometry(frameDict, format);
        SpriteFrame* frame = SpriteFrame::createWithTexture(texture, geometry.rect, geometry.rotated,
                                                            geometry.offset, geometry.sourceSize);
        if (!frame)
            continue;

        std::vector<std::string> ownAliases;
        if (format == 3)
        {
            for (std::string& alias : plistSheetAliases(frameDict))
            {
                // Compares only within this frame's list, while adding compares across the sheet.
                // A list of "a", "a" is inserted once and warns once.
                if (std::find(ownAliases.begin(), ownAliases.end(), alias) != ownAliases.end())
                {
                    plistSheetWarnAlias(alias);
                    continue;
                }
                ownAliases.push_back(std::move(alias));
            }
        }

        cache.insertFrame(sheet, name, frame);
        for (const std::string& alias : ownAliases)
            cache.insertFrame(sheet, alias, frame);
    }
}

} // namespace ax
