#pragma once

#include "engine/base/HashLookup.h"

#include <tsl/robin_map.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ax
{

class Value;

using ValueVector = std::vector<Value>;
using ValueMap = tsl::robin_map<std::string, Value, hlookup::string_hash, hlookup::equal_to>;
using ValueMapIntKey = std::unordered_map<int, Value>;

// The engine's tagged variant: nothing, a scalar, a string or one of the three
// containers. Scalars live inline; strings and containers are owned through one pointer,
// copied deeply and handed over on moves.
class Value
{
public:
    enum class Type : uint32_t
    {
        NONE = 0,
        INTEGER = 1,
        FLOAT = 2,
        DOUBLE = 3,
        BOOLEAN = 4,
        STRING = 5,
        VECTOR = 6,
        MAP = 7,
        INT_KEY_MAP = 8,
    };

    Value() noexcept = default;
    explicit Value(int v) noexcept;
    explicit Value(float v) noexcept;
    explicit Value(double v) noexcept;
    explicit Value(bool v) noexcept;
    // A null pointer gives the empty string.
    explicit Value(const char* v);
    explicit Value(std::string_view v);
    explicit Value(const std::string& v);
    explicit Value(std::string&& v);
    explicit Value(const ValueVector& v);
    // Takes the elements; the source is left empty.
    explicit Value(ValueVector&& v);
    explicit Value(const ValueMap& v);
    // Takes the buckets; the source is left an empty map.
    explicit Value(ValueMap&& v);
    Value(const Value& other);
    // The source becomes NONE.
    Value(Value&& other) noexcept;
    ~Value();

    // Each assignment makes the value of the target kind, freeing any other payload and
    // assigning into a container already held of that kind. The source may live inside
    // this value (an element of its own vector or map).
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    Value& operator=(int v) noexcept;
    Value& operator=(float v) noexcept;
    Value& operator=(double v) noexcept;
    Value& operator=(bool v) noexcept;
    Value& operator=(const char* v);
    Value& operator=(std::string_view v);
    Value& operator=(const std::string& v);
    Value& operator=(std::string&& v);
    Value& operator=(const ValueVector& v);

    Type getType() const { return _type; }
    bool isNull() const { return _type == Type::NONE; }

    // Conversions between the kinds; kinds that do not convert give the default.
    int asInt(int defaultValue = 0) const;
    unsigned int asUnsignedInt(unsigned int defaultValue = 0) const;
    int64_t asInt64(int64_t defaultValue = 0) const;
    float asFloat(float defaultValue = 0.0f) const;
    double asDouble(double defaultValue = 0.0) const;
    bool asBool(bool defaultValue = false) const;
    std::string asString() const;
    // The owned text for STRING; an empty view for every other kind.
    std::string_view asStringView() const;

    // The owned container. Test getType first: on another kind this logs an error and
    // returns an empty scratch container that the value does not own.
    ValueVector& asValueVector();
    const ValueVector& asValueVector() const;
    ValueMap& asValueMap();
    const ValueMap& asValueMap() const;
    ValueMapIntKey& asIntKeyMap();
    const ValueMapIntKey& asIntKeyMap() const;

    // A multi-line dump for debugging: "\n" followed by the value at depth 0.
    std::string getDescription() const;

    // Frees the payload; the value becomes NONE with a zero payload.
    void clear() noexcept;
    // Nothing when the kind is already `type`; otherwise clears and, for the owning
    // kinds, holds a fresh empty string or container.
    void reset(Type type);

private:
    union Field
    {
        uint64_t bits;
        int intVal;
        float floatVal;
        double doubleVal;
        bool boolVal;
        std::string* strVal;
        ValueVector* vectorVal;
        ValueMap* mapVal;
        ValueMapIntKey* intKeyMapVal;
    };

    void assignCopy(const Value& other);
    void assignMove(Value& other) noexcept;
    void assignInt(int v) noexcept;
    void assignFloat(float v) noexcept;
    void assignDouble(double v) noexcept;
    void assignBool(bool v) noexcept;
    void assignString(std::string_view v);
    void assignStringMove(std::string&& v);
    void assignVector(const ValueVector& v);
    // Replaces the payload with one already built, so nothing of the old payload is
    // read after it is freed.
    void adopt(Type type, Field field) noexcept;
    void describe(std::string& out, int depth) const;

    Field _field{0};
    Type _type = Type::NONE;
};

} // namespace ax
