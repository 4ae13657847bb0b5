#include "platform/typedjson/TypedJson.h"

// Every access below checks the value's type first; the parser's own assertion must never
// turn data into an abort.
#define RAPIDJSON_ASSERT(x) ((void)0)
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "engine/base/JsonReader.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <fmt/format.h>

namespace ax::typedjson
{

enum class MemberKind
{
    Text,
    Integer,
    Boolean,
    TextArray,
    Object,
    ObjectArray,
};

struct Schema::Member
{
    std::string name;
    MemberKind kind;
    void* target = nullptr;
    bool* present = nullptr;
    const Schema* nested = nullptr;
    std::function<void(Schema&)> describeNext;
};

Schema::Schema() = default;
Schema::~Schema() = default;
Schema::Schema(Schema&&) noexcept = default;
Schema& Schema::operator=(Schema&&) noexcept = default;

Schema& Schema::text(std::string_view name, std::string* target, bool* present)
{
    _members.push_back({std::string(name), MemberKind::Text, target, present, nullptr, {}});
    return *this;
}

Schema& Schema::integer(std::string_view name, int* target)
{
    _members.push_back({std::string(name), MemberKind::Integer, target, nullptr, nullptr, {}});
    return *this;
}

Schema& Schema::boolean(std::string_view name, bool* target)
{
    _members.push_back({std::string(name), MemberKind::Boolean, target, nullptr, nullptr, {}});
    return *this;
}

Schema& Schema::textArray(std::string_view name, std::vector<std::string>* target)
{
    _members.push_back({std::string(name), MemberKind::TextArray, target, nullptr, nullptr, {}});
    return *this;
}

Schema& Schema::object(std::string_view name, const Schema* nested)
{
    _members.push_back({std::string(name), MemberKind::Object, nullptr, nullptr, nested, {}});
    return *this;
}

Schema& Schema::objectArray(std::string_view name, std::function<void(Schema&)> describeNext)
{
    _members.push_back(
        {std::string(name), MemberKind::ObjectArray, nullptr, nullptr, nullptr, std::move(describeNext)});
    return *this;
}

const std::vector<Schema::Member>& Schema::members() const
{
    return _members;
}

int parseDecimal(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    std::string_view rest = text.substr(i);
    if (rest.size() == 4)
    {
        bool isTrue = true;
        for (size_t k = 0; k < 4; ++k)
            isTrue = isTrue && std::tolower(static_cast<unsigned char>(rest[k])) == "true"[k];
        if (isTrue)
            return 1;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        if (value <= int64_t(INT_MAX) + 1)
            value = value * 10 + (text[i] - '0');
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

namespace
{

bool readTypedObject(const ax::JsonValue& object, const Schema& schema, const std::string& path,
                     std::string* error);

bool typedJsonFail(std::string* error, const std::string& path, std::string_view expected)
{
    if (error)
        *error = fmt::format("member \"{}\" is not {}", path, expected);
    return false;
}

bool readTypedMember(const ax::JsonValue& value, const Schema::Member& member, const std::string& path,
                     std::string* error)
{
    switch (member.kind)
    {
    case MemberKind::Text:
        if (!value.IsString())
            return typedJsonFail(error, path, "a string");
        static_cast<std::string*>(member.target)->assign(value.GetString(), value.GetStringLength());
        if (member.present)
            *member.present = true;
        return true;
    case MemberKind::Integer:
        if (value.IsString())
        {
            *static_cast<int*>(member.target) =
                parseDecimal(std::string_view(value.GetString(), value.GetStringLength()));
            return true;
        }
        if (value.IsInt())
        {
            *static_cast<int*>(member.target) = value.GetInt();
            return true;
        }
        return typedJsonFail(error, path, "a 32-bit integer or a string");
    case MemberKind::Boolean:
        if (!value.IsBool())
            return typedJsonFail(error, path, "a boolean");
        *static_cast<bool*>(member.target) = value.GetBool();
        return true;
    case MemberKind::TextArray:
    {
        if (!value.IsArray())
            return typedJsonFail(error, path, "an array of strings");
        std::vector<std::string> texts;
        for (const auto& element : value.GetArray())
        {
            if (!element.IsString())
                return typedJsonFail(error, path, "an array of strings");
            texts.emplace_back(element.GetString(), element.GetStringLength());
        }
        *static_cast<std::vector<std::string>*>(member.target) = std::move(texts);
        return true;
    }
    case MemberKind::Object:
        if (!value.IsObject())
            return typedJsonFail(error, path, "an object");
        return member.nested == nullptr || readTypedObject(value, *member.nested, path, error);
    case MemberKind::ObjectArray:
    {
        if (!value.IsArray())
            return typedJsonFail(error, path, "an array of objects");
        size_t index = 0;
        for (const auto& element : value.GetArray())
        {
            const std::string elementPath = fmt::format("{}[{}]", path, index++);
            if (!element.IsObject())
                return typedJsonFail(error, elementPath, "an object");
            Schema elementSchema;
            member.describeNext(elementSchema);
            if (!readTypedObject(element, elementSchema, elementPath, error))
                return false;
        }
        return true;
    }
    }
    return false;
}

bool readTypedObject(const ax::JsonValue& object, const Schema& schema, const std::string& path,
                     std::string* error)
{
    for (const auto& entry : object.GetObject())
    {
        const std::string_view name(entry.name.GetString(), entry.name.GetStringLength());
        for (const auto& member : schema.members())
        {
            if (member.name != name)
                continue;
            const std::string memberPath =
                path.empty() ? std::string(name) : fmt::format("{}.{}", path, name);
            if (!readTypedMember(entry.value, member, memberPath, error))
                return false;
            break;
        }
    }
    return true;
}

} // namespace

bool read(std::string_view document, const Schema& schema, std::string* error)
{
    ax::JsonDocument parsed;
    if (const JsonReadResult result = readJson(parsed, document); !result.ok())
    {
        if (error)
            *error = result.failure == JsonReadResult::Failure::Syntax
                         ? fmt::format("not JSON ({} at offset {})",
                                       rapidjson::GetParseError_En(
                                           static_cast<rapidjson::ParseErrorCode>(result.parseCode)),
                                       result.offset)
                         : fmt::format("not read ({})", result.reason());
        return false;
    }
    if (!parsed.IsObject())
    {
        if (error)
            *error = "the document is not an object";
        return false;
    }
    return readTypedObject(parsed, schema, std::string(), error);
}

} // namespace ax::typedjson
