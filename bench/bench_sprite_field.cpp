// A field of N moving sprites of S x S pixels, one texture, in a real 1280 x 720 window with
// vertical sync off: the frame the LOVE peer (bench/peers/love-sprites) draws too. Prints one
// line, "<variant> sprites=<N> size=<S> ms/frame=<t>", averaged over a fixed number of frames
// after a warm-up. scripts/bench-peers runs it beside the peer under one X server.
//
//   bench_sprite_field [--sprites N] [--size S] [--frames F] [--warmup W] [--variant V]
//
// Variants: "update" moves every sprite from a C++ update callback; "actions" gives every
// sprite a repeating pair of MoveBy actions; "floor" is the bare GL loop in the same window:
// the same moves, the quads transformed on the CPU, uploaded with one glBufferSubData into a
// buffer sized once and drawn in one call with the engine's sprite shader.
#include "engine/2d/ActionComposite.h"
#include "engine/2d/ActionTransform.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/GLViewImpl.h"
#include "engine/base/Mat4.h"
#include "engine/base/Scheduler.h"
#include "engine/base/Vec4.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/shaders/BuiltinShaders.h"

#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr float kFieldWidth = 1280.0f;
constexpr float kFieldHeight = 720.0f;
// Every frame advances the field by the same step, so every variant does the same work.
constexpr float kFieldStep = 1.0f / 60.0f;

// The defaults hold for each option not given on the command line. The variant stays free text
// here; main decides whether it is known.
struct FieldOptions
{
    int sprites = 10000;
    int size = 32;
    int frames = 200;
    int warmup = 30;
    std::string variant = "update";
};

// Positions and speeds from a fixed seed, bounced at the window's edges.
struct FieldMotion
{
    // These are parallel arrays: index i is the same sprite in all four, and the same index is
    // used for the sprite list and the quads.
    std::vector<float> x, y, vx, vy;

    // The seed and the draw order (x, y, vx, vy per sprite) are fixed, so equal options give equal
    // fields in every variant. With size 32, x starts between 32 and 1248 and y between 32 and
    // 688. The distributions need their lower bound not above the upper, so size may be at most
    // 360, half the height.
    FieldMotion(int count, float size)
    {
        std::mt19937 random(20261217);
        std::uniform_real_distribution<float> px(size, kFieldWidth - size), py(size, kFieldHeight - size);
        std::uniform_real_distribution<float> speed(-200.0f, 200.0f);
        for (int i = 0; i < count; ++i)
        {
            x.push_back(px(random));
            y.push_back(py(random));
            vx.push_back(speed(random));
            vy.push_back(speed(random));
        }
    }

    // The position is not clamped at an edge; only the speed turns round, and the next step brings
    // the sprite back. At vx = 120 a step is 2 pixels: from 1279 it goes to 1281, the speed
    // becomes -120, and the next frame is at 1279 again. Speeds stay within 200, so the overshoot
    // is under 4 pixels.
    void step(size_t i)
    {
        x[i] += vx[i] * kFieldStep;
        y[i] += vy[i] * kFieldStep;
        if (x[i] < 0 || x[i] > kFieldWidth)
            vx[i] = -vx[i];
        if (y[i] < 0 || y[i] > kFieldHeight)
            vy[i] = -vy[i];
    }
};

// Pixels are opaque RGBA. Green follows the byte offset, so it rises by 28 per pixel and wraps at
// 256: pixels 0, 1 and 2 have 0, 28 and 56, and pixel 10 has 24.
std::vector<uint8_t> fieldPixels(int size)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        pixels[i] = 255;
        pixels[i + 1] = static_cast<uint8_t>(i * 7);
        pixels[i + 2] = 96;
        pixels[i + 3] = 255;
    }
    return pixels;
}

// Arguments are read as name and value pairs, so a last name without a value is ignored. atoi
// turns text that is not a number into 0. An unknown name ends the process with code 2.
FieldOptions parseFieldOptions(int argc, char** argv)
{
    FieldOptions options;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--sprites")
            options.sprites = std::atoi(value);
        else if (name == "--size")
            options.size = std::atoi(value);
        else if (name == "--frames")
            options.frames = std::atoi(value);
        else if (name == "--warmup")
            options.warmup = std::atoi(value);
        else if (name == "--variant")
            options.variant = value;
        else
        {
            std::fprintf(stderr, "bench_sprite_field: unknown option %s\n", argv[i]);
            std::exit(2);
        }
    }
    return options;
}

// Needs the Director to have its view already, which main sets up. It builds the scene, runs the
// warm-up and returns the mean wall time of a timed frame in milliseconds.
double runEngineField(const FieldOptions& options)
{
    ax::Director* director = ax::Director::getInstance();
    auto* texture = new ax::Texture2D();
    const std::vector<uint8_t> pixels = fieldPixels(options.size);
    texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                          ax::backend::PixelFormat::RGBA8, options.size, options.size, false);
    ax::Scene* scene = ax::Scene::create();
    FieldMotion motion(options.sprites, static_cast<float>(options.size));
    std::vector<ax::Sprite*> sprites;
    for (int i = 0; i < options.sprites; ++i)
    {
        ax::Sprite* sprite = ax::Sprite::createWithTexture(texture);
        sprite->setPosition(motion.x[i], motion.y[i]);
        scene->addChild(sprite);
        sprites.push_back(sprite);
        if (options.variant == "actions")
        {
            // The speed is used as a distance covered in one second, then undone in the next. A
            // sprite with vx = 120 goes 120 pixels right over 60 frames and returns over the next
            // 60. These sprites do not bounce at the edges, unlike those of the other variants.
            const ax::Vec2 by(motion.vx[i], motion.vy[i]);
            sprite->runAction(ax::RepeatForever::create(ax::Sequence::createWithTwoActions(
                ax::MoveBy::create(1.0f, by), ax::MoveBy::create(1.0f, -by))));
        }
    }
    if (options.variant == "update")
    {
        // The callback holds motion and sprites by reference, and both are locals of this
        // function. It may therefore run only during the mainLoop calls below; main must not run
        // another frame after this returns.
        director->getScheduler()->scheduleForever(
            [&](float)
            {
                for (size_t i = 0; i < sprites.size(); ++i)
                {
                    motion.step(i);
                    sprites[i]->setPosition(motion.x[i], motion.y[i]);
                }
            },
            scene, 0.0f, false, "move");
    }
    director->runWithScene(scene);
    // The warm-up takes the scene switch and the first draws' setup out of the timed frames.
    for (int i = 0; i < options.warmup; ++i)
        director->mainLoop(kFieldStep);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < options.frames; ++i)
        director->mainLoop(kFieldStep);
    const auto end = std::chrono::steady_clock::now();
    texture->release();
    return std::chrono::duration<double, std::milli>(end - start).count() / options.frames;
}

// The length is passed explicitly because a string_view need not end in a zero byte. A failed
// compile ends the process with code 1, so callers need not check the result.
GLuint compileFieldShader(GLenum stage, std::string_view source)
{
    const GLuint shader = glCreateShader(stage);
    const char* text = source.data();
    const GLint length = static_cast<GLint>(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        std::fprintf(stderr, "bench_sprite_field: a shader does not compile\n");
        std::exit(1);
    }
    return shader;
}

// The layout is what the attribute pointers below describe: position at byte 0, colour at 12,
// texture coordinates at 16, 24 bytes in all. A change here must be matched there.
struct FieldVertex
{
    float x, y, z;
    uint8_t r, g, b, a;
    float u, v;
};

// Needs a current OpenGL context, so the window must exist first. All objects are made and bound
// once, and the frame loop relies on those bindings staying in place.
double runFloorField(const FieldOptions& options, ax::GLViewImpl* view)
{
    const GLuint program = glCreateProgram();
    glAttachShader(program, compileFieldShader(GL_VERTEX_SHADER, ax::shaders::positionTextureColor_vert));
    glAttachShader(program, compileFieldShader(GL_FRAGMENT_SHADER, ax::shaders::positionTextureColor_frag));
    glLinkProgram(program);
    glUseProgram(program);

    ax::Mat4 projection;
    // One unit is one pixel, with the origin at the bottom left, so the positions of FieldMotion
    // can be used as they are.
    ax::Mat4::createOrthographicOffCenter(0, kFieldWidth, 0, kFieldHeight, -1024, 1024, &projection);
    GLuint uniforms = 0;
    glGenBuffers(1, &uniforms);
    glBindBuffer(GL_UNIFORM_BUFFER, uniforms);
    glBufferData(GL_UNIFORM_BUFFER, sizeof(projection.m), projection.m, GL_STATIC_DRAW);
    // The block and the buffer meet at binding point 0; the two calls must name the same number.
    glUniformBlockBinding(program, glGetUniformBlockIndex(program, "vs_ub"), 0);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, uniforms);

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const std::vector<uint8_t> pixels = fieldPixels(options.size);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, options.size, options.size, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
    // Only level 0 is uploaded. The default minifying filter expects mipmaps, and with it the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glUniform1i(glGetUniformLocation(program, "u_tex0"), 0);

    const size_t quads = static_cast<size_t>(options.sprites);
    std::vector<FieldVertex> vertices(quads * 4);
    std::vector<uint32_t> indices(quads * 6);
    for (size_t q = 0; q < quads; ++q)
    {
        const uint32_t base = static_cast<uint32_t>(q * 4);
        // Corners run bottom left, bottom right, top left, top right, and the two triangles share
        // the diagonal from 1 to 2. Quad 1 gets 4, 5, 6, 7, 6, 5. Indices have 32 bits because 16
        // would be used up at 16,384 quads.
        const uint32_t quad[6] = {base, base + 1, base + 2, base + 3, base + 2, base + 1};
        std::memcpy(&indices[q * 6], quad, sizeof(quad));
    }
    GLuint arrays = 0, vbo = 0, ibo = 0;
    glGenVertexArrays(1, &arrays);
    // The vertex array must be bound first, as it records the index buffer and the attribute
    // pointers set after it.
    glBindVertexArray(arrays);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, vertices.size() * sizeof(FieldVertex), nullptr, GL_DYNAMIC_DRAW);
    glGenBuffers(1, &ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * sizeof(uint32_t), indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(FieldVertex), nullptr);
    glEnableVertexAttribArray(10);
    // GL_TRUE scales the colour bytes to the range 0 to 1, so 255 reaches the shader as 1.0.
    glVertexAttribPointer(10, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(FieldVertex),
                          reinterpret_cast<void*>(offsetof(FieldVertex, r)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(FieldVertex),
                          reinterpret_cast<void*>(offsetof(FieldVertex, u)));
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, static_cast<GLsizei>(kFieldWidth), static_cast<GLsizei>(kFieldHeight));

    FieldMotion motion(options.sprites, static_cast<float>(options.size));
    const float half = static_cast<float>(options.size) / 2;
    // Each quad keeps a model-view matrix, as a node does, and its corners go through it.
    const ax::Mat4 identity;
    // One whole frame: move, transform, upload, draw, present. With 10,000 sprites it uploads
    // 40,000 vertices of 24 bytes, 960,000 bytes.
    auto frame = [&]
    {
        for (size_t q = 0; q < quads; ++q)
        {
            motion.step(q);
            ax::Mat4 mv = identity;
            // Elements 12 and 13 hold the translation of this column-major matrix. With size 32
            // and x = 100, the corners land at 84 and 116.
            mv.m[12] = motion.x[q];
            mv.m[13] = motion.y[q];
            const float corners[4][4] = {
                {-half, -half, 0, 1}, {half, -half, 0, 1}, {-half, half, 0, 1}, {half, half, 0, 1}};
            // The first row of the pixels lies at v = 0, so the top corners take 0 and the bottom
            // ones 1, which keeps the picture upright.
            const float uv[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
            for (int c = 0; c < 4; ++c)
            {
                ax::Vec4 out;
                mv.transformVector(ax::Vec4(corners[c][0], corners[c][1], corners[c][2], corners[c][3]),
                                   &out);
                vertices[q * 4 + c] =
                    FieldVertex{out.x, out.y, out.z, 255, 255, 255, 255, uv[c][0], uv[c][1]};
            }
        }
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBufferSubData(GL_ARRAY_BUFFER, 0, vertices.size() * sizeof(FieldVertex), vertices.data());
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, nullptr);
        view->swapBuffers();
        view->pollEvents();
    };
    for (int i = 0; i < options.warmup; ++i)
        frame();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < options.frames; ++i)
        frame();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count() / options.frames;
}

} // namespace

int main(int argc, char** argv)
{
    const FieldOptions options = parseFieldOptions(argc, argv);
    ax::GLContextAttrs attributes{};
    attributes.vsync = false;
    // The attributes have to be set before the window is created, since vertical sync would
    // otherwise bound the frame time.
    ax::GLView::setGLContextAttrs(attributes);
    ax::GLViewImpl* view =
        ax::GLViewImpl::createWithRect("vorn sprite field", ax::Rect(0, 0, kFieldWidth, kFieldHeight));
    if (view == nullptr)
    {
        std::fprintf(stderr, "bench_sprite_field: no window (is DISPLAY set?)\n");
        return 1;
    }
    ax::Director* director = ax::Director::getInstance();
    director->setGLView(view);
    // The design size equals the window size, so one scene unit is one pixel, as in the floor
    // variant.
    view->setDesignResolutionSize(kFieldWidth, kFieldHeight, ax::ResolutionPolicy::EXACT_FIT);
    director->setAnimationInterval(0.0f);

    double ms = 0;
    if (options.variant == "floor")
        ms = runFloorField(options, view);
    else if (options.variant == "update" || options.variant == "actions")
        ms = runEngineField(options);
    else
    {
        // The variant is checked only here, after the window has opened. A wrong name returns 2,
        // while a missing window returns 1.
        std::fprintf(stderr, "bench_sprite_field: unknown variant %s (update, actions, floor)\n",
                     options.variant.c_str());
        return 2;
    }
    std::printf("vorn-%s sprites=%d size=%d ms/frame=%.3f\n", options.variant.c_str(), options.sprites,
                options.size, ms);
    // _Exit does not flush stdio, so without this call the result line could be lost when the
    // output goes to a pipe.
    std::fflush(stdout);
    // The process ends here: the window and the Director go with it.
    std::_Exit(0);
}
