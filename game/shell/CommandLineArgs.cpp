/*
 * Turns the text the client was started with into a lookup table, and makes a form of that text
 * for log lines. joinCommandLineArguments builds one text from argv, which parseCommandLine can
 * then read: a text in braces is kept whole, any other goes through a pair scan and then a scan
 * for dash options. Both scans fill the same table and leave a name that already has a value
 * alone, so pairs win over dash options. redactLaunchText does not use the table: it has the text
 * checked as JSON, lets the scanner find the secret byte ranges and copies what lies between them.
 */
#include "game/shell/CommandLineArgs.h"

#include "engine/base/JsonReader.h"

#include <fmt/format.h>

#include <cstdlib>
#include <vector>

namespace
{

bool commandLineIsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A name that a lookup inserted without a value counts as having none.
bool commandLineHasValue(const ax::ValueMap& table, const std::string& name)
{
    const auto found = table.find(name);
    return found != table.end() && !found->second.isNull();
}

bool commandLineIsSecretMember(std::string_view name)
{
    return name == "token" || name == "refresh_token" || name == "app_secret_key" || name == "sign";
}

// Walks a text that RapidJSON has accepted as JSON and records the byte spans of the values
// of secret members, at any depth. Nothing inside a secret value is looked at: it goes as a
// whole. Iterative, so nesting costs no stack.
class CommandLineSecretScanner
{
public:
    // Half-open byte range in the scanned text. _at only moves forward, so spans come out in
    // ascending order without overlap, and redactLaunchText relies on that.
    struct Span
    {
        size_t begin;
        size_t end;
    };

    explicit CommandLineSecretScanner(std::string_view text) : _text(text) {}

    // expectKey tells a member name from a string value: it is set after "{" and after a comma
    // directly inside an object, so the text in ["token"] is not taken for a key. Each turn moves
    // _at by at least one byte, which ends the loop.
    std::vector<Span> scan()
    {
        std::vector<Span> spans;
        std::vector<char> containers;
        bool expectKey = false;
        while (skipBlanks())
        {
            const char c = _text[_at];
            if (c == '{' || c == '[')
            {
                containers.push_back(c);
                expectKey = c == '{';
                ++_at;
            }
            else if (c == '}' || c == ']')
            {
                if (!containers.empty())
                    containers.pop_back();
                expectKey = false;
                ++_at;
            }
            else if (c == ',')
            {
                expectKey = !containers.empty() && containers.back() == '{';
                ++_at;
            }
            else if (c == '"' && expectKey)
            {
                const std::string name = readKey();
                skipBlanks();
                if (_at < _text.size() && _text[_at] == ':')
                    ++_at;
                expectKey = false;
                // Values of other members are left to the main loop, which is how secrets nested
                // inside them are found. In {"token":"abc","n":1} the span is 9 to 14, quotes
                // included.
                if (commandLineIsSecretMember(name) && skipBlanks())
                {
                    const size_t begin = _at;
                    skipValue();
                    spans.push_back({begin, _at});
                }
            }
            else
            {
                skipScalar();
            }
        }
        return spans;
    }

private:
    bool skipBlanks()
    {
        while (_at < _text.size() && commandLineIsBlank(_text[_at]))
            ++_at;
        return _at < _text.size();
    }

    // At an opening quote: moves past the closing one.
    void skipString()
    {
        for (++_at; _at < _text.size(); ++_at)
        {
            // The byte after a backslash is stepped over, so an escaped quote does not end the
            // string.
            if (_text[_at] == '\\')
                ++_at;
            else if (_text[_at] == '"')
            {
                ++_at;
                return;
            }
        }
    }

    // The key as JSON reads it; escapes of anything but ASCII give a byte no name has.
    std::string readKey()
    {
        std::string name;
        for (++_at; _at < _text.size() && _text[_at] != '"'; ++_at)
        {
            if (_text[_at] != '\\' || _at + 1 >= _text.size())
            {
                name.push_back(_text[_at]);
                continue;
            }
            const char escaped = _text[++_at];
            if (escaped == 'u' && _at + 4 < _text.size())
            {
                const std::string hex(_text.substr(_at + 1, 4));
                const unsigned long code = std::strtoul(hex.c_str(), nullptr, 16);
                name.push_back(code > 0 && code < 0x80 ? static_cast<char>(code) : '\xff');
                _at += 4;
            }
            else
            {
                name.push_back(escaped);
            }
        }
        ++_at;
        return name;
    }

    void skipScalar()
    {
        if (_text[_at] == '"')
        {
            skipString();
            return;
        }
        // Numbers, true, false and null have no end mark of their own: they run up to a blank,
        // comma or closing bracket, which stays unread for the caller.
        while (_at < _text.size() && !commandLineIsBlank(_text[_at]) && _text[_at] != ',' &&
               _text[_at] != '}' && _text[_at] != ']')
            ++_at;
    }

    void skipValue()
    {
        if (_text[_at] != '{' && _text[_at] != '[')
        {
            skipScalar();
            return;
        }
        // One counter serves both bracket kinds because accepted JSON pairs them correctly.
        // Strings are skipped whole, so brackets in them do not count: [1,{"a":"]"}] goes through
        // the depths 1, 2, 1, 0.
        size_t depth = 0;
        while (_at < _text.size())
        {
            const char c = _text[_at];
            if (c == '"')
            {
                skipString();
                continue;
            }
            ++_at;
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return;
        }
    }

    // Only a view: the scanned text must outlive the scanner.
    std::string_view _text;
    size_t _at = 0;
};

} // namespace

void splitKeyValuePairs(std::string_view text, char pairSeparator, char keyValueSeparator,
                        ax::ValueMap& table)
{
    size_t start = 0;
    // "<=" lets the empty piece at the end be visited too; the last piece sets start to size + 1
    // and ends the loop. With "&" and "=", "a=1&=2&b&a=3&c=x=y" gives a "1" and c "x=y".
    while (start <= text.size())
    {
        size_t end = text.find(pairSeparator, start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        const size_t separator = piece.find(keyValueSeparator);
        if (separator != std::string_view::npos && separator > 0)
        {
            std::string name(piece.substr(0, separator));
            // insert_or_assign rather than a plain insert, because the name may be present with a
            // null value that has to be replaced.
            if (!commandLineHasValue(table, name))
                table.insert_or_assign(std::move(name), ax::Value(std::string(piece.substr(separator + 1))));
        }
        start = end + 1;
    }
}

bool parseCommandLine(CommandLineArgs& args, const char* commandLine)
{
    if (commandLine == nullptr || *commandLine == '\0')
        return false;
    // args.table is not cleared here, so values already in it win over those of the command line.
    args.text = commandLine;
    const std::string& text = args.text;
    // Only the outer bytes decide and nothing is parsed: "{a=1&b=2}" counts as JSON and gives no
    // options.
    args.isJson = text.size() >= 2 && text.front() == '{' && text.back() == '}';
    if (args.isJson)
        return true;

    // Pairs: launchers escape "&" for the Windows shell as "^&"; the pair scan reads it
    // as the separator it stands for.
    std::string pairs;
    // A separate copy, so args.text keeps its "^&". "a=1^&b=2" becomes "a=1&b=2"; a "^" before any
    // other byte stays.
    pairs.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '^' && i + 1 < text.size() && text[i + 1] == '&')
        {
            pairs.push_back('&');
            ++i;
        }
        else
        {
            pairs.push_back(text[i]);
        }
    }
    splitKeyValuePairs(pairs, '&', '=', args.table);

    // Dash options read the text as given.
    std::vector<std::string_view> tokens;
    for (size_t i = 0; i < text.size();)
    {
        while (i < text.size() && commandLineIsBlank(text[i]))
            ++i;
        const size_t begin = i;
        while (i < text.size() && !commandLineIsBlank(text[i]))
            ++i;
        // The tokens are views into args.text, which must stay unchanged while they are in use.
        // Empty ones are never added, so front() below is valid.
        if (i > begin)
            tokens.emplace_back(text.data() + begin, i - begin);
    }
    for (size_t i = 0; i < tokens.size(); ++i)
    {
        if (tokens[i].front() != '-')
            continue;
        std::string name(tokens[i].substr(1));
        if (commandLineHasValue(args.table, name))
            continue;
        // The next token is the value even when it starts with a dash, so "-x -5" gives x the text
        // "-5". The extra step keeps that value from being read as an option itself.
        if (i + 1 < tokens.size())
        {
            args.table.insert_or_assign(std::move(name), ax::Value(std::string(tokens[i + 1])));
            ++i;
        }
        else
        {
            args.table.insert_or_assign(std::move(name), ax::Value(true));
        }
    }
    return true;
}

std::string joinCommandLineArguments(int argc, const char* const* argv)
{
    std::string text;
    // Starts at 1 to leave out the program path. With no further arguments the result is empty,
    // which parseCommandLine answers with false.
    for (int i = 1; i < argc; ++i)
    {
        if (i > 1)
            text.push_back(' ');
        text += argv[i];
    }
    return text;
}

std::string redactLaunchText(std::string_view text)
{
    const std::string lengthOnly = fmt::format("<{} bytes, not a JSON object>", text.size());
    // The reader stops at a NUL byte: what follows one would go unread and unmasked.
    if (text.size() < 2 || text.front() != '{' || text.find('\0') != std::string_view::npos)
        return lengthOnly;
    // A text that is no JSON, too large or out of memory to check goes as its length only.
    if (!ax::checkJson(text).ok())
        return lengthOnly;
    const std::string copy(text);
    // The spans are offsets, not pointers, so they stay usable after the temporary scanner is
    // gone.
    const auto spans = CommandLineSecretScanner(copy).scan();

    std::string out;
    out.reserve(copy.size());
    size_t at = 0;
    for (const auto& span : spans)
    {
        out.append(copy, at, span.begin - at);
        // The mask brings its own quotes, so the output stays JSON even where the secret was a
        // number, an object or an array.
        out += "\"***\"";
        at = span.end;
    }
    // The rest after the last secret, or the whole text when there was none.
    out.append(copy, at, std::string::npos);
    return out;
}
