#pragma once

#include "engine/base/JsonReader.h"
#include "engine/renderer/ImageLoadBudget.h"
#include "engine/studio/DisplayFactory.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ax
{

class Component;
class Data;
class Node;

namespace ui
{
class Widget;
} // namespace ui

} // namespace ax

namespace axstudio::fbs
{
struct NodeTree;
} // namespace axstudio::fbs

namespace axstudio::timeline
{
class ActionTimeline;
} // namespace axstudio::timeline

namespace flatbuffers
{
class Table;
class Verifier;
} // namespace flatbuffers

namespace ax
{

// Builds node trees from the UI editor's binary layout files ("csb").
//
// - Every buffer, from a file or from memory, passes the layout file's verifier (and each
//   node's options the verifier of its reader) before anything is built or a sprite sheet
//   loaded; a buffer that fails gives null and one log line.
// - A file newer than the loader, or a class without a reader, gives null for the whole file
//   with one error line; the callback handlers that file pushed are popped again.
// - Nested layouts ("ProjectNode") are built from their own files and run their own
//   timeline, paused at frame 0; a file that nests itself, directly or through others, or
//   that lies deeper than kMaxFileNesting files, stays a plain node there with one log line.
// - The older JSON layouts ("json", "ExportJson") go through per-class creators that `init`
//   registers; each creator returns its node with one reference held for its caller. A
//   sub-graph that nests a file already being built stays a plain node, and children nested
//   deeper than kMaxJsonDepth are left out, each with one log line.
// - One load builds at most kMaxLoadNodes nodes, its nested files included: past them a binary
//   layout gives null, a JSON layout leaves the rest out, each with one log line.
// - Roots come back autoreleased. Main thread only.
class CSLoader
{
public:
    using NodeLoadCallback = std::function<void(Node*)>;
    using JsonNodeCreator = std::function<Node*(const ax::JsonValue& options)>;
    using JsonComponentCreator = std::function<Component*(const ax::JsonValue& options)>;

    // Far deeper than the editor's layouts ever nest.
    static constexpr int kMaxJsonDepth = 128;
    // Nested layout files, counting the outermost: a file nested deeper stays a plain node.
    static constexpr int kMaxFileNesting = 128;
    // The nodes one load may build with all the files it nests, as many as one layout file
    // may hold: files that nest the next one twice would otherwise double at every step.
    static constexpr int64_t kMaxLoadNodes = 100000;

    static CSLoader* getInstance();
    static void destroyInstance();

    CSLoader();
    ~CSLoader();
    CSLoader(const CSLoader&) = delete;
    CSLoader& operator=(const CSLoader&) = delete;

    void init();

    // By extension, compared exactly: "csb", "json" or "ExportJson".
    static Node* createNode(std::string_view filename);
    static Node* createNode(std::string_view filename, const NodeLoadCallback& callback);
    // A layout buffer already in memory; no version check.
    static Node* createNode(const Data& data, const NodeLoadCallback& callback = nullptr);
    static Node* createNodeWithVisibleSize(std::string_view filename);
    static Node* createNodeWithVisibleSize(std::string_view filename, const NodeLoadCallback& callback);

    // The file's timeline action through the timeline cache, by extension: "csb", "json" or
    // "ExportJson"; null for others.
    static axstudio::timeline::ActionTimeline* createTimeline(std::string_view filename);

    Node* createNodeWithFlatBuffersFile(std::string_view filename,
                                        const NodeLoadCallback& callback = nullptr);
    // An editor XML file ("csd") converted in memory and walked by the simulator's rules; the
    // converted buffer passes the same verifiers as a file. Leaves the root node null.
    Node* createNodeWithFlatBuffersForSimulator(std::string_view filename);
    // The simulator's walk: readers by class name only (none gives null), nested project files
    // through the simulator road, no radio-group rule, no per-node callback.
    Node* createNodeFromTreeForSimulator(const axstudio::fbs::NodeTree* tree);

    // One node and its subtree, for readers that build trees embedded in their options.
    Node* createNodeFromTree(const axstudio::fbs::NodeTree* tree, const NodeLoadCallback& callback = nullptr);
    // Every options table of an embedded tree against its reader's table, as a file's own tree
    // is checked before its walk; the tree itself must have passed the buffer's verifier.
    static bool verifyNodeTree(const axstudio::fbs::NodeTree* tree, flatbuffers::Verifier& verifier);

    bool bindCallback(std::string_view callbackName, std::string_view callbackType, ui::Widget* sender,
                      Node* handler);

    // The JSON road. createNodeFromJson records the file's folder while recordJsonPath is set
    // and caches the file's action; loadNodeWithFile touches neither path. A document that
    // does not parse or has no node tree gives null.
    Node* createNodeFromJson(std::string_view filename);
    Node* loadNodeWithFile(std::string_view filename);
    Node* loadNodeWithContent(std::string_view content);

    void setRecordJsonPath(bool record) { _recordJsonPath = record; }
    bool isRecordJsonPath() const { return _recordJsonPath; }
    void setJsonPath(std::string_view path) { _jsonPath = path; }
    const std::string& getJsonPath() const { return _jsonPath; }
    const std::string& getJsonVersion() const { return _jsonVersion; }

    // The creators that init registers, by class name and by component type.
    Node* loadJsonSimpleNode(const ax::JsonValue& options);
    Node* loadJsonSubGraph(const ax::JsonValue& options);
    Node* loadJsonSprite(const ax::JsonValue& options);
    Node* loadJsonParticle(const ax::JsonValue& options);
    Node* loadJsonTmxMap(const ax::JsonValue& options);
    Node* loadJsonWidget(const ax::JsonValue& options);
    Component* loadJsonComAudio(const ax::JsonValue& options);

    void applyJsonNodeProperties(Node* node, const ax::JsonValue& options);
    static bool isLegacyWidgetClass(std::string_view className);
    static std::string widgetReaderNameFor(Node* widget);

    const std::string& getBuildId() const { return _buildId; }
    // The current callback handler, or null.
    Node* getRootNode() const { return _rootNode; }
    size_t getCallbackHandlerCount() const { return _callbackHandlers.size(); }

private:
    // Names hash with 32-bit FNV-1a, compared exactly.
    struct NameHash
    {
        size_t operator()(std::string_view name) const;
    };

    Node* loadJsonNode(const ax::JsonValue& object, int depth);
    Component* loadJsonComponent(const ax::JsonValue& object);
    // A file of the JSON road read whole and built, `filename` on the chain meanwhile.
    Node* loadJsonFile(std::string_view filename, bool recordPath);

    Node* createNodeFromCsbFile(std::string_view filename, const NodeLoadCallback& callback);
    // `source` names the buffer in log lines.
    Node* createNodeFromBuffer(const uint8_t* bytes, size_t size, const NodeLoadCallback& callback,
                               std::string_view source, bool checkVersion);
    Node* nodeFromTree(const axstudio::fbs::NodeTree* tree, const NodeLoadCallback& callback);
    Node* projectNodeFromTree(const flatbuffers::Table* options, const NodeLoadCallback& callback);
    Node* projectNodeFromTreeForSimulator(const flatbuffers::Table* options);
    // True (logged) when `fullPath` is already being built further up, or the chain of files
    // being built is as long as it may grow.
    bool isInFileChain(const std::string& fullPath) const;
    void popHandlersTo(size_t count);
    // Counts one node against the load's budget; false (logged once) past it.
    bool countLoadNode();
    // Parses one JSON layout's text; false, logged, when it is no JSON or the documents the load
    // holds would pass kMaxJsonTextBytes of text in all.
    bool parseLayoutJson(ax::JsonDocument& document, std::string_view content);
    Node* loadNodeFromDocument(const ax::JsonDocument& document, size_t textBytes);

    // Marks one entry into a load: the outermost starts the load's node count.
    struct LoadScope
    {
        explicit LoadScope(CSLoader& loader);
        ~LoadScope();
        LoadScope(const LoadScope&) = delete;
        LoadScope& operator=(const LoadScope&) = delete;
        CSLoader& loader;
        // The armatures the load makes share one budget, and so do the images it decodes.
        axstudio::DisplayFactory::LoadBudget armatures;
        ax::ImageLoadBudget images;
    };
    void popHandlerAfterFile(Node* root);

    Node* _rootNode = nullptr;
    std::vector<Node*> _callbackHandlers;
    std::string _buildId;
    // Full paths of the files being built, outermost first.
    std::vector<std::string> _fileChain;
    // Set when a walk fails (a class without a reader): every level up gives null.
    bool _walkFailed = false;
    int32_t _walkDepth = 0;
    int32_t _loadDepth = 0;
    int64_t _loadNodes = 0;
    // The text bytes of the JSON layouts whose documents this load holds now (the files being
    // built, outermost first).
    size_t _heldJsonText = 0;
    bool _loadBudgetLogged = false;

    std::unordered_map<std::string, JsonNodeCreator, NameHash> _nodeLoadCallbacks;
    std::unordered_map<std::string, JsonComponentCreator, NameHash> _componentLoadCallbacks;
    bool _recordJsonPath = true;
    std::string _jsonPath;
    std::string _jsonVersion;
    // Names the document being built in log lines; set while it is built.
    std::string _jsonSource;
    bool _jsonDepthLogged = false;
};

} // namespace ax
