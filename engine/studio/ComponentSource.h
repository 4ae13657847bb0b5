#pragma once

#include "engine/base/JsonReader.h"

namespace axstudio
{

class AxonLoader;
struct stExpAxonNode;

// What the scene reader hands to a component's `serialize`: the component's entry in one of
// the two forms of a scene file. Exactly one form is set: `jsonValue` alone, or `axonNode`
// with `axonLoader` and `axonMemberCount`.
struct ComponentSource
{
    const ax::JsonValue* jsonValue = nullptr;
    // The first member of the component's object; `axonMemberCount` members follow it, so a
    // read by position checks the count first.
    stExpAxonNode* axonNode = nullptr;
    AxonLoader* axonLoader = nullptr;
    int axonMemberCount = 0;
};

} // namespace axstudio
