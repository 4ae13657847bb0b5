#pragma once

#include "tests/support/TempDir.h"

#include <string>
#include <utility>
#include <vector>

namespace vorn::test
{

// The build tree's copy of the layout file schema, "LayoutFile.fbs", and its folder.
std::string layoutSchemaDir();

// Compiles `json` with flatc into `<name>.bin` inside `dir` and returns its path ("" with the
// message in `error` when flatc fails). The schema is the project's layout schema, or, when
// `fixtureSchema` is not empty, that text saved as `<name>.fbs` (it may include
// "LayoutFile.fbs"). `flags` go to flatc as they are (say "--force-defaults").
std::string flatcBinary(const TempDir& dir, const std::string& name, const std::string& json,
                        const std::string& fixtureSchema, std::string& error, const std::string& flags = "");

// Decodes binaries whose root is `rootType` (qualified, "axstudio.fbs.NodeOptions") as strict
// JSON, defaults included unless `defaults` is false, in one flatc run; empty with the message
// in `error` on failure.
std::vector<std::string> flatcJson(const TempDir& dir, const std::vector<std::string>& binaryPaths,
                                   const std::string& rootType, std::string& error, bool defaults = true);

// Python's json, one run for all pairs (actual, expected): true when every member of each
// expected JSON text is in its actual one with that value, recursively for objects; the
// differences, one line a failing pair, are in `error` otherwise.
bool jsonContains(const std::vector<std::pair<std::string, std::string>>& pairs, std::string& error);

} // namespace vorn::test
