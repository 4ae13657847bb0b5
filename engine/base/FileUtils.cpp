/*
 * Resolves file names through prefix rules and search paths, reads whole files and decrypts those
 * that carry a marker byte, and saves files by replacing their content. A read goes from
 * fullPathForFilename through getContents to decryptContents, whose null result means the bytes
 * are used as they were read. A write opens the target folder first and hands that descriptor to
 * the replace layer. The shared instance holds the search list, the rules and the path caches. The
 * asynchronous forms copy or resolve their arguments on the calling thread, then fetch the
 * instance again on the worker to do the work.
 */
#include "engine/base/FileUtils.h"

#include "engine/base/Director.h"
#include "engine/base/FileUtilsWin32.h"
#include "engine/base/JobSystem.h"
#include "engine/base/Log.h"
#include "engine/base/PlistUtils.h"
#include "engine/base/ResizableBuffer.h"
#include "platform/replacefile/ReplaceFile.h"

#include <openssl/crypto.h>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ax
{

namespace
{

FileUtils* fileUtilsSharedInstance = nullptr;
std::atomic<bool> fileUtilsPopupNotify{true};

// Prefix rules that rewrite into their own prefix would recurse without end.
thread_local int fileUtilsPrefixDepth = 0;
// Depths 0 to 31 may each rewrite once, so one lookup gets 32 rewrites and the next one is refused
// with an empty path.
constexpr int fileUtilsMaxPrefixDepth = 32;

constexpr size_t fileUtilsMarkerOffset = 8;
// A file of 20 bytes or fewer is returned as read. The bound also keeps the marker byte at offset
// 8 in range, and both encrypted layouts start their own fields at offset 20.
constexpr size_t fileUtilsPlainLimit = 20;
constexpr uint8_t fileUtilsRsaMarker = 0xF7;
constexpr uint8_t fileUtilsPresetMarker = 0xE1;
constexpr size_t fileUtilsRsaLengthOffset = 20;
constexpr size_t fileUtilsRsaKeyOffset = 24;
constexpr uint32_t fileUtilsRsaWrappedLength = 256;
// Follows from the fields before it: the wrapped key starts at 24 and takes 256 bytes, so the
// vector sits at 280, and its 16 bytes put the ciphertext at 296. A change to one of these offsets
// moves the ones after it.
constexpr size_t fileUtilsRsaIvOffset = 280;
constexpr size_t fileUtilsRsaCipherOffset = 296;
constexpr size_t fileUtilsPresetIvOffset = 20;
constexpr size_t fileUtilsPresetCipherOffset = 36;
constexpr size_t fileUtilsAesBlock = 16;

bool fileUtilsIsSeparator(char c)
{
    return c == '/' || c == '\\';
}

size_t fileUtilsLastSeparator(std::string_view path)
{
    return path.find_last_of("/\\");
}

// Builds the value byte by byte, so the pointer needs no alignment and the host's byte order
// doesn't matter: 00 01 00 00 gives 256. The cast comes before the shift because a byte of 0x80 or
// more, promoted to int, would reach the sign bit at << 24.
uint32_t fileUtilsReadLE32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// An empty path stays empty. Callers use empty for "not found", and a slash added to it would turn
// that into the file system root.
std::string fileUtilsWithSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path.push_back('/');
    return path;
}

// Appends to the list and never clears it. The folder must end with a slash, since entry names are
// joined to it directly. Folders are added with a trailing slash and files without one, which is
// how a caller tells them apart; the order is whatever readdir gives. A folder that can't be
// opened adds nothing.
void fileUtilsListFolder(const std::string& folder, bool recursive, std::vector<std::string>& out)
{
    std::string native;
    if (!FileUtils::toNativePath(folder, native))
        return;
    DIR* dir = ::opendir(native.c_str());
    if (dir == nullptr)
        return;
    // The names are collected and the handle closed before any recursion, so a deep tree doesn't
    // hold one open descriptor for each level.
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir))
    {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);

    for (const auto& name : names)
    {
        std::string full = native + name;
        struct stat link;
        struct stat target;
        if (::lstat(full.c_str(), &link) != 0)
            continue;
        bool isLink = S_ISLNK(link.st_mode);
        // A link whose target can't be reached is left out. For other links the target decides
        // whether the entry counts as a folder or a file.
        if (isLink && ::stat(full.c_str(), &target) != 0)
            continue;
        // The target struct is filled in only for links, so it must not be read for anything else.
        // Sockets, pipes and devices match neither branch below and are dropped.
        const struct stat& kind = isLink ? target : link;
        if (S_ISDIR(kind.st_mode))
        {
            out.push_back(full + '/');
            // Folder links are listed, not entered, so a listing stays inside its tree.
            if (recursive && !isLink)
                fileUtilsListFolder(full + '/', true, out);
        }
        else if (S_ISREG(kind.st_mode))
        {
            out.push_back(full);
        }
    }
}

} // namespace

FileUtils* FileUtils::getInstance()
{
    if (fileUtilsSharedInstance != nullptr)
        return fileUtilsSharedInstance;
    // The pointer is set before init() runs, so code that init() reaches and that asks for the
    // instance gets this object instead of starting a second one. If init() fails the pointer goes
    // back to null, and the next call tries again.
    fileUtilsSharedInstance = new FileUtilsWin32();
    if (!fileUtilsSharedInstance->init())
    {
        delete fileUtilsSharedInstance;
        fileUtilsSharedInstance = nullptr;
        AXLOGE("{}ERROR: Could not init FileUtilsWin32\n");
        return nullptr;
    }
    return fileUtilsSharedInstance;
}

// Search paths, rules, keys and caches go with the object; a later getInstance() starts from a new
// one. Calling this with no instance does nothing.
void FileUtils::destroyInstance()
{
    delete fileUtilsSharedInstance;
    fileUtilsSharedInstance = nullptr;
}

FileUtils::FileUtils() = default;

FileUtils::~FileUtils() = default;

bool FileUtils::init()
{
    // Takes the root as it stands now, so a derived class has to set it before calling this. Later
    // changes go through setDefaultResourceRootPath, which rebuilds the list.
    _searchPathArray.push_back(_defaultResRootPath);
    return true;
}

void FileUtils::purgeCachedEntries()
{
    _fullPathCache.clear();
    _fullDirPathCache.clear();
}

// Returns a copy, so the caller may keep it or change it without touching the live cache.
std::vector<std::pair<std::string, std::string>> FileUtils::getFullPathCache() const
{
    return {_fullPathCache.begin(), _fullPathCache.end()};
}

// ---- whole-file reads ----

FileUtils::Status FileUtils::getContents(std::string_view filename, ResizableBuffer* buffer)
{
    return getContents(filename, buffer, kDefaultMaxFileBytes);
}

// On OK the buffer holds exactly the file's bytes, still encrypted if the file is. An empty file
// is OK with an empty buffer. The early failures, up to and including TooLarge, return before the
// buffer is touched, while a short read leaves in it the part that arrived.
FileUtils::Status FileUtils::getContents(std::string_view filename, ResizableBuffer* buffer,
                                         uint64_t maxBytes)
{
    if (filename.empty())
        return Status::EmptyName;
    if (buffer == nullptr)
        return Status::OpenFailed;
    FileUtils* resolver = getInstance();
    // The shared instance does the lookup even when another object is asked, so its search paths
    // and rules apply. This object is used only if no instance can be created.
    std::string fullPath = (resolver != nullptr ? resolver : this)->fullPathForFilename(filename);

    FileStream stream;
    if (!stream.open(fullPath, IFileStream::Mode::Read))
        return Status::OpenFailed;
    int64_t size = stream.length();
    if (size < 0)
        return Status::ObtainSizeFailed;
    // The stream reads in 32-bit counts; the bound keeps a huge or sparse file from being
    // allocated at all.
    const uint64_t limit = std::min<uint64_t>(maxBytes, UINT32_MAX);
    if (static_cast<uint64_t>(size) > limit)
    {
        AXLOGW("{}FileUtils::getContents: \"{}\" holds {} bytes, more than the {} a read may take\n",
               fullPath, size, limit);
        return Status::TooLarge;
    }

    try
    {
        buffer->resize(static_cast<size_t>(size));
    }
    catch (const std::bad_alloc&)
    {
        // Running out of memory becomes a zero size here, which the size check below reports as
        // ReadFailed instead of letting the exception out.
        buffer->resize(0);
    }
    // Must come before the pointer check, since an empty buffer may have no storage and would
    // otherwise count as a failed allocation.
    if (size == 0)
        return Status::OK;
    if (buffer->size() != static_cast<size_t>(size) || buffer->buffer() == nullptr)
    {
        AXLOGW("{}FileUtils::getContents: no memory for the {} bytes of \"{}\"\n", size, fullPath);
        buffer->resize(0);
        return Status::ReadFailed;
    }
    int64_t got = stream.read(buffer->buffer(), static_cast<unsigned int>(size));
    if (got == size)
        return Status::OK;
    // The file can come up short of the length asked for earlier. Trimming keeps the unread tail
    // of the buffer from passing as file content.
    buffer->resize(got < 0 ? 0 : static_cast<size_t>(got));
    return Status::ReadFailed;
}

Data FileUtils::getDataFromFile(std::string_view filename)
{
    return getDataFromFile(filename, kDefaultMaxFileBytes);
}

// The status of the read isn't passed on. A file that fails to open gives empty data, which is
// also what an empty file gives; a caller that has to tell them apart should use getContents.
Data FileUtils::getDataFromFile(std::string_view filename, uint64_t maxBytes)
{
    Data data;
    ResizableBufferAdapter<Data> adapter(&data);
    getContents(filename, &adapter, maxBytes);
    size_t plainSize = 0;
    if (uint8_t* plain = decryptContents(data.getBytes(), data.getSize(), &plainSize))
    {
        data.clear();
        // The decrypted buffer is handed over here and not freed afterwards, unlike in the string
        // form, which copies it and then frees its own.
        data.fastSet(plain, plainSize);
    }
    return data;
}

std::string FileUtils::getStringFromFile(std::string_view filename)
{
    return getStringFromFile(filename, kDefaultMaxFileBytes);
}

std::string FileUtils::getStringFromFile(std::string_view filename, uint64_t maxBytes)
{
    std::string text;
    ResizableBufferAdapter<std::string> adapter(&text);
    getContents(filename, &adapter, maxBytes);
    size_t plainSize = 0;
    if (uint8_t* plain =
            decryptContents(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &plainSize))
    {
        // Copying the text can throw when memory runs out. The buffer comes from malloc and has no
        // owner object, so it is freed by hand on both ways out.
        try
        {
            text.assign(reinterpret_cast<const char*>(plain), plainSize);
        }
        catch (...)
        {
            std::free(plain);
            throw;
        }
        std::free(plain);
    }
    return text;
}

// Returns a malloc'ed buffer the caller must free, or null when the bytes should be used as they
// are. Null covers a plain file, an unknown marker, a layout that is too short, a failed
// decryption and an empty result alike. plainSize is written only when a buffer is returned.
uint8_t* FileUtils::decryptContents(const uint8_t* bytes, size_t size, size_t* plainSize) const
{
    if (bytes == nullptr || size <= fileUtilsPlainLimit)
        return nullptr;
    uint8_t* plain = nullptr;
    size_t plainLength = 0;
    // The byte at offset 8 picks the layout: one marker means the AES key is stored in the file,
    // wrapped with RSA, the other means the key is the one set through setPresetResourceKey.
    switch (bytes[fileUtilsMarkerOffset])
    {
    case fileUtilsRsaMarker:
    {
        // The vector and ciphertext sit at fixed offsets, so only a 256-byte wrapped key fits the layout.
        if (size < fileUtilsRsaCipherOffset + fileUtilsAesBlock)
            return nullptr;
        uint32_t wrappedLength = fileUtilsReadLE32(bytes + fileUtilsRsaLengthOffset);
        if (wrappedLength != fileUtilsRsaWrappedLength ||
            fileUtilsRsaKeyOffset + static_cast<uint64_t>(wrappedLength) > size)
            return nullptr;
        size_t keyLength = 0;
        uint8_t* key =
            rsaDecryptKey(bytes + fileUtilsRsaKeyOffset, wrappedLength, _resourcePrivateKey, &keyLength);
        if (key == nullptr)
            return nullptr;
        plain = decryptAES128CBC(bytes + fileUtilsRsaCipherOffset, size - fileUtilsRsaCipherOffset, key,
                                 bytes + fileUtilsRsaIvOffset, &plainLength);
        // The unwrapped key is wiped before its memory goes back to the heap, whether or not the
        // decryption worked.
        OPENSSL_cleanse(key, keyLength);
        std::free(key);
        break;
    }
    case fileUtilsPresetMarker:
    {
        // The smallest file that passes here is 52 bytes: 36 bytes up to the ciphertext and one
        // block.
        if (size < fileUtilsPresetCipherOffset + fileUtilsAesBlock)
            return nullptr;
        uint8_t key[fileUtilsAesBlock] = {};
        // AES-128 reads exactly 16 key bytes. A longer preset key is cut to its first 16, and a
        // shorter one leaves the rest of the array at zero, so a 10-byte key is followed by six
        // zero bytes.
        std::memcpy(key, _presetResourceKey.data(), std::min(_presetResourceKey.size(), sizeof key));
        plain = decryptAES128CBC(bytes + fileUtilsPresetCipherOffset, size - fileUtilsPresetCipherOffset, key,
                                 bytes + fileUtilsPresetIvOffset, &plainLength);
        OPENSSL_cleanse(key, sizeof key);
        break;
    }
    default:
        return nullptr;
    }
    // A ciphertext that holds only padding decrypts to nothing. It is turned into null, so the
    // caller never receives a buffer of size zero.
    if (plain != nullptr && plainLength == 0)
    {
        std::free(plain);
        plain = nullptr;
    }
    if (plain != nullptr)
        *plainSize = plainLength;
    return plain;
}

void FileUtils::setResourcePrivateKey(std::string_view pem)
{
    _resourcePrivateKey.assign(pem);
}

void FileUtils::setPresetResourceKey(std::string_view key)
{
    _presetResourceKey.assign(key);
}

// Unwraps a key with the RSA private key in the PEM text. Each stage runs only if the one before
// it succeeded, and all of them meet at one cleanup, where the OpenSSL free functions accept null
// for whatever was never created. The result is malloc'ed and belongs to the caller; outLength is
// set only on success.
uint8_t* FileUtils::rsaDecryptKey(const uint8_t* wrapped, size_t length, std::string_view pem,
                                  size_t* outLength)
{
    // The memory BIO takes its length as an int, hence the upper bound on the PEM size.
    if (wrapped == nullptr || length == 0 || pem.empty() || pem.size() > static_cast<size_t>(INT_MAX))
        return nullptr;
    uint8_t* out = nullptr;
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* context = nullptr;
    OSSL_DECODER_CTX* decoder = nullptr;
    // The BIO reads straight from the PEM text without copying it, so the text must stay alive
    // until the BIO is freed at the end.
    BIO* source = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    bool ok = source != nullptr;
    if (ok)
    {
        // PKCS#1 only; an empty passphrase keeps an encrypted key from prompting on the terminal.
        decoder = OSSL_DECODER_CTX_new_for_pkey(&key, "PEM", "type-specific", "RSA", EVP_PKEY_KEYPAIR,
                                                nullptr, nullptr);
        ok = decoder != nullptr && OSSL_DECODER_CTX_get_num_decoders(decoder) > 0 &&
             OSSL_DECODER_CTX_set_passphrase(decoder, reinterpret_cast<const unsigned char*>(""), 0) == 1 &&
             OSSL_DECODER_from_bio(decoder, source) == 1 && key != nullptr;
    }
    size_t size = 0;
    if (ok)
    {
        context = EVP_PKEY_CTX_new(key, nullptr);
        // The modulus size is the most the decryption can produce, so it sizes the output buffer,
        // and input longer than it can't be valid. With a 2048-bit key it is 256 bytes, the
        // wrapped length decryptContents insists on.
        int modulus = EVP_PKEY_get_size(key);
        size = modulus > 0 ? static_cast<size_t>(modulus) : 0;
        ok = context != nullptr && size > 0 && length <= size && EVP_PKEY_decrypt_init(context) == 1 &&
             EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_OAEP_PADDING) == 1;
    }
    if (ok)
    {
        out = static_cast<uint8_t*>(std::malloc(size));
        // The decryption lowers size from the buffer's capacity to the real key length. Fewer than
        // 16 bytes must be refused, because the AES step reads 16 from this buffer without being
        // told its length.
        ok = out != nullptr && EVP_PKEY_decrypt(context, out, &size, wrapped, length) == 1 && size >= 16;
    }
    if (!ok && out != nullptr)
    {
        OPENSSL_cleanse(out, size);
        std::free(out);
        out = nullptr;
    }
    if (out != nullptr && outLength != nullptr)
        *outLength = size;
    EVP_PKEY_CTX_free(context);
    EVP_PKEY_free(key);
    OSSL_DECODER_CTX_free(decoder);
    BIO_free(source);
    // Failures leave entries in this thread's OpenSSL error queue; a rejected file is not an error.
    if (!ok)
        ERR_clear_error();
    return out;
}

// The key and the vector must each point to at least 16 readable bytes; their lengths can't be
// checked here. The result is malloc'ed and belongs to the caller. The ciphertext has to be whole
// blocks with valid padding, or the final step fails and null is returned.
uint8_t* FileUtils::decryptAES128CBC(const uint8_t* cipher, size_t length, const uint8_t* key,
                                     const uint8_t* iv, size_t* outLength)
{
    if (key == nullptr || iv == nullptr || outLength == nullptr || (cipher == nullptr && length != 0) ||
        length > SIZE_MAX - fileUtilsAesBlock)
        return nullptr;
    // An update call may write up to one block more than it was given, so the buffer has 16 spare
    // bytes. The check above keeps this sum from wrapping round.
    auto* out = static_cast<uint8_t*>(std::malloc(length + fileUtilsAesBlock));
    EVP_CIPHER_CTX* context = out != nullptr ? EVP_CIPHER_CTX_new() : nullptr;
    bool ok = context != nullptr && EVP_DecryptInit_ex(context, EVP_aes_128_cbc(), nullptr, key, iv) == 1;
    size_t total = 0;
    // The update call counts in int, so very large inputs go through in slices.
    constexpr size_t slice = size_t{1} << 30;
    // 2^30 bytes fit in an int and are a whole number of blocks. A 2.5 GiB input takes three
    // calls, the last with 2^29 bytes. The cipher context carries the chaining from one slice to
    // the next.
    for (size_t done = 0; ok && done < length;)
    {
        size_t part = std::min(slice, length - done);
        int written = 0;
        ok = EVP_DecryptUpdate(context, out + total, &written, cipher + done, static_cast<int>(part)) == 1;
        total += static_cast<size_t>(written);
        done += part;
    }
    if (ok)
    {
        int written = 0;
        // The update calls hold back the last block, and this step checks its padding and strips
        // it. 32 bytes of ciphertext therefore give between 16 and 31 bytes of text.
        ok = EVP_DecryptFinal_ex(context, out + total, &written) == 1;
        total += static_cast<size_t>(written);
    }
    EVP_CIPHER_CTX_free(context);
    if (!ok)
    {
        if (out != nullptr)
        {
            // Wipes the whole buffer rather than just the counted bytes, since a failing call may
            // have written more than it reported.
            OPENSSL_cleanse(out, length + fileUtilsAesBlock);
            std::free(out);
        }
        ERR_clear_error();
        return nullptr;
    }
    *outLength = total;
    return out;
}

// ---- resolution ----

std::string FileUtils::fullPathForFilename(std::string_view filename) const
{
    if (filename.empty())
        return {};
    // Absolute names are returned without a check that the file exists, and before the prefix
    // rules, so no rule can redirect them.
    if (isAbsolutePath(filename))
        return std::string(filename);

    // Rules are tried in the order they were added and the first match wins. With "ui/" mapped to
    // "skins/dark/", "ui/a.png" becomes "skins/dark/a.png" and is looked up again from the start,
    // so rules can chain. An empty prefix matches every relative name, and such a chain ends only
    // if the replacement makes the path absolute.
    for (const auto& [prefix, replacement] : _pathPrefixRules)
    {
        if (filename.size() >= prefix.size() && filename.compare(0, prefix.size(), prefix) == 0)
        {
            if (fileUtilsPrefixDepth >= fileUtilsMaxPrefixDepth)
            {
                AXLOGE("{}FileUtils: path prefix rules loop on \"{}\"\n", filename);
                return {};
            }
            std::string rewritten = replacement;
            rewritten.append(filename.substr(prefix.size()));
            // The guard lowers the depth on every way out, exceptions included. Without it one
            // failed lookup would leave this thread with fewer rewrites for good.
            struct DepthGuard
            {
                DepthGuard() { ++fileUtilsPrefixDepth; }
                ~DepthGuard() { --fileUtilsPrefixDepth; }
            } guard;
            return fullPathForFilename(rewritten);
        }
    }

    auto cached = _fullPathCache.find(filename);
    if (cached != _fullPathCache.end())
        return cached->second;

    for (const auto& searchPath : _searchPathArray)
    {
        std::string found = locateInSearchPath(filename, searchPath);
        if (!found.empty())
        {
            // Only hits are cached. A missing file is searched for again each time, so it is found
            // once it appears, while a cached path is returned without looking at the disk until
            // the cache is cleared.
            _fullPathCache.insert_or_assign(std::string(filename), found);
            return found;
        }
    }
    isPopupNotify();
    return {};
}

// The folder part of the name is appended straight to the search path, which must therefore end
// with a slash. "ui/icons/a.png" under "/res/" is looked up as "a.png" in "/res/ui/icons/".
std::string FileUtils::locateInSearchPath(std::string_view filename, std::string_view searchPath) const
{
    size_t slash = filename.rfind('/');
    std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : filename.substr(0, slash + 1);
    std::string_view file = slash == std::string_view::npos ? filename : filename.substr(slash + 1);
    std::string dir(searchPath);
    dir.append(folder);
    return existingFileInDirectory(dir, file);
}

std::string FileUtils::directoryInSearchPath(std::string_view dirPath, std::string_view searchPath) const
{
    std::string candidate(searchPath);
    candidate.append(dirPath);
    return candidate;
}

std::string FileUtils::existingFileInDirectory(std::string_view dirPath, std::string_view filename) const
{
    std::string candidate(dirPath);
    if (!candidate.empty() && candidate.back() != '/')
        candidate.push_back('/');
    candidate.append(filename);
    return isFileExistInternal(candidate) ? candidate : std::string();
}

// Gives the folder's path with a trailing slash, or an empty string if no search path holds it. An
// absolute path is returned without a check that it exists, so callers that list a folder test it
// themselves. Prefix rules apply to files only.
std::string FileUtils::fullPathForDirectory(std::string_view dirPath) const
{
    std::string result;
    if (!dirPath.empty())
    {
        if (isAbsolutePath(dirPath))
        {
            result.assign(dirPath);
        }
        else if (auto cached = _fullDirPathCache.find(dirPath); cached != _fullDirPathCache.end())
        {
            result = cached->second;
        }
        else
        {
            std::string longName(dirPath);
            if (longName.back() != '/')
                longName.push_back('/');
            for (const auto& searchPath : _searchPathArray)
            {
                std::string candidate = directoryInSearchPath(longName, searchPath);
                if (!candidate.empty() && isDirectoryExistInternal(candidate))
                {
                    // The key is the name as the caller wrote it, so "maps" and "maps/" take
                    // separate entries with the same result.
                    _fullDirPathCache.insert_or_assign(std::string(dirPath), candidate);
                    result = std::move(candidate);
                    break;
                }
            }
            if (result.empty())
                isPopupNotify();
        }
    }
    return fileUtilsWithSlash(std::move(result));
}

// Only joins text: "t.png" next to "fonts/a.fnt" gives "fonts/t.png". It does not look for the
// file or search any path, and a name without a folder leaves the file name alone.
std::string FileUtils::fullPathFromRelativeFile(std::string_view filename,
                                                std::string_view relativeFile) const
{
    size_t slash = relativeFile.rfind('/');
    std::string result(slash == std::string_view::npos ? std::string_view()
                                                       : relativeFile.substr(0, slash + 1));
    result.append(filename);
    return result;
}

bool FileUtils::isFileExist(std::string_view filename) const
{
    // Absolute paths need their own check, because fullPathForFilename returns them unverified and
    // a non-empty answer would prove nothing.
    if (isAbsolutePath(filename))
        return isFileExistInternal(filename);
    return !fullPathForFilename(filename).empty();
}

bool FileUtils::isDirectoryExist(std::string_view dirPath) const
{
    if (isAbsolutePath(dirPath))
        return isDirectoryExistInternal(dirPath);
    return !fullPathForDirectory(dirPath).empty();
}

bool FileUtils::isAbsolutePath(std::string_view path) const
{
    return isAbsolutePathInternal(path);
}

// Windows and POSIX forms both count on every platform. "C:/a" and "/a" are absolute and so is
// "\a"; "C:" alone is too short and counts as relative.
bool FileUtils::isAbsolutePathInternal(std::string_view path)
{
    if (path.size() > 2 && ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')) &&
        path[1] == ':')
        return true;
    if (path.starts_with("\\\\?\\") || path.starts_with("\\\\.\\"))
        return true;
    return !path.empty() && fileUtilsIsSeparator(path[0]);
}

// ---- search paths and rules ----

void FileUtils::setSearchPaths(const std::vector<std::string>& searchPaths)
{
    // setDefaultResourceRootPath passes this very member back in, in which case there is nothing
    // to copy.
    if (&searchPaths != &_originalSearchPaths)
        _originalSearchPaths = searchPaths;
    _fullPathCache.clear();
    _fullDirPathCache.clear();
    _searchPathArray.clear();

    bool rootPresent = false;
    for (const auto& entry : _originalSearchPaths)
    {
        std::string resolved = isAbsolutePath(entry) ? std::string() : _defaultResRootPath;
        resolved.append(entry);
        if (!entry.empty() && entry.back() != '/')
            resolved.push_back('/');
        if (entry == _defaultResRootPath)
            rootPresent = true;
        _searchPathArray.push_back(std::move(resolved));
    }
    // The root is always searched. If the caller didn't name it, it goes last, so files in the
    // listed folders win over files of the same name in the root.
    if (!rootPresent)
        _searchPathArray.push_back(_defaultResRootPath);
}

void FileUtils::addSearchPath(std::string_view path, bool front)
{
    std::string resolved = isAbsolutePath(path) ? std::string() : _defaultResRootPath;
    resolved.append(path);
    resolved = fileUtilsWithSlash(std::move(resolved));
    if (front)
    {
        _originalSearchPaths.insert(_originalSearchPaths.begin(), std::string(path));
        _searchPathArray.insert(_searchPathArray.begin(), std::move(resolved));
    }
    else
    {
        _originalSearchPaths.emplace_back(path);
        _searchPathArray.push_back(std::move(resolved));
    }
}

// The default root is part of every relative search path, so a new one means resolving the whole
// list again, and every cached path may be out of date.
void FileUtils::setDefaultResourceRootPath(std::string_view path)
{
    if (path == _defaultResRootPath)
        return;
    _fullPathCache.clear();
    _fullDirPathCache.clear();
    _defaultResRootPath = fileUtilsWithSlash(std::string(path));
    setSearchPaths(_originalSearchPaths);
}

void FileUtils::addPathPrefixMapping(std::string_view prefix, std::string_view replacement)
{
    // A prefix has at most one rule. Mapping it again removes the old rule and puts the new one
    // last, which matters when prefixes overlap: of "a/" and "a/b/", the one added earlier takes
    // "a/b/x".
    std::erase_if(_pathPrefixRules, [&](const auto& rule) { return rule.first == prefix; });
    _pathPrefixRules.emplace_back(std::string(prefix), std::string(replacement));
    _fullPathCache.clear();
}

void FileUtils::clearPathPrefixMappings()
{
    _pathPrefixRules.clear();
    _fullPathCache.clear();
}

void FileUtils::setWritablePath(std::string_view writablePath)
{
    _writablePath.assign(writablePath);
}

void FileUtils::setPopupNotify(bool notify)
{
    // Relaxed ordering is enough, as the flag stands alone and no other data is published through
    // it.
    fileUtilsPopupNotify.store(notify, std::memory_order_relaxed);
}

bool FileUtils::isPopupNotify() const
{
    return fileUtilsPopupNotify.load(std::memory_order_relaxed);
}

// ---- path text ----

std::string FileUtils::getPathBaseName(std::string_view path)
{
    size_t separator = fileUtilsLastSeparator(path);
    return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

// The folder is cut off before the dot is looked for, so a dot in a folder name doesn't count:
// "v1.2/icon" gives "icon". Only the last extension goes, so "a.tar.gz" gives "a.tar".
std::string FileUtils::getPathBaseNameNoExtension(std::string_view path)
{
    size_t separator = fileUtilsLastSeparator(path);
    std::string_view base = separator == std::string_view::npos ? path : path.substr(separator + 1);
    size_t dot = base.rfind('.');
    return std::string(dot == std::string_view::npos ? base : base.substr(0, dot));
}

// The result has no trailing separator: "a/b.png" gives "a" and "/b.png" gives an empty string. A
// path without a separator comes back whole.
std::string FileUtils::getPathDirName(std::string_view path)
{
    size_t separator = fileUtilsLastSeparator(path);
    return std::string(separator == std::string_view::npos ? path : path.substr(0, separator));
}

// The dot is part of the result and only A to Z are lowered, independent of the locale: "A.PNG"
// gives ".png".
std::string FileUtils::getPathExtension(std::string_view path)
{
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    std::string extension(path.substr(dot));
    for (char& c : extension)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

// ---- file layer ----

bool FileUtils::writeStringToFile(std::string_view dataStr, std::string_view fullPath) const
{
    return writeBinaryToFile(dataStr.data(), dataStr.size(), fullPath);
}

bool FileUtils::writeDataToFile(const Data& data, std::string_view fullPath) const
{
    return writeBinaryToFile(data.getBytes(), data.getSize(), fullPath);
}

// Null data is accepted with a size of zero and writes an empty file. The path is used as given,
// with no search paths or prefix rules, and its folder must already exist.
bool FileUtils::writeBinaryToFile(const void* data, size_t dataSize, std::string_view fullPath)
{
    if (data == nullptr && dataSize != 0)
        return false;
    std::string native;
    if (fullPath.empty() || !toNativePath(fullPath, native))
        return false;
    const size_t slash = native.rfind('/');
    // A file directly under the root needs "/" spelled out, since cutting at position 0 would
    // leave an empty folder.
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : native.substr(0, slash);
    const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
    // A path that ends in a slash names no file. It is refused before any folder is opened and
    // reported below as EISDIR, because errno would hold nothing useful then.
    const int dir = name.empty() ? -1 : openSaveFolder(folder, false);
    if (dir < 0)
    {
        AXLOGW("{}FileUtils::writeBinaryToFile: can't write \"{}\": its folder can't be opened ({})\n",
               native, std::strerror(name.empty() ? EISDIR : errno));
        return false;
    }
    // Works relative to the open descriptor, so the folder that was checked is the one written to,
    // even if its path is renamed meanwhile. The error comes back as a value, which the close
    // after it can't overwrite.
    const int error = vorn::platform::replaceFileContentAt(
        dir, name, std::string_view(static_cast<const char*>(data), data != nullptr ? dataSize : 0), false);
    ::close(dir);
    if (error != 0)
    {
        AXLOGW("{}FileUtils::writeBinaryToFile: can't write \"{}\": {}; the file keeps what it held\n",
               native, std::strerror(error));
        return false;
    }
    return true;
}

// Splits without touching the disk: "saves\slot1.dat" gives the path "saves/slot1.dat", the folder
// "saves" and the name "slot1.dat". A trailing slash gives an empty name.
FileUtils::SavePath FileUtils::splitSavePath(std::string_view path)
{
    SavePath split{std::string(path), {}, {}};
    for (char& c : split.path)
        if (c == '\\')
            c = '/';
    const size_t slash = split.path.rfind('/');
    split.folder = slash == std::string::npos ? std::string(".")
                   : slash == 0               ? std::string("/")
                                              : split.path.substr(0, slash);
    split.name = slash == std::string::npos ? split.path : split.path.substr(slash + 1);
    return split;
}

// Returns a folder descriptor the caller must close, or -1 with errno set. The create flag has
// effect only beneath the writable folder; outside it, a missing folder is an error either way.
int FileUtils::openSaveFolder(std::string_view folder, bool create)
{
    std::string native;
    if (!toNativePath(folder, native))
    {
        errno = EINVAL;
        return -1;
    }
    if (native.empty())
        native = ".";
    // Reads the pointer directly, so opening a folder doesn't create the instance as a side
    // effect. Without one there is no writable folder, and the path is simply walked as named.
    FileUtils* files = fileUtilsSharedInstance;
    const std::string writable = files != nullptr ? files->getWritablePath() : std::string();
    // Inside or not is decided on the folders themselves, not on the path's spelling ("/./",
    // "//" and a second link to a folder spell one folder many ways): the path is walked as
    // named until a step reaches the writable folder, and from there on no step follows a link.
    struct stat root
    {
    };
    const bool haveRoot = !writable.empty() && ::stat(writable.c_str(), &root) == 0 && S_ISDIR(root.st_mode);
    int dir;
    do
        dir = ::open(native[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (dir < 0 && errno == EINTR);
    size_t start = native[0] == '/' ? 1 : 0;
    while (dir >= 0)
    {
        struct stat here
        {
        };
        // Device and inode together identify a folder. With the writable folder "/data/save" and
        // the path "/data/save/a/b", the walk matches after "save" and passes on "a/b".
        if (haveRoot && ::fstat(dir, &here) == 0 && here.st_ino == root.st_ino && here.st_dev == root.st_dev)
        {
            // After the last part, start is one past the end of the string, and taking a substring
            // there would throw. The test passes an empty remainder instead, meaning the writable
            // folder itself.
            const int beneath = vorn::platform::openFolderBeneathAt(
                dir, start < native.size() ? std::string_view(native).substr(start) : std::string_view(),
                create);
            const int error = errno;
            ::close(dir);
            errno = error;
            return beneath;
        }
        if (start >= native.size())
            return dir;
        size_t end = native.find('/', start);
        if (end == std::string::npos)
            end = native.size();
        const std::string part = native.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        int next;
        do
            next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (next < 0 && errno == EINTR);
        // Closing the parent may change errno, so the result of opening the child is saved around
        // it. If the open failed, dir becomes -1, the loop ends and the caller sees why.
        const int error = errno;
        ::close(dir);
        errno = error;
        dir = next;
    }
    return -1;
}

// Returns how many files were removed, and 0 if there is no instance, no writable path or the
// folder can't be opened. It doesn't create the instance.
size_t FileUtils::removeKilledSaveTemporaries()
{
    FileUtils* files = fileUtilsSharedInstance;
    const std::string writable = files != nullptr ? files->getWritablePath() : std::string();
    if (writable.empty())
        return 0;
    const int dir = vorn::platform::openFolderBeneath(writable, {}, false);
    if (dir < 0)
        return 0;
    // Bounded: a start looks at most this deep and at this many entries.
    const size_t removed = vorn::platform::removeAbandonedReplacements(dir, 8, 200000);
    ::close(dir);
    if (removed > 0)
        AXLOGI("{}FileUtils: removed {} temporary files that killed saves left under \"{}\"\n", removed,
               writable);
    return removed;
}

// Opens the path exactly as given, so relative names aren't looked up in the search paths. The
// stream moves to the heap only once it is open, and null means it could not be opened.
std::unique_ptr<IFileStream> FileUtils::openFileStream(std::string_view filePath,
                                                       IFileStream::Mode mode) const
{
    FileStream stream;
    if (!stream.open(filePath, mode))
        return nullptr;
    return std::make_unique<FileStream>(std::move(stream));
}

std::vector<std::string> FileUtils::listFiles(std::string_view dirPath) const
{
    std::vector<std::string> files;
    std::string folder = fullPathForDirectory(dirPath);
    // An absolute path comes back from the lookup unverified, so the folder is checked here before
    // it is listed.
    if (folder.empty() || !isDirectoryExistInternal(folder))
        return files;
    fileUtilsListFolder(folder, false, files);
    return files;
}

// Appends to what the list already holds. A null list or a missing folder leaves everything as it
// was.
void FileUtils::listFilesRecursively(std::string_view dirPath, std::vector<std::string>* files) const
{
    if (files == nullptr)
        return;
    std::string folder = fullPathForDirectory(dirPath);
    if (folder.empty() || !isDirectoryExistInternal(folder))
        return;
    fileUtilsListFolder(folder, true, *files);
}

// With this answer, relative folder lookups find nothing and both listings come back empty.
bool FileUtils::isDirectoryExistInternal(std::string_view) const
{
    return false;
}

// This body and the remove and rename ones after it touch nothing and return false, which a caller
// reads as a failed operation.
bool FileUtils::createDirectories(std::string_view) const
{
    return false;
}

bool FileUtils::removeDirectory(std::string_view) const
{
    return false;
}

bool FileUtils::removeFile(std::string_view) const
{
    return false;
}

bool FileUtils::renameFile(std::string_view, std::string_view) const
{
    return false;
}

bool FileUtils::renameFile(std::string_view, std::string_view, std::string_view) const
{
    return false;
}

int64_t FileUtils::getFileSize(std::string_view) const
{
    return 0;
}

ValueMap FileUtils::getValueMapFromFile(std::string_view filename)
{
    return plist::getValueMapFromFile(filename);
}

ValueMap FileUtils::getValueMapFromData(const char* filedata, size_t filesize)
{
    return plist::getValueMapFromData(filedata, filesize);
}

ValueVector FileUtils::getValueVectorFromFile(std::string_view filename)
{
    return plist::getValueVectorFromFile(filename);
}

// Does the same as the two-argument writeValueMapToFile under a second name.
bool FileUtils::writeToFile(const ValueMap& dict, std::string_view fullPath)
{
    return plist::writeValueMapToFile(dict, fullPath);
}

bool FileUtils::writeValueMapToFile(const ValueMap& dict, std::string_view fullPath)
{
    return plist::writeValueMapToFile(dict, fullPath);
}

bool FileUtils::writeValueVectorToFile(const ValueVector& vecData, std::string_view fullPath)
{
    return plist::writeValueVectorToFile(vecData, fullPath);
}

// Asynchronous forms

template <typename Result>
void FileUtils::performOperationOffthread(std::function<Result()> operation,
                                          std::function<void(Result)> callback)
{
    JobSystem* jobs = Director::getInstance()->getJobSystem();
    if (jobs == nullptr)
    {
        AXLOGE("{}FileUtils: no job system to run an asynchronous operation on\n");
        return;
    }
    // The worker leaves the result here; the completion hands it over on the main thread
    // through the Director's scheduler, which the job system keeps for its completions.
    struct Task
    {
        std::function<Result()> operation;
        std::function<void(Result)> callback;
        // Value-initialised before the worker fills it, so a Result type needs a default
        // constructor.
        Result result{};
    };
    // Both lambdas share one task, which lives until the later of them is destroyed. The worker
    // writes the result and the completion moves it out, so the callback can run only once for
    // each task.
    auto task = std::make_shared<Task>(Task{std::move(operation), std::move(callback)});
    jobs->enqueue([task] { task->result = task->operation(); },
                  [task] { task->callback(std::move(task->result)); });
}

// The template's body is visible only in this source file. Code elsewhere that needs another
// result type needs an instantiation here to link against.
template void FileUtils::performOperationOffthread<std::string>(std::function<std::string()>,
                                                                std::function<void(std::string)>);
template void FileUtils::performOperationOffthread<Data>(std::function<Data()>, std::function<void(Data)>);
template void FileUtils::performOperationOffthread<bool>(std::function<bool()>, std::function<void(bool)>);

namespace
{

// An empty callback would be called on the main thread and end the process there.
template <typename Callback>
bool fileUtilsHasCallback(const Callback& callback, const char* operation, std::string_view name)
{
    if (callback)
        return true;
    AXLOGE("{}FileUtils::{}: refused \"{}\": the asynchronous form needs a callback\n", operation, name);
    return false;
}

} // namespace

void FileUtils::getStringFromFile(std::string_view filename, std::function<void(std::string)> callback)
{
    if (!fileUtilsHasCallback(callback, "getStringFromFile", filename))
        return;
    // The name is resolved here, on the calling thread, as the capture is built. An absolute
    // result makes the worker's own lookup return at once, before it reads the rules or the
    // caches. A name that isn't found travels as an empty path and gives an empty string.
    performOperationOffthread<std::string>([fullPath = fullPathForFilename(filename)]
                                           { return FileUtils::getInstance()->getStringFromFile(fullPath); },
                                           std::move(callback));
}

void FileUtils::getDataFromFile(std::string_view filename, std::function<void(Data)> callback)
{
    if (!fileUtilsHasCallback(callback, "getDataFromFile", filename))
        return;
    performOperationOffthread<Data>([fullPath = fullPathForFilename(filename)]
                                    { return FileUtils::getInstance()->getDataFromFile(fullPath); },
                                    std::move(callback));
}

void FileUtils::writeStringToFile(std::string dataStr, std::string_view fullPath,
                                  std::function<void(bool)> callback) const
{
    if (!fileUtilsHasCallback(callback, "writeStringToFile", fullPath))
        return;
    // The path is copied into a string because the view may point to memory that is gone when the
    // worker runs. It is not resolved, as the file to write may not exist yet.
    performOperationOffthread<bool>(
        [dataStr = std::move(dataStr), fullPath = std::string(fullPath)]
        { return FileUtils::getInstance()->writeStringToFile(dataStr, fullPath); },
        std::move(callback));
}

void FileUtils::writeDataToFile(Data data, std::string_view fullPath,
                                std::function<void(bool)> callback) const
{
    if (!fileUtilsHasCallback(callback, "writeDataToFile", fullPath))
        return;
    // std::function copies what it holds: the bytes are shared, not copied again.
    performOperationOffthread<bool>(
        [data = std::make_shared<Data>(std::move(data)), fullPath = std::string(fullPath)]
        { return FileUtils::getInstance()->writeDataToFile(*data, fullPath); },
        std::move(callback));
}

void FileUtils::writeValueMapToFile(ValueMap dict, std::string_view fullPath,
                                    std::function<void(bool)> callback)
{
    if (!fileUtilsHasCallback(callback, "writeValueMapToFile", fullPath))
        return;
    // Held through a shared pointer so that copies of the std::function share one map instead of
    // duplicating the whole tree.
    performOperationOffthread<bool>(
        [dict = std::make_shared<ValueMap>(std::move(dict)), fullPath = std::string(fullPath)]
        { return FileUtils::getInstance()->writeValueMapToFile(*dict, fullPath); },
        std::move(callback));
}

void FileUtils::writeValueVectorToFile(ValueVector vecData, std::string_view fullPath,
                                       std::function<void(bool)> callback)
{
    if (!fileUtilsHasCallback(callback, "writeValueVectorToFile", fullPath))
        return;
    performOperationOffthread<bool>(
        [list = std::make_shared<ValueVector>(std::move(vecData)), fullPath = std::string(fullPath)]
        { return FileUtils::getInstance()->writeValueVectorToFile(*list, fullPath); },
        std::move(callback));
}

void FileUtils::isFileExist(std::string_view filename, std::function<void(bool)> callback) const
{
    if (!fileUtilsHasCallback(callback, "isFileExist", filename))
        return;
    // A name that can't be resolved arrives at the worker as an empty path, for which the check
    // answers false, so the callback still gets its answer.
    performOperationOffthread<bool>([fullPath = fullPathForFilename(filename)]
                                    { return FileUtils::getInstance()->isFileExist(fullPath); },
                                    std::move(callback));
}

void FileUtils::isDirectoryExist(std::string_view dirPath, std::function<void(bool)> callback) const
{
    if (!fileUtilsHasCallback(callback, "isDirectoryExist", dirPath))
        return;
    performOperationOffthread<bool>([fullPath = fullPathForDirectory(dirPath)]
                                    { return FileUtils::getInstance()->isDirectoryExist(fullPath); },
                                    std::move(callback));
}

void FileUtils::removeFile(std::string_view filepath, std::function<void(bool)> callback) const
{
    if (!fileUtilsHasCallback(callback, "removeFile", filepath))
        return;
    performOperationOffthread<bool>([fullPath = fullPathForFilename(filepath)]
                                    { return FileUtils::getInstance()->removeFile(fullPath); },
                                    std::move(callback));
}

void FileUtils::renameFile(std::string_view path, std::string_view oldname, std::string_view name,
                           std::function<void(bool)> callback) const
{
    if (!fileUtilsHasCallback(callback, "renameFile", oldname))
        return;
    // All three strings are copied and passed on as given, without a search path lookup.
    performOperationOffthread<bool>(
        [path = std::string(path), oldname = std::string(oldname), name = std::string(name)]
        { return FileUtils::getInstance()->renameFile(path, oldname, name); },
        std::move(callback));
}

// Turns backslashes into slashes, so "saves\a" becomes "saves/a". An empty path succeeds and stays
// empty. On failure the output keeps its old content.
bool FileUtils::toNativePath(std::string_view path, std::string& native)
{
    // System calls stop at the first null character, so a path with one inside would act on a
    // shorter name than the caller passed.
    if (path.find('\0') != std::string_view::npos)
        return false;
    native.assign(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    return true;
}

} // namespace ax
