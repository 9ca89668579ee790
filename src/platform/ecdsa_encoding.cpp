/*
 * Parses by hand the PEM, base64 and DER layers around a P-256 public key and an ECDSA signature.
 * DecodePemPublicKey cuts out and base64-decodes the single key block. P256PointOfPublicKeyInfo
 * walks the DER with DerReader, checking each tag, both object identifiers and the bit string.
 * RawSignatureOfDer reads the two integers into fixed 32-byte halves through ReadUnsigned256. Each
 * step rejects rather than repairs anything unexpected.
 */
#include "platform/ecdsa_encoding.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vormlift {

namespace {

const char kPemBegin[] = "-----BEGIN PUBLIC KEY-----";
const char kPemEnd[] = "-----END PUBLIC KEY-----";

// id-ecPublicKey (1.2.840.10045.2.1) and prime256v1 (1.2.840.10045.3.1.7), DER bodies.
const unsigned char kEcPublicKeyOid[] = {0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01};
const unsigned char kPrime256v1Oid[] = {0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool IsPemSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Collects 6 bits per character in bits and emits 3 bytes for every 4 characters; white space is
// skipped anywhere and '=' is only counted.
bool DecodeBase64(const std::string& text, std::vector<unsigned char>& out) {
    out.clear();
    std::uint32_t bits = 0;
    int count = 0;
    int padding = 0;
    for (char c : text) {
        if (IsPemSpace(c)) continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int value = Base64Value(c);
        if (value < 0 || padding > 0) return false;  // nothing may follow the padding
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        if (++count == 4) {
            out.push_back(static_cast<unsigned char>(bits >> 16));
            out.push_back(static_cast<unsigned char>(bits >> 8));
            out.push_back(static_cast<unsigned char>(bits));
            bits = 0;
            count = 0;
        }
    }
    // The last group: 2 or 3 characters, padded to 4; a lone character is no byte.
    if (count == 0) return padding == 0;
    if (count == 1 || count + padding != 4) return false;
    // Two characters hold 12 bits, the top 8 being a byte: "QQ==" gives bits 16*64+16 = 1040, and
    // 1040 >> 4 = 65. Three characters hold 18 bits, giving two bytes at shifts 10 and 2.
    if (count == 2) {
        out.push_back(static_cast<unsigned char>(bits >> 4));
    } else {
        out.push_back(static_cast<unsigned char>(bits >> 10));
        out.push_back(static_cast<unsigned char>(bits >> 2));
    }
    return true;
}

// A reader of DER: each Read takes one element of the expected tag and gives its body.
class DerReader {
public:
    DerReader(const unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}

    bool AtEnd() const { return m_offset == m_size; }

    bool Read(unsigned char tag, DerReader& body) {
        // Needs room for the tag and one length byte; a short-form length (below 128) is that byte
        // itself.
        if (m_size - m_offset < 2 || m_data[m_offset] != tag) return false;
        std::size_t offset = m_offset + 1;
        std::size_t length = m_data[offset++];
        if (length & 0x80) {
            // Long form, minimal: one or two length bytes, no leading zero, not below 128.
            const std::size_t bytes = length & 0x7f;
            if (bytes == 0 || bytes > 2 || m_size - offset < bytes || m_data[offset] == 0) return false;
            length = 0;
            for (std::size_t i = 0; i < bytes; ++i) length = (length << 8) | m_data[offset++];
            // 0x81 0x80 gives 128 and is taken; 0x81 0x7F is refused, since 127 has a short form.
            // Two length bytes cap a body at 65535.
            if (length < 0x80) return false;
        }
        if (m_size - offset < length) return false;
        body = DerReader(m_data + offset, length);
        // The body gets its own reader; this one moves past the whole element, so the next Read
        // takes the next sibling.
        m_offset = offset + length;
        return true;
    }

    bool Is(const unsigned char* bytes, std::size_t size) const {
        return m_size == size && std::memcmp(m_data, bytes, size) == 0;
    }

    const unsigned char* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_offset = 0;
};

// One positive INTEGER below 2^256 into `out`, right-aligned.
bool ReadUnsigned256(DerReader& reader, unsigned char* out) {
    DerReader value(nullptr, 0);
    if (!reader.Read(0x02, value) || value.Size() == 0) return false;
    const unsigned char* bytes = value.Data();
    std::size_t size = value.Size();
    if (bytes[0] & 0x80) return false;  // negative
    // A leading 0x00 is allowed only to keep a high bit from reading as a sign: 00 80 is 128,
    // while 00 7F is refused. A 33-byte value with such a zero fits once stripped.
    if (bytes[0] == 0 && size > 1) {
        if (!(bytes[1] & 0x80)) return false;  // a zero byte that no sign needed
        ++bytes;
        --size;
    }
    if (size > 32 || (size == 1 && bytes[0] == 0)) return false;  // too large, or zero
    std::memset(out, 0, 32);
    // Right-aligned: a 31-byte value lands at out + 1, with out[0] zero.
    std::memcpy(out + 32 - size, bytes, size);
    return true;
}

}  // namespace

bool DecodePemPublicKey(const std::string& pem, std::vector<unsigned char>& der) {
    const std::size_t begin = pem.find(kPemBegin);
    // A second BEGIN marker anywhere after the first is refused; text outside the markers is
    // ignored.
    if (begin == std::string::npos || pem.find(kPemBegin, begin + 1) != std::string::npos) return false;
    // sizeof counts the terminating NUL, hence the - 1.
    const std::size_t body = begin + sizeof kPemBegin - 1;
    const std::size_t end = pem.find(kPemEnd, body);
    if (end == std::string::npos) return false;
    return DecodeBase64(pem.substr(body, end - body), der) && !der.empty();
}

bool P256PointOfPublicKeyInfo(const std::vector<unsigned char>& der, std::array<unsigned char, 65>& point) {
    DerReader whole(der.data(), der.size());
    DerReader info(nullptr, 0), algorithm(nullptr, 0), type(nullptr, 0), curve(nullptr, 0), key(nullptr, 0);
    if (!whole.Read(0x30, info) || !whole.AtEnd()) return false;
    if (!info.Read(0x30, algorithm) || !info.Read(0x03, key) || !info.AtEnd()) return false;
    if (!algorithm.Read(0x06, type) || !algorithm.Read(0x06, curve) || !algorithm.AtEnd()) return false;
    if (!type.Is(kEcPublicKeyOid, sizeof kEcPublicKeyOid) || !curve.Is(kPrime256v1Oid, sizeof kPrime256v1Oid))
        return false;
    // A BIT STRING without unused bits around the uncompressed point.
    if (key.Size() != 1 + point.size() || key.Data()[0] != 0 || key.Data()[1] != 0x04) return false;
    // The 66 body bytes are the unused-bits count 0, then 0x04 and 32 bytes each of X and Y; the
    // copy starts at the 0x04.
    std::memcpy(point.data(), key.Data() + 1, point.size());
    return true;
}

bool RawSignatureOfDer(const std::vector<unsigned char>& der, std::array<unsigned char, 64>& raw) {
    DerReader whole(der.data(), der.size());
    DerReader pair(nullptr, 0);
    if (!whole.Read(0x30, pair) || !whole.AtEnd()) return false;
    // r fills raw[0..31] and s fills raw[32..63]; && stops at the first failure.
    return ReadUnsigned256(pair, raw.data()) && ReadUnsigned256(pair, raw.data() + 32) && pair.AtEnd();
}

}  // namespace vormlift
