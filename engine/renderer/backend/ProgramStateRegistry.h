#pragma once

#include <tsl/robin_map.h>

#include <cstdint>

namespace ax::backend
{

class ProgramState;

// Which built-in program a node gets for a program type and the texture's sampler flags
// (flag 2: a separate alpha texture). Keys are type << 16 | flags; a mapping of 0 counts
// as none. Main thread only.
class ProgramStateRegistry
{
public:
    static ProgramStateRegistry* getInstance();
    static void destroyInstance();

    void registerProgram(uint32_t programType, int textureSamplerFlags, uint32_t builtinProgramType);
    // The mapped type, or `programType` itself when there is no mapping.
    uint32_t getProgramType(uint32_t programType, int textureSamplerFlags) const;
    // A new state with one reference that the caller owns; null with a log line when the
    // program cannot be built.
    ProgramState* newProgramState(uint32_t programType, int textureSamplerFlags);
    void clearPrograms();

private:
    ProgramStateRegistry() = default;
    ProgramStateRegistry(const ProgramStateRegistry&) = delete;
    ProgramStateRegistry& operator=(const ProgramStateRegistry&) = delete;

    tsl::robin_map<uint32_t, uint32_t> _registry;
};

} // namespace ax::backend
