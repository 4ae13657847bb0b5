/*
 * Builds the widget tree of a JSON UI file whose classes carry names such as "Panel" and
 * "TextArea". widgetFromJsonObject finds the class in a table that pairs a creator with an options
 * method, applies the options and then recurses into the children. Each options method starts with
 * the common widget options, directly or through the layout's, goes on to its own settings and
 * ends with colour, anchor and flip. Texture names pass through textureOf, which tells sprite
 * frames from image files. The entry points for binary files and custom widgets are empty or give
 * null.
 */
#include "engine/studio/WidgetPropertiesReader0250.h"

#include "engine/base/Director.h"
#include "engine/studio/DictionaryHelper.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextAtlas.h"
#include "engine/ui/TextBMFont.h"
#include "engine/ui/TextField.h"

#include <rapidjson/document.h>

#include <cmath>
#include <functional>

namespace axstudio
{

namespace
{

using TexType = ax::ui::Widget::TextureResType;

// Translates the kind that textureOf reports: 1 means a frame of a sprite sheet, and any other
// number is taken as an image file.
TexType reader0250Kind(int kind)
{
    return kind == 1 ? TexType::PLIST : TexType::LOCAL;
}

// Keeps the low eight bits of the stored number without clamping: 256 becomes 0 and -1 becomes
// 255.
uint8_t reader0250Byte(const ax::JsonValue& options, const char* key, int def)
{
    return static_cast<uint8_t>(DictionaryHelper::getInstance()->getIntValue(options, key, def));
}

// An item size over the content scale factor, truncated toward zero; 0 when no int holds it.
int reader0250ItemSize(int size, float scale)
{
    // An item width of 25 at scale 2 gives 12.5 and so returns 12. A scale of 0 gives infinity, or
    // NaN for size 0, and both end as 0 below.
    const float value = static_cast<float>(size) / scale;
    // The test must precede the cast, since converting a float that int cannot hold is undefined
    // behaviour. The limits are powers of two because float holds those exactly, while 2147483647
    // would be rounded up.
    if (!std::isfinite(value) || value <= -2147483648.0f || value >= 2147483648.0f)
        return 0;
    return static_cast<int>(value);
}

// Turns a null from the helper into an empty string, so the font setters that take the result are
// not handed a null pointer.
const char* reader0250FontName(const ax::JsonValue& options)
{
    const char* name = DictionaryHelper::getInstance()->getStringValue(options, "fontName");
    return name != nullptr ? name : "";
}

} // namespace

// Gives the name to load and its kind. With file path "ui/" and stored name "ok.png", a merged
// texture gives {"ok.png", 1} and a separate file gives {"ui/ok.png", 0}. The merged flag belongs
// to the whole options object, so all textures of one widget come out with the same kind.
WidgetPropertiesReader0250::Texture WidgetPropertiesReader0250::textureOf(const ax::JsonValue& options,
                                                                          const char* key) const
{
    DictionaryHelper* dic = DictionaryHelper::getInstance();
    const char* stored = dic->getStringValue(options, key);
    // Frame names are looked up in the sprite frame cache, so the folder is not put in front of
    // them.
    if (dic->getBoolValue(options, "useMergedTexture"))
        return {stored != nullptr ? stored : "", 1};
    if (stored != nullptr && stored[0] != 0)
        return {_filePath + stored, 0};
    // A missing or empty name stays empty; joined with the path it would name the folder itself.
    return {"", 0};
}

// Creates one widget with its options and subtree. The caller owns the next step: the result is
// not attached to anything here, and null means that neither the widget nor its children were
// built.
ax::ui::Widget* WidgetPropertiesReader0250::widgetFromJsonObject(const ax::JsonValue& object)
{
    // Raises _depth for the length of this call, including the recursion below, and lowers it
    // again on each return path.
    WidgetLevel level(_depth);
    DictionaryHelper* dic = DictionaryHelper::getInstance();
    const std::string_view className = classNameOf(object);
    const ax::JsonValue& options = dic->getSubDictionary(object, "options");

    using Apply = void (WidgetPropertiesReader0250::*)(ax::ui::Widget*, const ax::JsonValue&);
    // One row of the class table: the name as stored in the file, how to make the widget, and the
    // method that applies its options. The method casts the widget to its class without a check,
    // so the creator and the method of a row must agree.
    struct Kind
    {
        std::string_view className;
        ax::ui::Widget* (*create)();
        Apply apply;
    };
    using R = WidgetPropertiesReader0250;
    // Rows may share a creator and a method, as "Label" and "TextArea" do. The lambdas are needed
    // because a function returning Button* does not convert to a pointer to a function returning
    // Widget*.
    static const Kind kKinds[] = {
        {"Button", []() -> ax::ui::Widget* { return ax::ui::Button::create(); }, &R::applyButtonOptions},
        {"TextButton", []() -> ax::ui::Widget* { return ax::ui::Button::create(); }, &R::applyButtonOptions},
        {"CheckBox", []() -> ax::ui::Widget* { return ax::ui::CheckBox::create(); },
         &R::applyCheckBoxOptions},
        {"Label", []() -> ax::ui::Widget* { return ax::ui::Text::create(); }, &R::applyLabelOptions},
        {"TextArea", []() -> ax::ui::Widget* { return ax::ui::Text::create(); }, &R::applyLabelOptions},
        {"LabelAtlas", []() -> ax::ui::Widget* { return ax::ui::TextAtlas::create(); },
         &R::applyLabelAtlasOptions},
        {"LabelBMFont", []() -> ax::ui::Widget* { return ax::ui::TextBMFont::create(); },
         &R::applyLabelBMFontOptions},
        {"LoadingBar", []() -> ax::ui::Widget* { return ax::ui::LoadingBar::create(); },
         &R::applyLoadingBarOptions},
        {"Slider", []() -> ax::ui::Widget* { return ax::ui::Slider::create(); }, &R::applySliderOptions},
        {"TextField", []() -> ax::ui::Widget* { return ax::ui::TextField::create(); },
         &R::applyTextFieldOptions},
        {"ImageView", []() -> ax::ui::Widget* { return ax::ui::ImageView::create(); },
         &R::applyImageViewOptions},
        {"Panel", []() -> ax::ui::Widget* { return ax::ui::Layout::create(); }, &R::applyLayoutOptions},
        {"ScrollView", []() -> ax::ui::Widget* { return ax::ui::ScrollView::create(); },
         &R::applyScrollViewOptions},
        {"DragPanel", []() -> ax::ui::Widget* { return ax::ui::ScrollView::create(); },
         &R::applyScrollViewOptions},
    };
    ax::ui::Widget* widget = nullptr;
    // Names are compared exactly as stored, without mapLegacyClassName: "Panel" finds a row, while
    // "Layout" finds none and leaves the widget null.
    for (const Kind& kind : kKinds)
    {
        if (kind.className != className)
            continue;
        widget = kind.create();
        if (widget != nullptr)
            (this->*kind.apply)(widget, options);
        break;
    }
    // Leaving before the children are read drops the whole subtree of an unknown class; the
    // parent's loop then skips the null and goes on with the next sibling.
    if (widget == nullptr)
        return nullptr;

    const int childCount = dic->getArrayCount(object, "children");
    // The depth is asked about just when there are children, so a leaf on the last permitted level
    // does not set off the depth message.
    if (childCount > 0 && childrenAllowed())
    {
        const ax::JsonValue& children = dic->getSubDictionary(object, "children");
        for (int i = 0; i < childCount; ++i)
        {
            // Children join their parent directly, without the anchor shift that attachChild
            // makes, so their positions stay as the options gave them.
            if (ax::ui::Widget* child = widgetFromJsonObject(dic->getSubDictionary(children, i)))
                widget->addChild(child);
        }
    }
    return widget;
}

// The base class requires this method, but the option methods of this class set the widgets up
// themselves and hand nothing to a widget reader.
void WidgetPropertiesReader0250::forwardJsonOptions(WidgetReaderProtocol*, ax::ui::Widget*,
                                                    const ax::JsonValue&)
{
}

void WidgetPropertiesReader0250::applyCustomWidgetOptions(std::string_view, ax::ui::Widget*,
                                                          const ax::JsonValue&)
{
}

// This reader builds from JSON alone; a caller with a binary document gets null and has to treat
// it as no tree.
ax::ui::Widget* WidgetPropertiesReader0250::widgetFromBinaryDocument(AxonLoader*, stExpAxonNode*,
                                                                     std::string_view)
{
    return nullptr;
}

ax::ui::Widget* WidgetPropertiesReader0250::widgetFromBinaryObject(AxonLoader*, stExpAxonNode*)
{
    return nullptr;
}

void WidgetPropertiesReader0250::forwardBinaryOptions(WidgetReaderProtocol*, ax::ui::Widget*, AxonLoader*,
                                                      stExpAxonNode*)
{
}

// Applies what all widget classes share, and runs before the class's own settings so that those
// can replace it, as a scale9 size does. Options tested with checkObjectExist leave the widget's
// own value alone when the key is missing; the others are written each time, with the helper's
// fallback for a missing key.
void WidgetPropertiesReader0250::applyWidgetOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    DictionaryHelper* dic = DictionaryHelper::getInstance();
    // Set ahead of the size, so that setContentSize already runs under the mode the file asks for.
    if (dic->checkObjectExist(options, "ignoreSize"))
        widget->ignoreContentAdaptWithSize(dic->getBoolValue(options, "ignoreSize"));
    widget->setContentSize(
        ax::Size(dic->getFloatValue(options, "width"), dic->getFloatValue(options, "height")));
    widget->setTag(dic->getIntValue(options, "tag"));
    widget->setActionTag(dic->getIntValue(options, "actiontag"));
    widget->setTouchEnabled(dic->getBoolValue(options, "touchAble"));
    widget->setName(dic->getStringValue(options, "name", "default"));
    widget->setPosition(ax::Vec2(dic->getFloatValue(options, "x"), dic->getFloatValue(options, "y")));
    if (dic->checkObjectExist(options, "scaleX"))
        widget->setScaleX(dic->getFloatValue(options, "scaleX"));
    if (dic->checkObjectExist(options, "scaleY"))
        widget->setScaleY(dic->getFloatValue(options, "scaleY"));
    if (dic->checkObjectExist(options, "rotation"))
        widget->setRotation(dic->getFloatValue(options, "rotation"));
    if (dic->checkObjectExist(options, "visible"))
        widget->setVisible(dic->getBoolValue(options, "visible"));
    widget->setLocalZOrder(dic->getIntValue(options, "ZOrder"));
}

// Last step of the option methods. Colour and flips are written each time, with white for missing
// colour keys, while opacity and anchor change just when the file has them.
void WidgetPropertiesReader0250::applyColorOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    DictionaryHelper* dic = DictionaryHelper::getInstance();
    if (dic->checkObjectExist(options, "opacity"))
        widget->setOpacity(reader0250Byte(options, "opacity", 0));
    widget->setColor(ax::Color3B(reader0250Byte(options, "colorR", 255),
                                 reader0250Byte(options, "colorG", 255),
                                 reader0250Byte(options, "colorB", 255)));
    const bool hasX = dic->checkObjectExist(options, "anchorPointX");
    const bool hasY = dic->checkObjectExist(options, "anchorPointY");
    if (hasX || hasY)
    {
        // Starts from the current anchor so that one key can change one axis: with (0.5, 0.5) and
        // just an anchorPointX of 0, the result is (0, 0.5).
        ax::Vec2 anchor = widget->getAnchorPoint();
        if (hasX)
            anchor.x = dic->getFloatValue(options, "anchorPointX");
        if (hasY)
            anchor.y = dic->getFloatValue(options, "anchorPointY");
        widget->setAnchorPoint(anchor);
    }
    widget->setFlippedX(dic->getBoolValue(options, "flipX"));
    widget->setFlippedY(dic->getBoolValue(options, "flipY"));
}

// Applies the common options, then the textures, the title and the colours. The scale9 mode is
// chosen before the textures are loaded.
void WidgetPropertiesReader0250::applyButtonOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    DictionaryHelper* dic = DictionaryHelper::getInstance();
    applyWidgetOptions(widget, options);
    auto* button = static_cast<ax::ui::Button*>(widget);
    const bool scale9 = dic->getBoolValue(options, "scale9Enable");
    button->setScale9Enabled(scale9);
    const Texture normal = textureOf(options, "normal");
    const Texture pressed = textureOf(options, "pressed");
    const Texture disabled = textureOf(options, "disabled");
    // One kind serves all three images: textureOf derives it from the same merged flag, so normal,
    // pressed and disabled cannot differ.
    const TexType kind = reader0250Kind(normal.kind);
    if (scale9)
    {
        const ax::Rect insets(
            dic->getFloatValue(options, "capInsetsX"), dic->getFloatValue(options, "capInsetsY"),
            dic->getFloatValue(options, "capInsetsWidth"), dic->getFloatValue(options, "capInsetsHeight"));
        button->loadTextures(normal.name, pressed.name, disabled.name, kind);
        button->setCapInsets(insets);
        // Replaces the width and height from applyWidgetOptions. Both keys are needed; a lone
        // scale9Width changes nothing.
        if (dic->checkObjectExist(options, "scale9Width") && dic->checkObjectExist(options, "scale9Height"))
            button->setContentSize(ax::Size(dic->getFloatValue(options, "scale9Width"),
                                            dic->getFloatValue(options, "scale9Height")));
    }
    else
        button->loadTextures(normal.name, pressed.name, disabled.name, kind);
    const ax::JsonValue& text = dic->getSubDictionary(options, "text");
    // Without a text entry the button's title is left untouched, whereas an entry that yields no
    // string sets an empty title.
    if (!text.IsNull())
    {
        const char* title = dic->getStringValue(options, "text");
        button->setTitleText(title != nullptr ? title : "");
    }
    // Title colour is separate from the widget colour that applyColorOptions sets from colorR,
    // colorG and colorB; missing parts count as 255.
    button->setTitleColor(ax::Color3B(reader0250Byte(options, "textColorR", 255),
                                      reader0250Byte(options, "textColorG", 255),
                                      reader0250Byte(options, "textColorB", 255)));
    if (dic->checkObjectExist(options, "fontSize"))
        button->setTitleFontSize(static_cast<float>(dic->getIntValue(options, "fontSize")));
    if (dic->checkObjectExist(options, "fontName"))
        button->setTitleFontName(reader0250FontName(options));
    applyColorOptions(widget, options);
}

void WidgetPropertiesReader0250::applyCheckBoxOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    applyWidgetOptions(widget, options);
    auto* checkBox = static_cast<ax::ui::CheckBox*>(widget);
    const Texture background = textureOf(options, "backGroundBox");
    const Texture selected = textureOf(options, "backGroundBoxSelected");
    const Texture cross = textureOf(options, "frontCross");
    const Texture backgroundDisabled = textureOf(options, "backGroundBoxDisabled");
    const Texture crossDisabled = textureOf(options, "frontCrossDisabled");
    // The order of the names matters, as all five are plain strings: box, pressed box, cross, then
    // the disabled box and the disabled cross. The kind of the first holds for the rest, because
    // they share one merged flag.
    checkBox->loadTextures(background.name, selected.name, cross.name, backgroundDisabled.name,
                           crossDisabled.name, reader0250Kind(background.kind));
    checkBox->setSelected(DictionaryHelper::getInstance()->getBoolValue(options, "selectedState"));
    applyColorOptions(widget, options);
}

void WidgetPropertiesReader0250::applyImageViewOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    DictionaryHelper* dic = DictionaryHelper::getInstance();
    applyWidgetOptions(widget, options);
    auto* image = static_cast<ax::ui::ImageView*>(widget);
    const Texture file = textureOf(options, "fileName");
    const bool scale9 = dic->getBoolValue(options, "scale9Enable");
    image->setScale9Enabled(scale9);
    image->loadTexture(file.name, reader0250Kind(file.kind));
    // Cap insets and the scale9 size have a meaning just for a stretched image; otherwise their
    // keys are ignored and the size from applyWidgetOptions stands.
    if (scale9)
    {
        if (dic->checkObjectExist(options, "scale9Width") && dic->checkObjectExist(options, "scale9Height"))
            image->setContentSize(ax::Size(dic->getFloatValue(options, "scale9Width"),
                                           dic->getFloatValue(options, "scale9Height")));
        image->setCapInsets(ax::Rect(
            dic->getFloatValue(options, "capInsetsX"), dic->getFloatValue(options, "capInsetsY"),
            dic->getFloatValue(options, "capInsetsWidth"), dic->getFloatValue(options, "capInsetsHeight")));
    }
    applyColorOptions(widget, options);
}

// Serves both "Label" and "TextArea". Font, area and alignment are optional, and the label keeps
// its own values for those the file leaves out.
void WidgetPropertiesReader0250::applyLabelOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    DictionaryHelper* dic = DictionaryHelper::getInstance();
    applyWidgetOptions(widget, options);
    auto* label = static_cast<ax::ui::Text*>(widget);
    label->setTouchScaleChangeEnabled(dic->getBoolValue(options, "touchScaleEnable"));
    label->setString(dic->getStringValue(options, "text", ""));
    if (dic->checkObjectExist(options, "fontSize"))
        label->setFontSize(static_cast<float>(dic->getIntValue(options, "fontSize")));
    if (dic->checkObjectExist(options, "fontName"))
        label->setFontName(reader0250FontName(options));
    // The text area needs both sides; with one key missing the label's area is not changed.
    if (dic->checkObjectExist(options, "areaWidth") && dic->checkObjectExist(options, "areaHeight"))
        label->setTextAreaSize(
            ax::Size(dic->getFloatValue(options, "areaWidth"), dic->getFloatValue(options, "areaHeight")));
    // The stored number is used directly as the enumerator, here and for vAlignment, without a
    // range check. The numbering of these enums is therefore part of the file format, and
    // reordering them would change how existing files are laid out.
    if (dic->checkObjectExist(options, "hAlignment"))
        label->setTextHorizontalAlignment(
            static_cast<ax::TextHAlignment>(dic->getIntValue(options, "hAlignment")));
    if (dic->checkObjectExist(options, "vAlignment"))
        label->setTextVerticalAlignment(
            static_cast<ax::TextVAlignment>(dic->getIntValue(options, "vAlignment")));
    applyColorOptions(widget, options);
}

void WidgetPropertiesReader0250::applyLabelAtlasOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    DictionaryHelper* dic = DictionaryHelper::getInstance();
    applyWidgetOptions(widget, options);
    // The atlas is set up with all five values or not at all. If one key is missing, the widget
    // still gets its common and colour options but no character map.
    const bool complete =
        dic->checkObjectExist(options, "stringValue") && dic->checkObjectExist(options, "charMapFile") &&
        dic->checkObjectExist(options, "itemWidth") && dic->checkObjectExist(options, "itemHeight") &&
        dic->checkObjectExist(options, "startCharMap");
    const char* charMap = dic->getStringValue(options, "charMapFile");
    if (complete && charMap != nullptr && charMap[0] != 0)
    {
        // Item sizes in the file are divided by the content scale factor: a stored width of 48 at
        // factor 2 becomes 24.
        const float scale = ax::Director::getInstance()->getContentScaleFactor();
        const char* text = dic->getStringValue(options, "stringValue", "");
        const char* start = dic->getStringValue(options, "startCharMap", "");
        // The character map is an image file under the UI file's folder; the merged texture flag
        // is not consulted for it.
        static_cast<ax::ui::TextAtlas*>(widget)->setProperty(
            text, _filePath + charMap, reader0250ItemSize(dic->getIntValue(options, "itemWidth"), scale),
            reader0250ItemSize(dic->getIntValue(options, "itemHeight"), scale), start);
    }
    applyColorOptions(widget, options);
}

void WidgetPropertiesReader0250::applyLabelBMFontOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    DictionaryHelper* dic = DictionaryHelper::getInstance();
    applyWidgetOptions(widget, options);
    auto* label = static_cast<ax::ui::TextBMFont*>(widget);
    // The font description is loaded from the UI file's folder, without textureOf and its merged
    // flag, and is in place before the text that uses it.
    label->setFntFile(_filePath + dic->getStringValue(options, "fileName", ""));
    label->setString(dic->getStringValue(options, "text", ""));
    applyColorOptions(widget, options);
}

void WidgetPropertiesReader0250::applyLoadingBarOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    DictionaryHelper* dic = DictionaryHelper::getInstance();
    applyWidgetOptions(widget, options);
    auto* bar = static_cast<ax::ui::LoadingBar*>(widget);
    const Texture texture = textureOf(options, "texture");
    // The image is loaded before direction and percent, so both are applied to a bar that already
    // has its texture.
    bar->loadTexture(texture.name, reader0250Kind(texture.kind));
    bar->setDirection(dic->getIntValue(options, "direction"));
    // The percentage is read as a whole number and then widened to the float that the bar takes.
    bar->setPercent(static_cast<float>(dic->getIntValue(options, "percent")));
    applyColorOptions(widget, options);
}

void WidgetPropertiesReader0250::applySliderOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    DictionaryHelper* dic = DictionaryHelper::getInstance();
    applyWidgetOptions(widget, options);
    auto* slider = static_cast<ax::ui::Slider*>(widget);
    const bool barScale9 = dic->getBoolValue(options, "barTextureScale9Enable");
    // Chosen before the bar image is loaded; the same flag decides below whether the stored length
    // is used.
    slider->setScale9Enabled(barScale9);
    // The bar is loaded just when its key exists, whereas the ball and progress images are loaded
    // in any case, with an empty name when the file gives none.
    if (dic->checkObjectExist(options, "barFileName"))
    {
        const Texture bar = textureOf(options, "barFileName");
        slider->loadBarTexture(bar.name, reader0250Kind(bar.kind));
        // Only the width comes from the file; the height is the one the slider has at this point.
        // A slider of 200 x 20 with a length of 300 becomes 300 x 20. Without scale9, or without a
        // bar image, "length" is not read.
        if (barScale9)
            slider->setContentSize(
                ax::Size(dic->getFloatValue(options, "length"), slider->getContentSize().height));
    }
    const Texture normal = textureOf(options, "ballNormal");
    const Texture pressed = textureOf(options, "ballPressed");
    const Texture disabled = textureOf(options, "ballDisabled");
    slider->loadSlidBallTextures(normal.name, pressed.name, disabled.name, reader0250Kind(normal.kind));
    slider->setPercent(dic->getIntValue(options, "percent"));
    const Texture progress = textureOf(options, "progressBarFileName");
    slider->loadProgressBarTexture(progress.name, reader0250Kind(progress.kind));
    applyColorOptions(widget, options);
}

void WidgetPropertiesReader0250::applyTextFieldOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    DictionaryHelper* dic = DictionaryHelper::getInstance();
    applyWidgetOptions(widget, options);
    auto* field = static_cast<ax::ui::TextField*>(widget);
    if (dic->checkObjectExist(options, "placeHolder"))
        field->setPlaceHolder(dic->getStringValue(options, "placeHolder", ""));
    field->setString(dic->getStringValue(options, "text", ""));
    if (dic->checkObjectExist(options, "fontSize"))
        field->setFontSize(dic->getIntValue(options, "fontSize"));
    if (dic->checkObjectExist(options, "fontName"))
        field->setFontName(reader0250FontName(options));
    // Both sides are needed for a touch size; otherwise the field keeps the one it has.
    if (dic->checkObjectExist(options, "touchSizeWidth") && dic->checkObjectExist(options, "touchSizeHeight"))
        field->setTouchSize(ax::Size(dic->getFloatValue(options, "touchSizeWidth"),
                                     dic->getFloatValue(options, "touchSizeHeight")));
    // The switch is written each time, the number just when the switch is on. A maxLength stored
    // beside a disabled limit is ignored, and the password style below follows the same pattern.
    const bool maxLength = dic->getBoolValue(options, "maxLengthEnable");
    field->setMaxLengthEnabled(maxLength);
    if (maxLength)
        field->setMaxLength(dic->getIntValue(options, "maxLength"));
    const bool password = dic->getBoolValue(options, "passwordEnable");
    field->setPasswordEnabled(password);
    if (password)
        field->setPasswordStyleText(dic->getStringValue(options, "passwordStyleText", ""));
    applyColorOptions(widget, options);
}

// Serves panels directly and scroll views through applyScrollViewOptions, so whatever is added
// here also reaches scroll views.
void WidgetPropertiesReader0250::applyLayoutOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    DictionaryHelper* dic = DictionaryHelper::getInstance();
    applyWidgetOptions(widget, options);
    auto* layout = static_cast<ax::ui::Layout*>(widget);
    // A scroll view keeps its own clipping setting: "clipAble" is read for plain layouts alone.
    if (dynamic_cast<ax::ui::ScrollView*>(widget) == nullptr)
        layout->setClippingEnabled(dic->getBoolValue(options, "clipAble"));
    const bool backgroundScale9 = dic->getBoolValue(options, "backGroundScale9Enable");
    layout->setBackGroundImageScale9Enabled(backgroundScale9);
    // Missing background parts count as 0, so a colour without keys is black, unlike the white
    // fallback in applyColorOptions.
    auto color = [&](const char* r, const char* g, const char* b)
    {
        return ax::Color3B(reader0250Byte(options, r, 0), reader0250Byte(options, g, 0),
                           reader0250Byte(options, b, 0));
    };
    const ax::Color3B background = color("bgColorR", "bgColorG", "bgColorB");
    const ax::Color3B start = color("bgStartColorR", "bgStartColorG", "bgStartColorB");
    const ax::Color3B end = color("bgEndColorR", "bgEndColorG", "bgEndColorB");
    layout->setBackGroundColorVector(
        ax::Vec2(dic->getFloatValue(options, "vectorX"), dic->getFloatValue(options, "vectorY")));
    // Without the key the opacity is 0, which makes the background colour fully transparent
    // whatever the colour keys say.
    const uint8_t opacity = reader0250Byte(options, "bgColorOpacity", 0);
    // The stored number is cast straight to the enumerator, so the enum's numbering has to keep
    // matching the files.
    layout->setBackGroundColorType(
        static_cast<ax::ui::Layout::BackGroundColorType>(dic->getIntValue(options, "colorType")));
    // The gradient pair and the single colour are both handed over regardless of the type, which
    // decides the one that is shown.
    layout->setBackGroundColor(start, end);
    layout->setBackGroundColor(background);
    layout->setBackGroundColorOpacity(opacity);
    const Texture image = textureOf(options, "backGroundImage");
    layout->setBackGroundImage(image.name, reader0250Kind(image.kind));
    // Insets follow the image and are read just for a scale9 background.
    if (backgroundScale9)
        layout->setBackGroundImageCapInsets(ax::Rect(
            dic->getFloatValue(options, "capInsetsX"), dic->getFloatValue(options, "capInsetsY"),
            dic->getFloatValue(options, "capInsetsWidth"), dic->getFloatValue(options, "capInsetsHeight")));
    applyColorOptions(widget, options);
}

// Relies on a scroll view being a layout: applyLayoutOptions sets the common options and the
// background first, and the scrolling settings are added on top.
void WidgetPropertiesReader0250::applyScrollViewOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    DictionaryHelper* dic = DictionaryHelper::getInstance();
    applyLayoutOptions(widget, options);
    auto* scrollView = static_cast<ax::ui::ScrollView*>(widget);
    scrollView->setInnerContainerSize(
        ax::Size(dic->getFloatValue(options, "innerWidth"), dic->getFloatValue(options, "innerHeight")));
    // Another stored number used directly as an enumerator; the order of Direction is fixed by the
    // files.
    scrollView->setDirection(
        static_cast<ax::ui::ScrollView::Direction>(dic->getIntValue(options, "direction")));
    scrollView->setBounceEnabled(dic->getBoolValue(options, "bounceEnable"));
    // applyLayoutOptions has already made this call. Its values are absolute, not added to the
    // current ones, so repeating it with the same options does not shift the anchor or the colour.
    applyColorOptions(widget, options);
}

} // namespace axstudio
