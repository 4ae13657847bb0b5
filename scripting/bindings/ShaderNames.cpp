// The renderer's built-in shader stages as string fields of the module ax. Names the
// renderer compiles under another name hold the stage of the built-in program that plays
// that role (noted beside each).
#include "engine/renderer/shaders/BuiltinShaders.h"
#include "scripting/bindings/AxBaseManual.h"
#include "scripting/lua/axlua.h"

#include <string_view>

namespace
{

struct ShaderName
{
    const char* name;
    const std::string_view* source;
};

namespace sh = ax::shaders;

const ShaderName kShaderNames[] = {
    {"positionColor_vert", &sh::positionColor_vert},
    {"positionColor_frag", &sh::positionColor_frag},
    {"positionTexture_vert", &sh::positionTexture_vert},
    {"positionTexture_frag", &sh::positionTexture_frag},
    {"positionTextureColor_vert", &sh::positionTextureColor_vert},
    {"positionTextureColor_frag", &sh::positionTextureColor_frag},
    {"positionTextureColorAlphaTest_frag", &sh::positionTextureColorAlphaTest_frag},
    {"label_normal_frag", &sh::label_normal_frag},
    {"label_distanceNormal_frag", &sh::label_distanceNormal_frag},
    {"label_outline_frag", &sh::label_outline_frag},
    {"label_distanceGlow_frag", &sh::label_distanceGlow_frag},
    // The 3D line program: its fragment stage is the plain colour one.
    {"lineColor_frag", &sh::positionColor_frag},
    {"lineColor_vert", &sh::lineColor3D_vert},
    // The draw node's program draws the coloured, length-textured primitives.
    {"positionColorLengthTexture_vert", &sh::drawNode_vert},
    {"positionColorLengthTexture_frag", &sh::drawNode_frag},
    // Points of the draw node set their own size.
    {"positionColorTextureAsPointsize_vert", &sh::drawNodePoint_vert},
    {"position_vert", &sh::position_vert},
    {"layer_radialGradient_frag", &sh::layer_radialGradient_frag},
    // The grey program.
    {"grayScale_frag", &sh::grayLuma_frag},
    {"positionUColor_vert", &sh::positionUColor_vert},
    // Colour and alpha from two samplers: the ETC1 programs.
    {"dualSampler_frag", &sh::etc1_frag},
    {"dualSampler_gray_frag", &sh::etc1Gray_frag},
    {"cameraClear_vert", &sh::cameraClear_vert},
    // The camera-clear program's fragment stage.
    {"cameraClear_frag", &sh::positionColor_frag},
    // A uniform colour: the 2D colour quad's fragment stage.
    {"color_frag", &sh::colorUColor_frag},
    {"colorNormal_frag", &sh::colorNormal_frag},
    {"colorNormalTexture_frag", &sh::colorNormalTexture_frag},
    // A texture tinted by a uniform colour: the 3D textured mesh's fragment stage.
    {"colorTexture_frag", &sh::textureUColor_frag},
    // The 3D particle programs' fragment stages.
    {"particleTexture_frag", &sh::positionTextureColorUColor_frag},
    {"particleColor_frag", &sh::colorUColor_frag},
    {"particle_vert", &sh::particle_vert},
    {"positionNormalTexture_vert", &sh::positionNormalTexture_vert},
    {"skinPositionNormalTexture_vert", &sh::skinPositionNormalTexture_vert},
    {"positionTexture3D_vert", &sh::positionTexture3D_vert},
    {"skinPositionTexture_vert", &sh::skinPositionTexture_vert},
    {"skybox_frag", &sh::skybox_frag},
    {"skybox_vert", &sh::skybox_vert},
    {"terrain_frag", &sh::terrain_frag},
    {"terrain_vert", &sh::terrain_vert},
};

static_assert(sizeof(kShaderNames) / sizeof(kShaderNames[0]) == 39);

} // namespace

int register_ax_shader_names(lua_State* L)
{
    if (L == nullptr)
        return 0;
    axlua_open(L);
    axlua_module(L, nullptr, 0);
    axlua_beginmodule(L, nullptr);
    axlua_module(L, "ax", 0);
    axlua_beginmodule(L, "ax");
    for (const ShaderName& entry : kShaderNames)
    {
        lua_pushstring(L, entry.name);
        lua_pushlstring(L, entry.source->data(), entry.source->size());
        lua_rawset(L, -3);
    }
    axlua_endmodule(L);
    axlua_endmodule(L);
    return 0;
}
