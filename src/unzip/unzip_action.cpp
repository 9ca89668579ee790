#include "unzip/unzip_action.h"

#include <exception>
#include <memory>
#include <vector>

#include "platform/file_system.h"
#include "platform/path_style.h"
#include "unzip/entry_name.h"
#include "unzip/unzip_file.h"
#include "unzip/zip_exception.h"

namespace vormlift {

namespace {

// Output is gathered into blocks of this size before it goes to the file.
constexpr std::size_t kWriteBlockSize = 256 << 10;
constexpr std::uint32_t kMadeOnUnix = 3;  // high byte of "version made by"

bool EndsWithSeparator(const std::string& path) {
    if (path.empty()) return false;
    return path.back() == kPathSeparator || (kPathSeparator == '\\' && path.back() == '/');
}

// Writes one file entry: its data, then times and attributes, then the CRC-32 test, and only
// then the file takes its final name. Throws on any failure; the output file is then given up.
void UnpackFileEntry(FileSystem& files, const std::string& source, CUnzipFile& zip, const ZipEntryInfo& info,
                     const std::string& path, std::vector<unsigned char>& block) {
    std::unique_ptr<OutputFile> output = files.CreateOutputFile(path);
    if (!output) throw FileError(path, files.LastError());
    zip.OpenEntry();
    std::size_t filled = 0;
    const auto flush = [&] {
        if (filled != 0 && !output->Write(block.data(), filled)) throw FileError(path, output->Error());
        filled = 0;
    };
    std::uint32_t got = 0;
    std::uint64_t total = 0;
    do {
        if (block.size() - filled < CUnzipFile::kReadChunkSize) flush();
        got = zip.ReadEntry(block.data() + filled);
        filled += got;
        total += got;
    } while (got == CUnzipFile::kReadChunkSize);
    flush();
    // Deflate data that end before the recorded size escape the CRC-32 test: the file would
    // be cut short.
    if (total != info.m_nUncompressedSize) throw CZipException(false, source, CZipException::kBadArchive);

    // Unix permission bits only when the archive was made on Unix and recorded some; a link's
    // bits say nothing about the file it is written as.
    const std::uint32_t unixMode = info.m_nExternalAttributes >> 16;
    const bool isLink = (unixMode & 0170000) == 0120000;
    const bool hasUnixMode = (info.m_nVersionMadeBy >> 8) == kMadeOnUnix && unixMode != 0 && !isLink;
    if (!output->SetTimesAndAttributes(info.m_nModificationTime, info.m_nExternalAttributes, hasUnixMode, unixMode))
        throw FileError(path, output->Error());
    zip.CloseEntry();  // the CRC-32 test, before an existing file is replaced
    if (!output->Commit()) throw FileError(path, output->Error());
}

}  // namespace

bool UnzipArchive(FileSystem& files, std::string source, std::string target) {
    try {
        CUnzipFile zip(files);
        zip.OpenArchive(source);
        if (!EndsWithSeparator(target)) target += kPathSeparator;
        std::vector<char> name;
        std::vector<unsigned char> block;
        do {
            ZipEntryInfo info;
            name.assign(zip.CurrentEntryInfo().m_nNameLength + 1, '\0');
            zip.GetEntryInfo(info, name.data(), name.size());
            // Up to the first zero byte, as the name is used.
            const std::string entryName(name.data());
            if (!IsSafeEntryName(entryName)) throw CZipException(false, source, CZipException::kBadArchive);
            if (entryName.back() == '/') {
                files.MakeDirectory(target + entryName.substr(0, entryName.size() - 1));  // may exist already
            } else if (entryName.back() == '\\') {
                // Taken as a file, yet the name ends like a directory: Windows refuses to make
                // such a file, and Linux, where the backslash is an ordinary character, does too.
                throw FileError(target + entryName, kInvalidArgumentError);
            } else {
                if (block.empty()) block.resize(kWriteBlockSize);
                UnpackFileEntry(files, source, zip, info, target + entryName, block);
            }
        } while (zip.NextEntry());
        zip.CloseArchive();
        return true;
    } catch (const std::exception&) {
        // CZipException, FileError, std::invalid_argument (an entry date), std::bad_alloc:
        // what was unpacked before stays; the file being written is given up.
        return false;
    }
}

}  // namespace vormlift
