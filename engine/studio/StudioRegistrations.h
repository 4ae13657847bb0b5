#pragma once

namespace axstudio
{

// Registers the engine's creators with the object factory: the static records of the
// studio's components, readers and widgets, in one list (a static library would drop
// records kept in their own files). The factory runs it once per process.
void registerStudioCreators();

} // namespace axstudio
