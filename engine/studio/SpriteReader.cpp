/*
 * Converts a sprite's XML element into a SpriteOptions table, and such a table into a configured
 * ax::Sprite. Writing builds the common node options first and stores their offset inside the
 * sprite's own table; reading hands that nested table back to NodeReader and then adds image,
 * blend, colour, flips and the HSV program on top. createNodeFromOptions is a bare create followed
 * by applyOptions, so new and existing sprites take the same path. The class adds no fields, so
 * nothing carries over from one sprite to the next.
 */
#include "engine/studio/SpriteReader.h"

#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/Utils.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/NodeReader.h"
#include "engine/studio/ReaderConventions.h"
#include "engine/studio/XmlValues.h"

#include <pugixml.hpp>

#include <cstring>

namespace axstudio
{

namespace
{

SpriteReader* spriteReaderInstance = nullptr;

// Matches attribute names case-sensitively and leaves a missing axis at 0: an element with only
// X="0.5" and Z="1" gives (0.5, 0, 1).
fbs::FloatTriple spriteReaderTriple(const pugi::xml_node& element)
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    for (const pugi::xml_attribute& attribute : element.attributes())
    {
        if (std::strcmp(attribute.name(), "X") == 0)
            x = xml::toFloat(attribute.value());
        else if (std::strcmp(attribute.name(), "Y") == 0)
            y = xml::toFloat(attribute.value());
        else if (std::strcmp(attribute.name(), "Z") == 0)
            z = xml::toFloat(attribute.value());
    }
    return fbs::FloatTriple(x, y, z);
}

// Type 0 treats the path as a texture file; any other type treats it as a frame name to look up in
// the sprite frame cache.
void spriteReaderSetImage(ax::Sprite* sprite, const fbs::FileReference* resource)
{
    applyResourceImage(resource,
                       [sprite](std::string_view path, int32_t type)
                       {
                           if (type == 0)
                               sprite->setTexture(path);
                           else
                               sprite->setSpriteFrame(ax::SpriteFrameCache::getInstance()->findFrame(path));
                       });
}

} // namespace

SpriteReader* SpriteReader::getInstance()
{
    if (spriteReaderInstance == nullptr)
        spriteReaderInstance = new SpriteReader();
    return spriteReaderInstance;
}

// Deleting null does nothing, so a second call is harmless. The reset to null is what lets
// getInstance build a new reader later; pointers fetched before this call dangle.
void SpriteReader::destroyInstance()
{
    delete spriteReaderInstance;
    spriteReaderInstance = nullptr;
}

ax::Object* SpriteReader::createInstance()
{
    return getInstance();
}

flatbuffers::Offset<flatbuffers::Table>
SpriteReader::createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder)
{
    // FlatBuffers can't build one table while another is open, so the node options, and the file
    // reference below, must be finished before CreateSpriteOptions starts.
    const auto nodeOptions = NodeReader::getInstance()->createOptionsFromXml(objectData, builder);

    bool intelliShadingEnabled = false;
    for (const pugi::xml_attribute& attribute : objectData.attributes())
    {
        if (std::strcmp(attribute.name(), "IntelliShadingEnabled") == 0)
        {
            intelliShadingEnabled = xml::isTrue(attribute.value());
            break;
        }
    }

    // Without a "FileData" element the reference is still written, empty and of type 0.
    flatbuffers::Offset<fbs::FileReference> fileNameData;
    // An empty node makes the helper supply its fallback, so a sprite without a BlendFunc child
    // still stores a blend.
    fbs::BlendFuncRecord blendFunc = blendFuncFromXml(pugi::xml_node());
    fbs::FloatTriple hsv(0.0f, 0.0f, 0.0f);
    fbs::FloatTriple filterRGB(0.0f, 0.0f, 0.0f);
    for (const pugi::xml_node& child : objectData.children())
    {
        // Skips comments and text between the elements. When an element name occurs twice, the
        // later one replaces the earlier value.
        if (child.type() != pugi::node_element)
            continue;
        const char* name = child.name();
        if (std::strcmp(name, "FileData") == 0)
            fileNameData = createResourceFromXml(child, builder, true);
        else if (std::strcmp(name, "BlendFunc") == 0)
            blendFunc = blendFuncFromXml(child);
        else if (std::strcmp(name, "HSV") == 0)
            hsv = spriteReaderTriple(child);
        else if (std::strcmp(name, "FilterRGB") == 0)
            filterRGB = spriteReaderTriple(child);
    }
    if (fileNameData.IsNull())
        fileNameData = createResourceFromXml(pugi::xml_node(), builder, false);

    // The blend and both triples are structs, copied into the table from these addresses, so
    // locals are enough. The node options offset is only retagged from the generic Table type; its
    // number stays the same.
    const auto options =
        fbs::CreateSpriteOptions(*builder, flatbuffers::Offset<fbs::NodeOptions>(nodeOptions.o), fileNameData,
                                 &blendFunc, intelliShadingEnabled, &hsv, &filterRGB);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

void SpriteReader::applyOptions(ax::Node* node, const flatbuffers::Table* options)
{
    auto* sprite = dynamic_cast<ax::Sprite*>(node);
    if (sprite == nullptr || options == nullptr)
        return;
    const auto* spriteOptions = optionsAs<fbs::SpriteOptions>(options);
    const fbs::NodeOptions* nodeOptions = spriteOptions->nodeOptions();
    // NodeReader gets a table even when the sprite's has no common options, so its defaults are
    // still applied.
    NodeReader::getInstance()->applyOptions(sprite, nodeOptions ? asTable(nodeOptions) : emptyOptionsTable());

    spriteReaderSetImage(sprite, spriteOptions->fileNameData());

    // Set after the image, so the stored factors are the last word on blending. A table without
    // the struct leaves the sprite's blend as it is.
    if (const fbs::BlendFuncRecord* blend = spriteOptions->blendFunc())
    {
        sprite->setBlendFunc(ax::BlendFunc{ax::utils::toBackendBlendFactor(blend->src()),
                                           ax::utils::toBackendBlendFactor(blend->dst())});
    }

    if (nodeOptions != nullptr)
    {
        // After the node reader's own opacity and colour: the colour's alpha byte wins.
        if (const fbs::ArgbColor* color = nodeOptions->color())
        {
            // 255 counts as "nothing to add". A colour of a=128 with white r, g, b sets opacity
            // 128 and skips setColor; a=255 keeps the opacity the node reader set.
            if (color->a() != 255)
                sprite->setOpacity(color->a());
            if (color->r() != 255 || color->g() != 255 || color->b() != 255)
                sprite->setColor(ax::Color3B(color->r(), color->g(), color->b()));
        }
        // Flips are only ever switched on.
        if (nodeOptions->flipX())
            sprite->setFlippedX(true);
        if (nodeOptions->flipY())
            sprite->setFlippedY(true);
    }

    const fbs::FloatTriple* hsv = spriteOptions->hsv();
    // Tables written by createOptionsFromXml carry both triples, so for them the flag alone
    // decides.
    if (spriteOptions->intelliShadingEnabled() && hsv != nullptr && spriteOptions->filterRGB() != nullptr)
    {
        ax::backend::Program* program =
            ax::backend::ProgramManager::getInstance()->getBuiltinProgram(ax::backend::ProgramType::HSV);
        // Without the program the sprite keeps its current one; everything applied above stays in
        // place.
        if (program == nullptr)
            return;
        auto* state = new ax::backend::ProgramState(program);
        // Passing true gives the sprite the reference that new created, hence no release here. The
        // local pointer stays usable below because the sprite now holds the state.
        sprite->setProgramState(state, true);
        const float values[3] = {hsv->x(), hsv->y(), hsv->z()};
        state->setUniform(state->getUniformLocation("u_hsv"), values, sizeof(values));
        // Must follow setUniform: the batch id is derived from the uniform values, and sprites
        // with different HSV values must not be drawn as one batch.
        state->updateBatchId();
    }
}

ax::Node* SpriteReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    ax::Sprite* sprite = ax::Sprite::create();
    applyOptions(sprite, options);
    return sprite;
}

bool SpriteReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    // Has to name the same table type that applyOptions reads, or the check would cover a
    // different layout.
    return verifyTable<fbs::SpriteOptions>(verifier, options);
}

} // namespace axstudio
