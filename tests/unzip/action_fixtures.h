#pragma once

// What the unzip action's fixture archives (make_archives.py, folder action/) hold.

#include <cstdint>
#include <string>
#include <vector>

#include "unzip/dos_date_time.h"
#include "unzip/zip_fixtures.h"

namespace vormlift::testing {

inline std::uint32_t DosStamp(int year, int month, int day, int hour, int minute, int second) {
    const std::uint32_t date = ((year - 1980) << 9) | (month << 5) | day;
    const std::uint32_t time = (hour << 11) | (minute << 5) | (second / 2);
    return (date << 16) | time;
}

/// The stamp of every entry that gives none.
inline std::uint32_t DefaultStamp() { return DosStamp(2021, 7, 15, 13, 45, 58); }

inline std::string Payload(const std::string& name) { return Text(LoadFixture("payloads/" + name + ".bin")); }

/// One unpacked path: relative, with '/', directories ending with '/'.
struct ExpectedFile {
    std::string path;
    std::string content;      ///< ignored for directories
    std::uint32_t dosStamp;   ///< ignored for directories
};

/// action/tree.zip unpacked.
inline std::vector<ExpectedFile> TreeFiles() {
    return {
        {"docs/", "", 0},
        {"docs/readme.txt", Payload("text-5000"), DosStamp(2020, 2, 29, 23, 59, 58)},
        {"docs/sub/", "", 0},
        {"docs/sub/mixed.bin", Payload("mixed-200000"), DosStamp(2001, 9, 9, 1, 46, 40)},
        {"empty.txt", "", DosStamp(1999, 12, 31, 12, 0, 0)},
        {"top.txt", "x", DefaultStamp()},
    };
}

inline std::vector<std::string> PathsOf(const std::vector<ExpectedFile>& files) {
    std::vector<std::string> paths;
    for (const auto& file : files) paths.push_back(file.path);
    return paths;
}

/// The names in action/refused_NN.zip, in order of NN; each stands between ok.txt and after.txt.
inline std::vector<std::string> RefusedNames() {
    return {"../evil.txt", "a/../../escape.txt", "sub/..", "..", "/absolute.txt", "\\backslash-absolute.txt",
            "C:/drive.txt", "C:drive-relative.txt", "name:stream.txt", "..\\evil-back.txt", "dir\\..\\..\\evil.txt",
            "a/..\\b/../../c.txt", "\\\\server\\share\\unc.txt", "/", "", "../", "docs/../../up/"};
}

inline std::string RefusedFixture(std::size_t index) {
    return std::string("action/refused_") + (index < 10 ? "0" : "") + std::to_string(index) + ".zip";
}

/// A fixture that fails part-way, what is unpacked before the failure, and the file whose
/// entry fails (empty when the archive fails before any entry is looked at).
struct FailingArchive {
    const char* fixture;
    std::vector<std::string> unpackedBefore;
    const char* failingFile;
};

/// Damaged archives over base.zip (a.txt stored, b.txt deflated, both text-5000).
inline std::vector<FailingArchive> FailingArchives() {
    return {
        {"damaged/no_end_record.zip", {}, ""},
        // The whole central directory is tested before anything is written.
        {"damaged/bad_central_signature_second.zip", {}, ""},
        {"damaged/local_crc_mismatch.zip", {}, "a.txt"},           // local header disagrees
        {"damaged/local_name_length_mismatch.zip", {}, "a.txt"},
        {"damaged/unsupported_method.zip", {"a.txt"}, "b.txt"},
        {"damaged/stored_data_past_end.zip", {}, ""},  // a.txt's data would reach into b.txt and beyond
        {"damaged/stored_byte_flipped.zip", {}, "a.txt"},           // CRC-32 after all data
        {"damaged/deflate_corrupt.zip", {"a.txt"}, "b.txt"},
        {"damaged/deflate_truncated.zip", {"a.txt"}, "b.txt"},
        {"damaged/deflated_crc_mismatch.zip", {"a.txt"}, "b.txt"},  // the last entry's CRC-32
        {"damaged/deflated_size_smaller.zip", {"a.txt"}, "b.txt"},
        {"damaged/deflated_size_larger.zip", {"a.txt"}, "b.txt"},   // data end before the size
    };
}

/// Archives whose central directory hides entries or lets them share data, though each entry
/// reads well on its own (some only up to a later record): refused before anything is written.
inline std::vector<std::string> RefusedDirectories() {
    return {
        "damaged/count_below_records.zip",   // 5 records, the end record counts 2 (as one wrapped at 65536)
        "damaged/count_above_records.zip",   // 5 records, counted 6
        "damaged/shared_local_header.zip",   // 20 records, one local header of 100,000 zeros
        "damaged/chained_overlap.zip",       // a.bin's data hold b.bin, whose data hold c.bin
        "damaged/data_into_directory.zip",   // b.txt's compressed size reaches into the directory
        "damaged/stored_compressed_larger.zip",  // a.txt's compressed size reaches into b.txt's header
        "damaged/bad_central_signature_second.zip",
        "damaged/central_record_past_end.zip",
        "damaged/name_past_end.zip",
    };
}

}  // namespace vormlift::testing
