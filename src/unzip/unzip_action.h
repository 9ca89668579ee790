#pragma once

#include <string>

namespace vormlift {

class FileSystem;

/// Unpacks the ZIP archive `source` into the directory `target`. False when anything failed;
/// entries unpacked before the failure stay.
bool UnzipArchive(FileSystem& files, std::string source, std::string target);

}  // namespace vormlift
