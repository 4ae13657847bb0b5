#pragma once

// The launch data's text forms and the conversions between them. A parameter text is
// key=value pairs joined by "&" without escaping: only the first "=" of a pair separates, a
// value never holds "&", keys and values are kept byte for byte.
//
// - Malformed pieces are dropped, never reported, except by parseJwtPayload, which writes its
//   two failures to standard error.
// - Nothing here throws; JSON results are owned by the caller through JsonObject.

#include <map>
#include <memory>
#include <string>
#include <string_view>

struct cJSON;

namespace qznet
{

struct JsonDelete
{
    void operator()(cJSON* json) const;
};
using JsonObject = std::unique_ptr<cJSON, JsonDelete>;

std::string removeNULCharacters(std::string_view text);
// Every pair as a string member in text order (a key given twice appears twice).
JsonObject paramsToJson(std::string_view params);
// The last value given for a key wins.
std::map<std::string, std::string> paramsToMap(std::string_view params);
// Strings as they are, whole numbers within ±9.2e18 as integers, other numbers as "%g" does;
// true, false, null, arrays and objects give an empty value.
std::string jsonToParams(const cJSON* object);
// One member's value as jsonToParams writes it.
std::string paramValueText(const cJSON* item);
// Unformatted JSON text; empty for null or when it cannot be printed.
std::string unformattedJson(const cJSON* json);
// Starts with "{" and its braces balance at some character; the rest is not looked at.
bool isJsonObjectText(std::string_view text);
// The Moskel command line: tokens key=value, the "ext" value percent-decoded and split at
// ","; "dlldir" dropped. The pairs come in no fixed order.
std::string parseExtArgs(std::string_view commandLine);
// The Tarn engine's "exts": "," becomes "&".
std::string extsToParams(std::string_view exts);
// The Vesk command line: tokens --key=value, values through urlDecode, in token order.
std::string parseDashArgs(std::string_view commandLine);
// "%" and two hex digits become their byte, "+" a blank; everything else is copied.
std::string urlDecode(std::string_view text);
// From start through the "}" that closes the first level; empty without one.
std::string extractBraceBlock(std::string_view text, size_t start);
// A text that parses comes back unchanged; otherwise top-level keys and every value after a
// colon are put in double quotes.
std::string repairJson(std::string_view text);
// RFC 4648 base64 with "+" and "/", read up to the first "=".
std::string base64Decode(std::string_view text);
// The JSON of a JSON Web Token's payload, or null.
JsonObject parseJwtPayload(std::string_view token);

} // namespace qznet
