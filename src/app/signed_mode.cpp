/*
 * Checks the parts of a signed job file that its signature does not settle. The order is the
 * sequence, then the expiry, then the digest of each object whose action changes its target. The
 * message of the first failure is returned, and an empty string means the file passed.
 */
#include "app/signed_mode.h"

#include "base/utc_time.h"
#include "exec/object_action.h"
#include "exec/source_digest.h"
#include "journal/sequence_ledger.h"
#include "report/messages.h"

namespace vormlift {

namespace {

// `text` without the XML white space around it, as the job file may wrap a value.
std::string Trimmed(const std::string& text) {
    const char* const spaces = " \t\r\n";
    const auto first = text.find_first_not_of(spaces);
    // A value made only of white space trims to empty.
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(spaces) - first + 1);
}

}  // namespace

std::string RefusalOfSignedRecords(const JobFileRecords& records, std::int64_t now, std::uint64_t& sequence) {
    // Reset first, so a job file without a sequence reports 0.
    sequence = 0;
    if (records.sequence && !ParseSequence(*records.sequence, sequence))
        return messages::SequenceDamaged(*records.sequence);
    if (records.expires) {
        const std::string value = Trimmed(*records.expires);
        const auto end = ParseValidityEnd(value);
        if (!end) return messages::ExpiresDamaged(*records.expires);
        // The file counts as expired from the end moment on. This message gets the trimmed value,
        // while the damaged-value message above gets the raw one.
        if (now >= *end) return messages::Expired(value);
    }
    for (const auto& job : records.jobs) {
        for (std::size_t k = 0; k < job->m_arrSources.size(); ++k) {
            // An object without an action entry is judged as the empty action.
            const ObjectAction action = ObjectActionOf(k < job->m_arrActions.size() ? job->m_arrActions[k] : "");
            if (!InfoOf(action).changesTarget) continue;
            // A missing entry, a null entry and a malformed value are all refused alike.
            if (k >= job->m_arrSha256.size() || !job->m_arrSha256[k] || !IsSha256Value(*job->m_arrSha256[k]))
                return messages::DigestMissing(job->m_strName, job->m_arrSources[k]);
        }
    }
    return std::string();
}

}  // namespace vormlift
