#include "game/resources/OssPresigner.h"

#include "platform/osskit/OssKit.h"

#include <map>

std::string OssPresigner::presignGetUrl(std::string_view url, const StorageConfig& config)
{
    const vorn::osskit::SimpleCredentialsProvider provider(config.keyId, config.keySecret, "");
    const vorn::osskit::Url parts = vorn::osskit::parseUrl(url);
    const int64_t now = signedUrlNow();

    vorn::osskit::PresignRequest request;
    request.product = "oss";
    request.region = config.region;
    request.bucket = config.bucket;
    request.key = parts.path.empty() ? std::string() : parts.path.substr(1);
    request.requestTime = now;
    request.expiryTime = now + kSignedUrlValidity;

    std::map<std::string, std::string> parameters;
    vorn::osskit::presignV4Get(provider.getCredentials(), request, parameters);

    std::string out = parts.scheme + "://" + parts.host;
    if (parts.port >= 0)
        out += ":" + std::to_string(parts.port);
    out += "/";
    out += vorn::osskit::percentEncode(request.key, false);
    out += "?";
    out += vorn::osskit::buildQuery(parameters);
    return out;
}
