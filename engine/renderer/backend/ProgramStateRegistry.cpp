/*
 * Maps a program type and sampler flags to a built-in program type and creates program states from
 * the result. Lookups fall back to the requested type, so only the exceptions need registering.
 * The registry holds plain numbers and no programs; each new state retains its own program.
 */
#include "engine/renderer/backend/ProgramStateRegistry.h"

#include "engine/base/Log.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"

namespace ax::backend
{

namespace
{

ProgramStateRegistry* programStateRegistryInstance = nullptr;

uint32_t programStateRegistryKey(uint32_t programType, int textureSamplerFlags)
{
    // Type 5 with flags 2 gives 5 × 65536 + 2 = 327682. Flags must stay within 0 to 65535 and
    // types below 65536, or different pairs could share a key.
    return (programType << 16) | static_cast<uint32_t>(textureSamplerFlags);
}

} // namespace

ProgramStateRegistry* ProgramStateRegistry::getInstance()
{
    if (!programStateRegistryInstance)
        programStateRegistryInstance = new ProgramStateRegistry();
    return programStateRegistryInstance;
}

void ProgramStateRegistry::destroyInstance()
{
    delete programStateRegistryInstance;
    programStateRegistryInstance = nullptr;
}

void ProgramStateRegistry::registerProgram(uint32_t programType, int textureSamplerFlags,
                                           uint32_t builtinProgramType)
{
    // The last registration for a pair wins; registering 0 brings the fallback back.
    _registry[programStateRegistryKey(programType, textureSamplerFlags)] = builtinProgramType;
}

uint32_t ProgramStateRegistry::getProgramType(uint32_t programType, int textureSamplerFlags) const
{
    auto found = _registry.find(programStateRegistryKey(programType, textureSamplerFlags));
    if (found == _registry.end() || found->second == 0)
        return programType;
    return found->second;
}

ProgramState* ProgramStateRegistry::newProgramState(uint32_t programType, int textureSamplerFlags)
{
    // Mapped once only: with 5 to 9 and 9 to 12 registered for the same flags, type 5 gets program
    // 9.
    const uint32_t type = getProgramType(programType, textureSamplerFlags);
    Program* program = Program::getBuiltinProgram(type);
    if (!program)
    {
        AXLOGE("{}ProgramStateRegistry: no program for type {} with sampler flags {}\n", programType,
               textureSamplerFlags);
        return nullptr;
    }
    return new ProgramState(program);
}

void ProgramStateRegistry::clearPrograms()
{
    _registry.clear();
}

} // namespace ax::backend
