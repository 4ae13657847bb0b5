/*
 * Turns the marker lines on a nine-patch frame's border into a rectangle of cap insets.
 * setFrameInfo only stores the image and the frame; parseCapInsets checks the image, walks one row
 * and one column of alpha values through scanBorder and alphaAt, and converts the runs it finds to
 * points. Nothing is cached, so the image must still be alive when parseCapInsets runs.
 */
#include "engine/2d/NinePatchImageParser.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/backend/PixelFormat.h"

#include <cstdint>

namespace ax
{

NinePatchImageParser::NinePatchImageParser(Image* image, const Rect& frameRect, bool rotated)
{
    setFrameInfo(image, frameRect, rotated);
}

NinePatchImageParser::~NinePatchImageParser() = default;

bool NinePatchImageParser::hasNinePatchSuffix(std::string_view name)
{
    // The name must be longer than the suffix: "a.9.png" matches, a bare ".9.png" does not.
    constexpr std::string_view suffix = ".9.png";
    return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

void NinePatchImageParser::setFrameInfo(Image* image, const Rect& frameRect, bool rotated)
{
    _image = image;
    _frameX = frameRect.origin.x;
    _frameY = frameRect.origin.y;
    _frameWidth = frameRect.size.width;
    _frameHeight = frameRect.size.height;
    _rotated = rotated;
}

bool NinePatchImageParser::alphaAt(int x, int y, unsigned char& alpha) const
{
    // Held in 64 bits so that the offset below cannot overflow an int on a large image.
    const int64_t width = _image->getWidth();
    const int64_t height = _image->getHeight();
    if (x < 0 || y < 0 || x >= width || y >= height)
        return false;
    // Four bytes a pixel with alpha last: in an image 10 wide, pixel (2, 1) is at (1 * 10 + 2) * 4
    // + 3 = 51.
    const int64_t offset = (static_cast<int64_t>(y) * width + x) * 4 + 3;
    if (offset >= _image->pixelDataLength())
        return false;
    alpha = _image->pixelData()[offset];
    return true;
}

Vec2 NinePatchImageParser::scanHorizontalBorder(int x, int y, int length) const
{
    return scanBorder(x, y, 1, 0, length);
}

Vec2 NinePatchImageParser::scanVerticalBorder(int x, int y, int length) const
{
    return scanBorder(x, y, 0, 1, length);
}

Vec2 NinePatchImageParser::scanBorder(int x, int y, int stepX, int stepY, int length) const
{
    int start = 0;
    int end = 0;
    unsigned char previous = 0;
    // The first pixel is the baseline, so a run that begins there keeps start 0.
    if (!alphaAt(x, y, previous))
        return Vec2(0.0f, 0.0f);
    // The walk includes the pixel one past the frame; it stops at the image's edge.
    for (int i = 0; i <= length; ++i)
    {
        unsigned char alpha = 0;
        if (!alphaAt(x + i * stepX, y + i * stepY, alpha))
            break;
        if (alpha != previous)
        {
            // Alphas 0, 0, 255, 255, 255, 0 give start 2 and end 5, one past the run, so end -
            // start is its length, 3.
            if (alpha != 0)
                start = i;
            else
            {
                end = i;
                break;
            }
        }
        previous = alpha;
    }
    return Vec2(static_cast<float>(start), static_cast<float>(end));
}

Rect NinePatchImageParser::parseCapInsets()
{
    if (!_image || _image->getPixelFormat() != backend::PixelFormat::RGBA8 || !_image->pixelData())
    {
        AXLOGW("{}NinePatchImageParser: can not read cap insets of \"{}\", an RGBA8 image is required\n",
               _image ? _image->getFilePath() : std::string());
        return Rect();
    }

    const int x = static_cast<int>(_frameX);
    const int y = static_cast<int>(_frameY);
    const int width = static_cast<int>(_frameWidth);
    const int height = static_cast<int>(_frameHeight);

    Rect insets;
    if (!_rotated)
    {
        const Vec2 horizontal = scanHorizontalBorder(x, y, width);
        const Vec2 vertical = scanVerticalBorder(x, y, height);
        insets = Rect(horizontal.x, vertical.x, horizontal.y - horizontal.x, vertical.y - vertical.x);
    }
    else
    {
        // A rotated frame lies in the image with its sides swapped: a 30 x 20 frame covers 20
        // columns and 30 rows, so the row walk takes the height and the column walk goes down
        // column x + 19.
        const Vec2 horizontal = scanHorizontalBorder(x, y, height);
        const Vec2 vertical = scanVerticalBorder(x + height - 1, y, width);
        insets = Rect(vertical.y, _frameHeight - horizontal.y, vertical.y - vertical.x,
                      horizontal.y - horizontal.x);
    }

    const float scale = Director::getInstance()->getContentScaleFactor();
    return Rect(insets.origin.x / scale, insets.origin.y / scale, insets.size.width / scale,
                insets.size.height / scale);
}

} // namespace ax
