/*
 * Implements a tagged variant whose payload is a union: scalars sit in it directly, while strings
 * and containers are heap objects owned through a raw pointer. The tag says which union member is
 * live, so the two change together. A change of kind goes through adopt, which frees the old
 * payload and stores one that is already built. Copies finish building before that point and moves
 * empty the source before it, because the source can sit inside the container being replaced. The
 * conversions switch on the tag and fall back to the caller's default for kinds that do not
 * convert.
 */
#include "engine/base/Value.h"

#include "engine/base/Log.h"
#include "engine/base/Utils.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

namespace ax
{

namespace
{

// Gives asStringView something to view when the value is not a string; a local string would leave
// the returned view dangling.
const std::string valueEmptyString;

// Used in the error messages of the container accessors. The switch has no default, so a tag
// outside the enum falls through to "unknown".
const char* valueTypeName(Value::Type type)
{
    switch (type)
    {
    case Value::Type::NONE:
        return "NONE";
    case Value::Type::INTEGER:
        return "INTEGER";
    case Value::Type::FLOAT:
        return "FLOAT";
    case Value::Type::DOUBLE:
        return "DOUBLE";
    case Value::Type::BOOLEAN:
        return "BOOLEAN";
    case Value::Type::STRING:
        return "STRING";
    case Value::Type::VECTOR:
        return "VECTOR";
    case Value::Type::MAP:
        return "MAP";
    case Value::Type::INT_KEY_MAP:
        return "INT_KEY_MAP";
    }
    return "unknown";
}

// A float outside the target's range has no truncated value; saturate (NaN gives 0)
// rather than leave it to the hardware.
int64_t valueTruncateToInt64(double v)
{
    if (std::isnan(v))
        return 0;
    // INT64_MAX has no exact double, so the bound is 2^63, the first value that no longer fits.
    // -2^63 itself does fit, hence the strict comparison further down.
    if (v >= 9223372036854775808.0)
        return INT64_MAX;
    if (v < -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(v);
}

// Truncates towards zero with the same saturation at 32 bits. The bounds are the first whole
// numbers out of range, so fractions just inside them still truncate: 2147483647.9 gives
// 2147483647 and -2147483648.9 gives -2147483648.
int valueTruncateToInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483648.0)
        return INT32_MAX;
    if (v <= -2147483649.0)
        return INT32_MIN;
    return static_cast<int>(v);
}

bool valueIsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The sign is kept apart from the magnitude so that each caller can clamp or wrap by its own rule.
// With overflow set, the magnitude is just the partial value at which reading stopped.
struct ValueDecimalText
{
    bool negative = false;
    bool overflow = false;
    uint64_t magnitude = 0;
};

// Reads what atoi and strtoul read in the C locale: white space, one optional sign and
// base-10 digits, stopping at the first other character. The magnitude stops growing
// once it passes `limit`, which sets `overflow`.
ValueDecimalText valueReadDecimal(const char* p, uint64_t limit)
{
    ValueDecimalText result;
    while (valueIsSpace(*p))
        ++p;
    if (*p == '+' || *p == '-')
    {
        result.negative = *p == '-';
        ++p;
    }
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        // The magnitude is at most limit before this step and the callers pass limits of at most
        // 32 bits, so the multiply and add cannot overflow 64 bits.
        result.magnitude = result.magnitude * 10 + static_cast<uint64_t>(*p - '0');
        if (result.magnitude > limit)
        {
            result.overflow = true;
            break;
        }
    }
    return result;
}

// atoi, with out-of-range text clamped to the int range.
int valueTextToInt(const char* text)
{
    // The limit is one above INT32_MAX so that "-2147483648" does not count as overflow. That
    // magnitude has no positive int to negate, so it maps straight to INT32_MIN; without the minus
    // sign it clamps to INT32_MAX.
    ValueDecimalText parsed = valueReadDecimal(text, 2147483648u);
    if (parsed.negative)
        return parsed.overflow || parsed.magnitude == 2147483648u ? INT32_MIN
                                                                  : -static_cast<int>(parsed.magnitude);
    return parsed.overflow || parsed.magnitude > INT32_MAX ? INT32_MAX : static_cast<int>(parsed.magnitude);
}

// strtoul base 10 with a 32-bit unsigned long: beyond 32 bits gives 4294967295 whatever
// the sign, and negative text wraps.
uint32_t valueTextToUInt32(const char* text)
{
    ValueDecimalText parsed = valueReadDecimal(text, UINT32_MAX);
    if (parsed.overflow)
        return UINT32_MAX;
    uint32_t magnitude = static_cast<uint32_t>(parsed.magnitude);
    // Unsigned subtraction wraps modulo 2^32: "-5" gives 4294967291.
    return parsed.negative ? 0u - magnitude : magnitude;
}

// printf "%.*g" in the C locale, whatever the process locale says.
std::string valueFormatGeneral(double v, int precision)
{
    // At 17 digits, the highest precision asked for here, a double with its sign, point and
    // exponent needs at most 24 characters, so the buffer has room to spare.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), v, std::chars_format::general, precision);
    if (result.ec != std::errc())
        return {};
    return std::string(buffer, static_cast<size_t>(result.ptr - buffer));
}

void valueAppendTabs(std::string& out, int count)
{
    out.append(static_cast<size_t>(count), '\t');
}

} // namespace

// The constructors write the payload directly instead of calling adopt, because a new value has
// nothing to free.
Value::Value(int v) noexcept
{
    _field.intVal = v;
    _type = Type::INTEGER;
}

Value::Value(float v) noexcept
{
    _field.floatVal = v;
    _type = Type::FLOAT;
}

Value::Value(double v) noexcept
{
    _field.doubleVal = v;
    _type = Type::DOUBLE;
}

Value::Value(bool v) noexcept
{
    _field.boolVal = v;
    _type = Type::BOOLEAN;
}

Value::Value(const char* v) : Value(v ? std::string_view(v) : std::string_view()) {}

Value::Value(std::string_view v)
{
    _field.strVal = new std::string(v);
    _type = Type::STRING;
}

Value::Value(const std::string& v)
{
    _field.strVal = new std::string(v);
    _type = Type::STRING;
}

Value::Value(std::string&& v)
{
    _field.strVal = new std::string(std::move(v));
    _type = Type::STRING;
}

Value::Value(const ValueVector& v)
{
    _field.vectorVal = new ValueVector(v);
    _type = Type::VECTOR;
}

Value::Value(ValueVector&& v)
{
    _field.vectorVal = new ValueVector(std::move(v));
    _type = Type::VECTOR;
    v.clear();
}

Value::Value(const ValueMap& v)
{
    _field.mapVal = new ValueMap(v);
    _type = Type::MAP;
}

Value::Value(ValueMap&& v)
{
    _field.mapVal = new ValueMap(std::move(v));
    _type = Type::MAP;
    v.clear();
}

Value::Value(const Value& other)
{
    assignCopy(other);
}

// The members already hold their NONE defaults when the body runs, so the clear inside adopt finds
// nothing to free. Being noexcept also lets a growing ValueVector move its elements instead of
// copying them deeply.
Value::Value(Value&& other) noexcept
{
    assignMove(other);
}

Value::~Value()
{
    clear();
}

Value& Value::operator=(const Value& other)
{
    assignCopy(other);
    return *this;
}

Value& Value::operator=(Value&& other) noexcept
{
    assignMove(other);
    return *this;
}

Value& Value::operator=(int v) noexcept
{
    assignInt(v);
    return *this;
}

Value& Value::operator=(float v) noexcept
{
    assignFloat(v);
    return *this;
}

Value& Value::operator=(double v) noexcept
{
    assignDouble(v);
    return *this;
}

Value& Value::operator=(bool v) noexcept
{
    assignBool(v);
    return *this;
}

Value& Value::operator=(const char* v)
{
    assignString(v ? std::string_view(v) : std::string_view());
    return *this;
}

Value& Value::operator=(std::string_view v)
{
    assignString(v);
    return *this;
}

Value& Value::operator=(const std::string& v)
{
    assignString(v);
    return *this;
}

Value& Value::operator=(std::string&& v)
{
    assignStringMove(std::move(v));
    return *this;
}

Value& Value::operator=(const ValueVector& v)
{
    assignVector(v);
    return *this;
}

// Takes over any pointer in field, which no other value may still own, or it would be deleted
// twice. Both arguments are passed by value, so they survive even if clear destroys the value they
// were read from.
void Value::adopt(Type type, Field field) noexcept
{
    clear();
    _field = field;
    _type = type;
}

void Value::assignCopy(const Value& other)
{
    if (this == &other)
        return;
    // The source may be an element of this value's own container, so the copy is made
    // in full before anything of this value is freed or overwritten.
    Field copied{0};
    switch (other._type)
    {
    case Type::NONE:
    case Type::INTEGER:
    case Type::FLOAT:
    case Type::DOUBLE:
    case Type::BOOLEAN:
        // A scalar source needs no separate copy: its tag and bits are copied into the arguments
        // before adopt frees a container that may hold it.
        adopt(other._type, other._field);
        return;
    case Type::STRING:
        // A string payload cannot contain another Value, so the source is separate here and the
        // text can be assigned in place.
        if (_type == Type::STRING)
            *_field.strVal = *other._field.strVal;
        else
        {
            copied.strVal = new std::string(*other._field.strVal);
            adopt(Type::STRING, copied);
        }
        return;
    case Type::VECTOR:
        assignVector(*other._field.vectorVal);
        return;
    case Type::MAP:
        if (_type == Type::MAP)
        {
            // Covers v = v.asValueMap()["k"] where "k" holds a map too: assigning straight into
            // the outer map could destroy the source while it is being read. If the copy throws,
            // the old contents are untouched.
            ValueMap fresh(*other._field.mapVal);
            *_field.mapVal = std::move(fresh);
        }
        else
        {
            copied.mapVal = new ValueMap(*other._field.mapVal);
            adopt(Type::MAP, copied);
        }
        return;
    case Type::INT_KEY_MAP:
        if (_type == Type::INT_KEY_MAP)
        {
            ValueMapIntKey fresh(*other._field.intKeyMapVal);
            *_field.intKeyMapVal = std::move(fresh);
        }
        else
        {
            copied.intKeyMapVal = new ValueMapIntKey(*other._field.intKeyMapVal);
            adopt(Type::INT_KEY_MAP, copied);
        }
        return;
    }
}

void Value::assignMove(Value& other) noexcept
{
    if (this == &other)
        return;
    // Detach the source first: it may live inside the payload that adopt frees.
    Field taken = other._field;
    Type type = other._type;
    // With the source turned to NONE, destroying it along with the old payload frees nothing. In v
    // = std::move(v.asValueVector()[0]) the vector is deleted with an empty first element, and the
    // taken payload survives.
    other._field.bits = 0;
    other._type = Type::NONE;
    adopt(type, taken);
}

void Value::assignInt(int v) noexcept
{
    Field field{0};
    field.intVal = v;
    adopt(Type::INTEGER, field);
}

void Value::assignFloat(float v) noexcept
{
    Field field{0};
    field.floatVal = v;
    adopt(Type::FLOAT, field);
}

void Value::assignDouble(double v) noexcept
{
    Field field{0};
    field.doubleVal = v;
    adopt(Type::DOUBLE, field);
}

void Value::assignBool(bool v) noexcept
{
    Field field{0};
    field.boolVal = v;
    adopt(Type::BOOLEAN, field);
}

void Value::assignString(std::string_view v)
{
    if (_type == Type::STRING)
    {
        // std::string::assign copes with a view of its own bytes.
        _field.strVal->assign(v.data(), v.size());
        return;
    }
    // The view may point at text held inside this value's own container, so the new string is
    // built before adopt frees that container.
    Field field{0};
    field.strVal = new std::string(v);
    adopt(Type::STRING, field);
}

void Value::assignStringMove(std::string&& v)
{
    if (_type == Type::STRING)
    {
        *_field.strVal = std::move(v);
        return;
    }
    Field field{0};
    field.strVal = new std::string(std::move(v));
    adopt(Type::STRING, field);
}

void Value::assignVector(const ValueVector& v)
{
    if (_type == Type::VECTOR)
    {
        // Handing a value its own vector, as in v = v.asValueVector(), changes nothing and skips a
        // full copy.
        if (&v == _field.vectorVal)
            return;
        // The source can also be a vector nested in an element of the held one, so it is copied
        // before the held elements are replaced.
        ValueVector fresh(v);
        *_field.vectorVal = std::move(fresh);
        return;
    }
    Field field{0};
    field.vectorVal = new ValueVector(v);
    adopt(Type::VECTOR, field);
}

int Value::asInt(int defaultValue) const
{
    switch (_type)
    {
    case Type::INTEGER:
        return _field.intVal;
    case Type::FLOAT:
        return valueTruncateToInt(_field.floatVal);
    case Type::DOUBLE:
        return valueTruncateToInt(_field.doubleVal);
    case Type::BOOLEAN:
        return _field.boolVal ? 1 : 0;
    case Type::STRING:
        return valueTextToInt(_field.strVal->c_str());
    default:
        return defaultValue;
    }
}

unsigned int Value::asUnsignedInt(unsigned int defaultValue) const
{
    switch (_type)
    {
    case Type::INTEGER:
        return static_cast<unsigned int>(_field.intVal);
    case Type::FLOAT:
        // Goes through 64 bits so that negative numbers wrap instead of saturating at zero: -1.5
        // truncates to -1, whose low 32 bits are 4294967295.
        return static_cast<unsigned int>(static_cast<uint64_t>(valueTruncateToInt64(_field.floatVal)));
    case Type::DOUBLE:
        return static_cast<unsigned int>(static_cast<uint64_t>(valueTruncateToInt64(_field.doubleVal)));
    case Type::BOOLEAN:
        return _field.boolVal ? 1u : 0u;
    case Type::STRING:
        return valueTextToUInt32(_field.strVal->c_str());
    default:
        return defaultValue;
    }
}

int64_t Value::asInt64(int64_t defaultValue) const
{
    switch (_type)
    {
    case Type::INTEGER:
        return _field.intVal;
    case Type::FLOAT:
        return valueTruncateToInt64(_field.floatVal);
    case Type::DOUBLE:
        return valueTruncateToInt64(_field.doubleVal);
    case Type::BOOLEAN:
        return _field.boolVal ? 1 : 0;
    case Type::STRING:
        // Text takes the 32-bit unsigned reading, so the result lies between 0 and 4294967295, and
        // "-1" gives 4294967295.
        return static_cast<int64_t>(valueTextToUInt32(_field.strVal->c_str()));
    default:
        return defaultValue;
    }
}

float Value::asFloat(float defaultValue) const
{
    switch (_type)
    {
    case Type::INTEGER:
        return static_cast<float>(_field.intVal);
    case Type::FLOAT:
        return _field.floatVal;
    case Type::DOUBLE:
        return static_cast<float>(_field.doubleVal);
    case Type::BOOLEAN:
        return _field.boolVal ? 1.0f : 0.0f;
    case Type::STRING:
        return static_cast<float>(utils::atof(_field.strVal->c_str()));
    default:
        return defaultValue;
    }
}

double Value::asDouble(double defaultValue) const
{
    switch (_type)
    {
    case Type::INTEGER:
        return _field.intVal;
    case Type::FLOAT:
        return _field.floatVal;
    case Type::DOUBLE:
        return _field.doubleVal;
    case Type::BOOLEAN:
        return _field.boolVal ? 1.0 : 0.0;
    case Type::STRING:
        return utils::atof(_field.strVal->c_str());
    default:
        return defaultValue;
    }
}

bool Value::asBool(bool defaultValue) const
{
    switch (_type)
    {
    case Type::INTEGER:
        return _field.intVal != 0;
    case Type::FLOAT:
        return _field.floatVal != 0.0f;
    case Type::DOUBLE:
        return _field.doubleVal != 0.0;
    case Type::BOOLEAN:
        return _field.boolVal;
    case Type::STRING:
        // The match is exact: any other text is true, including "False" and "00".
        return *_field.strVal != "0" && *_field.strVal != "false";
    default:
        return defaultValue;
    }
}

std::string Value::asString() const
{
    switch (_type)
    {
    case Type::INTEGER:
        return std::to_string(_field.intVal);
    case Type::FLOAT:
        // Seven digits hide the noise of widening a float to double, so 0.1f prints as "0.1". The
        // 17 digits used for doubles identify the exact value, so 0.1 prints as
        // "0.10000000000000001".
        return valueFormatGeneral(_field.floatVal, 7);
    case Type::DOUBLE:
        return valueFormatGeneral(_field.doubleVal, 17);
    case Type::BOOLEAN:
        return _field.boolVal ? "true" : "false";
    case Type::STRING:
        return *_field.strVal;
    default:
        return {};
    }
}

// Unlike asString this converts nothing. For a string, the view points into the owned text and is
// valid only until that text is changed or freed.
std::string_view Value::asStringView() const
{
    if (_type == Type::STRING)
        return *_field.strVal;
    return valueEmptyString;
}

ValueVector& Value::asValueVector()
{
    if (_type == Type::VECTOR)
        return *_field.vectorVal;
    AXLOGE("{}Value::asValueVector: the value is {}, not VECTOR\n", valueTypeName(_type));
    // One scratch vector per thread is shared by all values and emptied on each mismatch, so
    // anything written to it is lost at the next one, and references from two mismatches are the
    // same object.
    static thread_local ValueVector scratch;
    scratch.clear();
    return scratch;
}

const ValueVector& Value::asValueVector() const
{
    // Casting const away is sound because the non-const overload only reads this value and hands
    // out a reference, which becomes const again here.
    return const_cast<Value*>(this)->asValueVector();
}

ValueMap& Value::asValueMap()
{
    if (_type == Type::MAP)
        return *_field.mapVal;
    AXLOGE("{}Value::asValueMap: the value is {}, not MAP\n", valueTypeName(_type));
    static thread_local ValueMap scratch;
    scratch.clear();
    return scratch;
}

const ValueMap& Value::asValueMap() const
{
    return const_cast<Value*>(this)->asValueMap();
}

ValueMapIntKey& Value::asIntKeyMap()
{
    if (_type == Type::INT_KEY_MAP)
        return *_field.intKeyMapVal;
    AXLOGE("{}Value::asIntKeyMap: the value is {}, not INT_KEY_MAP\n", valueTypeName(_type));
    static thread_local ValueMapIntKey scratch;
    scratch.clear();
    return scratch;
}

const ValueMapIntKey& Value::asIntKeyMap() const
{
    return const_cast<Value*>(this)->asIntKeyMap();
}

// A vector holding 1 and "a" gives "\n[\n\t0: 1\n\t1: a\n]\n". Map entries come out in the
// container's own iteration order, which is not sorted.
std::string Value::getDescription() const
{
    std::string out("\n");
    describe(out, 0);
    return out;
}

// Appends this value and recurses into elements one level deeper. The caller has already written
// the indent and the key, so a scalar adds just its text and a line break; NONE adds only the
// break.
void Value::describe(std::string& out, int depth) const
{
    const char* open = nullptr;
    const char* close = nullptr;
    switch (_type)
    {
    case Type::VECTOR:
        open = "[\n";
        close = "]\n";
        break;
    case Type::MAP:
    case Type::INT_KEY_MAP:
        open = "{\n";
        close = "}\n";
        break;
    default:
        out += asString();
        out += '\n';
        return;
    }

    // A nested container follows "key: " on the same line, so it breaks the line first to put its
    // bracket on a line of its own. At depth 0 getDescription has already written that break.
    if (depth > 0)
        out += '\n';
    valueAppendTabs(out, depth);
    out += open;
    if (_type == Type::VECTOR)
    {
        size_t index = 0;
        for (const Value& element : *_field.vectorVal)
        {
            valueAppendTabs(out, depth + 1);
            out += std::to_string(index++);
            out += ": ";
            element.describe(out, depth + 1);
        }
    }
    else if (_type == Type::MAP)
    {
        for (const auto& [key, element] : *_field.mapVal)
        {
            valueAppendTabs(out, depth + 1);
            out += key;
            out += ": ";
            element.describe(out, depth + 1);
        }
    }
    else
    {
        for (const auto& [key, element] : *_field.intKeyMapVal)
        {
            valueAppendTabs(out, depth + 1);
            out += std::to_string(key);
            out += ": ";
            element.describe(out, depth + 1);
        }
    }
    valueAppendTabs(out, depth);
    out += close;
}

// Deleting a container destroys its elements, whose destructors call clear in turn, so a whole
// tree is freed from its root. Resetting the tag and bits afterwards makes a second call harmless.
void Value::clear() noexcept
{
    switch (_type)
    {
    case Type::STRING:
        delete _field.strVal;
        break;
    case Type::VECTOR:
        delete _field.vectorVal;
        break;
    case Type::MAP:
        delete _field.mapVal;
        break;
    case Type::INT_KEY_MAP:
        delete _field.intKeyMapVal;
        break;
    default:
        break;
    }
    _field.bits = 0;
    _type = Type::NONE;
}

// An existing payload of the same kind keeps its contents: reset(Type::VECTOR) on a vector of
// three elements leaves all three. Use clear first to be sure of an empty one.
void Value::reset(Type type)
{
    if (_type == type)
        return;
    Field field{0};
    switch (type)
    {
    case Type::STRING:
        field.strVal = new std::string();
        break;
    case Type::VECTOR:
        field.vectorVal = new ValueVector();
        break;
    case Type::MAP:
        field.mapVal = new ValueMap();
        break;
    case Type::INT_KEY_MAP:
        field.intKeyMapVal = new ValueMapIntKey();
        break;
    // Scalar kinds keep the zeroed field, so they start as 0, 0.0 or false.
    default:
        break;
    }
    // The new payload is allocated before the old one is freed, so a failed allocation leaves the
    // value as it was.
    adopt(type, field);
}

// The 4-byte tag is padded to the union's 8-byte alignment; a union member wider than 8 bytes
// would trip this check.
static_assert(sizeof(Value) == 16, "a value is an 8-byte payload and a 32-bit kind, padded");

} // namespace ax
