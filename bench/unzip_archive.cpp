// Unpacks one archive with the unzip action and the platform's file system, as a job's unzip
// object does after the job runner made the target directory.
// Usage: unzip_archive ARCHIVE TARGET_DIRECTORY [WORKERS]
// (exit code 0 when the whole archive was unpacked; WORKERS as many as the processor has cores)

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/file_system.h"
#include "platform/file_tree.h"
#include "unzip/unzip_action.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s ARCHIVE TARGET_DIRECTORY [WORKERS]\n", argv[0]);
        return 2;
    }
    std::unique_ptr<vormlift::FileSystem> files = vormlift::MakeFileSystem();
    vormlift::CreateDirectoryChain(*files, argv[2]);
    if (argc == 4) {
        const int workers = std::atoi(argv[3]);
        if (workers < 1) return 2;
        return vormlift::UnzipArchive(*files, argv[1], argv[2], static_cast<unsigned>(workers)) ? 0 : 1;
    }
    return vormlift::UnzipArchive(*files, argv[1], argv[2]) ? 0 : 1;
}
