#include "game/shell/CommandLineArgs.h"

#include <fmt/format.h>
#include <rapidjson/reader.h>
#include <rapidjson/stream.h>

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

// Records the byte spans of the values of secret members while RapidJSON reads the text.
// Nothing inside a secret value is looked at: it goes as a whole.
class CommandLineRedactHandler
    : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, CommandLineRedactHandler>
{
public:
    struct Span
    {
        size_t begin;
        size_t end;
    };

    CommandLineRedactHandler(const rapidjson::StringStream& stream, std::string_view text)
        : _stream(stream), _text(text)
    {
    }

    bool Key(const char* name, rapidjson::SizeType length, bool)
    {
        if (_secretDepth == 0 && isSecret(std::string_view(name, length)))
        {
            _valuePending = true;
            _keyEnd = _stream.Tell();
        }
        return true;
    }
    bool StartObject() { return startContainer(); }
    bool StartArray() { return startContainer(); }
    bool EndObject(rapidjson::SizeType) { return endContainer(); }
    bool EndArray(rapidjson::SizeType) { return endContainer(); }
    // Every scalar, strings included.
    bool Default()
    {
        if (_valuePending)
        {
            _valuePending = false;
            spans.push_back({valueStart(), _stream.Tell()});
        }
        return true;
    }

    std::vector<Span> spans;

private:
    static bool isSecret(std::string_view name)
    {
        return name == "token" || name == "refresh_token" || name == "app_secret_key" || name == "sign";
    }

    // The value starts after the key's closing quote, blanks and the colon.
    size_t valueStart() const
    {
        size_t at = _keyEnd;
        while (at < _text.size() && (commandLineIsBlank(_text[at]) || _text[at] == ':'))
            ++at;
        return at;
    }

    bool startContainer()
    {
        ++_depth;
        if (_valuePending)
        {
            _valuePending = false;
            _secretBegin = valueStart();
            _secretDepth = _depth;
        }
        return true;
    }

    bool endContainer()
    {
        if (_secretDepth == _depth)
        {
            // The reader may report the end before it takes the closing bracket.
            size_t end = _stream.Tell();
            if (end < _text.size() && (_text[end] == '}' || _text[end] == ']'))
                ++end;
            spans.push_back({_secretBegin, end});
            _secretDepth = 0;
        }
        --_depth;
        return true;
    }

    const rapidjson::StringStream& _stream;
    std::string_view _text;
    bool _valuePending = false;
    size_t _keyEnd = 0;
    size_t _depth = 0;
    size_t _secretDepth = 0;
    size_t _secretBegin = 0;
};

} // namespace

void splitKeyValuePairs(std::string_view text, char pairSeparator, char keyValueSeparator,
                        ax::ValueMap& table)
{
    size_t start = 0;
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
    args.text = commandLine;
    const std::string& text = args.text;
    args.isJson = text.size() >= 2 && text.front() == '{' && text.back() == '}';
    if (args.isJson)
        return true;

    // Pairs: launchers escape "&" for the Windows shell as "^&"; the pair scan reads it
    // as the separator it stands for.
    std::string pairs;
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
    const std::string copy(text);
    rapidjson::StringStream stream(copy.c_str());
    CommandLineRedactHandler handler(stream, copy);
    rapidjson::Reader reader;
    // Iterative: nesting depth costs no stack.
    if (!reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler))
        return lengthOnly;

    std::string out;
    out.reserve(copy.size());
    size_t at = 0;
    for (const auto& span : handler.spans)
    {
        out.append(copy, at, span.begin - at);
        out += "\"***\"";
        at = span.end;
    }
    out.append(copy, at, std::string::npos);
    return out;
}
