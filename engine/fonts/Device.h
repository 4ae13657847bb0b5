#pragma once

#include "engine/base/Data.h"

#include <string_view>

namespace ax
{

struct FontDefinition;

// Screen metrics and the pixels of system-font text.
class Device
{
public:
    // RGBA8 pixels of the text drawn as the definition asks, rows top to bottom; empty data
    // on failure. The alignment code's low nibble is horizontal (1 left, 2 right, 3 centre),
    // the next nibble vertical (1 top, 2 bottom, 3 centre). Main thread only.
    static Data getTextureDataForText(std::string_view text, const FontDefinition& textDefinition, int align,
                                      int& width, int& height, bool& hasPremultipliedAlpha);
    // Dots per inch of the primary monitor: computed on the first call, then kept.
    static int getDPI();
    // The primary monitor's content scale; 1 without a monitor.
    static float getPixelRatio();

    // Sensors, screen lock and haptics: a desktop has none of them, so these are empty here
    // (scripts call them on every platform).
    static void setAccelerometerEnabled(bool /*isEnabled*/) {}
    static void setAccelerometerInterval(float /*interval*/) {}
    static void setKeepScreenOn(bool /*keepScreenOn*/) {}
    static void vibrate(float /*duration*/) {}
    static void prepareImpactFeedbackGenerator(int /*style*/) {}
    static void impactOccurred(int /*style*/) {}
    static void prepareNotificationFeedbackGenerator() {}
    static void notificationOccurred(int /*type*/) {}
    static void prepareSelectionFeedbackGenerator() {}
    static void selectionChanged() {}
};

} // namespace ax
