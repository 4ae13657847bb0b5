#pragma once

#include "engine/2d/Node.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/studio/BinLocalizationManager.h"
#include "engine/studio/NodeReader.h"
#include "engine/studio/NodeReaderProtocol.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/studio/StudioSingletons.h"
#include "engine/studio/schema/LayoutFile_generated.h"
#include "engine/ui/Widget.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/Flatc.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vorn::test
{

// A fixture schema for trees whose levels hold different option tables: level i's options
// are `levels[i]` (a qualified table name), its children are level i + 1, and the last level
// nests itself. Field ids are the layout file's, so the binary is a layout file.
inline std::string layoutTreeSchema(const std::vector<std::string>& levels)
{
    std::string schema = "include \"LayoutFile.fbs\";\nnamespace fixture;\n";
    for (size_t i = 0; i < levels.size(); ++i)
    {
        const std::string n = std::to_string(i);
        const std::string next = std::to_string(i + 1 < levels.size() ? i + 1 : i);
        schema += "table Options" + n + " { data: " + levels[i] + " (id: 0); }\n";
        schema += "table Tree" + n + " { classname: string (id: 0); children: [Tree" + next +
                  "] (id: 1); options: Options" + n + " (id: 2); customClassName: string (id: 3); }\n";
    }
    schema +=
        "table Root { version: string (id: 0); textures: [string] (id: 1); texturePngs: [string] (id: 2); "
        "nodeTree: Tree0 (id: 3); }\nroot_type Root;\n";
    return schema;
}

// A reader that tests register under a class name of their own: it makes its node with
// `make`, applies the common options (its table is a NodeOptions) and takes the widget
// callback fields from them, as the widget reader does.
class TestNodeReader : public ax::Object, public axstudio::NodeReaderProtocol
{
public:
    explicit TestNodeReader(std::function<ax::Node*()> make) : _make(std::move(make)) {}

    flatbuffers::Offset<flatbuffers::Table> createOptionsFromXml(const pugi::xml_node&,
                                                                 flatbuffers::FlatBufferBuilder*) override
    {
        return flatbuffers::Offset<flatbuffers::Table>(0);
    }
    void applyOptions(ax::Node* node, const flatbuffers::Table* options) override
    {
        axstudio::NodeReader::getInstance()->applyOptions(node, options);
        if (auto* widget = dynamic_cast<ax::ui::Widget*>(node))
        {
            const auto* common = reinterpret_cast<const axstudio::fbs::NodeOptions*>(options);
            if (common->callBackName())
                widget->setCallbackName(common->callBackName()->string_view());
            if (common->callBackType())
                widget->setCallbackType(common->callBackType()->string_view());
        }
    }
    ax::Node* createNodeFromOptions(const flatbuffers::Table* options) override
    {
        ax::Node* node = _make();
        if (node != nullptr)
            applyOptions(node, options);
        return node;
    }
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override
    {
        return reinterpret_cast<const axstudio::fbs::NodeOptions*>(options)->Verify(verifier);
    }
    void setCustomClassName(std::string_view name) override { customClassNames.emplace_back(name); }

    // Registers the reader under `name`; the factory hands out this one object.
    void registerAs(const std::string& name)
    {
        ax::ObjectFactory::CreatorInfo info;
        info.className = name;
        info.createCallback = [this] { return static_cast<ax::Object*>(this); };
        ax::ObjectFactory::getInstance()->registerCreator(info);
    }

    std::vector<std::string> customClassNames;

private:
    std::function<ax::Node*()> _make;
};

// The Director in a hidden window, the test's folder first among the search paths, and the
// studio torn down after each test.
class StudioTest : public BackendGLFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        director = ax::Director::getInstance();
        HeadlessGLView::attachTo(director, 480, 320);
        ax::FileUtils::getInstance()->addSearchPath(dir.path(), true);
    }

    void TearDown() override
    {
        {
            // The language table outlives the studio (its manager is never destroyed); a
            // failed load empties it, as the process starts with it.
            LogCapture quiet;
            axstudio::BinLocalizationManager::getInstance()->loadLanguageFile("");
        }
        axstudio::destroyStudioSingletons();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::SpriteFrameCache::destroyInstance();
        ax::Director::destroyInstance();
        ax::FileUtils::destroyInstance();
        BackendGLFixture::TearDown();
    }

    // Compiles a layout with flatc (through `schema` when given) and saves it as `file`.
    std::string layout(const std::string& file, const std::string& json, const std::string& schema = "",
                       const std::string& flags = "")
    {
        std::string error;
        const std::string stem = "fixture" + std::to_string(_fixtures++);
        const std::string binary = flatcBinary(dir, stem, json, schema, error, flags);
        EXPECT_FALSE(binary.empty()) << error;
        const std::string path = dir.file(file);
        EXPECT_EQ(std::rename(binary.c_str(), path.c_str()), 0) << path;
        return path;
    }

    TempDir dir;
    ax::Director* director = nullptr;

private:
    int _fixtures = 0;
};

} // namespace vorn::test
