#pragma once

#include <cstdint>
#include <string>

// One object-storage configuration, as the server list gives it: the provider's driver
// ("qiniu", "tencent", anything else Alibaba Cloud OSS), the bucket's access keys, the
// bucket, the domain its files are downloaded from and its region.
struct StorageConfig
{
    std::string driver;
    std::string keyId;
    std::string keySecret;
    std::string bucket;
    std::string domain;
    std::string region;
};

// Every signed address is valid for this many seconds from signedUrlNow.
inline constexpr int64_t kSignedUrlValidity = 300;

// The wall clock of the three providers' signers in Unix seconds; tests pin it. Null
// restores the system clock.
using SignedUrlTimeSource = int64_t (*)();
void setSignedUrlTimeSource(SignedUrlTimeSource source);
int64_t signedUrlNow();
