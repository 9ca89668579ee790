/*
 * Reads a file's version resource through the Windows version API and answers binary and string
 * queries about it. Load copies the whole resource into m_buffer and builds m_view over those
 * bytes. A query made before a successful Load, or after a failed one, finds the buffer empty and
 * returns false. QueryString asks VerQueryValueW first and falls back to m_view's own lookup. Only
 * Load records a Win32 error code for LastError.
 */
#include <windows.h>

#include "conditions/pe_version_reader.h"
#include "platform/version_service.h"
#include "platform/wide_text.h"

namespace vormlift {

namespace {

class Win32VersionService : public VersionService {
public:
    bool Load(const std::string& path) override {
        // Both are reset first, so a failed load leaves no earlier file's data for the queries to
        // find.
        m_buffer.clear();
        m_view = VersionResourceView();
        const std::wstring widePath = Widen(path);
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeW(widePath.c_str(), &handle);
        // Zero means the file could not be read or has no version resource; GetLastError holds the
        // cause.
        if (size == 0) return Fail(GetLastError());
        try {
            m_buffer.assign(size, 0);
        } catch (const std::bad_alloc&) {
            return Fail(ERROR_NOT_ENOUGH_MEMORY);
        }
        if (!GetFileVersionInfoW(widePath.c_str(), handle, size, m_buffer.data())) {
            // The code is taken before the buffer is cleared, so it is the failing call's own.
            const DWORD error = GetLastError();
            m_buffer.clear();
            return Fail(error);
        }
        m_view = VersionResourceView(m_buffer.data(), m_buffer.size());
        return true;
    }

    bool QueryBinary(const std::string& subBlock, std::vector<std::uint8_t>& value) const override {
        void* data = nullptr;
        UINT length = 0;
        if (m_buffer.empty() || !VerQueryValueW(m_buffer.data(), Widen(subBlock).c_str(), &data, &length))
            return false;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // A null data pointer yields an empty value even when a length is reported.
        value.assign(bytes, bytes + (data ? length : 0));
        return true;
    }

    bool QueryString(const std::string& subBlock, std::string& value) const override {
        if (m_buffer.empty()) return false;
        void* data = nullptr;
        UINT length = 0;
        if (VerQueryValueW(m_buffer.data(), Widen(subBlock).c_str(), &data, &length) && data) {
            // The length counts characters, with or without the final NUL; the text ends at its NUL.
            const auto* text = static_cast<const wchar_t*>(data);
            std::size_t units = 0;
            while (units < length && text[units] != L'\0') ++units;
            value = Narrow(text, units);
            return true;
        }
        // The version service matches keys exactly on some systems: look again ignoring case.
        return m_view.QueryString(subBlock, value);
    }

    std::uint32_t LastError() const override { return m_nLastError; }

    std::uint16_t UserDefaultLangID() const override { return GetUserDefaultLangID(); }

private:
    bool Fail(DWORD code) {
        m_nLastError = code;
        return false;
    }

    // VerQueryValueW takes a non-const buffer.
    mutable std::vector<std::uint8_t> m_buffer;
    VersionResourceView m_view;
    std::uint32_t m_nLastError = 0;
};

}  // namespace

std::unique_ptr<VersionService> MakeVersionService() { return std::make_unique<Win32VersionService>(); }

}  // namespace vormlift
