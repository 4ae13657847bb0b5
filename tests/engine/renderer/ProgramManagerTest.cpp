/*
 * Exercises the path from sources or a program type to a cached Program: registering, loading,
 * sharing and unloading through ProgramManager, and the mapping of types by ProgramStateRegistry.
 * The singletons hold the state under test, so the fixture destroys the manager and the registry
 * after each test to keep registrations from leaking into the next. Programs returned by the
 * manager are borrowed from its cache, and a pointer outlives an unload only if the test has
 * retained it. States made by the registry belong to the caller and are released here.
 */
#include "engine/renderer/backend/ProgramManager.h"

#include "engine/base/FileUtils.h"
#include "engine/renderer/backend/DriverBase.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/ProgramStateRegistry.h"
#include "engine/renderer/backend/ShaderCache.h"
#include "engine/renderer/backend/VertexLayout.h"
#include "engine/renderer/backend/opengl/GLStateCache.h"
#include "tests/support/GLTestFixtures.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <algorithm>
#include <memory>
#include <string>

namespace
{

using namespace ax::backend;

// A minimal custom pair in the built-in style; `tag` makes the source (and its id) unique.
std::string customVertexSource(const std::string& tag = "")
{
    // The tag sits in a GLSL comment, so it changes the text and therefore the hash but not what
    // the shader does. It comes after the version directive, which must open the source.
    return "#version 300 es\n// " + tag +
           "\nlayout(location = 0) in vec4 a_position;\n"
           "layout(location = 10) in vec4 a_color;\n"
           "layout(location = 2) in vec2 a_texCoord;\n"
           "out vec4 v_color;\nout vec2 v_texCoord;\n"
           "layout(std140) uniform vs_ub { mat4 u_MVPMatrix; };\n"
           "void main() { gl_Position = u_MVPMatrix * a_position; v_color = a_color; v_texCoord = "
           "a_texCoord; }\n";
}

const std::string customFragmentSource = "#version 300 es\nprecision mediump float;\nprecision highp int;\n"
                                         "in vec4 v_color;\nin vec2 v_texCoord;\n"
                                         "layout(location = 0) out vec4 FragColor;\n"
                                         "void main() { FragColor = v_color; }\n";

class ProgramManagerTest : public vorn::test::GLContextSuite
{
protected:
    // Drops the cached programs together with the registrations, so tests that register a
    // replacement for a built-in type cannot affect the others.
    void TearDown() override
    {
        ProgramManager::destroyInstance();
        ProgramStateRegistry::destroyInstance();
    }

    static ProgramManager* manager() { return ProgramManager::getInstance(); }
};

TEST_F(ProgramManagerTest, BuiltinProgramIsLoadedOnceWithItsTypeAsId)
{
    Program* first = manager()->getBuiltinProgram(ProgramType::POSITION_TEXTURE_COLOR);
    ASSERT_NE(first, nullptr);
    // Taken after the first load and compared after the second: an unchanged count shows that
    // nothing was compiled again.
    const std::size_t modules = ShaderCache::getInstance()->getModuleCount();
    Program* second = Program::getBuiltinProgram(ProgramType::POSITION_TEXTURE_COLOR);

    EXPECT_EQ(second, first);
    EXPECT_EQ(ShaderCache::getInstance()->getModuleCount(), modules);
    EXPECT_EQ(first->getProgramType(), 5u);
    EXPECT_EQ(first->getProgramId(), 5u);
    // Only the cache holds it.
    EXPECT_EQ(first->getReferenceCount(), 1u);
}

TEST_F(ProgramManagerTest, MissingBuiltinTypesGiveNullAndALogLine)
{
    // 38 lies below the highest built-in type loaded in the next test, 41, yet has no program. 42
    // is the first value past it, and 4096 is far beyond.
    for (uint32_t type : {38u, 42u, 4096u})
    {
        // A fresh capture for each type, so that a line logged for an earlier one cannot satisfy
        // the check.
        vorn::test::LogCapture cap;
        EXPECT_EQ(manager()->getBuiltinProgram(type), nullptr) << type;
        EXPECT_TRUE(cap.contains("ProgramManager: no built-in program of type " + std::to_string(type)))
            << type;
    }
}

TEST_F(ProgramManagerTest, LoadByIdSeparatesBuiltinFromCustomIds)
{
    Program* builtin = manager()->loadProgram(uint64_t{41});
    ASSERT_NE(builtin, nullptr);
    EXPECT_EQ(builtin->getProgramType(), ProgramType::BRIGHT);

    // 42 and an id with a non-zero high half are custom ids, and none is registered.
    for (uint64_t id : {uint64_t{42}, (uint64_t{1} << 32) | 5u})
    {
        // The second id has 5, a valid built-in type, in its low half. Cutting the id to 32 bits
        // would wrongly return that program in place of null.
        vorn::test::LogCapture cap;
        EXPECT_EQ(manager()->loadProgram(id), nullptr) << id;
        EXPECT_TRUE(cap.contains("ProgramManager: no custom program registered under id")) << id;
    }
}

TEST_F(ProgramManagerTest, LoadBySourcesKeepsTheFirstLayout)
{
    const std::string vs = customVertexSource("layout");
    Program* first = manager()->loadProgram(vs, customFragmentSource, VertexLayoutType::POS3_COLOR_TEX);
    ASSERT_NE(first, nullptr);
    // The layout type is not part of the identity: the same sources give the cached program, and
    // asking with NONE does not clear the layout it was first loaded with.
    Program* second = manager()->loadProgram(vs, customFragmentSource, VertexLayoutType::NONE);

    EXPECT_EQ(second, first);
    EXPECT_EQ(first->getProgramType(), ProgramType::CUSTOM_PROGRAM);
    // The id is the 64-bit xxHash, seed 0, of the vertex source followed directly by the fragment
    // source, with no separator. It is computed here independently of the manager.
    const std::string both = vs + customFragmentSource;
    EXPECT_EQ(first->getProgramId(), XXH64(both.data(), both.size(), 0));
    EXPECT_EQ(first->getVertexLayout()->getStride(), 24u);
    EXPECT_EQ(first->getVertexShader(), vs);
    EXPECT_EQ(first->getFragmentShader(), customFragmentSource);
}

TEST_F(ProgramManagerTest, RegisterCustomProgramTwiceNeedsForce)
{
    const std::string vs = customVertexSource("register");
    const std::string both = vs + customFragmentSource;
    const uint64_t expected = XXH64(both.data(), both.size(), 0);

    EXPECT_EQ(manager()->registerCustomProgram(vs, customFragmentSource, VertexLayoutType::POS3_COLOR_TEX),
              expected);
    // 0 signals that the id was already taken. No program has been loaded yet, so it is the
    // registration itself that blocks the second call.
    EXPECT_EQ(manager()->registerCustomProgram(vs, customFragmentSource, VertexLayoutType::NONE), 0u);
    // The first registration stays: its layout type is the one loaded.
    Program* program = manager()->loadProgram(expected);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->getProgramType(), ProgramType::CUSTOM_PROGRAM);
    EXPECT_EQ(program->getProgramId(), expected);
    EXPECT_EQ(program->getVertexLayout()->getStride(), 24u);

    // With force set, the same call succeeds and returns the same id, since the sources have not
    // changed.
    EXPECT_EQ(manager()->registerCustomProgram(vs, customFragmentSource, VertexLayoutType::NONE, true),
              expected);
}

TEST_F(ProgramManagerTest, ReregisteredBuiltinTakesEffectOnlyAfterUnload)
{
    Program* original = manager()->getBuiltinProgram(ProgramType::POSITION_TEXTURE_COLOR);
    ASSERT_NE(original, nullptr);
    // Copied as a string, so the later comparison does not depend on the program's own storage.
    const std::string originalSource = original->getVertexShader();
    const std::string replacement = customVertexSource("replacement");

    EXPECT_EQ(manager()->registerProgram(ProgramType::POSITION_TEXTURE_COLOR, replacement,
                                         customFragmentSource, VertexLayoutType::POS3_COLOR_TEX),
              5u);
    // Registering only replaces the sources for future loads. The cached program is still returned
    // and keeps its old shader.
    EXPECT_EQ(manager()->getBuiltinProgram(ProgramType::POSITION_TEXTURE_COLOR), original);
    EXPECT_EQ(original->getVertexShader(), originalSource);

    // The cache held the only reference, so original must not be used after this line.
    manager()->unloadProgram(original);
    Program* rebuilt = manager()->getBuiltinProgram(ProgramType::POSITION_TEXTURE_COLOR);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->getVertexShader(), replacement);
    EXPECT_EQ(rebuilt->getProgramId(), 5u);
}

TEST_F(ProgramManagerTest, UnloadUnusedKeepsProgramsSomeoneRetains)
{
    Program* kept = manager()->getBuiltinProgram(ProgramType::POSITION_TEXTURE);
    Program* dropped = manager()->getBuiltinProgram(ProgramType::POSITION_COLOR);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(dropped, nullptr);
    // Stands in for an outside user: one reference for the cache and one for the test make the 2
    // expected below.
    kept->retain();

    manager()->unloadUnusedPrograms();
    // Only kept is examined from here on; dropped had no owner but the cache, so its pointer is no
    // longer valid.
    EXPECT_EQ(kept->getReferenceCount(), 2u);
    EXPECT_EQ(manager()->getBuiltinProgram(ProgramType::POSITION_TEXTURE), kept);

    // Unlike the sweep above, an explicit unload removes the program from the cache even though
    // someone still retains it. The test's own reference keeps the object alive.
    manager()->unloadProgram(kept);
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    // After the unload a new load builds a new program.
    Program* again = manager()->getBuiltinProgram(ProgramType::POSITION_TEXTURE);
    // Comparing addresses is meaningful because kept is still alive, so the new program cannot
    // have been given its memory.
    EXPECT_NE(again, kept);
    kept->release();

    // Unloading null must be harmless.
    manager()->unloadProgram(nullptr);
}

TEST_F(ProgramManagerTest, RegistryMapsSeparateAlphaTexturesUntilUnloadAll)
{
    // Called for its effect: the mappings read below are expected to exist once the manager has
    // been created.
    manager();
    ProgramStateRegistry* registry = ProgramStateRegistry::getInstance();
    struct Case
    {
        uint32_t type;
        int flags;
        uint32_t expected;
    };
    // With flag 2, types 5, 15 and 33 map to 13, 14 and 34. Type 7 has no mapping and flag 0 asks
    // for none, so both fall back to the type passed in.
    for (const Case& c : {Case{5, 0, 5}, Case{5, 2, 13}, Case{7, 2, 7}, Case{15, 2, 14}, Case{33, 2, 34}})
        EXPECT_EQ(registry->getProgramType(c.type, c.flags), c.expected) << c.type << "/" << c.flags;

    ProgramState* etc1 = registry->newProgramState(ProgramType::POSITION_TEXTURE_COLOR, 2);
    ASSERT_NE(etc1, nullptr);
    EXPECT_EQ(etc1->getProgram()->getProgramType(), ProgramType::ETC1);
    // The single reference belongs to the caller, hence the release below.
    EXPECT_EQ(etc1->getReferenceCount(), 1u);
    etc1->release();

    // Unloading everything clears the registry's mappings too, so the same request for type 5 with
    // flag 2 now gets the plain program.
    manager()->unloadAllPrograms();
    ProgramState* plain = registry->newProgramState(ProgramType::POSITION_TEXTURE_COLOR, 2);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getProgram()->getProgramType(), ProgramType::POSITION_TEXTURE_COLOR);
    plain->release();

    // A stored 0 counts as no mapping.
    registry->registerProgram(7, 2, 0);
    EXPECT_EQ(registry->getProgramType(7, 2), 7u);
}

TEST_F(ProgramManagerTest, NewProgramStateOfAMissingProgramIsNull)
{
    vorn::test::LogCapture cap;
    // Without a program there is nothing to build a state on, so the caller must be ready for
    // null.
    EXPECT_EQ(ProgramStateRegistry::getInstance()->newProgramState(38, 0), nullptr);
    EXPECT_TRUE(cap.contains("ProgramStateRegistry: no program for type 38"));
}

TEST_F(ProgramManagerTest, ProgramsWithOneVertexSourceShareItsModule)
{
    // These two types use the same vertex source but different fragment sources. The counts below
    // are absolute, so they rely on no modules being left in the cache beforehand.
    Program* sprite = manager()->getBuiltinProgram(ProgramType::POSITION_TEXTURE_COLOR);
    Program* label = manager()->getBuiltinProgram(ProgramType::LABEL_NORMAL);
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(label, nullptr);
    ShaderCache* cache = ShaderCache::getInstance();
    // One shared vertex module and two fragment modules.
    EXPECT_EQ(cache->getModuleCount(), 3u);

    // Both programs are still loaded and hold their modules, so the sweep finds nothing to remove.
    cache->removeUnusedShader();
    EXPECT_EQ(cache->getModuleCount(), 3u);

    // Only the sprite's fragment module becomes unused. The vertex module is still held by the
    // label program, so 3 - 1 = 2 remain.
    manager()->unloadProgram(sprite);
    cache->removeUnusedShader();
    EXPECT_EQ(cache->getModuleCount(), 2u);

    manager()->unloadAllPrograms();
    cache->removeUnusedShader();
    EXPECT_EQ(cache->getModuleCount(), 0u);
}

TEST_F(ProgramManagerTest, LayoutTypesNoneAndOutOfRangeLeaveTheLayoutAlone)
{
    Program* program = manager()->getBuiltinProgram(ProgramType::POSITION_TEXTURE_COLOR);
    ASSERT_NE(program, nullptr);
    // A copy by value, because a pointer to the program's layout would show any change on both
    // sides of the comparison.
    const VertexLayout before = *program->getVertexLayout();
    program->setupVertexLayout(VertexLayoutType::NONE);
    // Out-of-range values are cast in to check that they are ignored rather than used as a table
    // index, including the largest 32-bit one.
    program->setupVertexLayout(static_cast<VertexLayoutType>(10));
    program->setupVertexLayout(static_cast<VertexLayoutType>(0xffffffffu));
    EXPECT_EQ(program->getVertexLayout()->getStride(), before.getStride());
    EXPECT_EQ(program->getVertexLayout()->getAttributes().size(), before.getAttributes().size());

    // A 3D program's table entry sets nothing up.
    Program* mesh = manager()->getBuiltinProgram(ProgramType::POSITION_TEXTURE_3D);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getVertexLayout()->getStride(), 0u);
    EXPECT_TRUE(mesh->getVertexLayout()->getAttributes().empty());
}

TEST_F(ProgramManagerTest, InitialisationAddsTheShaderSearchPath)
{
    ax::FileUtils* files = ax::FileUtils::getInstance();
    ASSERT_NE(files, nullptr);
    // Creating the manager is what adds the path, so this has to run before the list is read.
    manager();
    // The folder name is appended without a separator, so the root path has to end in one.
    const std::string expected = files->getDefaultResourceRootPath() + "axslc";
    const auto& paths = files->getOriginalSearchPaths();
    // Calling back() on an empty vector is undefined, so this check must stop the test first.
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.back(), expected);
}

} // namespace
