#include "engine/studio/XmlLayoutSerializer.h"

#include "engine/base/Log.h"
#include "engine/studio/ComAudioReader.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/NodeReader.h"
#include "engine/studio/NodeReaderProtocol.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/studio/ProjectNodeReader.h"
#include "engine/studio/XmlValues.h"

#include <pugixml.hpp>

#include <cstring>

namespace axstudio
{

namespace
{

const char* xmlLayoutSerializerFirstAttribute(const pugi::xml_node& element, const char* name)
{
    for (const pugi::xml_attribute& attribute : element.attributes())
    {
        if (std::strcmp(attribute.name(), name) == 0)
            return attribute.value();
    }
    return nullptr;
}

} // namespace

XmlLayoutSerializer* XmlLayoutSerializer::getInstance()
{
    // Never destroyed: readers may reach it up to the process's end.
    static XmlLayoutSerializer* instance = new XmlLayoutSerializer();
    return instance;
}

flatbuffers::Offset<fbs::NodeTree> XmlLayoutSerializer::buildNodeTree(const pugi::xml_node& objectData,
                                                                      std::string_view classType)
{
    return buildTree(objectData, classType, false, 0);
}

flatbuffers::Offset<fbs::NodeTree>
XmlLayoutSerializer::buildNodeTreeForSimulator(const pugi::xml_node& objectData, std::string_view classType)
{
    return buildTree(objectData, classType, true, 0);
}

void XmlLayoutSerializer::releaseBuilder()
{
    if (_builder)
        _builder->Clear();
    _builder.reset();
}

flatbuffers::FlatBufferBuilder* XmlLayoutSerializer::createBuilderForTest()
{
    _builder = std::make_unique<flatbuffers::FlatBufferBuilder>(1024);
    _builder->ForceDefaults(false);
    _builder->DedupVtables(true);
    _plistFiles.clear();
    _pngFiles.clear();
    return _builder.get();
}

flatbuffers::Offset<fbs::NodeTree> XmlLayoutSerializer::buildTree(const pugi::xml_node& objectData,
                                                                  std::string_view classType,
                                                                  bool forSimulator, int depth)
{
    flatbuffers::FlatBufferBuilder* builder = _builder.get();
    const std::string_view className = classType.substr(0, classType.find("ObjectData"));
    if (builder == nullptr)
    {
        AXLOGW("{}XmlLayoutSerializer::buildNodeTree: no build is open for \"{}\"\n", className);
        return 0;
    }

    flatbuffers::Offset<flatbuffers::Table> options;
    bool hasReader = true;
    if (className == "ProjectNode")
    {
        options = forSimulator ? createProjectNodeOptionsForSimulator(objectData)
                               : ProjectNodeReader::getInstance()->createOptionsFromXml(objectData, builder);
    }
    else if (className == "SimpleAudio")
    {
        options = ComAudioReader::getInstance()->createOptionsFromXml(objectData, builder);
    }
    else
    {
        const std::string readerName = std::string(className) + "Reader";
        auto* reader =
            dynamic_cast<NodeReaderProtocol*>(ax::ObjectFactory::getInstance()->createByName(readerName));
        hasReader = reader != nullptr;
        if (reader != nullptr)
            options = reader->createOptionsFromXml(objectData, builder);
    }

    std::vector<flatbuffers::Offset<fbs::NodeTree>> children;
    const pugi::xml_node childrenElement = objectData.child("Children");
    if (childrenElement && depth >= kMaxNodeDepth)
    {
        AXLOGW(
            "{}XmlLayoutSerializer::buildNodeTree: the children of \"{}\" are dropped: nested deeper than {} "
            "levels\n",
            className, kMaxNodeDepth);
    }
    else
    {
        for (const pugi::xml_node& child : childrenElement.children())
        {
            if (child.type() != pugi::node_element)
                continue;
            const char* ctype = xmlLayoutSerializerFirstAttribute(child, "ctype");
            children.push_back(buildTree(child, ctype ? ctype : "NodeObjectData", forSimulator, depth + 1));
        }
    }

    const char* customClassName = xmlLayoutSerializerFirstAttribute(objectData, "CustomClassName");
    const auto classNameText = builder->CreateString(className.data(), className.size());
    const auto childrenVector = builder->CreateVector(children);
    flatbuffers::Offset<fbs::NodeTreeOptions> optionsTable;
    if (hasReader)
        optionsTable =
            fbs::CreateNodeTreeOptions(*builder, flatbuffers::Offset<fbs::ReaderOptions>(options.o));
    const auto customClassNameText = builder->CreateString(customClassName ? customClassName : "");
    return fbs::CreateNodeTree(*builder, classNameText, childrenVector, optionsTable, customClassNameText);
}

flatbuffers::Offset<flatbuffers::Table>
XmlLayoutSerializer::createProjectNodeOptionsForSimulator(const pugi::xml_node& objectData)
{
    flatbuffers::FlatBufferBuilder* builder = _builder.get();
    const auto nodeOptions = NodeReader::getInstance()->createOptionsFromXml(objectData, builder);
    const char* speed = xmlLayoutSerializerFirstAttribute(objectData, "InnerActionSpeed");
    const float innerActionSpeed = speed ? xml::toFloat(speed) : 1.0f;
    // The simulator opens the editor's own file: its name stays as it is.
    std::string fileName;
    for (const pugi::xml_node& child : objectData.children())
    {
        if (child.type() != pugi::node_element || std::strcmp(child.name(), "FileData") != 0)
            continue;
        for (const pugi::xml_attribute& attribute : child.attributes())
        {
            if (std::strcmp(attribute.name(), "Path") == 0)
                fileName = attribute.value();
        }
    }
    const auto options =
        fbs::CreateProjectNodeOptions(*builder, flatbuffers::Offset<fbs::NodeOptions>(nodeOptions.o),
                                      builder->CreateString(fileName), innerActionSpeed);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

} // namespace axstudio
