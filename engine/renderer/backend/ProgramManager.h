#pragma once

#include <tsl/robin_map.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct XXH64_state_s;

namespace ax::backend
{

class Program;
enum class VertexLayoutType : uint32_t;

// The built-in program table, the custom programs registered by their sources and the
// cache of loaded programs.
//
// - getInstance creates the manager on first use (adds the "axslc" search path, fills the
//   built-in table, registers the separate-alpha programs with ProgramStateRegistry).
// - Every load returns a program the caller does not own: the cache holds the one
//   reference; program states retain what they use. A program is built once per id.
// - Built-in ids are the types 0..41; other programs are CUSTOM_PROGRAM with the XXH64 of
//   their vertex source followed by their fragment source as id.
// - Main thread only.
class ProgramManager
{
public:
    static ProgramManager* getInstance();
    static void destroyInstance();

    virtual ~ProgramManager();

    // Null with a log line for type 38 and for types of 42 or more.
    Program* getBuiltinProgram(uint32_t type);
    // Built-in when the high half is 0 and the low half below 42, else the registered custom
    // program; null when none is registered under the id.
    Program* loadProgram(uint64_t programId);
    Program* loadProgram(std::string_view vertexShader, std::string_view fragmentShader,
                         VertexLayoutType layoutType);
    // The general load: a cached program of `programId` is returned as is, whatever the
    // other arguments.
    Program* loadProgram(std::string_view vertexShader, std::string_view fragmentShader, uint32_t programType,
                         uint64_t programId, VertexLayoutType layoutType);

    uint64_t registerCustomProgram(std::string_view vertexShader, std::string_view fragmentShader,
                                   VertexLayoutType layoutType, bool force = false);
    // A type below 42 overwrites that built-in entry (a loaded program of it stays in use)
    // and returns the type; otherwise returns the content id, or 0 when the id is already
    // registered and `force` is false.
    uint64_t registerProgram(uint32_t programType, std::string_view vertexShader,
                             std::string_view fragmentShader, VertexLayoutType layoutType,
                             bool force = false);

    void unloadProgram(Program* program);
    void unloadUnusedPrograms();
    // Also empties the ProgramStateRegistry.
    void unloadAllPrograms();

    // XXH64 (seed 0) of the vertex source followed by the fragment source.
    uint64_t computeProgramId(std::string_view vertexShader, std::string_view fragmentShader);

private:
    struct ProgramInfo
    {
        std::string vertexShader;
        std::string fragmentShader;
        VertexLayoutType layoutType{};
    };

    ProgramManager();
    ProgramManager(const ProgramManager&) = delete;
    ProgramManager& operator=(const ProgramManager&) = delete;

    bool init();
    void registerBuiltinPrograms();

    std::array<ProgramInfo, 42> _builtinPrograms;
    tsl::robin_map<uint64_t, ProgramInfo> _customProgramInfos;
    tsl::robin_map<uint64_t, Program*> _cachedPrograms;
    XXH64_state_s* _hashState = nullptr;
};

} // namespace ax::backend
