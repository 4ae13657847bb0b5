/*
 * Carries an audio node's values from the editor's XML into a FlatBuffer and from there into a
 * component. createOptionsFromXml writes the common node options, the audio values and a file
 * reference as one table. At load time applyOptions passes the common part to NodeReader, and
 * createComAudioFromOptions turns the audio part into a ComAudio. One shared reader, made on first
 * use and freed by destroyInstance, serves these calls.
 */
#include "engine/studio/ComAudioReader.h"

#include "engine/studio/ComAudio.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/NodeReader.h"
#include "engine/studio/XmlValues.h"

#include <pugixml.hpp>

#include <cmath>
#include <cstring>
#include <string>

namespace axstudio
{

namespace
{

ComAudioReader* comAudioReaderInstance = nullptr;

// The volume is stored truncated; a text past the int range is held at its end (NaN: 0).
int32_t comAudioReaderVolume(float volume)
{
    // NaN compares false with both limits, so without this test it would reach the cast, where
    // converting it is undefined.
    if (std::isnan(volume))
        return 0;
    // As a float this limit is 2147483648, so the test catches exactly the large values an int32_t
    // cannot hold; the next float below, 2147483520, still goes through the cast.
    if (volume >= 2147483647.0f)
        return INT32_MAX;
    if (volume <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(volume);
}

} // namespace

ComAudioReader* ComAudioReader::getInstance()
{
    if (comAudioReaderInstance == nullptr)
        comAudioReaderInstance = new ComAudioReader();
    return comAudioReaderInstance;
}

void ComAudioReader::destroyInstance()
{
    delete comAudioReaderInstance;
    // Cleared so that a later getInstance makes a new reader instead of handing out the deleted
    // one.
    comAudioReaderInstance = nullptr;
}

flatbuffers::Offset<flatbuffers::Table>
ComAudioReader::createOptionsFromXml(const pugi::xml_node& objectData,
                                     flatbuffers::FlatBufferBuilder* builder)
{
    // Written before the outer table is begun, since one FlatBuffer table cannot be built inside
    // another; the strings and the file reference are finished first for the same reason.
    const auto nodeOptions = NodeReader::getInstance()->createOptionsFromXml(objectData, builder);

    bool loop = false;
    std::string name;
    int32_t volume = 0;
    for (const pugi::xml_attribute& attribute : objectData.attributes())
    {
        if (std::strcmp(attribute.name(), "Loop") == 0)
            loop = xml::isTrue(attribute.value());
        else if (std::strcmp(attribute.name(), "Name") == 0)
            name = attribute.value();
        else if (std::strcmp(attribute.name(), "Volume") == 0)
            volume = comAudioReaderVolume(xml::toFloat(attribute.value()));
    }

    std::string path;
    std::string plistFile;
    for (const pugi::xml_node& child : objectData.children())
    {
        if (child.type() != pugi::node_element || std::strcmp(child.name(), "FileData") != 0)
            continue;
        for (const pugi::xml_attribute& attribute : child.attributes())
        {
            if (std::strcmp(attribute.name(), "Path") == 0)
                path = attribute.value();
            else if (std::strcmp(attribute.name(), "Plist") == 0)
                plistFile = attribute.value();
        }
    }

    // The resource type is written as 0, the one value for which createComAudioFromOptions takes
    // the path over.
    const auto fileNameData =
        fbs::CreateFileReference(*builder, builder->CreateString(path), builder->CreateString(plistFile), 0);
    const auto options =
        fbs::CreateComAudioOptions(*builder, flatbuffers::Offset<fbs::NodeOptions>(nodeOptions.o),
                                   builder->CreateString(name), false, loop, volume, fileNameData);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

void ComAudioReader::applyOptions(ax::Node* node, const flatbuffers::Table* options)
{
    const fbs::NodeOptions* nodeOptions = optionsAs<fbs::ComAudioOptions>(options)->nodeOptions();
    NodeReader::getInstance()->applyOptions(node, nodeOptions ? asTable(nodeOptions) : emptyOptionsTable());
}

ax::Node* ComAudioReader::createNodeFromOptions(const flatbuffers::Table*)
{
    return nullptr;
}

bool ComAudioReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return verifyTable<fbs::ComAudioOptions>(verifier, options);
}

ComAudio* ComAudioReader::createComAudioFromOptions(const flatbuffers::Table* options)
{
    ComAudio* audio = ComAudio::create();
    // With null options the component is returned as created, with no file, loop flag or name
    // applied.
    if (audio == nullptr || options == nullptr)
        return audio;
    const auto* audioOptions = optionsAs<fbs::ComAudioOptions>(options);
    const fbs::FileReference* file = audioOptions->fileNameData();
    if (file != nullptr && file->resourceType() == 0)
        audio->setFile(textOf(file->path()));
    audio->setLoop(audioOptions->loop());
    audio->setName(textOf(audioOptions->name()));
    return audio;
}

} // namespace axstudio
