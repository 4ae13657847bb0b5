/*
 * Turns a bone's XML description into a FlatBuffers table, and such a table into a live BoneNode.
 * createOptionsFromXml writes the length and blend pair around the common options built by
 * NodeReader. createNodeFromOptions asks the virtual createBoneNode for a node and hands it to
 * buildNode, which applies the bone's values first and the common ones second. One lazily created
 * reader serves all callers.
 */
#include "engine/studio/BoneNodeReader.h"

#include "engine/base/Log.h"
#include "engine/base/Utils.h"
#include "engine/studio/BoneNode.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/NodeReader.h"
#include "engine/studio/XmlValues.h"

#include <pugixml.hpp>

#include <cstring>

namespace
{

// Owned by getInstance and destroyInstance, with no locking around it.
BoneNodeReader* boneNodeReaderInstance = nullptr;

} // namespace

BoneNodeReader* BoneNodeReader::getInstance()
{
    if (boneNodeReaderInstance == nullptr)
        boneNodeReaderInstance = new BoneNodeReader();
    return boneNodeReaderInstance;
}

void BoneNodeReader::destroyInstance()
{
    delete boneNodeReaderInstance;
    // Cleared so that a later getInstance builds a new reader instead of returning the deleted
    // one.
    boneNodeReaderInstance = nullptr;
}

ax::Object* BoneNodeReader::createInstance()
{
    return getInstance();
}

flatbuffers::Offset<flatbuffers::Table>
BoneNodeReader::createOptionsFromXml(const pugi::xml_node& objectData,
                                     flatbuffers::FlatBufferBuilder* builder)
{
    using axstudio::xml::toFloat;
    using axstudio::xml::toInt;
    // The nested table has to be finished before CreateBoneOptions starts its own, because a
    // FlatBufferBuilder cannot build one table inside another.
    const auto nodeOptions = axstudio::NodeReader::getInstance()->createOptionsFromXml(objectData, builder);
    // Values kept when the XML leaves them out: length 0, and a blend pair that differs from the
    // source-alpha default of a new BoneNode.
    float length = 0.0f;
    ax::backend::BlendFactor src = ax::backend::BlendFactor::ONE;
    ax::backend::BlendFactor dst = ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA;
    for (const pugi::xml_attribute& attribute : objectData.attributes())
        if (std::strcmp(attribute.name(), "Length") == 0)
            length = toFloat(attribute.value());
    for (const pugi::xml_node& element : objectData.children())
    {
        if (std::strcmp(element.name(), "BlendFunc") != 0)
            continue;
        // Src and Dst are read independently, so one may be missing and keep its default. If
        // several BlendFunc elements occur, the last value read wins.
        for (const pugi::xml_attribute& attribute : element.attributes())
        {
            if (std::strcmp(attribute.name(), "Src") == 0)
                src = ax::utils::toBackendBlendFactor(toInt(attribute.value()));
            else if (std::strcmp(attribute.name(), "Dst") == 0)
                dst = ax::utils::toBackendBlendFactor(toInt(attribute.value()));
        }
    }
    // The stored pair is the XML pair after one trip through the renderer's factors.
    const axstudio::fbs::BlendFuncRecord blendFunc(ax::utils::toGLBlendFactor(src),
                                                   ax::utils::toGLBlendFactor(dst));
    // The record is a struct stored inline in the table, so passing the address of a local is
    // enough.
    const auto options = axstudio::fbs::CreateBoneOptions(
        *builder, flatbuffers::Offset<axstudio::fbs::NodeOptions>(nodeOptions.o), length, &blendFunc);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

void BoneNodeReader::applyOptions(ax::Node* node, const flatbuffers::Table* options)
{
    auto* bone = dynamic_cast<axstudio::timeline::BoneNode*>(node);
    // The cast also yields null for a null node, which is why the message below checks the node
    // before asking for its name.
    if (bone == nullptr)
    {
        AXLOGW("BoneNodeReader::applyOptions: \"{}\" is not a bone\n", node ? node->getName() : "(null)");
        return;
    }
    const auto* boneOptions = axstudio::optionsAs<axstudio::fbs::BoneOptions>(options);
    bone->setDebugDrawLength(boneOptions->length());
    // Without a stored pair the bone keeps its current blend function. The stored values are GL
    // factors and are converted back to the renderer's own.
    if (const axstudio::fbs::BlendFuncRecord* blendFunc = boneOptions->blendFunc())
        bone->setBlendFunc(ax::BlendFunc{ax::utils::toBackendBlendFactor(blendFunc->src()),
                                         ax::utils::toBackendBlendFactor(blendFunc->dst())});
}

ax::Node* BoneNodeReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    // The virtual call is the one point where a derived reader changes the class of node; the rest
    // is shared.
    return buildNode(createBoneNode(), options);
}

ax::Node* BoneNodeReader::buildNode(ax::Node* node, const flatbuffers::Table* options)
{
    if (node == nullptr)
        return nullptr;
    applyOptions(node, options);
    const auto* nodeOptions = axstudio::optionsAs<axstudio::fbs::BoneOptions>(options)->nodeOptions();
    // Missing common options are replaced by an empty table, so NodeReader still runs and is not
    // handed a null table.
    axstudio::NodeReader::getInstance()->applyOptions(node, nodeOptions ? axstudio::asTable(nodeOptions)
                                                                        : axstudio::emptyOptionsTable());
    return node;
}

ax::Node* BoneNodeReader::createBoneNode()
{
    return axstudio::timeline::BoneNode::create();
}

bool BoneNodeReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return axstudio::verifyTable<axstudio::fbs::BoneOptions>(verifier, options);
}
