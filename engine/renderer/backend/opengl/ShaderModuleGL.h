#pragma once

#include "engine/renderer/backend/ShaderModule.h"

#include <cstdint>
#include <string_view>

namespace ax::backend
{

// One OpenGL shader, compiled in the constructor. A failed compile logs the driver's
// message and the source and leaves the shader name 0.
class ShaderModuleGL : public ShaderModule
{
public:
    ShaderModuleGL(ShaderStage stage, std::string_view source);
    ~ShaderModuleGL() override;

    uint32_t getShader() const { return _shader; }

private:
    void compileShader(ShaderStage stage, std::string_view source);

    uint32_t _shader = 0;
};

} // namespace ax::backend
