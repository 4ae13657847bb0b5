/*
 * Turns the JSON document of one UI file into a widget tree and holds the steps that readers of
 * different file versions share. The document's sprite sheets are registered first, then the
 * subclass builds the tree through widgetFromJsonObject, the root gets its size, and the action
 * manager receives the finished tree. Static helpers go from a class name to a widget or to a
 * widget reader, both through the object factory. File path, file name and depth sit in members,
 * so the recursive calls of a subclass share them.
 */
#include "engine/studio/WidgetPropertiesReader.h"

#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/Log.h"
#include "engine/studio/ActionManagerEx.h"
#include "engine/studio/DictionaryHelper.h"
#include "engine/studio/GUIReader.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/studio/WidgetReaderProtocol.h"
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

#include <cmath>

namespace axstudio
{

namespace
{

// The version the UI reader hands to the actions of every JSON file.
constexpr int kPropertiesReaderActionVersion = 1600;
// Largest width or height that fitRootToDesignSize still counts as zero.
constexpr float kPropertiesReaderSizeEpsilon = 1.1920929e-07f;

} // namespace

// "TextArea" gives "Text"; a name outside the table, such as "Button", comes back unchanged. In
// that case the result views the caller's characters and must not outlive them.
std::string_view WidgetPropertiesReader::mapLegacyClassName(std::string_view className)
{
    static constexpr std::pair<std::string_view, std::string_view> kLegacy[] = {
        {"Panel", "Layout"}, {"TextArea", "Text"},        {"TextButton", "Button"},
        {"Label", "Text"},   {"LabelAtlas", "TextAtlas"}, {"LabelBMFont", "TextBMFont"},
    };
    for (const auto& [legacy, current] : kLegacy)
    {
        if (className == legacy)
            return current;
    }
    return className;
}

ax::ui::Widget* WidgetPropertiesReader::createWidgetByClassName(std::string_view className)
{
    ax::Object* object = ax::ObjectFactory::getInstance()->createByName(mapLegacyClassName(className));
    // The cast gives null for a missing object as well as for one of another class, so callers
    // need a single test.
    return dynamic_cast<ax::ui::Widget*>(object);
}

// Mapping comes before the suffix: "Panel" gives "LayoutReader", not "PanelReader".
std::string WidgetPropertiesReader::readerNameForClass(std::string_view className)
{
    return std::string(mapLegacyClassName(className)) + "Reader";
}

std::string WidgetPropertiesReader::readerNameForWidget(ax::ui::Widget* widget)
{
    using namespace ax::ui;
    if (widget == nullptr)
        return "";
    if (dynamic_cast<Button*>(widget))
        return "ButtonReader";
    if (dynamic_cast<CheckBox*>(widget))
        return "CheckBoxReader";
    if (dynamic_cast<ImageView*>(widget))
        return "ImageViewReader";
    if (dynamic_cast<TextAtlas*>(widget))
        return "TextAtlasReader";
    if (dynamic_cast<TextBMFont*>(widget))
        return "TextBMFontReader";
    if (dynamic_cast<Text*>(widget))
        return "TextReader";
    if (dynamic_cast<LoadingBar*>(widget))
        return "LoadingBarReader";
    if (dynamic_cast<Slider*>(widget))
        return "SliderReader";
    if (dynamic_cast<TextField*>(widget))
        return "TextFieldReader";
    if (dynamic_cast<ListView*>(widget))
        return "ListViewReader";
    if (dynamic_cast<PageView*>(widget))
        return "PageViewReader";
    // Must stay ahead of the Layout test: a scroll view is a layout too and would otherwise get
    // "LayoutReader".
    if (dynamic_cast<ScrollView*>(widget))
        return "ScrollViewReader";
    if (dynamic_cast<Layout*>(widget))
        return "LayoutReader";
    return "WidgetReader";
}

WidgetReaderProtocol* WidgetPropertiesReader::widgetReaderNamed(std::string_view readerName)
{
    // An empty name is what readerNameForWidget gives for a null widget, so that case ends here
    // without a factory lookup.
    if (readerName.empty())
        return nullptr;
    return dynamic_cast<WidgetReaderProtocol*>(ax::ObjectFactory::getInstance()->createByName(readerName));
}

void WidgetPropertiesReader::attachChild(ax::ui::Widget* parent, ax::ui::Widget* child)
{
    if (parent == nullptr || child == nullptr)
        return;
    if (auto* pageView = dynamic_cast<ax::ui::PageView*>(parent))
    {
        pageView->addPage(child);
        return;
    }
    if (auto* listView = dynamic_cast<ax::ui::ListView*>(parent))
    {
        listView->pushBackCustomItem(child);
        return;
    }
    // Shifts the child from an origin at the parent's anchor to one at its corner. With a 200 x
    // 100 parent anchored at (0.5, 0.5), a child at (10, 20) moves to (110, 70). The parent needs
    // its final size and anchor before this runs.
    if (dynamic_cast<ax::ui::Layout*>(parent) == nullptr)
    {
        if (child->getPositionType() == ax::ui::Widget::PositionType::PERCENT)
            child->setPositionPercent(child->getPositionPercent() + parent->getAnchorPoint());
        child->setPosition(child->getPosition() + parent->getAnchorPointInPoints());
    }
    parent->addChild(child);
}

std::string_view WidgetPropertiesReader::classNameOf(const ax::JsonValue& object)
{
    const char* className = DictionaryHelper::getInstance()->getStringValue(object, "classname");
    return className != nullptr ? className : "";
}

// Compares without counting; WidgetLevel changes _depth. At a depth equal to the limit the widget
// itself is still read, but its children are not.
bool WidgetPropertiesReader::childrenAllowed()
{
    if (_depth < GUIReader::kMaxWidgetDepth)
        return true;
    if (!_depthLogged)
    {
        _depthLogged = true;
        AXLOGE("{}GUIReader: \"{}\" nests widgets deeper than {} levels; the deeper ones are left out\n",
               _fileName, GUIReader::kMaxWidgetDepth);
    }
    return false;
}

void WidgetPropertiesReader::logDesignSize(float width, float height) const
{
    if (!(width > 0.0f) || !(height > 0.0f))
        AXLOGE("{}Read design size error!\n\n");
}

void WidgetPropertiesReader::fitRootToDesignSize(ax::ui::Widget* root, float width, float height)
{
    if (root == nullptr)
        return;
    // Both sides must be near zero: a root of 0 x 50 keeps its size.
    const ax::Size& size = root->getContentSize();
    if (std::fabs(size.width) <= kPropertiesReaderSizeEpsilon &&
        std::fabs(size.height) <= kPropertiesReaderSizeEpsilon)
        root->setContentSize(ax::Size(width, height));
}

ax::ui::Widget* WidgetPropertiesReader::widgetFromDocument(const ax::JsonValue& document,
                                                           std::string_view filePath,
                                                           std::string_view fileName)
{
    DictionaryHelper* dic = DictionaryHelper::getInstance();
    // Stored before the tree is built, because subclasses put the path in front of texture names.
    _filePath = filePath;
    _fileName = fileName;
    // The list is looked up once: a lookup per element costs the document's members each time.
    const int sheets = dic->getArrayCount(document, "textures");
    const ax::JsonValue& sheetList = dic->getSubDictionary(document, "textures");
    for (int i = 0; i < sheets; ++i)
    {
        const ax::JsonValue& entry = dic->getSubDictionary(sheetList, i);
        const char* sheet = entry.IsString() ? entry.GetString() : nullptr;
        // Sheets are loaded ahead of the widgets, which may name frames from them. Entries that
        // are not strings are skipped.
        if (sheet != nullptr)
            ax::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(_filePath + sheet);
    }
    const float width = dic->getFloatValue(document, "designWidth");
    const float height = dic->getFloatValue(document, "designHeight");
    logDesignSize(width, height);

    ax::ui::Widget* root = widgetFromJsonObject(dic->getSubDictionary(document, "widgetTree"));
    fitRootToDesignSize(root, width, height);
    ActionManagerEx::getInstance()->initFromJson(fileName, dic->getSubDictionary(document, "animation"), root,
                                                 kPropertiesReaderActionVersion);
    return root;
}

} // namespace axstudio
