#include "engine/ui/EditBoxImplCommon.h"

#include "engine/base/AffineTransform.h"
#include "engine/base/FileUtils.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "engine/fonts/Label.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Helper.h"

#include <cstring>

namespace ax
{
namespace ui
{

namespace
{

// Out-of-range codes are stored and reported as given; the labels take LEFT for them.
TextHAlignment editBoxLabelAlignment(int alignment)
{
    return alignment >= 0 && alignment <= 2 ? static_cast<TextHAlignment>(alignment) : TextHAlignment::LEFT;
}

} // namespace

EditBoxImplCommon::EditBoxImplCommon(EditBox* editBox) : _editBox(editBox) {}

EditBoxImplCommon::~EditBoxImplCommon() = default;

bool EditBoxImplCommon::initWithSize(const Size& size)
{
    createNativeControl(Rect(0, 0, size.width, size.height));
    const std::string defaultFont = getNativeDefaultFontName();

    _label = Label::create();
    _label->setAnchorPoint(Vec2(0.0f, 1.0f));
    _label->setOverflow(Label::Overflow::CLAMP);
    _label->setVisible(false);
    _label->setGlobalZOrder(_editBox->getGlobalZOrder());
    _editBox->addChild(_label, 9999);

    _labelPlaceHolder = Label::create();
    _labelPlaceHolder->setAnchorPoint(Vec2(0.0f, 1.0f));
    _labelPlaceHolder->setTextColor(Color4B(166, 166, 166, 255));
    _labelPlaceHolder->enableWrap(false);
    _labelPlaceHolder->setGlobalZOrder(_editBox->getGlobalZOrder());
    _editBox->addChild(_labelPlaceHolder, 9999);

    const int fontSize = static_cast<int>((size.height + size.height) / 3);
    setFont(defaultFont, fontSize);
    setPlaceholderFont(defaultFont, fontSize);
    setContentSize(size);
    return true;
}

void EditBoxImplCommon::placeInactiveLabels(const Size& size)
{
    const float zoom = _label->getViewScaleX();
    _label->setDimensions(size.width * zoom, size.height * zoom);
    if (_editBoxInputMode != 0)
    {
        _label->enableWrap(false);
        _label->setPosition(Vec2(5.0f, size.height));
        _label->setVerticalAlignment(TextVAlignment::CENTER);
        _labelPlaceHolder->setPosition(
            Vec2(5.0f, (_labelPlaceHolder->getContentSize().height + size.height) * 0.5f));
        _labelPlaceHolder->setVerticalAlignment(TextVAlignment::CENTER);
    }
    else
    {
        _label->setPosition(Vec2(5.0f, size.height - 5.0f));
        _label->setVerticalAlignment(TextVAlignment::TOP);
        _label->enableWrap(true);
        _labelPlaceHolder->setPosition(Vec2(5.0f, size.height - 5.0f));
        _labelPlaceHolder->setVerticalAlignment(TextVAlignment::TOP);
    }
}

void EditBoxImplCommon::setInactiveText(const char* text)
{
    if (_editBoxInputFlag == 0)
        _label->setString(std::string(std::strlen(text), '*'));
    else
        _label->setString(text);
    const Size& boxSize = _editBox->getContentSize();
    const Size labelSize = _label->getContentSize();
    if (labelSize.width > boxSize.width - 10.0f || labelSize.height > boxSize.height)
        _label->setDimensions(boxSize.width - 10.0f, boxSize.height);
}

void EditBoxImplCommon::setFont(std::string_view fontName, int fontSize)
{
    _fontName = fontName;
    _fontSize = fontSize;
    const float scale = _label->getViewScaleX() * _label->getNodeToWorldAffineTransform().a;
    setNativeFont(fontName, static_cast<int>(static_cast<float>(fontSize) * scale));
    if (!fontName.empty() && FileUtils::getInstance()->isFileExist(fontName))
    {
        _label->setTTFConfig(TTFConfig(fontName, static_cast<float>(fontSize)));
        return;
    }
    if (!fontName.empty())
        _label->setSystemFontName(fontName);
    if (fontSize > 0)
        _label->setSystemFontSize(static_cast<float>(fontSize));
}

void EditBoxImplCommon::setPlaceholderFont(std::string_view fontName, int fontSize)
{
    _placeholderFontName = fontName;
    _placeholderFontSize = fontSize;
    const float scale = _labelPlaceHolder->getNodeToWorldAffineTransform().a;
    setNativePlaceholderFont(fontName, static_cast<int>(static_cast<float>(fontSize) * scale));
    if (!fontName.empty() && FileUtils::getInstance()->isFileExist(fontName))
    {
        _labelPlaceHolder->setTTFConfig(TTFConfig(fontName, static_cast<float>(fontSize)));
        return;
    }
    if (!fontName.empty())
        _labelPlaceHolder->setSystemFontName(fontName);
    if (fontSize > 0)
        _labelPlaceHolder->setSystemFontSize(static_cast<float>(fontSize));
}

void EditBoxImplCommon::setFontColor(const Color4B& color)
{
    _colText = color;
    setNativeFontColor(color);
    _label->setTextColor(color);
}

void EditBoxImplCommon::setPlaceholderFontColor(const Color4B& color)
{
    _colPlaceHolder = color;
    setNativePlaceholderFontColor(color);
    _labelPlaceHolder->setTextColor(color);
}

void EditBoxImplCommon::setInputMode(int inputMode)
{
    _editBoxInputMode = inputMode;
    setNativeInputMode(inputMode);
    const Size& size = _editBox->getContentSize();
    placeInactiveLabels(Size(size.width - 10.0f, size.height));
}

void EditBoxImplCommon::setInputFlag(int inputFlag)
{
    _editBoxInputFlag = inputFlag;
    setNativeInputFlag(inputFlag);
}

void EditBoxImplCommon::setMaxLength(int maxLength)
{
    _maxLength = maxLength;
    setNativeMaxLength(maxLength);
}

void EditBoxImplCommon::setTextHorizontalAlignment(int alignment)
{
    _alignment = alignment;
    setNativeTextHorizontalAlignment(alignment);
    _label->setAlignment(editBoxLabelAlignment(alignment), _label->getVerticalAlignment());
    _labelPlaceHolder->setAlignment(editBoxLabelAlignment(alignment),
                                    _labelPlaceHolder->getVerticalAlignment());
}

void EditBoxImplCommon::setTextVerticalAlignment(int alignment)
{
    // Reported only: the labels keep the vertical alignment their placement gave them.
    _verticalAlignment = alignment;
    _label->setAlignment(editBoxLabelAlignment(_alignment), _label->getVerticalAlignment());
    _labelPlaceHolder->setAlignment(editBoxLabelAlignment(_alignment),
                                    _labelPlaceHolder->getVerticalAlignment());
}

void EditBoxImplCommon::setReturnType(int returnType)
{
    _keyboardReturnType = returnType;
    setNativeReturnType(returnType);
}

void EditBoxImplCommon::refreshInactiveText()
{
    setInactiveText(_text.c_str());
    _label->setAlignment(editBoxLabelAlignment(_alignment), _label->getVerticalAlignment());
    _labelPlaceHolder->setAlignment(editBoxLabelAlignment(_alignment),
                                    _labelPlaceHolder->getVerticalAlignment());
    if (_editingMode)
        return;
    _label->setVisible(!_text.empty());
    _labelPlaceHolder->setVisible(_text.empty());
}

void EditBoxImplCommon::setText(const char* text)
{
    if (!text)
        return;
    setNativeText(text);
    _text = text;
    refreshInactiveText();
}

void EditBoxImplCommon::setPlaceHolder(const char* text)
{
    if (!text)
        return;
    _placeHolder = text;
    setNativePlaceHolder(text);
    _labelPlaceHolder->setString(_placeHolder);
}

void EditBoxImplCommon::openKeyboard()
{
    _editBox->setBrightStyle(Widget::BrightStyle::HIGHLIGHT);
    _label->setVisible(false);
    _labelPlaceHolder->setVisible(false);
    _editingMode = true;
    setNativeVisible(true);
    nativeOpenKeyboard();
}

void EditBoxImplCommon::closeKeyboard()
{
    nativeCloseKeyboard();
    _editingMode = false;
}

void EditBoxImplCommon::setVisible(bool visible)
{
    if (visible)
    {
        refreshInactiveText();
        return;
    }
    setNativeVisible(false);
    _label->setVisible(false);
    _labelPlaceHolder->setVisible(false);
}

void EditBoxImplCommon::setContentSize(const Size& size)
{
    _contentSize = Size(size.width - 10.0f, size.height);
    placeInactiveLabels(_contentSize);
}

void EditBoxImplCommon::setGlobalZOrder(float globalZOrder)
{
    _label->setGlobalZOrder(globalZOrder);
    _labelPlaceHolder->setGlobalZOrder(globalZOrder);
}

void EditBoxImplCommon::draw(Renderer* /*renderer*/, const Mat4& /*transform*/, bool transformDirty)
{
    if (transformDirty)
        updateNativeFrame(Helper::convertBoundingBoxToScreen(_editBox));
}

void EditBoxImplCommon::onEnter()
{
    if (const char* text = getText())
        setInactiveText(text);
}

void EditBoxImplCommon::finishEditing(const char* /*text*/, int /*length*/)
{
    _editBox->setBrightStyle(Widget::BrightStyle::NORMAL);
    _editingMode = false;
    setNativeVisible(false);
    refreshInactiveText();
}

void EditBoxImplCommon::sendScriptEvent(const char* name)
{
    const int handler = _editBox->getScriptEditBoxHandler();
    if (handler == 0)
        return;
    ScriptCommonData data{};
    data.handler = handler;
    std::strncpy(data.eventName, name, sizeof(data.eventName) - 1);
    data.eventSource = _editBox;
    ScriptEvent event{ScriptEventType::CommonEvent, &data};
    ScriptEngineManager::sendEventToScript(event);
}

bool EditBoxImplCommon::editBoxEditingDidBegin()
{
    EditBox* box = _editBox;
    box->retain();
    if (EditBoxDelegate* delegate = box->getDelegate())
        delegate->editBoxEditingDidBegin(box);
    sendScriptEvent("began");
    const bool alive = box->getReferenceCount() > 1;
    box->release();
    return alive;
}

bool EditBoxImplCommon::editBoxEditingChanged(std::string_view text)
{
    _text = text;
    EditBox* box = _editBox;
    box->retain();
    if (EditBoxDelegate* delegate = box->getDelegate())
        delegate->editBoxTextChanged(box, _text);
    sendScriptEvent("changed");
    const bool alive = box->getReferenceCount() > 1;
    box->release();
    return alive;
}

bool EditBoxImplCommon::editBoxEditingDidEnd(std::string_view text, int action)
{
    _text = text;
    // A handler may remove the box; held here, it dies on the release below at the latest.
    EditBox* box = _editBox;
    box->retain();
    if (EditBoxDelegate* delegate = box->getDelegate())
    {
        delegate->editBoxEditingDidEndWithAction(box, action);
        delegate->editBoxReturn(box);
    }
    sendScriptEvent("ended");
    if (action == 3)
        sendScriptEvent("return");
    const bool alive = box->getReferenceCount() > 1;
    if (alive)
        finishEditing(_text.c_str(), static_cast<int>(_text.size()));
    box->release();
    return alive;
}

} // namespace ui
} // namespace ax
