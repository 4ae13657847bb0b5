/*
 * Fills a program's vertex layout for one of a fixed set of interleaved vertex formats. The entry
 * point uses the layout type as an index into a table of routines, and the chosen routine writes
 * attributes and stride into the layout obtained from the program. Offsets and strides are byte
 * counts that must match the vertex data drawn with them. An attribute the program lacks is
 * skipped by setAttribute, but the stride stays the same because its bytes are still in the
 * vertex.
 */
#include "engine/renderer/backend/VertexLayoutHelper.h"

#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/VertexLayout.h"

#include <array>

namespace ax::backend
{

namespace
{

// Leaves the layout as it is, attributes and stride included.
void layoutHelperSetupNone(Program&) {}

void layoutHelperSetupPos2(Program& program)
{
    VertexLayout* layout = program.getVertexLayout();
    layout->setAttribute("a_position", program.getAttributeLocation(Attribute::POSITION),
                         VertexFormat::FLOAT2, 0, false);
    layout->setStride(8);
}

// Two floats of position take bytes 0 to 7, so the texture coordinate starts at 8 and a vertex is
// 16 bytes.
void layoutHelperSetupPos2Tex(Program& program)
{
    VertexLayout* layout = program.getVertexLayout();
    layout->setAttribute("a_position", program.getAttributeLocation(Attribute::POSITION),
                         VertexFormat::FLOAT2, 0, false);
    layout->setAttribute("a_texCoord", program.getAttributeLocation(Attribute::TEXCOORD),
                         VertexFormat::FLOAT2, 8, false);
    layout->setStride(16);
}

// The renderer's standard 24-byte vertex: position, colour bytes, texture coordinate.
void layoutHelperSetupPos3ColorTex(Program& program)
{
    VertexLayout* layout = program.getVertexLayout();
    layout->setAttribute("a_position", program.getAttributeLocation(Attribute::POSITION),
                         VertexFormat::FLOAT3, 0, false);
    // The coordinate follows 12 bytes of position and 4 of colour, hence offset 16; the order of
    // the setAttribute calls does not matter.
    layout->setAttribute("a_texCoord", program.getAttributeLocation(Attribute::TEXCOORD),
                         VertexFormat::FLOAT2, 16, false);
    layout->setAttribute("a_color", program.getAttributeLocation(Attribute::COLOR), VertexFormat::UBYTE4, 12,
                         true);
    layout->setStride(24);
}

// With a two-float position the colour bytes sit at 8 and the texture coordinate at 12: 8 + 4 + 8
// = 20. Normalizing turns a colour byte of 255 into 1.0 in the shader.
void layoutHelperSetupPos2ColorTex(Program& program)
{
    VertexLayout* layout = program.getVertexLayout();
    layout->setAttribute("a_position", program.getAttributeLocation(Attribute::POSITION),
                         VertexFormat::FLOAT2, 0, false);
    layout->setAttribute("a_texCoord", program.getAttributeLocation(Attribute::TEXCOORD),
                         VertexFormat::FLOAT2, 12, false);
    layout->setAttribute("a_color", program.getAttributeLocation(Attribute::COLOR), VertexFormat::UBYTE4, 8,
                         true);
    layout->setStride(20);
}

void layoutHelperSetupPos3Color(Program& program)
{
    VertexLayout* layout = program.getVertexLayout();
    layout->setAttribute("a_position", program.getAttributeLocation(Attribute::POSITION),
                         VertexFormat::FLOAT3, 0, false);
    layout->setAttribute("a_color", program.getAttributeLocation(Attribute::COLOR), VertexFormat::UBYTE4, 12,
                         true);
    layout->setStride(16);
}

// Looks the position up by its name string instead of by an Attribute value.
void layoutHelperSetupPos3ByName(Program& program)
{
    VertexLayout* layout = program.getVertexLayout();
    layout->setAttribute("a_position", program.getAttributeLocation("a_position"), VertexFormat::FLOAT3, 0,
                         false);
    layout->setStride(12);
}

// The colour is four floats here, so it needs no normalizing and takes 16 bytes: 12 + 8 + 16 = 36.
void layoutHelperSetupPos3TexColorF(Program& program)
{
    VertexLayout* layout = program.getVertexLayout();
    layout->setAttribute("a_position", program.getAttributeLocation(Attribute::POSITION),
                         VertexFormat::FLOAT3, 0, false);
    layout->setAttribute("a_texCoord", program.getAttributeLocation(Attribute::TEXCOORD),
                         VertexFormat::FLOAT2, 12, false);
    layout->setAttribute("a_color", program.getAttributeLocation(Attribute::COLOR), VertexFormat::FLOAT4, 20,
                         false);
    layout->setStride(36);
}

// Without a texture coordinate the float colour starts right after the position: 12 + 16 = 28.
void layoutHelperSetupPos3ColorF(Program& program)
{
    VertexLayout* layout = program.getVertexLayout();
    layout->setAttribute("a_position", program.getAttributeLocation(Attribute::POSITION),
                         VertexFormat::FLOAT3, 0, false);
    layout->setAttribute("a_color", program.getAttributeLocation(Attribute::COLOR), VertexFormat::FLOAT4, 12,
                         false);
    layout->setStride(28);
}

// The normal starts at 12 + 8 = 20, and its 12 bytes bring the vertex to 32.
void layoutHelperSetupPos3TexNormal(Program& program)
{
    VertexLayout* layout = program.getVertexLayout();
    layout->setAttribute("a_position", program.getAttributeLocation(Attribute::POSITION),
                         VertexFormat::FLOAT3, 0, false);
    layout->setAttribute("a_texCoord", program.getAttributeLocation(Attribute::TEXCOORD),
                         VertexFormat::FLOAT2, 12, false);
    layout->setAttribute("a_normal", program.getAttributeLocation(Attribute::NORMAL), VertexFormat::FLOAT3,
                         20, false);
    layout->setStride(32);
}

using LayoutHelperRoutine = void (*)(Program&);

// Indexed by the numeric value of VertexLayoutType, so the entries must keep that enumeration's
// order. A COUNT larger than the list would leave null pointers at the end for setupVertexLayout
// to call.
constexpr std::array<LayoutHelperRoutine, static_cast<std::size_t>(VertexLayoutType::COUNT)>
    layoutHelperRoutines = {
        layoutHelperSetupNone,          layoutHelperSetupPos2,          layoutHelperSetupPos2Tex,
        layoutHelperSetupPos3ColorTex,  layoutHelperSetupPos2ColorTex,  layoutHelperSetupPos3Color,
        layoutHelperSetupPos3ByName,    layoutHelperSetupPos3TexColorF, layoutHelperSetupPos3ColorF,
        layoutHelperSetupPos3TexNormal,
};

} // namespace

void VertexLayoutHelper::setupVertexLayout(Program& program, VertexLayoutType layoutType)
{
    const auto index = static_cast<std::size_t>(layoutType);
    if (index >= layoutHelperRoutines.size())
        return;
    layoutHelperRoutines[index](program);
}

} // namespace ax::backend
