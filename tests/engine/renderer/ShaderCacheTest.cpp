/*
 * Runs the shader module cache on a real OpenGL context and checks which module a source text
 * gets, how equal hashes are told apart, who holds references, and when modules go away. The cache
 * is a single shared instance that the tests fetch through getInstance, so TearDown destroys it
 * and the next test starts from a new one. Results are read from module pointers, reference counts
 * and the module count.
 */
#include "engine/renderer/backend/ShaderCache.h"

#include "engine/renderer/backend/DriverBase.h"
#include "engine/renderer/backend/ShaderModule.h"
#include "engine/renderer/backend/opengl/GLStateCache.h"
#include "engine/renderer/backend/opengl/ShaderModuleGL.h"
#include "tests/support/GLTestFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

using namespace ax::backend;

const std::string vertexA = "#version 300 es\nlayout(location = 0) in vec4 a_position;\n"
                            "void main() { gl_Position = a_position; }\n";
const std::string vertexB = "#version 300 es\nlayout(location = 0) in vec4 a_position;\n"
                            "void main() { gl_Position = a_position * 2.0; }\n";

// Gives every text the same hash, so a lookup has to compare the sources themselves to find the
// right module.
uint32_t everySourceCollides(std::string_view)
{
    return 0x1234u;
}

// FNV-1a written out here, apart from the engine's.
uint32_t referenceFnv1a(const std::string& text)
{
    // The 32-bit FNV offset basis, which is also the result for an empty text. The loop takes
    // bytes as unsigned char, since a signed char above 0x7F would be sign-extended and change the
    // hash.
    uint32_t hash = 2166136261u;
    for (unsigned char c : text)
        hash = (hash ^ c) * 16777619u;
    return hash;
}

class ShaderCacheTest : public vorn::test::GLContextSuite
{
protected:
    // GoogleTest also calls this when a test stopped at an ASSERT.
    void TearDown() override { ShaderCache::destroyInstance(); }
};

TEST_F(ShaderCacheTest, SameSourceGivesTheCachedModuleWithoutAReference)
{
    ShaderCache* cache = ShaderCache::getInstance();
    ShaderModule* first = cache->newVertexShaderModule(vertexA);
    ASSERT_NE(first, nullptr);
    ShaderModule* second = cache->newVertexShaderModule(vertexA);

    EXPECT_EQ(second, first);
    // The one reference is the cache's own: a caller that wants to keep a module must retain it.
    EXPECT_EQ(first->getReferenceCount(), 1u);
    EXPECT_EQ(first->getShaderStage(), ShaderStage::VERTEX);
    EXPECT_EQ(first->getHashValue(), referenceFnv1a(vertexA));
    EXPECT_NE(static_cast<ShaderModuleGL*>(first)->getShader(), 0u);
    EXPECT_EQ(cache->getModuleCount(), 1u);
}

TEST_F(ShaderCacheTest, CollidingSourcesGetSeparateModules)
{
    ShaderCache* cache = ShaderCache::getInstance();
    // Set before the first request, so that both modules are stored under 0x1234.
    cache->setSourceHasher(everySourceCollides);

    ShaderModule* a = cache->newVertexShaderModule(vertexA);
    ShaderModule* b = cache->newVertexShaderModule(vertexB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->getSource(), vertexA);
    EXPECT_EQ(b->getSource(), vertexB);
    EXPECT_EQ(a->getHashValue(), 0x1234u);
    EXPECT_EQ(b->getHashValue(), 0x1234u);
    EXPECT_NE(static_cast<ShaderModuleGL*>(b)->getShader(), 0u);

    // Each source still finds its own module.
    EXPECT_EQ(cache->newVertexShaderModule(vertexA), a);
    EXPECT_EQ(cache->newVertexShaderModule(vertexB), b);
    EXPECT_EQ(cache->getModuleCount(), 2u);

    // A retained module of the chain survives the removal of its unused neighbour.
    b->retain();
    cache->removeUnusedShader();
    EXPECT_EQ(cache->getModuleCount(), 1u);
    EXPECT_EQ(cache->newVertexShaderModule(vertexB), b);
    // One reference is the cache's and one comes from the retain above; the lookup added none.
    EXPECT_EQ(b->getReferenceCount(), 2u);
    b->release();
}

TEST_F(ShaderCacheTest, StageIsPartOfTheMatch)
{
    const std::string text = "#version 300 es\nprecision mediump float;\n"
                             "layout(location = 0) out vec4 FragColor;\n"
                             "void main() { FragColor = vec4(1.0); }\n";
    ShaderCache* cache = ShaderCache::getInstance();
    ShaderModule* fragment = cache->newFragmentShaderModule(text);
    ASSERT_NE(fragment, nullptr);
    EXPECT_EQ(fragment->getShaderStage(), ShaderStage::FRAGMENT);
    EXPECT_EQ(cache->newFragmentShaderModule(text), fragment);
}

TEST_F(ShaderCacheTest, PurgeAndRemoveUnusedReleaseOnlyTheCachesReference)
{
    ShaderCache* cache = ShaderCache::getInstance();
    ShaderModule* kept = cache->newVertexShaderModule(vertexA);
    ShaderModule* unused = cache->newVertexShaderModule(vertexB);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(unused, nullptr);
    // Now kept has two references and unused has one, the cache's, which is what marks it for
    // removal.
    kept->retain();

    cache->removeUnusedShader();
    EXPECT_EQ(cache->getModuleCount(), 1u);
    EXPECT_EQ(kept->getReferenceCount(), 2u);

    cache->purge();
    EXPECT_EQ(cache->getModuleCount(), 0u);
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    // After a purge the same source compiles a new module.
    ShaderModule* fresh = cache->newVertexShaderModule(vertexA);
    // The test's reference keeps the old module alive, so its address cannot be given to the new
    // one and comparing pointers is meaningful.
    EXPECT_NE(fresh, kept);
    kept->release();
}

// The modules are shaders of the driver's context: they go with the driver, also when no
// program manager was made to take the cache with it.
TEST_F(ShaderCacheTest, TheDriverTakesTheCachedModulesWithIt)
{
    ShaderModule* module = ShaderCache::getInstance()->newVertexShaderModule(vertexA);
    ASSERT_NE(module, nullptr);
    // The GL name is copied out now, because module must not be used once the driver is destroyed.
    const GLuint shader = static_cast<ShaderModuleGL*>(module)->getShader();
    ASSERT_TRUE(glIsShader(shader));

    DriverBase::destroyInstance();
    EXPECT_FALSE(glIsShader(shader)) << "a cached shader outlived the driver";
    EXPECT_EQ(ShaderCache::getInstance()->getModuleCount(), 0u);
    ShaderModule* again = ShaderCache::getInstance()->newVertexShaderModule(vertexA);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(glIsShader(static_cast<ShaderModuleGL*>(again)->getShader()));
}

} // namespace
