// How far a whole job is.
#include "report/job_share.h"

#include <algorithm>

#include "platform/progress_window.h"

namespace vormlift {

namespace {

constexpr unsigned kWhole = ProgressState::kShareScale;

unsigned Thousandths(double part, double whole) {
    if (whole <= 0) return 0;
    return static_cast<unsigned>(std::min(part / whole, 1.0) * kWhole);
}

}  // namespace

unsigned JobShare(const ObjectSizes& objects, std::size_t object, std::uint64_t done, std::uint64_t total) {
    if (objects.empty()) return 0;
    if (object >= objects.size()) return kWhole;
    const bool allKnown = std::all_of(objects.begin(), objects.end(), [](const auto& size) { return size.has_value(); });
    if (allKnown) {
        // In double: sizes near 2^64 must not wrap; a share needs no more than its thousandths.
        double sum = 0;
        double before = 0;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            sum += static_cast<double>(*objects[i]);
            if (i < object) before += static_cast<double>(*objects[i]);
        }
        if (sum > 0) {
            // The object may have grown since it was measured: it never counts more than it was.
            const double current = static_cast<double>(std::min(done, *objects[object]));
            return Thousandths(before + current, sum);
        }
    }
    const double current = total > 0 ? static_cast<double>(std::min(done, total)) / static_cast<double>(total) : 0;
    return Thousandths(static_cast<double>(object) + current, static_cast<double>(objects.size()));
}

}  // namespace vormlift
