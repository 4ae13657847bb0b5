/*
 * Drives the flatc and python3 programs through shell command lines for tests that write layout
 * binaries or check them. JSON goes to a file in the temp folder, flatc turns it into a binary,
 * and binaries come back as JSON texts that can be compared pair by pair. A command's non-zero
 * status marks failure, and its output then goes to `error`, which stays untouched on success.
 */
#include "tests/support/Flatc.h"

#include "tests/support/Command.h"

#include <cstdio>

namespace vorn::test
{

std::string layoutSchemaDir()
{
    // Must end with a slash, since callers append "LayoutFile.fbs" directly.
    return VORN_STUDIO_SCHEMA_DIR;
}

std::string flatcBinary(const TempDir& dir, const std::string& name, const std::string& json,
                        const std::string& fixtureSchema, std::string& error, const std::string& flags)
{
    // flatc names its output after the data file, so "a.json" gives the "a.bin" returned below, as
    // long as the schema declares no file_extension of its own.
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

std::vector<std::string> flatcJson(const TempDir& dir, const std::vector<std::string>& binaryPaths,
                                   const std::string& rootType, std::string& error, bool defaults)
{
    // Emptied before each run, so that a text left by an earlier call is never read as this one's.
    // Binaries in one call need distinct base names, because "x/a.bin" and "y/a.bin" would both
    // decode to "a.json".
    const std::string out = dir.file("decoded");
    std::string files;
    for (const std::string& path : binaryPaths)
        files += " " + shellQuote(path);
    // The "--" tells flatc that the files after it are binaries to decode, not schemas.
    const auto result =
        runCommand("rm -rf " + shellQuote(out) + " && mkdir -p " + shellQuote(out) +
                   " && flatc --json --strict-json --no-warnings " + (defaults ? "--defaults-json " : "") +
                   "--raw-binary --root-type " + rootType + " -o " + shellQuote(out) + " " +
                   shellQuote(layoutSchemaDir() + "LayoutFile.fbs") + " --" + files + " 2>&1");
    if (result.status != 0)
    {
        error = "flatc --json failed: " + result.output;
        return {};
    }
    std::vector<std::string> texts;
    for (const std::string& path : binaryPaths)
    {
        // "/tmp/t/a.bin" becomes "a.bin", then "a", and the text is read from "decoded/a.json".
        std::string base = path.substr(path.rfind('/') + 1);
        base = base.substr(0, base.rfind('.'));
        texts.push_back(TempDir::read(out + "/" + base + ".json"));
    }
    return texts;
}

bool jsonContains(const std::vector<std::pair<std::string, std::string>>& pairs, std::string& error)
{
    // Pairs (1, 1) and (2, 3) give "[[1, 1], [2, 3]]". The texts go in unquoted, so each must be
    // valid JSON by itself.
    std::string list = "[";
    for (const auto& [actual, expected] : pairs)
        list += (list.size() > 1 ? ", [" : "[") + actual + ", " + expected + "]";
    list += "]";
    // Only objects are compared loosely; arrays and plain values must be equal as a whole. Actual
    // {"x":{"y":1,"z":2}} against expected {"x":{"y":3}} prints "case 0: .x.y: 1 != 3" and ignores
    // z.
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
        "bad = 0\n"
        "for i, (a, e) in enumerate(json.loads(sys.stdin.read())):\n"
        "    d = diff(a, e, '')\n"
        "    if d:\n"
        "        bad += 1\n"
        "        print(f'case {i}: ' + '; '.join(d))\n"
        "sys.exit(1 if bad else 0)\n";
    // The '%s' format keeps percent signs and backslashes in the JSON unchanged.
    const auto result =
        runCommand("printf '%s' " + shellQuote(list) + " | python3 -c " + shellQuote(script) + " 2>&1");
    if (result.status != 0)
        error = result.output;
    return result.status == 0;
}

} // namespace vorn::test
