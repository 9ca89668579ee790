/*
 * Reads the version resource of a PE program file on POSIX systems and answers queries on it,
 * reporting failures as errno values through LastError.
 */
#include <cerrno>

#include "platform/locale_language.h"
#include "platform/pe_version_reader.h"
#include "platform/regular_file.h"
#include "platform/version_service.h"

namespace vormlift {

namespace {

class PosixVersionService : public VersionService {
public:
    bool Load(const std::string& path) override {
        // Both are reset first, so a failed Load leaves no earlier file's resource behind the
        // queries.
        m_resource.clear();
        m_view = VersionResourceView();
        std::uint32_t error = 0;
        const std::unique_ptr<InputFile> file = OpenRegularFile(path, error);
        if (!file) return Fail(error);
        std::uint32_t readError = 0;
        // Each reader status maps to one errno value, and a failed read keeps the reader's own
        // code.
        switch (ReadPeVersionResource(*file, UserDefaultLangID(), m_resource, &readError)) {
            case PeVersionStatus::kOk:
                break;
            case PeVersionStatus::kNotPe:
                return Fail(ENOEXEC);
            case PeVersionStatus::kNoVersionResource:
                return Fail(ENODATA);
            case PeVersionStatus::kDamaged:
                return Fail(EBADMSG);
            case PeVersionStatus::kReadFailed:
                return Fail(readError);
        }
        // The view points into m_resource, so it is made only once the bytes are final, and both
        // are replaced together.
        m_view = VersionResourceView(m_resource.data(), m_resource.size());
        return true;
    }

    bool QueryBinary(const std::string& subBlock, std::vector<std::uint8_t>& value) const override {
        return m_view.QueryBinary(subBlock, value);
    }

    bool QueryString(const std::string& subBlock, std::string& value) const override {
        return m_view.QueryString(subBlock, value);
    }

    std::uint32_t LastError() const override { return m_lastError; }

    std::uint16_t UserDefaultLangID() const override { return LangIdFromEnvironment(); }

private:
    bool Fail(std::uint32_t code) {
        m_lastError = code;
        return false;
    }

    std::vector<std::uint8_t> m_resource;
    VersionResourceView m_view;
    std::uint32_t m_lastError = 0;
};

}  // namespace

std::unique_ptr<VersionService> MakeVersionService() { return std::make_unique<PosixVersionService>(); }

}  // namespace vormlift
