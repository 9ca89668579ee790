// Feeds arbitrary bytes to the PE version-resource reader as a file, and to the version block
// parser as a resource, and reads the version strings out of whatever they accept.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "conditions/file_version_info.h"
#include "fakes/memory_input_file.h"
#include "platform/pe_version_reader.h"
#include "platform/version_service.h"

namespace {

using namespace vormlift;

// A version service whose only file is the fuzzer's input; the path says how to read it.
class InputVersionService : public VersionService {
public:
    InputVersionService(const std::uint8_t* data, std::size_t size) : m_pData(data), m_nSize(size) {}

    bool Load(const std::string& path) override {
        m_view = VersionResourceView();
        if (path == "resource") {
            m_view = VersionResourceView(m_pData, m_nSize);
        } else {
            MemoryInputFile file(m_pData, m_nSize);
            if (ReadPeVersionResource(file, UserDefaultLangID(), m_resource) != PeVersionStatus::kOk) return false;
            m_view = VersionResourceView(m_resource.data(), m_resource.size());
        }
        return m_view.IsValid();
    }
    bool QueryBinary(const std::string& subBlock, std::vector<std::uint8_t>& value) const override {
        return m_view.QueryBinary(subBlock, value);
    }
    bool QueryString(const std::string& subBlock, std::string& value) const override {
        return m_view.QueryString(subBlock, value);
    }
    std::uint32_t LastError() const override { return 0; }
    std::uint16_t UserDefaultLangID() const override { return m_nSize > 0 ? static_cast<std::uint16_t>(m_pData[0] * 0x0101) : 0x0407; }

private:
    const std::uint8_t* m_pData;
    std::size_t m_nSize;
    std::vector<std::uint8_t> m_resource;
    VersionResourceView m_view;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputVersionService service(data, size);
    CFileVersionInfo info(service);
    for (const char* path : {"file.exe", "resource"}) {
        if (!info.Create(path)) continue;
        std::string value;
        for (const std::string& name : info.GetNames()) info.GetValue(name, &value);
        // Paths the twelve names do not reach: deeper, odd and empty components.
        service.QueryString("\\StringFileInfo\\\\x\\y\\z", value);
        std::vector<std::uint8_t> bytes;
        service.QueryBinary("\\VarFileInfo\\Translation\\", bytes);
    }
    return 0;
}
