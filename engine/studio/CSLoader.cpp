#include "engine/studio/CSLoader.h"

#include "engine/2d/Node.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/Data.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/studio/BoneNodeReader.h"
#include "engine/studio/ButtonReader.h"
#include "engine/studio/CheckBoxReader.h"
#include "engine/studio/ComAudio.h"
#include "engine/studio/ComAudioReader.h"
#include "engine/studio/ImageViewReader.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/LayoutReader.h"
#include "engine/studio/ListViewReader.h"
#include "engine/studio/LoadingBarReader.h"
#include "engine/studio/NodeReader.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/studio/PageViewReader.h"
#include "engine/studio/ProjectNodeReader.h"
#include "engine/studio/RadioButtonGroupReader.h"
#include "engine/studio/RadioButtonReader.h"
#include "engine/studio/RichTextReader.h"
#include "engine/studio/ScrollViewReader.h"
#include "engine/studio/SingleNodeReader.h"
#include "engine/studio/SkeletonNodeReader.h"
#include "engine/studio/SliderReader.h"
#include "engine/studio/SpriteReader.h"
#include "engine/studio/TabControlReader.h"
#include "engine/studio/TextAtlasReader.h"
#include "engine/studio/TextBMFontReader.h"
#include "engine/studio/TextFieldExReader.h"
#include "engine/studio/TextFieldReader.h"
#include "engine/studio/TextReader.h"
#include "engine/studio/WidgetCallBackHandlerProtocol.h"
#include "engine/studio/WidgetReader.h"
#include "engine/studio/XmlValues.h"
#include "engine/studio/timeline/ActionTimeline.h"
#include "engine/studio/timeline/ActionTimelineCache.h"
#include "engine/ui/Helper.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ListView.h"
#include "engine/ui/PageView.h"
#include "engine/ui/RadioButton.h"
#include "engine/ui/RadioButtonGroup.h"
#include "engine/ui/Widget.h"

#include <algorithm>
#include <string>

namespace ax
{

namespace
{

CSLoader* csLoaderInstance = nullptr;

// Real layouts nest a few dozen levels; 128 tree levels still pass (each level is one table
// deep, its options three more). The table count bounds what one buffer can make: offsets
// may point many times at one subtree.
constexpr uint32_t kLayoutMaxDepth = 160;
constexpr uint32_t kLayoutMaxTables = 100000;

std::string_view csLoaderExtension(std::string_view filename)
{
    const size_t dot = filename.rfind('.');
    return dot == std::string_view::npos ? filename : filename.substr(dot + 1);
}

// The third non-empty dotted segment as atoi reads it, 0 when there are fewer.
int32_t csLoaderVersionComponent(std::string_view version)
{
    int segment = 0;
    size_t start = 0;
    while (start <= version.size())
    {
        size_t end = version.find('.', start);
        if (end == std::string_view::npos)
            end = version.size();
        if (end > start && ++segment == 3)
            return axstudio::xml::toInt(std::string(version.substr(start, end - start)).c_str());
        start = end + 1;
    }
    return 0;
}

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

axstudio::NodeReaderProtocol* csLoaderReader(const std::string& readerName)
{
    ObjectFactory* factory = ObjectFactory::getInstance();
    if (auto* reader = dynamic_cast<axstudio::NodeReaderProtocol*>(factory->createByName(readerName)))
        return reader;
    return dynamic_cast<axstudio::NodeReaderProtocol*>(factory->createByName("CustomRootNodeReader"));
}

const flatbuffers::Table* csLoaderOptions(const axstudio::fbs::NodeTree* tree)
{
    const axstudio::fbs::NodeTreeOptions* wrapper = tree->options();
    if (wrapper == nullptr || wrapper->data() == nullptr)
        return axstudio::emptyOptionsTable();
    return axstudio::asTable(wrapper->data());
}

// Every node's options against its reader's table, after the buffer's own verifier passed
// (so the tree itself is sound). A class without a reader is left to the walk, which fails
// the file with its own line.
bool csLoaderVerifyTree(const axstudio::fbs::NodeTree* tree, flatbuffers::Verifier& verifier)
{
    if (tree == nullptr)
        return true;
    const std::string_view className = axstudio::textOf(tree->classname());
    const flatbuffers::Table* options =
        tree->options() == nullptr ? nullptr : axstudio::asTable(tree->options()->data());
    if (options != nullptr)
    {
        axstudio::NodeReaderProtocol* reader = nullptr;
        if (className == "ProjectNode")
            reader = axstudio::ProjectNodeReader::getInstance();
        else if (className == "SimpleAudio")
            reader = axstudio::ComAudioReader::getInstance();
        else
        {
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
            if (!csLoaderVerifyTree(child, verifier))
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
        csLoaderInstance = new CSLoader();
        csLoaderInstance->init();
    }
    return csLoaderInstance;
}

void CSLoader::destroyInstance()
{
    delete csLoaderInstance;
    csLoaderInstance = nullptr;
    axstudio::timeline::ActionTimelineCache::destroyInstance();
}

CSLoader::CSLoader() : _buildId("10.0.3000.0")
{
    // The readers' creators are their singleton getters, registered again here in the
    // loader's order; the first registration of a name stays, so this changes nothing
    // after the engine's own list ran. Later readers join in that order.
    ObjectFactory::CreatorInfo("NodeReader", &axstudio::NodeReader::createInstance);
    ObjectFactory::CreatorInfo("SingleNodeReader", &axstudio::SingleNodeReader::createInstance);
    ObjectFactory::CreatorInfo("SpriteReader", &axstudio::SpriteReader::createInstance);
    ObjectFactory::CreatorInfo("BoneNodeReader", &BoneNodeReader::createInstance);
    ObjectFactory::CreatorInfo("SkeletonNodeReader", &SkeletonNodeReader::createInstance);
    ObjectFactory::CreatorInfo("WidgetReader", &axstudio::WidgetReader::createInstance);
    ObjectFactory::CreatorInfo("ImageViewReader", &axstudio::ImageViewReader::createInstance);
    ObjectFactory::CreatorInfo("LoadingBarReader", &axstudio::LoadingBarReader::createInstance);
    ObjectFactory::CreatorInfo("SliderReader", &axstudio::SliderReader::createInstance);
    ObjectFactory::CreatorInfo("LayoutReader", &axstudio::LayoutReader::createInstance);
    ObjectFactory::CreatorInfo("ScrollViewReader", &axstudio::ScrollViewReader::createInstance);
    ObjectFactory::CreatorInfo("PageViewReader", &axstudio::PageViewReader::createInstance);
    ObjectFactory::CreatorInfo("ListViewReader", &axstudio::ListViewReader::createInstance);
    ObjectFactory::CreatorInfo("ButtonReader", &axstudio::ButtonReader::createInstance);
    ObjectFactory::CreatorInfo("TextReader", &axstudio::TextReader::createInstance);
    ObjectFactory::CreatorInfo("CheckBoxReader", &axstudio::CheckBoxReader::createInstance);
    ObjectFactory::CreatorInfo("TextBMFontReader", &axstudio::TextBMFontReader::createInstance);
    ObjectFactory::CreatorInfo("TextFieldReader", &axstudio::TextFieldReader::createInstance);
    ObjectFactory::CreatorInfo("TextAtlasReader", &axstudio::TextAtlasReader::createInstance);
    ObjectFactory::CreatorInfo("RichTextReader", &axstudio::RichTextReader::createInstance);
    ObjectFactory::CreatorInfo("RadioButtonReader", &axstudio::RadioButtonReader::createInstance);
    ObjectFactory::CreatorInfo("RadioButtonGroupReader", &axstudio::RadioButtonGroupReader::createInstance);
    ObjectFactory::CreatorInfo("TextFieldExReader", &axstudio::TextFieldExReader::createInstance);
    ObjectFactory::CreatorInfo("TabControlReader", &TabControlReader::createInstance);
}

CSLoader::~CSLoader()
{
    for (Node* handler : _callbackHandlers)
        handler->release();
}

// The JSON road's creators come with that road.
void CSLoader::init() {}

Node* CSLoader::createNode(std::string_view filename)
{
    const std::string_view extension = csLoaderExtension(filename);
    if (extension == "csb")
        return getInstance()->createNodeWithFlatBuffersFile(filename);
    if (extension == "json" || extension == "ExportJson")
    {
        AXLOGW("{}CSLoader::createNode: \"{}\" is a JSON layout: the JSON layout road is not built\n",
               filename);
        return nullptr;
    }
    AXLOGW("{}CSLoader::createNode: \"{}\" is not a layout file (extension \"{}\")\n", filename, extension);
    return nullptr;
}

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
    if (data.isNull() || data.getBytes() == nullptr)
    {
        AXLOGW("{}CSLoader::createNode: the layout data is empty\n");
        return nullptr;
    }
    const std::string source = loader->_fileChain.empty()
                                   ? std::string("layout data")
                                   : "layout data in \"" + loader->_fileChain.back() + "\"";
    return loader->createNodeFromBuffer(data.getBytes(), data.getSize(), callback, source, false);
}

Node* CSLoader::createNodeWithVisibleSize(std::string_view filename)
{
    Node* node = createNode(filename);
    if (node != nullptr)
    {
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
    FileUtils* files = FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(filename);
    Data data = fullPath.empty() ? Data() : files->getDataFromFile(fullPath);
    if (data.isNull() || data.getBytes() == nullptr)
    {
        AXLOGW("{}CSLoader: can't read the layout file \"{}\"\n", filename);
        return nullptr;
    }
    _fileChain.push_back(fullPath);
    Node* node =
        createNodeFromBuffer(data.getBytes(), data.getSize(), callback, "\"" + fullPath + "\"", true);
    _fileChain.pop_back();
    return node;
}

Node* CSLoader::createNodeFromBuffer(const uint8_t* bytes, size_t size, const NodeLoadCallback& callback,
                                     std::string_view source, bool checkVersion)
{
    // Nothing of the buffer is read before it is known to be sound.
    flatbuffers::Verifier verifier(bytes, size, kLayoutMaxDepth, kLayoutMaxTables);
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
            if (!cache->isSpriteFramesWithFileLoaded(path))
                cache->addSpriteFramesWithFile(path);
        }
    }

    const size_t handlersBefore = _callbackHandlers.size();
    ++_walkDepth;
    Node* node = nodeFromTree(root->nodeTree(), callback);
    --_walkDepth;
    if (_walkFailed)
    {
        // The whole file fails: the handlers its walk pushed go again, earlier ones stay.
        popHandlersTo(handlersBefore);
        if (_walkDepth == 0)
            _walkFailed = false;
        return nullptr;
    }
    popHandlerAfterFile(node);
    return node;
}

bool CSLoader::verifyNodeTree(const axstudio::fbs::NodeTree* tree, flatbuffers::Verifier& verifier)
{
    return csLoaderVerifyTree(tree, verifier);
}

Node* CSLoader::createNodeFromTree(const axstudio::fbs::NodeTree* tree, const NodeLoadCallback& callback)
{
    const size_t handlersBefore = _callbackHandlers.size();
    ++_walkDepth;
    Node* node = nodeFromTree(tree, callback);
    --_walkDepth;
    if (_walkFailed)
    {
        if (_walkDepth == 0)
        {
            popHandlersTo(handlersBefore);
            _walkFailed = false;
        }
        return nullptr;
    }
    return node;
}

void CSLoader::popHandlersTo(size_t count)
{
    while (_callbackHandlers.size() > count)
    {
        _callbackHandlers.back()->release();
        _callbackHandlers.pop_back();
    }
    _rootNode = _callbackHandlers.empty() ? nullptr : _callbackHandlers.back();
}

void CSLoader::popHandlerAfterFile(Node* root)
{
    if (dynamic_cast<axstudio::WidgetCallBackHandlerProtocol*>(root) == nullptr || _callbackHandlers.empty())
        return;
    popHandlersTo(_callbackHandlers.size() - 1);
}

Node* CSLoader::projectNodeFromTree(const flatbuffers::Table* options, const NodeLoadCallback& callback)
{
    const auto* project = axstudio::optionsAs<axstudio::fbs::ProjectNodeOptions>(options);
    const std::string fileName(axstudio::textOf(project->fileName()));
    FileUtils* files = FileUtils::getInstance();

    Node* node = nullptr;
    axstudio::timeline::ActionTimeline* action = nullptr;
    if (!fileName.empty() && files->isFileExist(fileName))
    {
        const std::string fullPath = files->fullPathForFilename(fileName);
        if (std::find(_fileChain.begin(), _fileChain.end(), fullPath) != _fileChain.end())
        {
            AXLOGE(
                "{}CSLoader: \"{}\" nests \"{}\", which is already being built: a plain node stands there\n",
                _fileChain.empty() ? std::string("layout data") : _fileChain.back(), fullPath);
        }
        else
        {
            Data data = files->getDataFromFile(fullPath);
            _fileChain.push_back(fullPath);
            node = createNode(data, callback);
            _fileChain.pop_back();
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
    if (node == nullptr)
        node = Node::create();
    axstudio::ProjectNodeReader::getInstance()->applyOptions(node, options);
    if (action != nullptr)
    {
        // The nested animation stands paused at its first frame until something plays it.
        action->setTimeSpeed(project->innerActionSpeed());
        node->runAction(action);
        action->gotoFrameAndPause(0);
    }
    return node;
}

Node* CSLoader::nodeFromTree(const axstudio::fbs::NodeTree* tree, const NodeLoadCallback& callback)
{
    if (tree == nullptr)
        return nullptr;
    const std::string_view className = axstudio::textOf(tree->classname());
    const flatbuffers::Table* options = csLoaderOptions(tree);

    Node* node = nullptr;
    if (className == "ProjectNode")
    {
        node = projectNodeFromTree(options, callback);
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
        if (!custom.empty())
            reader->setCustomClassName(custom);
        node = reader->createNodeFromOptions(options);
        if (auto* widget = dynamic_cast<ui::Widget*>(node))
            bindCallback(widget->getCallbackName(), widget->getCallbackType(), widget, _rootNode);
        if (dynamic_cast<axstudio::WidgetCallBackHandlerProtocol*>(node) != nullptr)
        {
            node->retain();
            _callbackHandlers.push_back(node);
            _rootNode = node;
        }
    }
    if (node == nullptr)
        return nullptr;

    if (const auto* children = tree->children())
    {
        for (const axstudio::fbs::NodeTree* childTree : *children)
        {
            Node* child = nodeFromTree(childTree, callback);
            if (_walkFailed)
                return nullptr;
            if (child == nullptr)
                continue;
            if (auto* pageView = dynamic_cast<ui::PageView*>(node))
            {
                if (auto* layout = dynamic_cast<ui::Layout*>(child))
                    pageView->addPage(layout);
            }
            else if (auto* listView = dynamic_cast<ui::ListView*>(node))
            {
                if (auto* widget = dynamic_cast<ui::Widget*>(child))
                    listView->pushBackCustomItem(widget);
            }
            else if (auto* group = dynamic_cast<ui::RadioButtonGroup*>(node))
            {
                group->addRadioButton(dynamic_cast<ui::RadioButton*>(child));
                group->addChild(child);
            }
            else
            {
                node->addChild(child);
            }
            if (callback)
                callback(child);
        }
    }
    return node;
}

bool CSLoader::bindCallback(std::string_view callbackName, std::string_view callbackType, ui::Widget* sender,
                            Node* handler)
{
    auto* callbacks = dynamic_cast<axstudio::WidgetCallBackHandlerProtocol*>(handler);
    if (callbackName.empty() || callbacks == nullptr || sender == nullptr)
        return false;
    if (callbackType == "Click")
    {
        auto callback = callbacks->findClickCallback(callbackName);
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
    return false;
}

} // namespace ax
