#include "unzip/entry_name.h"

namespace vormlift {

bool IsSafeEntryName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
    if (name.find(':') != std::string::npos) return false;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = name.find_first_of("/\\", start);
        const std::string::size_type length = (end == std::string::npos ? name.size() : end) - start;
        if (length == 2 && name.compare(start, 2, "..") == 0) return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

}  // namespace vormlift
