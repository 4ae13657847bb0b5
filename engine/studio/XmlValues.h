#pragma once

#include <cstdint>

// The number and flag rules of the editor's XML attributes: the C library's atoi, atol and
// atof, whatever locale the process runs in, and "True" as the only true text.
namespace axstudio::xml
{

// Leading blanks, an optional sign, then decimal digits; 0 when there are none. A value past
// the range of a long is held at its end, then cut to 32 bits as the C library's atoi does.
int32_t toInt(const char* text);
int64_t toLong(const char* text);
// The engine's atof: at most seven digits after the point, '.' as the decimal point.
float toFloat(const char* text);
bool isTrue(const char* text);

} // namespace axstudio::xml
