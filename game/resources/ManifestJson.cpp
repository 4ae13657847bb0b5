#include "game/resources/ManifestJson.h"

#include "engine/base/FileUtils.h"
#include "engine/base/JsonNesting.h"
#include "engine/base/Log.h"

#include <rapidjson/error/error.h>

namespace ax::extension::manifestjson
{

ParseResult parse(ax::JsonDocument& document, std::string_view text)
{
    ParseResult result;
    result.read = readJson(document, text);
    if (!result.read.ok())
    {
        result.code = result.read.parseCode;
        result.offset = result.read.offset;
        return result;
    }
    if (!jsonNestsWithin(document, kMaxDepth))
    {
        result.tooDeep = true;
        ax::JsonDocument().Swap(document);
        return result;
    }
    result.ok = true;
    return result;
}

FileRead readDocument(FileUtils* files, std::string_view owner, std::string_view path,
                      ax::JsonDocument& document)
{
    FileRead read;
    ax::JsonDocument().Swap(document);
    if (!files || !files->isFileExist(path))
        return read;
    read.found = true;
    // A file past the reader's bound is not read into memory at all.
    const int64_t size = files->getFileSize(path);
    if (size > static_cast<int64_t>(kMaxJsonTextBytes))
    {
        read.parse.read.failure = JsonReadResult::Failure::TooLarge;
        read.parse.read.size = static_cast<size_t>(size);
        read.parse.read.maxBytes = kMaxJsonTextBytes;
    }
    else
    {
        read.text = files->getStringFromFile(path);
        if (read.text.empty())
            return read;
        read.parse = parse(document, read.text);
    }
    if (read.parse.tooDeep)
        AXLOGW("{}{}: \"{}\" nests deeper than {} levels and is not read\n", owner, path, kMaxDepth);
    else if (!read.parse.ok && read.parse.read.failure != JsonReadResult::Failure::Syntax)
        AXLOGW("{}{}: \"{}\" is not read: {}\n", owner, path, read.parse.read.reason());
    return read;
}

std::optional<std::string> toPrettyText(const ax::JsonDocument& document)
{
    return ax::writeJson(document, true);
}

} // namespace ax::extension::manifestjson
