/*
 * Builds layers, tilesets, object groups and properties from a TMX map as the XML parser reports
 * its elements. startElement creates the objects and records in _parentElement what the following
 * properties belong to, textHandler gathers character data, and endElement decodes tile data or
 * stores a property's text. Elements attach to the latest entry of a list, so their order in the
 * document matters. A tileset kept in its own file is parsed by a nested run into the same object.
 * Once _failed is set, all three handlers ignore the rest and the parse returns false.
 */
#include "engine/2d/TMXMapInfo.h"

#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Utils.h"
#include "engine/base/ZipUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ax
{

namespace
{

// A missing key gives one shared null value, so the caller gets a usable reference either way. A
// found value lives only as long as dict.
const Value& tmxAttribute(const ValueMap& dict, std::string_view key)
{
    static const Value kNone;
    auto it = dict.find(std::string(key));
    return it == dict.end() ? kNone : it->second;
}

std::string tmxAttributeText(const ValueMap& dict, std::string_view key)
{
    const Value& v = tmxAttribute(dict, key);
    return v.isNull() ? std::string() : v.asString();
}

// The cell count of a width x height in tiles, or -1 when the size is out of bounds.
int64_t tmxCellCount(const Vec2& size)
{
    // NaN has to be caught first, since it would pass the comparisons and reach the integer cast.
    // Zero is no error: 0 x 50 gives 0 cells, and such a layer gets no tile array.
    if (!std::isfinite(size.x) || !std::isfinite(size.y) || size.x < 0 || size.y < 0)
        return -1;
    // Checked as a double before the cast, so a huge size never reaches a conversion that cannot
    // hold it.
    double product = double(size.x) * double(size.y);
    if (product > double(TMXMapInfo::kMaxCells))
        return -1;
    return static_cast<int64_t>(size.x * size.y);
}

// A fresh zero-filled array of `cells` GIDs holding the first little-endian words of
// `bytes`; null for no cells.
uint32_t* tmxTilesFromBytes(const uint8_t* bytes, size_t length, int64_t cells)
{
    // This also covers the -1 of a bad size, so callers can pass tmxCellCount's result straight
    // in.
    if (cells <= 0)
        return nullptr;
    // The array must come from calloc or malloc, because the layer gives it back with free.
    auto* tiles = static_cast<uint32_t*>(calloc(static_cast<size_t>(cells), sizeof(uint32_t)));
    if (!tiles)
        throw std::bad_alloc();
    // Short input leaves the remaining cells 0 and surplus input is dropped, so the array matches
    // the layer size whatever the data holds. With length 0 no byte is read, so bytes may then be
    // null.
    size_t words = std::min<size_t>(length / 4, static_cast<size_t>(cells));
    for (size_t i = 0; i < words; ++i)
    {
        const uint8_t* p = bytes + i * 4;
        // Put together byte by byte, so neither the machine's byte order nor alignment matters: 05
        // 00 00 80 becomes 0x80000005. Each byte is widened to unsigned first, which keeps the
        // shift by 24 well defined.
        tiles[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    return tiles;
}

void tmxSetTiles(TMXLayerInfo* layer, uint32_t* tiles)
{
    // The layer takes over the new array and frees the one it owned before, so a second data
    // element does not leak the first one's tiles.
    if (layer->_ownTiles)
        free(layer->_tiles);
    layer->_tiles = tiles;
    layer->_ownTiles = true;
}

// The map's name in log lines.
std::string_view tmxSourceName(const std::string& fileName)
{
    return fileName.empty() ? std::string_view("<string>") : std::string_view(fileName);
}

std::string tmxDirectoryOf(std::string_view path)
{
    // The slash is kept so that a file name can be appended: maps/a/level.tmx gives maps/a/, and a
    // bare name gives an empty string.
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

} // namespace

// ---- TMXLayerInfo

TMXLayerInfo::TMXLayerInfo() = default;

TMXLayerInfo::~TMXLayerInfo()
{
    // Frees the array only while the layer owns it. Code that keeps the tiles beyond the layer's
    // life has to clear _ownTiles, or it is left with freed memory.
    if (_ownTiles)
        free(_tiles);
    _tiles = nullptr;
}

void TMXLayerInfo::setProperties(ValueMap properties)
{
    // The swap leaves the old map in the parameter, which is destroyed on return.
    _properties.swap(properties);
}

// ---- TMXTileAnimInfo

TMXTileAnimInfo* TMXTileAnimInfo::create(uint32_t tileID)
{
    auto* info = new TMXTileAnimInfo(tileID);
    info->autorelease();
    return info;
}

// ---- TMXTilesetInfo

TMXTilesetInfo::TMXTilesetInfo() = default;

TMXTilesetInfo::~TMXTilesetInfo()
{
    // Gives back the reference that setAnimationInfo took for each entry.
    for (auto& [gid, info] : _animationInfo)
        info->release();
    _animationInfo.clear();
}

Rect TMXTilesetInfo::getRectForGID(uint32_t gid)
{
    Rect rect;
    rect.size = Size(_tileSize.x, _tileSize.y);
    // Flip bits are masked off before the subtraction, or they would count as part of the tile
    // number. The arithmetic is unsigned, so a GID below _firstGid would wrap to a huge tile
    // number; pass only GIDs of this tileset.
    gid &= kTMXFlippedMask;
    gid = gid - static_cast<uint32_t>(_firstGid);
    // A row of n tiles has n - 1 gaps, so one spacing is added before dividing by tile plus gap.
    // An image 136 wide with margin 1, spacing 2 and 32-pixel tiles gives 137 / 34, cut to 4
    // columns.
    float columnsF = (_imageSize.x - float(_margin) + float(_spacing)) / (_tileSize.x + float(_spacing));
    // An image too narrow for one tile (or a degenerate size) has no columns: the first
    // tile's place stands for every GID.
    if (!std::isfinite(columnsF) || columnsF < 1.0f || columnsF > float(INT32_MAX))
    {
        rect.origin.x = float(_margin);
        rect.origin.y = float(_margin);
        return rect;
    }
    auto columns = static_cast<uint32_t>(static_cast<int>(columnsF));
    // With 8 columns of 32-pixel tiles, no margin or spacing and _firstGid 1, GID 10 is local tile
    // 9: column 1, row 1, origin (32, 32).
    rect.origin.x = float(gid % columns) * (_tileSize.x + float(_spacing)) + float(_margin);
    rect.origin.y = float(gid / columns) * (_tileSize.y + float(_spacing)) + float(_margin);
    return rect;
}

void TMXTilesetInfo::setAnimationInfo(uint32_t gid, TMXTileAnimInfo* info)
{
    // Retained before the old entry is released, so setting the same object again cannot destroy
    // it in between. The info must not be null.
    info->retain();
    auto it = _animationInfo.find(gid);
    if (it != _animationInfo.end())
    {
        it->second->release();
        it->second = info;
    }
    else
    {
        _animationInfo.emplace(gid, info);
    }
}

TMXTileAnimInfo* TMXTilesetInfo::getAnimationInfo(uint32_t gid) const
{
    auto it = _animationInfo.find(gid);
    return it == _animationInfo.end() ? nullptr : it->second;
}

// ---- TMXObjectGroup

TMXObjectGroup::TMXObjectGroup() = default;
TMXObjectGroup::~TMXObjectGroup() = default;

ValueMap TMXObjectGroup::getObject(std::string_view objectName) const
{
    // The first object with the name wins. The caller gets a copy, so changing it does not change
    // the group, and an empty map means that nothing matched.
    for (const auto& v : _objects)
    {
        if (v.getType() != Value::Type::MAP)
            continue;
        const ValueMap& dict = v.asValueMap();
        auto it = dict.find(std::string("name"));
        if (it != dict.end() && it->second.asString() == objectName)
            return dict;
    }
    return ValueMap();
}

Value TMXObjectGroup::getProperty(std::string_view propertyName) const
{
    auto it = _properties.find(std::string(propertyName));
    return it == _properties.end() ? Value() : it->second;
}

// ---- TMXMapInfo

TMXMapInfo* TMXMapInfo::create(std::string_view tmxFile)
{
    auto* info = new TMXMapInfo();
    // The new object starts with one reference. On success the autorelease pool takes charge of
    // it; on failure it is released here, together with whatever was parsed so far.
    if (info->initWithTMXFile(tmxFile))
    {
        info->autorelease();
        return info;
    }
    info->release();
    return nullptr;
}

TMXMapInfo* TMXMapInfo::createWithXML(std::string_view tmxString, std::string_view resourcePath)
{
    auto* info = new TMXMapInfo();
    if (info->initWithXML(tmxString, resourcePath))
    {
        info->autorelease();
        return info;
    }
    info->release();
    return nullptr;
}

TMXMapInfo::TMXMapInfo() = default;
TMXMapInfo::~TMXMapInfo() = default;

void TMXMapInfo::prepareParse(std::string_view tmxFileName, std::string_view resourcePath)
{
    // An empty argument leaves its member as it is. On a new object built from a string
    // _TMXFileName therefore stays empty, and tileset paths are then built from _resources.
    if (!tmxFileName.empty())
        _TMXFileName = FileUtils::getInstance()->fullPathForFilename(tmxFileName);
    if (!resourcePath.empty())
        _resources = resourcePath;
    if (_objectGroups.capacity() < 4)
        _objectGroups.reserve(4);
    // Only the state of the running parse is reset; layers, tilesets and object groups already
    // collected stay in their lists.
    _currentString.clear();
    _storingCharacters = false;
    _layerAttribs = TMXLayerAttribNone;
    _parentElement = TMXPropertyNone;
    _currentFirstGID = -1;
    _externalTilesetFullPath.clear();
    _failed = false;
}

bool TMXMapInfo::initWithTMXFile(std::string_view tmxFile)
{
    prepareParse(tmxFile, "");
    if (_TMXFileName.empty())
    {
        AXLOGE("{}TMXMapInfo: can't find the map '{}'\n", tmxFile);
        return false;
    }
    return parseXMLFile(_TMXFileName);
}

bool TMXMapInfo::initWithXML(std::string_view tmxString, std::string_view resourcePath)
{
    prepareParse("", resourcePath);
    return parseXMLString(tmxString);
}

bool TMXMapInfo::runParser(const char* data, size_t length, std::string_view fileName)
{
    // The parser is local, so startTileset can start a nested run from inside a callback of the
    // outer one, with both reporting to this object. Null data means that the text is read from
    // fileName.
    SAXParser parser;
    parser.setDelegator(this);
    bool ok = data ? parser.parse(data, length, SAXParser::TextMode::TRIM)
                   : parser.parse(fileName, SAXParser::TextMode::TRIM);
    // A missing file fails without a word from the parser: name the map either way.
    if (!ok)
        AXLOGE("{}TMXMapInfo: can't read or parse the map '{}'\n", data ? "<string>" : fileName);
    // The XML can be well formed while a handler has rejected its content, so both conditions
    // count.
    return ok && !_failed;
}

bool TMXMapInfo::parseXMLFile(std::string_view xmlFilename)
{
    return runParser(nullptr, 0, xmlFilename);
}

bool TMXMapInfo::parseXMLString(std::string_view xmlString)
{
    if (xmlString.empty())
        return false;
    return runParser(xmlString.data(), xmlString.size(), "");
}

void TMXMapInfo::fail(std::string_view what)
{
    AXLOGE("{}TMXMapInfo: {} in '{}' has a size out of bounds (at most {} cells)\n", what,
           tmxSourceName(_TMXFileName), kMaxCells);
    // The parser is not stopped here. The handlers return at once from now on, and runParser turns
    // the flag into a false result.
    _failed = true;
}

void TMXMapInfo::startTileset(const ValueMap& attributeDict)
{
    std::string externalTilesetFilename = tmxAttributeText(attributeDict, "source");
    int firstGid = std::max(0, tmxAttribute(attributeDict, "firstgid").asInt());
    if (!externalTilesetFilename.empty())
    {
        _externalTilesetFilename = externalTilesetFilename;
        std::string path;
        // A map file finds its tilesets from its own directory: maps/level.tmx with the source
        // ground.tsx gives maps/ground.tsx. When the map's name has no directory, the resource
        // path takes that place.
        if (_TMXFileName.find('/') != std::string::npos)
            path = tmxDirectoryOf(_TMXFileName) + externalTilesetFilename;
        else
            path = _resources + "/" + externalTilesetFilename;
        _externalTilesetFullPath = FileUtils::getInstance()->fullPathForFilename(path);
        // The first GID is given in the map, not in the tileset's own file, so it waits here for
        // the nested run. With firstgid 65 in the map, the tileset built from the file gets
        // _firstGid 65.
        _currentFirstGID = firstGid;
        _recordFirstGID = false;

        const std::string& full = _externalTilesetFullPath;
        // The stack holds the tileset files being read right now, so meeting one of them again
        // means a cycle. Using the same file for two tilesets side by side is allowed, because its
        // entry is popped after each read.
        if (!full.empty() &&
            std::find(_tilesetStack.begin(), _tilesetStack.end(), full) != _tilesetStack.end())
        {
            AXLOGW("{}TMXMapInfo: tileset '{}' refers to itself; not read again\n", full);
            return;
        }
        if (_tilesetStack.size() >= size_t(kMaxTilesetDepth))
        {
            AXLOGW("{}TMXMapInfo: tileset '{}' nests deeper than {} files; not read\n", full,
                   kMaxTilesetDepth);
            return;
        }
        _tilesetStack.push_back(full);
        // The result is not used: a tileset file that cannot be read is logged by runParser but
        // does not by itself fail the map. Content that sets _failed does.
        parseXMLFile(full);
        _tilesetStack.pop_back();
        return;
    }

    if (_externalTilesetFullPath.empty())
        _externalTilesetFullPath = _TMXFileName;
    auto* tileset = new TMXTilesetInfo();
    tileset->_name = tmxAttributeText(attributeDict, "name");
    // A tileset written inside the map carries its own firstgid; one read from a separate file
    // takes the value left by the element that referred to it.
    if (_recordFirstGID)
    {
        tileset->_firstGid = firstGid;
    }
    else
    {
        tileset->_firstGid = _currentFirstGID;
        _currentFirstGID = 0;
    }
    tileset->_spacing = tmxAttribute(attributeDict, "spacing").asInt();
    tileset->_margin = tmxAttribute(attributeDict, "margin").asInt();
    tileset->_tileSize = Vec2(tmxAttribute(attributeDict, "tilewidth").asFloat(),
                              tmxAttribute(attributeDict, "tileheight").asFloat());
    _tilesets.pushBack(tileset);
    tileset->release();
}

void TMXMapInfo::startLayer(const ValueMap& attributeDict)
{
    auto* layer = new TMXLayerInfo();
    layer->_name = tmxAttributeText(attributeDict, "name");
    layer->_layerSize =
        Vec2(tmxAttribute(attributeDict, "width").asFloat(), tmxAttribute(attributeDict, "height").asFloat());
    const Value& visible = tmxAttribute(attributeDict, "visible");
    layer->_visible = visible.isNull() ? true : visible.asBool();
    const Value& opacity = tmxAttribute(attributeDict, "opacity");
    if (opacity.isNull())
    {
        layer->_opacity = 255;
    }
    else
    {
        float scaled = opacity.asFloat() * 255.0f;
        // Out-of-range text wraps like the 8-bit store it lands in, never through an
        // undefined float conversion.
        int64_t whole = std::isfinite(scaled) ? static_cast<int64_t>(std::clamp(scaled, -1e9f, 1e9f)) : 0;
        // An opacity of 0.5 gives 127.5 and is stored as 127; 1.5 gives 382, which wraps to 126.
        layer->_opacity = static_cast<uint8_t>(whole);
    }
    layer->_offset =
        Vec2(tmxAttribute(attributeDict, "x").asFloat(), tmxAttribute(attributeDict, "y").asFloat());
    // The list's reference keeps the layer alive after the release, so it can still be used below.
    // Its tiles stay unset until the data element comes.
    _layers.pushBack(layer);
    layer->release();
    _parentElement = TMXPropertyLayer;
    const int64_t cells = tmxCellCount(layer->_layerSize);
    if (cells < 0)
    {
        fail(fmt::format("layer '{}'", layer->_name));
        return;
    }
    // Layers that each keep within the limit could still add up to far too much memory, so their
    // sum is bounded as well.
    _layerCells += cells;
    if (_layerCells > kMaxCells)
    {
        AXLOGE("{}TMXMapInfo: layer '{}' takes the layers of '{}' past {} cells in all\n", layer->_name,
               tmxSourceName(_TMXFileName), kMaxCells);
        _failed = true;
    }
}

void TMXMapInfo::startObject(const ValueMap& attributeDict)
{
    TMXObjectGroup* objectGroup = _objectGroups.back();
    if (!objectGroup)
        return;
    // Counted over all groups of the map and checked before the object is built, so spreading
    // objects over many groups does not get past the limit.
    if (++_objectCount > kMaxObjects)
    {
        AXLOGE("{}TMXMapInfo: the object groups of '{}' have more than {} objects in all\n",
               tmxSourceName(_TMXFileName), kMaxObjects);
        _failed = true;
        return;
    }
    ValueMap dict;
    // These are stored as text, with an empty string for a missing attribute, so the keys exist on
    // every object. Width and height are replaced by numbers further down.
    for (const char* key : {"name", "type", "width", "height", "gid", "id"})
        dict[key] = Value(tmxAttributeText(attributeDict, key));

    float scale = Director::getInstance()->getContentScaleFactor();
    const Vec2& offset = objectGroup->getPositionOffset();
    int x = tmxAttribute(attributeDict, "x").asInt();
    int y = tmxAttribute(attributeDict, "y").asInt();
    int width = tmxAttribute(attributeDict, "width").asInt();
    int height = tmxAttribute(attributeDict, "height").asInt();
    dict["x"] = Value((float(x) + offset.x) / scale);
    // TMX counts y downwards from the top, while the result is the object's lower edge counted
    // upwards. Ten rows of 32 pixels, y 64, height 32 and no offset give 320 - 64 - 32 = 224, or
    // 112 at a scale of 2. The map element must have been read before, as it supplies both sizes.
    float bottom = _mapSize.y * _tileSize.y - float(y) - offset.y - float(height);
    dict["y"] = Value(bottom / scale);
    dict["width"] = Value(float(width) / scale);
    dict["height"] = Value(float(height) / scale);
    dict["rotation"] = Value(tmxAttribute(attributeDict, "rotation").asDouble());

    // The object is now the last of its group, which is where property, polygon and polyline
    // elements look for their owner.
    objectGroup->getObjects().push_back(Value(std::move(dict)));
    _parentElement = TMXPropertyObject;
}

void TMXMapInfo::startElement(void* /*ctx*/, const char* name, const char** atts)
{
    if (_failed)
        return;
    std::string_view elementName(name);
    ValueMap attributeDict;
    if (atts)
    {
        // The list holds names and values in turn and ends with a null. A name given twice keeps
        // its last value.
        for (int i = 0; atts[i] && atts[i + 1]; i += 2)
            attributeDict[atts[i]] = Value(std::string_view(atts[i + 1]));
    }

    if (elementName == "map")
    {
        std::string orientation = tmxAttributeText(attributeDict, "orientation");
        if (orientation == "orthogonal")
            _orientation = TMXOrientationOrtho;
        else if (orientation == "isometric")
            _orientation = TMXOrientationIso;
        else if (orientation == "hexagonal")
            _orientation = TMXOrientationHex;
        else if (orientation == "staggered")
            _orientation = TMXOrientationStaggered;

        std::string staggerAxis = tmxAttributeText(attributeDict, "staggeraxis");
        if (staggerAxis == "x")
            _staggerAxis = 0;
        else if (staggerAxis == "y")
            _staggerAxis = 1;
        std::string staggerIndex = tmxAttributeText(attributeDict, "staggerindex");
        if (staggerIndex == "odd")
            _staggerIndex = 0;
        else if (staggerIndex == "even")
            _staggerIndex = 1;

        _hexSideLength = tmxAttribute(attributeDict, "hexsidelength").asInt();
        _mapSize = Vec2(tmxAttribute(attributeDict, "width").asFloat(),
                        tmxAttribute(attributeDict, "height").asFloat());
        _tileSize = Vec2(tmxAttribute(attributeDict, "tilewidth").asFloat(),
                         tmxAttribute(attributeDict, "tileheight").asFloat());
        _parentElement = TMXPropertyMap;
        if (tmxCellCount(_mapSize) < 0)
            fail("the map");
    }
    else if (elementName == "tileset")
    {
        startTileset(attributeDict);
    }
    else if (elementName == "tile")
    {
        // The element has two meanings: in a layer it is the next cell of tile data written as
        // XML, elsewhere it describes one tile of the latest tileset.
        if (_parentElement == TMXPropertyLayer)
        {
            TMXLayerInfo* layer = _layers.back();
            int64_t cells = layer ? tmxCellCount(layer->_layerSize) : -1;
            // Surplus tile elements are ignored once every cell is filled, and nothing is written
            // when the layer has no array.
            if (layer && layer->_tiles && _xmlTileIndex >= 0 && _xmlTileIndex < cells)
            {
                layer->_tiles[_xmlTileIndex] = tmxAttribute(attributeDict, "gid").asUnsignedInt();
                ++_xmlTileIndex;
            }
        }
        else
        {
            TMXTilesetInfo* tileset = _tilesets.back();
            if (!tileset)
                return;
            // Ids count within the tileset, so id 3 with _firstGid 65 is GID 68. The value stays
            // in _parentGID to tell later property, animation and frame elements which tile they
            // belong to.
            _parentGID = tileset->_firstGid + tmxAttribute(attributeDict, "id").asInt();
            _tileProperties[_parentGID] = Value(ValueMap());
            _parentElement = TMXPropertyTile;
        }
    }
    else if (elementName == "layer")
    {
        startLayer(attributeDict);
    }
    else if (elementName == "objectgroup")
    {
        auto* objectGroup = new TMXObjectGroup();
        objectGroup->setGroupName(tmxAttributeText(attributeDict, "name"));
        // A group's offset is given in tiles and kept in pixels: x 2 with 32-pixel tiles becomes
        // 64.
        Vec2 offset(tmxAttribute(attributeDict, "x").asFloat() * _tileSize.x,
                    tmxAttribute(attributeDict, "y").asFloat() * _tileSize.y);
        objectGroup->setPositionOffset(offset);
        _objectGroups.pushBack(objectGroup);
        objectGroup->release();
        _parentElement = TMXPropertyObjectGroup;
    }
    else if (elementName == "tileoffset")
    {
        if (TMXTilesetInfo* tileset = _tilesets.back())
            tileset->_tileOffset =
                Vec2(tmxAttribute(attributeDict, "x").asFloat(), tmxAttribute(attributeDict, "y").asFloat());
    }
    else if (elementName == "image")
    {
        TMXTilesetInfo* tileset = _tilesets.back();
        if (!tileset)
            return;
        std::string imagename = tmxAttributeText(attributeDict, "source");
        tileset->_originSourceImage = imagename;
        // The image is looked up beside the file that _externalTilesetFullPath names:
        // sets/ground.tsx with img/a.png gives sets/img/a.png. _originSourceImage keeps the text
        // as written.
        if (_externalTilesetFullPath.find('/') != std::string::npos)
            tileset->_sourceImage = tmxDirectoryOf(_externalTilesetFullPath) + imagename;
        else
            tileset->_sourceImage = _resources + (_resources.empty() ? "" : "/") + imagename;
    }
    else if (elementName == "data")
    {
        std::string encoding = tmxAttributeText(attributeDict, "encoding");
        std::string compression = tmxAttributeText(attributeDict, "compression");
        if (encoding == "base64")
        {
            // Encoded tiles arrive as character data, so here they are only marked for collecting;
            // endData decodes them when the element closes.
            _layerAttribs |= TMXLayerAttribBase64;
            _storingCharacters = true;
            if (compression == "gzip")
                _layerAttribs |= TMXLayerAttribGzip;
            else if (compression == "zlib")
                _layerAttribs |= TMXLayerAttribZlib;
        }
        else if (encoding == "csv")
        {
            _layerAttribs |= TMXLayerAttribCSV;
            _storingCharacters = true;
        }
        else if (encoding.empty())
        {
            _layerAttribs |= TMXLayerAttribNone;
            if (TMXLayerInfo* layer = _layers.back())
            {
                // Without an encoding each cell is a child element, so the zero-filled array has
                // to exist before the first of them arrives.
                int64_t cells = tmxCellCount(layer->_layerSize);
                tmxSetTiles(layer, cells > 0 ? tmxTilesFromBytes(nullptr, 0, cells) : nullptr);
            }
        }
    }
    else if (elementName == "object")
    {
        startObject(attributeDict);
    }
    else if (elementName == "property")
    {
        _currentPropertyName.clear();
        _storingCharacters = true;
        std::string propertyName = tmxAttributeText(attributeDict, "name");
        // The attribute's value is stored first. Text inside the element, if there is some,
        // replaces it when the element closes.
        Value value(tmxAttributeText(attributeDict, "value"));
        switch (_parentElement)
        {
        case TMXPropertyNone:
            _storingCharacters = false;
            return;
        case TMXPropertyMap:
            // With emplace the first of two properties with one name keeps its attribute value;
            // objects and tiles assign instead, so there the last one wins.
            _properties.emplace(propertyName, value);
            break;
        case TMXPropertyLayer:
            if (TMXLayerInfo* layer = _layers.back())
                layer->getProperties().emplace(propertyName, value);
            break;
        case TMXPropertyObjectGroup:
            if (TMXObjectGroup* group = _objectGroups.back())
                group->getProperties().emplace(propertyName, value);
            break;
        case TMXPropertyObject:
        {
            TMXObjectGroup* group = _objectGroups.back();
            if (group && !group->getObjects().empty() &&
                group->getObjects().back().getType() == Value::Type::MAP)
                group->getObjects().back().asValueMap()[propertyName] = value;
            break;
        }
        case TMXPropertyTile:
        {
            Value& tile = _tileProperties[_parentGID];
            if (tile.getType() != Value::Type::MAP)
                tile = Value(ValueMap());
            tile.asValueMap()[propertyName] = value;
            break;
        }
        default:
            return;
        }
        // Set only when the property has an owner. While it is not empty, textHandler keeps spaces
        // and line breaks, and endElement knows under which key the text belongs.
        _currentPropertyName = propertyName;
    }
    else if (elementName == "polygon" || elementName == "polyline")
    {
        TMXObjectGroup* group = _objectGroups.back();
        if (!group || group->getObjects().empty() || group->getObjects().back().getType() != Value::Type::MAP)
            return;
        std::string value = tmxAttributeText(attributeDict, "points");
        if (value.empty())
            return;
        const Vec2& offset = group->getPositionOffset();
        ValueVector points;
        // Pieces between spaces; spaces in a row, before or after make no point.
        for (size_t start = 0, end = 0; start < value.size(); start = end + 1)
        {
            end = value.find(' ', start);
            if (end == std::string::npos)
                end = value.size();
            if (end == start)
                continue;
            // The limit covers all shapes of the map together, so many small polygons are held to
            // it just like one huge one.
            if (++_shapePoints > kMaxShapePoints)
            {
                AXLOGE("{}TMXMapInfo: the polygons and polylines of '{}' have more than {} points in all\n",
                       tmxSourceName(_TMXFileName), kMaxShapePoints);
                _failed = true;
                return;
            }
            std::string piece = value.substr(start, end - start);
            // With a group offset of (64, 0) the piece 10,5 becomes x 74 and y 5. Unlike the
            // object's own position, points are neither scaled nor flipped. A piece without a
            // comma gives x alone, and a third number is dropped.
            ValueMap point;
            size_t comma = piece.find(',');
            std::string first = piece.substr(0, comma);
            if (!first.empty() || comma != std::string::npos)
                point["x"] = Value(atoi(first.c_str()) + static_cast<int>(offset.x));
            if (comma != std::string::npos)
            {
                std::string second = piece.substr(comma + 1);
                second = second.substr(0, second.find(','));
                point["y"] = Value(atoi(second.c_str()) + static_cast<int>(offset.y));
            }
            points.push_back(Value(std::move(point)));
        }
        if (points.empty())
            return;
        group->getObjects().back().asValueMap()[elementName == "polygon" ? "points" : "polylinePoints"] =
            Value(std::move(points));
    }
    else if (elementName == "animation")
    {
        TMXTilesetInfo* tileset = _tilesets.back();
        if (!tileset)
            return;
        // Stored under the GID that the enclosing tile element set. The new info is autoreleased,
        // and setAnimationInfo takes the reference that keeps it.
        tileset->setAnimationInfo(static_cast<uint32_t>(_parentGID),
                                  TMXTileAnimInfo::create(static_cast<uint32_t>(_parentGID)));
        _parentElement = TMXPropertyAnimation;
    }
    else if (elementName == "frame")
    {
        TMXTilesetInfo* tileset = _tilesets.back();
        if (!tileset)
            return;
        TMXTileAnimInfo* info = tileset->getAnimationInfo(static_cast<uint32_t>(_parentGID));
        if (!info)
            return;
        // Frames name tiles by their id within the tileset, so the first GID is added here as it
        // is for tile elements.
        uint32_t tileID =
            static_cast<uint32_t>(tileset->_firstGid) + tmxAttribute(attributeDict, "tileid").asUnsignedInt();
        info->_frames.emplace_back(tileID, tmxAttribute(attributeDict, "duration").asFloat());
    }
}

void TMXMapInfo::endData()
{
    TMXLayerInfo* layer = _layers.back();
    int64_t cells = layer ? tmxCellCount(layer->_layerSize) : -1;
    if (_layerAttribs & TMXLayerAttribBase64)
    {
        _storingCharacters = false;
        uint8_t* buffer = nullptr;
        int length = utils::base64Decode(_currentString.data(), _currentString.size(), &buffer);
        if (!buffer || length <= 0)
        {
            free(buffer);
            AXLOGW("{}TiledMap: decode data error\n");
            return;
        }
        uint32_t* tiles = nullptr;
        if (_layerAttribs & (TMXLayerAttribGzip | TMXLayerAttribZlib))
        {
            // A cell takes 4 bytes, so a layer of 100 x 100 is expected to unpack to 40000; -1 is
            // passed when there is no usable size.
            int64_t hint = cells > 0 ? cells * 4 : -1;
            Data inflated = ZipUtils::inflateToBuffer(buffer, static_cast<size_t>(length), hint);
            free(buffer);
            if (inflated.isNull())
            {
                AXLOGW("{}TiledMap: inflate data error\n");
                return;
            }
            tiles = tmxTilesFromBytes(inflated.getBytes(), inflated.getSize(), cells);
        }
        else
        {
            tiles = tmxTilesFromBytes(buffer, static_cast<size_t>(length), cells);
            free(buffer);
        }
        // The layer becomes the owner of the array; without a layer nobody would free it, so that
        // happens here.
        if (layer)
            tmxSetTiles(layer, tiles);
        else
            free(tiles);
        _currentString.clear();
    }
    else if (_layerAttribs & TMXLayerAttribCSV)
    {
        _storingCharacters = false;
        std::vector<uint32_t> gids;
        size_t lineStart = 0;
        while (lineStart < _currentString.size())
        {
            size_t lineEnd = _currentString.find('\n', lineStart);
            if (lineEnd == std::string::npos)
                lineEnd = _currentString.size();
            // Pieces as a stream split at commas gives them: no empty piece after a final comma.
            size_t pieceStart = lineStart;
            while (pieceStart < lineEnd)
            {
                size_t comma = _currentString.find(',', pieceStart);
                if (comma == std::string::npos || comma > lineEnd)
                    comma = lineEnd;
                std::string piece = _currentString.substr(pieceStart, comma - pieceStart);
                // An empty piece reads as 0, so 5,,7 gives 5, 0 and 7 and later cells keep their
                // places. The unsigned conversion also holds GIDs above 2147483647, which occur
                // when the top bit is set.
                gids.push_back(static_cast<uint32_t>(strtoul(piece.c_str(), nullptr, 10)));
                pieceStart = comma + 1;
            }
            lineStart = lineEnd + 1;
        }
        if (layer)
        {
            // The GIDs are written out as little-endian bytes so that tmxTilesFromBytes treats
            // them like binary data: missing cells become 0 and surplus ones are dropped.
            std::vector<uint8_t> bytes(gids.size() * 4);
            for (size_t i = 0; i < gids.size(); ++i)
            {
                bytes[i * 4] = uint8_t(gids[i]);
                bytes[i * 4 + 1] = uint8_t(gids[i] >> 8);
                bytes[i * 4 + 2] = uint8_t(gids[i] >> 16);
                bytes[i * 4 + 3] = uint8_t(gids[i] >> 24);
            }
            tmxSetTiles(layer, tmxTilesFromBytes(bytes.data(), bytes.size(), cells));
        }
        _currentString.clear();
    }
    else if (_layerAttribs & TMXLayerAttribNone)
    {
        // The tile elements of the next layer start again at its first cell.
        _xmlTileIndex = 0;
    }
}

void TMXMapInfo::endElement(void* /*ctx*/, const char* name)
{
    if (_failed)
        return;
    std::string_view elementName(name);
    if (elementName == "data")
    {
        endData();
    }
    else if (elementName == "map" || elementName == "layer" || elementName == "objectgroup" ||
             elementName == "object" || elementName == "animation")
    {
        // Closing one of these leaves no current owner, so a property that follows is not stored
        // until another element sets one.
        _parentElement = TMXPropertyNone;
    }
    else if (elementName == "tileset")
    {
        // A reference to a tileset file switched this off. From here on the next tileset reads its
        // own firstgid again.
        _recordFirstGID = true;
    }
    else if (elementName == "property")
    {
        _storingCharacters = false;
        // An element without text keeps the value stored from its attribute.
        if (!_currentString.empty() && !_currentPropertyName.empty())
        {
            Value text(_currentString);
            switch (_parentElement)
            {
            case TMXPropertyMap:
            {
                auto it = _properties.find(_currentPropertyName);
                if (it != _properties.end())
                    it.value() = text;
                break;
            }
            case TMXPropertyLayer:
            case TMXPropertyObjectGroup:
            {
                ValueMap* props = nullptr;
                if (_parentElement == TMXPropertyLayer && _layers.back())
                    props = &_layers.back()->getProperties();
                else if (_parentElement == TMXPropertyObjectGroup && _objectGroups.back())
                    props = &_objectGroups.back()->getProperties();
                if (props)
                {
                    auto it = props->find(_currentPropertyName);
                    if (it != props->end())
                        it.value() = text;
                }
                break;
            }
            case TMXPropertyObject:
            {
                TMXObjectGroup* group = _objectGroups.back();
                if (group && !group->getObjects().empty() &&
                    group->getObjects().back().getType() == Value::Type::MAP)
                    group->getObjects().back().asValueMap()[_currentPropertyName] = text;
                break;
            }
            case TMXPropertyTile:
            {
                Value& tile = _tileProperties[_parentGID];
                if (tile.getType() == Value::Type::MAP)
                    tile.asValueMap()[_currentPropertyName] = text;
                break;
            }
            default:
                break;
            }
        }
        // Cleared whether or not the text was stored, so that it cannot run into the next property
        // or tile data.
        _currentString.clear();
        _currentPropertyName.clear();
    }
}

void TMXMapInfo::textHandler(void* /*ctx*/, const char* s, size_t len)
{
    if (_failed || !s)
        return;
    std::string text(s, strnlen(s, len));
    // Property text loses only its carriage returns. In tile data spaces and line breaks are mere
    // layout and go too; CSV rows stay apart because a row that has a successor ends in a comma,
    // so 1,2, followed by 3,4 on the next line joins to 1,2,3,4.
    if (!_currentPropertyName.empty())
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    else
        text.erase(std::remove_if(text.begin(), text.end(),
                                  [](char c) { return c == '\n' || c == '\r' || c == ' '; }),
                   text.end());
    // Appended rather than assigned, because a SAX parser may deliver one run of text in several
    // calls.
    if (_storingCharacters)
        _currentString += text;
}

} // namespace ax
