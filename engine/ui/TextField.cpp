#include "engine/ui/TextField.h"

#include "engine/2d/Camera.h"
#include "engine/2d/ScreenPoint.h"
#include "engine/base/FileUtils.h"

#include <algorithm>
#include <cctype>

namespace ax
{
namespace ui
{

TextField* TextField::create()
{
    auto* widget = new TextField();
    if (widget->init())
    {
        widget->autorelease();
        return widget;
    }
    delete widget;
    return nullptr;
}

TextField* TextField::create(std::string_view placeholder, std::string_view fontName, int fontSize)
{
    auto* widget = create();
    if (!widget)
        return nullptr;
    widget->setFontName(fontName);
    widget->setFontSize(fontSize);
    widget->_textFieldRenderer->setPlaceHolder(placeholder);
    widget->updateContentSizeFromRenderer();
    return widget;
}

Object* TextField::createInstance()
{
    return create();
}

// The renderer holds every setting of the field, so a field made without init (a script's
// new) has one from the start; init then keeps it.
TextField::TextField()
{
    TextField::initRenderer();
}

TextField::~TextField() = default;

bool TextField::init()
{
    if (!Widget::init())
        return false;
    setTouchEnabled(true);
    return true;
}

void TextField::initRenderer()
{
    if (_textFieldRenderer)
        return;
    _textFieldRenderer = UICCTextField::create();
    addProtectedChild(_textFieldRenderer, -1, -1);
}

void TextField::onEnter()
{
    Widget::onEnter();
    scheduleUpdate();
}

void TextField::updateContentSizeFromRenderer()
{
    _textFieldRendererAdaptDirty = true;
    updateContentSizeWithTextureSize(_textFieldRenderer->getContentSize());
}

bool TextField::hitTest(const Vec2& pt, const Camera* camera, Vec3* /*p*/) const
{
    if (!_useTouchArea)
        return Widget::hitTest(pt, camera, nullptr);
    const Rect area((_contentSize.width - _touchWidth) * _anchorPoint.x,
                    (_contentSize.height - _touchHeight) * _anchorPoint.y, _touchWidth, _touchHeight);
    return isScreenPointInRect(pt, camera, getWorldToNodeTransform(), area, nullptr);
}

bool TextField::onTouchBegan(Touch* touch, Event* unusedEvent)
{
    const bool pass = Widget::onTouchBegan(touch, unusedEvent);
    if (_hitted)
    {
        if (isFocusEnabled())
            requestFocus();
        _textFieldRenderer->attachWithIME();
    }
    else
    {
        didNotSelectSelf();
    }
    return pass;
}

void TextField::didNotSelectSelf()
{
    _textFieldRenderer->detachWithIME();
}

Node* TextField::getVirtualRenderer()
{
    return _textFieldRenderer;
}

Size TextField::getVirtualRendererSize() const
{
    return _textFieldRenderer->getContentSize();
}

void TextField::setTouchSize(const Size& size)
{
    _touchWidth = size.width;
    _touchHeight = size.height;
}

void TextField::setPlaceHolder(std::string_view value)
{
    _textFieldRenderer->setPlaceHolder(value);
    updateContentSizeFromRenderer();
}

const std::string& TextField::getPlaceHolder() const
{
    return _textFieldRenderer->getPlaceHolder();
}

const Color4B& TextField::getPlaceHolderColor() const
{
    return _textFieldRenderer->getPlaceHolderColor();
}

void TextField::setPlaceHolderColor(const Color3B& color)
{
    _textFieldRenderer->setPlaceHolderColor(color);
}

void TextField::setPlaceHolderColor(const Color4B& color)
{
    _textFieldRenderer->setPlaceHolderColor(color);
}

const Color4B& TextField::getTextColor() const
{
    return _textFieldRenderer->Label::getTextColor();
}

void TextField::setTextColor(const Color4B& textColor)
{
    _textFieldRenderer->setTextColor(textColor);
}

void TextField::setFontName(std::string_view name)
{
    if (!FileUtils::getInstance()->isFileExist(name))
    {
        _textFieldRenderer->setSystemFontName(name);
        if (_fontType == FontType::TTF)
            _textFieldRenderer->requestSystemFontRefresh();
        _fontType = FontType::SYSTEM;
    }
    else
    {
        // Only the comparison ignores case: the file itself is opened by its own name.
        std::string lower(name);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".fnt") == 0)
        {
            _textFieldRenderer->setBMFontFilePath(name, Vec2(0.0f, 0.0f), 0.0f);
            _fontType = FontType::BMFONT;
        }
        else
        {
            TTFConfig config = _textFieldRenderer->getTTFConfig();
            config.fontFilePath = name;
            config.fontSize = static_cast<float>(_fontSize);
            _textFieldRenderer->setTTFConfig(config);
            _fontType = FontType::TTF;
        }
    }
    _fontName = name;
    updateContentSizeFromRenderer();
}

void TextField::setFontSize(int size)
{
    switch (_fontType)
    {
    case FontType::SYSTEM:
        _textFieldRenderer->setSystemFontSize(static_cast<float>(size));
        break;
    case FontType::BMFONT:
        _textFieldRenderer->setBMFontSize(static_cast<float>(size));
        break;
    case FontType::TTF:
    {
        TTFConfig config = _textFieldRenderer->getTTFConfig();
        config.fontSize = static_cast<float>(size);
        _textFieldRenderer->setTTFConfig(config);
        break;
    }
    }
    _fontSize = size;
    updateContentSizeFromRenderer();
}

void TextField::setString(std::string_view text)
{
    std::string value(text);
    if (isMaxLengthEnabled())
    {
        const int max = std::max(getMaxLength(), 0);
        // Ill-formed text counts as drawn, one U+FFFD a bad sequence: it never passes the limit.
        if (UICCTextField::characterCount(value) > max)
            value = UICCTextField::firstCharacters(value, static_cast<size_t>(max));
    }
    if (isPasswordEnabled())
    {
        _textFieldRenderer->setPasswordText(value);
        _textFieldRenderer->setString("");
        _textFieldRenderer->insertText(value.c_str(), value.size());
    }
    else
    {
        _textFieldRenderer->setString(value);
    }
    updateContentSizeFromRenderer();
}

const std::string& TextField::getString() const
{
    return _textFieldRenderer->getString();
}

int TextField::getStringLength() const
{
    return _textFieldRenderer->getStringLength();
}

void TextField::setMaxLengthEnabled(bool enable)
{
    _textFieldRenderer->setMaxLengthEnabled(enable);
}

bool TextField::isMaxLengthEnabled() const
{
    return _textFieldRenderer->isMaxLengthEnabled();
}

void TextField::setMaxLength(int length)
{
    _textFieldRenderer->setMaxLength(length);
    setString(std::string(getString()));
}

int TextField::getMaxLength() const
{
    return _textFieldRenderer->getMaxLength();
}

void TextField::setPasswordEnabled(bool enable)
{
    _textFieldRenderer->setPasswordEnabled(enable);
}

bool TextField::isPasswordEnabled() const
{
    return _textFieldRenderer->isPasswordEnabled();
}

void TextField::setPasswordStyleText(std::string_view styleText)
{
    _textFieldRenderer->setPasswordStyleText(styleText);
    setString(std::string(getString()));
}

const std::string& TextField::getPasswordStyleText() const
{
    return _textFieldRenderer->getPasswordStyleText();
}

bool TextField::getAttachWithIME() const
{
    return _textFieldRenderer->getAttachWithIME();
}

void TextField::setAttachWithIME(bool attach)
{
    _textFieldRenderer->setAttachWithIME(attach);
}

bool TextField::getDetachWithIME() const
{
    return _textFieldRenderer->getDetachWithIME();
}

void TextField::setDetachWithIME(bool detach)
{
    _textFieldRenderer->setDetachWithIME(detach);
}

bool TextField::getInsertText() const
{
    return _textFieldRenderer->getInsertText();
}

void TextField::setInsertText(bool insertText)
{
    _textFieldRenderer->setInsertText(insertText);
}

bool TextField::getDeleteBackward() const
{
    return _textFieldRenderer->getDeleteBackward();
}

void TextField::setDeleteBackward(bool deleteBackward)
{
    _textFieldRenderer->setDeleteBackward(deleteBackward);
}

void TextField::notify(EventType type)
{
    if (_eventCallback)
        _eventCallback(this, type);
    if (_ccEventCallback)
        _ccEventCallback(this, static_cast<int>(type));
}

void TextField::update(float /*dt*/)
{
    // A callback may remove the widget: it stays alive until the frame's events are out.
    retain();
    if (getDetachWithIME())
    {
        notify(EventType::DETACH_WITH_IME);
        setDetachWithIME(false);
    }
    if (getAttachWithIME())
    {
        notify(EventType::ATTACH_WITH_IME);
        setAttachWithIME(false);
    }
    if (getDeleteBackward())
    {
        updateContentSizeFromRenderer();
        notify(EventType::DELETE_BACKWARD);
        setDeleteBackward(false);
    }
    if (getInsertText())
    {
        updateContentSizeFromRenderer();
        notify(EventType::INSERT_TEXT);
        setInsertText(false);
    }
    release();
}

Size TextField::getAutoRenderSize()
{
    Size virtualSize = _textFieldRenderer->getContentSize();
    if (!_ignoreSize)
    {
        _textFieldRenderer->setDimensions(0, 0);
        virtualSize = _textFieldRenderer->getContentSize();
        _textFieldRenderer->setDimensions(_contentSize.width, _contentSize.height);
    }
    return virtualSize;
}

void TextField::setTextHorizontalAlignment(TextHAlignment alignment)
{
    _textFieldRenderer->setAlignment(alignment, _textFieldRenderer->getVerticalAlignment());
}

TextHAlignment TextField::getTextHorizontalAlignment() const
{
    return _textFieldRenderer->getHorizontalAlignment();
}

void TextField::setTextVerticalAlignment(TextVAlignment alignment)
{
    _textFieldRenderer->setAlignment(_textFieldRenderer->getHorizontalAlignment(), alignment);
}

TextVAlignment TextField::getTextVerticalAlignment() const
{
    return _textFieldRenderer->getVerticalAlignment();
}

void TextField::attachWithIME()
{
    _textFieldRenderer->attachWithIME();
}

void TextField::detachWithIME()
{
    _textFieldRenderer->detachWithIME();
}

void TextField::setCursorEnabled(bool enabled)
{
    _textFieldRenderer->setCursorEnabled(enabled);
}

void TextField::setCursorChar(char cursor)
{
    _textFieldRenderer->setCursorChar(cursor);
}

void TextField::setCursorFromPoint(const Vec2& point, const Camera* camera)
{
    _textFieldRenderer->setCursorFromPoint(point, camera);
}

void TextField::onSizeChanged()
{
    Widget::onSizeChanged();
    _textFieldRendererAdaptDirty = true;
}

void TextField::adaptRenderers()
{
    if (!_textFieldRendererAdaptDirty)
        return;
    textfieldRendererScaleChangedWithSize();
    _textFieldRendererAdaptDirty = false;
}

void TextField::textfieldRendererScaleChangedWithSize()
{
    if (!_ignoreSize)
    {
        const float zoom = getViewScaleX();
        _textFieldRenderer->setDimensions(_contentSize.width * zoom, _contentSize.height * zoom);
    }
    _textFieldRenderer->setPosition(
        Vec2(_anchorPoint.x * _contentSize.width, _anchorPoint.y * _contentSize.height));
    _textFieldRenderer->setAnchorPoint(_anchorPoint);
}

Widget* TextField::createCloneInstance()
{
    return TextField::create();
}

void TextField::copySpecialProperties(Widget* widget)
{
    auto* model = dynamic_cast<TextField*>(widget);
    if (!model)
        return;
    setString(std::string(model->getString()));
    _textFieldRenderer->setPlaceHolder(model->getPlaceHolder());
    updateContentSizeFromRenderer();
    setFontSize(model->_fontSize);
    setFontName(model->_fontName);
    _textFieldRenderer->setMaxLengthEnabled(model->isMaxLengthEnabled());
    _textFieldRenderer->setMaxLength(model->getMaxLength());
    setString(std::string(getString()));
    _textFieldRenderer->setPasswordEnabled(model->isPasswordEnabled());
    setPasswordStyleText(model->getPasswordStyleText());
    setString(std::string(getString()));
    setAttachWithIME(model->getAttachWithIME());
    setDetachWithIME(model->getDetachWithIME());
    setInsertText(model->getInsertText());
    setDeleteBackward(model->getDeleteBackward());
    _eventCallback = model->_eventCallback;
    _ccEventCallback = model->_ccEventCallback;
}

} // namespace ui
} // namespace ax
