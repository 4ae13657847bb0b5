/*
 * Builds shader programs on demand and shares one instance per 64-bit id. Sources sit in two
 * tables, an array for built-in types and a hash map for custom programs; registering fills a
 * table, and the first load builds the program through the driver, stamps its type and id, sets
 * its layout and caches it. A built-in id is the type itself, a custom id a hash of both sources.
 * The cache owns one reference to each program, so a caller that keeps a returned pointer must
 * retain it.
 */
#include "engine/renderer/backend/ProgramManager.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/renderer/backend/DriverBase.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramStateRegistry.h"
#include "engine/renderer/backend/ShaderCache.h"
#include "engine/renderer/shaders/BuiltinShaders.h"

#include <xxhash.h>

#include <vector>

namespace ax::backend
{

namespace
{

ProgramManager* programManagerInstance = nullptr;

// Textures with a separate alpha texture carry this sampler flag.
constexpr int programManagerSeparateAlphaFlag = 2;

bool programManagerIsBuiltinId(uint64_t programId)
{
    // The upper 32 bits are tested before narrowing, because a hash such as 0x100000005 would
    // otherwise be cut to 5 and taken for POSITION_TEXTURE_COLOR.
    return (programId >> 32) == 0 && static_cast<uint32_t>(programId) < ProgramType::BUILTIN_COUNT;
}

} // namespace

// Creates the manager on first use. If init() fails, the half-built object is deleted and null is
// returned, so callers must check; the next call tries again.
ProgramManager* ProgramManager::getInstance()
{
    if (!programManagerInstance)
    {
        programManagerInstance = new ProgramManager();
        if (!programManagerInstance->init())
        {
            delete programManagerInstance;
            programManagerInstance = nullptr;
        }
    }
    return programManagerInstance;
}

void ProgramManager::destroyInstance()
{
    delete programManagerInstance;
    programManagerInstance = nullptr;
}

ProgramManager::ProgramManager()
{
    _customProgramInfos.max_load_factor(1.0f);
}

ProgramManager::~ProgramManager()
{
    // The state is null when init() could not create it, and this destructor runs on that path
    // too.
    if (_hashState)
        XXH64_freeState(_hashState);
    for (auto& entry : _cachedPrograms)
        entry.second->release();
    ShaderCache::destroyInstance();
    _cachedPrograms.clear();
    _customProgramInfos.clear();
}

bool ProgramManager::init()
{
    // Comes first, since custom ids depend on this state and a failure here returns before the
    // search path or the registry is touched.
    _hashState = XXH64_createState();
    if (!_hashState)
    {
        AXLOGE("{}ProgramManager: can't create the program hash state\n");
        return false;
    }

    FileUtils* fileUtils = FileUtils::getInstance();
    fileUtils->addSearchPath(fileUtils->getDefaultResourceRootPath() + "axslc");

    registerBuiltinPrograms();

    ProgramStateRegistry* registry = ProgramStateRegistry::getInstance();
    // Pairs three programs with the variant for the separate alpha flag; HSV with flag 2, for
    // example, maps to HSV_ETC1. Only type numbers are passed, so no program is built here.
    registry->registerProgram(ProgramType::POSITION_TEXTURE_COLOR, programManagerSeparateAlphaFlag,
                              ProgramType::ETC1);
    registry->registerProgram(ProgramType::GRAY_LUMA, programManagerSeparateAlphaFlag,
                              ProgramType::ETC1_GRAY);
    registry->registerProgram(ProgramType::HSV, programManagerSeparateAlphaFlag, ProgramType::HSV_ETC1);
    return true;
}

// Copies the sources and layout type of each built-in program into its table slot; nothing is
// built until a type is first requested. Type 38 gets no entry, and its empty vertex source marks
// it as unavailable.
void ProgramManager::registerBuiltinPrograms()
{
    using namespace ax::shaders;
    using L = VertexLayoutType;
    auto entry = [this](uint32_t type, std::string_view vs, std::string_view fs, VertexLayoutType layout) {
        _builtinPrograms[type] = ProgramInfo{std::string(vs), std::string(fs), layout};
    };

    entry(ProgramType::DRAW_NODE, drawNode_vert, drawNode_frag, L::POS2_COLOR_TEX);
    entry(ProgramType::DRAW_NODE_POINT, drawNodePoint_vert, positionColor_frag, L::POS2_COLOR_TEX);
    entry(ProgramType::POSITION_COLOR, positionColor_vert, positionColor_frag, L::POS3_COLORF);
    entry(ProgramType::POSITION_UCOLOR, positionUColor_vert, positionColor_frag, L::POS2);
    entry(ProgramType::POSITION_TEXTURE, positionTexture_vert, positionTexture_frag, L::POS2_TEX);
    entry(ProgramType::POSITION_TEXTURE_COLOR, positionTextureColor_vert, positionTextureColor_frag,
          L::POS3_COLOR_TEX);
    entry(ProgramType::POSITION_TEXTURE_COLOR_ALPHA_TEST, positionTextureColor_vert,
          positionTextureColorAlphaTest_frag, L::POS3_COLOR_TEX);
    entry(ProgramType::LABEL_NORMAL, positionTextureColor_vert, label_normal_frag, L::POS3_COLOR_TEX);
    entry(ProgramType::LABEL_OUTLINE, positionTextureColor_vert, label_outline_frag, L::POS3_COLOR_TEX);
    entry(ProgramType::LABEL_DISTANCE_NORMAL, positionTextureColor_vert, label_distanceNormal_frag,
          L::POS3_COLOR_TEX);
    entry(ProgramType::LABEL_DISTANCE_OUTLINE, positionTextureColor_vert, label_distanceOutline_frag,
          L::POS3_COLOR_TEX);
    entry(ProgramType::LABEL_DISTANCE_GLOW, positionTextureColor_vert, label_distanceGlow_frag,
          L::POS3_COLOR_TEX);
    entry(ProgramType::LAYER_RADIAL_GRADIENT, position_vert, layer_radialGradient_frag, L::POS2);
    entry(ProgramType::ETC1, positionTextureColor_vert, etc1_frag, L::POS3_COLOR_TEX);
    entry(ProgramType::ETC1_GRAY, positionTextureColor_vert, etc1Gray_frag, L::POS3_COLOR_TEX);
    entry(ProgramType::GRAY_LUMA, positionTextureColor_vert, grayLuma_frag, L::POS3_COLOR_TEX);
    entry(ProgramType::CAMERA_CLEAR, cameraClear_vert, positionColor_frag, L::POS3_COLOR_TEX);
    entry(ProgramType::TERRAIN_3D, terrain_vert, terrain_frag, L::POS3_TEX_NORMAL);
    entry(ProgramType::LINE_COLOR_3D, lineColor3D_vert, positionColor_frag, L::POS3_COLOR);
    entry(ProgramType::SKYBOX_3D, skybox_vert, skybox_frag, L::POS3_BY_NAME);
    entry(ProgramType::SKINPOSITION_TEXTURE_3D, skinPositionTexture_vert, textureUColor_frag, L::NONE);
    entry(ProgramType::SKINPOSITION_NORMAL_TEXTURE_3D, skinPositionNormalTexture_vert,
          colorNormalTexture_frag, L::NONE);
    entry(ProgramType::POSITION_NORMAL_TEXTURE_3D, positionNormalTexture_vert, colorNormalTexture_frag,
          L::NONE);
    entry(ProgramType::POSITION_NORMAL_3D, positionNormalTexture_vert, colorNormal_frag, L::NONE);
    entry(ProgramType::POSITION_TEXTURE_3D, positionTexture3D_vert, textureUColor_frag, L::NONE);
    entry(ProgramType::POSITION_TEXTURE_3D_INSTANCE, positionTexture3DInstance_vert, textureUColor_frag,
          L::NONE);
    entry(ProgramType::POSITION_3D, position_vert, positionUColor_frag, L::NONE);
    entry(ProgramType::POSITION_BUMPEDNORMAL_TEXTURE_3D, positionBumpedNormalTexture_vert,
          bumpedNormalTexture_frag, L::NONE);
    entry(ProgramType::SKINPOSITION_BUMPEDNORMAL_TEXTURE_3D, skinPositionBumpedNormalTexture_vert,
          bumpedNormalTexture_frag, L::NONE);
    entry(ProgramType::PARTICLE_TEXTURE_3D, particle_vert, positionTextureColorUColor_frag,
          L::POS3_TEX_COLORF);
    entry(ProgramType::PARTICLE_COLOR_3D, particle_vert, colorUColor_frag, L::POS3_TEX_COLORF);
    entry(ProgramType::QUAD_COLOR_2D, positionColor_vert, colorUColor_frag, L::NONE);
    entry(ProgramType::QUAD_TEXTURE_2D, quadTexture_vert, positionTextureColorUColor_frag, L::NONE);
    entry(ProgramType::HSV, positionTextureColor_vert, hsv_frag, L::POS3_COLOR_TEX);
    entry(ProgramType::HSV_ETC1, positionTextureColor_vert, hsvEtc1_frag, L::POS3_COLOR_TEX);
    entry(ProgramType::VIDEO_TEXTURE_YUY2, positionTextureColor_vert, videoTextureYUY2_frag,
          L::POS3_COLOR_TEX);
    entry(ProgramType::VIDEO_TEXTURE_NV12, positionTextureColor_vert, videoTextureNV12_frag,
          L::POS3_COLOR_TEX);
    entry(ProgramType::VIDEO_TEXTURE_I420, positionTextureColor_vert, videoTextureI420_frag,
          L::POS3_COLOR_TEX);
    entry(ProgramType::ICE, fx_vert, ice_frag, L::POS3_COLOR_TEX);
    entry(ProgramType::GRAY, fx_vert, fxGray_frag, L::POS3_COLOR_TEX);
    entry(ProgramType::BRIGHT, fx_vert, bright_frag, L::POS3_COLOR_TEX);
}

Program* ProgramManager::getBuiltinProgram(uint32_t type)
{
    // The range test must come before the array access. An empty vertex source means an unfilled
    // slot, as with type 38 until registerProgram() fills it.
    if (type >= ProgramType::BUILTIN_COUNT || _builtinPrograms[type].vertexShader.empty())
    {
        AXLOGE("{}ProgramManager: no built-in program of type {}\n", type);
        return nullptr;
    }
    const ProgramInfo& info = _builtinPrograms[type];
    return loadProgram(info.vertexShader, info.fragmentShader, type, type, info.layoutType);
}

Program* ProgramManager::loadProgram(uint64_t programId)
{
    if (programManagerIsBuiltinId(programId))
        return getBuiltinProgram(static_cast<uint32_t>(programId));

    // Only registered programs are found here. One loaded straight from its sources is cached but
    // not added to this table, so asking for it by id fails.
    auto found = _customProgramInfos.find(programId);
    if (found == _customProgramInfos.end())
    {
        AXLOGE("{}ProgramManager: no custom program registered under id {:#018x}\n", programId);
        return nullptr;
    }
    // Copies: a driver call below must not see the table change under it.
    const ProgramInfo info = found->second;
    return loadProgram(info.vertexShader, info.fragmentShader, ProgramType::CUSTOM_PROGRAM, programId,
                       info.layoutType);
}

// The sources hash to the same id that registerCustomProgram() gives them, so both routes share
// one cached program.
Program* ProgramManager::loadProgram(std::string_view vertexShader, std::string_view fragmentShader,
                                     VertexLayoutType layoutType)
{
    const uint64_t programId = computeProgramId(vertexShader, fragmentShader);
    return loadProgram(vertexShader, fragmentShader, ProgramType::CUSTOM_PROGRAM, programId, layoutType);
}

// The other loads end here. A hit returns the cached program as it is, so the sources and layout
// passed in count only when the id is not cached yet.
Program* ProgramManager::loadProgram(std::string_view vertexShader, std::string_view fragmentShader,
                                     uint32_t programType, uint64_t programId, VertexLayoutType layoutType)
{
    auto found = _cachedPrograms.find(programId);
    if (found != _cachedPrograms.end())
        return found->second;

    Program* program = DriverBase::getInstance()->newProgram(vertexShader, fragmentShader);
    if (!program)
    {
        AXLOGE("{}ProgramManager: the driver made no program for id {:#018x} (type {})\n", programId,
               programType);
        return nullptr;
    }
    // The id must equal the cache key, because unloadProgram() finds the entry through
    // getProgramId().
    program->setProgramIds(programType, programId);
    if (layoutType < VertexLayoutType::COUNT)
        program->setupVertexLayout(layoutType);
    _cachedPrograms.emplace(programId, program);
    return program;
}

uint64_t ProgramManager::registerCustomProgram(std::string_view vertexShader, std::string_view fragmentShader,
                                               VertexLayoutType layoutType, bool force)
{
    return registerProgram(ProgramType::CUSTOM_PROGRAM, vertexShader, fragmentShader, layoutType, force);
}

// Types below 42 overwrite their table slot whatever `force` says, and the type comes back as the
// id; other types are treated as custom. A program already cached under the id stays in use until
// it is unloaded, and only the next build takes the new entry.
uint64_t ProgramManager::registerProgram(uint32_t programType, std::string_view vertexShader,
                                         std::string_view fragmentShader, VertexLayoutType layoutType,
                                         bool force)
{
    if (programType < ProgramType::BUILTIN_COUNT)
    {
        _builtinPrograms[programType] =
            ProgramInfo{std::string(vertexShader), std::string(fragmentShader), layoutType};
        return programType;
    }

    const uint64_t programId = computeProgramId(vertexShader, fragmentShader);
    auto found = _customProgramInfos.find(programId);
    if (found == _customProgramInfos.end())
    {
        _customProgramInfos.emplace(
            programId, ProgramInfo{std::string(vertexShader), std::string(fragmentShader), layoutType});
        return programId;
    }
    // Zero reports that these sources are already registered; the stored layout type stays as it
    // was.
    if (!force)
        return 0;
    found.value() = ProgramInfo{std::string(vertexShader), std::string(fragmentShader), layoutType};
    return programId;
}

void ProgramManager::unloadProgram(Program* program)
{
    if (!program)
        return;
    // The pointer is compared as well as the id: a program the manager did not stamp still has id
    // 0, which would otherwise match the cached DRAW_NODE program and unload it.
    auto found = _cachedPrograms.find(program->getProgramId());
    if (found == _cachedPrograms.end() || found->second != program)
        return;
    // Whoever retained the program keeps it alive after this release, while the next load of its
    // id builds a new one.
    _cachedPrograms.erase(found);
    program->release();
}

void ProgramManager::unloadUnusedPrograms()
{
    std::vector<Program*> unused;
    for (auto it = _cachedPrograms.begin(); it != _cachedPrograms.end();)
    {
        if (it->second->getReferenceCount() == 1)
        {
            unused.push_back(it->second);
            it = _cachedPrograms.erase(it);
        }
        else
            ++it;
    }
    // Released after the walk, so that no program's destructor runs while the map is being
    // iterated.
    for (Program* program : unused)
        program->release();
}

void ProgramManager::unloadAllPrograms()
{
    ProgramStateRegistry::getInstance()->clearPrograms();
    // The cache is emptied into a local map before any release, so code run by a destructor finds
    // no dying program in it. The clear() gives the moved-from map a definite empty state.
    auto programs = std::move(_cachedPrograms);
    _cachedPrograms.clear();
    for (auto& entry : programs)
        entry.second->release();
}

// Feeding both sources to one state hashes them as if joined, vertex first, without building the
// joined string. The seed is fixed, so the same pair gives the same id in every run. Calls share
// the state, so each must reset it first.
uint64_t ProgramManager::computeProgramId(std::string_view vertexShader, std::string_view fragmentShader)
{
    XXH64_reset(_hashState, 0);
    XXH64_update(_hashState, vertexShader.data(), vertexShader.size());
    XXH64_update(_hashState, fragmentShader.data(), fragmentShader.size());
    return XXH64_digest(_hashState);
}

} // namespace ax::backend
