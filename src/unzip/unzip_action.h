#pragma once

#include <memory>
#include <string>

#include "report/object_tally.h"

namespace vormlift {

class FileSystem;
class InputFile;
class ProgressSink;

/// Unpacks the ZIP archive `source` into the directory `target`. False when anything failed;
/// entries unpacked before the failure stay. Nothing at all is written for an archive whose
/// central directory is damaged (its entry count included) or lets entries share data, nor
/// for one whose entries declare more bytes than the target's volume has free. Uses as many
/// threads as the processor has cores, at most four; one for entries that average below 2 KiB.
/// `tally`, when given, gets the files that took their final names and their bytes added.
/// `progress`, when given, is told the archive's entry count and each entry as it is begun;
/// throws RunCancelled when the progress window asks to stop, after taking back what later
/// entries had begun, as after a failure. The archive is opened once and every worker reads
/// that one open file; `archive`, when given, is `source` opened already (its digest checked,
/// say) and is read instead, so that the archive checked is the archive unpacked. `why`, when
/// given, gets the support log's words for a failure: which entry, and what was wrong.
bool UnzipArchive(FileSystem& files, std::string source, std::string target, ObjectTally* tally = nullptr,
                  ProgressSink* progress = nullptr, std::shared_ptr<InputFile> archive = nullptr,
                  std::string* why = nullptr);

/// The same with `workers` threads (the caller's counted, at least 1). Entries are unpacked
/// side by side, yet what the action leaves and returns is that of unpacking them one after
/// another: files are created and directories made in archive order, files take their final
/// names in archive order, and at the first failure in archive order whatever later entries
/// had begun is taken back. `files` is called from one thread at a time; the files it hands
/// out are used each by one thread at a time, but for the archive, which every worker reads.
bool UnzipArchive(FileSystem& files, std::string source, std::string target, unsigned workers,
                  ObjectTally* tally = nullptr, ProgressSink* progress = nullptr,
                  std::shared_ptr<InputFile> archive = nullptr, std::string* why = nullptr);

}  // namespace vormlift
