#include "engine/ui/TextFieldEx.h"

#include "engine/2d/ActionAppearance.h"
#include "engine/2d/ActionComposite.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerKeyboard.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/FileUtils.h"
#include "engine/base/GLView.h"
#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Scheduler.h"
#include "engine/base/Touch.h"
#include "engine/fonts/Label.h"
#include "engine/renderer/Texture2D.h"
#include "platform/beep/Beep.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ax::ui
{

namespace
{

constexpr std::string_view kTextFieldExBullet = "\xE2\x80\xA2";
// The caret texture's side in pixels at most; a font size past it makes no caret.
constexpr float kTextFieldExMaxCursorSide = 4096.0f;
constexpr int32_t kTextFieldExKeyDelete = 23;
constexpr int32_t kTextFieldExKeyDeleteAlt = 46;
constexpr int32_t kTextFieldExKeyLeft = 26;
constexpr int32_t kTextFieldExKeyRight = 27;

bool textFieldExIsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

int textFieldExCount(std::string_view text)
{
    int count = 0;
    for (char c : text)
        if (!textFieldExIsContinuation(c))
            ++count;
    return count;
}

// Bytes of the first `index` characters.
size_t textFieldExOffsetOf(std::string_view text, int index)
{
    size_t at = 0;
    int seen = 0;
    while (at < text.size())
    {
        if (!textFieldExIsContinuation(text[at]))
        {
            if (seen == index)
                return at;
            ++seen;
        }
        ++at;
    }
    return text.size();
}

// Bytes of the character that starts at `at`: its lead byte and the continuation bytes after it.
size_t textFieldExCharLength(std::string_view text, size_t at)
{
    size_t end = at + 1;
    while (end < text.size() && textFieldExIsContinuation(text[end]))
        ++end;
    return end - at;
}

std::string textFieldExBullets(size_t count)
{
    std::string bullets;
    bullets.reserve(count * kTextFieldExBullet.size());
    for (size_t i = 0; i < count; ++i)
        bullets += kTextFieldExBullet;
    return bullets;
}

void textFieldExBeep()
{
    Beep::messageBeep(0);
}

} // namespace

bool TextFieldEx::s_keyboardVisible = false;

TextFieldEx* TextFieldEx::create(std::string_view placeholder, std::string_view fontName, float fontSize,
                                 float cursorWidth, const Color4B& cursorColor)
{
    auto* field = new TextFieldEx();
    if (!field->initWithPlaceHolder(placeholder, fontName, fontSize, cursorWidth, cursorColor))
    {
        delete field;
        return nullptr;
    }
    field->autorelease();
    return field;
}

TextFieldEx::TextFieldEx() : _selfToken(std::make_shared<TextFieldEx*>(this)) {}

TextFieldEx::~TextFieldEx()
{
    *_selfToken = nullptr;
    // The timer's step refers to this field.
    killLongPress();
    if (_eventDispatcher)
    {
        _eventDispatcher->removeEventListener(_touchListener);
        _eventDispatcher->removeEventListener(_kbdListener);
    }
    _touchListener = nullptr;
    _kbdListener = nullptr;
}

bool TextFieldEx::initWithPlaceHolder(std::string_view placeholder, std::string_view fontName, float fontSize,
                                      float cursorWidth, const Color4B& cursorColor)
{
    if (!Widget::init())
        return false;
    _placeHolder.clear();
    const bool fontFile = FileUtils::getInstance()->isFileExist(fontName);
    _renderLabel = fontFile ? Label::createWithTTF("", fontName, fontSize, Size(0.0f, 0.0f),
                                                   TextHAlignment::CENTER, TextVAlignment::CENTER)
                            : Label::createWithSystemFont("", fontName, fontSize, Size(0.0f, 0.0f),
                                                          TextHAlignment::CENTER, TextVAlignment::CENTER);
    if (!_renderLabel)
    {
        AXLOGW("{}TextFieldEx: no label for the font \"{}\" at size {}\n", fontName, fontSize);
        return false;
    }
    _renderLabel->setAnchorPoint(Vec2(0.0f, 0.5f));
    addChild(_renderLabel);
    // Placed once the content size set after creation is known. The step finds the field
    // through its token: holding the field would hold the scheduler the field holds, and a
    // director torn down before the step ran would keep both.
    if (Scheduler* scheduler = getScheduler())
        scheduler->runOnAxonThread(
            [token = _selfToken]()
            {
                if (TextFieldEx* self = *token)
                    self->_renderLabel->setPosition(Vec2(0.0f, self->getContentSize().height * 0.5f));
            });

    createCursor(std::floor(cursorWidth), std::floor(fontSize), cursorColor);
    _fontName = fontName;
    _fontSize = fontSize;
    _systemFontUsed = !fontFile;
    if (!placeholder.empty())
        setPlaceHolder(placeholder);
    return true;
}

void TextFieldEx::createCursor(float width, float height, const Color4B& color)
{
    if (!(width >= 1.0f && height >= 1.0f && width <= kTextFieldExMaxCursorSide &&
          height <= kTextFieldExMaxCursorSide))
    {
        AXLOGW("{}TextFieldEx: no caret of {} x {} pixels (1..{} each)\n", width, height,
               kTextFieldExMaxCursorSide);
        return;
    }
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0xFF);
    auto* texture = new Texture2D();
    if (texture->initWithData(pixels.data(), pixels.size(), backend::PixelFormat::RGBA8,
                              backend::PixelFormat::RGBA8, w, h))
        _cursor = Sprite::createWithTexture(texture);
    texture->release();
    if (!_cursor)
    {
        AXLOGW("{}TextFieldEx: the caret texture of {} x {} pixels was refused\n", w, h);
        return;
    }
    _cursor->setColor(Color3B(color.r, color.g, color.b));
    _cursor->setOpacity(color.a);
    _cursor->setPosition(Vec2(0.0f, getContentSize().height * 0.5f));
    addChild(_cursor);
    _cursor->setVisible(false);
    _cursorVisible = false;
    _cursor->stopAllActions();
    refreshCaretAtEnd();
}

void TextFieldEx::enableIME(Node* control)
{
    if (_touchListener)
        return;
    _controlNode = control;
    _touchListener = EventListenerTouchOneByOne::create();
    _touchListener->onTouchBegan = [this](Touch* touch, Event*)
    {
        killLongPress();
        if (touchHasFocus(touch) && _cursorVisible && _onLongPress)
        {
            const Vec2 location = touch->getLocation();
            _longPressTimer = stimer::delay(
                _longPressDelay,
                [this, location]
                {
                    _longPressTimer = 0;
                    RefPtr<TextFieldEx> keep(this);
                    auto callback = _onLongPress;
                    if (callback)
                        callback(location);
                },
                true);
        }
        return true;
    };
    _touchListener->onTouchEnded = [this](Touch* touch, Event*)
    {
        killLongPress();
        RefPtr<TextFieldEx> keep(this);
        if (touchHasFocus(touch))
        {
            if (!(s_keyboardVisible && _cursorVisible))
                openInput();
            if (_cursorFollowsTouch && _renderLabel)
                placeCaretAt(_renderLabel->convertToNodeSpace(touch->getLocation()).x);
        }
        else
        {
            closeInput();
        }
    };
    _kbdListener = EventListenerKeyboard::create();
    _kbdListener->onKeyPressed = [this](int32_t keyCode, Event*)
    {
        if (!_cursorVisible)
            return;
        RefPtr<TextFieldEx> keep(this);
        switch (keyCode)
        {
        case kTextFieldExKeyDelete:
        case kTextFieldExKeyDeleteAlt:
            deleteAtCaret();
            break;
        case kTextFieldExKeyLeft:
            moveCaret(-1);
            break;
        case kTextFieldExKeyRight:
            moveCaret(1);
            break;
        default:
            break;
        }
    };
    if (_eventDispatcher)
    {
        _eventDispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
        _eventDispatcher->addEventListenerWithSceneGraphPriority(_kbdListener, this);
    }
}

bool TextFieldEx::touchHasFocus(const Touch* touch)
{
    if (!touch || !_editable || !_enabled)
        return false;
    for (Node* node = this; node; node = node->getParent())
        if (!node->isVisible())
            return false;
    Node* control = _controlNode ? _controlNode : this;
    const Vec2 point = control->convertToNodeSpace(touch->getLocation());
    const Size& size = control->getContentSize();
    return point.x >= 0.0f && point.x <= size.width && point.y >= 0.0f && point.y <= size.height;
}

std::string TextFieldEx::shownText() const
{
    return _secureTextEntry ? textFieldExBullets(_inputText.size()) : _inputText;
}

float TextFieldEx::measureWidth(std::string_view text) const
{
    if (text.empty())
        return 0.0f;
    Label* label = _systemFontUsed ? Label::createWithSystemFont(text, _fontName, _fontSize)
                                   : Label::createWithTTF(text, _fontName, _fontSize);
    return label ? label->getContentSize().width : 0.0f;
}

void TextFieldEx::showInput()
{
    if (!_renderLabel)
        return;
    if (_inputText.empty())
    {
        _renderLabel->setTextColor(_colorSpaceHolder);
        _renderLabel->setString(_placeHolder);
    }
    else
    {
        _renderLabel->setTextColor(_colorText);
        _renderLabel->setString(shownText());
    }
}

void TextFieldEx::setString(std::string_view text)
{
    const bool atEnd = _insertPosUtf8 == _charCount;
    _inputText = text;
    showInput();
    _charCount = textFieldExCount(_inputText);
    // The caret keeps its character, or the new end: never an offset past or inside the text.
    _insertPosUtf8 = atEnd ? _charCount : std::min(std::max(_insertPosUtf8, 0), _charCount);
    _insertPos = static_cast<int>(textFieldExOffsetOf(_inputText, _insertPosUtf8));
    _cursorPos = _secureTextEntry ? _insertPos * static_cast<int>(kTextFieldExBullet.size()) : _insertPos;
}

void TextFieldEx::setPlaceHolder(std::string_view text)
{
    _placeHolder = text;
    if (_inputText.empty() && _renderLabel)
    {
        _renderLabel->setTextColor(_colorSpaceHolder);
        _renderLabel->setString(_placeHolder);
    }
}

void TextFieldEx::setPlaceHolderColor(const Color4B& color)
{
    _colorSpaceHolder = color;
    if (_inputText.empty() && _renderLabel)
        _renderLabel->setTextColor(color);
}

void TextFieldEx::setTextColor(const Color4B& color)
{
    _colorText = color;
    if (!_inputText.empty() && _renderLabel)
        _renderLabel->setTextColor(color);
}

void TextFieldEx::setPasswordEnabled(bool enabled)
{
    if (_secureTextEntry == enabled)
        return;
    _secureTextEntry = enabled;
    const std::string text = _inputText;
    setString(text);
    refreshCaretAtEnd();
}

void TextFieldEx::setCursorColor(const Color3B& color)
{
    if (_cursor)
        _cursor->setColor(color);
}

void TextFieldEx::setEnabled(bool enabled)
{
    if (_enabled == enabled)
        return;
    if (!enabled)
        closeInput();
    _enabled = enabled;
}

void TextFieldEx::setKeyboardState(bool open)
{
    Director* director = _director ? _director : Director::getInstance();
    if (GLView* view = director->getGLView())
        view->setIMEKeyboardState(open);
}

bool TextFieldEx::attachWithIME()
{
    const bool attached = IMEDelegate::attachWithIME();
    if (attached)
        setKeyboardState(true);
    return attached;
}

bool TextFieldEx::detachWithIME()
{
    const bool detached = IMEDelegate::detachWithIME();
    if (detached)
        setKeyboardState(false);
    return detached;
}

void TextFieldEx::keyboardDidShow(IMEKeyboardInfo& /*info*/)
{
    s_keyboardVisible = true;
}

void TextFieldEx::keyboardDidHide(IMEKeyboardInfo& /*info*/)
{
    s_keyboardVisible = false;
}

void TextFieldEx::refreshCaretAtEnd()
{
    if (!_cursor || _insertPosUtf8 != _charCount)
        return;
    _cursor->setPositionX(_inputText.empty() || !_renderLabel ? 0.0f : _renderLabel->getContentSize().width);
}

void TextFieldEx::placeCaretAtIndex(int index)
{
    _insertPosUtf8 = index;
    _insertPos = static_cast<int>(textFieldExOffsetOf(_inputText, index));
    // One bullet a byte: the shown caret stands after the bullets of the bytes before it.
    _cursorPos = _secureTextEntry ? _insertPos * static_cast<int>(kTextFieldExBullet.size()) : _insertPos;
    if (_cursor)
    {
        const std::string shown = shownText();
        _cursor->setPositionX(
            measureWidth(std::string_view(shown).substr(0, static_cast<size_t>(_cursorPos))));
    }
}

void TextFieldEx::moveCaret(int delta)
{
    const int index = _insertPosUtf8 + delta;
    if (index < 0 || index > _charCount)
        return;
    placeCaretAtIndex(index);
}

void TextFieldEx::placeCaretAt(float x)
{
    const std::string shown = shownText();
    // The longest prefix, ending before a character, that measures at most x. Widths grow
    // with the prefix, so a binary search over the character starts finds it in a few labels
    // instead of a label per character of a long text. The whole text comes first: a text too
    // wide for a texture measures 0 and is taken whole.
    std::string_view remaining = shown;
    float width = measureWidth(remaining);
    if (!remaining.empty() && !(width <= x))
    {
        std::vector<size_t> starts{0};
        for (size_t at = 1; at < shown.size(); ++at)
            if (!textFieldExIsContinuation(shown[at]))
                starts.push_back(at);
        // starts[low] fits (the empty prefix measures 0 untried); starts[high] does not.
        size_t low = 0;
        size_t high = starts.size();
        float lowWidth = 0.0f;
        while (high - low > 1)
        {
            const size_t middle = low + (high - low) / 2;
            const float measured = measureWidth(std::string_view(shown).substr(0, starts[middle]));
            if (measured <= x)
            {
                low = middle;
                lowWidth = measured;
            }
            else
                high = middle;
        }
        remaining = std::string_view(shown).substr(0, starts[low]);
        width = remaining.empty() ? 0.0f : lowWidth;
    }
    if (!_secureTextEntry)
    {
        _insertPosUtf8 = textFieldExCount(remaining);
        _insertPos = static_cast<int>(remaining.size());
        _cursorPos = _insertPos;
    }
    else
    {
        // The bullets before the touch are input bytes; a byte inside a character snaps back
        // to the character's start, so the next insertion lands between characters.
        size_t bytes = static_cast<size_t>(textFieldExCount(remaining));
        while (bytes > 0 && bytes < _inputText.size() && textFieldExIsContinuation(_inputText[bytes]))
            --bytes;
        _insertPos = static_cast<int>(bytes);
        _insertPosUtf8 = textFieldExCount(std::string_view(_inputText).substr(0, bytes));
        _cursorPos = _insertPos * static_cast<int>(kTextFieldExBullet.size());
        if (static_cast<size_t>(_cursorPos) != remaining.size())
            width = measureWidth(std::string_view(shown).substr(0, static_cast<size_t>(_cursorPos)));
    }
    if (_cursor)
        _cursor->setPositionX(width);
}

void TextFieldEx::textModified()
{
    auto callback = _onTextModified;
    if (callback)
        callback();
}

void TextFieldEx::insertText(const char* text, size_t len)
{
    if (!_editable || !_enabled || !text)
        return;
    if (_maxLength != 0 && _charCount >= _maxLength)
    {
        textFieldExBeep();
        return;
    }
    std::string_view offered(text, len);
    offered = offered.substr(0, std::min(offered.find('\0'), offered.size()));
    const int64_t room = _maxLength == 0 ? INT64_MAX : static_cast<int64_t>(_maxLength) - _charCount;
    size_t taken = 0;
    int64_t characters = 0;
    while (taken < offered.size() && characters < room)
    {
        taken += textFieldExCharLength(offered, taken);
        ++characters;
    }
    std::string_view insert = offered.substr(0, taken);
    bool lineFeed = false;
    if (const size_t feed = insert.find('\n'); feed != std::string_view::npos)
    {
        insert = insert.substr(0, feed);
        lineFeed = true;
    }
    RefPtr<TextFieldEx> keep(this);
    if (!insert.empty())
    {
        const int inserted = textFieldExCount(insert);
        _charCount += inserted;
        std::string copy = _inputText;
        copy.insert(static_cast<size_t>(_insertPos), insert);
        setString(copy);
        for (int i = 0; i < inserted; ++i)
            moveCaret(1);
        textModified();
    }
    if (lineFeed)
        closeInput();
}

void TextFieldEx::deleteBackward(size_t numChars)
{
    if (!_editable || !_enabled || _charCount == 0 || _inputText.empty() || _insertPos == 0)
    {
        textFieldExBeep();
        return;
    }
    size_t at = static_cast<size_t>(_insertPos);
    size_t walked = 0;
    while (walked < numChars && at > 0)
    {
        --at;
        while (at > 0 && textFieldExIsContinuation(_inputText[at]))
            --at;
        ++walked;
    }
    const size_t deleted = static_cast<size_t>(_insertPos) - at;
    RefPtr<TextFieldEx> keep(this);
    // One step back per deleted character, so the caret stays on the text that is left.
    for (size_t i = 0; i < walked; ++i)
        moveCaret(-1);
    if (deleted < _inputText.size())
    {
        std::string copy = _inputText;
        copy.erase(at, deleted);
        setString(copy);
    }
    else
    {
        setString("");
    }
    textModified();
}

void TextFieldEx::deleteAtCaret()
{
    if (!_editable || !_enabled || _charCount == 0 || _inputText.empty() || _insertPosUtf8 >= _charCount)
    {
        textFieldExBeep();
        return;
    }
    const size_t at = static_cast<size_t>(_insertPos);
    const size_t length = textFieldExCharLength(_inputText, at);
    if (length < _inputText.size())
    {
        std::string copy = _inputText;
        copy.erase(at, length);
        setString(copy);
    }
    else
    {
        setString("");
        refreshCaretAtEnd();
    }
    textModified();
}

void TextFieldEx::openInput()
{
    attachWithIME();
    refreshCaretAtEnd();
    if (_cursor)
    {
        _cursorVisible = true;
        _cursor->setVisible(true);
        // Every tap opens again: one blink at a time.
        _cursor->stopAllActions();
        if (auto* blink = Blink::create(1.0f, 1))
            _cursor->runAction(RepeatForever::create(blink));
    }
    auto callback = _onInputOpened;
    if (callback)
        callback();
}

void TextFieldEx::closeInput()
{
    if (_cursor)
    {
        _cursor->setVisible(false);
        _cursorVisible = false;
        _cursor->stopAllActions();
    }
    detachWithIME();
    auto callback = _onInputClosed;
    if (callback)
        callback();
}

void TextFieldEx::killLongPress()
{
    if (_longPressTimer == 0)
        return;
    stimer::kill(_longPressTimer, true);
    _longPressTimer = 0;
}

void TextFieldEx::onExit()
{
    killLongPress();
    Widget::onExit();
}

} // namespace ax::ui
