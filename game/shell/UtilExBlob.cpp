// UtilEx: the encrypted resource writer and the encrypted blobs ("AXEN").
#include "game/shell/UtilEx.h"

#include "engine/base/FileLogger.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/ResizableBuffer.h"
#include "engine/base/UnpackBudget.h"
#include "engine/base/ZipFile.h"
#include "game/shell/ShellSettings.h"
#include "platform/replacefile/ReplaceFile.h"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <memory>
#include <mutex>
#include <new>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <unistd.h>

namespace
{

constexpr size_t blobHeaderSize = 18;
constexpr size_t blobTagSize = 16;
constexpr size_t blobMinimumSize = blobHeaderSize + blobTagSize;

constexpr size_t resourceKeyOffset = 24;
constexpr size_t resourceIvOffset = 280;
constexpr size_t resourceCipherOffset = 296;
constexpr uint32_t resourceWrappedLength = 256;

void blobPutLE32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The key of the last PEM text seen: parsing the PEM costs far more than one wrap, and
// an unpacker wraps a key for every script it extracts.
EVP_PKEY* blobLoadKey(const std::string& pem)
{
    static std::mutex mutex;
    static std::string cachedPem;
    static EVP_PKEY* cachedKey = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (cachedKey == nullptr || cachedPem != pem)
    {
        BIO* source = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        if (source == nullptr)
            return nullptr;
        EVP_PKEY* key = PEM_read_bio_PrivateKey(source, nullptr, nullptr, const_cast<char*>(""));
        BIO_free(source);
        if (key == nullptr)
            return nullptr;
        EVP_PKEY_free(cachedKey);
        cachedKey = key;
        if (!cachedPem.empty())
            OPENSSL_cleanse(cachedPem.data(), cachedPem.size());
        cachedPem = pem;
    }
    return EVP_PKEY_up_ref(cachedKey) == 1 ? cachedKey : nullptr;
}

// RSA-OAEP (SHA-1, empty label) of the 16 key bytes with the public half of the PEM key.
bool blobWrapKey(const std::string& pem, const uint8_t key[16], std::vector<uint8_t>& wrapped)
{
    if (pem.empty() || pem.size() > static_cast<size_t>(INT_MAX))
        return false;
    EVP_PKEY* pkey = blobLoadKey(pem);
    if (pkey == nullptr)
        return false;
    bool ok = false;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(pkey, nullptr);
    const int modulus = EVP_PKEY_get_size(pkey);
    size_t length = modulus > 0 ? static_cast<size_t>(modulus) : 0;
    if (context != nullptr && length > 0 && EVP_PKEY_get_base_id(pkey) == EVP_PKEY_RSA &&
        EVP_PKEY_encrypt_init(context) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_OAEP_PADDING) == 1)
    {
        wrapped.assign(length, 0);
        ok = EVP_PKEY_encrypt(context, wrapped.data(), &length, key, 16) == 1 && length > 0;
        wrapped.resize(ok ? length : 0);
    }
    EVP_PKEY_CTX_free(context);
    EVP_PKEY_free(pkey);
    return ok;
}

bool blobParseSecret(const std::optional<std::string>& hex, uint8_t out[32])
{
    if (!hex || hex->size() != 64)
        return false;
    for (size_t i = 0; i < 32; ++i)
    {
        unsigned value = 0;
        for (size_t j = 0; j < 2; ++j)
        {
            char c = (*hex)[2 * i + j];
            int nibble = c >= '0' && c <= '9'   ? c - '0'
                         : c >= 'a' && c <= 'f' ? c - 'a' + 10
                         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                : -1;
            if (nibble < 0)
            {
                OPENSSL_cleanse(out, 32);
                return false;
            }
            value = (value << 4) | static_cast<unsigned>(nibble);
        }
        out[i] = static_cast<uint8_t>(value);
    }
    return true;
}

// The whole file at path, read as stored; false when it cannot be opened or read.
enum class BlobRead
{
    Ok,
    OpenFailed,
    Empty,
    ShortRead,
    TooLarge
};

BlobRead blobReadFile(std::string_view path, std::vector<uint8_t>& out)
{
    FILE* file = UtilEx::openFile(path, "rb");
    if (file == nullptr)
        return BlobRead::OpenFailed;
    off_t length = -1;
    if (::fseeko(file, 0, SEEK_END) == 0)
        length = ::ftello(file);
    if (length <= 0)
    {
        std::fclose(file);
        return BlobRead::Empty;
    }
    // A blob is read whole: one past the bound, or past the memory there is, is refused before
    // it is read.
    bool sized = static_cast<uint64_t>(length) <= UtilEx::kMaxFileDataBytes;
    if (sized)
    {
        try
        {
            out.resize(static_cast<size_t>(length));
        }
        catch (const std::bad_alloc&)
        {
            sized = false;
        }
    }
    if (!sized)
    {
        std::fclose(file);
        std::vector<uint8_t>().swap(out);
        AXLOGW("{}UtilEx: can't read the blob \"{}\": it holds {} bytes, more than the {} a read may take or "
               "there is memory for\n",
               path, length, UtilEx::kMaxFileDataBytes);
        return BlobRead::TooLarge;
    }
    std::rewind(file);
    size_t got = std::fread(out.data(), 1, out.size(), file);
    std::fclose(file);
    return got == out.size() ? BlobRead::Ok : BlobRead::ShortRead;
}

// Writes an entry beneath dest through a temporary file renamed over its name (a name ending
// in '/' only makes its folders). Each folder on the way is reached without following a link
// and made when missing, so nothing lands outside dest. 0, or the errno value of what failed.
int blobWriteEntry(const std::string& dest, const std::string& name, std::string_view bytes)
{
    const size_t cut = name.find_last_of('/');
    const int folder = vorn::platform::openFolderBeneath(
        dest, cut == std::string::npos ? std::string() : name.substr(0, cut), true);
    if (folder < 0)
        return errno;
    const std::string leaf = cut == std::string::npos ? name : name.substr(cut + 1);
    const int error = leaf.empty() ? 0 : vorn::platform::replaceFileContentAt(folder, leaf, bytes, true);
    ::close(folder);
    return error;
}

// Wipes the buffer when it goes out of scope.
struct BlobWipe
{
    std::vector<uint8_t>& bytes;
    ~BlobWipe()
    {
        if (!bytes.empty())
            OPENSSL_cleanse(bytes.data(), bytes.size());
    }
};

bool blobDecryptWithSettings(const std::vector<uint8_t>& blob, std::string_view digest,
                             std::vector<uint8_t>& plain)
{
    uint8_t master[32];
    if (!blobParseSecret(ShellSettings::current().blobMasterSecret, master))
        return false;
    bool ok = UtilEx::decryptBlob(blob.data(), blob.size(), digest, master, plain);
    OPENSSL_cleanse(master, sizeof master);
    return ok;
}

} // namespace

bool UtilEx::encryptResource(const uint8_t* plain, size_t length, std::vector<uint8_t>& out)
{
    out.clear();
    if (plain == nullptr && length > 0)
        return false;
    uint8_t key[16];
    uint8_t iv[16];
    uint8_t head[8];
    if (RAND_bytes(key, sizeof key) != 1 || RAND_bytes(iv, sizeof iv) != 1 ||
        RAND_bytes(head, sizeof head) != 1)
    {
        OPENSSL_cleanse(key, sizeof key);
        return false;
    }
    std::vector<uint8_t> cipher;
    static const uint8_t nothing = 0;
    bool ok = aesCbcEncrypt(key, iv, plain ? plain : &nothing, length, cipher);
    std::vector<uint8_t> wrapped;
    if (ok)
    {
        ax::FileUtils* files = ax::FileUtils::getInstance();
        ok = files != nullptr && blobWrapKey(files->getResourcePrivateKey(), key, wrapped) &&
             wrapped.size() == resourceWrappedLength;
    }
    OPENSSL_cleanse(key, sizeof key);
    if (!ok)
        return false;
    out.assign(resourceCipherOffset + cipher.size(), 0);
    std::memcpy(out.data(), head, sizeof head);
    out[8] = 0xF7;
    blobPutLE32(out.data() + 12, 2024716);
    blobPutLE32(out.data() + 16, 1);
    blobPutLE32(out.data() + 20, resourceWrappedLength);
    std::memcpy(out.data() + resourceKeyOffset, wrapped.data(), wrapped.size());
    std::memcpy(out.data() + resourceIvOffset, iv, sizeof iv);
    std::memcpy(out.data() + resourceCipherOffset, cipher.data(), cipher.size());
    return true;
}

bool UtilEx::decryptBlob(const uint8_t* blob, size_t length, std::string_view plainDigest,
                         const uint8_t masterSecret[32], std::vector<uint8_t>& plain)
{
    plain.clear();
    if (blob == nullptr || length < blobMinimumSize || std::memcmp(blob, "AXEN", 4) != 0 || blob[4] != 1 ||
        blob[5] != 2)
        return false;

    // HKDF-SHA256 (RFC 5869) with an empty salt and one output block.
    static const uint8_t zeroSalt[32] = {};
    uint8_t prk[32];
    uint8_t key[32];
    bool ok = hmacSha256(zeroSalt, sizeof zeroSalt, masterSecret, 32, prk);
    if (ok)
    {
        std::vector<uint8_t> info(plainDigest.begin(), plainDigest.end());
        info.push_back(0x01);
        ok = hmacSha256(prk, sizeof prk, info.data(), info.size(), key);
    }
    OPENSSL_cleanse(prk, sizeof prk);
    if (!ok)
    {
        OPENSSL_cleanse(key, sizeof key);
        return false;
    }

    const size_t cipherLength = length - blobMinimumSize;
    plain.assign(cipherLength, 0);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    int finalLength = 0;
    ok = context != nullptr && cipherLength <= static_cast<size_t>(INT_MAX) &&
         EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
         EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
         EVP_DecryptInit_ex(context, nullptr, nullptr, key, blob + 6) == 1 &&
         (cipherLength == 0 || EVP_DecryptUpdate(context, plain.data(), &written, blob + blobHeaderSize,
                                                 static_cast<int>(cipherLength)) == 1) &&
         EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, static_cast<int>(blobTagSize),
                             const_cast<uint8_t*>(blob + length - blobTagSize)) == 1 &&
         EVP_DecryptFinal_ex(context, plain.data() + written, &finalLength) == 1;
    EVP_CIPHER_CTX_free(context);
    OPENSSL_cleanse(key, sizeof key);

    if (ok && !plainDigest.empty())
    {
        uint8_t digest[SHA256_DIGEST_LENGTH];
        SHA256(plain.data(), plain.size(), digest);
        char hex[2 * SHA256_DIGEST_LENGTH];
        toHex(digest, sizeof digest, hex);
        ok = plainDigest == std::string_view(hex, sizeof hex);
    }
    if (!ok)
    {
        if (!plain.empty())
            OPENSSL_cleanse(plain.data(), plain.size());
        plain.clear();
    }
    return ok;
}

bool UtilEx::materializeEncryptedFile(std::string_view plainDigest, std::string_view blobPath,
                                      std::string_view outputPath)
{
    std::vector<uint8_t> blob;
    if (blobReadFile(blobPath, blob) != BlobRead::Ok)
        return false;
    std::vector<uint8_t> plain;
    BlobWipe wipe{plain};
    if (!blobDecryptWithSettings(blob, plainDigest, plain))
        return false;
    return writeFileData(outputPath, plain.data(), plain.size());
}

bool UtilEx::materializeAndUnzip(std::string_view plainDigest, std::string_view blobPath,
                                 std::string_view destination, std::string_view mode)
{
    std::vector<uint8_t> blob;
    switch (blobReadFile(blobPath, blob))
    {
    case BlobRead::OpenFailed:
        ax::logFileDebug(fmt::format("[MAT2] FAIL: open blob {}", blobPath));
        return false;
    case BlobRead::Empty:
        ax::logFileDebug(fmt::format("[MAT2] FAIL: empty blob {}", blobPath));
        return false;
    case BlobRead::ShortRead:
    case BlobRead::TooLarge:
        ax::logFileDebug(fmt::format("[MAT2] FAIL: read blob {}", blobPath));
        return false;
    case BlobRead::Ok:
        break;
    }
    std::vector<uint8_t> plain;
    BlobWipe wipe{plain};
    if (!blobDecryptWithSettings(blob, plainDigest, plain))
    {
        ax::logFileDebug(fmt::format("[MAT2] FAIL: decrypt blob ph_len={}", plainDigest.size()));
        return false;
    }
    if (plain.empty())
    {
        ax::logFileDebug("[MAT2] FAIL: empty plain zip");
        return false;
    }
    std::unique_ptr<ax::ZipFile> zip = ax::ZipFile::openFromMemory(plain.data(), plain.size());
    if (!zip)
    {
        ax::logFileDebug(fmt::format("[MAT2] FAIL: open zip from buffer, size={}", plain.size()));
        return false;
    }

    std::string dest(destination);
    while (!dest.empty() && (dest.back() == '/' || dest.back() == '\\'))
        dest.pop_back();
    ax::FileUtils* files = ax::FileUtils::getInstance();
    if (files != nullptr)
        files->createDirectories(dest);

    std::vector<std::string> names;
    for (std::string name = zip->firstEntryName(); !name.empty(); name = zip->nextEntryName())
        names.push_back(std::move(name));

    const bool encryptLua = mode == "enc_lua";
    size_t count = 0;
    bool ok = true;
    bool refused = false;
    std::string content;
    // Each entry is bounded by the zip reader; their sum by the archive's budget.
    ax::UnpackBudget budget("UtilEx::materializeAndUnzip", blobPath, plain.size());
    for (const std::string& name : names)
    {
        // Archives arrive from downloads: an entry may only name a place inside dest.
        if (!isSafeEntryName(name))
        {
            ax::logFileDebug("[MAT2] FAIL: unsafe entry name " + name);
            ok = false;
            break;
        }
        if (name.back() == '/')
        {
            if (const int error = blobWriteEntry(dest, name, {}); error == ELOOP || error == ENOTDIR)
            {
                AXLOGW("{}UtilEx::materializeAndUnzip: refused the entry \"{}\": a folder on its way is a "
                       "link or "
                       "no folder\n",
                       name);
                refused = true;
            }
            else if (error != 0)
            {
                ax::logFileDebug("[MAT2] FAIL: createDirectory " + dest + "/" + name);
                ok = false;
                break;
            }
            continue;
        }
        ax::ResizableBufferAdapter<std::string> buffer(&content);
        if (!zip->readEntry(name, &buffer))
        {
            ax::logFileDebug("[MAT2] FAIL: getFileData " + name);
            ok = false;
            break;
        }
        if (!budget.take(content.size()))
        {
            ok = false;
            break;
        }
        const std::string target = dest + "/" + name;
        std::vector<uint8_t> image;
        const bool lua = encryptLua && isLuaFile(name);
        if (lua && !encryptResource(reinterpret_cast<const uint8_t*>(content.data()), content.size(), image))
        {
            ax::logFileDebug("[MAT2] FAIL: encrypt lua " + name);
            ok = false;
            break;
        }
        const int error =
            blobWriteEntry(dest, name,
                           lua ? std::string_view(reinterpret_cast<const char*>(image.data()), image.size())
                               : std::string_view(content));
        if (error == ELOOP || error == ENOTDIR)
        {
            AXLOGW("{}UtilEx::materializeAndUnzip: refused the entry \"{}\": a folder on its way is a link "
                   "or no "
                   "folder\n",
                   name);
            refused = true;
        }
        else if (error != 0)
        {
            ax::logFileDebug((lua ? "[MAT2] FAIL: write enc lua " : "[MAT2] FAIL: write ") + target);
            ok = false;
            break;
        }
        OPENSSL_cleanse(content.data(), content.size());
        ++count;
    }
    if (!content.empty())
        OPENSSL_cleanse(content.data(), content.size());
    zip.reset();
    if (!ok || refused)
        return false;
    ax::logFileDebug(fmt::format("[MAT2] OK: entries={} dest={}", count, dest));
    return true;
}

bool UtilEx::isSafeEntryName(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return false;
    if (name.size() >= 2 && name[1] == ':')
        return false;
    size_t start = 0;
    while (start <= name.size())
    {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}
