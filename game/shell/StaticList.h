#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The static server list and the small routines of its road: the HTTP text fetch, Base64,
// AES-256-CBC decryption, the text splitters and the parallel address probe.

// One encrypted game-list descriptor of the list.
struct StaticListEntry
{
    std::string path;
    std::string sign;
    std::string md5;
    std::string key;
};

// The list document.
struct StaticList
{
    bool staticList = false;
    std::vector<std::string> accountsSvr;
    std::vector<std::string> boxSvr;
    std::string officialResUrl;
    std::string customResUrl;
    std::vector<StaticListEntry> list;

    // Reads the document by the typed JSON rules; false for an invalid one.
    static bool read(std::string_view json, StaticList& out);
};

// The game-list file address of one entry ("url/path/mch_game.txt"), registering its
// storage configuration with the URL signer; "" when the entry does not decrypt.
std::string decodeStaticListEntry(const StaticListEntry& entry);
// The 32-byte descriptor key: the SHA-256 of the pieces concatenated in order.
std::string buildStaticListKey(const std::vector<std::string>& pieces);
// The address among all probes so far (this call's and earlier calls') that answered
// fastest; a single address is returned without a probe; "" when nothing answered.
std::string pickFastestUrl(const std::vector<std::string>& addresses);
// The body of an HTTP(S) GET answered with 200 within 5 seconds, certificates verified;
// "" otherwise.
std::string httpGetText(const std::string& address);
// Standard Base64; characters outside the alphabet are skipped, decoding stops at '='.
std::vector<uint8_t> base64Decode(std::string_view text);
// AES-256-CBC with PKCS#7 padding; the plaintext length, or -1. `output` needs room for
// `length` bytes.
int aesCbcDecrypt256(const uint8_t* ciphertext, size_t length, const uint8_t key[32], const uint8_t iv[16],
                     uint8_t* output);
// Appends the pieces of text split at c; a text without c gives no piece at all.
void splitString(std::string_view text, char c, std::vector<std::string>& out);
// The same with a delimiter text; an empty delimiter gives no piece.
void splitByText(std::string_view text, std::string_view delimiter, std::vector<std::string>& out);
