#include "engine/base/Vec4.h"

namespace ax
{

// Margins and float colours reinterpret these four floats.
static_assert(sizeof(Vec4) == 4 * sizeof(float));

} // namespace ax
