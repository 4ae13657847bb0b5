// Asynchronous armature loads: the worker decodes, the scheduler's pump publishes one file
// per frame and reports progress; the test steps the scheduler itself.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Scheduler.h"
#include "engine/studio/Armature.h"
#include "engine/studio/ArmatureData.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/DataReaderHelper.h"
#include "engine/studio/DictionaryHelper.h"
#include "engine/studio/SceneReader.h"
#include "tests/engine/base/SchedulerPump.h"
#include "tests/engine/studio/ArmatureTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

using axstudio::ArmatureDataManager;
using axstudio::DataReaderHelper;
using vorn::test::ArmatureProgressRecorder;

const ax::Selector kProgress = static_cast<ax::Selector>(&ArmatureProgressRecorder::onProgress);

class ArmatureAsyncLoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ax::FileUtils::destroyInstance();
        ax::FileUtils::getInstance()->setDefaultResourceRootPath(dir.path());
        manager = ArmatureDataManager::getInstance();
        recorder = new ArmatureProgressRecorder();
    }
    void TearDown() override
    {
        ArmatureDataManager::destroyInstance();
        EXPECT_EQ(recorder->getReferenceCount(), 1u) << "every queued target was released";
        recorder->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
        ax::FileUtils::destroyInstance();
    }

    // One texture named after its file; the decoder's rows are checked against Python's
    // json output in the synchronous tests.
    std::string writeTexture(const std::string& name)
    {
        return dir.write(name, "{\"texture_data\": [{\"name\": \"" + name + "\"}]}");
    }
    ax::Scheduler& scheduler() { return *ax::Director::getInstance()->getScheduler(); }

    vorn::test::LogCapture log;
    vorn::test::TempDir dir;
    ArmatureDataManager* manager = nullptr;
    ArmatureProgressRecorder* recorder = nullptr;
};

TEST_F(ArmatureAsyncLoad, ThreeFilesReportInThreeFrames)
{
    const std::string a = writeTexture("a.json");
    const std::string b = writeTexture("b.exportjson");
    const std::string c = writeTexture("c.json");
    manager->addArmatureFileInfoAsync(a, recorder, kProgress);
    manager->addArmatureFileInfoAsync(b, recorder, kProgress);
    manager->addArmatureFileInfoAsync(c, recorder, kProgress);
    EXPECT_TRUE(manager->isAutoLoadSpriteFile());
    EXPECT_EQ(recorder->getReferenceCount(), 4u);

    // Nothing is published before the main thread runs the pump.
    EXPECT_EQ(manager->getTextureData("a.json"), nullptr);
    std::vector<size_t> framesOfCalls;
    size_t frame = 0;
    ASSERT_TRUE(vorn::test::pumpUntil(scheduler(),
                                      [&]
                                      {
                                          ++frame;
                                          if (framesOfCalls.size() < recorder->values.size())
                                              framesOfCalls.push_back(frame);
                                          return recorder->values.size() == 3;
                                      }));
    EXPECT_EQ(recorder->values, (std::vector<float>{1.0f / 3, 2.0f / 3, 1.0f}));
    ASSERT_EQ(framesOfCalls.size(), 3u);
    EXPECT_LT(framesOfCalls[0], framesOfCalls[1]) << "one file per frame";
    EXPECT_LT(framesOfCalls[1], framesOfCalls[2]) << "one file per frame";
    for (const char* name : {"a.json", "b.exportjson", "c.json"})
        EXPECT_NE(manager->getTextureData(name), nullptr) << name;
    EXPECT_EQ(manager->getRelativeData(a)->textures, std::vector<std::string>{"a.json"});
    DataReaderHelper* reader = DataReaderHelper::getInstance();
    EXPECT_EQ(reader->getPendingCount(), 0u);
    EXPECT_EQ(reader->getTotalCount(), 0u);

    // Already listed: one progress call of 1 with no batch, and nothing is scheduled.
    manager->addArmatureFileInfoAsync(a, recorder, kProgress);
    EXPECT_EQ(recorder->values.back(), 1.0f);
    EXPECT_EQ(recorder->values.size(), 4u);
    EXPECT_EQ(reader->getPendingCount(), 0u);

    // The pump is no longer scheduled: stepping after the reader is gone calls nothing.
    DataReaderHelper::purge();
    scheduler().update(1.0f / 60);
    scheduler().update(1.0f / 60);
}

TEST_F(ArmatureAsyncLoad, ListedPathReportsTheBatchProgress)
{
    const std::string a = writeTexture("a.json");
    const std::string b = writeTexture("b.json");
    manager->addArmatureFileInfoAsync(a, recorder, kProgress);
    manager->addArmatureFileInfoAsync(b, recorder, kProgress);
    ASSERT_TRUE(vorn::test::pumpUntil(scheduler(), [&] { return recorder->values.size() == 1; }));
    // One of two done: the listed path gets (2 - 1) / 2 at once.
    manager->addArmatureFileInfoAsync(a, recorder, kProgress);
    EXPECT_EQ(recorder->values, (std::vector<float>{0.5f, 0.5f}));
    ASSERT_TRUE(vorn::test::pumpUntil(scheduler(), [&] { return recorder->values.size() == 3; }));
    EXPECT_EQ(recorder->values.back(), 1.0f);
}

TEST_F(ArmatureAsyncLoad, OddFilesStillCompleteAndReport)
{
    // Unknown extensions decode as XML (this JSON text fails to parse: one line), a missing
    // file decodes nothing, a request without a target still publishes.
    const std::string text = writeTexture("t.txt");
    const std::string missing = dir.file("missing.json");
    const std::string quiet = writeTexture("quiet.json");
    const std::string broken = dir.write("broken.json", "{\"texture_data\": [");
    manager->addArmatureFileInfoAsync(text, recorder, kProgress);
    manager->addArmatureFileInfoAsync(missing, recorder, kProgress);
    manager->addArmatureFileInfoAsync(quiet, nullptr, nullptr);
    manager->addArmatureFileInfoAsync(broken, recorder, kProgress);
    ASSERT_TRUE(vorn::test::pumpUntil(scheduler(), [&]
                                      { return DataReaderHelper::getInstance()->getPendingCount() == 0; }));
    EXPECT_EQ(recorder->values, (std::vector<float>{0.25f, 0.5f, 1.0f}));
    EXPECT_EQ(manager->getTextureData("t.txt"), nullptr);
    EXPECT_TRUE(log.contains("DataReaderHelper::decodeFromXml: can't parse \"" + text + "\"")) << log.text();
    EXPECT_NE(manager->getTextureData("quiet.json"), nullptr);
}

// The queue call reads the file: a file gone right after it was queued still loads, though the
// worker is busy with a large file queued before it.
TEST_F(ArmatureAsyncLoad, QueueingReadsTheFileOnTheCallersThread)
{
    std::string animations;
    for (int i = 0; i < 20000; ++i)
        animations += "<animation name=\"a" + std::to_string(i) + "\"><mov name=\"m\"/></animation>";
    const std::string large =
        dir.write("large.xml", "<skeleton><animations>" + animations + "</animations></skeleton>");
    const std::string small = writeTexture("small.json");
    manager->addArmatureFileInfoAsync(large, recorder, kProgress);
    manager->addArmatureFileInfoAsync(small, recorder, kProgress);
    ASSERT_EQ(std::remove(small.c_str()), 0);
    ASSERT_TRUE(vorn::test::pumpUntil(scheduler(), [&] { return recorder->values.size() == 2; }));
    EXPECT_NE(manager->getAnimationData("a19999"), nullptr);
    EXPECT_NE(manager->getTextureData("small.json"), nullptr) << "the file was read when it was gone";
}

// The worker shares no reference count with the main thread: armatures of a name come and go
// while a file of many animations of that name decodes, and the armature data's count is its own
// afterwards (under the thread sanitizer, no race).
TEST_F(ArmatureAsyncLoad, ArmaturesComeAndGoWhileAnimationsOfTheirNameDecode)
{
    manager->addArmatureFileInfo(dir.write(
        "hero.xml", "<skeleton><armatures><armature name=\"hero\"><b name=\"body\"/><b name=\"arm\" "
                    "parent=\"body\"/></armature></armatures><animations><animation "
                    "name=\"hero\"/></animations></skeleton>"));
    axstudio::ArmatureData* data = manager->getArmatureData("hero");
    ASSERT_NE(data, nullptr);
    ax::Object* kept = axstudio::Armature::create("hero");
    ASSERT_NE(kept, nullptr);
    kept->retain();
    ASSERT_EQ(data->getReferenceCount(), 2u) << "the manager's and the kept armature's";

    std::string animations;
    for (int i = 0; i < 60000; ++i)
        animations += "<animation name=\"hero\"><mov name=\"m\"><b name=\"arm\"><f x=\"1\" "
                      "dr=\"1\"/></b><b name=\"body\"><f x=\"2\" dr=\"1\"/></b></mov></animation>";
    manager->addArmatureFileInfoAsync(
        dir.write("many.xml", "<skeleton><animations>" + animations + "</animations></skeleton>"), recorder,
        kProgress);
    size_t made = 0;
    ASSERT_TRUE(vorn::test::pumpUntil(scheduler(),
                                      [&]
                                      {
                                          for (int i = 0; i < 50; ++i, ++made)
                                              EXPECT_NE(axstudio::Armature::create("hero"), nullptr);
                                          ax::PoolManager::getInstance()->getCurrentPool()->clear();
                                          return recorder->values.size() == 1;
                                      }));
    EXPECT_GT(made, 0u);
    EXPECT_EQ(data->getReferenceCount(), 2u);
    // The last animation of the file is published, re-expressed against the manager's armature.
    axstudio::AnimationData* published = manager->getAnimationData("hero");
    ASSERT_NE(published, nullptr);
    ASSERT_NE(published->getMovement("m"), nullptr);
    EXPECT_EQ(published->getMovement("m")->getMovementBoneData("arm")->getFrameData(0)->x, -1.0f)
        << "relative to its parent's frame";
    kept->release();
}

// Tearing the scene reader down deletes the JSON helper the worker decodes with: it waits for
// the worker first, and the worker never makes the helper itself (under the thread sanitizer,
// no race on it).
TEST_F(ArmatureAsyncLoad, SceneReaderTeardownWaitsForTheWorker)
{
    axstudio::DictionaryHelper::destroyInstance();
    std::string animations;
    for (int i = 0; i < 20000; ++i)
        animations += std::string(i ? "," : "") + "{\"name\": \"a" + std::to_string(i) +
                      "\", \"mov_data\": [{\"name\": \"m\", \"dr\": 2}]}";
    manager->addArmatureFileInfoAsync(dir.write("many.json", "{\"animation_data\": [" + animations + "]}"),
                                      recorder, kProgress);
    axstudio::DictionaryHelper::getInstance();
    axstudio::SceneReader::destroyInstance();
    // Decoded before the teardown returned: the first pump publishes it.
    DataReaderHelper::getInstance()->pumpAsyncResults(0);
    EXPECT_EQ(recorder->values, std::vector<float>{1.0f});
    EXPECT_NE(manager->getAnimationData("a19999"), nullptr);

    // A later load starts a worker again.
    manager->addArmatureFileInfoAsync(writeTexture("later.json"), recorder, kProgress);
    ASSERT_TRUE(vorn::test::pumpUntil(scheduler(), [&] { return recorder->values.size() == 2; }));
    EXPECT_NE(manager->getTextureData("later.json"), nullptr);
}

// On the worker the file's armature is not published yet: its animation finds it among the
// file's own records and re-expresses the child frames as the synchronous load does.
TEST_F(ArmatureAsyncLoad, XmlFileGivesTheSynchronousRecords)
{
    const std::string xml = dir.write("hero.xml", R"(<skeleton version="1.8">
  <armatures><armature name="hero"><b name="body"/><b name="arm" parent="body"><d name="arm.png"/></b></armature></armatures>
  <animations><animation name="hero"><mov name="walk" dr="4">
    <b name="body"><f x="10" y="20" kX="30" kY="-15" dr="2"/><f x="4" kX="-170" dr="2"/></b>
    <b name="arm" dl="2"><f x="5" y="6" kX="170" kY="10" dr="1"/><f x="-5" y="1" dr="3"/></b>
  </mov></animation></animations>
  <TextureAtlas><SubTexture name="arm" width="10" height="10" pX="2" pY="3"><con><con_vt x="1" y="1"/></con></SubTexture></TextureAtlas>
</skeleton>)");
    manager->addArmatureFileInfo(xml);
    const std::string synchronous = vorn::test::ArmatureRecordsText::of(*manager);
    EXPECT_NE(synchronous.find("track arm"), std::string::npos) << synchronous;
    manager->removeArmatureFileInfo(xml);
    ASSERT_TRUE(manager->getArmatureDatas().empty());

    manager->addArmatureFileInfoAsync(xml, recorder, kProgress);
    ASSERT_TRUE(vorn::test::pumpUntil(scheduler(), [&] { return recorder->values.size() == 1; }));
    EXPECT_EQ(vorn::test::ArmatureRecordsText::of(*manager), synchronous);
}

TEST_F(ArmatureAsyncLoad, RemovedPathLoadsAgain)
{
    const std::string a = writeTexture("a.json");
    manager->addArmatureFileInfoAsync(a, recorder, kProgress);
    ASSERT_TRUE(vorn::test::pumpUntil(scheduler(), [&] { return recorder->values.size() == 1; }));
    manager->removeArmatureFileInfo(a);
    EXPECT_EQ(manager->getTextureData("a.json"), nullptr);
    manager->addArmatureFileInfoAsync(a, recorder, kProgress);
    ASSERT_TRUE(vorn::test::pumpUntil(scheduler(), [&] { return recorder->values.size() == 2; }));
    EXPECT_NE(manager->getTextureData("a.json"), nullptr);
    EXPECT_EQ(recorder->values, (std::vector<float>{1.0f, 1.0f}));
}

TEST_F(ArmatureAsyncLoad, PurgeInTheMiddleOfABatch)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i)
        paths.push_back(writeTexture("f" + std::to_string(i) + ".json"));
    for (const std::string& path : paths)
        manager->addArmatureFileInfoAsync(path, recorder, kProgress);
    ASSERT_TRUE(vorn::test::pumpUntil(scheduler(), [&] { return recorder->values.size() == 1; }));

    // The reader goes with queued and decoded files: targets and data are released and
    // the pump is off the scheduler.
    ArmatureDataManager::destroyInstance();
    EXPECT_EQ(recorder->getReferenceCount(), 1u);
    for (int i = 0; i < 5; ++i)
        scheduler().update(1.0f / 60);
    EXPECT_EQ(recorder->values.size(), 1u);

    // A new reader starts a new batch from 0.
    manager = ArmatureDataManager::getInstance();
    manager->addArmatureFileInfoAsync(paths[5], recorder, kProgress);
    ASSERT_TRUE(vorn::test::pumpUntil(scheduler(), [&] { return recorder->values.size() == 2; }));
    EXPECT_EQ(recorder->values.back(), 1.0f);
}

} // namespace
