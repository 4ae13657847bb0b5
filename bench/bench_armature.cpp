// Armature frames.
//
// 100 armatures of 30 bones (three chains of ten), each bone showing one skin, the bones'
// tween data moved every frame:
// - armature_update: every armature's update (bone world values, matrices, skin transforms);
//   the baseline computes the same 3,000 bone matrices bare, with TransformHelp::nodeToMatrix
//   and the parent products.
// - armature_draw: the scene's render of the armatures; the baseline is the same skins at the
//   same places as plain sprites under one node.
// - armature_frame: update and draw together, against the 16.7 ms of a frame at 60 Hz.
// - armature_play: every armature playing a looping movement of three key frames a bone, one
//   update per frame (tweens, spans, bone matrices, skins); the baseline is the bare matrix
//   loop of armature_update plus a linear interpolation of the same key frames.
// Needs an X display (run under xvfb-run); without one these benchmarks are skipped.

#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/Director.h"
#include "engine/base/Mat4.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/studio/Armature.h"
#include "engine/studio/ArmatureAnimation.h"
#include "engine/studio/ArmatureData.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/Bone.h"
#include "engine/studio/Skin.h"
#include "engine/studio/TransformHelp.h"

#include "bench/BaselineReporter.h"
#include "bench/BenchDirectorView.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace
{

constexpr int kBenchArmatureViewSize = 64;
constexpr int kBenchArmatures = 100;
constexpr int kBenchArmatureChains = 3;
// A chain's length is also the step by which the baselines find chain starts in their flat arrays,
// so both sides change together.
constexpr int kBenchArmatureLinks = 10;
constexpr int kBenchArmatureBones = kBenchArmatureChains * kBenchArmatureLinks;

// Chain 2, link 9 is "b2_9". Bones and their children's parentName both come from here, which
// keeps the two in agreement.
std::string benchArmatureBoneName(int chain, int link)
{
    return "b" + std::to_string(chain) + "_" + std::to_string(link);
}

// The key frames of every bone's track in the movement "walk": frame, x, skew.
struct BenchArmatureKey
{
    int frame;
    float x;
    float skew;
};
// The last key repeats the first, so the looping movement closes without a jump. Frames must
// ascend, because the play baseline searches them in order and divides by their distance.
constexpr BenchArmatureKey kBenchArmatureWalk[] = {{0, 0.0f, 0.0f}, {15, 1.0f, 0.3f}, {30, 0.0f, 0.0f}};
// Frames 0 to 30 make 31; the last key's frame must stay at this count minus one.
constexpr int kBenchArmatureWalkFrames = 31;

// Builds the texture, the skeleton and both movements in memory and registers them, so no
// configuration file is needed. It must run before an armature named "bench" is created; the flag
// makes later calls return at once.
void benchArmatureRegister()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    std::vector<uint8_t> pixels(4 * 4 * 4, 255);
    auto* texture = new ax::Texture2D();
    texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                          ax::backend::PixelFormat::RGBA8, 4, 4, true);
    // Both the bones' displays and the baseline's plain sprites look the frame up by this name.
    ax::SpriteFrameCache::getInstance()->addSpriteFrame(
        ax::SpriteFrame::createWithTexture(texture, ax::Rect(0, 0, 4, 4)), "skin.png");
    // The sprite frame holds its own reference to the texture, so the one from `new` is given
    // back.
    texture->release();

    auto* armature = axstudio::ArmatureData::create();
    armature->name = "bench";
    armature->version = 0.3f;
    for (int chain = 0; chain < kBenchArmatureChains; ++chain)
        for (int link = 0; link < kBenchArmatureLinks; ++link)
        {
            auto* bone = axstudio::BoneData::create();
            bone->name = benchArmatureBoneName(chain, link);
            // The first link of a chain has no parent name and so is a root; the others hang on
            // the link before.
            if (link > 0)
                bone->parentName = benchArmatureBoneName(chain, link - 1);
            // Offsets are relative to the parent. By these numbers alone, chain 2 starts at x = 8,
            // and its link 3 lies at x = 8 + 3 = 11, y = 1 + 3 = 4.
            bone->x = link == 0 ? 4.0f * static_cast<float>(chain) : 1.0f;
            bone->y = 1.0f;
            auto* display = axstudio::SpriteDisplayData::create();
            display->displayName = "skin.png";
            bone->addDisplayData(display);
            armature->addBoneData(bone);
        }
    auto* animation = axstudio::AnimationData::create();
    animation->name = "bench";
    auto* movement = axstudio::MovementData::create();
    movement->name = "stand";
    // A track is matched to its bone by name, so the names are taken from the armature's own
    // records. "stand" gets a single frame per bone, showing display 0, the only one a bone has.
    for (const auto& entry : armature->bones)
    {
        auto* track = axstudio::MovementBoneData::create();
        track->name = entry.first;
        auto* frame = axstudio::FrameData::create();
        frame->displayIndex = 0;
        track->addFrameData(frame);
        movement->addMovementBoneData(track);
    }
    animation->addMovement(movement);
    auto* walk = axstudio::MovementData::create();
    walk->name = "walk";
    walk->duration = kBenchArmatureWalkFrames;
    // With a duration of 31 this is 30, the index of the last key frame.
    walk->passFrames = kBenchArmatureWalkFrames - 1;
    walk->loop = true;
    for (const auto& entry : armature->bones)
    {
        auto* track = axstudio::MovementBoneData::create();
        track->name = entry.first;
        for (const BenchArmatureKey& key : kBenchArmatureWalk)
        {
            auto* frame = axstudio::FrameData::create();
            frame->frameIndex = key.frame;
            frame->x = key.x;
            frame->skewX = key.skew;
            // The skews are equal and opposite here as well as in benchArmatureMove and the
            // baselines, so the two sides compute matrices from the same kind of data.
            frame->skewY = -key.skew;
            track->addFrameData(frame);
        }
        walk->addMovementBoneData(track);
    }
    animation->addMovement(walk);
    auto* manager = axstudio::ArmatureDataManager::getInstance();
    // The armature and its animation are registered under one name, the one benchArmatureScene
    // creates by.
    manager->addArmatureData("bench", armature, "bench.json");
    manager->addAnimationData("bench", animation, "bench.json");
}

struct BenchArmatureScene
{
    // Not owned here: the director holds the scene while it runs, and the scene holds the
    // armatures. The pointers are good only until another scene takes its place.
    ax::Scene* scene = nullptr;
    // Stays empty when the scene was built from plain sprites, which turns benchArmatureMove and
    // benchArmatureUpdate into no-ops for it.
    std::vector<axstudio::Armature*> armatures;
};

// Builds and starts a scene of 100 armatures, or of 3,000 sprites standing where their skins would
// be. In the sprite case each armature only supplies positions: it is neither added to the scene
// nor returned.
BenchArmatureScene benchArmatureScene(bool asSprites)
{
    benchArmatureRegister();
    BenchArmatureScene made;
    made.scene = ax::Scene::create();
    ax::Node* sprites = asSprites ? ax::Node::create() : nullptr;
    if (sprites)
        made.scene->addChild(sprites);
    for (int i = 0; i < kBenchArmatures; ++i)
    {
        axstudio::Armature* armature = axstudio::Armature::create("bench");
        // A 10 by 10 grid with a step of 5, so armature 99 is at (45, 45).
        armature->setPosition(ax::Vec2(static_cast<float>(i % 10) * 5.0f, static_cast<float>(i / 10) * 5.0f));
        if (!sprites)
        {
            made.scene->addChild(armature);
            made.armatures.push_back(armature);
            continue;
        }
        // The same skins where the armature puts them, as plain sprites.
        armature->update(0.0f);
        // The zero-time update just before has placed the skins; their transforms are read only
        // after it.
        for (const auto& entry : armature->getBoneDic())
        {
            // The cast holds because every bone was registered with one sprite display and nothing
            // else.
            auto* skin = static_cast<axstudio::Skin*>(entry.second->getDisplayRenderNode());
            ax::Sprite* sprite = ax::Sprite::createWithSpriteFrameName("skin.png");
            const ax::Mat4& t = skin->getNodeToParentTransform();
            // Elements 12 and 13 are the translation of the column-major matrix. It is relative to
            // the armature, so the armature's position is added; `sprites` itself stays at the
            // origin.
            sprite->setPosition(armature->getPosition() + ax::Vec2(t.m[12], t.m[13]));
            // A transform's origin is the lower left corner of what it places, so the sprite is
            // anchored there and not at its centre.
            sprite->setAnchorPoint(ax::Vec2(0.0f, 0.0f));
            sprites->addChild(sprite);
        }
    }
    auto* director = ax::Director::getInstance();
    if (director->getRunningScene())
        director->replaceScene(made.scene);
    else
        director->runWithScene(made.scene);
    // The scene change is carried out in the main loop, here and not in the first measured frame.
    director->mainLoop(0.0f);
    return made;
}

// Writes the pose straight into the bones' tween data, in place of a playing movement. The dirty
// mark tells the next update that the bone's matrix has to be computed again, so a move has to
// come before the update it is meant for.
void benchArmatureMove(const BenchArmatureScene& made, float phase)
{
    for (axstudio::Armature* armature : made.armatures)
        for (const auto& entry : armature->getBoneDic())
        {
            axstudio::Bone* bone = entry.second;
            bone->getTweenData()->skewX = phase;
            bone->getTweenData()->skewY = -phase;
            bone->setTransformDirty(true);
        }
}

void benchArmatureUpdate(const BenchArmatureScene& made)
{
    for (axstudio::Armature* armature : made.armatures)
        armature->update(1.0f / 60.0f);
}

void benchArmatureDraw(ax::Renderer* renderer, ax::Scene* scene)
{
    const ax::Mat4 eye;
    renderer->beginFrame();
    renderer->clear(ax::backend::TargetBufferFlags::ALL, ax::Color4F(0, 0, 0, 1), 1.0f, 0,
                    ax::Renderer::DEFAULT_CLEAR_GLOBAL_Z);
    scene->render(renderer, eye, nullptr);
    renderer->endFrame();
}

// False means the benchmark is already marked as skipped and the caller must return before it
// touches the director's scene or renderer.
bool benchArmatureView(benchmark::State& state)
{
    if (vorn::bench::directorView(kBenchArmatureViewSize))
        return true;
    state.SkipWithError("no X display for an OpenGL context (run under xvfb-run)");
    return false;
}

void BM_ArmatureUpdate(benchmark::State& state)
{
    if (!benchArmatureView(state))
        return;
    const BenchArmatureScene made = benchArmatureScene(false);
    float phase = 0.0f;
    for (auto _ : state)
    {
        // The phase grows with each iteration, so successive updates get different skews and have
        // new matrices to compute.
        phase += 0.001f;
        benchArmatureMove(made, phase);
        benchArmatureUpdate(made);
    }
    // Counts bones, 3,000 an iteration, the same unit as the baseline's nodes.size().
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBenchArmatures * kBenchArmatureBones);
    // Only requests the change: the armature scene goes at the next main loop, which the next
    // scene built here runs.
    ax::Director::getInstance()->replaceScene(ax::Scene::create());
}

// Bone i's node data to a matrix, times its parent's: the bones of a chain come in order.
void benchArmatureChainMatrix(const axstudio::BaseData& node, std::vector<ax::Mat4>& matrices, size_t i)
{
    // Must be called with i ascending, since it reads the matrix at i - 1. Bone 10 starts a chain
    // and takes its local matrix as it is; bone 11 multiplies by matrix 10. Bone 30, the first of
    // the second armature, is a multiple of 10 too, so no armature takes a parent from another.
    ax::Mat4 local;
    axstudio::TransformHelp::nodeToMatrix(node, local);
    if (i % kBenchArmatureLinks == 0)
        matrices[i] = local;
    else
        ax::Mat4::multiply(matrices[i - 1], local, &matrices[i]);
}

// The bare computation: each bone's node data to a matrix, times its parent's.
void BM_ArmatureUpdateBaseline(benchmark::State& state)
{
    // One flat array ordered by armature, chain and link, with the 3,000 bones that the armatures
    // have together.
    std::vector<axstudio::BaseData> nodes(static_cast<size_t>(kBenchArmatures) * kBenchArmatureBones);
    std::vector<ax::Mat4> matrices(nodes.size());
    float phase = 0.0f;
    for (auto _ : state)
    {
        phase += 0.001f;
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            axstudio::BaseData& node = nodes[i];
            node.skewX = phase;
            node.skewY = -phase;
            node.x = 1.0f;
            node.y = 1.0f;
            benchArmatureChainMatrix(node, matrices, i);
        }
        // Nothing reads the matrices afterwards; these two calls keep the compiler from dropping
        // the computation.
        benchmark::DoNotOptimize(matrices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(nodes.size()));
}

void BM_ArmatureDraw(benchmark::State& state, bool asSprites)
{
    if (!benchArmatureView(state))
        return;
    const BenchArmatureScene made = benchArmatureScene(asSprites);
    ax::Renderer* renderer = ax::Director::getInstance()->getRenderer();
    // One pose is set before the loop and then left alone, so the timed frames hold rendering
    // only. With sprites the armature list is empty and both calls do nothing.
    benchArmatureMove(made, 0.1f);
    benchArmatureUpdate(made);
    for (int i = 0; i < 2; ++i)
        benchArmatureDraw(renderer, made.scene);
    for (auto _ : state)
        benchArmatureDraw(renderer, made.scene);
    state.counters["draw_calls"] = renderer->getDrawnBatches();
    ax::Director::getInstance()->replaceScene(ax::Scene::create());
}

void BM_ArmatureFrame(benchmark::State& state)
{
    if (!benchArmatureView(state))
        return;
    const BenchArmatureScene made = benchArmatureScene(false);
    ax::Renderer* renderer = ax::Director::getInstance()->getRenderer();
    float phase = 0.0f;
    for (auto _ : state)
    {
        phase += 0.001f;
        // The order is that of a real frame: pose, then matrices, then the render that uses them.
        benchArmatureMove(made, phase);
        benchArmatureUpdate(made);
        benchArmatureDraw(renderer, made.scene);
    }
    ax::Director::getInstance()->replaceScene(ax::Scene::create());
}

void BM_ArmaturePlay(benchmark::State& state)
{
    if (!benchArmatureView(state))
        return;
    const BenchArmatureScene made = benchArmatureScene(false);
    // Started once before timing. From here the movement supplies the changing poses, so
    // benchArmatureMove isn't used.
    for (axstudio::Armature* armature : made.armatures)
        armature->getAnimation()->play("walk");
    for (auto _ : state)
        benchArmatureUpdate(made);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBenchArmatures * kBenchArmatureBones);
    ax::Director::getInstance()->replaceScene(ax::Scene::create());
}

// The bare computation of a played frame: the span of the frame found among the key frames,
// the node data interpolated linearly, then the matrices as in the update baseline.
void BM_ArmaturePlayBaseline(benchmark::State& state)
{
    std::vector<axstudio::BaseData> nodes(static_cast<size_t>(kBenchArmatures) * kBenchArmatureBones);
    std::vector<ax::Mat4> matrices(nodes.size());
    const int lastFrame = kBenchArmatureWalkFrames - 1;
    float played = 0.0f;
    for (auto _ : state)
    {
        // One movement frame per iteration. On reaching 30 it wraps to 0, so `played` stays in [0,
        // 30); frame 30 has the same values as frame 0, and nothing is lost.
        played += 1.0f;
        if (played >= static_cast<float>(lastFrame))
            played -= static_cast<float>(lastFrame);
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            // Stops at the last pair of keys at the latest: with three keys span is at most 1, and
            // span + 1 is a valid index. Frame 20 is past key 15, so it falls in span 1.
            size_t span = 0;
            while (span + 2 < std::size(kBenchArmatureWalk) &&
                   played >= static_cast<float>(kBenchArmatureWalk[span + 1].frame))
                ++span;
            const BenchArmatureKey& from = kBenchArmatureWalk[span];
            const BenchArmatureKey& to = kBenchArmatureWalk[span + 1];
            // For frame 20, t = (20 - 15) / 15 = 1/3. That gives x = 1 - 1/3 + 1 = 1.67 and a skew
            // of 0.3 - 0.1 = 0.2.
            const float t =
                (played - static_cast<float>(from.frame)) / static_cast<float>(to.frame - from.frame);
            axstudio::BaseData& node = nodes[i];
            // The key's x is added to the bone's own offset, taken as 1 for every bone.
            node.x = from.x + (to.x - from.x) * t + 1.0f;
            node.y = 1.0f;
            node.skewX = from.skew + (to.skew - from.skew) * t;
            node.skewY = -node.skewX;
            node.scaleX = 1.0f;
            node.scaleY = 1.0f;
            benchArmatureChainMatrix(node, matrices, i);
        }
        benchmark::DoNotOptimize(matrices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(nodes.size()));
}

BENCHMARK(BM_ArmatureUpdate)->Name("armature_update/armature")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArmatureUpdateBaseline)->Name("armature_update/baseline")->Unit(benchmark::kMicrosecond);
// The captured argument is asSprites: false renders the armatures, true the plain sprites. The
// name set here replaces the one made from the capture label.
BENCHMARK_CAPTURE(BM_ArmatureDraw, armature, false)
    ->Name("armature_draw/armature")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ArmatureDraw, sprites, true)
    ->Name("armature_draw/baseline")
    ->Unit(benchmark::kMicrosecond);
// Has no baseline of its own; its time is read against the frame budget.
BENCHMARK(BM_ArmatureFrame)->Name("armature_frame/armature")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArmaturePlay)->Name("armature_play/armature")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArmaturePlayBaseline)->Name("armature_play/baseline")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return vorn::bench::runWithBaselines(argc, argv);
}
