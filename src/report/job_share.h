#pragma once

#include <cstddef>
#include <cstdint>

#include "report/progress.h"

namespace vormlift {

/// How far a job is, in thousandths (0 to ProgressState::kShareScale), with the objects before `object` done and
/// `done` of the `total` units of object `object` (bytes, or entries of an archive; `total` 0
/// when unknown). By bytes when every object's size is known and they add up to more than 0:
/// the current object then counts at most its known size. Else by objects, each an equal part,
/// the current one by its own units. `object` equal to the count: the job is done.
unsigned JobShare(const ObjectSizes& objects, std::size_t object, std::uint64_t done, std::uint64_t total);

}  // namespace vormlift
