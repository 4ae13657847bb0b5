#pragma once

#include "engine/2d/Scene.h"
#include "engine/base/Data.h"
#include "engine/base/JsonReader.h"
#include "engine/fonts/FontAtlasCache.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/CSLoader.h"
#include "engine/studio/WidgetReader.h"
#include "engine/studio/XmlLayoutSerializer.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/Flatc.h"
#include "tests/support/LogCapture.h"

#include <flatbuffers/flatbuffers.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <rapidjson/document.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace vorn::test
{

// Installed by scripts/install-deps (fonts-dejavu-core, adwaita-icon-theme); the icon is 32x32.
constexpr const char* kTextWidgetFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kTextWidgetIcon = "/usr/share/icons/Adwaita/32x32/devices/drive-harddisk.png";

// One editor element in, one table out (decoded by flatc); one options object of a layout
// node in, the widget the loader built out; one JSON-era object in both of its forms.
class TextWidgetTest : public StudioTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StudioTest::SetUp());
        serializer->_isSimulator = false;
    }
    void TearDown() override
    {
        // The atlases of the widgets' fonts go while the Director and its context still
        // stand: the Director's own teardown does not purge them.
        if (ax::Scene* scene = director->getRunningScene())
            scene->removeAllChildren();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::FontAtlasCache::purgeCachedData();
        serializer->releaseBuilder();
        serializer->_isSimulator = false;
        StudioTest::TearDown();
    }

    // The reader's table for one element, finished as the root of its own buffer in the
    // serialiser's builder and saved; the sheets that build listed go to `sheets`.
    std::string convert(axstudio::NodeReaderProtocol* reader, const std::string& xml,
                        std::vector<std::string>* sheets = nullptr)
    {
        pugi::xml_document document;
        EXPECT_TRUE(document.load_string(xml.c_str())) << xml;
        flatbuffers::FlatBufferBuilder* builder = serializer->createBuilderForTest();
        builder->Finish(reader->createOptionsFromXml(document.first_child(), builder));
        if (sheets != nullptr)
        {
            sheets->clear();
            for (const auto& offset : serializer->_plistFiles)
                sheets->push_back(flatbuffers::GetTemporaryPointer(*builder, offset)->str());
        }
        const std::string path = dir.write(
            "table" + std::to_string(_files++) + ".bin",
            std::string(reinterpret_cast<const char*>(builder->GetBufferPointer()), builder->GetSize()));
        serializer->releaseBuilder();
        return path;
    }

    // Each (XML, expected JSON) row: the table flatc decodes, defaults included, holds every
    // member of the expected text.
    void expectTables(axstudio::NodeReaderProtocol* reader,
                      const std::vector<std::pair<std::string, std::string>>& rows, const char* rootType)
    {
        std::vector<std::string> binaries;
        for (const auto& row : rows)
            binaries.push_back(convert(reader, row.first));
        std::string error;
        const std::vector<std::string> decoded = flatcJson(dir, binaries, rootType, error);
        ASSERT_EQ(decoded.size(), rows.size()) << error;
        std::vector<std::pair<std::string, std::string>> pairs;
        std::string listing;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            pairs.emplace_back(decoded[i], rows[i].second);
            listing += "row " + std::to_string(i) + ": " + rows[i].first + "\n" + decoded[i] + "\n";
        }
        EXPECT_TRUE(jsonContains(pairs, error)) << error << listing;
    }

    // A layout of one node of `className` whose options are `table` made of `optionsJson`.
    std::string csbOf(const std::string& className, const std::string& table, const std::string& optionsJson)
    {
        const std::string name = "layout" + std::to_string(_files++) + ".csb";
        layout(name,
               R"({"version": "10.0.3000.0", "nodeTree": {"classname": ")" + className +
                   R"(", "options": {"data": )" + optionsJson + "}}}",
               layoutTreeSchema({table}));
        return name;
    }

    template <typename T>
    T* fromCsb(const std::string& className, const std::string& table, const std::string& optionsJson)
    {
        return dynamic_cast<T*>(ax::CSLoader::createNode(csbOf(className, table, optionsJson)));
    }

    // A bare options table (root type `table`) that flatc made of `json`; kept for the test.
    const flatbuffers::Table* options(const std::string& table, const std::string& json)
    {
        std::string error;
        const std::string binary =
            flatcBinary(dir, "options" + std::to_string(_files++), json,
                        "include \"LayoutFile.fbs\";\nroot_type " + table + ";\n", error);
        EXPECT_FALSE(binary.empty()) << error;
        _tables.push_back(TempDir::read(binary));
        return flatbuffers::GetRoot<flatbuffers::Table>(_tables.back().data());
    }

    // The binary twins of JSON-era objects, by the fixtures' writer in one run.
    std::vector<std::string> axonOf(const std::vector<std::string>& jsons)
    {
        std::string files;
        std::vector<std::string> outputs;
        for (const std::string& json : jsons)
        {
            const std::string in = dir.write("doc" + std::to_string(_files) + ".json", json);
            outputs.push_back(dir.file("doc" + std::to_string(_files++) + ".csb"));
            files += " " + shellQuote(in) + " " + shellQuote(outputs.back());
        }
        const std::string script =
            "import sys; sys.path.insert(0, sys.argv[1]); import axon_writer; "
            "[axon_writer.main(sys.argv[i:i + 2]) for i in range(2, len(sys.argv), 2)]";
        const auto result =
            runCommand("python3 -c " + shellQuote(script) + " " +
                       shellQuote(std::string(VORN_FIXTURES_DIR) + "/studio") + files + " 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
        std::vector<std::string> binaries;
        for (const std::string& out : outputs)
            binaries.push_back(TempDir::read(out));
        return binaries;
    }

    void applyJson(axstudio::WidgetReader* reader, ax::ui::Widget* widget, const std::string& json)
    {
        ax::JsonDocument document;
        document.Parse(json.c_str());
        ASSERT_FALSE(document.HasParseError()) << json;
        reader->applyJsonOptions(widget, document);
    }

    void applyBinary(axstudio::WidgetReader* reader, ax::ui::Widget* widget, const std::string& binary)
    {
        axstudio::AxonLoader loader;
        ASSERT_TRUE(loader.attachBuffer(binary.data(), binary.size()));
        reader->applyBinaryOptions(widget, &loader, loader.getRootNode());
    }

    // A copy of a Debian file under `name` in the test's folder; its full path.
    std::string copyIn(const char* source, const std::string& name)
    {
        const std::string target = dir.file(name);
        const auto result = runCommand("mkdir -p \"$(dirname " + shellQuote(target) + ")\" && cp " +
                                       shellQuote(source) + " " + shellQuote(target) + " 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
        return dir.file(name);
    }

    // A one-node layout whose table field `field` points far past the buffer: the loader
    // refuses it with one line before any reader reads the table.
    void expectFarFieldRefused(const std::string& className, const std::string& table,
                               const std::string& json, flatbuffers::voffset_t field)
    {
        std::string bytes = TempDir::read(dir.file(csbOf(className, table, json)));
        const auto* root = axstudio::fbs::GetLayoutFileRoot(bytes.data());
        const auto* options =
            reinterpret_cast<const flatbuffers::Table*>(root->nodeTree()->options()->data());
        const flatbuffers::voffset_t at = options->GetOptionalFieldOffset(field);
        ASSERT_NE(at, 0) << json;
        const uint32_t far = 0x40000000u;
        std::memcpy(&bytes[reinterpret_cast<const char*>(options) + at - bytes.data()], &far, sizeof(far));
        ax::Data data;
        data.copy(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<ssize_t>(bytes.size()));
        LogCapture capture;
        EXPECT_EQ(ax::CSLoader::createNode(data), nullptr);
        EXPECT_EQ(capture.count("fails verification"), 1u) << capture.text();
    }

    axstudio::XmlLayoutSerializer* serializer = axstudio::XmlLayoutSerializer::getInstance();

private:
    std::vector<std::string> _tables;
    int _files = 0;
};

} // namespace vorn::test
