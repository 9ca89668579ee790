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
#include "platform/file_digest.h"
#include "platform/file_system.h"
#include "platform/file_tree.h"
#include "unzip/unzip_action.h"

int main(int argc, char** argv) {
    std::optional<vormlift::Sha256::Digest> expected;
    if (argc >= 3 && std::strcmp(argv[1], "--sha256") == 0) {
        expected = vormlift::ParseSha256Value(argv[2]);
        if (!expected) return 2;
        argc -= 2;
        argv += 2;
    }
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: unzip_archive [--sha256 HEX] ARCHIVE TARGET_DIRECTORY [WORKERS]\n");
        return 2;
    }
    std::unique_ptr<vormlift::FileSystem> files = vormlift::MakeFileSystem();
    std::shared_ptr<vormlift::InputFile> archive;
    if (expected) {
        // As the unzip object checks it: through the one open archive that is then unpacked.
        archive = files->OpenForReading(argv[1]);
        if (!archive || vormlift::DigestOfFile(*archive) != expected) return 1;
    }
    vormlift::CreateDirectoryChain(*files, argv[2]);
    if (argc == 4) {
        const int workers = std::atoi(argv[3]);
        if (workers < 1) return 2;
        return vormlift::UnzipArchive(*files, argv[1], argv[2], static_cast<unsigned>(workers), nullptr, nullptr,
                                      archive)
                   ? 0
                   : 1;
    }
    return vormlift::UnzipArchive(*files, argv[1], argv[2], nullptr, nullptr, archive) ? 0 : 1;
}
