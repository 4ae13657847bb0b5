#pragma once

#include "engine/base/Object.h"
#include "engine/studio/NodeReaderProtocol.h"

#include <string>

namespace ax
{
class TMXMapInfo;
} // namespace ax

namespace axstudio
{

// The reader of class "GameMap": a tile map from the TMX file its table names, once every
// visible layer of the map has been seen to use a tile of its tilesets.
//
// - A missing file (or a sheet reference) gives a plain node with the common options.
// - A map that fails the check gives a plain node with the common options and an error label
//   naming the first failing layer, so a broken map shows in the layout.
// - A map that passes keeps its own content size over the one the common options set.
class GameMapReader : public ax::Object, public NodeReaderProtocol
{
public:
    static GameMapReader* getInstance();
    static void destroyInstance();
    // The object factory's creator: the singleton.
    static ax::Object* createInstance();

    flatbuffers::Offset<flatbuffers::Table>
    createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void applyOptions(ax::Node* node, const flatbuffers::Table* options) override;
    ax::Node* createNodeFromOptions(const flatbuffers::Table* options) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

    // The layer check: true when every visible layer holds a tile whose gid (flip bits
    // cleared) reaches the first gid of one of the tilesets. Otherwise false with the name of
    // the first failing layer in `failedLayer`; empty when the map has no layers.
    static bool checkMapLayers(ax::TMXMapInfo* mapInfo, std::string& failedLayer);
};

} // namespace axstudio
