/*
 * Files storage configurations by host and turns plain download addresses into signed ones. Filing
 * and lookup both derive their key through hostOf, so they agree however the address is written.
 * sign finds the configuration under the mutex, then passes a copy to the signer that its driver
 * selects.
 */
#include "game/resources/CloudUrlSigner.h"

#include "engine/base/Base64.h"
#include "engine/base/Log.h"
#include "game/resources/CosSigner.h"
#include "game/resources/OssPresigner.h"
#include "platform/osskit/OssKit.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

CloudUrlSigner* CloudUrlSigner::getInstance()
{
    static CloudUrlSigner instance;
    return &instance;
}

std::string CloudUrlSigner::hostOf(std::string_view address)
{
    // The signers parse with the same parser, so the host a configuration is filed under
    // is the host they see.
    return vorn::osskit::parseUrl(address).host;
}

void CloudUrlSigner::addConfig(const Config& config)
{
    const std::string host = hostOf(config.domain);
    if (host.empty())
    {
        AXLOGW("{}CloudUrlSigner: a storage configuration without a host in its domain is not filed\n");
        return;
    }
    std::lock_guard lock(_mutex);
    _configs[host] = config;
}

std::optional<CloudUrlSigner::Config> CloudUrlSigner::findConfig(std::string_view host) const
{
    std::lock_guard lock(_mutex);
    // The argument goes through hostOf again, so a full address works here as well as a bare host.
    const auto found = _configs.find(hostOf(host));
    if (found == _configs.end())
        return std::nullopt;
    return found->second;
}

std::string CloudUrlSigner::sign(std::string_view url) const
{
    const std::string host = hostOf(url);
    // Copied out so that signing runs without the lock, and an addConfig on another thread cannot
    // change the values halfway.
    Config config;
    {
        std::lock_guard lock(_mutex);
        const auto found = _configs.find(host);
        if (found == _configs.end())
            return std::string(url);
        config = found->second;
    }
    // The driver is compared exactly, letter case included; any other spelling falls through to
    // the last return.
    if (config.driver == "qiniu")
        return signQiniu(url, config);
    if (config.driver == "tencent")
        return CosSigner::presignGetUrl(url, config);
    return OssPresigner::presignGetUrl(url, config);
}

std::string CloudUrlSigner::signQiniu(std::string_view url, const Config& config)
{
    const vorn::osskit::Url parts = vorn::osskit::parseUrl(url);
    const int64_t deadline = now() + signedUrlValidity;
    // This text is both what gets signed and the start of the returned address. Changing one
    // without the other would invalidate the token.
    const std::string signedText =
        parts.scheme + "://" + parts.host + parts.path + "?e=" + std::to_string(deadline);

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!HMAC(EVP_sha1(), config.keySecret.data(), static_cast<int>(config.keySecret.size()),
              reinterpret_cast<const unsigned char*>(signedText.data()), signedText.size(), digest, &size))
        size = 0;
    // A 20-byte SHA-1 digest encodes to 28 characters, the last one "=". The loop below swaps only
    // "+" and "/", so that padding stays in the token.
    std::string encoded = base64Encode(std::string_view(reinterpret_cast<const char*>(digest), size));
    for (char& c : encoded)
    {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    return signedText + "&token=" + config.keyId + ":" + encoded;
}

std::string base64Encode(std::string_view bytes)
{
    // The buffer is sized up front, then cut to the length that encode reports.
    std::string out(ax::base64::encodedLength(bytes.size()), '\0');
    out.resize(ax::base64::encode(out.data(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    return out;
}
