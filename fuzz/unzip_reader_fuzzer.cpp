// Feeds arbitrary bytes to the ZIP reader as an archive: every entry is listed, opened,
// read to its end and closed, once inflating ahead and once in steps. Exceptions the reader
// documents are expected; crashes, sanitizer reports, leaks, other exceptions, broken read
// contracts and any difference between the two walks are findings. When the central directory
// test passes, walking the records must meet exactly the counted ones without a failure, their
// declared sizes must add up to its result, and the entries' data must fit in the file.
// Each deflated entry is also inflated whole (libdeflate), as the unpacker does where it fits:
// whatever that gives must be exactly what the stream delivers, and the stream must then
// close the entry without a failure.

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/fake_file_system.h"
#include "unzip/unzip_file.h"
#include "unzip/whole_entry_inflater.h"
#include "unzip/zip_exception.h"

namespace {

// Inflating can expand data a thousandfold; stop the walk after this much output so that
// one input stays fast.
constexpr std::uint64_t kOutputBudget = 16u << 20;

void Check(bool condition) {
    if (!condition) std::abort();
}

// What a caller can observe of one walk: every call's result, the failure and where it came.
struct Walk {
    std::vector<std::int64_t> events;  // chunk sizes; -1 an entry closed; -2 an entry begun
    std::uint32_t dataCrc = 0;          // of all bytes delivered
    int failure = 0;                    // 0 none, else the cause, or 100 for a bad date
};

Walk WalkArchive(vormlift::FileSystem& files, bool readAhead) {
    vormlift::CUnzipFile reader(files);
    reader.SetReadAhead(readAhead);
    Walk walk;
    std::uint64_t output = 0;
    // The current entry's bytes as inflated whole; `whole` false when it was not.
    vormlift::WholeEntryInflater inflater(kOutputBudget);
    const std::shared_ptr<vormlift::InputFile> archive = files.OpenForReading("fuzz.zip");
    bool whole = false;
    std::vector<unsigned char> wholeBytes, streamed;
    try {
        reader.OpenArchive("fuzz.zip");
        // An archive without entries has no current entry to walk from.
        if (reader.EntryCount() > 0) do {
            vormlift::ZipEntryInfo info;
            reader.GetEntryInfo(info);
            std::vector<char> name(info.m_nNameLength + 1);
            reader.GetEntryInfo(info, name.data(), name.size());
            Check(name[info.m_nNameLength] == '\0');
            char shortName[4];
            reader.GetEntryInfo(info, shortName, sizeof shortName);
            walk.events.push_back(-2);

            whole = false;
            if (readAhead && archive && info.m_nMethod == vormlift::CUnzipFile::kDeflated) {
                const vormlift::ZipEntryData data = reader.LocateEntryData();
                if (const unsigned char* bytes = inflater.Inflate(*archive, data)) {
                    whole = true;
                    wholeBytes.assign(bytes, bytes + data.size);
                }
            }
            streamed.clear();
            reader.OpenEntry();
            unsigned char chunk[vormlift::CUnzipFile::kReadChunkSize];
            std::uint64_t entryOutput = 0;
            std::uint32_t got = 0;
            do {
                got = reader.ReadEntry(chunk);
                Check(got <= sizeof chunk);
                walk.events.push_back(got);
                walk.dataCrc = crc32(walk.dataCrc, chunk, got);
                if (whole) streamed.insert(streamed.end(), chunk, chunk + got);
                entryOutput += got;
                Check(entryOutput <= info.m_nUncompressedSize);
            } while (got == sizeof chunk && output + entryOutput < kOutputBudget);
            output += entryOutput;
            reader.CloseEntry();
            // Unless the output budget ended the walk inside the entry, the stream delivered all of it.
            Check(!whole || got == sizeof chunk || streamed == wholeBytes);
            whole = false;
            walk.events.push_back(-1);
            Check(reader.TrackedBlockCount() == 0);
        } while (output < kOutputBudget && reader.NextEntry());
        reader.CloseArchive();
    } catch (const vormlift::CZipException& e) {
        Check(!whole);  // the stream refused what was inflated whole
        Check(e.Cause() >= vormlift::CZipException::kGeneric && e.Cause() <= vormlift::CZipException::kBadCrc);
        walk.failure = e.Cause();
    } catch (const std::invalid_argument&) {
        walk.failure = 100;  // an entry date that cannot be converted
    }
    return walk;
}

void CheckDirectoryTest(vormlift::FileSystem& files, std::size_t size) {
    vormlift::CUnzipFile reader(files);
    std::uint64_t declared = 0;
    try {
        reader.OpenArchive("fuzz.zip");
        declared = reader.CheckCentralDirectory();
    } catch (const vormlift::CZipException&) {
        return;
    } catch (const std::invalid_argument&) {
        return;
    }
    std::uint32_t records = 0;
    std::uint64_t uncompressed = 0;
    std::uint64_t occupied = 0;  // local headers, names and compressed data
    try {
        if (reader.EntryCount() > 0) do {
            vormlift::ZipEntryInfo info;
            std::vector<char> name(reader.CurrentEntryInfo().m_nNameLength + 1);
            reader.GetEntryInfo(info, name.data(), name.size());
            ++records;
            uncompressed += info.m_nUncompressedSize;
            occupied += 30 + info.m_nNameLength + info.m_nCompressedSize;
        } while (reader.NextEntry());
    } catch (const std::invalid_argument&) {
        return;  // an entry date: not for the directory test to find
    }
    Check(records == reader.EntryCount());
    Check(uncompressed == declared);
    Check(occupied <= size);
}

}  // namespace

// Reads every entry twice, inflating ahead and in steps: the two walks must be the same.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input as fuzz.zip in the tests' in-memory file system.
    vormlift::testing::FakeFileSystem files;
    files.AddFile("fuzz.zip", std::string(reinterpret_cast<const char*>(data), size));
    const Walk ahead = WalkArchive(files, true);
    const Walk steps = WalkArchive(files, false);
    Check(ahead.events == steps.events);
    Check(ahead.dataCrc == steps.dataCrc);
    Check(ahead.failure == steps.failure);
    CheckDirectoryTest(files, size);
    return 0;
}
