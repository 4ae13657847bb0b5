#include "engine/base/Configuration.h"

#include "engine/base/Application.h"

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
    auto it = _valueDict.find(key);
    if (it != _valueDict.end())
        return it->second;
    return defaultValue;
}

void Configuration::setValue(std::string_view key, const Value& value)
{
    auto it = _valueDict.find(key);
    if (it != _valueDict.end())
        it.value() = value;
    else
        _valueDict.emplace(std::string(key), value);
}

std::string Configuration::getInfo() const
{
    return Value(_valueDict).getDescription();
}

} // namespace ax
