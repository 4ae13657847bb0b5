#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
};
