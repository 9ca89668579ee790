#pragma once

#include <cstdint>
#include <string>

#include "jobfile/job_file_loader.h"

namespace vormlift {

/// What signed mode asks of a job file whose signature holds, beyond the signature: a
/// `sequence` that is a number (none counts as 0), an `expires` that is a date or time later
/// than `now` (seconds since 1970-01-01T00:00:00Z; none never ends), and a valid `sha256` on
/// every object that copies, moves or unpacks. The German reason of the first failure; empty,
/// with `sequence` set, when the job file may run as far as these go.
std::string RefusalOfSignedRecords(const JobFileRecords& records, std::int64_t now, std::uint64_t& sequence);

}  // namespace vormlift
