/*
 * Reads, checks and writes the JSON behind the manifests. readDocument goes from file to text to
 * parse, and a text that is too long or nests too deeply leaves an empty document, so callers need
 * only test whether it is an object. toStoredText applies the same byte bound on the way out,
 * while overListBounds is a separate check on how many entries a document lists.
 */
#include "game/resources/ManifestJson.h"

#include "engine/base/FileUtils.h"
#include "engine/base/JsonBoundedWriter.h"
#include "engine/base/JsonNesting.h"
#include "engine/base/Log.h"

#include <fmt/format.h>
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
        // The swap leaves a null document and frees the deep tree with the temporary, so no later
        // step can walk it.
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
    // Emptied first, so an early return leaves a null document and not the one read before.
    ax::JsonDocument().Swap(document);
    if (!files || !files->isFileExist(path))
        return read;
    read.found = true;
    // A file past the reader's bound is not read into memory at all.
    const int64_t size = files->getFileSize(path);
    // A file of exactly the bound is still read.
    if (size > static_cast<int64_t>(kMaxJsonTextBytes))
    {
        read.parse.read.failure = JsonReadResult::Failure::TooLarge;
        read.parse.read.size = static_cast<size_t>(size);
        read.parse.read.maxBytes = kMaxJsonTextBytes;
    }
    else
    {
        read.text = files->getStringFromFile(path);
        // An empty file returns with found set and the parse not ok, which tells it apart from a
        // missing one; neither is logged.
        if (read.text.empty())
            return read;
        read.parse = parse(document, read.text);
    }
    // A syntax error gets no line here; its code and offset stay in the result for the caller.
    if (read.parse.tooDeep)
        AXLOGW("{}{}: \"{}\" nests deeper than {} levels and is not read\n", owner, path, kMaxDepth);
    else if (!read.parse.ok && read.parse.read.failure != JsonReadResult::Failure::Syntax)
        AXLOGW("{}{}: \"{}\" is not read: {}\n", owner, path, read.parse.read.reason());
    return read;
}

void logNotRead(std::string_view owner, std::string_view path, std::string_view why)
{
    AXLOGW("{}{}: \"{}\" is not read: {}\n", owner, path, why);
}

std::optional<std::string> overListBounds(const ax::JsonValue& object)
{
    struct Bound
    {
        const char* member;
        const char* what;
        size_t most;
    };
    // The lists are checked in this order and the first one over its bound gives the reason; a
    // count equal to the bound passes.
    for (const Bound& bound :
         {Bound{"assets", "assets", kMaxAssets}, Bound{"groupVersions", "groups", kMaxGroups},
          Bound{"searchPaths", "search paths", kMaxSearchPaths}})
    {
        const ax::JsonValue* listed = member(object, bound.member);
        // Objects and arrays are both counted; a missing member or a plain value counts as 0.
        const size_t count = !listed              ? 0
                             : listed->IsObject() ? listed->MemberCount()
                             : listed->IsArray()  ? listed->Size()
                                                  : 0;
        if (count > bound.most)
            return fmt::format("it lists {} {}, more than the {} a manifest may list", count, bound.what,
                               bound.most);
    }
    return std::nullopt;
}

std::optional<std::string> toStoredText(const ax::JsonDocument& document, std::string* whyNot)
{
    BoundedJsonText made = writeStoredJson(document, kMaxJsonTextBytes);
    // whyNot may be null and is written only on failure, so a caller must not read it after a
    // success.
    if (!made.text && whyNot)
        *whyNot =
            made.failure == BoundedJsonText::Failure::TooLarge
                ? fmt::format("its text would be more than the {} bytes its reader takes", kMaxJsonTextBytes)
                : std::string("its text does not fit in memory");
    return std::move(made.text);
}

} // namespace ax::extension::manifestjson
