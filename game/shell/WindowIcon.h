#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct GLFWwindow;

// One picture of an icon: straight (not premultiplied) RGBA, 4 bytes a pixel, rows from the
// top.
struct WindowIconImage
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// The game's window icon, an ICO file from the resources.
//
// - PNG entries decode through ax::Image; BMP entries are read here: 32-bit BGRA with its
//   alpha (the AND mask when every alpha is 0), 1, 4, 8, 16 and 24 bits through their AND
//   mask.
// - Every offset, size and count is checked against the file; a damaged entry is skipped
//   with one log line naming it, the others still count.
namespace windowicon
{

// Pictures larger than this on a side are refused.
constexpr int kMaxSide = 1024;

// name only labels the log lines.
std::vector<WindowIconImage> decodeIco(const uint8_t* bytes, size_t size, const std::string& name);

// Finds the file through FileUtils, decodes it and gives its pictures to the window. False,
// with one log line naming the file, when it is missing or holds no picture.
bool applyIconFile(GLFWwindow* window, const std::string& fileName);

} // namespace windowicon
