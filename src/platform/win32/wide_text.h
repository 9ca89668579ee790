#pragma once

// UTF-8 <-> UTF-16 at the boundary of the Windows layer.
#include <string>

namespace vormlift {

/// `text` as UTF-16; invalid UTF-8 bytes become U+FFFD.
std::wstring Widen(const std::string& text);

/// `text` as UTF-8; unpaired surrogates become U+FFFD.
std::string Narrow(const std::wstring& text);
std::string Narrow(const wchar_t* text, std::size_t length);

/// `path` as the file layer hands it to the W functions: an absolute path too long for the
/// plain form (248 characters and more, the limit of a directory) in the "\\?\" form, in which
/// Windows takes up to 32,767 characters; a network path as "\\?\UNC\server\share\...". That
/// form is taken literally, so the path is made full first ("." and ".." applied, "/" turned
/// into "\", as the plain form would). Shorter, relative and device paths stay as they are.
std::wstring WidePath(const std::string& path);
std::wstring ExtendedPath(const std::wstring& path);

}  // namespace vormlift
