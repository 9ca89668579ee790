// The Win32 progress window laid out for its DPI: told of a new DPI (WM_DPICHANGED), it lays
// itself out again, twice as large at 192, every control inside and "Abbrechen" within its
// button; and back at 96 as it was.
#include "platform/win32/progress_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vormlift {
namespace {

constexpr UINT kDpiChanged = 0x02E0;
const wchar_t kCaption[] = L"Vormlift - dpi";

struct Layout {
    RECT client{};
    RECT button{};     // in client coordinates
    SIZE buttonText{};  // "Abbrechen" in the button's font
};

Layout LayoutOf(HWND window) {
    Layout layout;
    GetClientRect(window, &layout.client);
    const HWND button = GetDlgItem(window, IDCANCEL);
    GetWindowRect(button, &layout.button);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&layout.button), 2);
    const HDC dc = GetDC(button);
    const HGDIOBJ before = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(button, WM_GETFONT, 0, 0)));
    GetTextExtentPoint32W(dc, L"Abbrechen", 9, &layout.buttonText);
    SelectObject(dc, before);
    ReleaseDC(button, dc);
    return layout;
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

Layout Relaid(HWND window, UINT dpi) {
    RECT suggested{};
    GetWindowRect(window, &suggested);
    SendMessageW(window, kDpiChanged, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    return LayoutOf(window);
}

// Under Wine a window needs an X display: without one the test skips at once.
bool WindowsCanBeMade() {
    const HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (probe == nullptr) return false;
    DestroyWindow(probe);
    return true;
}

TEST(Win32ProgressWindow, ANewDpiLaysTheWindowOutAgain) {
    if (!WindowsCanBeMade() && std::getenv("VORMLIFT_REQUIRE_WINDOWS") == nullptr)
        GTEST_SKIP() << "this session cannot make windows";
    const std::unique_ptr<ProgressWindow> progress = OpenWin32ProgressWindow("Vormlift - dpi");
    ASSERT_TRUE(progress);
    ProgressState state;
    state.job = "dpi";
    state.objectNumber = 2;
    state.objectCount = 6;
    state.object = "C:\\update\\app.dll";
    progress->Show(state);
    // Made on a thread of its own: looked for until it is there, a bounded while.
    HWND window = nullptr;
    for (int attempt = 0; attempt < 200 && window == nullptr; ++attempt) {
        window = FindWindowW(L"VormliftProgress", kCaption);
        if (window == nullptr) Sleep(50);
    }
    if (window == nullptr) {
        if (std::getenv("VORMLIFT_REQUIRE_WINDOWS") != nullptr) FAIL() << "no window could be made";
        GTEST_SKIP() << "this session cannot make windows";
    }

    const Layout normal = Relaid(window, 96);
    const Layout doubled = Relaid(window, 192);
    for (const Layout* layout : {&normal, &doubled}) {
        EXPECT_TRUE(Inside(layout->button, layout->client));
        EXPECT_LT(layout->buttonText.cx, layout->button.right - layout->button.left);
        EXPECT_LT(layout->buttonText.cy, layout->button.bottom - layout->button.top);
    }
    const auto width = [](const RECT& r) { return r.right - r.left; };
    const auto height = [](const RECT& r) { return r.bottom - r.top; };
    EXPECT_EQ(width(doubled.client), 2 * width(normal.client));
    EXPECT_GT(height(doubled.client), height(normal.client) * 17 / 10);
    EXPECT_GT(doubled.buttonText.cy, normal.buttonText.cy * 3 / 2);  // the font at that DPI too
    const Layout again = Relaid(window, 96);
    EXPECT_EQ(width(again.client), width(normal.client));
    EXPECT_EQ(height(again.client), height(normal.client));
}

}  // namespace
}  // namespace vormlift
