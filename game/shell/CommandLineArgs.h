#pragma once

#include "engine/base/Value.h"

#include <string>
#include <string_view>

// The client's command line as the entry point reads it.
//
// - The client starts either with a JSON launch object as its whole command line or with
//   key/value options: "a=1&b=2" pairs and "-name value" dash options, mixed freely.
// - Values stay texts exactly as given (no decoding); a dash option without a following
//   token is the boolean true. The first value of a name wins.
struct CommandLineArgs
{
    // The whole command line without the program path; empty when there was none.
    std::string text;
    // At least 2 bytes, the first "{" and the last "}"; nothing is trimmed.
    bool isJson = false;
    // Option name to value (texts, or true for a flag); empty for a JSON launch.
    ax::ValueMap table;
};

// Fills args from the command line; false for a null or empty one (args.text stays empty).
bool parseCommandLine(CommandLineArgs& args, const char* commandLine);

// Splits text at every pairSeparator; each piece with a keyValueSeparator gives the name
// before the first one and the text after it. Pieces without one, and empty names, are
// ignored; a name that already has a value keeps it.
void splitKeyValuePairs(std::string_view text, char pairSeparator, char keyValueSeparator,
                        ax::ValueMap& table);

// The program's arguments (argv[1] on) joined by single blanks: the command line this
// platform gives in one text elsewhere. Quoting of arguments that hold blanks is lost.
std::string joinCommandLineArguments(int argc, const char* const* argv);

// The launch text as it may appear in a log line: a JSON object with the values of
// "token", "refresh_token", "app_secret_key" and "sign" (at any depth) replaced by "***",
// anything else only by its length.
std::string redactLaunchText(std::string_view text);
