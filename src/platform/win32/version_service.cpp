#include <windows.h>

#include "platform/pe_version_reader.h"
#include "platform/regular_file.h"
#include "platform/version_service.h"
#include "platform/win32/wide_text.h"

namespace vormlift {

namespace {

class Win32VersionService : public VersionService {
public:
    bool Load(const std::string& path) override {
        m_buffer.clear();
        m_view = VersionResourceView();
        // The version service reads a damaged resource tree without checking it and can die
        // in it: the file is checked by our own reader first, and held open (nobody can write
        // it) until the service has read it.
        std::uint32_t error = 0;
        const std::unique_ptr<InputFile> file = OpenRegularFile(path, error);
        if (!file) return Fail(error);
        std::vector<std::uint8_t> resource;
        switch (ReadPeVersionResource(*file, GetUserDefaultUILanguage(), resource, &error)) {
            case PeVersionStatus::kDamaged:
                return Fail(ERROR_INVALID_DATA);
            case PeVersionStatus::kReadFailed:
                return Fail(error);
            case PeVersionStatus::kOk:
            case PeVersionStatus::kNotPe:  // such as a 16-bit program: the service decides
            case PeVersionStatus::kNoVersionResource:
                break;
        }

        const std::wstring widePath = WidePath(path);
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeW(widePath.c_str(), &handle);
        if (size == 0) return Fail(GetLastError());
        try {
            m_buffer.assign(size, 0);
        } catch (const std::bad_alloc&) {
            return Fail(ERROR_NOT_ENOUGH_MEMORY);
        }
        if (!GetFileVersionInfoW(widePath.c_str(), handle, size, m_buffer.data())) {
            const DWORD failure = GetLastError();
            m_buffer.clear();
            return Fail(failure);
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
        value.assign(bytes, bytes + (data ? std::min<std::size_t>(length, BytesAfter(bytes)) : 0));
        return true;
    }

    bool QueryString(const std::string& subBlock, std::string& value) const override {
        if (m_buffer.empty()) return false;
        void* data = nullptr;
        UINT length = 0;
        if (VerQueryValueW(m_buffer.data(), Widen(subBlock).c_str(), &data, &length) && data) {
            // The length counts characters, with or without the final NUL; the text ends at its
            // NUL, and a damaged length never leads past the buffer.
            const auto* text = static_cast<const wchar_t*>(data);
            const std::size_t limit = std::min<std::size_t>(length, BytesAfter(data) / sizeof(wchar_t));
            std::size_t units = 0;
            while (units < limit && text[units] != L'\0') ++units;
            value = Narrow(text, units);
            return true;
        }
        // The version service matches keys exactly on some systems: look again ignoring case.
        return m_view.QueryString(subBlock, value);
    }

    std::uint32_t LastError() const override { return m_lastError; }

    std::uint16_t UserDefaultLangID() const override { return GetUserDefaultLangID(); }

private:
    bool Fail(DWORD code) {
        m_lastError = code;
        return false;
    }

    // How many bytes of the buffer lie at and after `at`; 0 for a pointer outside it.
    std::size_t BytesAfter(const void* at) const {
        const auto* byte = static_cast<const std::uint8_t*>(at);
        const std::uint8_t* begin = m_buffer.data();
        const std::uint8_t* end = begin + m_buffer.size();
        return byte >= begin && byte <= end ? static_cast<std::size_t>(end - byte) : 0;
    }

    // VerQueryValueW takes a non-const buffer.
    mutable std::vector<std::uint8_t> m_buffer;
    VersionResourceView m_view;
    std::uint32_t m_lastError = 0;
};

}  // namespace

std::unique_ptr<VersionService> MakeVersionService() { return std::make_unique<Win32VersionService>(); }

}  // namespace vormlift
