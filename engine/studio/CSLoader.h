#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ax
{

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
//   timeline, paused at frame 0; a file that nests itself, directly or through others, stays
//   a plain node there.
// - Roots come back autoreleased. Main thread only.
class CSLoader
{
public:
    using NodeLoadCallback = std::function<void(Node*)>;

    static CSLoader* getInstance();
    static void destroyInstance();

    CSLoader();
    ~CSLoader();
    CSLoader(const CSLoader&) = delete;
    CSLoader& operator=(const CSLoader&) = delete;

    void init();

    // By extension, compared exactly: "csb" only (the JSON forms are not built here).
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
    // One node and its subtree, for readers that build trees embedded in their options.
    Node* createNodeFromTree(const axstudio::fbs::NodeTree* tree, const NodeLoadCallback& callback = nullptr);
    // Every options table of an embedded tree against its reader's table, as a file's own tree
    // is checked before its walk; the tree itself must have passed the buffer's verifier.
    static bool verifyNodeTree(const axstudio::fbs::NodeTree* tree, flatbuffers::Verifier& verifier);

    bool bindCallback(std::string_view callbackName, std::string_view callbackType, ui::Widget* sender,
                      Node* handler);

    const std::string& getBuildId() const { return _buildId; }
    // The current callback handler, or null.
    Node* getRootNode() const { return _rootNode; }
    size_t getCallbackHandlerCount() const { return _callbackHandlers.size(); }

private:
    Node* createNodeFromCsbFile(std::string_view filename, const NodeLoadCallback& callback);
    // `source` names the buffer in log lines.
    Node* createNodeFromBuffer(const uint8_t* bytes, size_t size, const NodeLoadCallback& callback,
                               std::string_view source, bool checkVersion);
    Node* nodeFromTree(const axstudio::fbs::NodeTree* tree, const NodeLoadCallback& callback);
    Node* projectNodeFromTree(const flatbuffers::Table* options, const NodeLoadCallback& callback);
    void popHandlersTo(size_t count);
    void popHandlerAfterFile(Node* root);

    Node* _rootNode = nullptr;
    std::vector<Node*> _callbackHandlers;
    std::string _buildId;
    // Full paths of the files being built, outermost first.
    std::vector<std::string> _fileChain;
    // Set when a walk fails (a class without a reader): every level up gives null.
    bool _walkFailed = false;
    int32_t _walkDepth = 0;
};

} // namespace ax
