/*
 * Names the shader texts that the renderer compiles, so that code can refer to a stage without
 * holding its source. A program is linked from one _vert and one _frag text, and each input the
 * fragment stage uses must match a vertex output in name and type, or the link fails. Names do not
 * settle the pairing: position_vert, for one, has no position_frag here.
 */
#pragma once

#include <string_view>

// GLSL ES 3.00 sources of the built-in programs, compiled into the client. Vertex-stage
// uniforms live in the std140 block "vs_ub", fragment-stage ones in "fs_ub"; samplers are
// plain uniforms; the output is "FragColor".
namespace ax::shaders
{

// A const at namespace scope has internal linkage unless it was first declared extern, so the
// defining source must see these declarations or repeat the keyword. A string_view promises no
// terminating zero: pass size() along with data() to glShaderSource.
extern const std::string_view positionTextureColor_vert;
extern const std::string_view positionTextureColor_frag;
extern const std::string_view drawNode_vert;
extern const std::string_view drawNodePoint_vert;
extern const std::string_view drawNode_frag;
extern const std::string_view positionColor_vert;
extern const std::string_view positionColor_frag;
extern const std::string_view positionUColor_vert;
extern const std::string_view positionTexture_vert;
extern const std::string_view positionTexture_frag;
extern const std::string_view position_vert;
extern const std::string_view cameraClear_vert;
extern const std::string_view terrain_vert;
extern const std::string_view lineColor3D_vert;
extern const std::string_view skybox_vert;
extern const std::string_view positionTexture3D_vert;
extern const std::string_view positionTexture3DInstance_vert;
extern const std::string_view particle_vert;
extern const std::string_view quadTexture_vert;
extern const std::string_view skinPositionTexture_vert;
extern const std::string_view positionNormalTexture_vert;
extern const std::string_view skinPositionNormalTexture_vert;
extern const std::string_view positionBumpedNormalTexture_vert;
extern const std::string_view skinPositionBumpedNormalTexture_vert;
extern const std::string_view fx_vert;

// Code that fills "fs_ub" must follow std140 offsets, not those of a packed C++ struct: after a
// vec3 at offset 0 a float lands at 12, but a second vec3 lands at 16.
extern const std::string_view positionTextureColorAlphaTest_frag;
extern const std::string_view label_normal_frag;
extern const std::string_view label_outline_frag;
extern const std::string_view label_distanceNormal_frag;
extern const std::string_view label_distanceOutline_frag;
extern const std::string_view label_distanceGlow_frag;
extern const std::string_view layer_radialGradient_frag;
extern const std::string_view etc1_frag;
extern const std::string_view etc1Gray_frag;
extern const std::string_view grayLuma_frag;
extern const std::string_view terrain_frag;
extern const std::string_view skybox_frag;
extern const std::string_view positionUColor_frag;
extern const std::string_view textureUColor_frag;
extern const std::string_view positionTextureColorUColor_frag;
extern const std::string_view colorUColor_frag;
extern const std::string_view colorNormal_frag;
extern const std::string_view colorNormalTexture_frag;
extern const std::string_view bumpedNormalTexture_frag;
extern const std::string_view hsv_frag;
extern const std::string_view hsvEtc1_frag;
extern const std::string_view videoTextureYUY2_frag;
extern const std::string_view videoTextureNV12_frag;
extern const std::string_view videoTextureI420_frag;
extern const std::string_view ice_frag;
extern const std::string_view fxGray_frag;
extern const std::string_view bright_frag;

} // namespace ax::shaders
