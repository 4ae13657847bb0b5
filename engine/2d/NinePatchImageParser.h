#pragma once

#include "engine/base/Geometry.h"

#include <string_view>

namespace ax
{

class Image;

// Reads the one-pixel border of a nine-patch frame: the opaque run of its top row and of
// its left column (right column of a rotated frame) gives the stretchable centre.
// - The image is not owned and must outlive the parser's use of it.
// - Only RGBA8 images with pixel data are read; anything else, or a frame outside the
//   image, gives empty insets and one log line.
class NinePatchImageParser
{
public:
    NinePatchImageParser() = default;
    NinePatchImageParser(Image* image, const Rect& frameRect, bool rotated);
    virtual ~NinePatchImageParser();

    static bool hasNinePatchSuffix(std::string_view name);

    void setFrameInfo(Image* image, const Rect& frameRect, bool rotated);

    // In points (divided by the Director's content scale factor).
    Rect parseCapInsets();

private:
    // Walks row y from column x over `length` + 1 pixels; returns (s1, s2).
    Vec2 scanHorizontalBorder(int x, int y, int length) const;
    // Walks column x from row y over `length` + 1 pixels; returns (t1, t2).
    Vec2 scanVerticalBorder(int x, int y, int length) const;
    // Walks length + 1 pixels from (x, y) by the step; the start and end of the opaque run.
    Vec2 scanBorder(int x, int y, int stepX, int stepY, int length) const;
    bool alphaAt(int x, int y, unsigned char& alpha) const;

    Image* _image = nullptr;
    float _frameX = 0.0f;
    float _frameY = 0.0f;
    float _frameWidth = 0.0f;
    float _frameHeight = 0.0f;
    bool _rotated = false;
};

} // namespace ax
