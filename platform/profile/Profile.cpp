#include "platform/profile/Profile.h"

#include "platform/logsink/LogSink.h"
#include "platform/regularfile/RegularFile.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <optional>

namespace vorn::platform
{

namespace
{

// Each invalid or cut sequence becomes U+FFFD, one a byte.
std::u16string profileDecodeUtf8(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size())
    {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        size_t need = 0;
        char32_t cp = 0;
        if (lead < 0x80)
            cp = lead;
        else if (lead >= 0xC2 && lead <= 0xDF)
            need = 1, cp = lead & 0x1F;
        else if (lead >= 0xE0 && lead <= 0xEF)
            need = 2, cp = lead & 0x0F;
        else if (lead >= 0xF0 && lead <= 0xF4)
            need = 3, cp = lead & 0x07;
        else
        {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        bool valid = true;
        for (size_t k = 1; valid && k <= need; ++k)
        {
            if (i + k >= bytes.size() || (static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        }
        if (!valid || (need == 2 && cp < 0x800) || (need == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
        {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        if (cp >= 0x10000)
        {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
        else
            out.push_back(static_cast<char16_t>(cp));
        i += need + 1;
    }
    return out;
}

std::optional<std::u16string> profileReadFile(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    if (!S_ISREG(info.st_mode))
    {
        logLine(LogSeverity::Warning, "Profile: \"" + path + "\" is not a file");
        return std::nullopt;
    }
    if (static_cast<unsigned long long>(info.st_size) > Profile::kMaxFileBytes)
    {
        logLine(LogSeverity::Warning, "Profile: \"" + path + "\" is larger than 1 MiB");
        return std::nullopt;
    }
    // Checked again on the open file: the name may stand for a FIFO by the time it is opened.
    std::string why;
    std::FILE* file = vorn::platform::openRegularFileStream(path, &why);
    if (!file)
    {
        logLine(LogSeverity::Warning, "Profile: \"" + path + "\" not read: " + why);
        return std::nullopt;
    }
    std::string bytes;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && bytes.size() <= Profile::kMaxFileBytes)
        bytes.append(chunk, got);
    std::fclose(file);
    if (bytes.size() > Profile::kMaxFileBytes)
    {
        logLine(LogSeverity::Warning, "Profile: \"" + path + "\" is larger than 1 MiB");
        return std::nullopt;
    }
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
    {
        std::u16string text;
        text.reserve(bytes.size() / 2);
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        return text;
    }
    std::string_view view = bytes;
    if (view.substr(0, 3) == "\xEF\xBB\xBF")
        view.remove_prefix(3);
    return profileDecodeUtf8(view);
}

bool profileIsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r';
}

std::u16string_view profileTrim(std::u16string_view text)
{
    while (!text.empty() && profileIsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && profileIsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool profileSameName(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z')
            x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z')
            y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y)
            return false;
    }
    return true;
}

// The trimmed, unquoted value of the first matching key, or nothing.
std::optional<std::u16string> profileFind(std::u16string_view text, std::u16string_view section,
                                          std::u16string_view key)
{
    const std::u16string_view wantedSection = profileTrim(section);
    const std::u16string_view wantedKey = profileTrim(key);
    bool inSection = false;
    bool sectionSeen = false;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string_view::npos)
            end = text.size();
        const std::u16string_view line = profileTrim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == u';')
            continue;
        if (line.front() == u'[')
        {
            const size_t close = line.find(u']');
            if (close == std::u16string_view::npos)
                continue;
            // Only the first section of that name is read.
            if (inSection)
                return std::nullopt;
            inSection =
                !sectionSeen && profileSameName(profileTrim(line.substr(1, close - 1)), wantedSection);
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        if (!inSection)
            continue;
        const size_t equals = line.find(u'=');
        const std::u16string_view name = profileTrim(line.substr(0, equals));
        if (!profileSameName(name, wantedKey))
            continue;
        if (equals == std::u16string_view::npos)
            return std::u16string();
        std::u16string_view value = profileTrim(line.substr(equals + 1));
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return std::u16string(value);
    }
    return std::nullopt;
}

} // namespace

ProfileString Profile::readString(const std::string& path, std::u16string_view section,
                                  std::u16string_view key, std::u16string_view fallback, size_t bufferUnits)
{
    const size_t room = bufferUnits == 0 ? 0 : bufferUnits - 1;
    ProfileString result{ProfileLookup::FileMissing, std::u16string(fallback.substr(0, room))};
    const std::optional<std::u16string> text = profileReadFile(path);
    if (!text)
        return result;
    std::optional<std::u16string> value = profileFind(*text, section, key);
    if (!value)
    {
        result.lookup = ProfileLookup::KeyMissing;
        return result;
    }
    value->resize(std::min(value->size(), room));
    return {ProfileLookup::Found, std::move(*value)};
}

ProfileInt Profile::readInt(const std::string& path, std::u16string_view section, std::u16string_view key,
                            unsigned fallback)
{
    // GetPrivateProfileIntW reads the value into a buffer of 20 units.
    const ProfileString text = readString(path, section, key, u"", 20);
    if (text.lookup != ProfileLookup::Found || text.value.empty())
        return {text.lookup, fallback};
    unsigned long long value = 0;
    for (const char16_t c : text.value)
    {
        if (c < u'0' || c > u'9')
            break;
        value = std::min<unsigned long long>(value * 10 + static_cast<unsigned>(c - u'0'), UINT_MAX);
    }
    return {ProfileLookup::Found, static_cast<unsigned>(value)};
}

} // namespace vorn::platform
