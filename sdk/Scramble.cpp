#include "sdk/Scramble.h"

#include "sdk/LaunchParams.h"
#include "sdk/SdkState.h"

#include <cjson/cJSON.h>

#include <mutex>

namespace qznet
{

namespace
{

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kBase64UrlAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::mutex s_constantMutex;

// Built on first use: the library's attach sets it before the module's other variables may
// have been initialised.
std::string& callbackKeyConstant()
{
    static std::string constant;
    return constant;
}

std::string encodeBase64With(std::string_view bytes, std::string_view alphabet, bool pad)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3)
    {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back(alphabet[v & 63]);
    }
    const size_t left = bytes.size() - i;
    if (left == 1)
    {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        if (pad)
            out += "==";
    }
    else if (left == 2)
    {
        const unsigned v =
            (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        if (pad)
            out += "=";
    }
    return out;
}

// The additive step with K, then base64 with "+" and "/" made URL-safe, padding kept.
std::string keyFromJoined(const std::string& joined)
{
    std::string constant;
    {
        std::lock_guard lock(s_constantMutex);
        constant = callbackKeyConstant();
    }
    if (constant.size() != kCallbackKeyConstantBytes)
        return {};
    std::string added(joined.size(), '\0');
    for (size_t i = 0; i < joined.size(); ++i)
    {
        const unsigned k = static_cast<unsigned char>(constant[(constant.size() - 1 + i) % constant.size()]);
        added[i] = static_cast<char>((static_cast<unsigned char>(joined[i]) + k) & 0xFF);
    }
    std::string out = base64Encode(added);
    for (char& c : out)
    {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    return out;
}

} // namespace

std::string base64UrlEncode(std::string_view bytes)
{
    return encodeBase64With(bytes, kBase64UrlAlphabet, false);
}

std::string base64Encode(std::string_view bytes)
{
    return encodeBase64With(bytes, kBase64Alphabet, true);
}

std::string base64UrlDecode(std::string_view text)
{
    static const std::array<unsigned char, 256> table = []
    {
        std::array<unsigned char, 256> values;
        values.fill(0xFF);
        for (size_t i = 0; i < kBase64UrlAlphabet.size(); ++i)
            values[static_cast<unsigned char>(kBase64UrlAlphabet[i])] = static_cast<unsigned char>(i);
        return values;
    }();
    std::string out;
    out.reserve(text.size() * 3 / 4 + 1);
    unsigned bits = 0;
    int pending = 0;
    for (const char c : text)
    {
        const unsigned char value = table[static_cast<unsigned char>(c)];
        if (value == 0xFF)
            continue;
        bits = ((bits << 6) | value) & 0xFFFFFF;
        pending += 6;
        if (pending >= 8)
        {
            pending -= 8;
            out.push_back(static_cast<char>((bits >> pending) & 0xFF));
        }
    }
    return out;
}

std::string scrambleRequest(std::string_view json, std::string_view timeStamp)
{
    if (timeStamp.empty())
        return {};
    std::string text = base64UrlEncode(json);
    text += timeStamp;
    const size_t each = text.size() / 6;
    if (each <= 1)
        return text;
    std::string odd, even;
    odd.reserve(text.size());
    even.reserve(text.size());
    size_t at = 0;
    for (size_t piece = 0;; ++piece)
    {
        const size_t size = piece % 2 == 0 ? each - 1 : each;
        // A piece is cut only while more than its size remains.
        if (text.size() - at <= size)
            break;
        (piece % 2 == 0 ? even : odd).append(text, at, size);
        at += size;
    }
    std::string out = text.substr(at);
    out += odd;
    out += even;
    return out;
}

std::string unscrambleReply(std::string_view scrambled, std::string_view timeStamp)
{
    if (timeStamp.empty())
        return {};
    const size_t length = scrambled.size();
    const size_t quarter = length / 4;
    std::string text;
    if (quarter >= 2)
    {
        const size_t head = length % quarter == 0 ? quarter : length % quarter;
        text.reserve(length);
        text.append(scrambled.substr(head));
        text.append(scrambled.substr(0, head));
        if (timeStamp.size() < text.size())
            text.resize(text.size() - timeStamp.size());
    }
    else if (timeStamp.size() < length)
        text = std::string(scrambled.substr(0, length - timeStamp.size()));
    return base64UrlDecode(text);
}

std::string joinKeyItems(const std::vector<std::string>& items)
{
    std::string out;
    for (size_t n = 0; n < items.size(); ++n)
    {
        if (n > 0)
            out += ',';
        for (const char c : items[n])
        {
            if (c == '\\')
                out += "\\\\";
            else if (c == ',')
                out += ".\\.";
            else
                out += c;
        }
    }
    return out;
}

std::string makeHallKey(std::string_view id, std::string_view key)
{
    if (id.empty() && key.empty())
        return {};
    return keyFromJoined(joinKeyItems({std::string(id), std::string(key)}));
}

std::string makeCallbackKey(const std::array<std::string, 12>& items)
{
    return keyFromJoined(joinKeyItems(std::vector<std::string>(items.begin(), items.end())));
}

std::string hallKeyItem()
{
    if (sChannel != "krgame")
        return {};
    const JsonObject launch = paramsToJson(sChannelData);
    auto text = [&launch](const char* name) -> std::string
    {
        const cJSON* item = launch ? cJSON_GetObjectItemCaseSensitive(launch.get(), name) : nullptr;
        return cJSON_IsString(item) && item->valuestring ? item->valuestring : "";
    };
    return makeHallKey(text("id"), text("key"));
}

void setCallbackKeyConstant(std::string_view constant)
{
    std::lock_guard lock(s_constantMutex);
    callbackKeyConstant() =
        constant.size() == kCallbackKeyConstantBytes ? std::string(constant) : std::string();
}

bool hasCallbackKeyConstant()
{
    std::lock_guard lock(s_constantMutex);
    return !callbackKeyConstant().empty();
}

} // namespace qznet
