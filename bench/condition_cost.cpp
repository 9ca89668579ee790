// Time to read one version string of a PE file, as a condition does: CFileVersionInfo::Create
// through the platform's version service, then GetValue. Usage: condition_cost FILE...
// Prints one line per file: its size, then the mean and the fastest time per read with the
// file in the page cache ("warm"), and, on Linux, the mean with the file's pages dropped from
// the cache before every read ("cold").
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "conditions/file_version_info.h"
#include "platform/version_service.h"

namespace {

using Clock = std::chrono::steady_clock;

void DropFromCache(const char* path) {
#ifndef _WIN32
    const int fd = ::open(path, O_RDONLY);
    if (fd >= 0) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
#else
    (void)path;
#endif
}

// Reads the file version `rounds` times; returns the mean and the fastest time in microseconds.
bool Measure(vormlift::CFileVersionInfo& info, const char* path, int rounds, bool cold, double& mean, double& fastest,
             std::string& value) {
    double total = 0;
    fastest = 1e30;
    for (int i = 0; i < rounds; ++i) {
        if (cold) DropFromCache(path);
        const auto start = Clock::now();
        if (!info.Create(path) || !info.GetValue("fileversion", &value)) return false;
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        total += us;
        fastest = std::min(fastest, us);
    }
    mean = total / rounds;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const auto service = vormlift::MakeVersionService();
    vormlift::CFileVersionInfo info(*service);
    std::printf("%-44s %12s %12s %12s %12s  %s\n", "file", "size (MB)", "warm mean", "warm best", "cold mean",
                "FileVersion");
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        struct stat st;
        if (stat(argv[i], &st) != 0) {
            std::printf("%s: missing\n", argv[i]);
            ++failures;
            continue;
        }
        std::string value;
        double warmMean = 0, warmBest = 0, coldMean = 0, coldBest = 0;
        if (!Measure(info, argv[i], 1, false, warmMean, warmBest, value) ||
            !Measure(info, argv[i], 2000, false, warmMean, warmBest, value) ||
            !Measure(info, argv[i], 200, true, coldMean, coldBest, value)) {
            std::printf("%s: cannot read its version (error 0x%X)\n", argv[i], info.LastError());
            ++failures;
            continue;
        }
        std::string name = argv[i];
        name = name.substr(name.find_last_of("/\\") + 1);
        std::printf("%-44s %12.1f %9.1f us %9.1f us %9.1f us  %s\n", name.c_str(),
                    static_cast<double>(st.st_size) / (1 << 20), warmMean, warmBest, coldMean, value.c_str());
    }
    return failures == 0 ? 0 : 1;
}
