/*
 * Turns attribute text into numbers and flags without throwing or reporting errors; toInt is a cut
 * of what toLong parsed.
 */
#include "engine/studio/XmlValues.h"

#include "engine/base/Utils.h"

#include <cstring>
#include <limits>

namespace axstudio::xml
{

int64_t toLong(const char* text)
{
    if (text == nullptr)
        return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // Accumulated as a negative number, whose range reaches the long's minimum.
    int64_t value = 0;
    bool overflow = false;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const int digit = *p - '0';
        // Tested before multiplying, so the signed arithmetic cannot overflow. With value at
        // -922337203685477580, a digit 8 still fits and gives the minimum, while a 9 sets the
        // flag, which stays set through the remaining digits.
        if (value < (std::numeric_limits<int64_t>::min() + digit) / 10)
            overflow = true;
        else
            value = value * 10 - digit;
    }
    if (overflow)
        return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    if (negative)
        return value;
    return value == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -value;
}

int32_t toInt(const char* text)
{
    // Keeps the low 32 bits: "4294967297" gives 1, and text past the long's maximum gives -1.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(toLong(text))));
}

float toFloat(const char* text)
{
    return static_cast<float>(ax::utils::atof(text));
}

bool isTrue(const char* text)
{
    return text != nullptr && std::strcmp(text, "True") == 0;
}

} // namespace axstudio::xml
