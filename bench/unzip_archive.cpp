// Unpacks one archive with the unzip action and the platform's file system, as a job's unzip
// object does after the job runner made the target directory.
// Usage: unzip_archive [--sha256 HEX] ARCHIVE TARGET_DIRECTORY [WORKERS]
// (exit code 0 when the whole archive was unpacked; WORKERS as many as the processor has cores;
// with --sha256 the archive must have that digest, taken as a job's sha256 takes it)

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <cstring>
#include <optional>

#include "exec/source_digest.h"
#include "platform/file_system.h"
#include "platform/file_tree.h"
#include "unzip/unzip_action.h"

int main(int argc, char** argv) {
    std::optional<vormlift::ArchiveDigest> digest;
    if (argc >= 3 && std::strcmp(argv[1], "--sha256") == 0) {
        const std::optional<vormlift::Sha256::Digest> value = vormlift::ParseSha256Value(argv[2]);
        if (!value) return 2;
        digest.emplace();
        digest->expected = *value;
        argc -= 2;
        argv += 2;
    }
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: unzip_archive [--sha256 HEX] ARCHIVE TARGET_DIRECTORY [WORKERS]\n");
        return 2;
    }
    std::unique_ptr<vormlift::FileSystem> files = vormlift::MakeFileSystem();
    vormlift::CreateDirectoryChain(*files, argv[2]);
    vormlift::ArchiveDigest* const checked = digest ? &*digest : nullptr;
    if (argc == 4) {
        const int workers = std::atoi(argv[3]);
        if (workers < 1) return 2;
        return vormlift::UnzipArchive(*files, argv[1], argv[2], static_cast<unsigned>(workers), nullptr, nullptr,
                                      checked)
                   ? 0
                   : 1;
    }
    return vormlift::UnzipArchive(*files, argv[1], argv[2], nullptr, nullptr, checked) ? 0 : 1;
}
