#pragma once

#include "game/resources/StorageConfig.h"

#include <string>
#include <string_view>

// Alibaba Cloud OSS presigned GET addresses (signature version 4) for a storage
// configuration's key, bucket and region. Stateless.
class OssPresigner
{
public:
    // Scheme "://" host, ":" port when the address names one, "/" and the object key with
    // every "/" written %2F, "?" and the signer's parameters in byte order. The address's
    // query and fragment are dropped.
    static std::string presignGetUrl(std::string_view url, const StorageConfig& config);
};
