#include "unzip/unzip_action.h"

namespace vormlift {

// Archives cannot be unpacked until the ZIP reader is in: every unzip object fails and is reported.
bool UnzipArchive(FileSystem&, std::string, std::string) { return false; }

}  // namespace vormlift
