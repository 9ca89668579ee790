#include <windows.h>
#include <shellapi.h>

#include "platform/desktop.h"
#include "platform/wide_text.h"

namespace vormlift {

namespace {

class Win32Desktop : public Desktop {
public:
    int ShowMessage(const std::string& caption, const std::string& text, unsigned style) override {
        return MessageBoxW(nullptr, Widen(text).c_str(), Widen(caption).c_str(), style);
    }

    bool OpenFile(const std::string& path) override {
        const HINSTANCE result = ShellExecuteW(nullptr, L"open", Widen(path).c_str(), nullptr, nullptr, SW_SHOW);
        return reinterpret_cast<INT_PTR>(result) > 32;
    }

    void Sleep(unsigned milliseconds) override { ::Sleep(milliseconds); }
};

}  // namespace

std::unique_ptr<Desktop> MakeDesktop() { return std::make_unique<Win32Desktop>(); }

}  // namespace vormlift
