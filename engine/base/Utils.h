#pragma once

namespace ax::utils
{

// Text to double independent of the process locale ('.' is always the decimal point).
// Reads at most the first 255 bytes and at most 7 digits after the point; otherwise
// accepts what the C library's atof accepts. Null or text without a number gives 0.
double atof(const char* str);

} // namespace ax::utils
