/*
 * Keeps the engine's settings as one map from string keys to values, inside a singleton made on
 * first use. Creation stores fixed build entries, and gatherGPUInfo later adds the driver's
 * answers, copying the capabilities into bool members as well. The capability getters read those
 * members: they return false until that call and do not follow a setValue on the same key.
 */
#include "engine/base/Configuration.h"

#include "engine/base/Application.h"
#include "engine/renderer/backend/DriverBase.h"

namespace ax
{

namespace
{
Configuration* configurationInstance = nullptr;
} // namespace

Configuration* Configuration::getInstance()
{
    if (!configurationInstance)
    {
        configurationInstance = new Configuration();
        configurationInstance->init();
    }
    return configurationInstance;
}

void Configuration::destroyInstance()
{
    // References that getValue returned into the map end here. The reset pointer makes the next
    // getInstance build a new object holding just the build entries, so settings stored earlier
    // are lost.
    delete configurationInstance;
    configurationInstance = nullptr;
}

Configuration::~Configuration() = default;

const Value& Configuration::nullValue()
{
    static const Value null;
    return null;
}

void Configuration::init()
{
    _valueDict["axon.version"] = Value(axonVersion());
    _valueDict["axon.compiled_with_profiler"] = Value(false);
    _valueDict["axon.compiled_with_gl_state_cache"] = Value(true);
    _valueDict["axon.build_type"] = Value("RELEASE");
    _valueDict["axon.simd"] = Value("SSE41");
}

const Value& Configuration::getValue(std::string_view key, const Value& defaultValue) const
{
    // The default stands in for an absent key only; a stored value of no kind is returned as it
    // is.
    auto it = _valueDict.find(key);
    if (it != _valueDict.end())
        return it->second;
    return defaultValue;
}

void Configuration::setValue(std::string_view key, const Value& value)
{
    // Looking up with the view means a std::string is built just for a key not stored yet.
    auto it = _valueDict.find(key);
    if (it != _valueDict.end())
        it.value() = value;
    else
        _valueDict.emplace(std::string(key), value);
}

void Configuration::gatherGPUInfo()
{
    using backend::FeatureType;
    backend::DriverBase* driver = backend::DriverBase::getInstance();

    setValue("vendor", Value(driver->getVendor()));
    setValue("renderer", Value(driver->getRenderer()));
    setValue("version", Value(driver->getVersion()));
    setValue("glsl", Value(driver->getShaderVersion()));

    setValue("max_texture_size", Value(driver->getMaxTextureSize()));
    setValue("max_vertex_attributes", Value(driver->getMaxAttributes()));
    setValue("max_texture_units", Value(driver->getMaxTextureUnits()));
    setValue("max_samples_allowed", Value(driver->getMaxSamplesAllowed()));

    // One driver answer goes to both the member and the map, which keeps the two in step after
    // each gathering.
    const auto gather = [&](const char* key, bool& flag, FeatureType feature)
    {
        flag = driver->checkForFeatureSupported(feature);
        setValue(key, Value(flag));
    };
    // The driver is not asked about this one; it is set to true outright.
    _supportsNPOT = true;
    setValue("supports_NPOT", Value(true));
    gather("supports_ETC1", _supportsETC1, FeatureType::ETC1);
    gather("supports_ETC2", _supportsETC2, FeatureType::ETC2);
    gather("supports_S3TC", _supportsS3TC, FeatureType::S3TC);
    gather("supports_ATITC", _supportsATITC, FeatureType::AMD_COMPRESSED_ATC);
    gather("supports_ASTC", _supportsASTC, FeatureType::ASTC);
    gather("supports_PVRTC", _supportsPVRTC, FeatureType::PVRTC);
    gather("supports_BGRA8888", _supportsBGRA8888, FeatureType::IMG_FORMAT_BGRA8888);
    gather("supports_discard_framebuffer", _supportsDiscardFramebuffer, FeatureType::DISCARD_FRAMEBUFFER);
    gather("supports_OES_packed_depth_stencil", _supportsPackedDepthStencil,
           FeatureType::PACKED_DEPTH_STENCIL);
    // The key, the member and the feature have different names here but share one answer.
    gather("supports_vertex_array_object", _supportsShareableVAO, FeatureType::VAO);
    gather("supports_OES_map_buffer", _supportsMapBuffer, FeatureType::MAPBUFFER);
    gather("supports_OES_depth24", _supportsDepth24, FeatureType::DEPTH24);
}

int Configuration::getMaxTextureSize() const
{
    // This bypasses the stored "max_texture_size", so it does not depend on gatherGPUInfo having
    // run, and changing that setting has no effect on it.
    return backend::DriverBase::getInstance()->getMaxTextureSize();
}

std::string Configuration::getInfo() const
{
    // A temporary Value lends the map its text format; Director::setGLView logs the result after
    // stripping trailing newlines.
    return Value(_valueDict).getDescription();
}

} // namespace ax
