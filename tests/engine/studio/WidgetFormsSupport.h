#pragma once

#include "engine/base/AutoreleasePool.h"
#include "engine/base/JsonReader.h"
#include "engine/fonts/FontAtlasCache.h"
#include "engine/fonts/FontFNT.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/CSLoader.h"
#include "engine/studio/WidgetReader.h"
#include "engine/studio/XmlLayoutSerializer.h"
#include "engine/ui/Widget.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/Flatc.h"

#include <flatbuffers/flatbuffers.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <rapidjson/document.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vorn::test
{

// The four forms of one widget reader: its XML conversion decoded by flatc, a flatc-made
// layout file through the loader, a JSON-era object and its binary twin from the standard
// library writer.
class WidgetFormsTest : public StudioTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StudioTest::SetUp());
        axstudio::XmlLayoutSerializer::getInstance()->_isSimulator = false;
    }
    void TearDown() override
    {
        // The atlases and bitmap-font configurations of the widgets' fonts go while the Director
        // and its context still stand: the Director's own teardown does not purge them.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::FontAtlasCache::purgeCachedData();
        ax::FontFNT::purgeCachedData();
        axstudio::XmlLayoutSerializer::getInstance()->releaseBuilder();
        StudioTest::TearDown();
    }

    // The reader's table for one element, saved as the root of its own buffer; the sheet list
    // of that build goes to `sheets`.
    std::string convert(axstudio::WidgetReader* reader, const std::string& xml,
                        std::vector<std::string>* sheets = nullptr)
    {
        pugi::xml_document document;
        EXPECT_TRUE(document.load_string(xml.c_str())) << xml;
        auto* serializer = axstudio::XmlLayoutSerializer::getInstance();
        flatbuffers::FlatBufferBuilder* builder = serializer->createBuilderForTest();
        builder->Finish(reader->createOptionsFromXml(document.first_child(), builder));
        if (sheets != nullptr)
        {
            sheets->clear();
            for (const auto& offset : serializer->_plistFiles)
                sheets->push_back(flatbuffers::GetTemporaryPointer(*builder, offset)->str());
        }
        const std::string path = dir.write(
            "xml" + std::to_string(_files++) + ".bin",
            std::string(reinterpret_cast<const char*>(builder->GetBufferPointer()), builder->GetSize()));
        serializer->releaseBuilder();
        return path;
    }

    // Each XML element through the reader, decoded with the table's defaults, against the
    // members its expected JSON names.
    void expectXmlRows(axstudio::WidgetReader* reader, const std::string& table,
                       const std::vector<std::pair<std::string, std::string>>& rows)
    {
        std::vector<std::string> binaries;
        for (const auto& row : rows)
            binaries.push_back(convert(reader, row.first));
        std::string error;
        const std::vector<std::string> decoded = flatcJson(dir, binaries, table, error, true);
        ASSERT_EQ(decoded.size(), rows.size()) << error;
        std::vector<std::pair<std::string, std::string>> pairs;
        for (size_t i = 0; i < rows.size(); ++i)
            pairs.emplace_back(decoded[i], rows[i].second);
        EXPECT_TRUE(jsonContains(pairs, error)) << error;
    }

    // A layout file whose root is `className` with `optionsJson` as its `table` options.
    ax::Node* fromCsb(const std::string& className, const std::string& table, const std::string& optionsJson,
                      const std::string& textures = "[]")
    {
        const std::string name = "w" + std::to_string(_files++) + ".csb";
        layout(name,
               R"({"version": "10.0.3000.0", "textures": )" + textures + R"(, "nodeTree": {"classname": ")" +
                   className + R"(", "options": {"data": )" + optionsJson + "}}}",
               layoutTreeSchema({table}));
        return ax::CSLoader::createNode(name);
    }

    static ax::JsonDocument parse(const std::string& json)
    {
        ax::JsonDocument document;
        document.Parse(json.c_str());
        EXPECT_FALSE(document.HasParseError()) << json;
        return document;
    }

    void applyJson(axstudio::WidgetReader* reader, ax::ui::Widget* widget, const std::string& json)
    {
        const ax::JsonDocument document = parse(json);
        reader->applyJsonOptions(widget, document);
    }

    // The binary twin of a JSON-era options object, written by the standard-library writer.
    void applyBinary(axstudio::WidgetReader* reader, ax::ui::Widget* widget, const std::string& json,
                     const std::string& flags = "")
    {
        const std::string in = dir.write("doc" + std::to_string(_files) + ".json", json);
        const std::string out = dir.file("doc" + std::to_string(_files++) + ".csb");
        const auto result =
            runCommand("python3 " + shellQuote(std::string(VORN_FIXTURES_DIR) + "/studio/axon_writer.py") +
                       " " + in + " " + out + " " + flags + " 2>&1");
        ASSERT_EQ(result.status, 0) << result.output;
        const std::string file = TempDir::read(out);
        axstudio::AxonLoader loader;
        ASSERT_TRUE(loader.attachBuffer(file.data(), file.size()));
        reader->applyBinaryOptions(widget, &loader, loader.getRootNode());
    }

    // What a widget shows, by name, for comparing the JSON and binary forms.
    using WidgetState = std::map<std::string, std::string>;
    struct TwinRow
    {
        std::string json;
        // The names on which the two forms differ by their documented rules.
        std::set<std::string> differs;
    };

    // Each JSON-era object onto one fresh widget and its binary twin onto another: the two agree
    // on every name of `state` but the row's `differs`, and disagree on those.
    void expectTwinRows(axstudio::WidgetReader* reader, const std::function<ax::ui::Widget*()>& make,
                        const std::function<WidgetState(ax::ui::Widget*)>& state,
                        const std::vector<TwinRow>& rows)
    {
        for (const TwinRow& row : rows)
        {
            SCOPED_TRACE(row.json);
            ax::ui::Widget* json = make();
            ax::ui::Widget* binary = make();
            applyJson(reader, json, row.json);
            ASSERT_NO_FATAL_FAILURE(applyBinary(reader, binary, row.json));
            const WidgetState fromJson = state(json);
            const WidgetState fromBinary = state(binary);
            for (const auto& [name, value] : fromJson)
            {
                const std::string& other = fromBinary.at(name);
                if (row.differs.count(name) != 0)
                    EXPECT_NE(value, other) << name;
                else
                    EXPECT_EQ(value, other) << name;
            }
            for (const std::string& name : row.differs)
                EXPECT_EQ(fromJson.count(name), 1u) << name << " is not a name of the state";
        }
    }

    int _files = 0;
};

} // namespace vorn::test
