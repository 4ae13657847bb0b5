/*
 * Runs the engine for widget tests without a visible window. SetUp starts the GL backend, then the
 * Director with its view, then a scene, in that order because each needs the one before; TearDown
 * undoes it from the scene outwards. In between, a test adds widgets to the scene, makes its
 * pictures and fonts in the temporary folder, sends touches through the view and moves time on
 * with frame or stepActions.
 */
#pragma once

#include "engine/2d/ActionManager.h"
#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/FileUtils.h"
#include "engine/base/GLView.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/Command.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::test
{

// The Director in a hidden 480 x 320 window with an orthographic camera and a running scene,
// pictures made by ImageMagick in a fresh folder, and touches given in GL coordinates.
class SimpleWidgetTest : public BackendGLFixture
{
protected:
    static constexpr float kWidth = 480.0f;
    static constexpr float kHeight = 320.0f;

    void SetUp() override
    {
        // A fatal failure in the base class only returns from the base's own SetUp; this wrapper
        // makes it stop here too, before the Director is used without a backend.
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        director = ax::Director::getInstance();
        HeadlessGLView::attachTo(director, kWidth, kHeight);
        director->getEventDispatcher()->setEnabled(true);
        director->setProjection(ax::Director::kProjection2D);
        ax::FileUtils::getInstance()->setWritablePath(dir.path());
        scene = ax::Scene::create();
        // The fixture's own reference keeps the pointer valid until TearDown, even if a test makes
        // the Director switch to another scene.
        scene->retain();
        director->runWithScene(scene);
        // A frame of zero length lets the Director take up the scene before the test body starts,
        // without moving time on.
        director->mainLoop(0.0f);
    }

    void TearDown() override
    {
        if (ax::GLView* view = director->getGLView())
        {
            view->setInteractive(false);
            view->setInteractive(true);
        }
        // The scene and the pool's leftover objects go first, while the Director and the GL
        // backend that they may use on destruction still exist.
        scene->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
        ax::FileUtils::destroyInstance();
        BackendGLFixture::TearDown();
    }

    // Writes one of ImageMagick's built-in pictures ("rose:" is 70 x 46, "logo:" 640 x 480) or
    // any other ImageMagick source, resized when a geometry is given, and returns its path.
    std::string picture(const std::string& source, const std::string& name, const std::string& geometry = "")
    {
        const std::string path = dir.file(name);
        // The "!" forces the exact geometry. With 100x100 the 70 x 46 rose becomes 100 x 100;
        // without the mark ImageMagick would keep the proportions and give 100 x 66.
        const std::string resize = geometry.empty() ? "" : " -resize " + geometry + "!";
        const auto made = runCommand("convert " + source + resize + " PNG32:" + shellQuote(path) + " 2>&1");
        EXPECT_EQ(made.status, 0) << made.output;
        return path;
    }

    // A one-page bitmap font of ten 10 x 20 blocks for "0".."9" and "A".."F", under the given
    // file name (the extension is the caller's).
    std::string bitmapFont(const std::string& name)
    {
        const auto made =
            runCommand("convert -size 160x20 xc:white PNG32:" + shellQuote(dir.file("blocks.png")) + " 2>&1");
        EXPECT_EQ(made.status, 0) << made.output;
        std::string fnt = "info face=\"Blocks\" size=20 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 "
                          "smooth=0 aa=1 padding=0,0,0,0 spacing=0,0 outline=0\n"
                          "common lineHeight=20 base=16 scaleW=160 scaleH=20 pages=1 packed=0\n"
                          "page id=0 file=\"blocks.png\"\nchars count=16\n";
        // Sixteen characters, which must agree with the count in the text above and with the
        // 160-wide picture at 10 units each. The id is the character code: "0" is 48 at x 0, and
        // "A", at index 10, is 65 at x 100.
        const std::string ids = "0123456789ABCDEF";
        for (size_t i = 0; i < ids.size(); ++i)
            fnt += "char id=" + std::to_string(static_cast<int>(ids[i])) + " x=" + std::to_string(i * 10) +
                   " y=0 width=10 height=20 xoffset=0 yoffset=0 xadvance=10 page=0 chnl=15\n";
        return dir.write(name, fnt);
    }

    void frame(float dt = 1.0f / 60.0f) { director->mainLoop(dt); }
    // Moves actions on without drawing a frame, so a test can step them by an exact time.
    void stepActions(float dt) { director->getActionManager()->update(dt); }

    // Sends one phase of a single finger. The view counts y from the top, so GL y 85 goes in as
    // 320 - 85 = 235. The id is the same in every phase, which ties begin, move and end to one
    // touch.
    void touch(void (ax::GLView::*phase)(int, intptr_t[], float[], float[], int32_t), float x, float y)
    {
        float xs[] = {x};
        float ys[] = {kHeight - y};
        intptr_t ids[] = {1};
        (director->getGLView()->*phase)(1, ids, xs, ys, 0);
    }
    void begin(float x, float y) { touch(&ax::GLView::handleTouchesBegin, x, y); }
    void end(float x, float y) { touch(&ax::GLView::handleTouchesEnd, x, y); }
    void cancel(float x, float y) { touch(&ax::GLView::handleTouchesCancel, x, y); }
    // Calls the view directly because the move handler is used without the last argument that
    // touch passes to the other phases.
    void move(float x, float y)
    {
        float xs[] = {x};
        float ys[] = {kHeight - y};
        intptr_t ids[] = {1};
        director->getGLView()->handleTouchesMove(1, ids, xs, ys);
    }
    // Press and release at one point with no frame between them.
    void tap(float x, float y)
    {
        begin(x, y);
        end(x, y);
    }

    // Being a member, the folder outlasts TearDown, so its files are there while the engine shuts
    // down.
    TempDir dir;
    ax::Director* director = nullptr;
    ax::Scene* scene = nullptr;
    std::vector<std::string> journal;
};

} // namespace vorn::test
