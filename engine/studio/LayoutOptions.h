#pragma once

#include "engine/studio/schema/LayoutFile_generated.h"

#include <string_view>
#include <type_traits>
#include <utility>

// Reading the layout file's tables: the readers' own types over the loader's untyped
// options table, and absent strings as empty text.
namespace axstudio
{

// Every reader table is a FlatBuffers table like the untyped one it arrives as.
template <typename T>
const T* optionsAs(const flatbuffers::Table* options)
{
    return reinterpret_cast<const T*>(options);
}

template <typename T>
const flatbuffers::Table* asTable(const T* table)
{
    return reinterpret_cast<const flatbuffers::Table*>(table);
}

inline std::string_view textOf(const flatbuffers::String* text)
{
    return text == nullptr ? std::string_view() : text->string_view();
}

// A table without fields: what an absent options table reads as.
const flatbuffers::Table* emptyOptionsTable();

// The verifier's check of a reader's table, which may be absent.
template <typename T>
bool verifyTable(flatbuffers::Verifier& verifier, const flatbuffers::Table* options)
{
    return options == nullptr || optionsAs<T>(options)->Verify(verifier);
}

// Whether `T` holds the panel table's twelve fields in the panel's slots with the panel's
// types, so that a `T` may be read as a `fbs::LayoutOptions`: a reader that does so asserts it,
// and a schema edit that moves a field fails the build instead of the reading.
template <typename T>
constexpr bool sharesPanelFields()
{
    using Panel = fbs::LayoutOptions;
#define AXSTUDIO_PANEL_FIELD(slot, accessor)                                                                 \
    (static_cast<int>(T::slot) == static_cast<int>(Panel::slot) &&                                           \
     std::is_same_v<decltype(std::declval<const T&>().accessor()),                                           \
                    decltype(std::declval<const Panel&>().accessor())>)
    constexpr bool same =
        AXSTUDIO_PANEL_FIELD(VT_NODEOPTIONS, nodeOptions) &&
        AXSTUDIO_PANEL_FIELD(VT_BACKGROUNDIMAGEDATA, backGroundImageData) &&
        AXSTUDIO_PANEL_FIELD(VT_CLIPENABLED, clipEnabled) && AXSTUDIO_PANEL_FIELD(VT_BGCOLOR, bgColor) &&
        AXSTUDIO_PANEL_FIELD(VT_BGSTARTCOLOR, bgStartColor) &&
        AXSTUDIO_PANEL_FIELD(VT_BGENDCOLOR, bgEndColor) && AXSTUDIO_PANEL_FIELD(VT_COLORTYPE, colorType) &&
        AXSTUDIO_PANEL_FIELD(VT_BGCOLOROPACITY, bgColorOpacity) &&
        AXSTUDIO_PANEL_FIELD(VT_COLORVECTOR, colorVector) && AXSTUDIO_PANEL_FIELD(VT_CAPINSETS, capInsets) &&
        AXSTUDIO_PANEL_FIELD(VT_SCALE9SIZE, scale9Size) &&
        AXSTUDIO_PANEL_FIELD(VT_BACKGROUNDSCALE9ENABLED, backGroundScale9Enabled);
#undef AXSTUDIO_PANEL_FIELD
    return same;
}

} // namespace axstudio
