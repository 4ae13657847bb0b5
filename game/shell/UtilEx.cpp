#include "game/shell/UtilEx.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fmt/format.h>
#include <iconv.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace
{

int hexNibble(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// The byte length of the valid UTF-8 sequence at the start of `text`, or 0.
size_t utf8SequenceLength(std::string_view text, char32_t* codePoint = nullptr)
{
    if (text.empty())
        return 0;
    const auto b0 = static_cast<unsigned char>(text[0]);
    size_t length;
    char32_t value;
    char32_t minimum;
    if (b0 < 0x80)
    {
        if (codePoint)
            *codePoint = b0;
        return 1;
    }
    if ((b0 & 0xE0) == 0xC0)
    {
        length = 2;
        value = b0 & 0x1F;
        minimum = 0x80;
    }
    else if ((b0 & 0xF0) == 0xE0)
    {
        length = 3;
        value = b0 & 0x0F;
        minimum = 0x800;
    }
    else if ((b0 & 0xF8) == 0xF0)
    {
        length = 4;
        value = b0 & 0x07;
        minimum = 0x10000;
    }
    else
        return 0;
    if (text.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i)
    {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (b & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    if (codePoint)
        *codePoint = value;
    return length;
}

// Runs iconv over the whole input. On an invalid or unconvertible sequence `onBad`
// decides how many input bytes to skip and what to write in their place.
template <typename OnBad>
std::string iconvConvert(const char* to, const char* from, std::string_view input, OnBad onBad)
{
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
    {
        AXLOGE("{}UtilEx: iconv can't convert from {} to {}\n", from, to);
        return {};
    }
    std::string output;
    std::array<char, 1024> chunk;
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    while (inLeft > 0)
    {
        char* out = chunk.data();
        size_t outLeft = chunk.size();
        const size_t result = ::iconv(cd, &in, &inLeft, &out, &outLeft);
        output.append(chunk.data(), chunk.size() - outLeft);
        if (result != size_t(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL (a sequence cut off at the end).
        const size_t skip = std::min(inLeft, onBad(std::string_view(in, inLeft), output));
        in += skip;
        inLeft -= skip;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    ::iconv_close(cd);
    return output;
}

bool isOwnMount(const char* path)
{
    struct stat self
    {
    };
    if (::stat(path, &self) != 0 || !S_ISDIR(self.st_mode))
        return false;
    if (std::strcmp(path, "/") == 0)
        return true;
    struct stat root
    {
    };
    return ::stat("/", &root) == 0 && root.st_dev != self.st_dev;
}

} // namespace

void UtilEx::toHex(const uint8_t* bytes, size_t length, char* out)
{
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < length; ++i)
    {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
}

bool UtilEx::utf8ToWide(std::string_view text, std::u16string& out)
{
    std::u16string result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size())
    {
        char32_t cp = 0;
        const size_t length = utf8SequenceLength(text.substr(i), &cp);
        if (length == 0)
            return false;
        if (cp >= 0x10000)
        {
            cp -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
        else
            result.push_back(static_cast<char16_t>(cp));
        i += length;
    }
    out = std::move(result);
    return true;
}

int UtilEx::xorScramble(const uint8_t* input, int length, uint8_t* out)
{
    if (length <= 0)
        return 0;
    // The key stream repeats every 256 bytes: whole periods run over a fixed table, which
    // the compiler turns into wide XORs.
    static const auto pattern = []
    {
        std::array<uint8_t, 256> table{};
        for (size_t i = 0; i < table.size(); ++i)
            table[i] = static_cast<uint8_t>(i + kScrambleOffset);
        return table;
    }();
    const size_t total = static_cast<size_t>(length);
    size_t i = 0;
    for (; i + 256 <= total; i += 256)
        for (size_t k = 0; k < 256; ++k)
            out[i + k] = input[i + k] ^ pattern[k];
    for (size_t k = 0; i + k < total; ++k)
        out[i + k] = input[i + k] ^ pattern[k];
    return length;
}

std::string UtilEx::encode(std::string_view text)
{
    if (text.empty() || text.size() > size_t(INT_MAX))
        return {};
    std::vector<uint8_t> scrambled(text.size());
    xorScramble(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()),
                scrambled.data());
    std::string hex(text.size() * 2, '\0');
    toHex(scrambled.data(), scrambled.size(), hex.data());
    return hex;
}

std::string UtilEx::decode(std::string_view text)
{
    if (text.empty())
        return {};
    if (text.size() % 2 != 0)
        return std::string(text);
    std::vector<uint8_t> bytes(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(hexNibble(text[2 * i]) << 4 | hexNibble(text[2 * i + 1]));
    if (bytes.size() > size_t(INT_MAX))
        return {};
    std::vector<uint8_t> plain(bytes.size());
    xorScramble(bytes.data(), static_cast<int>(bytes.size()), plain.data());
    const auto zero = std::find(plain.begin(), plain.end(), uint8_t(0));
    return std::string(plain.begin(), zero);
}

bool UtilEx::aesCbcEncrypt(const uint8_t key[16], const uint8_t iv[16], const uint8_t* data, size_t length,
                           std::vector<uint8_t>& out)
{
    if (length > size_t(INT_MAX) - 32)
        return false;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (!context)
        return false;
    out.resize(length + 32);
    int produced = 0;
    int finalLength = 0;
    bool ok = EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr, key, iv) == 1;
    if (ok && length > 0)
        ok = EVP_EncryptUpdate(context, out.data(), &produced, data, static_cast<int>(length)) == 1;
    if (ok)
        ok = EVP_EncryptFinal_ex(context, out.data() + produced, &finalLength) == 1;
    EVP_CIPHER_CTX_free(context);
    if (ok)
        out.resize(static_cast<size_t>(produced + finalLength));
    return ok;
}

bool UtilEx::hmacSha256(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t dataLength,
                        uint8_t out[32])
{
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (!mac)
        return false;
    EVP_MAC_CTX* context = EVP_MAC_CTX_new(mac);
    bool ok = context != nullptr;
    char digestName[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                                 OSSL_PARAM_construct_end()};
    size_t produced = 0;
    if (ok)
        ok = EVP_MAC_init(context, key, keyLength, params) == 1;
    if (ok)
        ok = EVP_MAC_update(context, data, dataLength) == 1;
    if (ok)
        ok = EVP_MAC_final(context, out, &produced, 32) == 1 && produced == 32;
    EVP_MAC_CTX_free(context);
    EVP_MAC_free(mac);
    return ok;
}

std::string UtilEx::getVolumeSerials()
{
    std::string text;
    for (const char* mount : {"/", "/home", "/boot"})
    {
        uint32_t serial = 0;
        struct statvfs info
        {
        };
        if (isOwnMount(mount) && ::statvfs(mount, &info) == 0)
            serial = static_cast<uint32_t>(info.f_fsid);
        text += fmt::format("{:04X}", serial);
    }
    return text;
}

std::string UtilEx::getMacAddress()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    const sockaddr_ll* best = nullptr;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next)
    {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_halen != 6)
            continue;
        if (!best || link->sll_ifindex < best->sll_ifindex)
            best = link;
    }
    std::string text;
    if (best)
        text = fmt::format("{:02X}-{:02X}-{:02X}-{:02X}-{:02X}-{:02X}", best->sll_addr[0], best->sll_addr[1],
                           best->sll_addr[2], best->sll_addr[3], best->sll_addr[4], best->sll_addr[5]);
    ::freeifaddrs(list);
    return text;
}

std::string UtilEx::convertGbkToUtf8(const char* text)
{
    if (!text || !*text)
        return {};
    return iconvConvert("UTF-8", "GBK", std::string_view(text),
                        [](std::string_view, std::string&) { return size_t(1); });
}

std::string UtilEx::convertUtf8ToGbk(const char* text)
{
    if (!text || !*text)
        return {};
    return iconvConvert("GBK", "UTF-8", std::string_view(text),
                        [](std::string_view rest, std::string& output)
                        {
                            // A valid character that GBK lacks becomes '?'; an invalid sequence is dropped a
                            // byte at a time.
                            const size_t length = utf8SequenceLength(rest);
                            if (length == 0)
                                return size_t(1);
                            output.push_back('?');
                            return length;
                        });
}

std::string UtilEx::GbkToUtf8(std::string_view text)
{
    const std::string copy(text.substr(0, text.find('\0')));
    return convertGbkToUtf8(copy.c_str());
}

int UtilEx::GetCharlength(std::string_view text)
{
    const std::string copy(text.substr(0, text.find('\0')));
    const size_t length = convertUtf8ToGbk(copy.c_str()).size();
    return length > size_t(INT_MAX) ? INT_MAX : static_cast<int>(length);
}
