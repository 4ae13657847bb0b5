#pragma once

// The two exports of libLORIMPay.so, the payment window, as every caller binds them by name.
//
// - ShowDuiLibWindow: on the main thread; shows a modal popup with the page `url` under the
//   title `title` (null or empty: "支付") and returns its close code once it is gone: 1 after
//   its close button, 0 after CloseAllWindow or when it ended otherwise (a WM_QUIT, which is
//   posted again). Width and height both 0 give 800 by 600. Without a display it returns 0 at
//   once.
// - CloseAllWindow: from any thread; posts a close to every popup opened since the last call
//   that is still open and returns at once.
// - Texts are read during the call only.

extern "C"
{
    int ShowDuiLibWindow(const char16_t* url, const char16_t* title, int width, int height);
    void CloseAllWindow();
}

using ShowDuiLibWindowFunction = int (*)(const char16_t* url, const char16_t* title, int width, int height);
using CloseAllWindowFunction = void (*)();
