// Signed download addresses per second against the same digest calls made directly through
// OpenSSL, in the same run:
// - OSS: four HMAC-SHA256 of the key chain, one for the signature and one SHA-256 of the
//   canonical request;
// - COS: one SHA-1 of the request and two HMAC-SHA1;
// - Qiniu: one HMAC-SHA1.

#include "BaselineReporter.h"

#include "game/resources/CloudUrlSigner.h"
#include "game/resources/CosSigner.h"
#include "game/resources/OssPresigner.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <string>

namespace
{

// Measures what three URL signers cost beyond their cryptography. Each signer is paired with a
// loop that makes the digest calls on ready-made text of fixed length, so the gap between the two
// is the signer's own string building and encoding. The loops share signingBenchHmac, and the
// signers all sign this one address with a made-up configuration. Nothing touches the network, and
// no state passes from one benchmark to another.
const char* const kSigningBenchUrl = "https://bucket.storage.example/scene/map/1001/tile_12_34.png";

// Writes the raw digest to out and drops its length, so the caller must know it from md: 32 bytes
// for SHA-256, 20 for SHA-1. The callers pass EVP_MAX_MD_SIZE bytes, enough for any OpenSSL
// digest.
void signingBenchHmac(const EVP_MD* md, const std::string& key, const std::string& data, unsigned char* out)
{
    unsigned int size = 0;
    HMAC(md, key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), out, &size);
}

void ossBaseline(benchmark::State& state)
{
    // Only the length matters here, since a digest's cost depends on the number of bytes and not
    // on what they are.
    const std::string canonical(240, 'c');
    const std::string toSign(150, 's');
    unsigned char digest[EVP_MAX_MD_SIZE];
    for (auto _ : state)
    {
        unsigned char hash[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const unsigned char*>(canonical.data()), canonical.size(), hash);
        // Set anew in each pass because the chain below overwrites it; its text ends in the same
        // secret that ossSigner passes.
        std::string key = "aliyun_v4secret-of-forty-characters-or-so";
        // Each digest becomes the key of the next step, so the four calls must run in order.
        for (const char* part : {"20231114", "cn-hangzhou", "oss", "aliyun_v4_request"})
        {
            signingBenchHmac(EVP_sha256(), key, part, digest);
            // Copies the 32 bytes out of digest, which the next call overwrites.
            key.assign(reinterpret_cast<const char*>(digest), 32);
        }
        signingBenchHmac(EVP_sha256(), key, toSign, digest);
        benchmark::DoNotOptimize(digest);
    }
}
BENCHMARK(ossBaseline)->Name("sign_oss/baseline");

void ossSigner(benchmark::State& state)
{
    // The fields are filled by position. The other two signers leave the last three empty.
    const CloudUrlSigner::Config config{"aliyun",
                                        "LTAI-access-key-id",
                                        "secret-of-forty-characters-or-so",
                                        "bucket",
                                        "https://bucket.storage.example",
                                        "cn-hangzhou"};
    for (auto _ : state)
        benchmark::DoNotOptimize(OssPresigner::presignGetUrl(kSigningBenchUrl, config));
}
BENCHMARK(ossSigner)->Name("sign_oss/OssPresigner");

void cosBaseline(benchmark::State& state)
{
    const std::string request(80, 'r');
    const std::string toSign(70, 's');
    const std::string secret = "secret-of-forty-characters-or-so";
    unsigned char digest[EVP_MAX_MD_SIZE];
    for (auto _ : state)
    {
        unsigned char hash[SHA_DIGEST_LENGTH];
        SHA1(reinterpret_cast<const unsigned char*>(request.data()), request.size(), hash);
        signingBenchHmac(EVP_sha1(), secret, "1700000000;1700000300", digest);
        signingBenchHmac(EVP_sha1(), std::string(reinterpret_cast<const char*>(digest), 40), toSign, digest);
        // No later step reads this hash, so it is marked as used here.
        benchmark::DoNotOptimize(hash);
        benchmark::DoNotOptimize(digest);
    }
}
BENCHMARK(cosBaseline)->Name("sign_cos/baseline");

void cosSigner(benchmark::State& state)
{
    const CloudUrlSigner::Config config{
        "tencent", "AKID-secret-id", "secret-of-forty-characters-or-so", "", "", ""};
    for (auto _ : state)
        benchmark::DoNotOptimize(CosSigner::presignGetUrl(kSigningBenchUrl, config));
}
BENCHMARK(cosSigner)->Name("sign_cos/CosSigner");

void qiniuBaseline(benchmark::State& state)
{
    // Joined once, outside the loop, so the baseline times the digest alone while signQiniu has to
    // put its address together in every pass.
    const std::string signedText = std::string(kSigningBenchUrl) + "?e=1700000300";
    const std::string secret = "secret-of-forty-characters-or-so";
    unsigned char digest[EVP_MAX_MD_SIZE];
    for (auto _ : state)
    {
        signingBenchHmac(EVP_sha1(), secret, signedText, digest);
        benchmark::DoNotOptimize(digest);
    }
}
BENCHMARK(qiniuBaseline)->Name("sign_qiniu/baseline");

void qiniuSigner(benchmark::State& state)
{
    const CloudUrlSigner::Config config{"qiniu", "access-key", "secret-of-forty-characters-or-so",
                                        "",      "",           ""};
    for (auto _ : state)
        benchmark::DoNotOptimize(CloudUrlSigner::signQiniu(kSigningBenchUrl, config));
}
BENCHMARK(qiniuSigner)->Name("sign_qiniu/signQiniu");

} // namespace

// The names pair up by the part before the slash, as in sign_cos/baseline and sign_cos/CosSigner.
int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
