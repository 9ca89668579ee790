// Compares the ZIP reader with the floors that zlib and libdeflate set: for one archive held in
// memory,
// (a) zlib, and libdeflate, inflate every entry's data in one call and check its CRC-32, on
//     every core side by side (the all-core floors) and on one,
// (b) zlib alone does the same in 512-byte output steps, as the reader must,
// (c) CUnzipFile reads every entry in 512-byte ReadEntry calls, writing nothing: once
//     inflating in steps of one call, once inflating ahead (the default),
// (d) the CRC-32 of every entry's bytes by zlib's crc32 and by libdeflate_crc32 (which the
//     reader uses: it was measured here against an own routine, which it replaced).
// Usage: inflate_floor ARCHIVE [ROUNDS]   (prints the best round of each)

#include <libdeflate.h>
#include <zlib.h>

#include <atomic>
#include <thread>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/fake_file_system.h"
#include "unzip/unzip_file.h"
#include "unzip/zip_exception.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

std::uint32_t Get16(const Bytes& b, std::size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
std::uint32_t Get32(const Bytes& b, std::size_t at) { return Get16(b, at) | (Get16(b, at + 2) << 16); }

struct Entry {
    std::uint32_t method, crc, compressedSize, size;
    std::size_t data;  // file offset of the entry's data
};

// A plain walk of the central directory; the bench trusts its well-formed archives.
std::vector<Entry> ListEntries(const Bytes& file) {
    std::size_t end = file.size() - 22;
    while (Get32(file, end) != 0x06054B50) {
        if (end == 0) throw std::runtime_error("no end record");
        --end;
    }
    std::uint64_t count = Get16(file, end + 10);
    std::uint64_t directorySize = Get32(file, end + 12);
    std::uint64_t directoryOffset = Get32(file, end + 16);
    std::size_t directoryEnd = end;
    // ZIP64: the end record's counts hold markers; the locator before it leads to the true ones
    // (the benchmark's archives have no entry of 4 GiB, so no central ZIP64 extra field).
    if (end >= 20 && Get32(file, end - 20) == 0x07064B50) {
        const auto get64 = [&](std::size_t at) { return Get32(file, at) | (std::uint64_t{Get32(file, at + 4)} << 32); };
        directoryEnd = static_cast<std::size_t>(get64(end - 20 + 8));
        count = get64(directoryEnd + 32);
        directorySize = get64(directoryEnd + 40);
        directoryOffset = get64(directoryEnd + 48);
    }
    const std::size_t prefix = directoryEnd - static_cast<std::size_t>(directoryOffset + directorySize);
    std::vector<Entry> entries;
    std::size_t record = prefix + directoryOffset;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t local = prefix + Get32(file, record + 42);
        entries.push_back({Get16(file, record + 10), Get32(file, record + 16), Get32(file, record + 20),
                           Get32(file, record + 24), local + 30 + Get16(file, local + 26) + Get16(file, local + 28)});
        record += 46 + Get16(file, record + 28) + Get16(file, record + 30) + Get16(file, record + 32);
    }
    return entries;
}

// `step` 0: each entry in one call; else output in steps of that many bytes.
std::uint64_t InflateAll(const Bytes& file, const std::vector<Entry>& entries, Bytes& output, std::uint32_t step) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw std::runtime_error("inflateInit2");
    std::uint64_t total = 0;
    for (const Entry& entry : entries) {
        const unsigned char* data = file.data() + entry.data;
        std::uint32_t crc = 0;
        if (entry.method == 0 && step == 0) {
            crc = crc32(0, data, entry.size);
        } else if (entry.method == 0) {
            for (std::uint32_t done = 0; done < entry.size; done += step) {
                const std::uint32_t count = std::min(step, entry.size - done);
                std::memcpy(output.data(), data + done, count);
                crc = crc32(crc, output.data(), count);
            }
        } else if (step == 0) {
            inflateReset(&stream);
            stream.next_in = const_cast<unsigned char*>(data);
            stream.avail_in = entry.compressedSize;
            stream.next_out = output.data();
            stream.avail_out = entry.size;
            if (inflate(&stream, Z_FINISH) != Z_STREAM_END && entry.size != 0) throw std::runtime_error("inflate");
            crc = crc32(0, output.data(), entry.size);
        } else {
            inflateReset(&stream);
            stream.next_in = const_cast<unsigned char*>(data);
            stream.avail_in = entry.compressedSize;
            int result = Z_OK;
            for (std::uint32_t done = 0; done < entry.size && result == Z_OK;) {
                stream.next_out = output.data();
                stream.avail_out = std::min(step, entry.size - done);
                const uLong before = stream.total_out;
                result = inflate(&stream, Z_SYNC_FLUSH);
                const auto produced = static_cast<std::uint32_t>(stream.total_out - before);
                crc = crc32(crc, output.data(), produced);
                done += produced;
            }
            if (result != Z_OK && result != Z_STREAM_END) throw std::runtime_error("inflate");
        }
        if (crc != entry.crc) throw std::runtime_error("CRC-32 mismatch");
        total += entry.size;
    }
    inflateEnd(&stream);
    return total;
}

// Every entry in one call, by `threads` threads side by side, each taking the next entry not
// taken yet (largest first), with a decompressor and an output buffer of its own.
std::uint64_t InflateAllCores(const Bytes& file, const std::vector<Entry>& entries, bool libdeflate,
                              unsigned threads) {
    std::vector<const Entry*> order;
    for (const Entry& entry : entries) order.push_back(&entry);
    std::sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) { return a->size > b->size; });
    std::atomic<std::size_t> next{0};
    std::atomic<std::uint64_t> total{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        Bytes output(order.empty() ? 1 : std::max<std::uint32_t>(order.front()->size, 1));
        libdeflate_decompressor* const decompressor = libdeflate_alloc_decompressor();
        z_stream stream{};
        inflateInit2(&stream, -MAX_WBITS);
        for (std::size_t i; (i = next++) < order.size();) {
            const Entry& entry = *order[i];
            const unsigned char* data = file.data() + entry.data;
            std::uint32_t crc = 0;
            if (entry.method == 0) {
                crc = libdeflate ? libdeflate_crc32(0, data, entry.size) : crc32(0, data, entry.size);
            } else if (libdeflate) {
                if (libdeflate_deflate_decompress(decompressor, data, entry.compressedSize, output.data(), entry.size,
                                                  nullptr) != LIBDEFLATE_SUCCESS)
                    failed = true;
                crc = libdeflate_crc32(0, output.data(), entry.size);
            } else {
                inflateReset(&stream);
                stream.next_in = const_cast<unsigned char*>(data);
                stream.avail_in = entry.compressedSize;
                stream.next_out = output.data();
                stream.avail_out = entry.size;
                if (inflate(&stream, Z_FINISH) != Z_STREAM_END && entry.size != 0) failed = true;
                crc = crc32(0, output.data(), entry.size);
            }
            if (crc != entry.crc) failed = true;
            total += entry.size;
        }
        inflateEnd(&stream);
        libdeflate_free_decompressor(decompressor);
    };
    std::vector<std::thread> others;
    for (unsigned i = 1; i < threads; ++i) others.emplace_back(work);
    work();
    for (std::thread& thread : others) thread.join();
    if (failed) throw std::runtime_error("inflating or its CRC-32 failed");
    return total;
}

// The CRC-32 of every entry's bytes, inflated beforehand into `inflated`.
std::uint64_t SumAll(const std::vector<Bytes>& inflated, bool libdeflate) {
    std::uint64_t total = 0;
    std::uint32_t all = 0;
    for (const Bytes& bytes : inflated) {
        const std::uint32_t crc = libdeflate ? libdeflate_crc32(0, bytes.data(), bytes.size())
                                             : crc32_z(0, bytes.data(), bytes.size());
        all ^= crc;
        total += bytes.size();
    }
    if (all == 0x12345678) std::puts("");  // the sums are used
    return total;
}

// `files` holds the archive as archive.zip, in memory.
std::uint64_t ReadAll(vormlift::FileSystem& files, bool readAhead) {
    vormlift::CUnzipFile reader(files);
    reader.SetReadAhead(readAhead);
    reader.OpenArchive("archive.zip");
    std::uint64_t total = 0;
    unsigned char chunk[vormlift::CUnzipFile::kReadChunkSize];
    std::vector<char> name;
    do {
        vormlift::ZipEntryInfo info;
        reader.GetEntryInfo(info);
        name.resize(info.m_nNameLength + 1);
        reader.GetEntryInfo(info, name.data(), name.size());
        reader.OpenEntry();
        std::uint32_t got = 0;
        do {
            got = reader.ReadEntry(chunk);
            total += got;
        } while (got == sizeof chunk);
        reader.CloseEntry();
    } while (reader.NextEntry());
    reader.CloseArchive();
    return total;
}

template <typename Work>
double BestSeconds(int rounds, std::uint64_t expected, Work work) {
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        const std::uint64_t bytes = work();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (bytes != expected) throw std::runtime_error("byte counts differ");
        best = std::min(best, seconds);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ARCHIVE [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    try {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) throw std::runtime_error("cannot open the archive");
        const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::vector<Entry> entries = ListEntries(file);
        std::uint32_t largest = 0;
        std::uint64_t total = 0;
        for (const Entry& entry : entries) {
            largest = std::max(largest, entry.size);
            total += entry.size;
        }
        Bytes output(largest);
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const double zlibCores = BestSeconds(rounds, total, [&] { return InflateAllCores(file, entries, false, cores); });
        const double deflateCores = BestSeconds(rounds, total, [&] { return InflateAllCores(file, entries, true, cores); });
        const double deflateOne = BestSeconds(rounds, total, [&] { return InflateAllCores(file, entries, true, 1); });
        const double floor = BestSeconds(rounds, total, [&] { return InflateAll(file, entries, output, 0); });
        const double stepped = BestSeconds(rounds, total, [&] { return InflateAll(file, entries, output, 512); });
        vormlift::testing::FakeFileSystem files;
        files.AddFile("archive.zip", std::string(file.begin(), file.end()));
        const double steps = BestSeconds(rounds, total, [&] { return ReadAll(files, false); });
        const double reader = BestSeconds(rounds, total, [&] { return ReadAll(files, true); });
        // The CRC-32 routines on every entry's bytes, in memory already.
        std::vector<Bytes> inflated;
        for (const Entry& entry : entries) {
            Bytes& bytes = inflated.emplace_back(entry.size);
            if (entry.method == 0) {
                std::memcpy(bytes.data(), file.data() + entry.data, entry.size);
            } else {
                libdeflate_decompressor* const decompressor = libdeflate_alloc_decompressor();
                libdeflate_deflate_decompress(decompressor, file.data() + entry.data, entry.compressedSize, bytes.data(),
                                              entry.size, nullptr);
                libdeflate_free_decompressor(decompressor);
            }
        }
        // Taking turns, round by round, so that a busy moment of the machine hits both alike.
        double zlibCrc = 1e30;
        double libdeflateCrc = 1e30;
        for (int round = 0; round < std::max(rounds, 5); ++round) {
            zlibCrc = std::min(zlibCrc, BestSeconds(1, total, [&] { return SumAll(inflated, false); }));
            libdeflateCrc = std::min(libdeflateCrc, BestSeconds(1, total, [&] { return SumAll(inflated, true); }));
        }
        inflated.clear();
        const double mb = total / 1e6;
        std::printf("%s: %zu entries, %.1f MB unpacked, %.1f MB archive, best of %d\n", argv[1], entries.size(), mb,
                    file.size() / 1e6, rounds);
        std::printf("  zlib all-core floor       %8.1f ms  %8.1f MB/s  (%u threads)\n", zlibCores * 1e3,
                    mb / zlibCores, cores);
        std::printf("  libdeflate all-core floor %8.1f ms  %8.1f MB/s  (%u threads)\n", deflateCores * 1e3,
                    mb / deflateCores, cores);
        std::printf("  libdeflate one core       %8.1f ms  %8.1f MB/s\n", deflateOne * 1e3, mb / deflateOne);
        std::printf("  crc32 zlib                %8.1f ms  %8.1f MB/s\n", zlibCrc * 1e3, mb / zlibCrc);
        std::printf("  crc32 libdeflate          %8.1f ms  %8.1f MB/s\n", libdeflateCrc * 1e3, mb / libdeflateCrc);
        std::printf("  zlib floor      %8.1f ms  %8.1f MB/s\n", floor * 1e3, mb / floor);
        std::printf("  zlib 512 steps  %8.1f ms  %8.1f MB/s  (%.2f x floor)\n", stepped * 1e3, mb / stepped,
                    stepped / floor);
        std::printf("  CUnzipFile steps%8.1f ms  %8.1f MB/s  (%.2f x floor)\n", steps * 1e3, mb / steps,
                    steps / floor);
        std::printf("  CUnzipFile 512  %8.1f ms  %8.1f MB/s  (%.2f x floor)\n", reader * 1e3, mb / reader,
                    reader / floor);
    } catch (const vormlift::CZipException& e) {
        std::fprintf(stderr, "ZIP error, cause %d\n", e.Cause());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
