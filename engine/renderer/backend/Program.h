#pragma once

#include "engine/base/Object.h"
#include "engine/renderer/backend/ShaderModule.h"
#include "engine/renderer/backend/Types.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ax::backend
{

class VertexLayout;

// Built-in program types; the id of a built-in program is its type. Type 38 has no sources.
struct ProgramType
{
    enum : uint32_t
    {
        DRAW_NODE = 0,
        DRAW_NODE_POINT = 1,
        POSITION_COLOR = 2,
        POSITION_UCOLOR = 3,
        POSITION_TEXTURE = 4,
        POSITION_TEXTURE_COLOR = 5,
        POSITION_TEXTURE_COLOR_ALPHA_TEST = 6,
        LABEL_NORMAL = 7,
        LABEL_OUTLINE = 8,
        LABEL_DISTANCE_NORMAL = 9,
        LABEL_DISTANCE_OUTLINE = 10,
        LABEL_DISTANCE_GLOW = 11,
        LAYER_RADIAL_GRADIENT = 12,
        ETC1 = 13,
        ETC1_GRAY = 14,
        GRAY_LUMA = 15,
        CAMERA_CLEAR = 16,
        TERRAIN_3D = 17,
        LINE_COLOR_3D = 18,
        SKYBOX_3D = 19,
        SKINPOSITION_TEXTURE_3D = 20,
        SKINPOSITION_NORMAL_TEXTURE_3D = 21,
        POSITION_NORMAL_TEXTURE_3D = 22,
        POSITION_NORMAL_3D = 23,
        POSITION_TEXTURE_3D = 24,
        POSITION_TEXTURE_3D_INSTANCE = 25,
        POSITION_3D = 26,
        POSITION_BUMPEDNORMAL_TEXTURE_3D = 27,
        SKINPOSITION_BUMPEDNORMAL_TEXTURE_3D = 28,
        PARTICLE_TEXTURE_3D = 29,
        PARTICLE_COLOR_3D = 30,
        QUAD_COLOR_2D = 31,
        QUAD_TEXTURE_2D = 32,
        HSV = 33,
        HSV_ETC1 = 34,
        VIDEO_TEXTURE_YUY2 = 35,
        VIDEO_TEXTURE_NV12 = 36,
        VIDEO_TEXTURE_I420 = 37,
        ICE = 39,
        GRAY = 40,
        BRIGHT = 41,
        BUILTIN_COUNT = 42,
        CUSTOM_PROGRAM = 4096,
    };
};

// Which of the ten fixed layout routines fills a program's vertex layout; 10 and above
// set nothing up.
enum class VertexLayoutType : uint32_t
{
    NONE = 0,
    POS2 = 1,
    POS2_TEX = 2,
    POS3_COLOR_TEX = 3,
    POS2_COLOR_TEX = 4,
    POS3_COLOR = 5,
    POS3_BY_NAME = 6,
    POS3_TEX_COLORF = 7,
    POS3_COLORF = 8,
    POS3_TEX_NORMAL = 9,
    COUNT = 10,
};

// Attributes the engine addresses by index; the program resolves them by name when it links.
enum class Attribute : uint32_t
{
    POSITION = 0, // "a_position"
    COLOR = 1,    // "a_color"
    TEXCOORD = 2, // "a_texCoord"
    NORMAL = 6,   // "a_normal"
    INSTANCE = 7, // "a_instance"
    COUNT = 8,
};

// Uniforms the engine addresses by index.
enum class Uniform : uint32_t
{
    MVP_MATRIX = 0,   // "u_MVPMatrix"
    TEXTURE = 1,      // "u_tex0"
    TEXTURE1 = 2,     // "u_tex1"
    TEXT_COLOR = 5,   // "u_textColor"
    EFFECT_TYPE = 6,  // "u_effectType"
    EFFECT_COLOR = 7, // "u_effectColor"
    COUNT = 8,
};

// A linked shader program with the vertex layout its draws use.
//
// - The driver's newProgram builds one (type CUSTOM_PROGRAM, id 0, empty layout); the
//   ProgramManager sets its type and id right after and keeps it in its cache.
// - Program states retain the program they draw with; the cache holds one reference.
// - Main thread only.
class Program : public Object
{
public:
    ~Program() override;

    virtual UniformLocation getUniformLocation(Uniform name) const = 0;
    virtual UniformLocation getUniformLocation(std::string_view uniform) const = 0;
    virtual int32_t getAttributeLocation(Attribute name) const = 0;
    virtual int32_t getAttributeLocation(std::string_view name) const = 0;
    virtual int32_t getMaxVertexLocation() const = 0;
    virtual int32_t getMaxFragmentLocation() const = 0;
    virtual const AttributeBindInfoMap& getActiveAttributes() const = 0;
    virtual std::size_t getUniformBufferSize(ShaderStage stage) const = 0;
    virtual const UniformInfoMap& getActiveUniformInfos(ShaderStage stage) const = 0;

    const std::string& getVertexShader() const { return _vertexShader; }
    const std::string& getFragmentShader() const { return _fragmentShader; }
    uint32_t getProgramType() const { return _programType; }
    uint64_t getProgramId() const { return _programId; }
    VertexLayout* getVertexLayout() const { return _vertexLayout; }

    // Runs the layout routine of `layoutType` on this program's own layout; a type of 10
    // or more does nothing.
    void setupVertexLayout(VertexLayoutType layoutType);

    // The built-in program of `type` through the ProgramManager singleton; null (with a log
    // line) for type 38, a type of 42 or more, or a driver that fails to build it.
    static Program* getBuiltinProgram(uint32_t type);

protected:
    Program(std::string_view vertexShader, std::string_view fragmentShader);

private:
    friend class ProgramManager;
    void setProgramIds(uint32_t type, uint64_t id);

    std::string _vertexShader;
    std::string _fragmentShader;
    VertexLayout* _vertexLayout = nullptr;
    uint32_t _programType = ProgramType::CUSTOM_PROGRAM;
    uint64_t _programId = 0;
};

} // namespace ax::backend
