/*
 * Builds widget trees from UI files in JSON or binary form. Both entry points take the same path:
 * remember the file's folder, load the content, find the version text at the root, turn it into a
 * number and hand the parsed root to one of two properties readers, which is released once the
 * tree is built. The folder is set before loading, so it names the last file asked for, even one
 * that failed, until setFilePath changes it. Two tables keyed by class name, one of counted
 * receivers and one of parser functions, live as long as the singleton.
 */
#include "engine/studio/GUIReader.h"

#include "engine/base/Data.h"
#include "engine/base/FileUtils.h"
#include "engine/base/HashLookup.h"
#include "engine/base/Log.h"
#include "engine/renderer/ImageLoadBudget.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/ButtonReader.h"
#include "engine/studio/CheckBoxReader.h"
#include "engine/studio/ImageViewReader.h"
#include "engine/studio/LayoutReader.h"
#include "engine/studio/ListViewReader.h"
#include "engine/studio/LoadingBarReader.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/studio/PageViewReader.h"
#include "engine/studio/ScrollViewReader.h"
#include "engine/studio/SliderReader.h"
#include "engine/studio/TextAtlasReader.h"
#include "engine/studio/TextBMFontReader.h"
#include "engine/studio/TextFieldReader.h"
#include "engine/studio/TextReader.h"
#include "engine/studio/WidgetPropertiesReader0250.h"
#include "engine/studio/WidgetPropertiesReader0300.h"
#include "engine/studio/XmlValues.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ListView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/PageView.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextAtlas.h"
#include "engine/ui/TextBMFont.h"
#include "engine/ui/TextField.h"

#include <rapidjson/document.h>
#include <tsl/robin_map.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace axstudio
{

namespace
{

GUIReader* guiReaderInstance = nullptr;

// Versions from here on have the widget readers' forms.
constexpr int kGuiReaderNewFormVersion = 250;
// The two root types of a binary file that widgetFromBinaryFile accepts; a root of another type is
// refused.
constexpr int kGuiReaderObject = 3;
constexpr int kGuiReaderArray = 4;

// Keeps the slash, so that a file name can be appended directly: "ui/menu.json" gives "ui/", and
// "menu.json" gives an empty view. The result points into fileName and is valid only as long as
// that text.
std::string_view guiReaderFolderOf(std::string_view fileName)
{
    const size_t slash = fileName.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : fileName.substr(0, slash + 1);
}

} // namespace

// Defined here so that the header needs no robin_map. The unique_ptr needs the complete type when
// it deletes, which is why the destructor is in this file as well.
struct GUIReader::Custom
{
    // The transparent hash and comparison let find take a string_view without building a
    // std::string.
    tsl::robin_map<std::string, CustomOptionParser, hlookup::string_hash, hlookup::equal_to> parsers;
    // Each value is a non-null receiver with one reference held for this table; code that drops an
    // entry releases it without a null test.
    tsl::robin_map<std::string, ax::Object*, hlookup::string_hash, hlookup::equal_to> readers;
};

GUIReader* GUIReader::getInstance()
{
    if (guiReaderInstance == nullptr)
        guiReaderInstance = new GUIReader();
    return guiReaderInstance;
}

void GUIReader::destroyInstance()
{
    // Deleted outright, whatever its reference count, so a pointer kept from getInstance is
    // invalid afterwards. A later getInstance starts with an empty folder and no custom entries.
    delete guiReaderInstance;
    guiReaderInstance = nullptr;
}

GUIReader::GUIReader() : _custom(std::make_unique<Custom>())
{
    // The factory keeps a name's first registration, so these only matter where the engine's
    // own list was not registered.
    using ax::ObjectFactory;
    // The names come in pairs, a widget and the same name with "Reader" after it.
    static const std::pair<const char*, ObjectFactory::Instance> kCreators[] = {
        {"ButtonReader", &ButtonReader::createInstance},
        {"CheckBoxReader", &CheckBoxReader::createInstance},
        {"SliderReader", &SliderReader::createInstance},
        {"ImageViewReader", &ImageViewReader::createInstance},
        {"LoadingBarReader", &LoadingBarReader::createInstance},
        {"TextAtlasReader", &TextAtlasReader::createInstance},
        {"TextReader", &TextReader::createInstance},
        {"TextBMFontReader", &TextBMFontReader::createInstance},
        {"TextFieldReader", &TextFieldReader::createInstance},
        {"LayoutReader", &LayoutReader::createInstance},
        {"PageViewReader", &PageViewReader::createInstance},
        {"ScrollViewReader", &ScrollViewReader::createInstance},
        {"ListViewReader", &ListViewReader::createInstance},
        {"Button", &ax::ui::Button::createInstance},
        {"CheckBox", &ax::ui::CheckBox::createInstance},
        {"ImageView", &ax::ui::ImageView::createInstance},
        {"Text", &ax::ui::Text::createInstance},
        {"TextAtlas", &ax::ui::TextAtlas::createInstance},
        {"TextBMFont", &ax::ui::TextBMFont::createInstance},
        {"LoadingBar", &ax::ui::LoadingBar::createInstance},
        {"Slider", &ax::ui::Slider::createInstance},
        {"TextField", &ax::ui::TextField::createInstance},
        {"Layout", &ax::ui::Layout::createInstance},
        {"ListView", &ax::ui::ListView::createInstance},
        {"PageView", &ax::ui::PageView::createInstance},
        {"ScrollView", &ax::ui::ScrollView::createInstance},
    };
    for (const auto& [name, creator] : kCreators)
        ObjectFactory::CreatorInfo(name, creator);
}

GUIReader::~GUIReader()
{
    // Gives back the references setCustomReader took; the table itself goes with _custom after
    // this body.
    for (auto& entry : _custom->readers)
        entry.second->release();
}

int GUIReader::getVersionInteger(std::string_view text) const
{
    // Seven characters are the least that four parts and three dots can take.
    if (text.size() < 7)
        return 0;
    // A part without a dot after it is the whole rest, which then also stands for the parts
    // that follow.
    int64_t parts[4] = {};
    std::string_view rest = text;
    for (int64_t& part : parts)
    {
        // Once no dot is left, rest stays as it is and is read again for each remaining part:
        // "1.0.123" gives 1000 + 0 + 1230 + 123 = 2353.
        const size_t dot = rest.find('.');
        part = xml::toInt(std::string(rest.substr(0, dot)).c_str());
        if (dot != std::string_view::npos)
            rest = rest.substr(dot + 1);
    }
    // Summed in 64 bits, since a large part times 1000 would not fit an int; the clamp then limits
    // the result instead of letting it wrap.
    const int64_t version = parts[0] * 1000 + parts[1] * 100 + parts[2] * 10 + parts[3];
    return static_cast<int>(
        std::clamp<int64_t>(version, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

ax::ui::Widget* GUIReader::widgetFromJsonFile(std::string_view fileName)
{
    // The images of the file's widgets share one budget, as a layout's do.
    const ax::ImageLoadBudget images;
    _filePath = guiReaderFolderOf(fileName);
    const std::string text = ax::FileUtils::getInstance()->getStringFromFile(fileName);
    // A file that exists but is empty ends here too.
    if (text.empty())
    {
        AXLOGE("{}GUIReader: can't read \"{}\"\n", fileName);
        return nullptr;
    }
    ax::JsonDocument document;
    if (const ax::JsonReadResult read = ax::readJson(document, text); !read.ok())
    {
        AXLOGE("{}GUIReader: \"{}\" is not JSON ({})\n", fileName, read.reason());
        return nullptr;
    }
    // Stays 0, which picks the older reader, when the root is no object or its version is missing
    // or not a string.
    int version = 0;
    if (document.IsObject())
    {
        const auto found = document.FindMember("version");
        if (found != document.MemberEnd() && found->value.IsString())
            version =
                getVersionInteger(std::string_view(found->value.GetString(), found->value.GetStringLength()));
    }
    WidgetPropertiesReader* reader = nullptr;
    if (version >= kGuiReaderNewFormVersion)
        reader = new WidgetPropertiesReader0300();
    else
        reader = new WidgetPropertiesReader0250();
    ax::ui::Widget* root = reader->widgetFromDocument(document, _filePath, fileName);
    reader->release();
    return root;
}

ax::ui::Widget* GUIReader::widgetFromBinaryFile(std::string_view fileName)
{
    const ax::ImageLoadBudget images;
    _filePath = guiReaderFolderOf(fileName);
    ax::FileUtils* files = ax::FileUtils::getInstance();
    // Declared before the loader, so that the bytes attached to it outlive the loader and the
    // nodes read through it.
    const ax::Data data = files->getDataFromFile(files->fullPathForFilename(fileName));
    if (data.isNull())
    {
        AXLOGE("{}GUIReader: can't read \"{}\"\n", fileName);
        return nullptr;
    }
    AxonLoader loader;
    loader.attachBuffer(data.getBytes(), static_cast<size_t>(data.getSize()));
    stExpAxonNode* root = loader.getRootNode();
    if (root == nullptr ||
        (root->getType(&loader) != kGuiReaderObject && root->getType(&loader) != kGuiReaderArray))
    {
        AXLOGE("{}GUIReader: \"{}\" is not a binary UI file\n", fileName);
        return nullptr;
    }
    int version = 0;
    stExpAxonNode* children = root->getChildArray(&loader);
    // The first child with this name decides. Without one the version stays 0 and the older reader
    // is picked.
    for (int i = 0; i < root->getChildCount(); ++i)
    {
        if (std::strcmp(children[i].getName(&loader), "version") == 0)
        {
            version = getVersionInteger(children[i].getValue(&loader));
            break;
        }
    }
    WidgetPropertiesReader* reader = nullptr;
    if (version >= kGuiReaderNewFormVersion)
        reader = new WidgetPropertiesReader0300();
    else
        reader = new WidgetPropertiesReader0250();
    ax::ui::Widget* widget = reader->widgetFromBinaryDocument(&loader, root, fileName);
    reader->release();
    // Only a log line: the caller still gets whatever the older reader returned.
    if (version < kGuiReaderNewFormVersion)
        AXLOGE("{}GUIReader: \"{}\" is older than version {}, which the binary form does not have\n",
               fileName, kGuiReaderNewFormVersion);
    return widget;
}

// Adds, replaces or, with a null receiver, removes the entry of a class. Removing a class that has
// no entry does nothing.
void GUIReader::setCustomReader(std::string_view className, ax::Object* receiver)
{
    // Retained before the old entry is released: when the same receiver is set again and the table
    // holds its last reference, the other order would destroy it.
    if (receiver != nullptr)
        receiver->retain();
    auto found = _custom->readers.find(className);
    if (found == _custom->readers.end())
    {
        // The reference taken above passes to the table.
        if (receiver != nullptr)
            _custom->readers.emplace(std::string(className), receiver);
        return;
    }
    found->second->release();
    // A robin_map iterator gives only const access to the mapped value through second, so writing
    // goes through value().
    if (receiver != nullptr)
        found.value() = receiver;
    else
        _custom->readers.erase(found);
}

void GUIReader::setCustomOptionParser(std::string_view className, CustomOptionParser parser)
{
    // An empty function is stored like any other and does not remove the entry, unlike a null
    // receiver in setCustomReader.
    _custom->parsers.insert_or_assign(std::string(className), std::move(parser));
}

ax::Object* GUIReader::getCustomReader(std::string_view className) const
{
    // The pointer is borrowed from the table; a caller that keeps it past a replacement or removal
    // needs its own reference.
    const auto found = _custom->readers.find(className);
    return found == _custom->readers.end() ? nullptr : found->second;
}

// Points into the table, whose entries can move when another class is added, so use the result
// before the next setCustomOptionParser.
const GUIReader::CustomOptionParser* GUIReader::getCustomOptionParser(std::string_view className) const
{
    const auto found = _custom->parsers.find(className);
    return found == _custom->parsers.end() ? nullptr : &found->second;
}

} // namespace axstudio
