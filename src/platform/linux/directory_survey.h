#pragma once

#include <string>

#include "platform/file_system.h"

namespace vormlift::posix {

/// FileSystem::SurveyDirectory on Linux, from the directories' entries alone (a stat only
/// where a file system leaves an entry's type out), read by several threads.
DirectorySurvey SurveyDirectory(const std::string& directory);

}  // namespace vormlift::posix
