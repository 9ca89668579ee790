#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Every text the program shows. Lines are separated by CR LF; names are inserted as stored.
namespace vormlift::messages {

std::string NoJobs();
std::string UnknownSwitch(const std::string& word, const std::string& caption);
std::string JobObjectsMisdefined(const std::string& job);
std::string JobFileNotFound();
std::string JobFileNotWellFormed();
std::string UnknownCondition(const std::string& job);
std::string UnknownFailJobValue(const std::string& job);
std::string WindowNotFound(const std::string& job, const std::string& windowClass, const std::string& title);
std::string UnzipFailed(const std::string& job, const std::string& source, const std::string& target);
/// The source of an object is not the file its `sha256` names: found is its digest.
std::string SourceDigestDiffers(const std::string& job, const std::string& source, const std::string& expected,
                                const std::string& found);
/// The digest of an object's source could not be taken (no such file, not one file, unreadable,
/// or a value that is no digest).
std::string SourceDigestUnchecked(const std::string& job, const std::string& source, const std::string& expected,
                                  std::uint32_t code);
std::string ExecuteNotFound(const std::string& job, const std::string& path);
/// The file to execute exists but could not be started; `code` says why.
std::string ExecuteFailed(const std::string& job, const std::string& path, std::uint32_t code);
std::string DeleteFailed(const std::string& job, const std::string& path, std::uint32_t code);
std::string TransferFailed(const std::string& job, bool move, const std::string& source, const std::string& target,
                           std::uint32_t code);
/// What an object changed on the volume of `path` could not be forced onto the disk.
std::string SyncFailed(const std::string& job, const std::string& path, std::uint32_t code);
std::string JobRolledBack(const std::string& job);
/// A rolled-back job that left `changed` alone (changed by someone since the job made them),
/// or whose journal was `damaged` from some record on, so that not all could be checked.
std::string JobRolledBackWithRemarks(const std::string& job, const std::vector<std::string>& changed, bool damaged);
std::string RollbackIncomplete(const std::string& job, const std::string& path);
std::string JournalUnavailable(const std::string& job, const std::string& path, std::uint32_t code);
/// A journal that is not the user's alone (or too long to be one): neither read nor removed.
std::string JournalRefused(const std::string& path);
/// The journal folder is not the user's alone, and journals lie in it.
std::string JournalFolderRefused(const std::string& path);
std::string JobFileBusy();

// Signed job files: one refusal names the job file and one reason.
std::string JobFileSigningRefused(const std::string& jobFile, const std::string& reason);
std::string SigningKeyUnreadable(const std::string& keyFile, std::uint32_t code);
std::string SigningKeyDamaged(const std::string& keyFile);
/// Others than its owner may change the key, or it belongs to someone else.
std::string SigningKeyUnguarded(const std::string& keyFile);
std::string SignatureMissing(const std::string& signatureFile);
std::string SignatureEmpty(const std::string& signatureFile);
std::string SignatureUnreadable(const std::string& signatureFile, std::uint32_t code);
std::string SignatureInvalid(const std::string& signatureFile);
std::string SignatureUncheckable();
std::string SequenceDamaged(const std::string& value);
std::string SequenceOlder(const std::string& sequence, const std::string& highest);
std::string SequenceStateUnavailable(const std::string& location, std::uint32_t code);
std::string ExpiresDamaged(const std::string& value);
std::string Expired(const std::string& value);
std::string DigestMissing(const std::string& job, const std::string& source);
/// The sequence of a signed job file that ran could not be kept: a replay stays possible.
std::string SequenceNotRecorded(const std::string& location, std::uint32_t code);
std::string VersionUnreadable(const std::string& condition, const std::string& path, std::uint32_t code);
std::string BlockUnreadable(const std::string& condition, const std::string& block);
std::string UnknownMethod(const std::string& condition);
std::string UnknownOperator(const std::string& condition);

// The help question's answer.
/// The help document is at `path`, but no program to open it could be started.
std::string HelpDocumentNotOpened(const std::string& path);
/// No help document is installed, and no copy could be written.
std::string HelpDocumentUnavailable();

}  // namespace vormlift::messages
