#include "game/shell/VKUserConfig.h"

#include "engine/base/Data.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/XXTEA.h"
#include "game/shell/ShellSettings.h"
#include "game/shell/UtilEx.h"
#include "platform/regularfile/RegularFile.h"
#include "platform/replacefile/ReplaceFile.h"
#include "platform/typedjson/TypedJson.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr char kUserConfigName[12] = {'v', 'k', 'c', 'o', 'n', 'f', 'i', 'g', '.', 'd', 'a', 't'};

void putWordUserConfig(std::string& out, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
}

uint32_t wordAtUserConfig(const unsigned char* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

void appendUnitUserConfig(std::string& out, uint32_t unit)
{
    static const char digits[] = "0123456789ABCDEF";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(digits[(unit >> shift) & 0xF]);
}

// One UTF-8 sequence at text[i]: its code point and length; an invalid byte stands for itself.
uint32_t decodeUtf8UserConfig(std::string_view text, size_t i, size_t& length)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t need = 0;
    uint32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        need = 1, cp = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        need = 2, cp = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        need = 3, cp = lead & 0x07;
    if (need == 0 || i + need >= text.size())
    {
        length = 1;
        return lead;
    }
    for (size_t k = 1; k <= need; ++k)
    {
        if ((byte(i + k) & 0xC0) != 0x80)
        {
            length = 1;
            return lead;
        }
        cp = cp << 6 | (byte(i + k) & 0x3F);
    }
    const bool overlong = (need == 2 && cp < 0x800) || (need == 3 && (cp < 0x10000 || cp > 0x10FFFF));
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF))
    {
        length = 1;
        return lead;
    }
    length = need + 1;
    return cp;
}

void appendStringUserConfig(std::string& out, std::string_view text)
{
    // A value ends at its first zero byte.
    text = text.substr(0, text.find('\0'));
    out.push_back('"');
    for (size_t i = 0; i < text.size();)
    {
        const char c = text[i];
        switch (c)
        {
        case '\b':
            out += "\\b";
            ++i;
            continue;
        case '\t':
            out += "\\t";
            ++i;
            continue;
        case '\n':
            out += "\\n";
            ++i;
            continue;
        case '\f':
            out += "\\f";
            ++i;
            continue;
        case '\r':
            out += "\\r";
            ++i;
            continue;
        case '"':
            out += "\\\"";
            ++i;
            continue;
        case '\\':
            out += "\\\\";
            ++i;
            continue;
        default:
            break;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte <= 0x7E)
        {
            out.push_back(c);
            ++i;
            continue;
        }
        size_t length = 1;
        const uint32_t cp = byte < 0x80 ? byte : decodeUtf8UserConfig(text, i, length);
        if (cp > 0xFFFF)
        {
            appendUnitUserConfig(out, 0xD800 + ((cp - 0x10000) >> 10));
            appendUnitUserConfig(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
        else
            appendUnitUserConfig(out, cp);
        i += length;
    }
    out.push_back('"');
}

std::string keyOfUserConfig()
{
    return ShellSettings::current().userConfigKey;
}

} // namespace

VKUserConfig::VKUserConfig(std::string_view fileName) : _fileName(fileName) {}

VKUserConfig::~VKUserConfig()
{
    // A file that could not be read is not replaced by what this object holds.
    if (!_readFailed)
        flush();
}

VKUserConfig* VKUserConfig::create(std::string_view fileName)
{
    // The name comes from the scripts: it may only name a file inside the writable folder.
    if (!UtilEx::isSafeEntryName(fileName))
    {
        AXLOGW("{}VKUserConfig: create: \"{}\" names no file inside the writable folder (empty, absolute or "
               "with a \"..\" part); refused\n",
               fileName);
        return nullptr;
    }
    auto* config = new VKUserConfig(fileName);
    if (!config->init())
    {
        config->release();
        return nullptr;
    }
    return config;
}

std::string VKUserConfig::path() const
{
    return ax::FileUtils::getInstance()->getWritablePath() + _fileName;
}

std::string VKUserConfig::writeDocument(const ax::ValueMap& settings)
{
    std::string doc = "{\"keys\":[";
    bool first = true;
    for (const auto& [key, value] : settings)
    {
        if (!first)
            doc.push_back(',');
        first = false;
        doc += "{\"key\":";
        appendStringUserConfig(doc, key);
        doc += ",\"val\":";
        appendStringUserConfig(doc, value.asString());
        doc.push_back('}');
    }
    doc += "]}";
    return doc;
}

bool VKUserConfig::init()
{
    const std::string file = path();
    _readFailed = false;
    std::string data;
    std::string why;
    // Read only when it is a regular file, and only so much: a FIFO in its place never
    // blocks, a huge or sparse file never reaches the allocator.
    if (!vorn::platform::readRegularFile(file, &data, kMaxFileBytes, &why))
    {
        struct stat info
        {
        };
        if (::lstat(file.c_str(), &info) != 0 && errno == ENOENT)
        {
            flush();
            return true;
        }
        AXLOGW("{}VKUserConfig: can't read \"{}\": {}; the settings file is left as it is\n", file, why);
        _readFailed = true;
        return false;
    }
    if (data.size() < kHeaderSize)
    {
        flush();
        return true;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    const uint64_t payloadLength = wordAtUserConfig(bytes + 20);
    if (data.size() != kHeaderSize + payloadLength)
    {
        AXLOGW("{}VKUserConfig: \"{}\" is {} bytes but its header says {}; no settings loaded\n", file,
               data.size(), kHeaderSize + payloadLength);
        _keepUnloaded = true;
        return true;
    }
    const std::string key = keyOfUserConfig();
    size_t plainLength = 0;
    std::unique_ptr<unsigned char, decltype(&std::free)> plain(
        xxtea_decrypt(bytes + kHeaderSize, payloadLength, reinterpret_cast<const unsigned char*>(key.data()),
                      key.size(), &plainLength),
        &std::free);
    if (!plain)
    {
        AXLOGW("{}VKUserConfig: \"{}\" does not decrypt with the settings key; no settings loaded\n", file);
        _keepUnloaded = true;
        return true;
    }
    struct Entry
    {
        std::string key;
        std::string val;
    };
    std::vector<Entry> entries;
    ax::typedjson::Schema schema;
    schema.objectArray("keys",
                       [&entries](ax::typedjson::Schema& member)
                       {
                           entries.emplace_back();
                           member.text("key", &entries.back().key).text("val", &entries.back().val);
                       });
    std::string error;
    if (!ax::typedjson::read(std::string_view(reinterpret_cast<const char*>(plain.get()), plainLength),
                             schema, &error))
    {
        AXLOGW("{}VKUserConfig: \"{}\" holds no settings document ({}); no settings loaded\n", file, error);
        _keepUnloaded = true;
        return true;
    }
    for (auto& entry : entries)
        _settings[entry.key] = ax::Value(std::move(entry.val));
    return true;
}

std::string VKUserConfig::getCfgValue(std::string_view key) const
{
    const auto found = _settings.find(key);
    return found == _settings.end() ? std::string() : found->second.asString();
}

bool VKUserConfig::setCfgValue(std::string_view key, std::string_view value)
{
    _settings[std::string(key)] = ax::Value(value);
    return true;
}

bool VKUserConfig::flush()
{
    if (_readFailed)
    {
        AXLOGW("{}VKUserConfig: flush: \"{}\" could not be read, so it is not saved over\n", path());
        return false;
    }
    const std::string doc = writeDocument(_settings);
    const std::string key = keyOfUserConfig();
    size_t cipherLength = 0;
    std::unique_ptr<unsigned char, decltype(&std::free)> cipher(
        xxtea_encrypt(reinterpret_cast<const unsigned char*>(doc.data()), doc.size(),
                      reinterpret_cast<const unsigned char*>(key.data()), key.size(), &cipherLength),
        &std::free);
    const std::string file = path();
    if (!cipher)
    {
        AXLOGW("{}VKUserConfig: flush: the settings of \"{}\" do not fit one file\n", file);
        return false;
    }
    std::string image(kUserConfigName, sizeof kUserConfigName);
    putWordUserConfig(image, kMarkerWord1);
    putWordUserConfig(image, kMarkerWord2);
    putWordUserConfig(image, static_cast<uint32_t>(cipherLength));
    image.append(reinterpret_cast<const char*>(cipher.get()), cipherLength);

    const size_t slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : file.substr(0, slash);
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    const int dir = UtilEx::openWriteFolder(folder);
    if (dir < 0)
    {
        AXLOGW(
            "{}VKUserConfig: flush: can't open the folder \"{}\" ({}); the file keeps its earlier settings\n",
            folder, std::strerror(errno));
        return false;
    }
    // The whole image beside the old file first, renamed over it: a failed write or a kill
    // leaves the old one intact.
    vorn::platform::FileReplacement replacement;
    int error = replacement.begin(dir, name);
    if (error == 0)
        error = replacement.write(image.data(), image.size());
    if (error == 0 && _keepUnloaded)
    {
        // A file that did not load may hold settings another key or build could still read:
        // it is kept once, beside the new one, before anything is saved over it.
        const std::string kept = name + kUnloadedSuffix;
        if (::renameat(dir, name.c_str(), dir, kept.c_str()) == 0)
        {
            AXLOGW("{}VKUserConfig: \"{}\" did not load; kept it as \"{}\" before saving new settings\n",
                   file, folder + "/" + kept);
            _keepUnloaded = false;
        }
        else if (errno == ENOENT)
            _keepUnloaded = false;
        else
            error = errno;
    }
    if (error == 0)
        error = replacement.commit(true);
    // Abandoned while its folder is still open: the half-made file is removed through it.
    if (error != 0)
        replacement.abandon();
    ::close(dir);
    if (error != 0)
    {
        AXLOGW("{}VKUserConfig: flush: can't write \"{}\" ({}); the file keeps its earlier settings\n", file,
               std::strerror(error));
        return false;
    }
    return true;
}
