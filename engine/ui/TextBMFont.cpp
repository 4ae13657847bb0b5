#include "engine/ui/TextBMFont.h"

#include "engine/fonts/Label.h"

namespace ax
{
namespace ui
{

// Defined with the character-map widget, which fits its label the same way.
void fitTextAtlasLabel(Label* label, const Size& contentSize, bool ignoreSize);

TextBMFont* TextBMFont::create()
{
    auto* text = new TextBMFont();
    if (text->init())
    {
        text->autorelease();
        return text;
    }
    delete text;
    return nullptr;
}

TextBMFont* TextBMFont::create(std::string_view text, std::string_view filename)
{
    auto* widget = new TextBMFont();
    if (!widget->init())
    {
        delete widget;
        return nullptr;
    }
    widget->setFntFile(filename);
    widget->setString(text);
    widget->autorelease();
    return widget;
}

Object* TextBMFont::createInstance()
{
    return create();
}

TextBMFont::TextBMFont() = default;
TextBMFont::~TextBMFont() = default;

std::string TextBMFont::getDescription() const
{
    return "TextBMFont";
}

void TextBMFont::initRenderer()
{
    _labelBMFontRenderer = Label::create();
    addProtectedChild(_labelBMFontRenderer, -1, -1);
}

void TextBMFont::setFntFile(std::string_view fileName)
{
    if (_labelBMFontRenderer == nullptr)
        return;
    if (fileName.empty())
        return;
    _fntFileName = fileName;
    _labelBMFontRenderer->setBMFontFilePath(fileName, 0.0f);
    updateContentSizeWithTextureSize(_labelBMFontRenderer->getContentSize());
    _labelBMFontRendererAdaptDirty = true;
}

void TextBMFont::setString(std::string_view value)
{
    if (_labelBMFontRenderer == nullptr)
        return;
    if (value == _labelBMFontRenderer->getString())
        return;
    _stringValue = value;
    _labelBMFontRenderer->setString(value);
    updateContentSizeWithTextureSize(_labelBMFontRenderer->getContentSize());
    _labelBMFontRendererAdaptDirty = true;
}

int TextBMFont::getStringLength()
{
    if (_labelBMFontRenderer == nullptr)
        return 0;
    return _labelBMFontRenderer->getStringLength();
}

void TextBMFont::resetRender()
{
    removeProtectedChild(_labelBMFontRenderer, true);
    initRenderer();
}

ResourceData TextBMFont::getRenderFile()
{
    ResourceData data;
    data.file = _fntFileName;
    return data;
}

Node* TextBMFont::getVirtualRenderer()
{
    return _labelBMFontRenderer;
}

Size TextBMFont::getVirtualRendererSize() const
{
    if (_labelBMFontRenderer == nullptr)
        return Size();
    return _labelBMFontRenderer->getContentSize();
}

void TextBMFont::onSizeChanged()
{
    Widget::onSizeChanged();
    _labelBMFontRendererAdaptDirty = true;
}

void TextBMFont::adaptRenderers()
{
    if (_labelBMFontRenderer == nullptr)
        return;
    if (!_labelBMFontRendererAdaptDirty)
        return;
    fitTextAtlasLabel(_labelBMFontRenderer, _contentSize, _ignoreSize);
    _labelBMFontRendererAdaptDirty = false;
}

Widget* TextBMFont::createCloneInstance()
{
    return create();
}

void TextBMFont::copySpecialProperties(Widget* model)
{
    auto* source = dynamic_cast<TextBMFont*>(model);
    if (!source)
        return;
    setFntFile(source->_fntFileName);
    setString(source->_stringValue);
}

} // namespace ui
} // namespace ax
