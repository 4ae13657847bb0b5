#pragma once

#include <flatbuffers/flatbuffers.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pugi
{
class xml_node;
} // namespace pugi

namespace axstudio
{

namespace fbs
{
struct NodeTree;
} // namespace fbs

// Turns the editor's XML layouts into the binary layout file in memory, so that a layout can
// be shown before it is published.
//
// - A process-wide singleton on the main thread, never destroyed; not an engine object.
// - One build at a time: `_builder` holds it until the caller has read the buffer and called
//   `releaseBuilder`.
// - Readers reach it through `getInstance` while they convert: they read `_isSimulator` and
//   put sheet names, made in the builder they were given, on `_plistFiles`.
class XmlLayoutSerializer
{
public:
    static XmlLayoutSerializer* getInstance();

    // The node tree of an object element of class type `classType` ("SpriteObjectData").
    // Project nodes take their options from the project-node reader.
    flatbuffers::Offset<fbs::NodeTree> buildNodeTree(const pugi::xml_node& objectData,
                                                     std::string_view classType);
    // The same, but project nodes keep the editor's own file name.
    flatbuffers::Offset<fbs::NodeTree> buildNodeTreeForSimulator(const pugi::xml_node& objectData,
                                                                 std::string_view classType);

    void releaseBuilder();

    // For tests, until the file entry exists: a fresh `_builder` (an earlier one is freed) and
    // empty name lists.
    flatbuffers::FlatBufferBuilder* createBuilderForTest();

    // Editor layouts nest far less deeply; deeper children are dropped so that a hostile
    // file cannot exhaust the stack.
    static constexpr int kMaxNodeDepth = 128;

    std::vector<flatbuffers::Offset<flatbuffers::String>> _plistFiles;
    std::vector<flatbuffers::Offset<flatbuffers::String>> _pngFiles;
    bool _isSimulator = false;
    std::unique_ptr<flatbuffers::FlatBufferBuilder> _builder;
    std::string _layoutVersion;

private:
    XmlLayoutSerializer() = default;

    flatbuffers::Offset<fbs::NodeTree> buildTree(const pugi::xml_node& objectData, std::string_view classType,
                                                 bool forSimulator, int depth);
    flatbuffers::Offset<flatbuffers::Table>
    createProjectNodeOptionsForSimulator(const pugi::xml_node& objectData);
};

} // namespace axstudio
