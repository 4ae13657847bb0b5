#include "game/resources/VKManifest.h"

#include "engine/base/FileLogger.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/StringUtils.h"
#include "game/resources/ManifestJson.h"

#include <algorithm>

namespace
{

namespace manifestjson = ax::extension::manifestjson;

constexpr std::string_view kDefaultVersion = R"({"version":"1.0.0.0","engineVersion":"zadodi1.0"})";

VKManifest::AssetEntry vkManifestReadAsset(const std::string& key, const ax::JsonValue& value)
{
    VKManifest::AssetEntry entry;
    if (!manifestjson::readCommonAssetKeys(key, value, entry))
        return entry;
    if (const auto* size = manifestjson::member(value, "size"); size && size->IsInt64())
        entry.size = size->GetInt64();
    if (const auto* state = manifestjson::member(value, "downloadState"); state && state->IsInt())
        entry.downloadState = state->GetInt();
    return entry;
}

} // namespace

VKManifest::VKManifest() : _document(std::make_unique<ax::extension::ManifestDocument>()) {}

VKManifest::~VKManifest() = default;

void VKManifest::reset()
{
    manifestjson::resetFields(_fields, _document->json);
}

void VKManifest::readJsonFile(std::string_view path)
{
    reset();
    const manifestjson::FileRead read =
        manifestjson::readDocument(ax::FileUtils::getInstance(), "VKManifest", path, _document->json);
    if (!read.found)
        return;
    if (read.text.empty() && read.parse.read.ok())
    {
        ax::logFileDebug(
            ax::StringUtils::format("Fail to retrieve local file content: %s\n", std::string(path).c_str()));
        return;
    }
    if (read.parse.read.failure == ax::JsonReadResult::Failure::Syntax)
    {
        const size_t offset = read.parse.offset;
        const size_t from = offset == 0 ? 0 : std::min(offset - 1, read.text.size());
        const std::string excerpt = read.text.substr(from, 10);
        ax::logFileDebug(
            ax::StringUtils::format("File parse error %d at <%s>\n", read.parse.code, excerpt.c_str()));
    }
}

void VKManifest::applyUrlNames(std::string_view baseUrl)
{
    if (baseUrl.empty())
        return;
    const std::string base(baseUrl);
    _fields.packageUrl = base + "/assets/";
    _fields.manifestFileUrl = base + "/webres_project.bin";
    _fields.versionFileUrl = base + "/webres_version.manifest";
}

void VKManifest::parseProjectFile(std::string_view baseUrl, std::string_view path)
{
    readJsonFile(path);
    manifestjson::buildFields(
        _document->json, _fields, "VKManifest", path,
        [this] { manifestjson::readManifestFields(_document->json, _fields, vkManifestReadAsset); });
    applyUrlNames(baseUrl);
}

void VKManifest::parseVersionFile(std::string_view baseUrl, std::string_view path)
{
    readJsonFile(path);
    manifestjson::buildFields(_document->json, _fields, "VKManifest", path,
                              [this] { manifestjson::readVersionFields(_document->json, _fields); });
    applyUrlNames(baseUrl);
}

void VKManifest::loadDefaultVersion(std::string_view baseUrl)
{
    if (!_document->json.IsObject())
    {
        manifestjson::parse(_document->json, kDefaultVersion);
        manifestjson::readVersionFields(_document->json, _fields);
    }
    applyUrlNames(baseUrl);
}

void VKManifest::saveToFile(std::string_view path) const
{
    std::string whyNot;
    const std::optional<std::string> text = manifestjson::toStoredText(_document->json, &whyNot);
    if (!text)
    {
        AXLOGW("{}VKManifest::saveToFile: \"{}\" is not written: {}\n", path, whyNot);
        return;
    }
    // The new text replaces the file whole: written in place, a full disk would leave half a
    // version, which reads as none.
    // The files of the moment: a manifest may outlive the instance it was made beside.
    ax::FileUtils::getInstance()->writeStringToFile(*text, path);
}
