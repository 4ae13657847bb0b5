#pragma once

#include "engine/base/Data.h"
#include "engine/base/Geometry.h"
#include "engine/base/RefPtr.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ax
{

class Image;
class Mat4;
class Node;
class Sprite;

namespace backend
{
enum class BlendFactor : uint32_t;
}

namespace utils
{

// Captures
//
// - Main thread only. A capture runs once, in the next drawn frame; the callback runs on the
//   main thread, with a null image when nothing could be read.
// - One screen capture may be pending at a time and one capture per node; a second request
//   logs a warning and its callback is never called.
// - The caller keeps a captured node alive until its capture has run.

// The window's pixels after the next frame is drawn, rows top first.
void captureScreen(std::function<void(RefPtr<Image>)> afterCaptured);
// Saves the capture to fileName (under the writable folder unless absolute) on a job worker,
// as PNG or JPEG by the extension and without alpha, then answers with the result and the
// full path on the main thread. A capture without an image answers false without saving.
void captureScreen(std::function<void(bool, std::string_view)> afterCaptured, std::string_view fileName);
// The node drawn on its own, its content size scaled by scale, before the next frame.
void captureNode(Node* startNode, std::function<void(RefPtr<Image>)> imageCallback, float scale = 1.0f);

// Digests through OpenSSL by algorithm name ("md5", "sha256", ...): lower-case hex or the raw
// bytes; empty for an unknown name, a failed set-up or a file that cannot be opened.
std::string digestBytes(const void* data, size_t length, std::string_view algorithm, bool toHex = true);
std::string digestFile(std::string_view fileName, std::string_view algorithm, int chunkSize = 4096,
                       bool toHex = true);
std::string getStringMD5Hash(std::string_view text);
std::string getFileMD5Hash(std::string_view fileName, int chunkSize = 4096);

// Two lower-case hex digits a byte, each optionally after "0x" and followed by the
// delimiter (after the last byte too); a delimiter of -1 means none.
std::string bytesToHex(const void* data, size_t length, int delimiter = -1, bool withPrefix = false);

// The pointer forms hand back a malloc'd buffer (free it with free()) through out and return
// its count; nothing to encode or decode gives 0 and a null out. Encoding adds a terminating
// zero after the characters. Decoding stops at padding or at the first character outside the
// standard alphabet and needs at least 4 characters.
int base64Encode(const uint8_t* in, size_t length, char** out);
std::string base64Encode(std::string_view bytes);
int base64Decode(const char* in, size_t length, uint8_t** out);
Data base64Decode(std::string_view text);

// Text to double independent of the process locale ('.' is always the decimal point).
// Reads at most the first 255 bytes and at most 7 digits after the point; otherwise
// accepts what the C library's atof accepts. Null or text without a number gives 0.
double atof(const char* str);
// What the C library's strtod reads in the "C" locale, whatever the process locale, with
// every digit kept. Text without a number gives 0.
double strtod(std::string_view text);

// The base-10 integer at the start of a terminated text, as strtol reads it (leading white
// space and a sign allowed; no digits give 0); end, when given, gets where the reading
// stopped. A number outside 32 bits is kept clamped and logged in one line that quotes it,
// cut at 32 bytes.
int32_t parseInteger(const char* text, const char** end = nullptr);
// Base-10 integers separated by anything strtol skips, up to the first text that is no
// number, each read as parseInteger reads it.
std::vector<int32_t> parseIntegers(std::string_view text);

// The first node of that name: a direct child first, then depth first through each child.
Node* findChild(Node* node, std::string_view name);
// Every node the node's enumerateChildren yields for the name, in its order.
std::vector<Node*> findChildren(const Node& node, std::string_view name);
// World-space box of the node's own content and of every visible descendant; empty when
// nothing has an area.
Rect getCascadeBoundingBox(Node* node);

// Sprites from base64-encoded image file data; null when the data is no readable image. The
// cached form keeps the texture in the texture cache under the key and its default sampling;
// the plain form samples nearest-neighbour.
Sprite* spriteFromBase64(const char* base64String);
Sprite* cachedSpriteFromBase64(const char* base64String, const char* key);

// The inverse transpose of the upper 3x3 of the transform without its translation, as three
// columns of (x, y, z, 0): the layout of a 3x3 matrix in a uniform block.
std::array<float, 12> normalMatrixOf(const Mat4& mv);

// "#" followed by up to four bytes, packed first byte lowest; other text gives 0xFFFFFFFF.
uint32_t packFourChars(std::string_view text);
// Powers of two give themselves, 0 gives 0.
int32_t nextPowerOfTwo(int32_t x);

// Seconds and milliseconds of a steady clock (not the calendar time).
double gettime();
int64_t getTimeInMilliseconds();

// Ends the process at once with exit code 15, running no clean-up.
[[noreturn]] void terminateProcess();

// OpenGL blend-factor enumerants to the backend's and back; unknown values give ONE and the
// constant-alpha factors give GL_ONE.
backend::BlendFactor toBackendBlendFactor(int factor);
int toGLBlendFactor(backend::BlendFactor factor);

} // namespace utils
} // namespace ax
