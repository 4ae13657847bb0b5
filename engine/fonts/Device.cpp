/*
 * Turns a font definition and a text into RGBA pixels, and answers questions about the primary
 * monitor. The text path checks the font size and the requested box, has the shared BitmapDC
 * select the font and draw, then converts the bitmap's coverage into the fill colour with a
 * varying alpha. The output parameters are written only once the pixel buffer exists, so on
 * failure the caller's values stay as they were. The monitor queries go to GLFW and fall back to
 * fixed values.
 */
#include "engine/fonts/Device.h"

#include "engine/base/Log.h"
#include "engine/fonts/BitmapDC.h"
#include "engine/fonts/FontDefinition.h"
#include "platform/gditext/GdiText.h"

#include <GLFW/glfw3.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace ax
{

namespace gdi = vorn::gditext;

namespace
{

// A requested side: not finite counts as 0, far below 0 behaves as any value of 0 or less;
// false for a side above the bitmap ceiling.
bool deviceRequestedSide(float value, int& side)
{
    // NaN has to go first: it fails both comparisons below and would reach the cast to int, which
    // is undefined for it. Infinity is treated the same way, as no requested size.
    if (!std::isfinite(value))
        value = 0.0f;
    if (value > static_cast<float>(BitmapDC::kMaxBitmapSide))
        return false;
    // Keeps the cast within int range. The cast drops the fraction, so 199.9 becomes 199.
    if (value < -static_cast<float>(BitmapDC::kMaxBitmapSide))
        value = -static_cast<float>(BitmapDC::kMaxBitmapSide);
    side = static_cast<int>(value);
    return true;
}

} // namespace

Data Device::getTextureDataForText(std::string_view text, const FontDefinition& textDefinition, int align,
                                   int& width, int& height, bool& hasPremultipliedAlpha)
{
    Data result;
    const int fontSize = textDefinition.fontSize;
    // Widened before abs, because the magnitude of the smallest int does not fit in an int.
    // Negative sizes pass if their magnitude is within the limit.
    if (std::abs(static_cast<int64_t>(fontSize)) > BitmapDC::kMaxFontSize)
    {
        AXLOGW("{}Device::getTextureDataForText: font size {} is out of range (at most {} pixels)\n",
               fontSize, BitmapDC::kMaxFontSize);
        return result;
    }
    BitmapDC& dc = BitmapDC::getInstance();
    // A missing font is not an error: the DC has already fallen back to its stock font, and
    // drawing goes on with that.
    if (!dc.setFont(textDefinition.fontName, fontSize, false))
        AXLOGW("{}Can't found font({}), use system default\n", textDefinition.fontName);

    BitmapDCSize size;
    if (!deviceRequestedSide(textDefinition.fontDimensions.width, size.width) ||
        !deviceRequestedSide(textDefinition.fontDimensions.height, size.height))
    {
        AXLOGW("{}Device::getTextureDataForText: dimensions {}x{} are too large (at most {} pixels a side)\n",
               textDefinition.fontDimensions.width, textDefinition.fontDimensions.height,
               BitmapDC::kMaxBitmapSide);
        return result;
    }
    if (dc.drawText(text, size, align, textDefinition.fontName, fontSize, textDefinition.enableWrap,
                    textDefinition.overflow) == 0)
        return result;
    const gdi::DibBitmap* bitmap = dc.getBitmap();
    // The loop below indexes the pixels by size, so the bitmap must have exactly these dimensions.
    if (!bitmap || bitmap->width() != size.width || bitmap->height() != size.height)
        return result;

    const size_t count = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
    uint8_t* out = result.resize(count * 4);
    if (!out)
        return Data();
    width = size.width;
    height = size.height;
    const auto& pixels = bitmap->pixels();
    const Color3B fill = textDefinition.fontFillColor;
    const float alpha = static_cast<float>(textDefinition.fontAlpha);
    for (size_t i = 0; i < count; ++i)
    {
        // The low byte of a pixel is how strongly the text covers it, and it scales the font's
        // alpha. With fontAlpha 128 and coverage 128 the result is 64.25, stored as 64.
        const uint32_t coverage = pixels[i] & 0xFF;
        out[i * 4 + 0] = fill.r;
        out[i * 4 + 1] = fill.g;
        out[i * 4 + 2] = fill.b;
        out[i * 4 + 3] = static_cast<uint8_t>(alpha / 255.0f * static_cast<float>(coverage));
    }
    // The colour channels hold the full fill colour even where alpha is 0, so the blending has to
    // multiply by alpha.
    hasPremultipliedAlpha = false;
    return result;
}

int Device::getDPI()
{
    // Evaluated once, and a fallback of 96 is kept as well. GLFW must be initialised before the
    // first call, since it reports no monitor until then.
    static const int dpi = []
    {
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        if (!monitor)
            return 96;
        const GLFWvidmode* mode = glfwGetVideoMode(monitor);
        int widthMm = 0;
        int heightMm = 0;
        glfwGetMonitorPhysicalSize(monitor, &widthMm, &heightMm);
        if (!mode || widthMm <= 0)
            return 96;
        // Pixels per millimetre times 25.4, written as 254 / 10. A mode 1920 pixels wide on a 508
        // mm screen gives 96. Only the horizontal direction counts.
        return static_cast<int>(mode->width * 254.0 / widthMm / 10.0);
    }();
    return dpi;
}

float Device::getPixelRatio()
{
    // Asked anew on each call, unlike the DPI, so a changed scale is picked up. Only the
    // horizontal scale is returned.
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (!monitor)
        return 1.0f;
    float x = 1.0f;
    float y = 1.0f;
    glfwGetMonitorContentScale(monitor, &x, &y);
    return x;
}

} // namespace ax
