/*
 * Runs an editable label that keeps the typed text apart from the string it shows. Edits from the
 * IME, the control keys and the setters end in setString, which derives the shown string from
 * _inputText as plain text, password mask or placeholder, adds the cursor mark while the IME is
 * attached, and hands it to Label. Cursor positions and _charCount count UTF-8 characters, not
 * bytes. Editing methods set _charCount and the cursor before they call setString, which otherwise
 * moves the cursor to the end. A delegate that returns true refuses the edit, attach or detach it
 * is asked about.
 */
#include "engine/2d/TextFieldTTF.h"

#include "engine/2d/Camera.h"
#include "engine/2d/ScreenPoint.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/GLView.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <vector>

namespace ax
{

namespace
{

// UTF-8 continuation bytes have 10 as their top two bits. In C3 A9, C3 masks to C0 and starts a
// character, while A9 masks to 80 and continues it.
bool textFieldIsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// One string per lead byte; stray continuation bytes at the start stay with the first
// character so that joining gives the text back unchanged.
std::vector<std::string> textFieldSplit(std::string_view text)
{
    std::vector<std::string> chars;
    for (char c : text)
    {
        if (chars.empty() || !textFieldIsContinuation(c))
            chars.emplace_back(1, c);
        else
            chars.back().push_back(c);
    }
    return chars;
}

std::string textFieldJoin(const std::vector<std::string>& chars)
{
    std::string text;
    for (const auto& c : chars)
        text += c;
    return text;
}

// A node without a director of its own falls back to the shared one; without a view nothing
// happens.
void textFieldSetIMEKeyboardState(Node* node, bool open)
{
    Director* director = node->getDirector() ? node->getDirector() : Director::getInstance();
    if (GLView* view = director->getGLView())
        view->setIMEKeyboardState(open);
}

} // namespace

TextFieldTTF::TextFieldTTF() : Label(TextHAlignment::LEFT, TextVAlignment::TOP) {}

TextFieldTTF::~TextFieldTTF() = default;

// Counts the bytes that start a character, up to the first NUL: the three bytes 61 C3 A9 give 2.
size_t TextFieldTTF::countCharacters(std::string_view text)
{
    size_t count = 0;
    for (char c : text)
    {
        if (c == '\0')
            break;
        if (!textFieldIsContinuation(c))
            ++count;
    }
    return count;
}

// Repeats the style text once per character within a byte limit. The division needs a style text
// that is not empty, and rounding down keeps the last copy whole.
std::string TextFieldTTF::makePasswordMask(size_t count) const
{
    // The mask grows with the style text times the count, both from scripts.
    const size_t most = kMaxPasswordMaskBytes / _passwordStyleText.size();
    if (count > most)
    {
        AXLOGW("{}TextFieldTTF: password mask of {} characters cut to {}\n", count, most);
        count = most;
    }
    std::string mask;
    mask.reserve(_passwordStyleText.size() * count);
    for (size_t i = 0; i < count; ++i)
        mask += _passwordStyleText;
    return mask;
}

// Bitmap fonts take their colour from the node, which drops the alpha; the other label types use
// the text colour with alpha.
void TextFieldTTF::applyColor(const Color4B& color)
{
    if (_currentLabelType == LabelType::BMFONT)
        Node::setColor(Color3B(color.r, color.g, color.b));
    else
        Label::setTextColor(color);
}

bool TextFieldTTF::usesBlinkingCursor() const
{
    return _currentLabelType == LabelType::TTF || _currentLabelType == LabelType::BMFONT;
}

// The new text shows at once only while the field is empty and detached; otherwise it waits for a
// later setString.
void TextFieldTTF::setPlaceHolder(std::string_view text)
{
    _placeHolder = text;
    if (_inputText.empty() && !_isAttachWithIME)
    {
        applyColor(_colorSpaceHolder);
        Label::setString(_placeHolder);
    }
}

void TextFieldTTF::setPlaceHolderColor(const Color4B& color)
{
    _colorSpaceHolder = color;
    if (_inputText.empty())
        applyColor(_colorSpaceHolder);
}

void TextFieldTTF::setPlaceHolderColor(const Color3B& color)
{
    setPlaceHolderColor(Color4B(color.r, color.g, color.b, 255));
}

void TextFieldTTF::setTextColor(const Color4B& color)
{
    _colorText = color;
    if (!_inputText.empty())
        applyColor(_colorText);
}

void TextFieldTTF::setPasswordEnabled(bool value)
{
    if (_secureTextEntry == value)
        return;
    _secureTextEntry = value;
    // The copy keeps the argument from being a view of _inputText, which setString overwrites.
    setString(std::string(_inputText));
}

void TextFieldTTF::setPasswordStyleText(std::string_view text)
{
    // An empty style text is ignored because makePasswordMask divides by its size.
    if (text.empty() || text == _passwordStyleText)
        return;
    _passwordStyleText = text;
    setString(std::string(_inputText));
}

void TextFieldTTF::setCursorEnabled(bool enabled)
{
    if (_cursorEnabled == enabled)
        return;
    _cursorEnabled = enabled;
    // Enabling puts the cursor behind the last character.
    _cursorPosition = enabled ? _charCount : 0;
    if (usesBlinkingCursor())
    {
        if (enabled)
            scheduleUpdate();
        else
            unscheduleUpdate();
    }
}

void TextFieldTTF::setCursorChar(char cursor)
{
    if (_cursorChar == cursor)
        return;
    _cursorChar = cursor;
    setString(std::string(_inputText));
}

// Valid positions run from 0 to _charCount inclusive, so three characters give 0 to 3. A larger
// one is ignored, not clamped, so a caller that adds text must raise _charCount first. The timer
// restart keeps a moved cursor visible for a second.
void TextFieldTTF::setCursorPosition(size_t cursorPosition)
{
    if (_cursorEnabled && cursorPosition <= _charCount)
    {
        _cursorPosition = cursorPosition;
        _cursorShowingTime = 1.0f;
    }
}

void TextFieldTTF::makeStringSupportCursor(std::string& displayText) const
{
    if (!_cursorEnabled || !_isAttachWithIME)
        return;
    std::string mark;
    // The blinking cursor takes two characters: with the cursor at 1, "abc" becomes "a", '\b', the
    // cursor character, "bc". update relies on this order to find the letter.
    if (usesBlinkingCursor())
        mark.push_back('\b');
    mark.push_back(_cursorChar);
    if (displayText.empty())
    {
        displayText = mark;
        return;
    }
    std::vector<std::string> chars = textFieldSplit(displayText);
    // A password mask cut to its limit can have fewer characters than _charCount, so the position
    // is clamped to what is shown.
    const size_t at = std::min(_cursorPosition, chars.size());
    chars.insert(chars.begin() + static_cast<std::ptrdiff_t>(at), mark);
    displayText = textFieldJoin(chars);
}

void TextFieldTTF::setString(std::string_view text)
{
    std::string displayText;
    size_t charCount = 0;
    if (text.empty())
    {
        _inputText.clear();
    }
    else
    {
        _inputText = text;
        charCount = countCharacters(_inputText);
        if (_secureTextEntry)
        {
            displayText = makePasswordMask(charCount);
        }
        else
        {
            displayText = _inputText;
        }
    }

    if (_cursorEnabled)
    {
        // Only a changed count moves the cursor to the end. Editing methods store the new count
        // beforehand, so the position they chose survives; a replacement of equal length keeps the
        // cursor too.
        if (charCount != _charCount)
            _cursorPosition = charCount;
        // Takes away all children, including any a caller added, but leaves their actions and
        // schedules alone.
        removeAllChildrenWithCleanup(false);
    }

    // An empty field that is attached with its cursor enabled skips the placeholder and shows the
    // cursor mark alone.
    if (_inputText.empty() && (!_cursorEnabled || !_isAttachWithIME))
    {
        applyColor(_colorSpaceHolder);
        Label::setString(_placeHolder);
    }
    else
    {
        makeStringSupportCursor(displayText);
        applyColor(_colorText);
        Label::setString(displayText);
    }
    // Stored last because the cursor check above compares with the previous count.
    _charCount = charCount;
}

// A delegate that returns true from onVisit takes the place of the label's own drawing.
void TextFieldTTF::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (_delegate && _delegate->onVisit(this, renderer, parentTransform, parentFlags))
        return;
    Label::visit(renderer, parentTransform, parentFlags);
}

void TextFieldTTF::update(float delta)
{
    if (!_cursorEnabled || !_isAttachWithIME)
        return;
    _cursorShowingTime -= delta;
    // The cursor is visible while the timer is at or above zero. From 0.5 it shows for half a
    // second, hides for half a second down to -0.5, then starts again.
    if (_cursorShowingTime < -0.5f)
        _cursorShowingTime = 0.5f;
    // The '\b' of the mark sits at _cursorPosition, so the cursor character is one further on.
    Sprite* letter = getLetter(static_cast<int>(_cursorPosition + 1));
    if (!letter)
        return;
    if (_currentLabelType == LabelType::BMFONT)
        letter->setColor(getColor());
    letter->setOpacity(_cursorShowingTime >= 0.0f ? 255 : 0);
    letter->setDirty(true);
}

// The keyboard opens only once the base class reports success, so a refused attach leaves it as it
// was.
bool TextFieldTTF::attachWithIME()
{
    const bool attached = IMEDelegate::attachWithIME();
    if (attached)
        textFieldSetIMEKeyboardState(this, true);
    return attached;
}

bool TextFieldTTF::detachWithIME()
{
    const bool detached = IMEDelegate::detachWithIME();
    if (detached)
        textFieldSetIMEKeyboardState(this, false);
    return detached;
}

bool TextFieldTTF::canAttachWithIME()
{
    return !(_delegate && _delegate->onTextFieldAttachWithIME(this));
}

bool TextFieldTTF::canDetachWithIME()
{
    return !(_delegate && _delegate->onTextFieldDetachWithIME(this));
}

void TextFieldTTF::didAttachWithIME()
{
    if (_isAttachWithIME)
        return;
    // Set before setString, which adds the cursor mark only while this flag is on.
    _isAttachWithIME = true;
    if (_cursorEnabled)
    {
        _cursorPosition = _charCount;
        _cursorShowingTime = 1.0f;
    }
    setString(std::string(_inputText));
}

void TextFieldTTF::didDetachWithIME()
{
    if (!_isAttachWithIME)
        return;
    _isAttachWithIME = false;
    setString(std::string(_inputText));
}

// Inserts the text up to the first line feed and drops what follows it: "ab\ncd" inserts "ab",
// then offers "\n" to the delegate, and detaches from the IME unless that is refused.
void TextFieldTTF::insertText(const char* text, size_t len)
{
    if (!text)
        return;
    std::string insert(text, len);
    const size_t lineFeed = insert.find('\n');
    const bool hasLineFeed = lineFeed != std::string::npos;
    if (hasLineFeed)
        insert.resize(lineFeed);

    if (!insert.empty())
    {
        // A refused insertion also drops the line feed that came with it.
        if (_delegate && _delegate->onTextFieldInsertText(this, insert.c_str(), insert.size()))
            return;
        const size_t inserted = countCharacters(insert);
        // Raised first so that setCursorPosition accepts the new position and setString sees no
        // change. Inserting "xy" into "abc" at 1 makes the count 5 and the cursor 3, and the text
        // "axybc" keeps it there.
        _charCount += inserted;
        if (_cursorEnabled)
        {
            std::vector<std::string> chars = textFieldSplit(_inputText);
            const size_t at = std::min(_cursorPosition, chars.size());
            std::vector<std::string> added = textFieldSplit(insert);
            chars.insert(chars.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
            if (_cursorPosition + inserted <= _charCount)
                setCursorPosition(_cursorPosition + inserted);
            setString(textFieldJoin(chars));
        }
        else
        {
            setString(_inputText + insert);
        }
    }

    if (!hasLineFeed)
        return;
    if (_delegate && _delegate->onTextFieldInsertText(this, "\n", 1))
        return;
    detachWithIME();
}

void TextFieldTTF::deleteBackward(size_t numChars)
{
    const size_t length = _inputText.size();
    if (length == 0)
        return;

    size_t start = length;
    for (size_t walked = 0; walked < numChars && start > 0; ++walked)
    {
        // Steps back over continuation bytes to the start of a character. In 61 C3 A9, one step
        // from the end passes A9 and stops at C3, so both bytes go together.
        do
            --start;
        while (start > 0 && textFieldIsContinuation(_inputText[start]));
    }
    const std::string deleted = _inputText.substr(start);
    if (_delegate && _delegate->onTextFieldDeleteBackward(this, deleted.c_str(), deleted.size()))
        return;

    if (deleted.size() < length)
    {
        if (!_cursorEnabled)
        {
            setString(_inputText.substr(0, start));
            return;
        }
        if (_cursorPosition == 0)
            return;
        // After this step the cursor is the index of the character that stood before it. In "abc"
        // with the cursor at 2 it becomes 1, "b" goes, and "ac" is left.
        setCursorPosition(_cursorPosition - 1);
        std::vector<std::string> chars = textFieldSplit(_inputText);
        if (_cursorPosition < chars.size())
            chars.erase(chars.begin() + static_cast<std::ptrdiff_t>(_cursorPosition));
        const std::string text = textFieldJoin(chars);
        // Storing the new count here stops setString from sending the cursor to the end.
        _charCount = countCharacters(text);
        setString(text);
        return;
    }

    // The whole text goes, in cursor mode too, even with the cursor at 0.
    _inputText.clear();
    _charCount = 0;
    if (_cursorEnabled)
    {
        _cursorPosition = 0;
        _cursorShowingTime = 1.0f;
    }
    // Brings back the placeholder, or the lone cursor mark while attached with the cursor enabled.
    setString("");
}

// Works only with the cursor enabled. Each move is followed by setString because the cursor mark
// is part of the shown string and has to be placed anew.
void TextFieldTTF::controlKey(EventKeyboard::KeyCode keyCode)
{
    if (!_cursorEnabled)
        return;
    switch (keyCode)
    {
    case 6:   // Escape
    case 35:  // keypad Enter
    case 164: // Enter
        detachWithIME();
        break;
    case 21: // Home
    case 36:
        setCursorPosition(0);
        setString(std::string(_inputText));
        break;
    case 24: // End
        setCursorPosition(_charCount);
        setString(std::string(_inputText));
        break;
    case 26: // Left
        if (_cursorPosition > 0)
        {
            setCursorPosition(_cursorPosition - 1);
            setString(std::string(_inputText));
        }
        break;
    case 27: // Right
        if (_cursorPosition < _charCount)
        {
            setCursorPosition(_cursorPosition + 1);
            setString(std::string(_inputText));
        }
        break;
    case 23: // Delete
    case 46:
        // Removes the character behind the cursor, which stays put: "abc" at 1 becomes "ac" at 1.
        // At the end of the text there is nothing to remove.
        if (_cursorPosition < _charCount)
        {
            std::vector<std::string> chars = textFieldSplit(_inputText);
            if (_cursorPosition < chars.size())
                chars.erase(chars.begin() + static_cast<std::ptrdiff_t>(_cursorPosition));
            _cursorShowingTime = 1.0f;
            const std::string text = textFieldJoin(chars);
            _charCount = countCharacters(text);
            setString(text);
        }
        break;
    default:
        break;
    }
}

void TextFieldTTF::setCursorFromPoint(const Vec2& point, const Camera* camera)
{
    if (!_cursorEnabled)
        return;
    const bool wasAttached = _isAttachWithIME;
    // Clearing the flag rebuilds the shown string without the cursor mark, so that letter indexes
    // match cursor positions. The code below must reach the restoring lines at the end, so it
    // leaves the loop with break, not return.
    _isAttachWithIME = false;
    setString(std::string(_inputText));

    const Mat4 worldToNode = getWorldToNodeTransform();
    const Size& size = getContentSize();
    if (isScreenPointInRect(point, camera, worldToNode, Rect(0, 0, size.width, size.height), nullptr))
    {
        bool hit = false;
        const int letterCount = getStringLength();
        for (int i = 0; i < letterCount; ++i)
        {
            if (static_cast<size_t>(i) >= _lettersInfo.size())
                break;
            const LetterInfo& info = _lettersInfo[static_cast<size_t>(i)];
            if (!info.valid || info.atlasIndex < 0)
                continue;
            Sprite* letter = getLetter(i);
            if (!letter)
                continue;
            const Size& letterSize = letter->getContentSize();
            // The test area is as tall as the line, not the letter, so a point above a low letter
            // still hits it.
            if (isScreenPointInRect(point, camera, letter->getWorldToNodeTransform(),
                                    Rect(0, 0, letterSize.width, _lineHeight), nullptr))
            {
                // The cursor goes in front of the letter hit. With no input the letters are the
                // placeholder's, and setCursorPosition ignores any index above the count of 0.
                setCursorPosition(static_cast<size_t>(i));
                hit = true;
                break;
            }
        }
        // A point inside the field but on no letter means the end of the text; one outside the
        // field leaves the cursor where it was.
        if (!hit)
            setCursorPosition(static_cast<size_t>(letterCount));
    }

    _isAttachWithIME = wasAttached;
    // Puts the mark back at the new position if the field was attached.
    setString(std::string(_inputText));
}

} // namespace ax
