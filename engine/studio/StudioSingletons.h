#pragma once

namespace axstudio
{

// The studio's teardown: every reader singleton, then the loader and the other studio
// singletons, in a fixed order. A getter called later makes a new singleton.
void destroyStudioSingletons();

} // namespace axstudio
