#include "engine/studio/GameMapReader.h"

#include "engine/2d/FastTMXTiledMap.h"
#include "engine/2d/TMXMapInfo.h"
#include "engine/base/FileUtils.h"
#include "engine/fonts/Label.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/NodeReader.h"
#include "engine/studio/ReaderConventions.h"

#include <fmt/format.h>
#include <pugixml.hpp>

#include <cmath>

namespace axstudio
{

namespace
{

GameMapReader* gameMapReaderInstance = nullptr;

// Reaches the map's own build from a description already read, so that the file checked is not
// parsed a second time. Never made: it only names the protected members.
class GameMapFromInfo : public ax::FastTMXTiledMap
{
public:
    static ax::FastTMXTiledMap* create(ax::TMXMapInfo* mapInfo, std::string_view path)
    {
        auto* map = new ax::FastTMXTiledMap();
        map->setContentSize(ax::Size(0, 0));
        (map->*&GameMapFromInfo::buildFromMapInfo)(mapInfo, false);
        map->*& GameMapFromInfo::_tmxFile = path;
        map->autorelease();
        return map;
    }
};

// The gid bits without the three flip flags.
constexpr uint32_t kGameMapGidMask = 0x1FFFFFFFu;

bool gameMapTilePasses(uint32_t gid, int64_t firstGid)
{
    return gid != 0 && int64_t(gid & kGameMapGidMask) >= firstGid;
}

// Whether one cell of the layer passes against the smallest first gid of the map's tilesets: a
// cell that reaches any tileset's first gid reaches the smallest, so one pass over the cells
// gives the answer of every tileset at once.
bool gameMapLayerReaches(const ax::TMXLayerInfo* layer, int64_t firstGid)
{
    const float width = layer->_layerSize.x;
    const float height = layer->_layerSize.y;
    // The parser leaves either no array or int(width * height) entries.
    const int64_t cells = static_cast<int64_t>(double(width) * double(height));
    const uint32_t* tiles = layer->_tiles;
    // Whole sizes: the row-by-row scan is the array in order.
    if (width == std::floor(width) && height == std::floor(height))
    {
        for (int64_t i = 0; i < cells; ++i)
        {
            if (gameMapTilePasses(tiles[i], firstGid))
                return true;
        }
        return false;
    }
    // A fractional width carries whole rows past the array's end: the scan stops there.
    for (int64_t y = 0; double(y) < height; ++y)
    {
        for (int64_t x = 0; double(x) < width; ++x)
        {
            const int64_t index = static_cast<int64_t>(double(x) + double(y) * double(width));
            if (index >= cells)
                return false;
            if (gameMapTilePasses(tiles[index], firstGid))
                return true;
        }
    }
    return false;
}

// The smallest first gid of the tilesets that exist; false when none does.
bool gameMapSmallestFirstGid(const ax::Vector<ax::TMXTilesetInfo*>& tilesets, int64_t& firstGid)
{
    bool found = false;
    for (const ax::TMXTilesetInfo* tileset : tilesets)
    {
        if (tileset == nullptr)
            continue;
        if (!found || tileset->_firstGid < firstGid)
            firstGid = tileset->_firstGid;
        found = true;
    }
    return found;
}

void gameMapApplyCommon(ax::Node* node, const fbs::GameMapOptions* options)
{
    const fbs::NodeOptions* nodeOptions = options->nodeOptions();
    NodeReader::getInstance()->applyOptions(node, nodeOptions ? asTable(nodeOptions) : emptyOptionsTable());
}

} // namespace

GameMapReader* GameMapReader::getInstance()
{
    if (gameMapReaderInstance == nullptr)
        gameMapReaderInstance = new GameMapReader();
    return gameMapReaderInstance;
}

void GameMapReader::destroyInstance()
{
    delete gameMapReaderInstance;
    gameMapReaderInstance = nullptr;
}

ax::Object* GameMapReader::createInstance()
{
    return getInstance();
}

flatbuffers::Offset<flatbuffers::Table>
GameMapReader::createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder)
{
    const auto nodeOptions = NodeReader::getInstance()->createOptionsFromXml(objectData, builder);
    const auto fileNameData = createPlainFileFromXml(objectData, "FileData", builder);
    const auto options = fbs::CreateGameMapOptions(
        *builder, flatbuffers::Offset<fbs::NodeOptions>(nodeOptions.o), fileNameData);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

void GameMapReader::applyOptions(ax::Node* node, const flatbuffers::Table* options)
{
    if (node == nullptr || options == nullptr)
        return;
    gameMapApplyCommon(node, optionsAs<fbs::GameMapOptions>(options));
}

bool GameMapReader::checkMapLayers(ax::TMXMapInfo* mapInfo, std::string& failedLayer)
{
    failedLayer.clear();
    if (mapInfo == nullptr || mapInfo->getLayers().empty())
        return false;
    int64_t firstGid = 0;
    const bool anyTileset = gameMapSmallestFirstGid(mapInfo->getTilesets(), firstGid);
    for (const ax::TMXLayerInfo* layer : mapInfo->getLayers())
    {
        if (layer == nullptr || !layer->_visible)
            continue;
        // A damaged map may leave a layer without its tile array.
        if (!anyTileset || layer->_tiles == nullptr || !gameMapLayerReaches(layer, firstGid))
        {
            failedLayer = layer->_name;
            return false;
        }
    }
    return true;
}

ax::Node* GameMapReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    const auto* mapOptions =
        optionsAs<fbs::GameMapOptions>(options != nullptr ? options : emptyOptionsTable());
    const fbs::FileReference* file = mapOptions->fileNameData();
    const std::string_view path = file ? textOf(file->path()) : std::string_view();
    if ((file != nullptr && file->resourceType() != 0) || !ax::FileUtils::getInstance()->isFileExist(path))
    {
        ax::Node* node = ax::Node::create();
        gameMapApplyCommon(node, mapOptions);
        return node;
    }

    // A file that does not parse fails the check like a map without layers. The map is built
    // from the description checked: one parse, and no second copy left to the autorelease pool.
    std::string failedLayer;
    ax::TMXMapInfo* mapInfo = new ax::TMXMapInfo();
    const bool read = mapInfo->initWithTMXFile(path);
    if (checkMapLayers(read ? mapInfo : nullptr, failedLayer))
    {
        ax::FastTMXTiledMap* map = GameMapFromInfo::create(mapInfo, path);
        mapInfo->release();
        const ax::Size size = map->getContentSize();
        gameMapApplyCommon(map, mapOptions);
        map->setContentSize(size);
        return map;
    }

    mapInfo->release();
    ax::Node* node = ax::Node::create();
    gameMapApplyCommon(node, mapOptions);
    ax::Label* label = ax::Label::create();
    label->setString(fmt::format("Some error of gid are in TMX Layer '{}'", failedLayer));
    node->setScale(1.0f);
    node->addChild(label);
    return node;
}

bool GameMapReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return verifyTable<fbs::GameMapOptions>(verifier, options);
}

} // namespace axstudio
