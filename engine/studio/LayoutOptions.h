#pragma once

#include "engine/studio/schema/LayoutFile_generated.h"

#include <string_view>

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

} // namespace axstudio
