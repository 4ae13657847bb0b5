// The payment window: ShowDuiLibWindow records its four arguments and returns at once (as a popup
// the player closed at once); CloseAllWindow records its call.
#include "paywindow/LORIMPayApi.h"
#include "tests/sdk/fakes/FakeRecord.h"

#include <string>

namespace
{
// BMP code points to UTF-8, which is all the SDK hands over here.
std::string fakePayUtf8(const char16_t* text)
{
    if (!text)
        return "";
    std::string out;
    for (const char16_t* p = text; *p; ++p)
    {
        const unsigned cp = *p;
        if (cp < 0x80)
            out.push_back(static_cast<char>(cp));
        else if (cp < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}
} // namespace

FAKE_EXPORT int ShowDuiLibWindow(const char16_t* url, const char16_t* title, int width, int height)
{
    fake::record("ShowDuiLibWindow", fake::text(fakePayUtf8(url).c_str()) + "," +
                                         fake::text(fakePayUtf8(title).c_str()) + "," + fake::number(width) +
                                         "," + fake::number(height));
    return 0;
}

FAKE_EXPORT void CloseAllWindow()
{
    fake::record("CloseAllWindow", "");
}
