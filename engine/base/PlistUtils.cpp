#include "engine/base/PlistUtils.h"

#include "engine/base/DictMaker.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/SAXParser.h"

#include <pugixml.hpp>

#include <new>
#include <optional>
#include <string>
#include <utility>

namespace ax::plist
{

namespace
{

const char plistWriterTemplate[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                   "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                   "<plist></plist>";

bool plistAppendValue(pugi::xml_node parent, const Value& value);

// The document's nodes and texts come from its own pages, which give nothing (no throw) when
// memory runs out: each step says whether it took, so a document missing a part is never saved.
bool plistFillDict(pugi::xml_node node, const ValueMap& dict)
{
    if (!node)
        return false;
    for (const auto& [key, value] : dict)
    {
        if (!node.append_child("key").text().set(key.data(), key.size()) || !plistAppendValue(node, value))
            return false;
    }
    return true;
}

bool plistFillArray(pugi::xml_node node, const ValueVector& array)
{
    if (!node)
        return false;
    for (const auto& value : array)
    {
        if (!plistAppendValue(node, value))
            return false;
    }
    return true;
}

bool plistAppendValue(pugi::xml_node parent, const Value& value)
{
    switch (value.getType())
    {
    case Value::Type::INTEGER:
        return parent.append_child("integer").text().set(value.asString().c_str());
    case Value::Type::FLOAT:
    case Value::Type::DOUBLE:
        return parent.append_child("real").text().set(value.asString().c_str());
    case Value::Type::BOOLEAN:
        return !parent.append_child(value.asString().c_str()).empty();
    case Value::Type::STRING:
    {
        const std::string_view text = value.asStringView();
        return parent.append_child("string").text().set(text.data(), text.size());
    }
    case Value::Type::VECTOR:
        return plistFillArray(parent.append_child("array"), value.asValueVector());
    case Value::Type::MAP:
        return plistFillDict(parent.append_child("dict"), value.asValueMap());
    case Value::Type::NONE:
    case Value::Type::INT_KEY_MAP:
        break;
    }
    return true;
}

// Collects the saved text; a text that does not fit stops the collecting instead of throwing
// through the library's writer, and the save is then refused.
class PlistTextWriter : public pugi::xml_writer
{
public:
    void write(const void* data, size_t size) override
    {
        if (failed)
            return;
        try
        {
            text.append(static_cast<const char*>(data), size);
        }
        catch (const std::bad_alloc&)
        {
            failed = true;
        }
    }
    std::string text;
    bool failed = false;
};

// Serialises a document whose plist element gets its one container from `fill`; empty when
// the document or its text does not fit in memory.
template <typename Fill>
std::optional<std::string> plistBuildDocument(const char* rootName, Fill fill)
{
    pugi::xml_document doc;
    if (!doc.load_string(plistWriterTemplate, pugi::parse_full))
        return std::nullopt;
    if (!fill(doc.child("plist").append_child(rootName)))
        return std::nullopt;
    PlistTextWriter out;
    doc.save(out, "  ", pugi::format_indent, pugi::encoding_auto);
    if (out.failed)
        return std::nullopt;
    return std::move(out.text);
}

// A text that could not be made leaves the file as it was: half a list would read as a
// shorter one, with no sign that anything is missing.
template <typename Fill>
bool plistWriteDocument(const char* rootName, Fill fill, std::string_view fullPath)
{
    std::optional<std::string> text;
    try
    {
        text = plistBuildDocument(rootName, fill);
    }
    catch (const std::bad_alloc&)
    {
    }
    if (!text)
    {
        AXLOGW("{}plist: \"{}\" is not written: its text does not fit in memory\n", fullPath);
        return false;
    }
    FileUtils* files = FileUtils::getInstance();
    return files && files->writeStringToFile(*text, fullPath);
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
    return plistWriteDocument(
        "dict", [&dict](pugi::xml_node node) { return plistFillDict(node, dict); }, fullPath);
}

bool writeValueVectorToFile(const ValueVector& vecData, std::string_view fullPath)
{
    return plistWriteDocument(
        "array", [&vecData](pugi::xml_node node) { return plistFillArray(node, vecData); }, fullPath);
}

} // namespace ax::plist
