// UtilEx: unpacking zip files, signed zips and their text entries.
#include "game/shell/UtilEx.h"

#include "engine/base/FileLogger.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/UnpackBudget.h"
#include "engine/base/XXTEA.h"
#include "game/shell/ShellSettings.h"
#include "game/shell/ZipReader.h"
#include "platform/regularfile/RegularFile.h"
#include "platform/replacefile/ReplaceFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <minizip/ioapi.h>
#include <minizip/unzip.h>
#include <unistd.h>
#include <zlib.h>

namespace
{

constexpr size_t unzipChunk = 10240;

// Closes the archive on every way out of unZipFile.
struct UnzipArchive
{
    unzFile handle;
    ~UnzipArchive()
    {
        if (handle != nullptr)
            unzClose(handle);
    }
};

// One entry's bytes. Debian's minizip is built without decryption, so entries with the
// traditional zip encryption are read raw and decrypted and inflated here.
class UnzipEntry
{
public:
    enum Open
    {
        Opened,
        BadPassword,
        Failed
    };

    UnzipEntry(unzFile handle, const unz_file_info64& info) : _handle(handle), _info(info) {}
    ~UnzipEntry()
    {
        if (_inflating)
            inflateEnd(&_stream);
    }
    UnzipEntry(const UnzipEntry&) = delete;
    UnzipEntry& operator=(const UnzipEntry&) = delete;

    bool encrypted() const { return (_info.flag & 1) != 0; }

    Open open(const std::string& password)
    {
        if (!encrypted())
            return unzOpenCurrentFile(_handle) == UNZ_OK ? Opened : Failed;
        if (password.empty())
            return Failed;
        int method = 0;
        int level = 0;
        if (unzOpenCurrentFile2(_handle, &method, &level, 1) != UNZ_OK)
            return Failed;
        _crypt = true;
        _method = method;
        if (_method != 0 && _method != Z_DEFLATED)
            return Failed;
        _table = get_crc_table();
        for (unsigned char c : password)
            updateKeys(c);
        unsigned char header[12];
        if (unzReadCurrentFile(_handle, header, sizeof header) != static_cast<int>(sizeof header))
            return BadPassword;
        for (unsigned char& c : header)
            c = decode(c);
        // The last header byte repeats the high byte of the CRC (or of the time when the
        // sizes follow the data): a cheap check of the password.
        const unsigned check =
            (_info.flag & 8) != 0 ? ((_info.dosDate >> 8) & 0xFF) : ((_info.crc >> 24) & 0xFF);
        if (header[11] != check)
            return BadPassword;
        if (_method == Z_DEFLATED)
        {
            _stream = {};
            if (inflateInit2(&_stream, -MAX_WBITS) != Z_OK)
                return Failed;
            _inflating = true;
        }
        return Opened;
    }

    // Bytes read (0 at the end), or a negative minizip or zlib code.
    int read(char* out, unsigned size)
    {
        if (!_crypt)
            return unzReadCurrentFile(_handle, out, size);
        if (_method == 0)
        {
            int got = unzReadCurrentFile(_handle, out, size);
            for (int i = 0; i < got; ++i)
                out[i] = static_cast<char>(decode(static_cast<unsigned char>(out[i])));
            if (got > 0)
                _crc = crc32(_crc, reinterpret_cast<const Bytef*>(out), static_cast<uInt>(got));
            return got;
        }
        if (_ended)
            return 0;
        _stream.next_out = reinterpret_cast<Bytef*>(out);
        _stream.avail_out = size;
        while (_stream.avail_out == size && !_ended)
        {
            if (_stream.avail_in == 0)
            {
                int got = unzReadCurrentFile(_handle, _input, sizeof _input);
                if (got < 0)
                    return got;
                if (got == 0)
                    return Z_DATA_ERROR;
                for (int i = 0; i < got; ++i)
                    _input[i] = decode(_input[i]);
                _stream.next_in = _input;
                _stream.avail_in = static_cast<uInt>(got);
            }
            int status = inflate(&_stream, Z_NO_FLUSH);
            if (status == Z_STREAM_END)
                _ended = true;
            else if (status != Z_OK)
                return status < 0 ? status : Z_DATA_ERROR;
        }
        const int produced = static_cast<int>(size - _stream.avail_out);
        _crc = crc32(_crc, reinterpret_cast<const Bytef*>(out), static_cast<uInt>(produced));
        return produced;
    }

    // UNZ_OK, or UNZ_CRCERROR when the bytes read do not match the entry's check sum.
    int close()
    {
        int status = unzCloseCurrentFile(_handle);
        if (_crypt && status == UNZ_OK && _crc != _info.crc)
            status = UNZ_CRCERROR;
        return status;
    }

private:
    void updateKeys(unsigned char c)
    {
        _keys[0] = crc(_keys[0], c);
        _keys[1] = (_keys[1] + (_keys[0] & 0xFF)) * 134775813UL + 1;
        _keys[1] &= 0xFFFFFFFFUL;
        _keys[2] = crc(_keys[2], static_cast<unsigned char>(_keys[1] >> 24));
    }
    unsigned long crc(unsigned long value, unsigned char byte) const
    {
        return (_table[(value ^ byte) & 0xFF] ^ (value >> 8)) & 0xFFFFFFFFUL;
    }
    unsigned char decode(unsigned char c)
    {
        const unsigned temp = (static_cast<unsigned>(_keys[2]) & 0xFFFF) | 2;
        const auto plain = static_cast<unsigned char>(c ^ (((temp * (temp ^ 1)) >> 8) & 0xFF));
        updateKeys(plain);
        return plain;
    }

    unzFile _handle;
    unz_file_info64 _info;
    bool _crypt = false;
    bool _inflating = false;
    bool _ended = false;
    int _method = 0;
    const z_crc_t* _table = nullptr;
    unsigned long _keys[3] = {0x12345678UL, 0x23456789UL, 0x34567890UL};
    uLong _crc = 0;
    z_stream _stream{};
    unsigned char _input[10240];
};

voidpf ZCALLBACK unzipOpenRegular(voidpf, const void* filename, int mode)
{
    if (filename == nullptr || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;
    return vorn::platform::openRegularFileStream(static_cast<const char*>(filename));
}

// A Lua entry is re-encrypted in memory: its bytes are bounded before they are gathered.
constexpr size_t unzipMaxLuaBytes = size_t{64} << 20;

// Writes the current entry as `leaf` in the open folder through a temporary file renamed
// over the name at the end, so a failed entry leaves no part and an older file whole.
// The budget counts the bytes the entry gives, whatever its header declares: an encrypted entry
// is inflated here, past what minizip checks.
bool unzipWriteEntry(unzFile handle, const unz_file_info64& info, const std::string& secret,
                     const std::string& name, const std::string& full, int folder, const std::string& leaf,
                     bool encryptLua, std::vector<char>& chunk, ax::UnpackBudget& budget)
{
    if (!budget.admit(name, info.uncompressed_size))
        return false;
    UnzipEntry entry(handle, info);
    if (entry.open(secret) != UnzipEntry::Opened)
    {
        ax::logFileDebug(
            (secret.empty() ? "[UNZIP] FAIL: openCurrentFile " : "[UNZIP] FAIL: openCurrentFilePassword ") +
            name);
        entry.close();
        return false;
    }
    vorn::platform::FileReplacement out;
    int got = 0;
    if (encryptLua && UtilEx::isLuaFile(name))
    {
        std::string content;
        while ((got = entry.read(chunk.data(), unzipChunk)) > 0)
        {
            if (!budget.take(static_cast<uint64_t>(got)))
            {
                entry.close();
                return false;
            }
            if (content.size() + static_cast<size_t>(got) > unzipMaxLuaBytes)
            {
                ax::logFileDebug(
                    fmt::format("[UNZIP] FAIL: lua entry {} is over {} bytes", name, unzipMaxLuaBytes));
                entry.close();
                return false;
            }
            content.append(chunk.data(), static_cast<size_t>(got));
        }
        if (got < 0)
        {
            ax::logFileDebug(fmt::format("[UNZIP] FAIL: readCurrentFile {} code={}", name, got));
            entry.close();
            return false;
        }
        std::vector<uint8_t> image;
        if (!UtilEx::encryptResource(reinterpret_cast<const uint8_t*>(content.data()), content.size(), image))
        {
            ax::logFileDebug("[UNZIP] FAIL: encrypt lua " + name);
            entry.close();
            return false;
        }
        if (out.begin(folder, leaf) != 0 || out.write(image.data(), image.size()) != 0)
        {
            ax::logFileDebug("[UNZIP] FAIL: fopen(wb) " + full);
            entry.close();
            return false;
        }
    }
    else
    {
        if (out.begin(folder, leaf) != 0)
        {
            ax::logFileDebug("[UNZIP] FAIL: fopen(wb) " + full);
            entry.close();
            return false;
        }
        while ((got = entry.read(chunk.data(), unzipChunk)) > 0)
        {
            if (!budget.take(static_cast<uint64_t>(got)))
            {
                entry.close();
                return false;
            }
            if (const int error = out.write(chunk.data(), static_cast<size_t>(got)); error != 0)
            {
                ax::logFileDebug(fmt::format("[UNZIP] FAIL: write {}: {}", full, std::strerror(error)));
                entry.close();
                return false;
            }
        }
        if (got < 0)
        {
            ax::logFileDebug(fmt::format("[UNZIP] FAIL: readCurrentFile {} code={}", name, got));
            entry.close();
            return false;
        }
    }
    // A wrong password or damaged data shows here, as a failed check of the entry.
    if (entry.close() != UNZ_OK)
    {
        ax::logFileDebug(fmt::format("[UNZIP] FAIL: readCurrentFile {} code={}", name, UNZ_CRCERROR));
        return false;
    }
    if (const int error = out.commit(false); error != 0)
    {
        ax::logFileDebug(fmt::format("[UNZIP] FAIL: write {}: {}", full, std::strerror(error)));
        return false;
    }
    return true;
}

} // namespace

bool UtilEx::unZipFile(std::string_view zipPath, std::string_view destination, std::string_view password,
                       std::string_view mode)
{
    const std::string path(zipPath);
    // Opened through the regular-file opener: a FIFO named as the archive never blocks.
    zlib_filefunc64_def callbacks{};
    fill_fopen64_filefunc(&callbacks);
    callbacks.zopen64_file = unzipOpenRegular;
    UnzipArchive archive{unzOpen2_64(path.c_str(), &callbacks)};
    if (archive.handle == nullptr)
    {
        ax::logFileDebug("[UNZIP] FAIL: unzOpen null, path=" + path);
        return false;
    }
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(archive.handle, &global) != UNZ_OK)
    {
        ax::logFileDebug("[UNZIP] FAIL: getGlobalInfo, path=" + path);
        return false;
    }
    ax::logFileDebug(fmt::format("[UNZIP] start: zip={} entries={}", path, global.number_entry));

    std::string base(destination.empty() ? zipPath : destination);
    size_t lastSlash = base.rfind('/');
    if (lastSlash != std::string::npos)
        base.resize(lastSlash);
    ax::FileUtils* files = ax::FileUtils::getInstance();
    if (files != nullptr && !base.empty())
        files->createDirectories(base);

    if (unzGoToFirstFile(archive.handle) != UNZ_OK)
    {
        ax::logFileDebug("[UNZIP] FAIL: goToFirstFile, path=" + path);
        return false;
    }
    const bool encryptLua = mode == "enc_lua";
    const std::string secret(password);
    std::vector<char> chunk(unzipChunk);
    // One budget for the whole archive, as a hot update's package has: many entries may
    // share one stream of bytes, so each entry's bound does not bound their sum.
    ax::UnpackBudget budget("UtilEx::unZipFile", path);
    bool refused = false;
    for (uint64_t i = 0; i < global.number_entry; ++i)
    {
        char nameBuffer[256];
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(archive.handle, &info, nameBuffer, sizeof nameBuffer, nullptr, 0, nullptr,
                                    0) != UNZ_OK)
        {
            ax::logFileDebug(fmt::format("[UNZIP] FAIL: getCurrentFileInfo at index {}", i));
            return false;
        }
        nameBuffer[sizeof nameBuffer - 1] = '\0';
        const std::string name(nameBuffer);
        // Archives arrive from downloads: an entry may only name a place inside the base.
        if (!isSafeEntryName(name))
        {
            ax::logFileDebug("[UNZIP] FAIL: unsafe entry name " + name);
            return false;
        }
        const std::string full = base + "/" + name;
        // Each folder of the entry is reached without following a link: a link that another
        // process or an earlier archive left in the tree never carries a file outside it.
        const size_t cut = name.find_last_of('/');
        const std::string entryFolder = cut == std::string::npos ? std::string() : name.substr(0, cut);
        const int folder = vorn::platform::openFolderBeneath(base, entryFolder, true);
        if (folder < 0)
        {
            const int error = errno;
            if (error == ELOOP || error == ENOTDIR)
            {
                AXLOGW(
                    "{}UtilEx::unZipFile: refused the entry \"{}\" of \"{}\": a folder on its way is a link "
                    "or no folder\n",
                    name, path);
                refused = true;
            }
            else
            {
                ax::logFileDebug("[UNZIP] FAIL: createDirectory " + full);
                return false;
            }
        }
        else if (name.back() == '/')
        {
            ::close(folder);
        }
        else
        {
            const std::string leaf = name.substr(cut == std::string::npos ? 0 : cut + 1);
            const bool written = unzipWriteEntry(archive.handle, info, secret, name, full, folder, leaf,
                                                 encryptLua, chunk, budget);
            ::close(folder);
            if (!written)
                return false;
        }
        if (i + 1 < global.number_entry && unzGoToNextFile(archive.handle) != UNZ_OK)
        {
            ax::logFileDebug(fmt::format("[UNZIP] FAIL: goToNextFile after index {}", i));
            return false;
        }
    }
    if (refused)
        return false;
    ax::logFileDebug(fmt::format("[UNZIP] OK: entries={} dest={}", global.number_entry, base));
    return true;
}

std::vector<uint8_t> UtilEx::readZipArchive(std::string_view path, std::string_view signature,
                                            std::string_view key)
{
    size_t size = 0;
    uint8_t* bytes = readFileData(path, &size);
    if (bytes == nullptr)
        return {};
    std::vector<uint8_t> archive;
    if (!signature.empty() && !key.empty() && size >= signature.size() &&
        std::memcmp(bytes, signature.data(), signature.size()) == 0)
    {
        size_t plainLength = 0;
        unsigned char* plain =
            xxtea_decrypt(bytes + signature.size(), size - signature.size(),
                          reinterpret_cast<const unsigned char*>(key.data()), key.size(), &plainLength);
        if (plain != nullptr)
        {
            archive.assign(plain, plain + plainLength);
            std::free(plain);
        }
    }
    else
        archive.assign(bytes, bytes + size);
    std::free(bytes);
    return archive;
}

std::unique_ptr<ZipReader> UtilEx::openZip(std::string_view path, std::string_view signature,
                                           std::string_view key)
{
    std::vector<uint8_t> archive = readZipArchive(path, signature, key);
    if (archive.empty())
        return nullptr;
    return ZipReader::create(std::move(archive), {});
}

namespace
{

std::string zipFirstText(std::unique_ptr<ZipReader> reader)
{
    if (!reader)
        return {};
    size_t size = 0;
    uint8_t* bytes = reader->readFirstEntry(&size);
    if (bytes == nullptr)
        return {};
    std::string text(reinterpret_cast<const char*>(bytes), size);
    std::free(bytes);
    return text;
}

} // namespace

std::string UtilEx::readZipText(std::string_view zipPath)
{
    return zipFirstText(openZip(zipPath, {}, {}));
}

std::string UtilEx::readZipXXText(std::string_view zipPath)
{
    return zipFirstText(openZip(zipPath, kZipSignature, ShellSettings::current().signedZipKey));
}
