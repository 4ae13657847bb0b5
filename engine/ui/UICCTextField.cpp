#include "engine/ui/UICCTextField.h"

#include "engine/base/StringUtils.h"

#include <cstring>
#include <string>

namespace ax
{
namespace ui
{

namespace
{

long uiccTextFieldCount(std::string_view text)
{
    return UICCTextField::characterCount(text);
}

} // namespace

long UICCTextField::characterCount(std::string_view text)
{
    std::u32string characters;
    StringUtils::UTF8ToUTF32Replacing(text, characters);
    return static_cast<long>(characters.size());
}

std::string UICCTextField::firstCharacters(std::string_view text, size_t count)
{
    std::u32string characters;
    StringUtils::UTF8ToUTF32Replacing(text, characters);
    if (characters.size() <= count)
        return std::string(text);
    characters.resize(count);
    std::string out;
    StringUtils::UTF32ToUTF8(characters, out);
    return out;
}

UICCTextField* UICCTextField::create()
{
    auto* field = new UICCTextField();
    field->autorelease();
    return field;
}

UICCTextField::~UICCTextField() = default;

void UICCTextField::onEnter()
{
    TextFieldTTF::onEnter();
    setDelegate(this);
}

void UICCTextField::setPasswordText(std::string_view text)
{
    long count = uiccTextFieldCount(text);
    if (_maxLengthEnabled && count > limit())
        count = limit();
    Label::setString(makePasswordMask(static_cast<size_t>(count)));
}

void UICCTextField::insertText(const char* text, size_t len)
{
    if (!text)
        return;
    std::string str(text, strnlen(text, len));
    if (str != "\n" && _maxLengthEnabled)
    {
        const long inputCount = uiccTextFieldCount(getString());
        if (inputCount >= limit())
        {
            if (isPasswordEnabled())
                setPasswordText(getString());
            return;
        }
        const long textCount = uiccTextFieldCount(str);
        if (inputCount + textCount > limit())
            str = firstCharacters(str, static_cast<size_t>(limit() - inputCount));
    }
    TextFieldTTF::insertText(str.c_str(), str.size());
}

bool UICCTextField::onTextFieldAttachWithIME(TextFieldTTF* /*sender*/)
{
    setAttachWithIME(true);
    return false;
}

bool UICCTextField::onTextFieldDetachWithIME(TextFieldTTF* /*sender*/)
{
    setDetachWithIME(true);
    return false;
}

bool UICCTextField::onTextFieldInsertText(TextFieldTTF* /*sender*/, const char* text, size_t nLen)
{
    if (nLen == 1 && std::strcmp(text, "\n") == 0)
        return false;
    setInsertText(true);
    return _maxLengthEnabled && uiccTextFieldCount(getString()) >= limit();
}

bool UICCTextField::onTextFieldDeleteBackward(TextFieldTTF* /*sender*/, const char* /*delText*/,
                                              size_t /*nLen*/)
{
    setDeleteBackward(true);
    return false;
}

} // namespace ui
} // namespace ax
