#pragma once

#include "engine/base/Object.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::test
{

// Writes `pythonValue` (a Python expression) as a JSON file with Python's json module and
// returns the file's path; `prefix` goes before the JSON text (a byte-order mark, say).
inline std::string writeArmatureJson(const TempDir& dir, const std::string& name,
                                     const std::string& pythonValue, const std::string& prefix = "")
{
    const std::string script = dir.write(name + ".py", "import json, sys\n"
                                                       "with open(sys.argv[1], 'wb') as out:\n"
                                                       "    out.write(" +
                                                           ("b'" + prefix + "'") +
                                                           ")\n"
                                                           "    out.write(json.dumps(" +
                                                           pythonValue + ").encode())\n");
    const std::string path = dir.file(name);
    const CommandResult result =
        runCommand("python3 " + shellQuote(script) + " " + shellQuote(path) + " 2>&1");
    EXPECT_EQ(result.status, 0) << result.output;
    return path;
}

// The target of asynchronous loads: records every progress value it is given.
class ArmatureProgressRecorder : public ax::Object
{
public:
    void onProgress(float progress) { values.push_back(progress); }
    std::vector<float> values;
};

} // namespace vorn::test
