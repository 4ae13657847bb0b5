#include "tests/support/Flatc.h"

#include "tests/support/Command.h"

#include <cstdio>

namespace vorn::test
{

std::string layoutSchemaDir()
{
    return VORN_STUDIO_SCHEMA_DIR;
}

std::string flatcBinary(const TempDir& dir, const std::string& name, const std::string& json,
                        const std::string& fixtureSchema, std::string& error, const std::string& flags)
{
    const std::string jsonPath = dir.write(name + ".json", json);
    const std::string schema = fixtureSchema.empty() ? layoutSchemaDir() + "LayoutFile.fbs"
                                                     : dir.write(name + ".fbs", fixtureSchema);
    const auto result =
        runCommand("flatc -b --no-warnings " + flags + " -I " + shellQuote(layoutSchemaDir()) + " -o " +
                   shellQuote(dir.path()) + " " + shellQuote(schema) + " " + shellQuote(jsonPath) + " 2>&1");
    if (result.status != 0)
    {
        error = "flatc -b failed: " + result.output;
        return "";
    }
    return dir.file(name + ".bin");
}

std::string flatcJson(const TempDir& dir, const std::string& binaryPath, const std::string& rootType,
                      std::string& error, bool defaults)
{
    const std::string out = dir.file("decoded");
    const auto result =
        runCommand("mkdir -p " + shellQuote(out) + " && flatc --json --strict-json --no-warnings " +
                   (defaults ? "--defaults-json " : "") + "--raw-binary --root-type " + rootType + " -o " +
                   shellQuote(out) + " " + shellQuote(layoutSchemaDir() + "LayoutFile.fbs") + " -- " +
                   shellQuote(binaryPath) + " 2>&1");
    if (result.status != 0)
    {
        error = "flatc --json failed: " + result.output;
        return "";
    }
    std::string base = binaryPath.substr(binaryPath.rfind('/') + 1);
    base = base.substr(0, base.rfind('.'));
    const std::string text = TempDir::read(out + "/" + base + ".json");
    std::remove((out + "/" + base + ".json").c_str());
    return text;
}

bool jsonContains(const std::string& actual, const std::string& expected, std::string& error)
{
    const char* script =
        "import json, sys\n"
        "def diff(a, e, at):\n"
        "    if isinstance(e, dict):\n"
        "        if not isinstance(a, dict):\n"
        "            return [f'{at}: {a!r} is no object']\n"
        "        out = []\n"
        "        for k, v in e.items():\n"
        "            out += diff(a[k], v, at + '.' + k) if k in a else [f'{at}.{k} missing']\n"
        "        return out\n"
        "    return [] if a == e else [f'{at}: {a!r} != {e!r}']\n"
        "d = diff(json.loads(sys.argv[1]), json.loads(sys.argv[2]), '')\n"
        "print('; '.join(d))\n"
        "sys.exit(1 if d else 0)\n";
    const auto result = runCommand("python3 -c " + shellQuote(script) + " " + shellQuote(actual) + " " +
                                   shellQuote(expected) + " 2>&1");
    if (result.status != 0)
        error = result.output;
    return result.status == 0;
}

} // namespace vorn::test
