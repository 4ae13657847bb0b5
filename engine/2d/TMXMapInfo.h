#pragma once

#include "engine/base/Geometry.h"
#include "engine/base/Object.h"
#include "engine/base/SAXParser.h"
#include "engine/base/Value.h"
#include "engine/base/Vec2.h"
#include "engine/base/Vector.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ax
{

// Flip bits of a cell GID; the low 29 bits are the GID proper (0: empty cell).
enum TMXTileFlags : uint32_t
{
    kTMXTileHorizontalFlag = 0x80000000,
    kTMXTileVerticalFlag = 0x40000000,
    kTMXTileDiagonalFlag = 0x20000000,
    kTMXFlipedAll = kTMXTileHorizontalFlag | kTMXTileVerticalFlag | kTMXTileDiagonalFlag,
    kTMXFlippedMask = ~kTMXFlipedAll,
};

// One "layer" element with its decoded cells.
class TMXLayerInfo : public Object
{
public:
    TMXLayerInfo();
    ~TMXLayerInfo() override;

    ValueMap& getProperties() { return _properties; }
    void setProperties(ValueMap properties);

    ValueMap _properties;
    std::string _name;
    Vec2 _layerSize;
    // malloc'd; after the parse either null or exactly int(width * height) entries.
    uint32_t* _tiles = nullptr;
    bool _visible = true;
    uint8_t _opacity = 255;
    bool _ownTiles = true;
    Vec2 _offset;
};

// A frame of a tile animation: the GID to show and for how many milliseconds.
struct TMXAnimFrame
{
    TMXAnimFrame(uint32_t tileID, float duration) : _tileID(tileID), _duration(duration) {}
    uint32_t _tileID;
    float _duration;
};

// The animation of one tileset tile.
class TMXTileAnimInfo : public Object
{
public:
    static TMXTileAnimInfo* create(uint32_t tileID);
    explicit TMXTileAnimInfo(uint32_t tileID) : _tileID(tileID) {}

    uint32_t _tileID;
    std::vector<TMXAnimFrame> _frames;
};

// One tileset, inline or external.
class TMXTilesetInfo : public Object
{
public:
    TMXTilesetInfo();
    ~TMXTilesetInfo() override;

    // The pixel rectangle of a GID's tile in the tileset image; flip bits are ignored.
    Rect getRectForGID(uint32_t gid);

    // Replaces the animation of a GID, holding one reference to the new one.
    void setAnimationInfo(uint32_t gid, TMXTileAnimInfo* info);
    TMXTileAnimInfo* getAnimationInfo(uint32_t gid) const;

    std::string _name;
    int _firstGid = 0;
    Vec2 _tileSize;
    int _spacing = 0;
    int _margin = 0;
    Vec2 _tileOffset;
    std::string _sourceImage;
    Vec2 _imageSize;
    std::string _originSourceImage;
    // One reference per value.
    std::unordered_map<uint32_t, TMXTileAnimInfo*> _animationInfo;
};

// One "objectgroup" element; each object is a ValueMap.
class TMXObjectGroup : public Object
{
public:
    TMXObjectGroup();
    ~TMXObjectGroup() override;

    const std::string& getGroupName() const { return _groupName; }
    void setGroupName(std::string_view groupName) { _groupName = groupName; }
    const Vec2& getPositionOffset() const { return _positionOffset; }
    void setPositionOffset(const Vec2& offset) { _positionOffset = offset; }
    ValueMap& getProperties() { return _properties; }
    void setProperties(const ValueMap& properties) { _properties = properties; }
    ValueVector& getObjects() { return _objects; }
    void setObjects(const ValueVector& objects) { _objects = objects; }

    // The first object named so, or an empty map.
    ValueMap getObject(std::string_view objectName) const;
    // The property's value, or the empty value.
    Value getProperty(std::string_view propertyName) const;

protected:
    std::string _groupName;
    Vec2 _positionOffset;
    ValueMap _properties;
    ValueVector _objects;
};

// The description of a TMX map, filled by reading the document event by event.
//
// - create/createWithXML give an autoreleased description, or null when the document
//   cannot be read or names a layer or map size out of bounds (one log line).
// - Tilesets kept in their own files are read at once into the same description; one that
//   is already being read (a cycle) or nests too deep is refused with one log line.
// - After the parse the description is read-only; the map node takes the layers' tile
//   arrays over.
class TMXMapInfo : public Object, public SAXDelegator
{
public:
    enum ParentElement
    {
        TMXPropertyNone = 0,
        TMXPropertyMap = 1,
        TMXPropertyLayer = 2,
        TMXPropertyObjectGroup = 3,
        TMXPropertyObject = 4,
        TMXPropertyTile = 5,
        TMXPropertyAnimation = 6,
    };
    enum LayerAttrib
    {
        TMXLayerAttribNone = 1 << 0,
        TMXLayerAttribBase64 = 1 << 1,
        TMXLayerAttribGzip = 1 << 2,
        TMXLayerAttribZlib = 1 << 3,
        TMXLayerAttribCSV = 1 << 4,
    };
    enum Orientation
    {
        TMXOrientationOrtho = 0,
        TMXOrientationHex = 1,
        TMXOrientationIso = 2,
        TMXOrientationStaggered = 3,
    };

    // Most cells one layer, the map, or all the map's layers together may have: each layer
    // takes memory for every one of its cells.
    static constexpr int64_t kMaxCells = int64_t(1) << 24;
    // Deepest nesting of tileset files.
    static constexpr int kMaxTilesetDepth = 8;
    // Most points the map's polygons and polylines may have in all: each takes a point map of
    // about 300 bytes.
    static constexpr int64_t kMaxShapePoints = int64_t(1) << 17;
    // Most objects the map's object groups may have in all: each takes a map of nine values,
    // about a kilobyte, for the ten bytes of an empty element.
    static constexpr int64_t kMaxObjects = int64_t(1) << 16;

    static TMXMapInfo* create(std::string_view tmxFile);
    static TMXMapInfo* createWithXML(std::string_view tmxString, std::string_view resourcePath);

    TMXMapInfo();
    ~TMXMapInfo() override;

    bool initWithTMXFile(std::string_view tmxFile);
    bool initWithXML(std::string_view tmxString, std::string_view resourcePath);
    bool parseXMLFile(std::string_view xmlFilename);
    bool parseXMLString(std::string_view xmlString);

    int getOrientation() const { return _orientation; }
    void setOrientation(int orientation) { _orientation = orientation; }
    int getStaggerAxis() const { return _staggerAxis; }
    void setStaggerAxis(int staggerAxis) { _staggerAxis = staggerAxis; }
    int getStaggerIndex() const { return _staggerIndex; }
    void setStaggerIndex(int staggerIndex) { _staggerIndex = staggerIndex; }
    int getHexSideLength() const { return _hexSideLength; }
    void setHexSideLength(int hexSideLength) { _hexSideLength = hexSideLength; }
    const Vec2& getMapSize() const { return _mapSize; }
    void setMapSize(const Vec2& mapSize) { _mapSize = mapSize; }
    const Vec2& getTileSize() const { return _tileSize; }
    void setTileSize(const Vec2& tileSize) { _tileSize = tileSize; }
    Vector<TMXLayerInfo*>& getLayers() { return _layers; }
    void setLayers(const Vector<TMXLayerInfo*>& layers) { _layers = layers; }
    Vector<TMXTilesetInfo*>& getTilesets() { return _tilesets; }
    void setTilesets(const Vector<TMXTilesetInfo*>& tilesets) { _tilesets = tilesets; }
    Vector<TMXObjectGroup*>& getObjectGroups() { return _objectGroups; }
    void setObjectGroups(const Vector<TMXObjectGroup*>& groups) { _objectGroups = groups; }
    int getParentElement() const { return _parentElement; }
    void setParentElement(int element) { _parentElement = element; }
    int getParentGID() const { return _parentGID; }
    void setParentGID(int gid) { _parentGID = gid; }
    int getLayerAttribs() const { return _layerAttribs; }
    void setLayerAttribs(int attribs) { _layerAttribs = attribs; }
    bool isStoringCharacters() const { return _storingCharacters; }
    void setStoringCharacters(bool storing) { _storingCharacters = storing; }
    ValueMap& getProperties() { return _properties; }
    void setProperties(const ValueMap& properties) { _properties = properties; }
    const std::string& getTMXFileName() const { return _TMXFileName; }
    void setTMXFileName(std::string_view fileName) { _TMXFileName = fileName; }
    std::string_view getCurrentString() const { return _currentString; }
    void setCurrentString(std::string_view currentString) { _currentString = currentString; }
    ValueMapIntKey& getTileProperties() { return _tileProperties; }
    void setTileProperties(const ValueMapIntKey& tileProperties) { _tileProperties = tileProperties; }
    const std::string& getExternalTilesetFileName() const { return _externalTilesetFilename; }

    void startElement(void* ctx, const char* name, const char** atts) override;
    void endElement(void* ctx, const char* name) override;
    void textHandler(void* ctx, const char* s, size_t len) override;

protected:
    void prepareParse(std::string_view tmxFileName, std::string_view resourcePath);

private:
    bool runParser(const char* data, size_t length, std::string_view fileName);
    void startTileset(const ValueMap& attributeDict);
    void startLayer(const ValueMap& attributeDict);
    void startObject(const ValueMap& attributeDict);
    void endData();
    void fail(std::string_view what);

    int _orientation = TMXOrientationOrtho;
    int _staggerAxis = 1;
    int _staggerIndex = 1;
    int _hexSideLength = 0;
    Vec2 _mapSize;
    Vec2 _tileSize;
    Vector<TMXLayerInfo*> _layers;
    Vector<TMXTilesetInfo*> _tilesets;
    Vector<TMXObjectGroup*> _objectGroups;
    int _parentElement = TMXPropertyNone;
    int _parentGID = 0;
    int _layerAttribs = 0;
    bool _storingCharacters = false;
    ValueMap _properties;
    int _xmlTileIndex = 0;
    std::string _TMXFileName;
    std::string _resources;
    std::string _currentString;
    ValueMapIntKey _tileProperties;
    int _currentFirstGID = -1;
    bool _recordFirstGID = true;
    std::string _externalTilesetFilename;
    std::string _externalTilesetFullPath;
    std::string _currentPropertyName;
    // Full paths of the tileset files being read, outermost first.
    std::vector<std::string> _tilesetStack;
    // A size out of bounds: the rest of the document is skipped and the parse fails.
    bool _failed = false;
    // Cells of all the layers read so far.
    int64_t _layerCells = 0;
    // Points of all the polygons and polylines read so far.
    int64_t _shapePoints = 0;
    // Objects of all the object groups read so far.
    int64_t _objectCount = 0;
};

} // namespace ax
