#include "game/resources/ManifestJson.h"

#include "engine/base/FileUtils.h"
#include "engine/base/JsonNesting.h"
#include "engine/base/Log.h"

#include <rapidjson/error/error.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>


namespace ax::extension::manifestjson
{

ParseResult parse(rapidjson::Document& document, std::string_view text)
{
    ParseResult result;
    // Iterative parsing: nesting costs no stack.
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document.HasParseError())
    {
        result.code = static_cast<int>(document.GetParseError());
        result.offset = document.GetErrorOffset();
        document.SetNull();
        return result;
    }
    if (!jsonNestsWithin(document, kMaxDepth))
    {
        result.tooDeep = true;
        rapidjson::Document().Swap(document);
        return result;
    }
    result.ok = true;
    return result;
}

FileRead readDocument(FileUtils* files, std::string_view owner, std::string_view path,
                      rapidjson::Document& document)
{
    FileRead read;
    rapidjson::Document().Swap(document);
    if (!files || !files->isFileExist(path))
        return read;
    read.found = true;
    read.text = files->getStringFromFile(path);
    if (read.text.empty())
        return read;
    read.parse = parse(document, read.text);
    if (read.parse.tooDeep)
        AXLOGW("{}{}: \"{}\" nests deeper than {} levels and is not read\n", owner, path, kMaxDepth);
    return read;
}

std::string toPrettyText(const rapidjson::Document& document)
{
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace ax::extension::manifestjson
