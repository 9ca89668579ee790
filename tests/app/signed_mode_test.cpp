// What signed mode asks of a job file beyond its signature.
#include "app/signed_mode.h"

#include <gtest/gtest.h>

#include "report/messages.h"

namespace vormlift {
namespace {

// 64 hex characters, the length of a SHA-256 digest written in hex.
const std::string kDigest(64, 'a');
// 2027-01-31T00:00:00Z.
constexpr std::int64_t kJan31 = 1801353600;

// The action and digest of one object in the test job.
struct Object {
    const char* action;
    std::string sha256;
};

// Builds loaded records with one job named update. Every object gets source src and target dst, so
// a missing digest is always reported for src.
JobFileRecords Records(std::optional<std::string> sequence, std::optional<std::string> expires,
                       std::vector<Object> objects = {{"copy", kDigest}}) {
    JobFileRecords records;
    records.state = JobFileState::kLoaded;
    records.sequence = std::move(sequence);
    records.expires = std::move(expires);
    auto job = std::make_unique<CVormlift>();
    job->m_strName = "update";
    for (const Object& object : objects) {
        job->m_arrSources.push_back("src");
        job->m_arrTargets.push_back("dst");
        job->m_arrActions.push_back(object.action);
        job->m_arrSha256.push_back(object.sha256);
    }
    records.jobs.push_back(std::move(job));
    return records;
}

// Worked: a bare date expires at the next midnight, so kJan31 + 86399 (23:59:59) passes and +
// 86400 fails. With a time, + 43199 is 11:59:59 and + 43200 is 12:00:00, which is expired. A copy,
// move or unzip needs a digest, while a delete does not.
TEST(RefusalOfSignedRecords, NamesTheFirstFaultOrGivesTheSequence) {
    const std::string missing = messages::DigestMissing("update", "src");
    struct Case {
        const char* what;
        JobFileRecords records;
        std::int64_t now;
        std::string refusal;
        std::uint64_t sequence;
    } cases[] = {
        {"nothing but digests", Records(std::nullopt, std::nullopt), kJan31, "", 0},
        {"a sequence wrapped in white space", Records("\n 12 \n", std::nullopt), kJan31, "", 12},
        {"a sequence that is no number", Records("zwölf", std::nullopt), kJan31, messages::SequenceDamaged("zwölf"), 0},
        {"an empty sequence", Records("", std::nullopt), kJan31, messages::SequenceDamaged(""), 0},
        {"the last second of the day", Records("1", "2027-01-31"), kJan31 + 86399, "", 1},
        {"the day after", Records("1", " 2027-01-31 "), kJan31 + 86400, messages::Expired("2027-01-31"), 0},
        {"just before the time", Records("1", "2027-01-31T12:00:00Z"), kJan31 + 43199, "", 1},
        {"at the time", Records("1", "2027-01-31T12:00:00Z"), kJan31 + 43200, messages::Expired("2027-01-31T12:00:00Z"), 0},
        {"an empty expiry", Records("1", ""), kJan31, messages::ExpiresDamaged(""), 0},
        {"a local time", Records("1", "2027-01-31T12:00:00"), kJan31, messages::ExpiresDamaged("2027-01-31T12:00:00"), 0},
        {"a delete needs no digest", Records("1", std::nullopt, {{"delete", ""}}), kJan31, "", 1},
        {"a copy without one", Records("1", std::nullopt, {{"delete", ""}, {"", ""}}), kJan31, missing, 0},
        {"a move with a blank one", Records("1", std::nullopt, {{"move", "  "}}), kJan31, missing, 0},
        {"an unzip with a short one", Records("1", std::nullopt, {{"unzip", kDigest.substr(1)}}), kJan31, missing, 0},
        {"uppercase and wrapped", Records("1", std::nullopt, {{"unzip", "\n" + std::string(64, 'F') + " "}}), kJan31, "", 1},
    };
    for (const auto& c : cases) {
        // Preset to 99, so a success that leaves the sequence unset is caught; after a refusal the
        // sequence is not checked.
        std::uint64_t sequence = 99;
        EXPECT_EQ(RefusalOfSignedRecords(c.records, c.now, sequence), c.refusal) << c.what;
        if (c.refusal.empty()) {
            EXPECT_EQ(sequence, c.sequence) << c.what;
        }
    }
}

}  // namespace
}  // namespace vormlift
