#include "sdk/LaunchParams.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qznet
{

namespace
{

// Calls f(key, value) for every piece of a parameter text that holds "=".
template <typename F>
void forEachParam(std::string_view params, F f)
{
    size_t start = 0;
    while (start < params.size())
    {
        size_t end = params.find('&', start);
        if (end == std::string_view::npos)
            end = params.size();
        const std::string_view piece = params.substr(start, end - start);
        const size_t equals = piece.find('=');
        if (equals != std::string_view::npos)
            f(piece.substr(0, equals), piece.substr(equals + 1));
        start = end + 1;
    }
}

// Calls f(token) for every blank-separated token, empty ones included.
template <typename F>
void forEachToken(std::string_view text, F f)
{
    size_t start = 0;
    while (true)
    {
        const size_t blank = text.find(' ', start);
        f(text.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
        if (blank == std::string_view::npos)
            return;
        start = blank + 1;
    }
}

bool isLatinLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isWordCharacter(char c)
{
    return isLatinLetter(c) || (c >= '0' && c <= '9') || c == '_';
}

bool isJsonBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The "ext" value's decoding: "%" and the next two characters read as the standard number
// parser reads a hexadecimal number (leading blanks and a sign allowed, stopping at the first
// non-digit). When those two characters hold no digit at all the "%" is copied as it is.
std::string decodeExtValue(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    size_t i = 0;
    while (i < value.size())
    {
        if (value[i] == '%' && i + 2 < value.size())
        {
            const char digits[3] = {value[i + 1], value[i + 2], '\0'};
            char* end = nullptr;
            const long byte = std::strtol(digits, &end, 16);
            if (end != digits)
            {
                out.push_back(static_cast<char>(byte));
                i += 3;
                continue;
            }
        }
        out.push_back(value[i]);
        ++i;
    }
    return out;
}

} // namespace

void JsonDelete::operator()(cJSON* json) const
{
    cJSON_Delete(json);
}

std::string removeNULCharacters(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        if (c != '\0')
            out.push_back(c);
    return out;
}

JsonObject paramsToJson(std::string_view params)
{
    JsonObject object(cJSON_CreateObject());
    if (!object)
        return object;
    bool complete = true;
    forEachParam(params,
                 [&](std::string_view key, std::string_view value)
                 {
                     cJSON* item = cJSON_CreateString(std::string(value).c_str());
                     if (!item || !cJSON_AddItemToObject(object.get(), std::string(key).c_str(), item))
                     {
                         cJSON_Delete(item);
                         complete = false;
                     }
                 });
    if (!complete)
        object.reset();
    return object;
}

std::map<std::string, std::string> paramsToMap(std::string_view params)
{
    std::map<std::string, std::string> map;
    forEachParam(params, [&](std::string_view key, std::string_view value)
                 { map[std::string(key)] = std::string(value); });
    return map;
}

std::string jsonToParams(const cJSON* object)
{
    std::string out;
    if (!object)
        return out;
    for (const cJSON* child = object->child; child; child = child->next)
    {
        if (!child->string)
            continue;
        if (!out.empty())
            out += '&';
        out += child->string;
        out += '=';
        out += paramValueText(child);
    }
    return out;
}

std::string paramValueText(const cJSON* item)
{
    if (cJSON_IsString(item) && item->valuestring)
        return item->valuestring;
    if (!cJSON_IsNumber(item))
        return {};
    const double value = item->valuedouble;
    if (std::floor(value) == value && value >= -9.2e18 && value <= 9.2e18)
        return std::to_string(static_cast<long long>(value));
    // The standard stream's default form, without its locale.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, result.ptr);
}

std::string unformattedJson(const cJSON* json)
{
    char* printed = json ? cJSON_PrintUnformatted(json) : nullptr;
    if (!printed)
        return {};
    std::string text(printed);
    cJSON_free(printed);
    return text;
}

bool isJsonObjectText(std::string_view text)
{
    if (text.empty() || text.front() != '{')
        return false;
    long depth = 0;
    for (const char c : text)
    {
        if (c == '{')
            ++depth;
        else if (c == '}')
            --depth;
        if (depth == 0)
            return true;
    }
    return false;
}

std::string parseExtArgs(std::string_view commandLine)
{
    std::map<std::string, std::string> stored;
    forEachToken(
        commandLine,
        [&](std::string_view token)
        {
            const size_t equals = token.find('=');
            if (equals == std::string_view::npos)
                return;
            const std::string key(token.substr(0, equals));
            const std::string_view value = token.substr(equals + 1);
            if (key == "dlldir")
                return;
            if (key != "ext")
            {
                stored[key] = std::string(value);
                return;
            }
            const std::string decoded = decodeExtValue(value);
            size_t start = 0;
            while (start <= decoded.size())
            {
                size_t comma = decoded.find(',', start);
                if (comma == std::string::npos)
                    comma = decoded.size();
                const std::string_view piece = std::string_view(decoded).substr(start, comma - start);
                const size_t pieceEquals = piece.find('=');
                if (pieceEquals != std::string_view::npos && piece.substr(0, pieceEquals) != "dlldir")
                    stored[std::string(piece.substr(0, pieceEquals))] =
                        std::string(piece.substr(pieceEquals + 1));
                start = comma + 1;
            }
        });
    std::string out;
    for (const auto& [key, value] : stored)
    {
        if (!out.empty())
            out += '&';
        out += key + "=" + value;
    }
    return out;
}

std::string extsToParams(std::string_view exts)
{
    std::string out(exts);
    for (char& c : out)
        if (c == ',')
            c = '&';
    return out;
}

std::string parseDashArgs(std::string_view commandLine)
{
    std::string out;
    bool first = true;
    forEachToken(commandLine,
                 [&](std::string_view token)
                 {
                     if (token.size() < 2 || token.substr(0, 2) != "--")
                         return;
                     const std::string_view rest = token.substr(2);
                     const size_t equals = rest.find('=');
                     if (equals == std::string_view::npos)
                         return;
                     if (!first)
                         out += '&';
                     first = false;
                     out += rest.substr(0, equals);
                     out += '=';
                     out += urlDecode(rest.substr(equals + 1));
                 });
    return out;
}

std::string urlDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0)
        {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        }
        else if (text[i] == '+')
            out.push_back(' ');
        else
            out.push_back(text[i]);
    }
    return out;
}

std::string extractBraceBlock(std::string_view text, size_t start)
{
    long depth = 0;
    for (size_t i = start; i < text.size(); ++i)
    {
        if (text[i] == '{')
            ++depth;
        else if (text[i] == '}')
        {
            if (depth == 1)
                return std::string(text.substr(start, i - start + 1));
            --depth;
        }
    }
    return {};
}

std::string repairJson(std::string_view text)
{
    if (cJSON* parsed = cJSON_ParseWithLength(text.data(), text.size()))
    {
        cJSON_Delete(parsed);
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    long depth = 0;
    bool expectKey = false;
    bool afterColon = false;
    auto copyQuotedRun = [&](size_t& i, auto inRun)
    {
        const size_t start = i;
        while (i < text.size() && inRun(text[i]))
            ++i;
        out += '"';
        out += text.substr(start, i - start);
        out += '"';
    };
    size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        if (c == ',')
        {
            out += c;
            expectKey = depth == 1;
            afterColon = false;
            ++i;
        }
        else if (c == ':')
        {
            out += c;
            afterColon = true;
            expectKey = false;
            ++i;
        }
        else if (c == '{' || c == '[')
        {
            out += c;
            expectKey = depth == 0;
            ++depth;
            afterColon = false;
            ++i;
        }
        else if (c == '}' || c == ']')
        {
            out += c;
            --depth;
            expectKey = afterColon = false;
            ++i;
        }
        else if (c == '"')
        {
            // A string that is quoted already is copied whole, escapes included: quoting it
            // again or reading its commas and colons as structure would break it.
            const size_t start = i++;
            while (i < text.size() && text[i] != '"')
                i += text[i] == '\\' ? 2 : 1;
            i = std::min(i + 1, text.size());
            out += text.substr(start, i - start);
            afterColon = false;
        }
        else if (expectKey && (isLatinLetter(c) || c == '_'))
            copyQuotedRun(i, isWordCharacter);
        else if (afterColon)
        {
            if (isJsonBlank(c))
            {
                out += c;
                ++i;
                continue;
            }
            if (isLatinLetter(c) || c == '_')
                copyQuotedRun(i, isWordCharacter);
            else
                copyQuotedRun(i, [](char x) { return !isJsonBlank(x) && x != ',' && x != '}'; });
            afterColon = false;
        }
        else
        {
            out += c;
            ++i;
        }
    }
    return out;
}

std::string base64Decode(std::string_view text)
{
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<unsigned> indices;
    indices.reserve(text.size());
    for (const char c : text)
    {
        if (c == '=')
            break;
        const size_t at = kAlphabet.find(c);
        indices.push_back(at == std::string_view::npos ? 255u : static_cast<unsigned>(at));
    }
    std::string out;
    out.reserve(indices.size() / 4 * 3 + 2);
    auto put = [&out](unsigned value) { out.push_back(static_cast<char>(value & 0xFF)); };
    size_t i = 0;
    for (; i + 4 <= indices.size(); i += 4)
    {
        put((indices[i] << 2) | ((indices[i + 1] >> 4) & 3));
        put((indices[i + 1] << 4) | ((indices[i + 2] >> 2) & 15));
        put((indices[i + 2] << 6) + indices[i + 3]);
    }
    const size_t left = indices.size() - i;
    if (left >= 2)
        put((indices[i] << 2) | ((indices[i + 1] >> 4) & 3));
    if (left == 3)
        put((indices[i + 1] << 4) | ((indices[i + 2] >> 2) & 15));
    return out;
}

JsonObject parseJwtPayload(std::string_view token)
{
    const size_t first = token.find('.');
    const size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
    if (second == std::string_view::npos)
    {
        std::fputs("Invalid JWT format!\n", stderr);
        return nullptr;
    }
    std::string payload(token.substr(first + 1, second - first - 1));
    for (char& c : payload)
    {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
    }
    if (payload.size() % 4 == 2)
        payload += "==";
    else if (payload.size() % 4 == 3)
        payload += "=";
    const std::string json = base64Decode(payload);
    const char* errorAt = nullptr;
    JsonObject parsed(cJSON_ParseWithLengthOpts(json.data(), json.size(), &errorAt, 0));
    if (!parsed)
    {
        std::string line = "Failed to parse JSON: ";
        if (errorAt && errorAt >= json.data() && errorAt <= json.data() + json.size())
            line.append(errorAt, json.data() + json.size());
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    return parsed;
}

} // namespace qznet
