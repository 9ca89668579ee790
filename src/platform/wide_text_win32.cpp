/*
 * Converts between UTF-8 and UTF-16 in two passes, one to measure and one to fill.
 */
#include <windows.h>

#include "platform/wide_text.h"

namespace vormlift {

std::wstring Widen(const std::string& text) {
    // An empty input returns early, because the conversion reports a length of zero for it, the
    // same as for a failure.
    if (text.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    // The second call writes exactly `length` units into the string sized by the first call.
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string Narrow(const wchar_t* text, std::size_t length) {
    // A length of zero returns an empty string without calling the conversion.
    if (length == 0) return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), narrow.data(), size, nullptr, nullptr);
    return narrow;
}

std::string Narrow(const std::wstring& text) { return Narrow(text.data(), text.size()); }

}  // namespace vormlift
