#pragma once

#include <cstddef>
#include <cstdint>

// Byte form of the corrected Block TEA cipher: the data is packed into little-endian
// words, one word holding the plain length is appended, and all are enciphered together.
// Both results come from malloc (free them with free) and carry one extra zero byte after
// the counted bytes, so a decrypted text can be used as a C string.

// Returns the encrypted block (4 x (data words + 1) bytes), or null when the data is too
// long for the length word.
unsigned char* xxtea_encrypt(const unsigned char* data, size_t data_len, const unsigned char* key,
                             size_t key_len, size_t* ret_length);
// Returns the plain bytes, or null when the data is not a valid block for the key.
unsigned char* xxtea_decrypt(const unsigned char* data, size_t data_len, const unsigned char* key,
                             size_t key_len, size_t* ret_length);

namespace ax
{

// Enciphers the words in place (no length word); fewer than 2 words are left as they are.
void xxteaEncryptWords(uint32_t* words, size_t count, const uint32_t key[4]);
// The inverse of xxteaEncryptWords.
void xxteaDecryptWords(uint32_t* words, size_t count, const uint32_t key[4]);

} // namespace ax
