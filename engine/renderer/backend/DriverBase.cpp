/*
 * Owns the single driver pointer: getInstance fills it with an OpenGL driver when it is null, and
 * destroyInstance nulls it, so a later getInstance builds a new driver.
 */
#include "engine/renderer/backend/DriverBase.h"

#include "engine/renderer/backend/opengl/DriverGL.h"

namespace ax::backend
{

namespace
{
DriverBase* driverBaseInstance = nullptr;
} // namespace

DriverBase* DriverBase::getInstance()
{
    if (!driverBaseInstance)
        driverBaseInstance = new DriverGL();
    return driverBaseInstance;
}

void DriverBase::destroyInstance()
{
    delete driverBaseInstance;
    driverBaseInstance = nullptr;
}

} // namespace ax::backend
