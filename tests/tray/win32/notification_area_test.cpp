// The Windows notification area with a recorder in place of the shell: the hidden window, the
// records the shell is given and the fields cut to their widths.
#include "platform/win32/notification_area.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/wide_text.h"

namespace vormlift {
namespace {

struct ShellCall {
    unsigned long message;
    NOTIFYICONDATAW record;
};

std::vector<ShellCall> g_calls;
bool g_shellAccepts = true;

bool RecordShellCall(unsigned long message, void* record) {
    g_calls.push_back({message, *static_cast<NOTIFYICONDATAW*>(record)});
    return g_shellAccepts;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

class Win32NotificationArea : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        g_shellAccepts = true;
        area = MakeWin32NotificationArea(RecordShellCall);
        // Under Wine a window needs an X display; the tray tests also run in one of their own.
        // The first window of a freshly made Wine prefix can fail while Wine sets up its
        // desktop; a few tries over a few seconds ride that out.
        bool created = area->CreateOwner();
        for (int attempt = 0; !created && attempt < 10 && std::getenv("VORMLIFT_REQUIRE_WINDOWS"); ++attempt) {
            Sleep(500);
            created = area->CreateOwner();
        }
        if (!created) {
            if (std::getenv("VORMLIFT_REQUIRE_WINDOWS") != nullptr) FAIL() << "no window could be made";
            GTEST_SKIP() << "this session cannot make windows";
        }
    }

    HWND Owner() {
        EXPECT_TRUE(area->AddIcon("tip", 140, 0x8720));
        return g_calls.back().record.hWnd;
    }

    std::unique_ptr<NotificationArea> area;
};

TEST_F(Win32NotificationArea, TheOwnerIsAHiddenPopupWindowOfItsOwnClassThatGoesWithTheArea) {
    EXPECT_TRUE(area->HasOwner());
    const HWND window = Owner();
    ASSERT_TRUE(IsWindow(window));
    EXPECT_EQ(ClassOf(window), kNotificationOwnerClass);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_TRUE(GetWindowLongW(window, GWL_STYLE) & WS_POPUP);
    EXPECT_EQ(GetWindowLongW(window, GWL_EXSTYLE) & ~WS_EX_WINDOWEDGE, 0);
    EXPECT_EQ(GetParent(window), nullptr);
    const int length = GetWindowTextLengthW(window);
    EXPECT_EQ(length, 0);

    EXPECT_TRUE(area->CreateOwner());  // made once only
    ASSERT_TRUE(area->AddIcon("tip", 140, 0x8720));
    EXPECT_EQ(g_calls.back().record.hWnd, window);

    // A second area in the same process registers nothing new and gets its own window.
    auto second = MakeWin32NotificationArea(RecordShellCall);
    ASSERT_TRUE(second->CreateOwner());
    ASSERT_TRUE(second->AddIcon("tip", 140, 0x8720));
    EXPECT_NE(g_calls.back().record.hWnd, window);

    area.reset();
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(Win32NotificationArea, AddingGivesTheShellTheIconWithMessageAndTip) {
    g_shellAccepts = false;
    EXPECT_FALSE(area->AddIcon("Update 2.0", 140, 0x8720));  // the shell's answer is passed on
    ASSERT_EQ(g_calls.size(), 1u);
    const ShellCall& call = g_calls[0];
    EXPECT_EQ(call.message, static_cast<unsigned long>(NIM_ADD));
    EXPECT_EQ(call.record.cbSize, sizeof(NOTIFYICONDATAW));  // the full record: every test system is Vista or later
    EXPECT_TRUE(IsWindow(call.record.hWnd));
    EXPECT_EQ(call.record.uID, 140u);
    EXPECT_EQ(call.record.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
    EXPECT_EQ(call.record.uCallbackMessage, 0x8720u);
    EXPECT_EQ(std::wstring(call.record.szTip), L"Update 2.0");
    EXPECT_EQ(call.record.szInfo[0], L'\0');
    EXPECT_EQ(call.record.szInfoTitle[0], L'\0');

    // The program's icon 130 (linked into the tests as well), at 16 x 16.
    ASSERT_NE(call.record.hIcon, nullptr);
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(call.record.hIcon, &info));
    BITMAP bitmap = {};
    GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, 16);
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
}

TEST_F(Win32NotificationArea, BalloonsModifyTheIconWithInfoFieldsOnly) {
    const HWND window = Owner();
    g_calls.clear();
    EXPECT_TRUE(area->ShowBalloon(0, "Neue Version", "Wird installiert", 1, 140));
    ASSERT_EQ(g_calls.size(), 1u);
    const NOTIFYICONDATAW& record = g_calls[0].record;
    EXPECT_EQ(g_calls[0].message, static_cast<unsigned long>(NIM_MODIFY));
    EXPECT_EQ(record.cbSize, sizeof(NOTIFYICONDATAW));
    EXPECT_EQ(record.hWnd, window);
    EXPECT_EQ(record.uID, 140u);
    EXPECT_EQ(record.uFlags, static_cast<UINT>(NIF_INFO));
    EXPECT_EQ(record.uTimeout, 0u);
    EXPECT_EQ(record.dwInfoFlags, static_cast<DWORD>(NIIF_INFO));
    EXPECT_EQ(std::wstring(record.szInfoTitle), L"Neue Version");
    EXPECT_EQ(std::wstring(record.szInfo), L"Wird installiert");
    EXPECT_EQ(record.hIcon, nullptr);
    EXPECT_EQ(record.szTip[0], L'\0');
}

TEST_F(Win32NotificationArea, RemovalAsksTheShellEvenWithoutAWindow) {
    const HWND window = Owner();
    EXPECT_TRUE(area->RemoveIcon(140));
    EXPECT_EQ(g_calls.back().message, static_cast<unsigned long>(NIM_DELETE));
    EXPECT_EQ(g_calls.back().record.hWnd, window);
    EXPECT_EQ(g_calls.back().record.uID, 140u);
    EXPECT_EQ(g_calls.back().record.cbSize, sizeof(NOTIFYICONDATAW));

    auto idle = MakeWin32NotificationArea(RecordShellCall);
    g_shellAccepts = false;
    EXPECT_FALSE(idle->RemoveIcon(140));
    EXPECT_EQ(g_calls.back().message, static_cast<unsigned long>(NIM_DELETE));
    EXPECT_EQ(g_calls.back().record.hWnd, nullptr);
}

TEST_F(Win32NotificationArea, LongTextsAreCutToTheirFieldsAtACharacterBoundary) {
    const auto repeat = [](const std::string& piece, std::size_t times) {
        std::string text;
        for (std::size_t i = 0; i < times; ++i) text += piece;
        return text;
    };
    const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600: two UTF-16 units
    // Each field with the units it holds before its terminating zero, and how to fill it.
    struct Field {
        const char* name;
        std::size_t units;
        std::wstring (*fill)(NotificationArea&, const std::string&);
    } fields[] = {
        {"tooltip", 127,
         [](NotificationArea& a, const std::string& t) {
             EXPECT_TRUE(a.AddIcon(t, 140, 0x8720));
             return std::wstring(g_calls.back().record.szTip);
         }},
        {"title", 63,
         [](NotificationArea& a, const std::string& t) {
             EXPECT_TRUE(a.ShowBalloon(10, t, "x", 1, 140));
             return std::wstring(g_calls.back().record.szInfoTitle);
         }},
        {"text", 255,
         [](NotificationArea& a, const std::string& t) {
             EXPECT_TRUE(a.ShowBalloon(10, "x", t, 1, 140));
             return std::wstring(g_calls.back().record.szInfo);
         }},
    };
    for (const auto& field : fields) {
        const std::size_t n = field.units;
        struct Case {
            std::string text;
            std::size_t kept;  // leading UTF-16 units of the text that stay
            const char* what;
        } cases[] = {
            {repeat("a", n + 73), n, "too long"},
            {repeat("a", n), n, "exactly full"},
            {repeat("\xC3\xA4", n + 73), n, "two UTF-8 bytes, one unit each"},
            {repeat("a", n - 1) + smile + "b", n - 1, "a pair across the end goes whole"},
            {repeat("a", n - 2) + smile + "b", n, "a pair that just fits stays"},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(field.fill(*area, c.text), Widen(c.text).substr(0, c.kept)) << field.name << ": " << c.what;
        }
    }
}

}  // namespace
}  // namespace vormlift
