#include "engine/base/Utils.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace ax::utils
{

namespace
{

bool utilsIsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool utilsIsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// from_chars leaves the value alone when the number is out of range, where atof gives
// infinity (overflow) or zero (underflow). Tell them apart by the number's order of
// magnitude: digits before the point and the written exponent, in the radix of the
// exponent (2 for hex, which counts 4 per digit).
bool utilsOverflows(std::string_view number, bool hex)
{
    const char exponentMark = hex ? 'p' : 'e';
    size_t exponentAt = number.size();
    for (size_t i = 0; i < number.size(); ++i)
    {
        if (number[i] == exponentMark || number[i] == exponentMark - ('a' - 'A'))
        {
            exponentAt = i;
            break;
        }
    }
    std::string_view mantissa = number.substr(0, exponentAt);

    int64_t exponent = 0;
    if (exponentAt < number.size())
    {
        size_t i = exponentAt + 1;
        bool negative = false;
        if (i < number.size() && (number[i] == '+' || number[i] == '-'))
            negative = number[i++] == '-';
        for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i)
        {
            if (exponent < 1000000000)
                exponent = exponent * 10 + (number[i] - '0');
        }
        if (negative)
            exponent = -exponent;
    }

    size_t point = mantissa.find('.');
    if (point == std::string_view::npos)
        point = mantissa.size();
    int64_t magnitude = 0;
    for (size_t i = 0; i < mantissa.size(); ++i)
    {
        if (i == point || mantissa[i] == '0')
            continue;
        // The first significant digit sets the magnitude.
        magnitude = i < point ? static_cast<int64_t>(point - i - 1) : -static_cast<int64_t>(i - point);
        break;
    }
    return (hex ? magnitude * 4 : magnitude) + exponent > 0;
}

// What the C library's atof does with "C" locale rules.
double utilsParseDouble(const char* p, const char* end)
{
    while (p < end && utilsIsSpace(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    // from_chars would take a second '-' as the sign; atof takes no number there.
    if (p == end || *p == '+' || *p == '-')
        return 0.0;

    bool hex = false;
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
    {
        const char* digits = p + 2;
        if (utilsIsHexDigit(digits[0]) ||
            (digits[0] == '.' && digits + 1 < end && utilsIsHexDigit(digits[1])))
        {
            hex = true;
            p = digits;
        }
    }

    double value = 0.0;
    auto result = std::from_chars(p, end, value, hex ? std::chars_format::hex : std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
    {
        std::string_view number(p, static_cast<size_t>(result.ptr - p));
        value = utilsOverflows(number, hex) ? std::numeric_limits<double>::infinity() : 0.0;
    }
    else if (result.ec != std::errc())
    {
        value = 0.0;
    }
    return negative ? -value : value;
}

} // namespace

double atof(const char* str)
{
    if (str == nullptr)
        return 0.0;
    char buffer[256];
    size_t length = strnlen(str, sizeof(buffer) - 1);
    std::memcpy(buffer, str, length);
    buffer[length] = '\0';
    // Keep at most 7 digits after the point.
    const void* point = std::memchr(buffer, '.', length < 248 ? length : 248);
    if (point != nullptr)
    {
        size_t cut = static_cast<size_t>(static_cast<const char*>(point) - buffer) + 8;
        if (cut < length)
        {
            buffer[cut] = '\0';
            length = cut;
        }
    }
    return utilsParseDouble(buffer, buffer + length);
}

} // namespace ax::utils
