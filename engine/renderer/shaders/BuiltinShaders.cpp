/*
 * Holds the GLSL ES 3.00 sources of the built-in shaders as views over string literals, so the
 * text lives for the whole run and is followed by a terminating zero. A program joins one vertex
 * and one fragment stage, which link only when the varyings the fragment stage reads match the
 * vertex outputs by name and type. Plain uniforms sit in std140 blocks, vs_ub for vertex and fs_ub
 * for fragment stages, so reordering members moves their byte offsets. Skinning, tangent-space,
 * lighting, hue and video code is shared through macros that paste text between literals and are
 * undefined after their last use.
 */
#include "engine/renderer/shaders/BuiltinShaders.h"

// Attribute locations: a_position 0, a_normal 1, a_texCoord 2 (1 in the effect stage),
// a_instance 3-6, a_tangent 8, a_binormal 9, a_color 10, a_blendIndex 11, a_blendWeight 12.
namespace ax::shaders
{

// ---- vertex stages ----

const std::string_view positionTextureColor_vert = R"(#version 300 es
layout(location = 0) in vec4 a_position;
layout(location = 10) in vec4 a_color;
layout(location = 2) in vec2 a_texCoord;
out vec4 v_color;
out vec2 v_texCoord;
layout(std140) uniform vs_ub {
    mat4 u_MVPMatrix;
};
void main()
{
    gl_Position = u_MVPMatrix * a_position;
    v_color = a_color;
    v_texCoord = a_texCoord;
}
)";

// Premultiplies the colour by its own alpha and by u_alpha before interpolation. For example,
// colour (1, 0.5, 0, 0.5) with u_alpha 0.5 gives (0.25, 0.125, 0, 0.25). In std140 the float takes
// offset 0 and the matrix starts at 16, not 4. The texture coordinate goes through unchanged
// because drawNode_frag measures its length.
const std::string_view drawNode_vert = R"(#version 300 es
layout(location = 0) in vec4 a_position;
layout(location = 10) in vec4 a_color;
layout(location = 2) in vec2 a_texCoord;
out vec4 v_color;
out vec2 v_texCoord;
layout(std140) uniform vs_ub {
    float u_alpha;
    mat4 u_MVPMatrix;
};
void main()
{
    v_color = vec4(a_color.rgb * a_color.a * u_alpha, a_color.a * u_alpha);
    v_texCoord = a_texCoord;
    gl_Position = u_MVPMatrix * a_position;
}
)";

// Has the same block and premultiplied colour as drawNode_vert, but a_texCoord.x carries the point
// size in pixels. No v_texCoord is written, so a fragment stage that reads it cannot link with
// this one; positionColor_frag fits, since it needs v_color alone.
const std::string_view drawNodePoint_vert = R"(#version 300 es
layout(location = 0) in vec4 a_position;
layout(location = 10) in vec4 a_color;
layout(location = 2) in vec2 a_texCoord;
out vec4 v_color;
layout(std140) uniform vs_ub {
    float u_alpha;
    mat4 u_MVPMatrix;
};
void main()
{
    v_color = vec4(a_color.rgb * a_color.a * u_alpha, a_color.a * u_alpha);
    gl_PointSize = a_texCoord.x;
    gl_Position = u_MVPMatrix * a_position;
}
)";

// Passes the vertex colour on as it is, without premultiplying, so the blend mode has to suit the
// colours stored in the vertices.
const std::string_view positionColor_vert = R"(#version 300 es
layout(location = 0) in vec4 a_position;
layout(location = 10) in vec4 a_color;
out vec4 v_color;
layout(std140) uniform vs_ub {
    mat4 u_MVPMatrix;
};
void main()
{
    gl_Position = u_MVPMatrix * a_position;
    v_color = a_color;
}
)";

// Takes one colour for the whole draw from the block and hands it on as v_color, so the vertex
// data needs positions only and a fragment stage written for vertex colours still fits. The colour
// is at offset 0 and the matrix at 16.
const std::string_view positionUColor_vert = R"(#version 300 es
layout(location = 0) in vec4 a_position;
out vec4 v_color;
layout(std140) uniform vs_ub {
    vec4 u_color;
    mat4 u_MVPMatrix;
};
void main()
{
    gl_Position = u_MVPMatrix * a_position;
    v_color = u_color;
}
)";

// Writes no v_color, so it pairs with fragment stages that read only the texture coordinate, such
// as positionTexture_frag or textureUColor_frag.
const std::string_view positionTexture_vert = R"(#version 300 es
layout(location = 0) in vec4 a_position;
layout(location = 2) in vec2 a_texCoord;
out vec2 v_texCoord;
layout(std140) uniform vs_ub {
    mat4 u_MVPMatrix;
};
void main()
{
    gl_Position = u_MVPMatrix * a_position;
    v_texCoord = a_texCoord;
}
)";

// Hands on the position as it was before the matrix. layer_radialGradient_frag measures distances
// with it, so its centre and radius must be in the same units as the vertex positions, whatever
// scale the matrix applies.
const std::string_view position_vert = R"(#version 300 es
layout(location = 0) in vec4 a_position;
out vec4 v_position;
layout(std140) uniform vs_ub {
    mat4 u_MVPMatrix;
};
void main()
{
    gl_Position = u_MVPMatrix * a_position;
    v_position = a_position;
}
)";

// Uses no matrix: x and y must already be clip coordinates, where -1 to 1 spans the viewport. As w
// is 1, depth becomes the normalised device z directly; with the default depth range, 1.0 lands on
// the far plane and 0.0 is stored as 0.5.
const std::string_view cameraClear_vert = R"(#version 300 es
layout(location = 0) in vec4 a_position;
layout(location = 10) in vec4 a_color;
layout(location = 2) in vec2 a_texCoord;
out vec4 v_color;
out vec2 v_texCoord;
layout(std140) uniform vs_ub {
    float depth;
};
void main()
{
    gl_Position = vec4(a_position.xy, depth, 1.0);
    v_texCoord = a_texCoord;
    v_color = a_color;
}
)";

// Leaves the normal untransformed, so terrain_frag has to be given its light direction in the
// space of the vertex normals and not in eye space.
const std::string_view terrain_vert = R"(#version 300 es
layout(location = 0) in vec4 a_position;
layout(location = 2) in vec2 a_texCoord;
layout(location = 1) in vec3 a_normal;
out vec2 v_texCoord;
out vec3 v_normal;
layout(std140) uniform vs_ub {
    mat4 u_MVPMatrix;
};
void main()
{
    gl_Position = u_MVPMatrix * a_position;
    v_texCoord = a_texCoord;
    v_normal = a_normal;
}
)";

// Reads three-component positions and sets w to 1.0 itself, so that the translation in the matrix
// takes effect.
const std::string_view lineColor3D_vert = R"(#version 300 es
layout(location = 0) in vec3 a_position;
layout(location = 10) in vec4 a_color;
out vec4 v_color;
layout(std140) uniform vs_ub {
    mat4 u_MVPMatrix;
};
void main()
{
    gl_Position = u_MVPMatrix * vec4(a_position, 1.0);
    v_color = a_color;
}
)";

// Takes x and y as clip coordinates and turns the same corner by u_cameraRot to get the cube map
// direction. With z and w both 1 the depth is exactly 1.0, the far plane, so against a depth
// buffer cleared to 1.0 the test has to accept equal values. Since w is 1 in the product, a
// translation in the matrix would bend the directions; it should hold rotation and scale only.
const std::string_view skybox_vert = R"(#version 300 es
layout(location = 0) in vec3 a_position;
out vec3 v_reflect;
layout(std140) uniform vs_ub {
    mat4 u_cameraRot;
};
void main()
{
    vec4 reflect = u_cameraRot * vec4(a_position, 1.0);
    v_reflect = reflect.xyz;
    gl_Position = vec4(a_position.xy, 1.0, 1.0);
}
)";

// Differs from positionTexture_vert in turning V over, so 0.25 becomes 0.75. Choosing the wrong
// one of the two shows the image upside down.
const std::string_view positionTexture3D_vert = R"(#version 300 es
layout(location = 0) in vec4 a_position;
layout(location = 2) in vec2 a_texCoord;
out vec2 v_texCoord;
layout(std140) uniform vs_ub {
    mat4 u_MVPMatrix;
};
void main()
{
    gl_Position = u_MVPMatrix * a_position;
    v_texCoord = vec2(a_texCoord.x, 1.0 - a_texCoord.y);
}
)";

// A mat4 attribute fills four locations in a row, one column each, so the vertex layout must
// supply 3, 4, 5 and 6. The instance matrix acts first and u_MVPMatrix second; swapping them would
// apply the instance placement after projection.
const std::string_view positionTexture3DInstance_vert = R"(#version 300 es
layout(location = 0) in vec4 a_position;
layout(location = 2) in vec2 a_texCoord;
layout(location = 3) in mat4 a_instance;
out vec2 v_texCoord;
layout(std140) uniform vs_ub {
    mat4 u_MVPMatrix;
};
void main()
{
    gl_Position = u_MVPMatrix * a_instance * a_position;
    v_texCoord = vec2(a_texCoord.x, 1.0 - a_texCoord.y);
}
)";

// Applies u_PMatrix alone, so particle positions must already be in the space that this matrix
// projects from. A model or view transform has to be worked into the vertices beforehand. V is
// turned over as in the 3D stages.
const std::string_view particle_vert = R"(#version 300 es
layout(location = 0) in vec4 a_position;
layout(location = 10) in vec4 a_color;
layout(location = 2) in vec2 a_texCoord;
out vec4 v_color;
out vec2 v_texCoord;
layout(std140) uniform vs_ub {
    mat4 u_PMatrix;
};
void main()
{
    gl_Position = u_PMatrix * a_position;
    v_color = a_color;
    v_texCoord = vec2(a_texCoord.x, 1.0 - a_texCoord.y);
}
)";

// Works like positionTextureColor_vert except that V is turned over, so the two are not
// interchangeable for the same vertex data.
const std::string_view quadTexture_vert = R"(#version 300 es
layout(location = 0) in vec4 a_position;
layout(location = 10) in vec4 a_color;
layout(location = 2) in vec2 a_texCoord;
out vec4 v_color;
out vec2 v_texCoord;
layout(std140) uniform vs_ub {
    mat4 u_MVPMatrix;
};
void main()
{
    gl_Position = u_MVPMatrix * a_position;
    v_color = a_color;
    v_texCoord = vec2(a_texCoord.x, 1.0 - a_texCoord.y);
}
)";

// Skinning: three palette rows per bone; the first weight always counts, each further one
// only while it and every earlier one is above 0.
#define AX_SKIN_PALETTE_SUM                                                                                  \
    "    float blendWeight = a_blendWeight[0];\n"                                                            \
    "    int matrixIndex = int(a_blendIndex[0]) * 3;\n"                                                      \
    "    vec4 row1 = u_matrixPalette[matrixIndex] * blendWeight;\n"                                          \
    "    vec4 row2 = u_matrixPalette[matrixIndex + 1] * blendWeight;\n"                                      \
    "    vec4 row3 = u_matrixPalette[matrixIndex + 2] * blendWeight;\n"                                      \
    "    blendWeight = a_blendWeight[1];\n"                                                                  \
    "    if (blendWeight > 0.0) {\n"                                                                         \
    "        matrixIndex = int(a_blendIndex[1]) * 3;\n"                                                      \
    "        row1 += u_matrixPalette[matrixIndex] * blendWeight;\n"                                          \
    "        row2 += u_matrixPalette[matrixIndex + 1] * blendWeight;\n"                                      \
    "        row3 += u_matrixPalette[matrixIndex + 2] * blendWeight;\n"                                      \
    "        blendWeight = a_blendWeight[2];\n"                                                              \
    "        if (blendWeight > 0.0) {\n"                                                                     \
    "            matrixIndex = int(a_blendIndex[2]) * 3;\n"                                                  \
    "            row1 += u_matrixPalette[matrixIndex] * blendWeight;\n"                                      \
    "            row2 += u_matrixPalette[matrixIndex + 1] * blendWeight;\n"                                  \
    "            row3 += u_matrixPalette[matrixIndex + 2] * blendWeight;\n"                                  \
    "            blendWeight = a_blendWeight[3];\n"                                                          \
    "            if (blendWeight > 0.0) {\n"                                                                 \
    "                matrixIndex = int(a_blendIndex[3]) * 3;\n"                                              \
    "                row1 += u_matrixPalette[matrixIndex] * blendWeight;\n"                                  \
    "                row2 += u_matrixPalette[matrixIndex + 1] * blendWeight;\n"                              \
    "                row3 += u_matrixPalette[matrixIndex + 2] * blendWeight;\n"                              \
    "            }\n"                                                                                        \
    "        }\n"                                                                                            \
    "    }\n"

// The palette's 180 rows hold 60 bones of three rows, so blend indices must stay within 0 to 59;
// index 59 reads rows 177 to 179. Each row is a line of a 3x4 matrix, and with w = 1 the dot
// product adds the translation kept in its fourth component. Weights are not normalised, so they
// should sum to 1 or the mesh shrinks or grows. They must also be packed to the front: (0.5, 0,
// 0.5, 0) ignores the third bone. The matrix follows the palette at byte 2880.
const std::string_view skinPositionTexture_vert =
    "#version 300 es\n"
    "layout(location = 0) in vec3 a_position;\n"
    "layout(location = 2) in vec2 a_texCoord;\n"
    "layout(location = 11) in vec4 a_blendIndex;\n"
    "layout(location = 12) in vec4 a_blendWeight;\n"
    "out vec2 v_texCoord;\n"
    "layout(std140) uniform vs_ub {\n"
    "    vec4 u_matrixPalette[180];\n"
    "    mat4 u_MVPMatrix;\n"
    "};\n"
    "vec4 skinnedPosition()\n"
    "{\n" AX_SKIN_PALETTE_SUM "    vec4 position = vec4(a_position, 1.0);\n"
    "    return vec4(dot(position, row1), dot(position, row2), "
    "dot(position, row3), 1.0);\n"
    "}\n"
    "void main()\n"
    "{\n"
    "    gl_Position = u_MVPMatrix * skinnedPosition();\n"
    "    v_texCoord = vec2(a_texCoord.x, 1.0 - a_texCoord.y);\n"
    "}\n";

// Works in the space u_MVMatrix leads to, so both light positions must be given in that space. The
// vectors to the lights keep their full length, because the fragment stage derives the fall-off
// from it; normalising here would lose the distance. In std140 the mat3 is stored as three columns
// of 16 bytes, so nine tightly packed floats do not fit it.
const std::string_view positionNormalTexture_vert = R"(#version 300 es
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_texCoord;
out vec2 v_texCoord;
out vec3 v_normal;
out vec3 v_vertexToPointLightDirection;
out vec3 v_vertexToSpotLightDirection;
layout(std140) uniform vs_ub {
    vec4 u_PointLightSourcePosition[1];
    vec4 u_SpotLightSourcePosition[1];
    mat4 u_MVMatrix;
    mat4 u_PMatrix;
    mat3 u_NormalMatrix;
};
void main()
{
    vec4 ePosition = u_MVMatrix * a_position;
    v_vertexToPointLightDirection = u_PointLightSourcePosition[0].xyz - ePosition.xyz;
    v_vertexToSpotLightDirection = u_SpotLightSourcePosition[0].xyz - ePosition.xyz;
    v_normal = u_NormalMatrix * a_normal;
    v_texCoord = vec2(a_texCoord.x, 1.0 - a_texCoord.y);
    gl_Position = u_PMatrix * ePosition;
}
)";

// Blends the bone rows first and then follows the path of positionNormalTexture_vert. The normal
// gets w = 0, so the translation in the rows drops out and only the turning part acts on it. The
// fragment stage normalises the result, so uniform bone scale does no harm. The outputs match the
// unskinned stage, so both can share a fragment stage. The palette comes first in the block and
// pushes the light positions to byte 2880.
const std::string_view skinPositionNormalTexture_vert =
    "#version 300 es\n"
    "layout(location = 0) in vec3 a_position;\n"
    "layout(location = 1) in vec3 a_normal;\n"
    "layout(location = 2) in vec2 a_texCoord;\n"
    "layout(location = 11) in vec4 a_blendIndex;\n"
    "layout(location = 12) in vec4 a_blendWeight;\n"
    "out vec2 v_texCoord;\n"
    "out vec3 v_normal;\n"
    "out vec3 v_vertexToPointLightDirection;\n"
    "out vec3 v_vertexToSpotLightDirection;\n"
    "layout(std140) uniform vs_ub {\n"
    "    vec4 u_matrixPalette[180];\n"
    "    vec4 u_PointLightSourcePosition[1];\n"
    "    vec4 u_SpotLightSourcePosition[1];\n"
    "    mat4 u_MVMatrix;\n"
    "    mat4 u_PMatrix;\n"
    "    mat3 u_NormalMatrix;\n"
    "};\n"
    "void main()\n"
    "{\n" AX_SKIN_PALETTE_SUM "    vec4 position = vec4(a_position, 1.0);\n"
    "    vec4 skinned = vec4(dot(position, row1), dot(position, row2), dot(position, row3), 1.0);\n"
    "    vec4 normal = vec4(a_normal, 0.0);\n"
    "    vec3 skinnedNormal = vec3(dot(normal, row1), dot(normal, row2), dot(normal, row3));\n"
    "    vec4 ePosition = u_MVMatrix * skinned;\n"
    "    v_vertexToPointLightDirection = u_PointLightSourcePosition[0].xyz - ePosition.xyz;\n"
    "    v_vertexToSpotLightDirection = u_SpotLightSourcePosition[0].xyz - ePosition.xyz;\n"
    "    v_normal = u_NormalMatrix * skinnedNormal;\n"
    "    v_texCoord = vec2(a_texCoord.x, 1.0 - a_texCoord.y);\n"
    "    gl_Position = u_PMatrix * ePosition;\n"
    "}\n";

// Tangent space: light vectors are projected on (tangent, binormal, normal) in eye space.
#define AX_BUMP_OUTPUTS                                                                                      \
    "out vec2 v_texCoord;\n"                                                                                 \
    "out vec3 v_dirLightDirection;\n"                                                                        \
    "out vec3 v_vertexToPointLightDirection;\n"                                                              \
    "out vec3 v_vertexToSpotLightDirection;\n"                                                               \
    "out vec3 v_spotLightDirection;\n"
// Members only, to be pasted inside a block that the user opens and closes. Alone they put
// u_MVMatrix at byte 64; after the 2880-byte palette of the skinned stage it is at 2944. Offsets
// therefore have to be taken for each program.
#define AX_BUMP_UNIFORMS                                                                                     \
    "    vec4 u_DirLightSourceDirection[1];\n"                                                               \
    "    vec4 u_PointLightSourcePosition[1];\n"                                                              \
    "    vec4 u_SpotLightSourcePosition[1];\n"                                                               \
    "    vec4 u_SpotLightSourceDirection[1];\n"                                                              \
    "    mat4 u_MVMatrix;\n"                                                                                 \
    "    mat4 u_PMatrix;\n"                                                                                  \
    "    mat3 u_NormalMatrix;\n"
// Expects ePosition, tangent, binormal and normal as locals of main, and writes all the bump
// outputs as well as gl_Position. The matrix has the three axes as columns, so its transpose gives
// the dot product with each axis. That equals the inverse only while the axes are unit length and
// at right angles, hence the normalising. With such axes the light vectors keep their length, on
// which the distance fall-off depends.
#define AX_BUMP_PROJECT                                                                                      \
    "    vec3 eTangent = normalize(u_NormalMatrix * tangent);\n"                                             \
    "    vec3 eBinormal = normalize(u_NormalMatrix * binormal);\n"                                           \
    "    vec3 eNormal = normalize(u_NormalMatrix * normal);\n"                                               \
    "    mat3 toTangent = transpose(mat3(eTangent, eBinormal, eNormal));\n"                                  \
    "    v_dirLightDirection = toTangent * u_DirLightSourceDirection[0].xyz;\n"                              \
    "    v_vertexToPointLightDirection = toTangent * (u_PointLightSourcePosition[0].xyz - ePosition.xyz);\n" \
    "    v_vertexToSpotLightDirection = toTangent * (u_SpotLightSourcePosition[0].xyz - ePosition.xyz);\n"   \
    "    v_spotLightDirection = toTangent * u_SpotLightSourceDirection[0].xyz;\n"                            \
    "    v_texCoord = vec2(a_texCoord.x, 1.0 - a_texCoord.y);\n"                                             \
    "    gl_Position = u_PMatrix * ePosition;\n"

// Copies the attributes into the local names that AX_BUMP_PROJECT expects, which lets the skinned
// stage share the same projection. The binormal is read from the vertex and not rebuilt by a cross
// product, so mirrored texture mapping depends on the data having the right sign.
const std::string_view positionBumpedNormalTexture_vert =
    "#version 300 es\n"
    "layout(location = 0) in vec4 a_position;\n"
    "layout(location = 1) in vec3 a_normal;\n"
    "layout(location = 2) in vec2 a_texCoord;\n"
    "layout(location = 8) in vec3 a_tangent;\n"
    "layout(location = 9) in vec3 a_binormal;\n" AX_BUMP_OUTPUTS
    "layout(std140) uniform vs_ub {\n" AX_BUMP_UNIFORMS "};\n"
    "void main()\n"
    "{\n"
    "    vec4 ePosition = u_MVMatrix * a_position;\n"
    "    vec3 tangent = a_tangent;\n"
    "    vec3 binormal = a_binormal;\n"
    "    vec3 normal = a_normal;\n" AX_BUMP_PROJECT "}\n";

// Skins the position with w = 1 and the normal, tangent and binormal with w = 0, so bone
// translation moves the point but not the axes. All three axes must go through the same blended
// rows, or the tangent frame would no longer follow the surface. Its outputs are those of
// positionBumpedNormalTexture_vert, so bumpedNormalTexture_frag serves both.
const std::string_view skinPositionBumpedNormalTexture_vert =
    "#version 300 es\n"
    "layout(location = 0) in vec3 a_position;\n"
    "layout(location = 1) in vec3 a_normal;\n"
    "layout(location = 2) in vec2 a_texCoord;\n"
    "layout(location = 8) in vec3 a_tangent;\n"
    "layout(location = 9) in vec3 a_binormal;\n"
    "layout(location = 11) in vec4 a_blendIndex;\n"
    "layout(location = 12) in vec4 a_blendWeight;\n" AX_BUMP_OUTPUTS "layout(std140) uniform vs_ub {\n"
    "    vec4 u_matrixPalette[180];\n" AX_BUMP_UNIFORMS "};\n"
    "void main()\n"
    "{\n" AX_SKIN_PALETTE_SUM "    vec4 position = vec4(a_position, 1.0);\n"
    "    vec4 skinned = vec4(dot(position, row1), dot(position, row2), dot(position, row3), 1.0);\n"
    "    vec3 normal = vec3(dot(vec4(a_normal, 0.0), row1), dot(vec4(a_normal, 0.0), row2), "
    "dot(vec4(a_normal, 0.0), row3));\n"
    "    vec3 tangent = vec3(dot(vec4(a_tangent, 0.0), row1), dot(vec4(a_tangent, 0.0), row2), "
    "dot(vec4(a_tangent, 0.0), row3));\n"
    "    vec3 binormal = vec3(dot(vec4(a_binormal, 0.0), row1), dot(vec4(a_binormal, 0.0), row2), "
    "dot(vec4(a_binormal, 0.0), row3));\n"
    "    vec4 ePosition = u_MVMatrix * skinned;\n" AX_BUMP_PROJECT "}\n";

#undef AX_BUMP_PROJECT
#undef AX_BUMP_UNIFORMS
#undef AX_BUMP_OUTPUTS
#undef AX_SKIN_PALETTE_SUM

// Location 1 carries a two-component texture coordinate here, while the model stages read their
// normal there. A vertex layout built for those stages therefore feeds this one wrong data. V is
// not turned over.
const std::string_view fx_vert = R"(#version 300 es
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec2 a_texCoord;
out vec2 v_texCoord;
layout(std140) uniform vs_ub {
    mat4 u_MVPMatrix;
};
void main()
{
    gl_Position = u_MVPMatrix * a_position;
    v_texCoord = a_texCoord;
}
)";

// ---- fragment stages ----

const std::string_view positionColor_frag = R"(#version 300 es
precision mediump float;
precision highp int;
in vec4 v_color;
layout(location = 0) out vec4 FragColor;
void main()
{
    FragColor = v_color;
}
)";

// Fragment shaders in GLSL ES have no default precision for float, so the precision line is
// required and not a mere hint. Vertex colour is ignored even when the vertex stage writes it.
const std::string_view positionTexture_frag = R"(#version 300 es
precision mediump float;
precision highp int;
in vec2 v_texCoord;
uniform sampler2D u_tex0;
layout(location = 0) out vec4 FragColor;
void main()
{
    FragColor = texture(u_tex0, v_texCoord);
}
)";

// Multiplies tint and texel in all four channels. With a premultiplied texture the tint must be
// premultiplied too: fading to half needs (0.5, 0.5, 0.5, 0.5), as changing alpha alone would
// leave the colour at full strength.
const std::string_view positionTextureColor_frag = R"(#version 300 es
precision mediump float;
precision highp int;
in vec4 v_color;
in vec2 v_texCoord;
uniform sampler2D u_tex0;
layout(location = 0) out vec4 FragColor;
void main()
{
    FragColor = v_color * texture(u_tex0, v_texCoord);
}
)";

// Cuts a disc out of the shape: step gives 1 while the length of the coordinate is at most 1, and
// 0 beyond. (0.3, 0.4) has length 0.5 and is kept; the corner (1, 1) has length 1.41 and becomes
// zero in all channels, which adds nothing under premultiplied blending. Vertices that carry (0,
// 0) throughout are filled completely. The edge is hard, without smoothing.
const std::string_view drawNode_frag = R"(#version 300 es
precision mediump float;
precision highp int;
in vec4 v_color;
in vec2 v_texCoord;
layout(location = 0) out vec4 FragColor;
void main()
{
    FragColor = v_color * step(0.0, 1.0 - length(v_texCoord));
}
)";

// Tests the alpha of the texel before the tint, so fading a sprite through v_color does not change
// its outline. The comparison includes equality: with 0.5, a texel of exactly 0.5 is dropped, and
// with 0 the fully transparent ones still are. Discarded fragments write neither depth nor
// stencil, which is what makes this usable for masks.
const std::string_view positionTextureColorAlphaTest_frag = R"(#version 300 es
precision mediump float;
precision highp int;
in vec4 v_color;
in vec2 v_texCoord;
uniform sampler2D u_tex0;
layout(std140) uniform fs_ub {
    float u_alpha_value;
};
layout(location = 0) out vec4 FragColor;
void main()
{
    vec4 texColor = texture(u_tex0, v_texCoord);
    if (texColor.a <= u_alpha_value)
        discard;
    FragColor = texColor * v_color;
}
)";

// The red channel is the glyph coverage and scales alpha only. With a text alpha of 0.8, a
// coverage of 0.5 and a white tint the result has alpha 0.4 and the unscaled text colour, so
// blending has to multiply by source alpha.
const std::string_view label_normal_frag = R"(#version 300 es
precision mediump float;
precision highp int;
in vec4 v_color;
in vec2 v_texCoord;
uniform sampler2D u_tex0;
layout(std140) uniform fs_ub {
    vec4 u_textColor;
};
layout(location = 0) out vec4 FragColor;
void main()
{
    FragColor = v_color * vec4(u_textColor.rgb, u_textColor.a * texture(u_tex0, v_texCoord).r);
}
)";

// Red holds the coverage of the outlined glyph and green that of the glyph body. Type 0 draws the
// body, type 1 the outline with the body cut out, and other values the whole outlined shape in the
// effect colour. With red 1, green 0.25 and opaque colours, the alphas are 0.25, 0.75 and 1. The
// type is an int at byte 32, so it must be uploaded as an integer and not as a float.
const std::string_view label_outline_frag = R"(#version 300 es
precision mediump float;
precision highp int;
in vec4 v_color;
in vec2 v_texCoord;
uniform sampler2D u_tex0;
layout(std140) uniform fs_ub {
    vec4 u_effectColor;
    vec4 u_textColor;
    int u_effectType;
};
layout(location = 0) out vec4 FragColor;
void main()
{
    vec4 texel = texture(u_tex0, v_texCoord);
    float fontAlpha = texel.g;
    float outlineAlpha = texel.r;
    if (u_effectType == 0)
        FragColor = v_color * vec4(u_textColor.rgb, u_textColor.a * fontAlpha);
    else if (u_effectType == 1)
        FragColor = v_color * vec4(u_effectColor.rgb, u_effectColor.a * outlineAlpha * (1.0 - fontAlpha));
    else
        FragColor = v_color * vec4(u_effectColor.rgb, u_effectColor.a * outlineAlpha);
}
)";

// The texture stores a distance with the glyph edge at 0.5. fwidth tells how much that value
// changes from one pixel to the next, so the soft edge stays about as wide on screen at different
// text sizes. With s = 0.1 the ramp runs from 0.4 to 0.6, and a distance of 0.55 gives about 0.84.
const std::string_view label_distanceNormal_frag = R"(#version 300 es
precision mediump float;
precision highp int;
in vec4 v_color;
in vec2 v_texCoord;
uniform sampler2D u_tex0;
layout(std140) uniform fs_ub {
    vec4 u_textColor;
};
layout(location = 0) out vec4 FragColor;
void main()
{
    float dist = texture(u_tex0, v_texCoord).r;
    float s = fwidth(dist);
    float alpha = smoothstep(0.5 - s, 0.5 + s, dist) * u_textColor.a;
    FragColor = v_color * vec4(u_textColor.rgb, alpha);
}
)";

// The alpha of u_effectColor sets the outline width, not its opacity. It moves the outer edge from
// 0.5 at alpha 0 to 0.35 at alpha 1, while the border between outline and text stays at 0.5. With
// alpha 1 and s = 0.02, a distance of 0.42 is fully covered and has the pure outline colour. The
// opacity of the result comes from v_color, and the alpha of u_textColor has no part in it.
const std::string_view label_distanceOutline_frag = R"(#version 300 es
precision mediump float;
precision highp int;
in vec4 v_color;
in vec2 v_texCoord;
uniform sampler2D u_tex0;
layout(std140) uniform fs_ub {
    vec4 u_effectColor;
    vec4 u_textColor;
};
layout(location = 0) out vec4 FragColor;
void main()
{
    float dist = texture(u_tex0, v_texCoord).r;
    float s = fwidth(dist);
    float pivot = abs(0.5 - 0.15 * u_effectColor.a);
    float alpha = smoothstep(pivot - s, pivot + s, dist);
    float border = smoothstep(0.5 - s, 0.5 + s, dist);
    FragColor = v_color * vec4(mix(u_effectColor.rgb, u_textColor.rgb, border), alpha);
}
)";

// Uses a fixed half width of 0.4 where the other distance stages use fwidth, so the fade runs from
// 0.1 to 0.9 of the distance and scales with the text. At 0.5 the colour is an even mix of effect
// and text colour, and with both opaque the alpha is 0.5 as well.
const std::string_view label_distanceGlow_frag = R"(#version 300 es
precision mediump float;
precision highp int;
in vec4 v_color;
in vec2 v_texCoord;
uniform sampler2D u_tex0;
layout(std140) uniform fs_ub {
    vec4 u_effectColor;
    vec4 u_textColor;
};
layout(location = 0) out vec4 FragColor;
void main()
{
    float dist = texture(u_tex0, v_texCoord).r;
    float s = 0.4;
    float alpha = smoothstep(0.5 - s, 0.5 + s, dist);
    float mu = smoothstep(0.5, 1.0, sqrt(dist));
    vec4 color = u_effectColor * (1.0 - alpha) + u_textColor * alpha;
    FragColor = v_color * vec4(color.rgb, max(alpha, mu) * color.a);
}
)";

// Distance is measured as a share of the radius, which must be above 0. Up to u_expand the start
// colour is flat, then it blends to the end colour at 1. With radius 100 and u_expand 0.2, a point
// 60 away has d = 0.6 and gets (0.6 - 0.2) / 0.8 = 0.5, an even mix. The order of the tests
// matters: with u_expand at 1 the first one takes the whole disc, so the division by zero is never
// reached. Outside the disc the result is fully transparent.
const std::string_view layer_radialGradient_frag = R"(#version 300 es
precision mediump float;
precision highp int;
in vec4 v_position;
layout(std140) uniform fs_ub {
    vec4 u_startColor;
    vec4 u_endColor;
    vec2 u_center;
    float u_radius;
    float u_expand;
};
layout(location = 0) out vec4 FragColor;
void main()
{
    float d = distance(v_position.xy, u_center) / u_radius;
    if (d <= u_expand)
        FragColor = u_startColor;
    else if (d <= 1.0)
        FragColor = mix(u_startColor, u_endColor, (d - u_expand) / (1.0 - u_expand));
    else
        FragColor = vec4(0.0);
}
)";

// ETC1 stores no alpha, so a second texture with the same layout supplies it in its red channel.
// Colour is multiplied by that alpha here, which makes the result premultiplied like other such
// textures; the tint must be premultiplied to match.
const std::string_view etc1_frag = R"(#version 300 es
precision mediump float;
precision highp int;
in vec4 v_color;
in vec2 v_texCoord;
uniform sampler2D u_tex0;
uniform sampler2D u_tex1;
layout(location = 0) out vec4 FragColor;
void main()
{
    vec4 c = vec4(texture(u_tex0, v_texCoord).rgb, texture(u_tex1, v_texCoord).r);
    c.rgb *= c.a;
    FragColor = v_color * c;
}
)";

// Converts after alpha and tint have been applied, so the grey is already scaled by alpha and can
// be blended as premultiplied. The weights sum to 1, so white stays white.
const std::string_view etc1Gray_frag = R"(#version 300 es
precision mediump float;
precision highp int;
in vec4 v_color;
in vec2 v_texCoord;
uniform sampler2D u_tex0;
uniform sampler2D u_tex1;
layout(location = 0) out vec4 FragColor;
void main()
{
    vec4 c = vec4(texture(u_tex0, v_texCoord).rgb, texture(u_tex1, v_texCoord).r);
    c.rgb *= c.a;
    c = v_color * c;
    float gray = dot(c.rgb, vec3(0.2126, 0.7152, 0.0722));
    FragColor = vec4(gray, gray, gray, c.a);
}
)";

// Counterpart of etc1Gray_frag for textures with their own alpha. The tint is applied before the
// conversion, so its hue is lost and only its brightness shows: white tinted pure green comes out
// as grey 0.7152. A premultiplied input stays premultiplied because the sum is linear.
const std::string_view grayLuma_frag = R"(#version 300 es
precision mediump float;
precision highp int;
in vec4 v_color;
in vec2 v_texCoord;
uniform sampler2D u_tex0;
layout(location = 0) out vec4 FragColor;
void main()
{
    vec4 c = v_color * texture(u_tex0, v_texCoord);
    float gray = dot(c.rgb, vec3(0.2126, 0.7152, 0.0722));
    FragColor = vec4(gray, gray, gray, c.a);
}
)";

// Without an alpha map only u_tex0 is drawn, at the plain coordinates. With one, red, green and
// blue weigh the first three detail layers and 1 - alpha the fourth, so a map without an alpha
// channel reads 1 there and hides that layer. Weights are not normalised and should sum to 1;
// (0.5, 0.5, 0, 1) mixes the first two evenly. Detail sizes above 1 need repeating textures.
// u_lightDir points from the light to the ground, hence the minus. In std140 u_detailSize starts
// at 16, after the two ints and their padding.
const std::string_view terrain_frag = R"(#version 300 es
precision mediump float;
precision highp int;
in vec2 v_texCoord;
in vec3 v_normal;
uniform sampler2D u_lightMap;
uniform sampler2D u_tex0;
uniform sampler2D u_alphaMap;
uniform sampler2D u_tex1;
uniform sampler2D u_tex2;
uniform sampler2D u_tex3;
layout(std140) uniform fs_ub {
    int u_has_alpha;
    int u_has_light_map;
    vec4 u_detailSize[1];
    vec3 u_lightDir;
};
layout(location = 0) out vec4 FragColor;
void main()
{
    vec4 lightColor = u_has_light_map > 0 ? texture(u_lightMap, v_texCoord) : vec4(1.0);
    float lightFactor = dot(-u_lightDir, v_normal);
    if (u_has_alpha <= 0)
    {
        FragColor = texture(u_tex0, v_texCoord) * lightColor * lightFactor;
    }
    else
    {
        vec4 blend = texture(u_alphaMap, v_texCoord);
        vec4 detail = u_detailSize[0];
        vec4 color = texture(u_tex0, v_texCoord * detail.x) * blend.r +
                     texture(u_tex1, v_texCoord * detail.y) * blend.g +
                     texture(u_tex2, v_texCoord * detail.z) * blend.b +
                     texture(u_tex3, v_texCoord * detail.w) * (1.0 - blend.a);
        FragColor = vec4(color.rgb * lightColor.rgb * lightFactor, 1.0);
    }
}
)";

// The direction needs no normalising, since a cube map lookup depends only on the ratios of the
// components. That also lets skybox_vert interpolate it straight from the corners.
const std::string_view skybox_frag = R"(#version 300 es
precision mediump float;
precision highp int;
in vec3 v_reflect;
uniform samplerCube u_Env;
layout(std140) uniform fs_ub {
    vec4 u_color;
};
layout(location = 0) out vec4 FragColor;
void main()
{
    FragColor = texture(u_Env, v_reflect) * u_color;
}
)";

// Reads no varying, so it links with vertex stages whatever their outputs are. That makes it fit
// for drawing a mesh in one flat colour.
const std::string_view positionUColor_frag = R"(#version 300 es
precision mediump float;
precision highp int;
layout(std140) uniform fs_ub {
    vec4 u_color;
};
layout(location = 0) out vec4 FragColor;
void main()
{
    FragColor = u_color;
}
)";

// Tints the whole draw from the block and ignores vertex colour, so it suits stages that write
// only v_texCoord, such as positionTexture3D_vert and skinPositionTexture_vert.
const std::string_view textureUColor_frag = R"(#version 300 es
precision mediump float;
precision highp int;
in vec2 v_texCoord;
uniform sampler2D u_tex0;
layout(std140) uniform fs_ub {
    vec4 u_color;
};
layout(location = 0) out vec4 FragColor;
void main()
{
    FragColor = texture(u_tex0, v_texCoord) * u_color;
}
)";

// Multiplies texel, vertex colour and the colour of the draw, so a fade can come from either
// colour; alphas of 0.5 in both leave 0.25. A vertex stage that writes both v_color and v_texCoord
// is needed, such as particle_vert.
const std::string_view positionTextureColorUColor_frag = R"(#version 300 es
precision mediump float;
precision highp int;
in vec4 v_color;
in vec2 v_texCoord;
uniform sampler2D u_tex0;
layout(std140) uniform fs_ub {
    vec4 u_color;
};
layout(location = 0) out vec4 FragColor;
void main()
{
    FragColor = texture(u_tex0, v_texCoord) * v_color * u_color;
}
)";

// The untextured form of positionTextureColorUColor_frag; it needs v_color from the vertex stage
// and samples nothing.
const std::string_view colorUColor_frag = R"(#version 300 es
precision mediump float;
precision highp int;
in vec4 v_color;
layout(std140) uniform fs_ub {
    vec4 u_color;
};
layout(location = 0) out vec4 FragColor;
void main()
{
    FragColor = v_color * u_color;
}
)";

// One light of each kind; scalar and three-component values sit in element 0 of a vec4 array.
// The bump stages get the two directions as tangent-space varyings instead.
#define AX_LIGHT_BLOCK(directionalDirection, spotDirection)                                                  \
    "layout(std140) uniform fs_ub {\n"                                                                       \
    "    vec4 u_DirLightSourceColor[1];\n" directionalDirection "    vec4 u_PointLightSourceColor[1];\n"     \
    "    vec4 u_PointLightSourceRangeInverse[1];\n"                                                          \
    "    vec4 u_SpotLightSourceColor[1];\n" spotDirection "    vec4 u_SpotLightSourceInnerAngleCos[1];\n"    \
    "    vec4 u_SpotLightSourceOuterAngleCos[1];\n"                                                          \
    "    vec4 u_SpotLightSourceRangeInverse[1];\n"                                                           \
    "    vec3 u_AmbientLightSourceColor;\n"                                                                  \
    "    vec4 u_color;\n"                                                                                    \
    "};\n"
// With both directions included the block is 176 bytes long, with the ambient colour at 144 and
// u_color at 160. The vec3 is padded to 16 bytes because the vec4 after it needs that alignment.
#define AX_LIGHT_UNIFORMS                                                                                    \
    AX_LIGHT_BLOCK("    vec4 u_DirLightSourceDirection[1];\n", "    vec4 u_SpotLightSourceDirection[1];\n")
// Empty arguments leave the two directions out, which shortens the block to 144 bytes and moves
// u_PointLightSourceColor from 32 to 16 and u_color from 160 to 128. Offsets from the other
// lighting stages cannot be reused here.
#define AX_BUMP_LIGHT_UNIFORMS AX_LIGHT_BLOCK("", "")
// Reads the light block, so it must be pasted after it. n must be unit length, and the vectors
// need only share one space. Fall-off is 1 minus the squared share of the range: with range 10 and
// distance 5 it is 0.75, and from 10 on it is 0. Cosines shrink as angles grow, so the outer
// cosine must be below the inner; with 0.8 and 0.9, a cosine of 0.85 gives half strength. The
// three lights are computed each time, so black switches one off. The sum may exceed 1, and w = 1
// leaves surface alpha alone.
#define AX_LIGHT_COMBINE                                                                                     \
    "vec3 diffuse(vec3 n, vec3 toLight, vec3 colour, float attenuation)\n"                                   \
    "{\n"                                                                                                    \
    "    return colour * max(dot(n, toLight), 0.0) * attenuation;\n"                                         \
    "}\n"                                                                                                    \
    "vec4 combinedLight(vec3 n, vec3 dirDirection, vec3 toPoint, vec3 toSpot, vec3 spotDirection)\n"         \
    "{\n"                                                                                                    \
    "    vec3 light = u_AmbientLightSourceColor;\n"                                                          \
    "    light += diffuse(n, -normalize(dirDirection), u_DirLightSourceColor[0].rgb, 1.0);\n"                \
    "    vec3 pointScaled = toPoint * u_PointLightSourceRangeInverse[0].x;\n"                                \
    "    float pointAttenuation = clamp(1.0 - dot(pointScaled, pointScaled), 0.0, 1.0);\n"                   \
    "    light += diffuse(n, normalize(toPoint), u_PointLightSourceColor[0].rgb, pointAttenuation);\n"       \
    "    vec3 spotScaled = toSpot * u_SpotLightSourceRangeInverse[0].x;\n"                                   \
    "    float spotAttenuation = clamp(1.0 - dot(spotScaled, spotScaled), 0.0, 1.0);\n"                      \
    "    float cone = smoothstep(u_SpotLightSourceOuterAngleCos[0].x, u_SpotLightSourceInnerAngleCos[0].x, " \
    "dot(normalize(spotDirection), -normalize(toSpot)));\n"                                                  \
    "    light += diffuse(n, normalize(toSpot), u_SpotLightSourceColor[0].rgb, "                             \
    "clamp(spotAttenuation * cone, 0.0, 1.0));\n"                                                            \
    "    return vec4(light, 1.0);\n"                                                                         \
    "}\n"

// Normalises v_normal again because interpolation between vertices shortens it. The light
// directions come from the block untransformed, so they must be in the same space as the varyings
// of positionNormalTexture_vert, the one u_MVMatrix leads to.
const std::string_view colorNormal_frag =
    "#version 300 es\n"
    "precision mediump float;\n"
    "precision highp int;\n"
    "in vec2 v_texCoord;\n"
    "in vec3 v_normal;\n"
    "in vec3 v_vertexToPointLightDirection;\n"
    "in vec3 v_vertexToSpotLightDirection;\n" AX_LIGHT_UNIFORMS
    "layout(location = 0) out vec4 FragColor;\n" AX_LIGHT_COMBINE "void main()\n"
    "{\n"
    "    vec4 combined = combinedLight(normalize(v_normal), "
    "u_DirLightSourceDirection[0].xyz, v_vertexToPointLightDirection, "
    "v_vertexToSpotLightDirection, u_SpotLightSourceDirection[0].xyz);\n"
    "    FragColor = u_color * combined;\n"
    "}\n";

// Same lighting as colorNormal_frag with the texel as a further factor. Alpha is the product of
// texel and u_color alphas and is not changed by light.
const std::string_view colorNormalTexture_frag =
    "#version 300 es\n"
    "precision mediump float;\n"
    "precision highp int;\n"
    "in vec2 v_texCoord;\n"
    "in vec3 v_normal;\n"
    "in vec3 v_vertexToPointLightDirection;\n"
    "in vec3 v_vertexToSpotLightDirection;\n"
    "uniform sampler2D u_tex0;\n" AX_LIGHT_UNIFORMS
    "layout(location = 0) out vec4 FragColor;\n" AX_LIGHT_COMBINE "void main()\n"
    "{\n"
    "    vec4 combined = combinedLight(normalize(v_normal), "
    "u_DirLightSourceDirection[0].xyz, v_vertexToPointLightDirection, "
    "v_vertexToSpotLightDirection, u_SpotLightSourceDirection[0].xyz);\n"
    "    FragColor = texture(u_tex0, v_texCoord) * u_color * combined;\n"
    "}\n";

// The normal map stores components from 0 to 1, and 2x - 1 brings them back to -1 to 1: (0.5, 0.5,
// 1) becomes (0, 0, 1), the unbent surface normal. This normal is in tangent space, so the two
// light directions arrive as varyings already projected there and not from the block; mixing the
// spaces would light the surface from the wrong side. Filtering shortens the sampled normal, hence
// the normalising.
const std::string_view bumpedNormalTexture_frag =
    "#version 300 es\n"
    "precision mediump float;\n"
    "precision highp int;\n"
    "in vec2 v_texCoord;\n"
    "in vec3 v_dirLightDirection;\n"
    "in vec3 v_vertexToPointLightDirection;\n"
    "in vec3 v_vertexToSpotLightDirection;\n"
    "in vec3 v_spotLightDirection;\n"
    "uniform sampler2D u_tex0;\n"
    "uniform sampler2D u_normalTex;\n" AX_BUMP_LIGHT_UNIFORMS
    "layout(location = 0) out vec4 FragColor;\n" AX_LIGHT_COMBINE "void main()\n"
    "{\n"
    "    vec3 n = normalize(2.0 * texture(u_normalTex, v_texCoord).rgb - 1.0);\n"
    "    vec4 combined = combinedLight(n, v_dirLightDirection, v_vertexToPointLightDirection, "
    "v_vertexToSpotLightDirection, v_spotLightDirection);\n"
    "    FragColor = texture(u_tex0, v_texCoord) * u_color * combined;\n"
    "}\n";

#undef AX_LIGHT_COMBINE
#undef AX_BUMP_LIGHT_UNIFORMS
#undef AX_LIGHT_UNIFORMS
#undef AX_LIGHT_BLOCK

// Hue rotation in YIQ-like space: hue in degrees, then saturation and value.
#define AX_HSV_TRANSFORM                                                                                     \
    "layout(std140) uniform fs_ub {\n"                                                                       \
    "    vec3 u_hsv;\n"                                                                                      \
    "};\n"                                                                                                   \
    "vec3 transformHsv(vec3 rgb)\n"                                                                          \
    "{\n"                                                                                                    \
    "    float h = u_hsv.x;\n"                                                                               \
    "    float s = u_hsv.y;\n"                                                                               \
    "    float v = u_hsv.z;\n"                                                                               \
    "    float vsu = v * s * cos(h * 3.14159265 / 180.0);\n"                                                 \
    "    float vsw = v * s * sin(h * 3.14159265 / 180.0);\n"                                                 \
    "    vec3 row0 = vec3(0.299 * v + 0.701 * vsu + 0.168 * vsw, 0.587 * v - 0.587 * vsu + 0.330 * vsw, "    \
    "0.114 * v - 0.114 * vsu - 0.497 * vsw);\n"                                                              \
    "    vec3 row1 = vec3(0.299 * v - 0.299 * vsu - 0.328 * vsw, 0.587 * v + 0.413 * vsu + 0.035 * vsw, "    \
    "0.114 * v - 0.114 * vsu + 0.292 * vsw);\n"                                                              \
    "    vec3 row2 = vec3(0.299 * v - 0.300 * vsu + 1.25 * vsw, 0.587 * v - 0.588 * vsu - 1.05 * vsw, "      \
    "0.114 * v + 0.886 * vsu - 0.203 * vsw);\n"                                                              \
    "    return vec3(dot(row0, rgb), dot(row1, rgb), dot(row2, rgb));\n"                                     \
    "}\n"

// With hue 0, saturation 1 and value 1 the rows come to the identity within 0.001. Saturation 0
// removes the sine and cosine terms, so each row becomes (0.299, 0.587, 0.114) times value, a
// grey. Only the alpha of v_color is used, and it scales all four channels, which fades
// premultiplied colour correctly while the tint's colour has no effect.
const std::string_view hsv_frag =
    "#version 300 es\n"
    "precision mediump float;\n"
    "precision highp int;\n"
    "in vec4 v_color;\n"
    "in vec2 v_texCoord;\n"
    "uniform sampler2D u_tex0;\n" AX_HSV_TRANSFORM "layout(location = 0) out vec4 FragColor;\n"
    "void main()\n"
    "{\n"
    "    vec4 c = texture(u_tex0, v_texCoord);\n"
    "    FragColor = vec4(transformHsv(c.rgb), c.a) * v_color.a;\n"
    "}\n";

// Joins colour and alpha as etc1_frag does before the hue change. The transform is linear, so
// applying it to premultiplied colour gives the same as multiplying by alpha afterwards. Unlike
// hsv_frag, the full v_color is multiplied in, so its colour tints the result.
const std::string_view hsvEtc1_frag =
    "#version 300 es\n"
    "precision mediump float;\n"
    "precision highp int;\n"
    "in vec4 v_color;\n"
    "in vec2 v_texCoord;\n"
    "uniform sampler2D u_tex0;\n"
    "uniform sampler2D u_tex1;\n" AX_HSV_TRANSFORM "layout(location = 0) out vec4 FragColor;\n"
    "void main()\n"
    "{\n"
    "    vec4 c = vec4(texture(u_tex0, v_texCoord).rgb, texture(u_tex1, v_texCoord).r);\n"
    "    c.rgb *= c.a;\n"
    "    FragColor = vec4(transformHsv(c.rgb), c.a) * v_color;\n"
    "}\n";

#undef AX_HSV_TRANSFORM

// Opens each video shader, with #version on the first line as GLSL ES requires. The user must
// follow it with a function sampleYuv that returns luma and the two chroma values, and then with
// AX_YUV_TAIL, which calls it.
#define AX_YUV_HEAD                                                                                          \
    "#version 300 es\n"                                                                                      \
    "precision mediump float;\n"                                                                             \
    "precision highp int;\n"                                                                                 \
    "in vec4 v_color;\n"                                                                                     \
    "in vec2 v_texCoord;\n"                                                                                  \
    "uniform sampler2D u_tex0;\n"                                                                            \
    "uniform sampler2D u_tex1;\n"
// One matrix carries the whole conversion. The w components of its first three columns hold the
// offsets, and the mat3 cast drops them and keeps the 3x3 part. The offsets are subtracted first:
// with (0, 0.5, 0.5), a sample of (0.6, 0.5, 0.5) becomes (0.6, 0, 0), and the result is 0.6 times
// the first column, a grey if its three parts are equal. Adding them after the multiplication
// would shift the colours. Video has no alpha, so 1.0 is used before the tint.
#define AX_YUV_TAIL                                                                                          \
    "layout(std140) uniform fs_ub {\n"                                                                       \
    "    mat4 colorTransform;\n"                                                                             \
    "};\n"                                                                                                   \
    "layout(location = 0) out vec4 FragColor;\n"                                                             \
    "void main()\n"                                                                                          \
    "{\n"                                                                                                    \
    "    vec3 yuv = sampleYuv();\n"                                                                          \
    "    yuv -= vec3(colorTransform[0].w, colorTransform[1].w, colorTransform[2].w);\n"                      \
    "    vec3 rgb = mat3(colorTransform) * yuv;\n"                                                           \
    "    FragColor = v_color * vec4(rgb, 1.0);\n"                                                            \
    "}\n"

// YUY2 packs two pixels as Y0 U Y1 V. Read as one four-channel texel, that puts U in green and V
// in alpha, while luma comes from the red channel of the other texture, so each pixel can keep its
// own brightness.
const std::string_view videoTextureYUY2_frag =
    AX_YUV_HEAD "vec3 sampleYuv()\n"
                "{\n"
                "    vec4 chroma = texture(u_tex1, v_texCoord);\n"
                "    return vec3(texture(u_tex0, v_texCoord).r, chroma.g, chroma.a);\n"
                "}\n" AX_YUV_TAIL;

// NV12 keeps luma in one plane and U and V interleaved in a second of half the width and height.
// Coordinates are normalised, so the same v_texCoord reaches the matching spot in both planes.
// Swapping red and green here would exchange the two chroma values and so falsify the colours.
const std::string_view videoTextureNV12_frag =
    AX_YUV_HEAD "vec3 sampleYuv()\n"
                "{\n"
                "    vec4 chroma = texture(u_tex1, v_texCoord);\n"
                "    return vec3(texture(u_tex0, v_texCoord).r, chroma.r, chroma.g);\n"
                "}\n" AX_YUV_TAIL;

// I420 has separate planes for Y, U and V, so a third sampler is declared between the shared
// parts. The order of the three must match how the planes are bound, or blue and red tones change
// places.
const std::string_view videoTextureI420_frag =
    AX_YUV_HEAD "uniform sampler2D u_tex2;\n"
                "vec3 sampleYuv()\n"
                "{\n"
                "    return vec3(texture(u_tex0, v_texCoord).r, texture(u_tex1, v_texCoord).r, "
                "texture(u_tex2, v_texCoord).r);\n"
                "}\n" AX_YUV_TAIL;

#undef AX_YUV_TAIL
#undef AX_YUV_HEAD

// Reduces texels with alpha above 0.6 to two flat colours. A brightness of 0.6 or more gives
// white; below that the result is (0.56, 0.804, 0.983) times 1.5, clamped to (0.84, 1, 1). A mid
// grey of 0.5 therefore turns pale cyan. Texels at or below the alpha limit, such as soft edges,
// pass unchanged, and alpha is kept in both cases.
const std::string_view ice_frag = R"(#version 300 es
precision mediump float;
precision highp int;
in vec2 v_texCoord;
uniform sampler2D u_tex0;
layout(location = 0) out vec4 FragColor;
void main()
{
    vec4 c = texture(u_tex0, v_texCoord);
    if (c.a > 0.6)
    {
        float brightness = dot(c.rgb, vec3(0.299, 0.587, 0.114));
        vec3 rgb = brightness >= 0.6 ? vec3(1.0) : vec3(0.56, 0.804, 0.983);
        c.rgb = clamp(rgb * 1.5, 0.0, 1.0);
    }
    FragColor = c;
}
)";

// Needs only v_texCoord, so it fits fx_vert and takes no tint. Its weights differ from those of
// grayLuma_frag: pure green gives 0.587 here and 0.7152 there, so the two do not match when shown
// side by side.
const std::string_view fxGray_frag = R"(#version 300 es
precision mediump float;
precision highp int;
in vec2 v_texCoord;
uniform sampler2D u_tex0;
layout(location = 0) out vec4 FragColor;
void main()
{
    vec4 c = texture(u_tex0, v_texCoord);
    float gray = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    FragColor = vec4(gray, gray, gray, c.a);
}
)";

// Scales colour and keeps alpha. A channel of 0.4 becomes 0.54, while values above about 0.74 pass
// 1 and are cut off when written to a normalised target, so highlights lose detail and can shift
// in hue.
const std::string_view bright_frag = R"(#version 300 es
precision mediump float;
precision highp int;
in vec2 v_texCoord;
uniform sampler2D u_tex0;
layout(location = 0) out vec4 FragColor;
void main()
{
    vec4 c = texture(u_tex0, v_texCoord);
    FragColor = vec4(c.rgb * 1.35, c.a);
}
)";

} // namespace ax::shaders
