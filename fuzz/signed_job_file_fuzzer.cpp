// Feeds arbitrary bytes to everything that reads a signed job file's outside input before the
// signature holds or beside it: the key's PEM and DER, the DER signature, the expiry, the
// sequence and the sequence ledger.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/utc_time.h"
#include "journal/sequence_ledger.h"
#include "platform/ecdsa_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vormlift;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<unsigned char> bytes(data, data + size);

    std::vector<unsigned char> der;
    std::array<unsigned char, 65> point{};
    if (DecodePemPublicKey(text, der) && P256PointOfPublicKeyInfo(der, point) && point[0] != 0x04) std::abort();
    if (P256PointOfPublicKeyInfo(bytes, point) && (bytes.size() != 91 || point[0] != 0x04)) std::abort();

    std::array<unsigned char, 64> raw{};
    // Two integers of at most 33 bytes each, in a sequence of at most 72.
    if (RawSignatureOfDer(bytes, raw) && (bytes.size() < 8 || bytes.size() > 72)) std::abort();

    const auto end = ParseValidityEnd(text);
    // No later than the day after 9999-12-31, whatever the offset.
    if (end && *end > 253402300800 + 86400) std::abort();
    std::uint64_t value = 0;
    ParseSequence(text, value);
    HighestRecordedSequence(text, value);
    return 0;
}
