/*
 * Writes the options of a nested layout node and applies the common part of them. The XML side
 * stores the node options, the published file name and the inner action speed; applyOptions passes
 * only the node options to NodeReader, and the file name and speed stay in the table for whoever
 * builds the node.
 */
#include "engine/studio/ProjectNodeReader.h"

#include "engine/studio/LayoutOptions.h"
#include "engine/studio/NodeReader.h"
#include "engine/studio/XmlValues.h"

#include <pugixml.hpp>

#include <cstring>
#include <string>

namespace axstudio
{

namespace
{

ProjectNodeReader* projectNodeReaderInstance = nullptr;

} // namespace

ProjectNodeReader* ProjectNodeReader::getInstance()
{
    if (projectNodeReaderInstance == nullptr)
        projectNodeReaderInstance = new ProjectNodeReader();
    return projectNodeReaderInstance;
}

void ProjectNodeReader::destroyInstance()
{
    delete projectNodeReaderInstance;
    projectNodeReaderInstance = nullptr;
}

flatbuffers::Offset<flatbuffers::Table>
ProjectNodeReader::createOptionsFromXml(const pugi::xml_node& objectData,
                                        flatbuffers::FlatBufferBuilder* builder)
{
    const auto nodeOptions = NodeReader::getInstance()->createOptionsFromXml(objectData, builder);

    // The speed stored when the element has no "InnerActionSpeed".
    float innerActionSpeed = 1.0f;
    for (const pugi::xml_attribute& attribute : objectData.attributes())
    {
        if (std::strcmp(attribute.name(), "InnerActionSpeed") == 0)
        {
            innerActionSpeed = xml::toFloat(attribute.value());
            // The first match ends the search, unlike the path loop below, where the last match
            // wins.
            break;
        }
    }

    // The editor's file becomes its published form: the extension after the last "." (in
    // the folder names too) gives way to "csb".
    std::string fileName;
    for (const pugi::xml_node& child : objectData.children())
    {
        // Text and comment children are skipped along with elements of another name.
        if (child.type() != pugi::node_element || std::strcmp(child.name(), "FileData") != 0)
            continue;
        for (const pugi::xml_attribute& attribute : child.attributes())
        {
            if (std::strcmp(attribute.name(), "Path") == 0)
            {
                const std::string path = attribute.value();
                // "ui/Main.csd" becomes "ui/Main.csb". Without a dot, rfind gives npos and substr
                // keeps the whole path, so "Main" becomes "Main.csb"; "v1.2/Main" becomes
                // "v1.csb". An empty "Path" gives ".csb", while an element without "Path" leaves
                // the name empty.
                fileName = path.substr(0, path.rfind('.')) + ".csb";
            }
        }
    }

    // The name's string is created while the arguments are evaluated, so it is finished before the
    // table is started, as the builder requires.
    const auto options =
        fbs::CreateProjectNodeOptions(*builder, flatbuffers::Offset<fbs::NodeOptions>(nodeOptions.o),
                                      builder->CreateString(fileName), innerActionSpeed);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

void ProjectNodeReader::applyOptions(ax::Node* node, const flatbuffers::Table* options)
{
    // The file name and inner action speed are not read here.
    const fbs::NodeOptions* nodeOptions = optionsAs<fbs::ProjectNodeOptions>(options)->nodeOptions();
    NodeReader::getInstance()->applyOptions(node, nodeOptions ? asTable(nodeOptions) : emptyOptionsTable());
}

ax::Node* ProjectNodeReader::createNodeFromOptions(const flatbuffers::Table*)
{
    return nullptr;
}

bool ProjectNodeReader::verifyOptions(flatbuffers::Verifier& verifier,
                                      const flatbuffers::Table* options) const
{
    return verifyTable<fbs::ProjectNodeOptions>(verifier, options);
}

} // namespace axstudio
