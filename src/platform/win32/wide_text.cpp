/*
 * Converts text between UTF-8 and UTF-16 with the Windows two-call pattern, counting first and
 * then filling a string of that size, and gives long absolute drive and network paths the "\\?\"
 * form after making them full. WidePath chains the two: Widen, then ExtendedPath.
 */
#include <windows.h>

#include "platform/win32/wide_text.h"

namespace vormlift {

std::wstring Widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string Narrow(const wchar_t* text, std::size_t length) {
    if (length == 0) return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), narrow.data(), size, nullptr, nullptr);
    return narrow;
}

std::string Narrow(const std::wstring& text) { return Narrow(text.data(), text.size()); }

namespace {

// A directory's path may not reach MAX_PATH - 12 characters in the plain form.
constexpr std::size_t kPlainPathLimit = MAX_PATH - 12;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

std::wstring ExtendedPath(const std::wstring& path) {
    // With MAX_PATH at 260 the limit is 248: a 247-character path returns unchanged, a
    // 248-character one goes on.
    if (path.size() < kPlainPathLimit) return path;
    const bool network = path.size() > 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
    const bool drive = path.size() > 2 && path[1] == L':' && IsSeparator(path[2]);
    // "\\?\..." and "\\.\..." are in a form of their own already.
    if (network && (path[2] == L'?' || path[2] == L'.')) return path;
    if (!network && !drive) return path;
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    // Zero means failure; a length not below the buffer means the full path grew between the two
    // calls; both keep the path as given.
    if (length == 0 || length >= needed) return path;
    full.resize(length);
    // For \\server\share\x the two leading separators are dropped: \\?\UNC\server\share\x.
    if (network) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::wstring WidePath(const std::string& path) { return ExtendedPath(Widen(path)); }

}  // namespace vormlift
