/*
 * Converts a particle element to a ParticleSystemOptions table and turns such a table back into a
 * node. On the way in, the common node options, the blend function and the plist reference go into
 * one table. On the way out, the file reference decides between a particle system and a plain
 * node, and applyOptions then fills either one, leaving the common part to NodeReader.
 */
#include "engine/studio/ParticleReader.h"

#include "engine/2d/ParticleSystemQuad.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Utils.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/NodeReader.h"
#include "engine/studio/ReaderConventions.h"

#include <pugixml.hpp>

#include <cstring>

namespace axstudio
{

namespace
{

ParticleReader* particleReaderInstance = nullptr;

} // namespace

ParticleReader* ParticleReader::getInstance()
{
    if (particleReaderInstance == nullptr)
        particleReaderInstance = new ParticleReader();
    return particleReaderInstance;
}

void ParticleReader::destroyInstance()
{
    delete particleReaderInstance;
    particleReaderInstance = nullptr;
}

ax::Object* ParticleReader::createInstance()
{
    return getInstance();
}

flatbuffers::Offset<flatbuffers::Table>
ParticleReader::createOptionsFromXml(const pugi::xml_node& objectData,
                                     flatbuffers::FlatBufferBuilder* builder)
{
    // Built first: a FlatBuffers builder can't start another table or string while one is open, so
    // the parts must be finished before the table that refers to them.
    const auto nodeOptions = NodeReader::getInstance()->createOptionsFromXml(objectData, builder);
    // The blend function is always written; a later element wins.
    fbs::BlendFuncRecord blendFunc = blendFuncFromXml(pugi::xml_node());
    for (const pugi::xml_node& child : objectData.children("BlendFunc"))
        blendFunc = blendFuncFromXml(child);
    // This helper ignores a "Type" attribute and stores resource type 0, the type
    // createNodeFromOptions needs to load the file.
    const auto fileNameData = createPlainFileFromXml(objectData, "FileData", builder);
    const auto options = fbs::CreateParticleSystemOptions(
        *builder, flatbuffers::Offset<fbs::NodeOptions>(nodeOptions.o), fileNameData, &blendFunc);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

void ParticleReader::applyOptions(ax::Node* node, const flatbuffers::Table* options)
{
    if (node == nullptr || options == nullptr)
        return;
    const auto* particleOptions = optionsAs<fbs::ParticleSystemOptions>(options);
    // The plain fallback node fails this cast and skips the blend function, but still gets the
    // common options below.
    if (auto* particle = dynamic_cast<ax::ParticleSystemQuad*>(node))
    {
        // A table without the field leaves the system with the blend function it already has.
        if (const fbs::BlendFuncRecord* blend = particleOptions->blendFunc())
            particle->setBlendFunc(ax::BlendFunc{ax::utils::toBackendBlendFactor(blend->src()),
                                                 ax::utils::toBackendBlendFactor(blend->dst())});
    }
    const fbs::NodeOptions* nodeOptions = particleOptions->nodeOptions();
    // A missing inner table is replaced by an empty one, so NodeReader still runs and sees field
    // defaults.
    NodeReader::getInstance()->applyOptions(node, nodeOptions ? asTable(nodeOptions) : emptyOptionsTable());
}

ax::Node* ParticleReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    // Null is replaced before the first field is read; the file reference is then absent and the
    // path empty.
    if (options == nullptr)
        options = emptyOptionsTable();
    const fbs::FileReference* file = optionsAs<fbs::ParticleSystemOptions>(options)->fileNameData();
    const std::string_view path = file ? textOf(file->path()) : std::string_view();
    // Both conditions must hold: a reference with resource type 1 ends in the plain node even if a
    // file exists at its path.
    if ((file == nullptr || file->resourceType() == 0) && ax::FileUtils::getInstance()->isFileExist(path))
    {
        ax::ParticleSystemQuad* particle = ax::ParticleSystemQuad::create(path);
        if (particle == nullptr)
            return nullptr;
        applyOptions(particle, options);
        // Set after creation and after the options, so neither the plist nor the table can change
        // it.
        particle->setPositionType(ax::ParticleSystem::PositionType::Grouped);
        return particle;
    }
    ax::Node* node = ax::Node::create();
    applyOptions(node, options);
    return node;
}

bool ParticleReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return verifyTable<fbs::ParticleSystemOptions>(verifier, options);
}

} // namespace axstudio
