#pragma once

#include "engine/base/Value.h"

#include <cstddef>
#include <string_view>

// Reading and writing XML property lists: the implementation of the file-utility
// operations of the same names.
namespace ax::plist
{

// A name that resolves to nothing, a missing or unreadable file and empty data give an
// empty result without a log line; a malformed document gives what was built before the
// fault (the parser logs it).
ValueMap getValueMapFromFile(std::string_view filename);
ValueMap getValueMapFromData(const char* filedata, size_t filesize);
ValueVector getValueVectorFromFile(std::string_view filename);

// Writes plain XML; false when the file cannot be written, or when the text does not fit in
// memory (one line), which leaves the file as it was.
bool writeValueMapToFile(const ValueMap& dict, std::string_view fullPath);
bool writeValueVectorToFile(const ValueVector& vecData, std::string_view fullPath);

} // namespace ax::plist
