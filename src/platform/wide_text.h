#pragma once

// UTF-8 <-> UTF-16 at the boundary of the Windows layer.
#include <string>

namespace vormlift {

/// `text` as UTF-16; invalid UTF-8 bytes become U+FFFD.
std::wstring Widen(const std::string& text);

/// `text` as UTF-8; unpaired surrogates become U+FFFD.
std::string Narrow(const std::wstring& text);
std::string Narrow(const wchar_t* text, std::size_t length);

}  // namespace vormlift
