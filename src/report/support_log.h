#pragma once

#include <string>

#include "report/reporter.h"

namespace vormlift {

/// The word that names `level` in a support log record: INFO, WARN or ERROR.
const char* LevelName(LogLevel level);

/// The level of the record of a message shown with `style`: an error's is ERROR, a
/// warning's WARN, anything else's INFO.
LogLevel LevelOfMessage(unsigned style);

/// The German word for `answer` as the log records it ("OK", "Abbrechen", "Ja", "Nein"),
/// "keine" when nobody could answer.
std::string AnswerName(int answer);

/// One support log record, without its line end: `time`, the level's name and `text`, each
/// separated by a blank. The lines of a text of several lines are joined by " | ", blank
/// lines left out, so that every record is one line and no text can forge another record.
std::string LogRecord(const std::string& time, LogLevel level, const std::string& text);

}  // namespace vormlift
