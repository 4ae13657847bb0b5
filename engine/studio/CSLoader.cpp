/*
 * Builds node trees from layout files along two roads that share one singleton loader. Binary
 * layouts are verified as a whole, then walked by nodeFromTree, which asks the reader registered
 * for each class to make the node; JSON layouts are walked by loadJsonNode through a table of
 * creator callbacks. Nested files re-enter the same loader, so the node budget, the chain of open
 * files and the stack of callback handlers span the outer load and all it nests. A failed binary
 * walk raises _walkFailed, which unwinds every enclosing walk before the outermost one clears it.
 * JSON creators return nodes with an extra reference that the walk gives back, while the public
 * calls return nodes the autorelease pool holds.
 */
#include "engine/studio/CSLoader.h"

#include "engine/2d/FastTMXTiledMap.h"
#include "engine/2d/Node.h"
#include "engine/2d/ParticleSystemQuad.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/Data.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/studio/ActionTimelineData.h"
#include "engine/studio/ComAudio.h"
#include "engine/studio/ComAudioReader.h"
#include "engine/studio/DictionaryHelper.h"
#include "engine/studio/GUIReader.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/studio/ProjectNodeReader.h"
#include "engine/studio/StudioRegistrations.h"
#include "engine/studio/WidgetCallBackHandlerProtocol.h"
#include "engine/studio/WidgetPropertiesReader0300.h"
#include "engine/studio/WidgetReaderProtocol.h"
#include "engine/studio/XmlLayoutSerializer.h"
#include "engine/studio/XmlValues.h"
#include "engine/studio/timeline/ActionTimeline.h"
#include "engine/studio/timeline/ActionTimelineCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/Helper.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ListView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/PageView.h"
#include "engine/ui/RadioButton.h"
#include "engine/ui/RadioButtonGroup.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextAtlas.h"
#include "engine/ui/TextBMFont.h"
#include "engine/ui/TextField.h"
#include "engine/ui/Widget.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace ax
{

namespace
{

CSLoader* csLoaderInstance = nullptr;

// Real layouts nest a few dozen levels; 128 tree levels still pass (each level is one table
// deep, its options three more). The table count bounds what one buffer can make: offsets
// may point many times at one subtree.
constexpr uint32_t kLayoutMaxDepth = 160;
// Counted per verifier, and each buffer gets a new one, so a nested file starts from zero. What a
// load builds across all its files is bounded by countLoadNode instead.
constexpr uint32_t kLayoutMaxTables = 100000;

std::string_view csLoaderExtension(std::string_view filename)
{
    // "menu.v2.csb" gives "csb", and a name without a dot is returned whole, so a file called just
    // "csb" counts as binary. Callers compare the result exactly: "CSB" matches nothing.
    const size_t dot = filename.rfind('.');
    return dot == std::string_view::npos ? filename : filename.substr(dot + 1);
}

// The third non-empty dotted segment as atoi reads it, 0 when there are fewer.
int32_t csLoaderVersionComponent(std::string_view version)
{
    int segment = 0;
    size_t start = 0;
    // The bound includes version.size(), which lets an empty string or a trailing dot end as an
    // empty segment. Each round moves start past the dot it found, so the loop ends.
    while (start <= version.size())
    {
        size_t end = version.find('.', start);
        if (end == std::string_view::npos)
            end = version.size();
        // Empty segments are skipped before the counter moves: "10.0.3000.0" gives 3000, and
        // "1..2.3" gives 3.
        if (end > start && ++segment == 3)
            return axstudio::xml::toInt(std::string(version.substr(start, end - start)).c_str());
        start = end + 1;
    }
    return 0;
}

// Maps a class name from older layouts to the class that now stands for it, and gives any other
// name back unchanged. Callers append "Reader" afterwards, so "Panel" leads to "LayoutReader". The
// result is either a literal or a view of the argument, whose text must therefore outlive it.
std::string_view csLoaderMapLegacyClassName(std::string_view name)
{
    if (name == "Panel")
        return "Layout";
    if (name == "TextArea" || name == "Label")
        return "Text";
    if (name == "TextButton")
        return "Button";
    if (name == "LabelAtlas")
        return "TextAtlas";
    if (name == "LabelBMFont")
        return "TextBMFont";
    return name;
}

// The widget classes of the JSON layouts, in the order init registers them.
constexpr std::array<const char*, 18> csLoaderLegacyWidgetClasses = {
    "LabelAtlas", "LabelBMFont", "Panel",    "Button",     "CheckBox",  "ImageView",
    "TextAtlas",  "TextBMFont",  "Text",     "LoadingBar", "TextField", "Slider",
    "Layout",     "ScrollView",  "ListView", "PageView",   "Widget",    "Label"};

// A name that is not registered, or is registered to something other than a node reader, falls
// back to the reader for custom root nodes. Null comes back only when that one is missing too, and
// the binary walk treats this as a failure.
axstudio::NodeReaderProtocol* csLoaderReader(const std::string& readerName)
{
    ObjectFactory* factory = ObjectFactory::getInstance();
    if (auto* reader = dynamic_cast<axstudio::NodeReaderProtocol*>(factory->createByName(readerName)))
        return reader;
    return dynamic_cast<axstudio::NodeReaderProtocol*>(factory->createByName("CustomRootNodeReader"));
}

// The attach rules of the layout walks: pages into page views, widgets into list views, radio
// buttons into their group where `radioGroups` is set, anything else a plain child. A child a
// rule refuses stays unattached.
void csLoaderAttach(Node* parent, Node* child, bool radioGroups)
{
    if (auto* pageView = dynamic_cast<ui::PageView*>(parent))
    {
        if (auto* layout = dynamic_cast<ui::Layout*>(child))
            pageView->addPage(layout);
    }
    else if (auto* listView = dynamic_cast<ui::ListView*>(parent))
    {
        if (auto* widget = dynamic_cast<ui::Widget*>(child))
            listView->pushBackCustomItem(widget);
    }
    else if (auto* group = radioGroups ? dynamic_cast<ui::RadioButtonGroup*>(parent) : nullptr)
    {
        // The two calls do different jobs: addRadioButton makes the button one of the group's
        // choices, addChild puts it into the node tree.
        group->addRadioButton(dynamic_cast<ui::RadioButton*>(child));
        group->addChild(child);
    }
    else
    {
        parent->addChild(child);
    }
}

// A nested file's timeline stands paused at its first frame until something plays it.
void csLoaderRunNestedAction(Node* node, axstudio::timeline::ActionTimeline* action, float speed)
{
    // Null when the nested file gave no timeline or a plain node stands in its place.
    if (action == nullptr)
        return;
    action->setTimeSpeed(speed);
    // The action needs a target before it can show a frame, so it is started on the node first and
    // then moved to frame 0 and paused.
    node->runAction(action);
    action->gotoFrameAndPause(0);
}

// The four skew keys of the JSON road, each when it is not 0.
void csLoaderApplyJsonSkews(Node* node, const ax::JsonValue& options)
{
    axstudio::DictionaryHelper* dic = axstudio::DictionaryHelper::getInstance();
    const std::pair<const char*, void (Node::*)(float)> keys[] = {{"rotationSkewX", &Node::setRotationSkewX},
                                                                  {"rotationSkewY", &Node::setRotationSkewY},
                                                                  {"skewX", &Node::setSkewX},
                                                                  {"skewY", &Node::setSkewY}};
    // For a widget this runs after its reader, so skipping a 0 leaves the reader's own value in
    // place.
    for (const auto& [key, setter] : keys)
    {
        const float value = dic->getFloatValue(options, key);
        if (value != 0.0f)
            (node->*setter)(value);
    }
}

// Gives the empty table where the tree has no options, so that the readers can be handed a table
// in every case.
const flatbuffers::Table* csLoaderOptions(const axstudio::fbs::NodeTree* tree)
{
    const axstudio::fbs::NodeTreeOptions* wrapper = tree->options();
    if (wrapper == nullptr || wrapper->data() == nullptr)
        return axstudio::emptyOptionsTable();
    return axstudio::asTable(wrapper->data());
}

// Every node's options against its reader's table, after the buffer's own verifier passed
// (so the tree itself is sound). A class without a reader is left to the walk, which fails
// the file with its own line. The simulator finds readers by the class name alone.
bool csLoaderVerifyTree(const axstudio::fbs::NodeTree* tree, flatbuffers::Verifier& verifier,
                        bool forSimulator = false)
{
    // A missing tree is not unsound; createNodeFromBuffer reports it with its own message after
    // this check.
    if (tree == nullptr)
        return true;
    const std::string_view className = axstudio::textOf(tree->classname());
    const flatbuffers::Table* options =
        tree->options() == nullptr ? nullptr : axstudio::asTable(tree->options()->data());
    // A node without options has nothing to check, since the walk hands its reader the empty
    // table.
    if (options != nullptr)
    {
        // This choice of reader must match the one the walk makes, in nodeFromTree or in its
        // simulator twin. If the two differed, the options would be checked as one table type and
        // then read as another.
        axstudio::NodeReaderProtocol* reader = nullptr;
        if (className == "ProjectNode")
            reader = axstudio::ProjectNodeReader::getInstance();
        else if (className == "SimpleAudio")
            reader = axstudio::ComAudioReader::getInstance();
        else if (forSimulator)
            reader = dynamic_cast<axstudio::NodeReaderProtocol*>(
                ObjectFactory::getInstance()->createByName(std::string(className) + "Reader"));
        else
        {
            // The custom class wins over the plain one, and the legacy mapping applies to either:
            // "Panel" without a custom class is checked by "LayoutReader".
            const std::string_view custom = axstudio::textOf(tree->customClassName());
            const std::string_view name = custom.empty() ? className : custom;
            reader = csLoaderReader(std::string(csLoaderMapLegacyClassName(name)) + "Reader");
        }
        if (reader != nullptr && !reader->verifyOptions(verifier, options))
            return false;
    }
    if (const auto* children = tree->children())
    {
        for (const axstudio::fbs::NodeTree* child : *children)
        {
            // The same verifier goes down the tree. The first unsound node ends the recursion, and
            // the caller then rejects the whole buffer.
            if (!csLoaderVerifyTree(child, verifier, forSimulator))
                return false;
        }
    }
    return true;
}

} // namespace

CSLoader* CSLoader::getInstance()
{
    if (csLoaderInstance == nullptr)
    {
        // The constructor registers the readers and init fills the callback tables, so both have
        // run before any caller sees the loader.
        csLoaderInstance = new CSLoader();
        csLoaderInstance->init();
    }
    return csLoaderInstance;
}

// The timeline cache goes together with the loader. The next getInstance starts with new callback
// tables, an empty file chain and no handlers.
void CSLoader::destroyInstance()
{
    delete csLoaderInstance;
    csLoaderInstance = nullptr;
    axstudio::timeline::ActionTimelineCache::destroyInstance();
}

// The third part of this id, 3000, is the number binary files are compared with in
// createNodeFromBuffer.
CSLoader::CSLoader() : _buildId("10.0.3000.0")
{
    // The readers' singleton getters again, from the list the factory's start registers: the
    // first registration of a name stays, so this changes nothing after that list ran, and a
    // registry that lacks them gets every reader a layout may name.
    axstudio::registerStudioReaders();
}

// Gives back the reference nodeFromTree took for each handler still on the stack.
CSLoader::~CSLoader()
{
    for (Node* handler : _callbackHandlers)
        handler->release();
}

void CSLoader::init()
{
    // A name already present keeps its creator.
    auto node = [this](const char* className, Node* (CSLoader::*creator)(const ax::JsonValue&))
    {
        // The lambda holds a raw this, which is sound because the table is a member of the same
        // loader and dies with it.
        _nodeLoadCallbacks.try_emplace(className, [this, creator](const ax::JsonValue& options)
                                       { return (this->*creator)(options); });
    };
    node("Node", &CSLoader::loadJsonSimpleNode);
    node("SubGraph", &CSLoader::loadJsonSubGraph);
    node("Sprite", &CSLoader::loadJsonSprite);
    node("Particle", &CSLoader::loadJsonParticle);
    node("TMXTiledMap", &CSLoader::loadJsonTmxMap);
    // All these names share one creator, which tells them apart by the "classname" key inside the
    // options.
    for (const char* widgetClass : csLoaderLegacyWidgetClasses)
        node(widgetClass, &CSLoader::loadJsonWidget);
    _componentLoadCallbacks.try_emplace("ComAudio", [this](const ax::JsonValue& options)
                                        { return loadJsonComAudio(options); });
}

// This is 32-bit FNV-1a: each byte is mixed in before the multiply, whose overflow wraps as
// unsigned arithmetic.
size_t CSLoader::NameHash::operator()(std::string_view name) const
{
    uint32_t hash = 2166136261u;
    for (const char c : name)
    {
        // Without the cast, a char that is signed on the platform would turn bytes above 127 into
        // values with all upper bits set, and the same name could hash differently elsewhere.
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    return hash;
}

// The extension alone picks the road; the content is not looked at. A nested JSON sub-graph comes
// back through here, so it may name a file of either kind.
Node* CSLoader::createNode(std::string_view filename)
{
    const std::string_view extension = csLoaderExtension(filename);
    if (extension == "csb")
        return getInstance()->createNodeWithFlatBuffersFile(filename);
    if (extension == "json" || extension == "ExportJson")
        return getInstance()->createNodeFromJson(filename);
    AXLOGW("{}CSLoader::createNode: \"{}\" is not a layout file (extension \"{}\")\n", filename, extension);
    return nullptr;
}

// The callback is a matter of the binary road: a JSON file is refused here with a warning and
// null, not loaded without it.
Node* CSLoader::createNode(std::string_view filename, const NodeLoadCallback& callback)
{
    if (csLoaderExtension(filename) == "csb")
        return getInstance()->createNodeWithFlatBuffersFile(filename, callback);
    AXLOGW("{}CSLoader::createNode: \"{}\" is not a binary layout file\n", filename);
    return nullptr;
}

Node* CSLoader::createNode(const Data& data, const NodeLoadCallback& callback)
{
    CSLoader* loader = getInstance();
    // Opened before the first return so that every way out closes it. The same holds for the other
    // entry points that open a scope.
    const LoadScope load(*loader);
    if (data.isNull() || data.getBytes() == nullptr)
    {
        AXLOGW("{}CSLoader::createNode: the layout data is empty\n");
        return nullptr;
    }
    // Used in log lines. Inside a nested load it names the innermost open file, because the bytes
    // carry no name of their own.
    const std::string source = loader->_fileChain.empty()
                                   ? std::string("layout data")
                                   : "layout data in \"" + loader->_fileChain.back() + "\"";
    // The last argument turns the version test off: data handed over directly, which includes
    // every nested project file, is not compared with the build id.
    return loader->createNodeFromBuffer(data.getBytes(), data.getSize(), callback, source, false);
}

Node* CSLoader::createNodeWithVisibleSize(std::string_view filename)
{
    Node* node = createNode(filename);
    if (node != nullptr)
    {
        // The size goes in before doLayout, which places the children by their layout rules
        // against the root's new size. A failed load passes through as null.
        node->setContentSize(Director::getInstance()->getVisibleSize());
        ui::Helper::doLayout(node);
    }
    return node;
}

Node* CSLoader::createNodeWithVisibleSize(std::string_view filename, const NodeLoadCallback& callback)
{
    Node* node = createNode(filename, callback);
    if (node != nullptr)
    {
        // The same two steps as in the overload without a callback. They run after the callback
        // has seen the children, so it sees them at their unadjusted places.
        node->setContentSize(Director::getInstance()->getVisibleSize());
        ui::Helper::doLayout(node);
    }
    return node;
}

axstudio::timeline::ActionTimeline* CSLoader::createTimeline(std::string_view filename)
{
    // The cache dispatches by the same extensions.
    return axstudio::timeline::ActionTimelineCache::createAction(filename);
}

Node* CSLoader::createNodeWithFlatBuffersFile(std::string_view filename, const NodeLoadCallback& callback)
{
    return createNodeFromCsbFile(filename, callback);
}

Node* CSLoader::createNodeFromCsbFile(std::string_view filename, const NodeLoadCallback& callback)
{
    const LoadScope load(*this);
    FileUtils* files = FileUtils::getInstance();
    // An empty path means the file was not found. The read is then skipped, and a missing file and
    // an unreadable one end in the same warning.
    const std::string fullPath = files->fullPathForFilename(filename);
    Data data = fullPath.empty() ? Data() : files->getDataFromFile(fullPath);
    if (data.isNull() || data.getBytes() == nullptr)
    {
        AXLOGW("{}CSLoader: can't read the layout file \"{}\"\n", filename);
        return nullptr;
    }
    // The path stays on the chain while the file is built, so that isInFileChain can tell when a
    // nested project leads back to it. It is popped whether or not the build succeeds.
    _fileChain.push_back(fullPath);
    Node* node =
        createNodeFromBuffer(data.getBytes(), data.getSize(), callback, "\"" + fullPath + "\"", true);
    _fileChain.pop_back();
    return node;
}

// The steps have a fixed order: verify, compare versions, load the sprite sheets, walk the tree.
// Refusing a file before the sheets load leaves the frame cache untouched, and the walk comes last
// because readers may look up frames the sheets bring.
Node* CSLoader::createNodeFromBuffer(const uint8_t* bytes, size_t size, const NodeLoadCallback& callback,
                                     std::string_view source, bool checkVersion)
{
    // Nothing of the buffer is read before it is known to be sound.
    flatbuffers::Verifier verifier(bytes, size, kLayoutMaxDepth, kLayoutMaxTables);
    // The order of the two tests matters: the second follows pointers inside the buffer, which
    // only the first shows to lie within its bounds.
    const bool sound = axstudio::fbs::VerifyLayoutFileRootBuffer(verifier) &&
                       csLoaderVerifyTree(axstudio::fbs::GetLayoutFileRoot(bytes)->nodeTree(), verifier);
    if (!sound)
    {
        AXLOGE("{}CSLoader: {} is not a sound layout file: it fails verification\n", source);
        return nullptr;
    }
    const axstudio::fbs::LayoutFileRoot* root = axstudio::fbs::GetLayoutFileRoot(bytes);
    if (root->nodeTree() == nullptr)
    {
        AXLOGE("{}CSLoader: {} holds no node tree\n", source);
        return nullptr;
    }

    if (checkVersion && root->version() != nullptr)
    {
        const std::string_view version = root->version()->string_view();
        // Only the third components count. With build id "10.0.3000.0", a file of "10.0.3001.0" is
        // refused because 3000 is less than 3001, while "10.0.2000.0" and "11.0.3000.0" pass. A
        // file without a version is not tested at all.
        if (csLoaderVersionComponent(_buildId) < csLoaderVersionComponent(version))
        {
            AXLOGE("{}error: The csloader version not match, require version is:{}, but {} provided!\n",
                   version, _buildId);
            return nullptr;
        }
    }

    if (const auto* textures = root->textures())
    {
        SpriteFrameCache* cache = SpriteFrameCache::getInstance();
        for (const flatbuffers::String* plist : *textures)
        {
            const std::string_view path = plist->string_view();
            // Sheets stay in the shared cache between loads, so one that an earlier file brought
            // in is not read again.
            if (!cache->isSpriteFramesWithFileLoaded(path))
                cache->addSpriteFramesWithFile(path);
        }
    }

    // Remembers the height of the handler stack, so that a failure takes off just what this file
    // pushed.
    const size_t handlersBefore = _callbackHandlers.size();
    // Counts walks that are open inside each other; a nested project file makes it 2 while the
    // outer file is at 1.
    ++_walkDepth;
    Node* node = nodeFromTree(root->nodeTree(), callback);
    --_walkDepth;
    if (_walkFailed)
    {
        // The whole file fails: the handlers its walk pushed go again, earlier ones stay.
        popHandlersTo(handlersBefore);
        // If a nested file fails, the depth here is 1 after the decrement and the flag stays up.
        // The outer walk sees it, returns null in turn and reaches this point at depth 0, where
        // the flag is cleared for the next load.
        if (_walkDepth == 0)
            _walkFailed = false;
        return nullptr;
    }
    popHandlerAfterFile(node);
    return node;
}

// Lets a caller check a tree it means to pass to createNodeFromTree. The buffer around the tree
// must have passed its own verification with this verifier first, since the tree is followed
// without further tests.
bool CSLoader::verifyNodeTree(const axstudio::fbs::NodeTree* tree, flatbuffers::Verifier& verifier)
{
    return csLoaderVerifyTree(tree, verifier);
}

// Builds from a tree already in memory and verifies nothing itself, so the tree must have been
// checked before, for instance with verifyNodeTree.
Node* CSLoader::createNodeFromTree(const axstudio::fbs::NodeTree* tree, const NodeLoadCallback& callback)
{
    const LoadScope load(*this);
    const size_t handlersBefore = _callbackHandlers.size();
    ++_walkDepth;
    Node* node = nodeFromTree(tree, callback);
    --_walkDepth;
    if (_walkFailed)
    {
        // Inside another walk both the handlers and the flag are left alone: the enclosing file's
        // own failure path drops the handlers and passes the flag on.
        if (_walkDepth == 0)
        {
            popHandlersTo(handlersBefore);
            _walkFailed = false;
        }
        return nullptr;
    }
    return node;
}

CSLoader::LoadScope::LoadScope(CSLoader& owner) : loader(owner)
{
    // Only the outermost scope resets the budget. An outer file of 10 nodes that nests one of 5 is
    // counted as 15, not as two separate loads.
    if (loader._loadDepth++ == 0)
    {
        loader._loadNodes = 0;
        loader._loadBudgetLogged = false;
    }
}

CSLoader::LoadScope::~LoadScope()
{
    --loader._loadDepth;
}

// Adds one node to the current load and tells whether it may be built. The callers react
// differently: nodeFromTree fails the whole load, while the JSON and simulator walks just leave
// the node and its subtree out.
bool CSLoader::countLoadNode()
{
    // The count goes up before the comparison, so exactly kMaxLoadNodes nodes pass and the next
    // one is refused.
    if (++_loadNodes <= kMaxLoadNodes)
        return true;
    // The walks that carry on ask again for each further node; the flag keeps the log to one line
    // per load. The front of the chain is the file the load began with.
    if (!_loadBudgetLogged)
        AXLOGE("{}CSLoader: {} builds more than {} nodes with the files it nests: the nodes past them are "
               "not built\n",
               _fileChain.empty() ? std::string("the layout data") : "\"" + _fileChain.front() + "\"",
               kMaxLoadNodes);
    _loadBudgetLogged = true;
    return false;
}

// Takes handlers off the top until count remain, giving back the reference held for each.
void CSLoader::popHandlersTo(size_t count)
{
    while (_callbackHandlers.size() > count)
    {
        _callbackHandlers.back()->release();
        _callbackHandlers.pop_back();
    }
    // The handler now on top takes over again, so widgets built from here on bind to the enclosing
    // file's root, or to none.
    _rootNode = _callbackHandlers.empty() ? nullptr : _callbackHandlers.back();
}

void CSLoader::popHandlerAfterFile(Node* root)
{
    // A root that is no handler pushed nothing for itself, so there is nothing to take off.
    if (dynamic_cast<axstudio::WidgetCallBackHandlerProtocol*>(root) == nullptr || _callbackHandlers.empty())
        return;
    // One entry goes. Siblings that follow a nested project then bind to the outer file's handler
    // again, not to the nested root.
    popHandlersTo(_callbackHandlers.size() - 1);
}

Node* CSLoader::projectNodeFromTree(const flatbuffers::Table* options, const NodeLoadCallback& callback)
{
    const auto* project = axstudio::optionsAs<axstudio::fbs::ProjectNodeOptions>(options);
    // Copied into a string because the name is used for several file and cache calls that follow.
    const std::string fileName(axstudio::textOf(project->fileName()));
    FileUtils* files = FileUtils::getInstance();

    Node* node = nullptr;
    axstudio::timeline::ActionTimeline* action = nullptr;
    if (!fileName.empty() && files->isFileExist(fileName))
    {
        const std::string fullPath = files->fullPathForFilename(fileName);
        // For a ring or an overlong chain the node stays null, and the plain node further down
        // takes its place.
        if (!isInFileChain(fullPath))
        {
            // The file is read once; the same bytes serve the node tree and, after it, the
            // timeline.
            Data data = files->getDataFromFile(fullPath);
            // The overload that takes data knows no file name and pushes nothing, so the chain
            // entry has to be made here.
            _fileChain.push_back(fullPath);
            node = createNode(data, callback);
            _fileChain.pop_back();
            // Tested after the pop, so the chain is balanced even when the failure is passed
            // upwards.
            if (_walkFailed)
                return nullptr;
            if (node != nullptr)
            {
                auto* cache = axstudio::timeline::ActionTimelineCache::getInstance();
                const std::string_view extension = csLoaderExtension(fileName);
                if (extension == "csb")
                    action = cache->createActionFromData(data, fileName);
                else if (extension == "json" || extension == "ExportJson")
                    action = cache->createActionFromContent(
                        fileName,
                        std::string_view(reinterpret_cast<const char*>(data.getBytes()), data.getSize()));
            }
        }
    }
    // A missing file, a ring or a nested file that fails verification costs just its own content:
    // an empty node stands there and still takes the project options and children. A nested walk
    // that failed, say for want of a reader, has already returned null above.
    if (node == nullptr)
        node = Node::create();
    // Applied to the finished nested root, so the options of the outer file are written over what
    // the nested file set on it.
    axstudio::ProjectNodeReader::getInstance()->applyOptions(node, options);
    csLoaderRunNestedAction(node, action, project->innerActionSpeed());
    return node;
}

// Tells whether a nested file must not be opened, either because it is already open or because the
// chain is full. Both cases are logged here, so the callers just put a plain node in its place.
bool CSLoader::isInFileChain(const std::string& fullPath) const
{
    if (_fileChain.size() >= static_cast<size_t>(kMaxFileNesting))
    {
        // Distinct files can chain without end: the depth is bounded as a ring is.
        AXLOGE("{}CSLoader: \"{}\" nests \"{}\" deeper than {} nested files: a plain node stands there\n",
               _fileChain.back(), fullPath, kMaxFileNesting);
        return true;
    }
    // The chain lists open files, not files used. With A open and B inside it, B nesting A is a
    // ring; A nesting B twice side by side is fine, because B is popped after its first build.
    if (std::find(_fileChain.begin(), _fileChain.end(), fullPath) == _fileChain.end())
        return false;
    AXLOGE("{}CSLoader: \"{}\" nests \"{}\", which is already being built: a plain node stands there\n",
           _fileChain.back(), fullPath);
    return true;
}

// Converts an XML layout to a binary buffer in memory and builds nodes from that, with the same
// verification as a file from disk. Nested project files come back through this method, each with
// its own conversion.
Node* CSLoader::createNodeWithFlatBuffersForSimulator(std::string_view filename)
{
    const LoadScope load(*this);
    axstudio::XmlLayoutSerializer* serializer = axstudio::XmlLayoutSerializer::getInstance();
    // Set before the conversion starts, so that the serialiser sees it for the whole file.
    serializer->_isSimulator = true;
    const flatbuffers::FlatBufferBuilder* builder = serializer->buildLayoutFromXmlFile(filename);
    if (builder == nullptr)
    {
        AXLOGE("{}CSLoader::createNodeWithFlatBuffersForSimulator: \"{}\" gives no layout\n", filename);
        return nullptr;
    }
    // Nested project files are converted by the same serialiser, which frees this builder
    // first: the walk reads a copy.
    const std::vector<uint8_t> bytes(builder->GetBufferPointer(),
                                     builder->GetBufferPointer() + builder->GetSize());
    // Possible at this point because the bytes above are a copy. The root and its tree point into
    // that copy, which lives until this method returns.
    serializer->releaseBuilder();

    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(filename);
    flatbuffers::Verifier verifier(bytes.data(), bytes.size(), kLayoutMaxDepth, kLayoutMaxTables);
    // The true argument makes the check find readers by the plain class name, as
    // createNodeFromTreeForSimulator does.
    if (!axstudio::fbs::VerifyLayoutFileRootBuffer(verifier) ||
        !csLoaderVerifyTree(axstudio::fbs::GetLayoutFileRoot(bytes.data())->nodeTree(), verifier, true))
    {
        AXLOGE("{}CSLoader: the conversion of \"{}\" is not a sound layout: it fails verification\n",
               fullPath);
        return nullptr;
    }
    const axstudio::fbs::LayoutFileRoot* root = axstudio::fbs::GetLayoutFileRoot(bytes.data());
    if (const auto* textures = root->textures())
    {
        SpriteFrameCache* cache = SpriteFrameCache::getInstance();
        for (const flatbuffers::String* plist : *textures)
        {
            if (!cache->isSpriteFramesWithFileLoaded(plist->string_view()))
                cache->addSpriteFramesWithFile(plist->string_view());
        }
    }
    _fileChain.push_back(fullPath);
    Node* node = createNodeFromTreeForSimulator(root->nodeTree());
    _fileChain.pop_back();
    // The simulator walk holds its handler without a reference, so the pointer is dropped here
    // lest a later load bind to a node that is gone.
    _rootNode = nullptr;
    return node;
}

Node* CSLoader::projectNodeFromTreeForSimulator(const flatbuffers::Table* options)
{
    const auto* project = axstudio::optionsAs<axstudio::fbs::ProjectNodeOptions>(options);
    const std::string fileName(axstudio::textOf(project->fileName()));
    FileUtils* files = FileUtils::getInstance();

    Node* node = nullptr;
    axstudio::timeline::ActionTimeline* action = nullptr;
    if (!fileName.empty() && files->isFileExist(fileName) &&
        !isInFileChain(files->fullPathForFilename(fileName)))
    {
        // The nested call puts its own path on the chain, so unlike projectNodeFromTree this
        // method pushes nothing.
        node = createNodeWithFlatBuffersForSimulator(fileName);
        // The timeline is made from the file name, since the converted bytes of the nested layout
        // were freed when its load returned.
        if (node != nullptr)
            action = axstudio::timeline::ActionTimelineCache::getInstance()
                         ->createActionWithFlatBuffersForSimulator(fileName);
    }
    // As in the binary road, a missing, refused or failed nested file leaves an empty node that
    // still takes the project options.
    if (node == nullptr)
        node = Node::create();
    axstudio::ProjectNodeReader::getInstance()->applyOptions(node, options);
    csLoaderRunNestedAction(node, action, project->innerActionSpeed());
    return node;
}

// The simulator's counterpart of nodeFromTree. It forgives more: a null result leaves out one node
// with its children, and the rest of the layout is still built.
Node* CSLoader::createNodeFromTreeForSimulator(const axstudio::fbs::NodeTree* tree)
{
    if (tree == nullptr || !countLoadNode())
        return nullptr;
    const std::string_view className = axstudio::textOf(tree->classname());
    const flatbuffers::Table* options = csLoaderOptions(tree);

    Node* node = nullptr;
    if (className == "ProjectNode")
    {
        node = projectNodeFromTreeForSimulator(options);
    }
    else if (className == "SimpleAudio")
    {
        node = Node::create();
        axstudio::ComAudioReader* reader = axstudio::ComAudioReader::getInstance();
        // Without a component the plain node stays in the tree, so its children are still built
        // under it.
        if (axstudio::ComAudio* audio = reader->createComAudioFromOptions(options))
        {
            node->addComponent(audio);
            reader->applyOptions(node, options);
        }
    }
    else
    {
        // Neither the custom class nor the legacy mapping is used here: the class name plus
        // "Reader" must be registered as it stands.
        auto* reader = dynamic_cast<axstudio::NodeReaderProtocol*>(
            ObjectFactory::getInstance()->createByName(std::string(className) + "Reader"));
        if (reader == nullptr)
            return nullptr;
        node = reader->createNodeFromOptions(options);
        // The first node a reader makes becomes the handler candidate for the widgets after it,
        // and for itself if it is a widget. bindCallback then tests whether it really is a
        // handler.
        if (node != nullptr && _rootNode == nullptr)
            _rootNode = node;
        if (auto* widget = dynamic_cast<ui::Widget*>(node))
            bindCallback(widget->getCallbackName(), widget->getCallbackType(), widget, _rootNode);
    }
    if (node == nullptr)
        return nullptr;

    if (const auto* children = tree->children())
    {
        for (const axstudio::fbs::NodeTree* childTree : *children)
        {
            // A null child is skipped and its siblings go on. Radio buttons are attached as plain
            // children, since the last argument is false.
            if (Node* child = createNodeFromTreeForSimulator(childTree))
                csLoaderAttach(node, child, false);
        }
    }
    return node;
}

// Builds one node and, through recursion, everything below it. A null result has two meanings:
// with _walkFailed set the whole load is being abandoned, otherwise just this node is left out.
Node* CSLoader::nodeFromTree(const axstudio::fbs::NodeTree* tree, const NodeLoadCallback& callback)
{
    if (tree == nullptr)
        return nullptr;
    // Asked before anything is created, so a tree that is too large stops here and not after the
    // nodes exist.
    if (!countLoadNode())
    {
        // The whole load fails, as for a class without a reader.
        _walkFailed = true;
        return nullptr;
    }
    const std::string_view className = axstudio::textOf(tree->classname());
    const flatbuffers::Table* options = csLoaderOptions(tree);

    Node* node = nullptr;
    if (className == "ProjectNode")
    {
        node = projectNodeFromTree(options, callback);
        // projectNodeFromTree puts a plain node where a file can't be built, so null here means
        // the nested walk failed.
        if (node == nullptr)
            return nullptr;
    }
    else if (className == "SimpleAudio")
    {
        node = Node::create();
        axstudio::ComAudioReader* reader = axstudio::ComAudioReader::getInstance();
        if (axstudio::ComAudio* audio = reader->createComAudioFromOptions(options))
        {
            // The timeline's play frames find the playable component by this name.
            audio->setName("playable_extension");
            node->addComponent(audio);
            reader->applyOptions(node, options);
        }
    }
    else
    {
        const std::string_view custom = axstudio::textOf(tree->customClassName());
        const std::string_view name = custom.empty() ? className : custom;
        // A tree of class "Label" without a custom class asks for "TextReader".
        const std::string readerName = std::string(csLoaderMapLegacyClassName(name)) + "Reader";
        axstudio::NodeReaderProtocol* reader = csLoaderReader(readerName);
        if (reader == nullptr)
        {
            AXLOGE(
                "{}error: Missing custom reader class name:{}, please config at your project fiile "
                "xxx.xsxproj like follow:\n    <Project>\n      <publish-opts>\n         <custom-readers>\n"
                "           <item>{}</item>\n         </custom-readers>\n      </publish-opts>\n    "
                "</Project>\n",
                readerName, readerName);
            _walkFailed = true;
            return nullptr;
        }
        // The name must reach the reader before it creates the node. The fallback reader stands
        // for any class that has no reader of its own, and this call is where the walk tells it
        // which one was asked for.
        if (!custom.empty())
            reader->setCustomClassName(custom);
        node = reader->createNodeFromOptions(options);
        // Binding comes before the push below, so a widget that is itself a handler takes its own
        // callback from the enclosing handler and not from itself.
        if (auto* widget = dynamic_cast<ui::Widget*>(node))
            bindCallback(widget->getCallbackName(), widget->getCallbackType(), widget, _rootNode);
        if (dynamic_cast<axstudio::WidgetCallBackHandlerProtocol*>(node) != nullptr)
        {
            // The stack holds raw pointers, so each handler is retained here and released in
            // popHandlersTo or the destructor. From now on the children built below bind to this
            // node.
            node->retain();
            _callbackHandlers.push_back(node);
            _rootNode = node;
        }
    }
    // The reader made nothing: the node and its children are left out without failing the file.
    if (node == nullptr)
        return nullptr;

    if (const auto* children = tree->children())
    {
        for (const axstudio::fbs::NodeTree* childTree : *children)
        {
            Node* child = nodeFromTree(childTree, callback);
            // Tested before the child is looked at, because null alone doesn't tell a failure from
            // a child that was left out.
            if (_walkFailed)
                return nullptr;
            if (child == nullptr)
                continue;
            csLoaderAttach(node, child, true);
            // By now the child is attached and its subtree complete, so the callback sees inner
            // nodes before the nodes that hold them. The root of the outermost file is not
            // reported; a nested file's root is, by the walk around it.
            if (callback)
                callback(child);
        }
    }
    return node;
}

// Connects one widget to the handler's function of the given name and tells whether a listener was
// added. The walks don't use the answer, so an unknown name leaves the widget without a listener
// and without a message.
bool CSLoader::bindCallback(std::string_view callbackName, std::string_view callbackType, ui::Widget* sender,
                            Node* handler)
{
    // The handler may be any node or null; the cast sorts out those that offer no callbacks.
    auto* callbacks = dynamic_cast<axstudio::WidgetCallBackHandlerProtocol*>(handler);
    if (callbackName.empty() || callbacks == nullptr || sender == nullptr)
        return false;
    if (callbackType == "Click")
    {
        auto callback = callbacks->findClickCallback(callbackName);
        // The lookup returns an empty function for an unknown name, and adding that would leave a
        // listener that can't be called.
        if (!callback)
            return false;
        sender->addClickEventListener(callback);
        return true;
    }
    if (callbackType == "Touch")
    {
        auto callback = callbacks->findTouchCallback(callbackName);
        if (!callback)
            return false;
        sender->addTouchEventListener(callback);
        return true;
    }
    if (callbackType == "Event")
    {
        auto callback = callbacks->findEventCallback(callbackName);
        if (!callback)
            return false;
        sender->addStudioEventListener(callback);
        return true;
    }
    // Types are matched exactly, so an empty type or another spelling ends here.
    return false;
}

// --- The JSON road ---

Node* CSLoader::createNodeFromJson(std::string_view filename)
{
    // Passing true also sets the path prefix for images and has the file's animation read into the
    // timeline cache.
    return loadJsonFile(filename, true);
}

Node* CSLoader::loadNodeWithFile(std::string_view filename)
{
    // Passing false leaves _jsonPath, the GUI reader's path and the timeline cache as the last
    // recording load left them.
    return loadJsonFile(filename, false);
}

Node* CSLoader::loadJsonFile(std::string_view filename, bool recordPath)
{
    const LoadScope load(*this);
    if (recordPath)
    {
        axstudio::GUIReader* guiReader = axstudio::GUIReader::getInstance();
        if (_recordJsonPath)
        {
            const size_t slash = filename.rfind('/');
            // "ui/menu/main.json" gives "ui/menu/" with the slash kept, since names are appended
            // directly; a name without a slash gives an empty prefix. Sheets and sprite files are
            // looked up with this prefix.
            _jsonPath =
                slash == std::string_view::npos ? std::string() : std::string(filename.substr(0, slash + 1));
            guiReader->setFilePath(_jsonPath);
        }
        else
        {
            guiReader->setFilePath("");
        }
    }
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(filename);
    std::string content = fullPath.empty() ? std::string() : files->getStringFromFile(fullPath);
    // The file's action is read from its text first: the text then goes once it is parsed,
    // before the files the layout nests are read.
    if (recordPath)
        axstudio::timeline::ActionTimelineCache::getInstance()->loadAnimationActionWithContent(filename,
                                                                                               content);

    // A nested file comes through this method too, so the outer name is kept here and put back at
    // the end. Log lines after the nested file then name the right layout again.
    const std::string outerSource = std::move(_jsonSource);
    _jsonSource = "\"" + std::string(filename) + "\"";
    // Falls back to the name as given when the file isn't found. loadJsonSubGraph forms its key by
    // the same rule, and the ring test depends on both agreeing.
    _fileChain.push_back(fullPath.empty() ? std::string(filename) : fullPath);
    Node* node = nullptr;
    if (content.empty())
    {
        AXLOGW("{}CSLoader: can't read the JSON layout file \"{}\"\n", filename);
    }
    else
    {
        ax::JsonDocument document;
        // Taken now, because the text is gone by the time the document's size is counted as held.
        const size_t textBytes = content.size();
        const bool parsed = parseLayoutJson(document, content);
        // Swapping with an empty string frees the memory at once, whereas clear() may keep the
        // capacity.
        std::string().swap(content);
        if (parsed)
            node = loadNodeFromDocument(document, textBytes);
    }
    // Reached on every outcome, including an empty or unreadable file, so the chain and the source
    // name stay balanced.
    _fileChain.pop_back();
    _jsonSource = outerSource;
    return node;
}

// Loads a layout whose text is already in memory. Nothing goes on the file chain and no path is
// recorded; images use the prefix of the last recording load. The returned node is held by the
// autorelease pool.
Node* CSLoader::loadNodeWithContent(std::string_view content)
{
    const LoadScope load(*this);
    ax::JsonDocument document;
    if (!parseLayoutJson(document, content))
        return nullptr;
    return loadNodeFromDocument(document, content.size());
}

bool CSLoader::parseLayoutJson(ax::JsonDocument& document, std::string_view content)
{
    const std::string source = _jsonSource.empty() ? std::string("JSON content") : _jsonSource;
    // A document takes several times its text, and each file a layout nests is parsed while the
    // files around it are held: what one load holds at once is bounded in all, not per file.
    if (content.size() > ax::kMaxJsonTextBytes - std::min(_heldJsonText, ax::kMaxJsonTextBytes))
    {
        AXLOGE("{}CSLoader::loadNodeWithContent: {} is not read: its {} bytes and the {} of the layouts "
               "this load holds pass the {} one load may hold\n",
               source, content.size(), _heldJsonText, ax::kMaxJsonTextBytes);
        // Cleared on both failures, so that the version of an earlier file doesn't linger.
        _jsonVersion.clear();
        return false;
    }
    const ax::JsonReadResult read = ax::readJson(document, content);
    if (!read.ok())
    {
        AXLOGE("{}CSLoader::loadNodeWithContent: {} is not JSON ({})\n", source, read.reason());
        _jsonVersion.clear();
        return false;
    }
    return true;
}

// Loads the document's sprite sheets, then builds its tree. textBytes is the length of the text
// the document was parsed from, which stands for its weight in the shared limit.
Node* CSLoader::loadNodeFromDocument(const ax::JsonDocument& document, size_t textBytes)
{
    // Held until the walk ends: the nested files' loads count it.
    struct HeldText
    {
        // A reference to the loader's counter: the destructor takes the bytes off again on every
        // return, also when no tree comes out.
        size_t& held;
        size_t bytes;
        ~HeldText() { held -= bytes; }
    };
    _heldJsonText += textBytes;
    const HeldText heldText{_heldJsonText, textBytes};
    const std::string source = _jsonSource.empty() ? std::string("JSON content") : _jsonSource;
    axstudio::DictionaryHelper* dic = axstudio::DictionaryHelper::getInstance();
    const char* version = dic->getStringValue(document, "engineVersion", "");
    _jsonVersion = version != nullptr ? version : "";

    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    // Each list is looked up once: a lookup per element costs the document's members each time.
    const int textureCount = dic->getArrayCount(document, "textures");
    // The two lists run in parallel: entry i of "texturesPng" is the image for sheet i of
    // "textures". The count comes from the first list alone.
    const ax::JsonValue& plists = dic->getSubDictionary(document, "textures");
    const ax::JsonValue& images = dic->getSubDictionary(document, "texturesPng");
    for (int i = 0; i < textureCount; ++i)
    {
        const ax::JsonValue& plistEntry = dic->getSubDictionary(plists, i);
        const ax::JsonValue& imageEntry = dic->getSubDictionary(images, i);
        const char* plistName = plistEntry.IsString() ? plistEntry.GetString() : nullptr;
        const char* imageName = imageEntry.IsString() ? imageEntry.GetString() : nullptr;
        const std::string plist = _jsonPath + (plistName != nullptr ? plistName : "");
        if (frames->isSpriteFramesWithFileLoaded(plist))
            continue;
        // With an image named, the sheet is bound to that file; otherwise the cache gets the
        // sheet's path and nothing more.
        if (imageName != nullptr)
            frames->addSpriteFramesWithFile(plist, _jsonPath + imageName);
        else
            frames->addSpriteFramesWithFile(plist);
    }

    // Saved and restored around the walk, so each document may log its depth once and a nested one
    // doesn't use up the outer one's line.
    const bool depthLoggedBefore = _jsonDepthLogged;
    _jsonDepthLogged = false;
    Node* root = loadJsonNode(dic->getSubDictionary(document, "nodeTree"), 0);
    _jsonDepthLogged = depthLoggedBefore;
    if (root == nullptr)
    {
        AXLOGW("{}CSLoader::loadNodeWithContent: {} gives no node tree\n", source);
        return nullptr;
    }
    // The caller's reference goes: the autorelease pool holds the root.
    root->autorelease();
    return root;
}

// Returns a node that carries one reference for the caller: this walk releases it after attaching
// a child, and loadNodeFromDocument hands the root's to the autorelease pool. Null leaves out the
// node together with everything below it.
Node* CSLoader::loadJsonNode(const ax::JsonValue& object, int depth)
{
    if (!countLoadNode())
        return nullptr;
    axstudio::DictionaryHelper* dic = axstudio::DictionaryHelper::getInstance();
    const char* className = dic->getStringValue(object, "classname", "");
    const auto creator = _nodeLoadCallbacks.find(className != nullptr ? className : "");
    // An unknown class is skipped without a message, and its children are not tried.
    if (creator == _nodeLoadCallbacks.end() || !creator->second)
        return nullptr;
    const ax::JsonValue& options = dic->getSubDictionary(object, "options");
    Node* node = creator->second(options);
    if (node == nullptr)
        return nullptr;

    const int componentCount = dic->getArrayCount(options, "components");
    const ax::JsonValue& components = dic->getSubDictionary(options, "components");
    for (int i = 0; i < componentCount; ++i)
    {
        // Components are listed inside the options, while child nodes stand beside the options in
        // the object itself. Entries that give no component are passed over.
        if (Component* component = loadJsonComponent(dic->getSubDictionary(components, i)))
            node->addComponent(component);
    }

    const int childCount = dic->getArrayCount(object, "children");
    // The root has depth 0. A node at depth kMaxJsonDepth is still built with its components, and
    // just its children are dropped, which bounds the recursion.
    if (childCount > 0 && depth >= kMaxJsonDepth)
    {
        if (!_jsonDepthLogged)
            AXLOGW("{}CSLoader: the children in {} nested deeper than {} levels are left out\n",
                   _jsonSource.empty() ? std::string("JSON content") : _jsonSource, kMaxJsonDepth);
        _jsonDepthLogged = true;
        return node;
    }
    auto* parentWidget = dynamic_cast<ui::Widget*>(node);
    const ax::JsonValue& children = dic->getSubDictionary(object, "children");
    for (int i = 0; i < childCount; ++i)
    {
        Node* child = loadJsonNode(dic->getSubDictionary(children, i), depth + 1);
        if (child == nullptr)
            continue;
        // Before "3.x", a widget's children were placed from its anchor, not its corner.
        auto* childWidget = dynamic_cast<ui::Widget*>(child);
        // The correction applies between two widgets and not under a Layout; children that are
        // plain nodes keep their position as written.
        if (_jsonVersion != "3.x" && childWidget != nullptr && parentWidget != nullptr &&
            dynamic_cast<ui::Layout*>(node) == nullptr)
        {
            const Vec2 anchor = parentWidget->getAnchorPoint();
            const Size& size = parentWidget->getContentSize();
            if (childWidget->getPositionType() == ui::Widget::PositionType::PERCENT)
            {
                // A percent position has its fraction and its point position both shifted: 0.1
                // under an anchor of 0.5 becomes 0.6.
                childWidget->setPositionPercent(childWidget->getPositionPercent() + anchor);
                childWidget->setPosition(childWidget->getPosition() + parentWidget->getAnchorPointInPoints());
            }
            else
            {
                // Moves the child's origin from the parent's anchor to its corner. In a parent of
                // 200 by 100 with anchor 0.5, 0.5, a child stored at 10, 10 ends at 110, 60.
                childWidget->setPosition(childWidget->getPosition() +
                                         Vec2(size.width * anchor.x, size.height * anchor.y));
            }
        }
        csLoaderAttach(node, child, false);
        // Gives back the reference the creator took. An attached child is now held by its parent;
        // one that the attach rules refused is left to the autorelease pool.
        child->release();
    }
    return node;
}

// Component creators return an object without an extra reference, unlike node creators, so the
// caller has nothing to release after addComponent.
Component* CSLoader::loadJsonComponent(const ax::JsonValue& object)
{
    const char* type = axstudio::DictionaryHelper::getInstance()->getStringValue(object, "componentType", "");
    const auto creator = _componentLoadCallbacks.find(type != nullptr ? type : "");
    if (creator == _componentLoadCallbacks.end() || !creator->second)
        return nullptr;
    return creator->second(object);
}

// Writes the shared node keys, mostly just those that differ from a default. That matters for a
// sub-graph, whose root arrives with values of its own: a root scaled to 2 stays at 2 when the
// options have no scaleX.
void CSLoader::applyJsonNodeProperties(Node* node, const ax::JsonValue& options)
{
    axstudio::DictionaryHelper* dic = axstudio::DictionaryHelper::getInstance();
    const float x = dic->getFloatValue(options, "x");
    const float y = dic->getFloatValue(options, "y");
    // One coordinate that is not zero is enough to write both: x of 5 with y missing sets 5, 0.
    // Anchor and size follow the same pattern.
    if (x != 0.0f || y != 0.0f)
        node->setPosition(Vec2(x, y));
    const float scaleX = dic->getFloatValue(options, "scaleX", 1.0f);
    if (scaleX != 1.0f)
        node->setScaleX(scaleX);
    const float scaleY = dic->getFloatValue(options, "scaleY", 1.0f);
    if (scaleY != 1.0f)
        node->setScaleY(scaleY);
    const float rotation = dic->getFloatValue(options, "rotation");
    if (rotation != 0.0f)
        node->setRotation(rotation);
    csLoaderApplyJsonSkews(node, options);
    const float anchorX = dic->getFloatValue(options, "anchorPointX", 0.5f);
    const float anchorY = dic->getFloatValue(options, "anchorPointY", 0.5f);
    if (anchorX != 0.5f || anchorY != 0.5f)
        node->setAnchorPoint(Vec2(anchorX, anchorY));
    const float width = dic->getFloatValue(options, "width");
    const float height = dic->getFloatValue(options, "height");
    if (width != 0.0f || height != 0.0f)
        node->setContentSize(Size(width, height));
    const int zOrder = dic->getIntValue(options, "ZOrder");
    if (zOrder != 0)
        node->setLocalZOrder(zOrder);
    // The files write "visible" for every shown node: one without it is hidden.
    const bool visible = dic->getBoolValue(options, "visible", false);
    // Visibility is only ever switched off here, so a sub-graph root that its own file hides stays
    // hidden.
    if (!visible)
        node->setVisible(visible);
    const int opacity = dic->getIntValue(options, "opacity", 255);
    if (opacity != 255)
        node->setOpacity(static_cast<uint8_t>(opacity));
    const int red = dic->getIntValue(options, "colorR", 255);
    const int green = dic->getIntValue(options, "colorG", 255);
    const int blue = dic->getIntValue(options, "colorB", 255);
    // The colour is written as a whole when any channel differs: red 0 with the others missing
    // gives 0, 255, 255.
    if (red != 255 || green != 255 || blue != 255)
        node->setColor(
            Color3B(static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)));
    // Tag and user object are written without a comparison, so they replace whatever a sub-graph's
    // root brought along. The user object carries the action tag by which timelines refer to a
    // node.
    node->setTag(dic->getIntValue(options, "tag"));
    node->setUserObject(
        axstudio::timeline::ActionTimelineData::create(dic->getIntValue(options, "actionTag")));
}

Node* CSLoader::loadJsonSimpleNode(const ax::JsonValue& options)
{
    Node* node = Node::create();
    applyJsonNodeProperties(node, options);
    // create() leaves the node to the autorelease pool. This extra reference is the one
    // loadJsonNode's caller gives back, and each node creator must take it exactly once.
    node->retain();
    return node;
}

Node* CSLoader::loadJsonSubGraph(const ax::JsonValue& options)
{
    const char* fileName = axstudio::DictionaryHelper::getInstance()->getStringValue(options, "fileName", "");
    Node* node = nullptr;
    if (fileName != nullptr && fileName[0] != '\0')
    {
        const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(fileName);
        // The same key that loadJsonFile pushes, so a sub-graph that leads back to an open file is
        // noticed. The node then stays null, and a plain one replaces it below.
        if (!isInFileChain(fullPath.empty() ? std::string(fileName) : fullPath))
        {
            node = createNode(fileName);
            // A named file that can't be loaded drops this node and its children, while an empty
            // name or a ring still gives a plain node.
            if (node == nullptr)
                return nullptr;
        }
    }
    if (node == nullptr)
        node = Node::create();
    // Runs after the nested file is complete, so the outer options win where they differ from the
    // defaults.
    applyJsonNodeProperties(node, options);
    node->retain();
    return node;
}

Node* CSLoader::loadJsonSprite(const ax::JsonValue& options)
{
    axstudio::DictionaryHelper* dic = axstudio::DictionaryHelper::getInstance();
    const char* fileName = dic->getStringValue(options, "fileName", nullptr);
    Sprite* sprite = nullptr;
    if (fileName != nullptr)
    {
        // A cached frame wins over a file of the same name.
        if (SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(fileName))
            sprite = Sprite::createWithSpriteFrame(frame);
        else
            sprite = Sprite::create(_jsonPath + fileName);
    }
    // No name, or an image that can't be loaded, still gives an empty sprite, so the node keeps
    // its place and its children.
    if (sprite == nullptr)
        sprite = Sprite::create();
    applyJsonNodeProperties(sprite, options);
    if (dic->getBoolValue(options, "flipX"))
        sprite->setFlippedX(true);
    if (dic->getBoolValue(options, "flipY"))
        sprite->setFlippedY(true);
    sprite->retain();
    return sprite;
}

Node* CSLoader::loadJsonParticle(const ax::JsonValue& options)
{
    axstudio::DictionaryHelper* dic = axstudio::DictionaryHelper::getInstance();
    const char* plistFile = dic->getStringValue(options, "plistFile", "");
    ParticleSystemQuad* particle = ParticleSystemQuad::create(plistFile != nullptr ? plistFile : "");
    if (particle == nullptr)
    {
        AXLOGW("{}CSLoader::loadJsonParticle: can't create a particle system from \"{}\"\n",
               plistFile != nullptr ? plistFile : "");
        return nullptr;
    }
    // Set after creation, so the number in the layout replaces the one from the particle file.
    particle->setTotalParticles(dic->getIntValue(options, "particleNum"));
    applyJsonNodeProperties(particle, options);
    particle->retain();
    return particle;
}

Node* CSLoader::loadJsonTmxMap(const ax::JsonValue& options)
{
    axstudio::DictionaryHelper* dic = axstudio::DictionaryHelper::getInstance();
    const char* tmxFile = dic->getStringValue(options, "tmxFile", "");
    const char* tmxString = dic->getStringValue(options, "tmxString", "");
    const char* resourcePath = dic->getStringValue(options, "resourcePath", "");
    FastTMXTiledMap* map = nullptr;
    // A file wins over inline XML. The inline form is used only when a resource path comes with
    // it; with neither, no map is made and the node is left out.
    if (tmxFile != nullptr && tmxFile[0] != '\0')
        map = FastTMXTiledMap::create(tmxFile);
    else if (tmxString != nullptr && tmxString[0] != '\0' && resourcePath != nullptr &&
             resourcePath[0] != '\0')
        map = FastTMXTiledMap::createWithXML(tmxString, resourcePath);
    if (map == nullptr)
        return nullptr;
    // The map keeps its own position and scale: no node keys.
    map->retain();
    return map;
}

Node* CSLoader::loadJsonWidget(const ax::JsonValue& options)
{
    axstudio::DictionaryHelper* dic = axstudio::DictionaryHelper::getInstance();
    // This name is read from the options, not from the outer object whose "classname" chose this
    // creator. Options without one give no widget.
    const char* classNameText = dic->getStringValue(options, "classname", nullptr);
    if (classNameText == nullptr)
        return nullptr;
    const std::string className(classNameText);
    ObjectFactory* factory = ObjectFactory::getInstance();

    ui::Widget* widget = nullptr;
    if (isLegacyWidgetClass(className))
    {
        // Widget and reader both use the mapped name: "Panel" creates a "Layout" and looks for
        // "LayoutReader". When the reader is missing, the widget stays with its defaults.
        const std::string mapped(csLoaderMapLegacyClassName(className));
        widget = dynamic_cast<ui::Widget*>(factory->createByName(mapped));
        auto* reader =
            dynamic_cast<axstudio::WidgetReaderProtocol*>(factory->createByName(mapped + "Reader"));
        if (widget != nullptr && reader != nullptr)
            reader->applyJsonOptions(widget, options);
    }
    else
    {
        // A game's own class: a first instance tells whether it is a widget at all; the
        // autorelease pool drops it.
        if (dynamic_cast<ui::Widget*>(factory->createByName(className)) == nullptr)
            return nullptr;
        // This second instance is the one that goes into the tree.
        widget = dynamic_cast<ui::Widget*>(factory->createByName(className));
        // A game's own class needs no reader of its own name: the reader is chosen by the engine
        // widget it derives from.
        auto* reader =
            dynamic_cast<axstudio::WidgetReaderProtocol*>(factory->createByName(widgetReaderNameFor(widget)));
        if (widget != nullptr && reader != nullptr)
        {
            reader->applyJsonOptions(widget, options);
            // A custom property that does not parse reads as none.
            ax::JsonDocument custom;
            const char* text = dic->getStringValue(options, "customProperty", "");
            ax::readJson(custom, text != nullptr ? text : "");
            axstudio::WidgetPropertiesReader0300 propertiesReader;
            // Custom properties come after the standard ones, so they may override them, and they
            // are looked up by the game's class name.
            propertiesReader.applyCustomWidgetOptions(className, widget, custom);
        }
    }
    if (widget == nullptr)
        return nullptr;

    // Done here because widgets do not pass through applyJsonNodeProperties, which handles the
    // skews and the action tag for other nodes.
    csLoaderApplyJsonSkews(widget, options);
    widget->setUserObject(
        axstudio::timeline::ActionTimelineData::create(dic->getIntValue(options, "actionTag")));
    widget->retain();
    return widget;
}

Component* CSLoader::loadJsonComAudio(const ax::JsonValue& options)
{
    axstudio::DictionaryHelper* dic = axstudio::DictionaryHelper::getInstance();
    axstudio::ComAudio* audio = axstudio::ComAudio::create();
    if (audio == nullptr)
        return nullptr;
    // The component is returned as create() gave it, without a retain: the node it is added to
    // keeps it.
    const char* name = dic->getStringValue(options, "componentName", "");
    audio->setName(name != nullptr ? name : "");
    audio->setEnabled(dic->getBoolValue(options, "componentEnabled"));
    const char* file = dic->getStringValue(options, "comAudioFilePath", "");
    audio->setFile(file != nullptr ? file : "");
    audio->setLoop(dic->getBoolValue(options, "comAudioloop"));
    return audio;
}

// Takes the name as the file writes it, before any mapping, which is why both "Panel" and "Layout"
// are in the list.
bool CSLoader::isLegacyWidgetClass(std::string_view className)
{
    return std::find(csLoaderLegacyWidgetClasses.begin(), csLoaderLegacyWidgetClasses.end(), className) !=
           csLoaderLegacyWidgetClasses.end();
}

// Finds the reader by the widget's real type and not its registered name, so a game class derived
// from ui::Button gets "ButtonReader".
std::string CSLoader::widgetReaderNameFor(Node* widget)
{
    // Most derived first: a text field or a list view is also a widget or a scroll view.
    if (dynamic_cast<ui::Button*>(widget))
        return "ButtonReader";
    if (dynamic_cast<ui::CheckBox*>(widget))
        return "CheckBoxReader";
    if (dynamic_cast<ui::ImageView*>(widget))
        return "ImageViewReader";
    if (dynamic_cast<ui::TextAtlas*>(widget))
        return "TextAtlasReader";
    if (dynamic_cast<ui::TextBMFont*>(widget))
        return "TextBMFontReader";
    if (dynamic_cast<ui::Text*>(widget))
        return "TextReader";
    if (dynamic_cast<ui::LoadingBar*>(widget))
        return "LoadingBarReader";
    if (dynamic_cast<ui::Slider*>(widget))
        return "SliderReader";
    if (dynamic_cast<ui::TextField*>(widget))
        return "TextFieldReader";
    if (dynamic_cast<ui::ListView*>(widget))
        return "ListViewReader";
    if (dynamic_cast<ui::PageView*>(widget))
        return "PageViewReader";
    if (dynamic_cast<ui::ScrollView*>(widget))
        return "ScrollViewReader";
    if (dynamic_cast<ui::Layout*>(widget))
        return "LayoutReader";
    // Must stay last among the casts: every class tested above is a widget as well and would end
    // here.
    if (dynamic_cast<ui::Widget*>(widget))
        return "WidgetReader";
    // Reached for null and for nodes that are not widgets.
    return "";
}

} // namespace ax
