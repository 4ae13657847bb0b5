#include "engine/base/PlistUtils.h"

#include "engine/base/DictMaker.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/SAXParser.h"

#include <pugixml.hpp>

#include <sstream>
#include <string>

namespace ax::plist
{

namespace
{

const char plistWriterTemplate[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                   "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                   "<plist></plist>";

void plistAppendValue(pugi::xml_node parent, const Value& value);

void plistFillDict(pugi::xml_node node, const ValueMap& dict)
{
    for (const auto& [key, value] : dict)
    {
        node.append_child("key").text().set(key.data(), key.size());
        plistAppendValue(node, value);
    }
}

void plistFillArray(pugi::xml_node node, const ValueVector& array)
{
    for (const auto& value : array)
        plistAppendValue(node, value);
}

void plistAppendValue(pugi::xml_node parent, const Value& value)
{
    switch (value.getType())
    {
    case Value::Type::INTEGER:
        parent.append_child("integer").text().set(value.asString().c_str());
        break;
    case Value::Type::FLOAT:
    case Value::Type::DOUBLE:
        parent.append_child("real").text().set(value.asString().c_str());
        break;
    case Value::Type::BOOLEAN:
        parent.append_child(value.asString().c_str());
        break;
    case Value::Type::STRING:
    {
        const std::string_view text = value.asStringView();
        parent.append_child("string").text().set(text.data(), text.size());
        break;
    }
    case Value::Type::VECTOR:
        plistFillArray(parent.append_child("array"), value.asValueVector());
        break;
    case Value::Type::MAP:
        plistFillDict(parent.append_child("dict"), value.asValueMap());
        break;
    case Value::Type::NONE:
    case Value::Type::INT_KEY_MAP:
        break;
    }
}

// Serialises a document whose plist element gets its one container from `fill`.
template <typename Fill>
std::string plistBuildDocument(const char* rootName, Fill fill)
{
    pugi::xml_document doc;
    doc.load_string(plistWriterTemplate, pugi::parse_full);
    pugi::xml_node root = doc.child("plist").append_child(rootName);
    fill(root);
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_indent, pugi::encoding_auto);
    return out.str();
}

bool plistWriteText(const std::string& text, std::string_view fullPath)
{
    FileUtils* files = FileUtils::getInstance();
    return files && files->writeStringToFile(text, fullPath);
}

// Resolves the name and parses the file into a maker of the given kind.
void plistReadFile(std::string_view filename, DictMaker& maker)
{
    FileUtils* files = FileUtils::getInstance();
    if (!files)
        return;
    const std::string fullPath = files->fullPathForFilename(filename);
    if (fullPath.empty())
        return;
    SAXParser parser;
    parser.setDelegator(&maker);
    parser.parse(std::string_view(fullPath), SAXParser::TextMode::KEEP);
}

} // namespace

ValueMap getValueMapFromFile(std::string_view filename)
{
    DictMaker maker(DictMaker::SAXResult::DICTIONARY);
    plistReadFile(filename, maker);
    return maker.takeRootDictionary();
}

ValueVector getValueVectorFromFile(std::string_view filename)
{
    DictMaker maker(DictMaker::SAXResult::ARRAY);
    plistReadFile(filename, maker);
    return maker.takeRootArray();
}

ValueMap getValueMapFromData(const char* filedata, size_t filesize)
{
    DictMaker maker(DictMaker::SAXResult::DICTIONARY);
    SAXParser parser;
    parser.setDelegator(&maker);
    parser.parse(filedata, filesize, SAXParser::TextMode::KEEP);
    return maker.takeRootDictionary();
}

bool writeValueMapToFile(const ValueMap& dict, std::string_view fullPath)
{
    return plistWriteText(
        plistBuildDocument("dict", [&dict](pugi::xml_node node) { plistFillDict(node, dict); }), fullPath);
}

bool writeValueVectorToFile(const ValueVector& vecData, std::string_view fullPath)
{
    return plistWriteText(
        plistBuildDocument("array", [&vecData](pugi::xml_node node) { plistFillArray(node, vecData); }),
        fullPath);
}

} // namespace ax::plist
