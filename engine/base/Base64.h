#pragma once

#include <cstddef>
#include <cstdint>

namespace ax::base64
{

// Characters that encode() writes for len input bytes: 4 for every started group of 3.
std::size_t encodedLength(std::size_t len);
// The most bytes that decode() can write for len input characters.
std::size_t decodedLength(std::size_t len);

// Writes the standard-alphabet encoding, padded with '=' and without a terminating NUL,
// into out (encodedLength(len) characters) and returns the characters written.
std::size_t encode(char* out, const uint8_t* in, std::size_t len);
// Decodes at most len characters into out (decodedLength(len) bytes) and returns the bytes
// written. Stops without error at the first '=' or at the first character outside the
// alphabet (white space included); a single leftover symbol gives nothing.
std::size_t decode(uint8_t* out, const char* in, std::size_t len);

} // namespace ax::base64
