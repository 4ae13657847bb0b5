#pragma once

#include "engine/base/Object.h"
#include "engine/studio/NodeReaderProtocol.h"

namespace axstudio
{

namespace fbs
{
struct ArmatureNodeOptions;
} // namespace fbs

// The reader of class "ArmatureNode": an armature of the configuration file its table names,
// created by the file's base name and started (or posed) on the table's animation.
//
// - The armature is made while its table is applied: the typed `applyOptions` puts the new
//   node into its slot. A missing file, or a configuration without an armature of that name,
//   gives a plain node.
// - The protocol's `applyOptions` leaves a node it is given as it is.
// - The configuration's folder joins the back of the search paths once, however many layouts
//   name it.
class ArmatureNodeReader : public ax::Object, public NodeReaderProtocol
{
public:
    static ArmatureNodeReader* getInstance();
    static void destroyInstance();
    // The object factory's creator: the singleton.
    static ax::Object* createInstance();

    flatbuffers::Offset<flatbuffers::Table>
    createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void applyOptions(ax::Node* node, const flatbuffers::Table* options) override;
    void applyOptions(ax::Node*& node, const fbs::ArmatureNodeOptions* options);
    ax::Node* createNodeFromOptions(const flatbuffers::Table* options) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;
};

} // namespace axstudio
