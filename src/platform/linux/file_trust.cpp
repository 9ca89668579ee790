/*
 * Classifies a file as guarded when root or this user owns it and no group or other write bit is
 * set.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_trust.h"

namespace vormlift {

FileTrust CheckFileTrust(const std::string& path, std::uint32_t& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // error is set only when stat fails; on success it is left untouched.
        error = static_cast<std::uint32_t>(errno);
        return FileTrust::kUnknown;
    }
    const bool owner = info.st_uid == 0 || info.st_uid == ::geteuid();
    return owner && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 ? FileTrust::kGuarded : FileTrust::kOpenToOthers;
}

}  // namespace vormlift
