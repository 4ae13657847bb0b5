#pragma once

#include "engine/base/Value.h"

#include <string>
#include <string_view>

namespace ax
{

// The engine's settings: build facts, later the GPU's facts, and the keys other parts
// look up with a default. No settings file is read, so every other key takes its default.
// Main thread only.
class Configuration
{
public:
    // Creates the singleton with the build facts on first use.
    static Configuration* getInstance();
    static void destroyInstance();

    virtual ~Configuration();

    // A value of no kind that lives as long as the process.
    static const Value& nullValue();

    // The stored value, or the caller's default (returned by reference: keep it alive).
    const Value& getValue(std::string_view key, const Value& defaultValue = nullValue()) const;
    // Stores or replaces one setting.
    void setValue(std::string_view key, const Value& value);

    // The whole settings map in the value description format.
    std::string getInfo() const;

    // Stores the graphics driver's strings, limits and capabilities (building the driver when
    // it does not exist yet, so an OpenGL context must be current); each call overwrites them.
    void gatherGPUInfo();
    // The driver's maximum texture size, asked on each call.
    int getMaxTextureSize() const;

    bool supportsPVRTC() const { return _supportsPVRTC; }
    bool supportsETC1() const { return _supportsETC1; }
    bool supportsS3TC() const { return _supportsS3TC; }
    bool supportsASTC() const { return _supportsASTC; }
    bool supportsNPOT() const { return _supportsNPOT; }
    bool supportsBGRA8888() const { return _supportsBGRA8888; }

private:
    Configuration() = default;
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;
    void init();

    bool _supportsPVRTC = false;
    bool _supportsETC1 = false;
    bool _supportsETC2 = false;
    bool _supportsS3TC = false;
    bool _supportsATITC = false;
    bool _supportsASTC = false;
    bool _supportsNPOT = false;
    bool _supportsBGRA8888 = false;
    bool _supportsDiscardFramebuffer = false;
    bool _supportsShareableVAO = false;
    bool _supportsMapBuffer = false;
    bool _supportsDepth24 = false;
    bool _supportsPackedDepthStencil = false;
    ValueMap _valueDict;
};

} // namespace ax
