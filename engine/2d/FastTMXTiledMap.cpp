/*
 * Builds a scene node from a parsed TMX map and answers lookups on the result. Both factories
 * allocate a node and run an init method, which parses the source into a map description and hands
 * it to buildFromMapInfo. That step copies the map-wide data, picks one tileset per layer and adds
 * the layers it can create as children. Later lookups read either the child list, the copied
 * properties or the retained description, so before a successful init they find nothing.
 */
#include "engine/2d/FastTMXTiledMap.h"

#include "engine/2d/FastTMXLayer.h"
#include "engine/2d/TMXMapInfo.h"
#include "engine/2d/TMXTileAnimManager.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <fmt/format.h>

namespace ax
{

FastTMXTiledMap* FastTMXTiledMap::create(std::string_view tmxFile, bool loadInvisibleLayers)
{
    // The new node starts with one reference. Success passes it to the autorelease pool, so a
    // caller that keeps the map must retain it or add it to a parent; failure drops it at once,
    // which destroys the node.
    auto* map = new FastTMXTiledMap();
    if (map->initWithTMXFile(tmxFile, loadInvisibleLayers))
    {
        map->autorelease();
        return map;
    }
    map->release();
    return nullptr;
}

FastTMXTiledMap* FastTMXTiledMap::createWithXML(std::string_view tmxString, std::string_view resourcePath,
                                                bool loadInvisibleLayers)
{
    auto* map = new FastTMXTiledMap();
    if (map->initWithXML(tmxString, resourcePath, loadInvisibleLayers))
    {
        map->autorelease();
        return map;
    }
    map->release();
    return nullptr;
}

FastTMXTiledMap::FastTMXTiledMap() = default;

FastTMXTiledMap::~FastTMXTiledMap()
{
    // Null when no init has succeeded.
    if (_mapInfo)
        _mapInfo->release();
}

bool FastTMXTiledMap::initWithTMXFile(std::string_view tmxFile, bool loadInvisibleLayers)
{
    // buildFromMapInfo only ever grows the size, so it has to start from zero. A failed load
    // leaves it at zero.
    setContentSize(Size(0, 0));
    TMXMapInfo* mapInfo = TMXMapInfo::create(tmxFile);
    if (!mapInfo)
        return false;
    buildFromMapInfo(mapInfo, loadInvisibleLayers);
    // Recorded only after a successful load; initWithXML never sets it, so a map built from a
    // string has an empty resource file.
    _tmxFile = tmxFile;
    return true;
}

bool FastTMXTiledMap::initWithXML(std::string_view tmxString, std::string_view resourcePath,
                                  bool loadInvisibleLayers)
{
    setContentSize(Size(0, 0));
    TMXMapInfo* mapInfo = TMXMapInfo::createWithXML(tmxString, resourcePath);
    if (!mapInfo)
        return false;
    buildFromMapInfo(mapInfo, loadInvisibleLayers);
    return true;
}

// Picks the tileset to draw the layer with, or null if the layer has no tile array, holds only
// zero entries, or no tileset starts low enough. With first gids 1 and 101, a largest gid of 57
// gives the first tileset and 130 the second.
TMXTilesetInfo* FastTMXTiledMap::findTilesetForLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo)
{
    const Vec2& size = layerInfo->_layerSize;
    auto& tilesets = mapInfo->getTilesets();
    if (layerInfo->_tiles)
    {
        // The last tileset that some tile reaches is the last whose first gid is at most the
        // largest gid of the layer: one pass over the cells answers for every tileset.
        const int64_t cells = static_cast<int64_t>(size.x * size.y);
        bool anyTile = false;
        uint32_t largest = 0;
        for (int y = 0; y < size.y; ++y)
        {
            for (int x = 0; x < size.x; ++x)
            {
                // A fractional width carries whole rows past the array's end.
                const int64_t index = static_cast<int64_t>(x + y * size.x);
                // At 2.5 by 3 the array counts 7 cells, and x = 2, y = 2 gives index 7, one past
                // the end.
                if (index >= cells)
                    break;
                const uint32_t entry = layerInfo->_tiles[index];
                if (entry != 0)
                {
                    anyTile = true;
                    // The mask comes before the comparison, since flip bits left in an entry would
                    // make it look like a huge gid.
                    largest = std::max(largest, entry & kTMXFlippedMask);
                }
            }
        }
        // Walks backwards so that the first hit is the last match in the list; without any tile
        // the body never runs.
        for (size_t i = tilesets.size(); anyTile && i-- > 0;)
        {
            TMXTilesetInfo* tileset = tilesets.at(i);
            if (tileset && largest >= static_cast<uint32_t>(tileset->_firstGid))
                return tileset;
        }
    }
    AXLOGW("{}axon: Warning: TMX Layer '{}' has no tiles\n", layerInfo->_name);
    return nullptr;
}

void FastTMXTiledMap::buildFromMapInfo(TMXMapInfo* mapInfo, bool loadInvisibleLayers)
{
    _mapSize = mapInfo->getMapSize();
    _tileSize = mapInfo->getTileSize();
    _mapOrientation = mapInfo->getOrientation();
    _objectGroups = mapInfo->getObjectGroups();
    _properties = mapInfo->getProperties();
    _tileProperties = mapInfo->getTileProperties();

    int index = 0;
    for (TMXLayerInfo* layerInfo : mapInfo->getLayers())
    {
        if (!layerInfo->_visible && !loadInvisibleLayers)
            continue;
        TMXTilesetInfo* tileset = findTilesetForLayer(layerInfo, mapInfo);
        if (!tileset)
        {
            // The number is spent even though no child is added: if the second of three visible
            // layers is empty, the others get tags 0 and 2.
            ++index;
            continue;
        }
        FastTMXLayer* layer = FastTMXLayer::create(tileset, layerInfo, mapInfo);
        if (!layer)
        {
            ++index;
            continue;
        }
        layerInfo->_ownTiles = false;
        layer->setupTiles();
        addChild(layer, index, index);
        layer->setVisible(layerInfo->_visible);
        const Size& mine = getContentSize();
        const Size& theirs = layer->getContentSize();
        // Width and height grow separately: layers of 320x200 and 160x240 give a map of 320x240.
        setContentSize(Size(std::max(mine.width, theirs.width), std::max(mine.height, theirs.height)));
        ++index;
    }
    // Counts the numbers handed out, not the children, so it can exceed the size of getLayers.
    _layerCount = index;
    // Retaining before the release keeps the description alive even if it is the one already held.
    mapInfo->retain();
    if (_mapInfo)
        _mapInfo->release();
    _mapInfo = mapInfo;
}

FastTMXLayer* FastTMXTiledMap::getLayer(std::string_view layerName) const
{
    for (Node* child : getChildren())
    {
        // Children can be nodes of other types, which the cast filters out. If names repeat, the
        // first in child order wins.
        auto* layer = dynamic_cast<FastTMXLayer*>(child);
        if (layer && layer->getLayerName() == layerName)
            return layer;
    }
    return nullptr;
}

Vector<FastTMXLayer*> FastTMXTiledMap::getLayers() const
{
    Vector<FastTMXLayer*> layers;
    for (Node* child : getChildren())
        if (auto* layer = dynamic_cast<FastTMXLayer*>(child))
            layers.pushBack(layer);
    return layers;
}

TMXObjectGroup* FastTMXTiledMap::getObjectGroup(std::string_view groupName) const
{
    for (TMXObjectGroup* group : _objectGroups)
        if (group && group->getGroupName() == groupName)
            return group;
    return nullptr;
}

Value FastTMXTiledMap::getProperty(std::string_view propertyName) const
{
    auto it = _properties.find(std::string(propertyName));
    // A missing name gives a default Value rather than an error.
    return it == _properties.end() ? Value() : it->second;
}

Value FastTMXTiledMap::getPropertiesForGID(int gid) const
{
    auto it = _tileProperties.find(gid);
    return it == _tileProperties.end() ? Value() : it->second;
}

TMXTilesetInfo* FastTMXTiledMap::getTilesetInfo(std::string_view name) const
{
    if (!_mapInfo)
        return nullptr;
    for (TMXTilesetInfo* tileset : _mapInfo->getTilesets())
        if (tileset && tileset->_name == name)
            return tileset;
    return nullptr;
}

void FastTMXTiledMap::setTileAnimEnabled(bool enabled)
{
    // Acts on the layers present now and stores no setting, so a layer added later needs another
    // call.
    for (Node* child : getChildren())
    {
        auto* layer = dynamic_cast<FastTMXLayer*>(child);
        if (!layer || !layer->hasTileAnimation() || !layer->getTileAnimManager())
            continue;
        if (enabled)
            layer->getTileAnimManager()->startAll();
        else
            layer->getTileAnimManager()->stopAll();
    }
}

std::string FastTMXTiledMap::getDescription() const
{
    return fmt::format("<FastTMXTiledMap | Tag = {}, Layers = {}", _tag, getChildren().size());
}

} // namespace ax
