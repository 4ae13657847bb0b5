// The armature data records: subtraction, copying, colour access and their collections.
#include "engine/studio/ArmatureData.h"

#include "engine/base/AutoreleasePool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using axstudio::BaseData;
using axstudio::FrameData;

// Records made with new hold one reference; the test drops it at the end.
template <class T>
struct Owned
{
    // Each Owned has to stay the sole holder of its p, since the destructor releases the record
    // once for every Owned object that points at it.
    T* p = new T();
    ~Owned() { p->release(); }
    T* operator->() const { return p; }
};

TEST(ArmatureData, SubtractWrapsSkewsOnceAndAddsExtraTurns)
{
    // The rows with extra turns are worked out in double and narrowed at the end; EXPECT_FLOAT_EQ
    // then allows the last few bits to differ.
    const double pi = 3.141592653589793;
    struct Row
    {
        const char* name;
        float fromSkew;
        float toSkew;
        bool limit;
        float extraTurns;
        float skewX;
        float skewY;
    };
    // The row "above pi" has a raw difference of 6.1, which is more than π, so one turn comes off
    // and about -0.183 is left. For "minus ten" one turn gives about -3.717, and that stands
    // although it is still below -π. For "extra turn after wrap" 4 wraps to about -2.283, then x
    // gets a turn back to 4 and y goes down to about -8.566.
    const Row rows[] = {
        {"above pi", 0.1f, 6.2f, true, 0, (6.2f - 0.1f) - 6.2831855f, (6.2f - 0.1f) - 6.2831855f},
        {"seven", 0, 7.0f, true, 0, 7.0f - 6.2831855f, 7.0f - 6.2831855f},
        // Only one correction, even past -3π.
        {"minus ten", 0, -10.0f, true, 0, -10.0f + 6.2831855f, -10.0f + 6.2831855f},
        {"no limit", 0, 7.0f, false, 0, 7.0f, 7.0f},
        {"inside", 1.0f, -1.0f, true, 0, -2.0f, -2.0f},
        // Turns come after the wrap: +2π on x, -2π on y.
        {"extra turn", 0, 0.5f, true, 1, static_cast<float>(0.5 + 2 * pi), static_cast<float>(0.5 - 2 * pi)},
        {"extra turn after wrap", 0, 4.0f, true, 1, static_cast<float>((4.0f - 6.2831855f) + 2 * pi),
         static_cast<float>((4.0f - 6.2831855f) - 2 * pi)},
    };
    for (const Row& row : rows)
    {
        Owned<BaseData> from, to, delta;
        from->skewX = from->skewY = row.fromSkew;
        to->skewX = to->skewY = row.toSkew;
        // The extra turns are read from the end record; the delta's own count stays 0, as the last
        // check of the loop shows.
        to->extraTurns = row.extraTurns;
        from->x = 1;
        to->x = 4;
        // The start record keeps its default scale of 1, so the expected scale delta is 3 - 1 = 2.
        to->scaleX = 3;
        // Set on the result beforehand to show that subtract leaves the draw order alone.
        delta->zOrder = 7;
        delta->subtract(from.p, to.p, row.limit);
        EXPECT_FLOAT_EQ(delta->skewX, row.skewX) << row.name;
        EXPECT_FLOAT_EQ(delta->skewY, row.skewY) << row.name;
        EXPECT_FLOAT_EQ(delta->x, 3) << row.name;
        EXPECT_FLOAT_EQ(delta->scaleX, 2) << row.name;
        EXPECT_EQ(delta->zOrder, 7) << row.name;
        EXPECT_EQ(delta->extraTurns, 0) << row.name;
    }
}

// One raised flag among the start, the end and the delta itself is enough to have the channels
// subtracted and the delta's flag set. With none raised the delta keeps its zero channels.
TEST(ArmatureData, SubtractColourFlagIsCarriedOver)
{
    struct Row
    {
        const char* name;
        bool deltaBefore;
        bool from;
        bool to;
        bool expected;
    };
    const Row rows[] = {
        {"none", false, false, false, false},
        {"from", false, true, false, true},
        {"to", false, false, true, true},
        {"delta already carries colour", true, false, false, true},
    };
    for (const Row& row : rows)
    {
        Owned<BaseData> from, to, delta;
        from->colorEnabled = row.from;
        to->colorEnabled = row.to;
        // The delta's flag is an input as well as a result, so it has to be set before subtract
        // runs.
        delta->colorEnabled = row.deltaBefore;
        from->a = 200;
        to->a = 50;
        from->r = 10;
        to->r = 30;
        delta->subtract(from.p, to.p, false);
        EXPECT_EQ(delta->colorEnabled, row.expected) << row.name;
        // Channels are kept wider than a byte, so a fade from 200 to 50 is held as -150 and not
        // wrapped.
        EXPECT_EQ(delta->a, row.expected ? -150 : 0) << row.name;
        EXPECT_EQ(delta->r, row.expected ? 20 : 0) << row.name;
        EXPECT_EQ(delta->g, 0) << row.name;
    }
}

TEST(ArmatureData, ColourAccessTruncatesAndKeepsTheFlag)
{
    Owned<BaseData> data;
    data->setColor(ax::Color4B(1, 2, 3, 4));
    // Writing a colour does not raise the flag; a caller who wants the colour to count in subtract
    // sets it separately.
    EXPECT_FALSE(data->colorEnabled);
    EXPECT_EQ(data->r, 1);
    EXPECT_EQ(data->a, 4);
    // getColor keeps the low eight bits of a channel: 0x1FF becomes 0xFF, and -1 becomes 0xFF too.
    // Values are not clamped, or -1 would give 0.
    data->r = 0x1FF;
    data->g = -1;
    EXPECT_EQ(data->getColor(), ax::Color4B(0xFF, 0xFF, 3, 4));
}

TEST(ArmatureData, FrameCopyTakesOnlyItsOwnFields)
{
    Owned<BaseData> base;
    base->x = 5;
    base->skewY = 2;
    base->colorEnabled = true;
    base->b = 9;
    Owned<FrameData> fromBase;
    // These two are set before the copy, so that their survival shows that a plain base record
    // changes only the base fields.
    fromBase->duration = 4;
    fromBase->displayIndex = 2;
    fromBase->copy(base.p);
    EXPECT_EQ(fromBase->x, 5);
    EXPECT_EQ(fromBase->skewY, 2);
    EXPECT_TRUE(fromBase->colorEnabled);
    EXPECT_EQ(fromBase->b, 9);
    EXPECT_EQ(fromBase->duration, 4);
    EXPECT_EQ(fromBase->displayIndex, 2);

    Owned<FrameData> source;
    source->x = 1;
    // The frame index and the four names below get values here just so the test can see that they
    // are not carried over.
    source->frameIndex = 30;
    source->duration = 6;
    source->displayIndex = -1;
    source->tweenEasing = 3;
    source->easingParamCount = 3;
    // The count has to match the length of the array, as the comparison further down reads that
    // many floats.
    source->easingParams = new float[3]{0.25f, 0.5f, 0.75f};
    source->blendFunc = {ax::backend::BlendFactor::SRC_ALPHA, ax::backend::BlendFactor::ONE};
    source->interpolated = false;
    source->eventName = "hit";
    source->movementName = "run";
    source->soundName = "s";
    source->soundEffectName = "e";
    Owned<FrameData> copy;
    // The target starts with a shorter array, so copy has to replace it by one of three floats and
    // cannot write into the old one.
    copy->easingParamCount = 1;
    copy->easingParams = new float[1]{9};
    copy->copy(source.p);
    EXPECT_EQ(copy->x, 1);
    EXPECT_EQ(copy->duration, 6);
    EXPECT_EQ(copy->displayIndex, -1);
    EXPECT_EQ(copy->tweenEasing, 3);
    ASSERT_EQ(copy->easingParamCount, 3);
    ASSERT_NE(copy->easingParams, nullptr);
    // The copy has its own array with equal values; with a shared pointer, a change made through
    // one record would show in the other.
    EXPECT_NE(copy->easingParams, source->easingParams);
    EXPECT_EQ(std::vector<float>(copy->easingParams, copy->easingParams + 3),
              std::vector<float>(source->easingParams, source->easingParams + 3));
    EXPECT_EQ(copy->blendFunc.src, ax::backend::BlendFactor::SRC_ALPHA);
    EXPECT_EQ(copy->blendFunc.dst, ax::backend::BlendFactor::ONE);
    EXPECT_FALSE(copy->interpolated);
    EXPECT_EQ(copy->frameIndex, 0);
    EXPECT_EQ(copy->eventName, "");
    EXPECT_EQ(copy->movementName, "");
    EXPECT_EQ(copy->soundName, "");
    EXPECT_EQ(copy->soundEffectName, "");

    // Onto itself nothing is lost.
    copy->copy(copy.p);
    // Here source and target are the same record, so an array released before it was read would be
    // lost.
    ASSERT_EQ(copy->easingParamCount, 3);
    EXPECT_EQ(copy->easingParams[2], 0.75f);
}

TEST(ArmatureData, DisplaysCopyAndNameTheirTexture)
{
    // Only the part from the last dot on is cut: "a.b.c" gives "a.b", and a name without a dot
    // comes back whole.
    const std::pair<const char*, const char*> names[] = {
        {"hero/arm.png", "hero/arm"}, {"a.b.c", "a.b"}, {"plain", "plain"}, {"", ""}};
    for (const auto& [name, texture] : names)
        EXPECT_EQ(axstudio::DisplayData::changeDisplayToTexture(name), texture) << name;

    Owned<axstudio::SpriteDisplayData> sprite;
    sprite->displayName = "arm.png";
    sprite->imageTransform.skewX = 1.5f;
    Owned<axstudio::SpriteDisplayData> spriteCopy;
    spriteCopy->copy(sprite.p);
    EXPECT_EQ(spriteCopy->displayName, "arm.png");
    EXPECT_EQ(spriteCopy->imageTransform.skewX, 1.5f);

    Owned<axstudio::ArmatureDisplayData> armature;
    EXPECT_EQ(armature->displayType, axstudio::DisplayKind::Armature);
    // The source has no image transform to give: the kind and the name are taken over, while the
    // skew of 1.5 from the earlier copy stays.
    spriteCopy->copy(armature.p);
    EXPECT_EQ(spriteCopy->displayType, axstudio::DisplayKind::Armature);
    EXPECT_EQ(spriteCopy->displayName, "");
    EXPECT_EQ(spriteCopy->imageTransform.skewX, 1.5f);
    // The unnamed Owned lives until the end of the full expression, so its record is released
    // after the comparison.
    EXPECT_EQ(Owned<axstudio::ParticleDisplayData>()->displayType, axstudio::DisplayKind::Particle);
    EXPECT_EQ(Owned<axstudio::DisplayData>()->displayType, axstudio::DisplayKind::None);
}

TEST(ArmatureData, CollectionsHoldOneReferenceAndCheckIndices)
{
    Owned<axstudio::AnimationData> animation;
    Owned<axstudio::MovementData> first, second, other;
    first->name = second->name = "walk";
    other->name = "jump";
    animation->addMovement(first.p);
    animation->addMovement(other.p);
    // A second "walk" takes the place of the first in the lookup but is still appended to the
    // order list. That is why the count is 2 while movementOrder has three entries.
    animation->addMovement(second.p);
    animation->addMovement(nullptr);
    EXPECT_EQ(animation->getMovementCount(), 2u);
    EXPECT_EQ(animation->movementOrder, (std::vector<std::string>{"walk", "jump", "walk"}));
    EXPECT_EQ(animation->getMovement("walk"), second.p);
    EXPECT_EQ(animation->getMovement("run"), nullptr);
    // Just the test's own reference is left, because the collection let go of the first "walk"
    // when it was replaced. The second has two, the test's and the collection's.
    EXPECT_EQ(first->getReferenceCount(), 1u);
    EXPECT_EQ(second->getReferenceCount(), 2u);

    Owned<axstudio::BoneData> bone;
    Owned<axstudio::SpriteDisplayData> display;
    bone->addDisplayData(display.p);
    bone->addDisplayData(nullptr);
    EXPECT_EQ(bone->displays.size(), 1u);
    EXPECT_EQ(bone->getDisplayData(0), display.p);
    // Index 1 equals the size, as the null added above was not stored; an index past the end or
    // below zero gives null.
    EXPECT_EQ(bone->getDisplayData(1), nullptr);
    EXPECT_EQ(bone->getDisplayData(-1), nullptr);

    Owned<axstudio::MovementBoneData> track;
    Owned<FrameData> frame;
    track->addFrameData(frame.p);
    EXPECT_EQ(track->getFrameData(0), frame.p);
    EXPECT_EQ(track->getFrameData(1), nullptr);
    EXPECT_EQ(track->getFrameData(-5), nullptr);

    Owned<axstudio::TextureData> texture;
    // A new texture record has no contours, so even index 0 is out of range.
    EXPECT_EQ(texture->getContourData(0), nullptr);
    EXPECT_EQ(texture->pivotX, 0.5f);

    Owned<axstudio::ArmatureData> armature;
    // The lookup below goes by this name, so it is set before the bone is added.
    bone->name = "arm";
    armature->addBoneData(bone.p);
    armature->addBoneData(nullptr);
    EXPECT_EQ(armature->getBoneData("arm"), bone.p);
    EXPECT_EQ(armature->getBoneData("leg"), nullptr);
    EXPECT_FLOAT_EQ(armature->version, 0.1f);
}

TEST(ArmatureData, CreateIsAutoreleased)
{
    // This pool becomes the current one, so the frame created next is registered here and clear()
    // drops that reference.
    ax::AutoreleasePool pool("armature");
    FrameData* frame = FrameData::create();
    ASSERT_NE(frame, nullptr);
    // Autorelease only postpones the release: the count is still 1 until the pool is cleared. The
    // retain makes it 2, clear() takes it back to 1, and the final release ends the record.
    EXPECT_EQ(frame->getReferenceCount(), 1u);
    frame->retain();
    pool.clear();
    EXPECT_EQ(frame->getReferenceCount(), 1u);
    frame->release();
}

} // namespace
