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
struct AnimationInfo;
struct EasingRecord;
struct FrameRecord;
struct NodeAction;
struct NodeTree;
struct TimelineRecord;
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

    // The builder holding the finished layout root of the editor file, or null (logged) when
    // the file holds no inner "Content" element to convert: missing, unreadable, not XML.
    // An earlier builder not yet released is freed first.
    flatbuffers::FlatBufferBuilder* buildLayoutFromXmlFile(std::string_view fileName);

    // The node tree of an object element of class type `classType` ("SpriteObjectData").
    // Project nodes take their options from the project-node reader.
    flatbuffers::Offset<fbs::NodeTree> buildNodeTree(const pugi::xml_node& objectData,
                                                     std::string_view classType);
    // The same, but project nodes keep the editor's own file name.
    flatbuffers::Offset<fbs::NodeTree> buildNodeTreeForSimulator(const pugi::xml_node& objectData,
                                                                 std::string_view classType);

    void releaseBuilder();

    // For tests of single trees: a fresh `_builder` (an earlier one is freed) and empty name
    // lists.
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
    XmlLayoutSerializer();

    flatbuffers::FlatBufferBuilder* createBuilder();
    flatbuffers::Offset<fbs::NodeAction> buildNodeAction(const pugi::xml_node& animation);
    flatbuffers::Offset<fbs::AnimationInfo> buildAnimationInfo(const pugi::xml_node& element);
    flatbuffers::Offset<fbs::TimelineRecord> buildTimeline(const pugi::xml_node& timeline);
    // Null offset for a property that makes no frames.
    flatbuffers::Offset<fbs::FrameRecord> buildFrame(std::string_view property, const pugi::xml_node& frame);
    flatbuffers::Offset<fbs::EasingRecord> buildEasing(const pugi::xml_node& frame);

    flatbuffers::Offset<fbs::NodeTree> buildTree(const pugi::xml_node& objectData, std::string_view classType,
                                                 bool forSimulator, int depth);
    flatbuffers::Offset<flatbuffers::Table>
    createProjectNodeOptionsForSimulator(const pugi::xml_node& objectData);
};

} // namespace axstudio
