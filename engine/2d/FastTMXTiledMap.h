#pragma once

#include "engine/2d/Node.h"
#include "engine/2d/TMXMapInfo.h"
#include "engine/base/Value.h"
#include "engine/base/Vec2.h"
#include "engine/base/Vector.h"

#include <string>
#include <string_view>

namespace ax
{

class FastTMXLayer;

// A TMX map in the scene: one FastTMXLayer child per layer that has a tileset.
//
// - create/createWithXML give null when the map cannot be read.
// - Layers are numbered in file order (tag and local z); a hidden layer takes no number
//   unless invisible layers are loaded, a layer without tiles uses its number up.
// - Tile animations start only with setTileAnimEnabled(true).
class FastTMXTiledMap : public Node
{
public:
    static FastTMXTiledMap* create(std::string_view tmxFile, bool loadInvisibleLayers = false);
    static FastTMXTiledMap* createWithXML(std::string_view tmxString, std::string_view resourcePath,
                                          bool loadInvisibleLayers = false);

    FastTMXTiledMap();
    ~FastTMXTiledMap() override;

    bool initWithTMXFile(std::string_view tmxFile, bool loadInvisibleLayers = false);
    bool initWithXML(std::string_view tmxString, std::string_view resourcePath,
                     bool loadInvisibleLayers = false);

    FastTMXLayer* getLayer(std::string_view layerName) const;
    Vector<FastTMXLayer*> getLayers() const;
    TMXObjectGroup* getObjectGroup(std::string_view groupName) const;
    Value getProperty(std::string_view propertyName) const;
    Value getPropertiesForGID(int gid) const;
    TMXTilesetInfo* getTilesetInfo(std::string_view name) const;
    void setTileAnimEnabled(bool enabled);

    const Vec2& getMapSize() const { return _mapSize; }
    void setMapSize(const Vec2& mapSize) { _mapSize = mapSize; }
    const Vec2& getTileSize() const { return _tileSize; }
    void setTileSize(const Vec2& tileSize) { _tileSize = tileSize; }
    int getMapOrientation() const { return _mapOrientation; }
    void setMapOrientation(int orientation) { _mapOrientation = orientation; }
    const Vector<TMXObjectGroup*>& getObjectGroups() const { return _objectGroups; }
    Vector<TMXObjectGroup*>& getObjectGroups() { return _objectGroups; }
    void setObjectGroups(const Vector<TMXObjectGroup*>& groups) { _objectGroups = groups; }
    const ValueMap& getProperties() const { return _properties; }
    void setProperties(const ValueMap& properties) { _properties = properties; }
    int getLayerCount() const { return _layerCount; }
    const std::string& getResourceFile() const { return _tmxFile; }
    TMXMapInfo* getMapInfo() const { return _mapInfo; }

    std::string getDescription() const override;

protected:
    void buildFromMapInfo(TMXMapInfo* mapInfo, bool loadInvisibleLayers);
    static TMXTilesetInfo* findTilesetForLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);

    Vec2 _mapSize;
    Vec2 _tileSize;
    int _mapOrientation = 0;
    Vector<TMXObjectGroup*> _objectGroups;
    ValueMap _properties;
    ValueMapIntKey _tileProperties;
    int _layerCount = 0;
    std::string _tmxFile;
    TMXMapInfo* _mapInfo = nullptr;
};

} // namespace ax
