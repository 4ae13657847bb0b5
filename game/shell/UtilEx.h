#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ZipReader;
namespace ax
{
class Sprite;
}

// Native routines of the game shell that the scripts reach as the Lua class UtilEx.
//
// - Every routine is reentrant and never throws; failures come back as false or "".
// - Texts are UTF-8 unless a name says otherwise; UTF-16 is char16_t.
class UtilEx
{
public:
    // The scrambler's offset: a build constant shared by encode and decode (obfuscation,
    // not a secret).
    static constexpr uint8_t kScrambleOffset = 0x3B;

    // Writes 2 x length lower-case hexadecimal digits, high nibble first; no terminator.
    static void toHex(const uint8_t* bytes, size_t length, char* out);
    // Strict UTF-8 to UTF-16: false for overlong forms, surrogates, stray continuation
    // bytes, truncated sequences and code points beyond U+10FFFF.
    static bool utf8ToWide(std::string_view text, std::u16string& out);
    // out[i] = input[i] XOR ((i + kScrambleOffset) mod 256); returns length, 0 for a
    // length of 0 or less (nothing written). Applying it twice gives the input back.
    static int xorScramble(const uint8_t* input, int length, uint8_t* out);
    // Lua encode: the scrambled bytes as lower-case hexadecimal.
    static std::string encode(std::string_view text);
    // Lua decode: pairs of hexadecimal digits (others count as 0) descrambled, up to the
    // first zero byte; an odd-length text comes back unchanged.
    static std::string decode(std::string_view text);

    // AES-128-CBC with PKCS#7 padding; out holds exactly the ciphertext on success.
    static bool aesCbcEncrypt(const uint8_t key[16], const uint8_t iv[16], const uint8_t* data, size_t length,
                              std::vector<uint8_t>& out);
    // HMAC-SHA256 through the EVP MAC interface; true only when 32 bytes came out.
    static bool hmacSha256(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t dataLength,
                           uint8_t out[32]);

    // The file-system ids of the mount points "/", "/home" and "/boot", each "{:04X}"
    // (0000 for a path that is missing or not a mount of its own).
    static std::string getVolumeSerials();
    // The address of the non-loopback link with the lowest index and a 6-byte address, as
    // "02-00-00-AA-BB-CC"; "" when there is none.
    static std::string getMacAddress();

    // GBK to UTF-8 (bytes up to the first zero): invalid GBK sequences are skipped.
    static std::string convertGbkToUtf8(const char* text);
    // UTF-8 to GBK: characters GBK lacks become '?', invalid UTF-8 sequences are skipped.
    static std::string convertUtf8ToGbk(const char* text);
    // Lua GbkToUtf8: convertGbkToUtf8 of the text up to its first zero byte.
    static std::string GbkToUtf8(std::string_view text);
    // Lua GetCharlength: the GBK byte length of the text.
    static int GetCharlength(std::string_view text);

    // Paths and settings. W is the engine's writable path (it ends with "/").
    static std::string getDataPath();     // W + "cache/"
    static std::string getExternalPath(); // W
    static std::string getResMapPath();   // W + "cache/official/scene/"
    static std::string getAnimResPath(bool dev);
    static std::string getTempFile(std::string_view path);
    // Backslashes become "/", then the text is cut at its last "/" that neither opens the
    // text nor follows another "/"; without such a "/" the converted text comes back.
    static std::string getDirectory(std::string_view path);
    // Creates every folder of the chain; false when one cannot be made.
    static bool makeDirectory(std::string_view path);
    static bool setSearchPaths(std::string_view text);
    static bool initPath();
    static std::string getDownloadUrl_official();
    static std::string getDownloadUrl_dev();
    static int getGameDevGameId();
    static std::string getStrDevGameId(bool dev = true);
    // A regular file "libQzNet.so" beside the running executable.
    static bool isThirdPartySdkPackage();

    // Files.
    static std::string readText(std::string_view path);
    static bool writeText(std::string_view path, std::string_view text);
    static int fileSize(std::string_view path);
    // Reads through the engine (search paths, decryption); an empty source is unreadable.
    static bool copyFile(std::string_view src, std::string_view dst);
    // Renames over the destination; across file systems the copy goes through a temporary
    // file beside the destination. The destination is never removed first.
    static bool moveFile(std::string_view src, std::string_view dst);
    // True when nothing is left at the path afterwards.
    static bool removeFile(std::string_view path);
    static bool checkFile(std::string_view path, std::string_view digest, int size);
    // 32 lower-case hexadecimal digits of the MD5 digest; "" when the file cannot be read.
    static std::string md5File(std::string_view path);
    static std::string md5Data(std::string_view text);
    // 0 when the file opens, -1 otherwise.
    static int getFileKey(std::string_view path, int n);

    // Shared file routines. openFile opens the UTF-8 path as it is.
    static FILE* openFile(std::string_view path, const char* mode);
    // What readFileData takes unless its caller gives a bound of its own.
    static constexpr uint64_t kMaxFileDataBytes = uint64_t{512} << 20;
    // The file whole through the engine (search paths apply, encrypted resources come back
    // decrypted) as a malloc'd buffer the caller frees; null for a missing or empty file, and
    // with one log line for a file past maxBytes or one there is no memory for.
    static uint8_t* readFileData(std::string_view path, size_t* size, uint64_t maxBytes = kMaxFileDataBytes);
    // Creates the parent folders and writes all bytes; zero bytes give an empty file. The bytes
    // go to a temporary file beside the target that is renamed over it, so the target is the
    // old file or the whole new one. Under the writable folder no folder on the way may be a
    // link: a write never lands outside the folder it names.
    static bool writeFileData(std::string_view path, const void* bytes, size_t size);
    // A descriptor of the folder for a write (made when missing); beneath the writable
    // folder it is reached without following a link. -1 with errno otherwise.
    static int openWriteFolder(std::string_view folder);
    // At least 4 characters ending with ".lua" in any letter case.
    static bool isLuaFile(std::string_view name);

    // The encrypted resource file image of the plain bytes: a fresh AES-128 key wrapped
    // with RSA-OAEP for the engine's resource key pair (2048 bits). Logs nothing.
    static bool encryptResource(const uint8_t* plain, size_t length, std::vector<uint8_t>& out);

    // Dialogs: zenity's file selection; "" on cancel, without a display or without zenity.
    // The open dialog's filter holds display name and pattern pairs separated by zero
    // characters (patterns separated by ";").
    static std::string openFileDlg(std::string_view filter, std::string_view title,
                                   std::string_view initialFolder = {});
    static std::string saveFileDlg(std::string_view filter, std::string_view title,
                                   std::string_view initialFolder = {});
    // Starts the file with the parameter text split as a Windows command line (blanks
    // separate, double quotes group, backslashes before a quote escape it); never a shell.
    // The outcome is not reported.
    static void openExecuteExe(std::string_view file, std::string_view parameters);
    static std::vector<std::string> splitCommandLine(std::string_view parameters);
    static void PrintOnTime(std::string_view text);
    // A sprite of the image file whose bytes the standard base64 text holds (decoding ends
    // at the first "="), autoreleased; null for empty data or an image that does not decode.
    static ax::Sprite* base64CornvertToQRCode(std::string_view text);
    // A HEAD request answered with 200; answers are kept for an hour per URL.
    static bool isNetWorkFileIsExit(std::string_view url);
    // The probe cache's clock in seconds since 1970; null restores the system clock.
    using ProbeClock = int64_t (*)();
    static void setProbeClock(ProbeClock clock);

    // The game window (WinConfig) as the scripts drive it.
    struct WinSize
    {
        float width;
        float height;
    };
    static void registerAdaption();
    static void gameWindowCenter();
    static void setWindowFullScreen(bool on);
    static void enableMaximizeBox();
    static void setWindowSize(int width, int height);
    static void setGamePlatform(bool flag);
    // The remembered size (0 x 0 when none).
    static WinSize getCurrentWinSize();
    static void setWindowCloseEnabled(bool enabled);

    // Encrypted blobs ("AXEN", AES-256-GCM under a key derived from the plain digest).
    static bool materializeEncryptedFile(std::string_view plainDigest, std::string_view blobPath,
                                         std::string_view outputPath);
    static bool materializeAndUnzip(std::string_view plainDigest, std::string_view blobPath,
                                    std::string_view destination, std::string_view mode);
    // The blob's plain content under the given 32-byte master secret; false on any fault.
    static bool decryptBlob(const uint8_t* blob, size_t length, std::string_view plainDigest,
                            const uint8_t masterSecret[32], std::vector<uint8_t>& plain);

    // LZ4 frame files. lz4UnFile writes through a temporary file beside the destination,
    // so a failed call leaves no destination behind.
    static bool lz4UnFile(std::string_view source, std::string_view destination);
    static int lz4DecompressFile(FILE* in, FILE* out);
    static void compressLz4File();

    // Zip archives.
    static bool unZipFile(std::string_view zipPath, std::string_view destination, std::string_view password,
                          std::string_view mode);
    // The archive bytes of a file: XXTEA-decrypted behind the 16-byte signature when a
    // signature and key are given and the file starts with it; empty on failure.
    static std::vector<uint8_t> readZipArchive(std::string_view path, std::string_view signature,
                                               std::string_view key);
    // A reader over readZipArchive's bytes (in memory only); null when there are none.
    static std::unique_ptr<ZipReader> openZip(std::string_view path, std::string_view signature,
                                              std::string_view key);
    // Compiles every entry of a signed or plain archive into package.preload, under the
    // entry name with each "." turned into "/"; entries that do not compile are skipped.
    // False without a Lua state or an archive. Defined with the Lua bridge (library
    // scripting_shell).
    static bool loadScript(std::string_view zipPath);
    static std::string readZipText(std::string_view zipPath);
    static std::string readZipXXText(std::string_view zipPath);
    // An entry name that stays inside the folder it is unpacked to: not absolute, no
    // backslash, no drive letter, no ".." component.
    static bool isSafeEntryName(std::string_view name);
    static constexpr std::string_view kZipSignature = "xxxxxxxxxxxxxxxx";
};
