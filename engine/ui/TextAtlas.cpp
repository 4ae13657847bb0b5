/*
 * Shows text drawn from a character-map image, with a label as its renderer. setProperty stores
 * the map settings and applies them to the label, while setString replaces only the text; both
 * pass the label's size to the widget and mark the fit as stale. adaptRenderers later scales and
 * centres the label through the shared fit function. The stored settings are also what a clone is
 * built from.
 */
#include "engine/ui/TextAtlas.h"

#include "engine/fonts/Label.h"

namespace ax
{
namespace ui
{

namespace
{
// What an atlas made by new answers until init gives it its label.
const std::string textAtlasNoString;
} // namespace

// Shared by the character-map and bitmap-font widgets: the label scaled to the content size
// and centred.
void fitTextAtlasLabel(Label* label, const Size& contentSize, bool ignoreSize)
{
    if (ignoreSize)
    {
        label->setScale(1.0f);
    }
    else
    {
        const Size labelSize = label->getContentSize();
        // An empty label would mean dividing by zero below, so it keeps scale 1 and its present
        // position.
        if (labelSize.width <= 0.0f || labelSize.height <= 0.0f)
        {
            label->setScale(1.0f);
            return;
        }
        // The axes scale independently, so proportions can change: a 60 x 30 label in a 120 x 30
        // widget is stretched to twice its width at the same height.
        label->setScaleX(contentSize.width / labelSize.width);
        label->setScaleY(contentSize.height / labelSize.height);
    }
    label->setPosition(Vec2(contentSize.width * 0.5f, contentSize.height * 0.5f));
}

TextAtlas* TextAtlas::create()
{
    auto* atlas = new TextAtlas();
    if (atlas->init())
    {
        atlas->autorelease();
        return atlas;
    }
    delete atlas;
    return nullptr;
}

TextAtlas* TextAtlas::create(std::string_view stringValue, std::string_view charMapFile, int itemWidth,
                             int itemHeight, std::string_view startCharMap)
{
    auto* atlas = new TextAtlas();
    if (!atlas->init())
    {
        delete atlas;
        return nullptr;
    }
    atlas->autorelease();
    // Must follow init, since setProperty returns without storing anything while there is no
    // label.
    atlas->setProperty(stringValue, charMapFile, itemWidth, itemHeight, startCharMap);
    return atlas;
}

Object* TextAtlas::createInstance()
{
    return create();
}

TextAtlas::TextAtlas() = default;
TextAtlas::~TextAtlas() = default;

std::string TextAtlas::getDescription() const
{
    return "TextAtlas";
}

void TextAtlas::initRenderer()
{
    _labelAtlasRenderer = Label::create();
    // The fit function places the label at the middle of the content, which centres it only with
    // this anchor.
    _labelAtlasRenderer->setAnchorPoint(Vec2(0.5f, 0.5f));
    addProtectedChild(_labelAtlasRenderer, -1, -1);
}

void TextAtlas::setProperty(std::string_view stringValue, std::string_view charMapFile, int itemWidth,
                            int itemHeight, std::string_view startCharMap)
{
    if (_labelAtlasRenderer == nullptr)
        return;
    _stringValue = stringValue;
    _charMapFileName = charMapFile;
    _itemWidth = itemWidth;
    _itemHeight = itemHeight;
    _startCharMap = startCharMap;
    // Only the first byte counts: "0" gives 48, and an empty view gives 0. The unsigned cast keeps
    // bytes above 127 from turning negative where char is signed.
    const int startChar = startCharMap.empty() ? 0 : static_cast<unsigned char>(startCharMap[0]);
    // The map is set before the text, so the size read below comes from the new glyphs.
    _labelAtlasRenderer->setCharMap(charMapFile, itemWidth, itemHeight, startChar);
    _labelAtlasRenderer->setString(stringValue);
    updateContentSizeWithTextureSize(_labelAtlasRenderer->getContentSize());
    _labelAtlasRendererAdaptDirty = true;
}

void TextAtlas::setString(std::string_view value)
{
    if (_labelAtlasRenderer == nullptr)
        return;
    if (value == _labelAtlasRenderer->getString())
        return;
    // Kept in step with the label because cloning copies this field, not the label's text.
    _stringValue = value;
    _labelAtlasRenderer->setString(value);
    updateContentSizeWithTextureSize(_labelAtlasRenderer->getContentSize());
    _labelAtlasRendererAdaptDirty = true;
}

const std::string& TextAtlas::getString() const
{
    if (_labelAtlasRenderer == nullptr)
        return textAtlasNoString;
    return _labelAtlasRenderer->getString();
}

int TextAtlas::getStringLength()
{
    if (_labelAtlasRenderer == nullptr)
        return 0;
    return _labelAtlasRenderer->getStringLength();
}

ResourceData TextAtlas::getRenderFile()
{
    ResourceData data;
    // Only the file name is filled in; the other fields keep their defaults.
    data.file = _charMapFileName;
    return data;
}

Node* TextAtlas::getVirtualRenderer()
{
    return _labelAtlasRenderer;
}

Size TextAtlas::getVirtualRendererSize() const
{
    if (_labelAtlasRenderer == nullptr)
        return Size();
    return _labelAtlasRenderer->getContentSize();
}

void TextAtlas::onSizeChanged()
{
    Widget::onSizeChanged();
    _labelAtlasRendererAdaptDirty = true;
}

void TextAtlas::adaptRenderers()
{
    // Returning here leaves the flag raised, so the first fit still happens once a label exists.
    if (_labelAtlasRenderer == nullptr)
        return;
    if (!_labelAtlasRendererAdaptDirty)
        return;
    fitTextAtlasLabel(_labelAtlasRenderer, _contentSize, _ignoreSize);
    _labelAtlasRendererAdaptDirty = false;
}

Widget* TextAtlas::createCloneInstance()
{
    return create();
}

void TextAtlas::copySpecialProperties(Widget* model)
{
    auto* source = dynamic_cast<TextAtlas*>(model);
    if (!source)
        return;
    // One call restores map, text and size, and the clone stores the settings too, so it can be
    // cloned in turn.
    setProperty(source->_stringValue, source->_charMapFileName, source->_itemWidth, source->_itemHeight,
                source->_startCharMap);
}

} // namespace ui
} // namespace ax
