#include "game/resources/StorageConfig.h"

#include <atomic>
#include <ctime>

namespace
{

int64_t storageSystemSeconds()
{
    return static_cast<int64_t>(std::time(nullptr));
}

std::atomic<SignedUrlTimeSource> storageTimeSource{&storageSystemSeconds};

} // namespace

void setSignedUrlTimeSource(SignedUrlTimeSource source)
{
    storageTimeSource.store(source ? source : &storageSystemSeconds);
}

int64_t signedUrlNow()
{
    return storageTimeSource.load()();
}
