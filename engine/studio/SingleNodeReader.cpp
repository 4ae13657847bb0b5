/*
 * Reads plain nodes by wrapping the common node options in a table of their own type and handing
 * all the real work to NodeReader. Writing nests the table that NodeReader builds; applying
 * unwraps it and passes it back to NodeReader.
 */
#include "engine/studio/SingleNodeReader.h"

#include "engine/2d/Node.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/NodeReader.h"

namespace axstudio
{

namespace
{

SingleNodeReader* singleNodeReaderInstance = nullptr;

} // namespace

SingleNodeReader* SingleNodeReader::getInstance()
{
    if (singleNodeReaderInstance == nullptr)
        singleNodeReaderInstance = new SingleNodeReader();
    return singleNodeReaderInstance;
}

void SingleNodeReader::destroyInstance()
{
    delete singleNodeReaderInstance;
    singleNodeReaderInstance = nullptr;
}

ax::Object* SingleNodeReader::createInstance()
{
    return getInstance();
}

flatbuffers::Offset<flatbuffers::Table>
SingleNodeReader::createOptionsFromXml(const pugi::xml_node& objectData,
                                       flatbuffers::FlatBufferBuilder* builder)
{
    // Finished before the wrapping table is started, because FlatBuffers tables cannot be built
    // inside each other. The raw offset is then retyped, as the interface passes tables without
    // their type.
    const auto nodeOptions = NodeReader::getInstance()->createOptionsFromXml(objectData, builder);
    const auto options =
        fbs::CreateSingleNodeOptions(*builder, flatbuffers::Offset<fbs::NodeOptions>(nodeOptions.o));
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

void SingleNodeReader::applyOptions(ax::Node* node, const flatbuffers::Table* options)
{
    const fbs::NodeOptions* nodeOptions = optionsAs<fbs::SingleNodeOptions>(options)->nodeOptions();
    // A wrapper without a common table is applied as an empty one, so NodeReader still runs with
    // the schema's defaults.
    NodeReader::getInstance()->applyOptions(node, nodeOptions ? asTable(nodeOptions) : emptyOptionsTable());
}

ax::Node* SingleNodeReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    ax::Node* node = ax::Node::create();
    applyOptions(node, options);
    return node;
}

bool SingleNodeReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    // Checks against the wrapper's schema, not against that of the common options inside it.
    return verifyTable<fbs::SingleNodeOptions>(verifier, options);
}

} // namespace axstudio
