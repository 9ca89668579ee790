#include "platform/ecdsa_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vormlift {
namespace {

using Bytes = std::vector<unsigned char>;

// A P-256 public key as `openssl ec -pubout` writes it.
const char kP256Pem[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEHt6UATSQPibzMFfPAKgMqmPiDbrw\n"
    "7EsOV+HQDkLR3hexX108ONZ2ZAPyfih7xHdahX1AZWKxvEjy2SdjqFJuWw==\n"
    "-----END PUBLIC KEY-----\n";
// The same on the curve P-384.
const char kP384Pem[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MHYwEAYHKoZIzj0CAQYFK4EEACIDYgAEqVnntlypppnwCa5GSwCLhf2mBmKqx6Op\n"
    "QuJTl+cJ5Fs+xhXc0BQbpXF5EfkmQdnBdWN7m49vEHWjRPEXy47wssM28feNQ0o+\n"
    "kkCkGIfqcluGAYJ2kTu/wAufEKLxzEnn\n"
    "-----END PUBLIC KEY-----\n";

// An INTEGER of `size` bytes, the first `first`, the others `rest`.
Bytes Integer(std::size_t size, unsigned char first, unsigned char rest = 0x11) {
    Bytes out{0x02, static_cast<unsigned char>(size)};
    for (std::size_t i = 0; i < size; ++i) out.push_back(i == 0 ? first : rest);
    return out;
}

Bytes Sequence(const Bytes& a, const Bytes& b, const Bytes& tail = {}) {
    Bytes out{0x30, static_cast<unsigned char>(a.size() + b.size())};
    for (const Bytes* part : {&a, &b, &tail}) {
        for (unsigned char byte : *part) out.push_back(byte);
    }
    return out;
}

TEST(RawSignatureOfDer, GivesRAndSEachPaddedTo32Bytes) {
    std::array<unsigned char, 64> raw{};
    // A sign byte before r (its high bit is set), a short s padded on the left.
    Bytes withR = {0x30, 0, 0x02, 33, 0x00};
    for (int i = 0; i < 32; ++i) withR.push_back(static_cast<unsigned char>(0x80 + i));
    for (unsigned char byte : Integer(31, 0x7f)) withR.push_back(byte);
    withR[1] = static_cast<unsigned char>(withR.size() - 2);
    ASSERT_TRUE(RawSignatureOfDer(withR, raw));
    for (int i = 0; i < 32; ++i) EXPECT_EQ(raw[i], 0x80 + i) << i;
    EXPECT_EQ(raw[32], 0);
    EXPECT_EQ(raw[33], 0x7f);
    EXPECT_EQ(raw[63], 0x11);
}

TEST(RawSignatureOfDer, RefusesWhatIsNoMinimalPairOfPositiveIntegers) {
    struct Case {
        const char* what;
        Bytes der;
        bool accepted;
    } cases[] = {
        {"32 and 32 bytes", Sequence(Integer(32, 0x7f), Integer(32, 0x01)), true},
        {"one byte each", Sequence(Integer(1, 0x05), Integer(1, 0x06)), true},
        {"sign byte before a high bit", Sequence(Integer(33, 0x00, 0x80), Integer(1, 1)), true},
        {"negative r", Sequence(Integer(32, 0x80), Integer(1, 1)), false},
        {"needless zero byte", Sequence(Integer(2, 0x00, 0x7f), Integer(1, 1)), false},
        {"zero r", Sequence(Integer(1, 0x00), Integer(1, 1)), false},
        {"zero s", Sequence(Integer(1, 1), Integer(1, 0x00)), false},
        {"r of 33 value bytes", Sequence(Integer(33, 0x01), Integer(1, 1)), false},
        {"empty integer", Sequence(Bytes{0x02, 0}, Integer(1, 1)), false},
        {"one integer only", Sequence(Integer(1, 1), Bytes{}), false},
        {"a sequence where s belongs", Sequence(Integer(1, 1), Sequence(Integer(1, 1), Integer(1, 1))), false},
        {"bytes after the sequence", Sequence(Integer(1, 1), Integer(1, 1), Bytes{0x00}), false},
        {"not a sequence", Bytes{0x31, 6, 0x02, 1, 1, 0x02, 1, 1}, false},
        {"length beyond the end", Bytes{0x30, 7, 0x02, 1, 1, 0x02, 1, 1}, false},
        {"integer length beyond its sequence", Bytes{0x30, 6, 0x02, 1, 1, 0x02, 2, 1}, false},
        {"long form for a short length", Bytes{0x30, 0x81, 6, 0x02, 1, 1, 0x02, 1, 1}, false},
        {"nothing", Bytes{}, false},
    };
    for (const auto& c : cases) {
        std::array<unsigned char, 64> raw{};
        EXPECT_EQ(RawSignatureOfDer(c.der, raw), c.accepted) << c.what;
    }
}

TEST(P256PointOfPublicKeyInfo, TakesTheUncompressedPointOfAP256KeyOnly) {
    Bytes der;
    ASSERT_TRUE(DecodePemPublicKey(kP256Pem, der));
    ASSERT_EQ(der.size(), 91u);
    std::array<unsigned char, 65> point{};
    ASSERT_TRUE(P256PointOfPublicKeyInfo(der, point));
    EXPECT_EQ(point[0], 0x04);
    EXPECT_EQ(point[1], 0x1e);
    EXPECT_EQ(point[64], 0x5b);

    struct Case {
        const char* what;
        std::size_t at;
        unsigned char value;
    } damaged[] = {
        {"another key type", 12, 0x02},  // id-ecPublicKey's last arc
        {"another curve", 22, 0x06},     // prime256v1's last arc
        {"compressed point", 26, 0x02},
        {"unused bits in the bit string", 25, 0x01},
    };
    for (const auto& c : damaged) {
        Bytes changed = der;
        changed[c.at] = c.value;
        EXPECT_FALSE(P256PointOfPublicKeyInfo(changed, point)) << c.what;
    }
    Bytes longer = der;
    longer.push_back(0);
    EXPECT_FALSE(P256PointOfPublicKeyInfo(longer, point)) << "a byte after the key";
    Bytes shorter(der.begin(), der.end() - 1);
    EXPECT_FALSE(P256PointOfPublicKeyInfo(shorter, point)) << "a byte short";

    ASSERT_TRUE(DecodePemPublicKey(kP384Pem, der));
    EXPECT_FALSE(P256PointOfPublicKeyInfo(der, point)) << "P-384";
}

TEST(DecodePemPublicKey, ReadsOnePublicKeyBlock) {
    const std::string good = kP256Pem;
    struct Case {
        const char* what;
        std::string pem;
        bool accepted;
    } cases[] = {
        {"as written", good, true},
        {"CR LF line ends", "-----BEGIN PUBLIC KEY-----\r\nMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEHt6UATSQPibzMFfPAKgMqmPiDbrw\r\n"
                            "7EsOV+HQDkLR3hexX108ONZ2ZAPyfih7xHdahX1AZWKxvEjy2SdjqFJuWw==\r\n-----END PUBLIC KEY-----\r\n",
         true},
        {"text around the block", "key:\n" + good + "end\n", true},
        {"no end line", good.substr(0, good.find("-----END")), false},
        {"two blocks", good + good, false},
        {"a private key", "-----BEGIN EC PRIVATE KEY-----\nMHcCAQEE\n-----END EC PRIVATE KEY-----\n", false},
        {"a character outside base64", "-----BEGIN PUBLIC KEY-----\nMFkw*wYH\n-----END PUBLIC KEY-----\n", false},
        {"text after the padding", "-----BEGIN PUBLIC KEY-----\nMFk=wEwY\n-----END PUBLIC KEY-----\n", false},
        {"a cut group", "-----BEGIN PUBLIC KEY-----\nMFkwE\n-----END PUBLIC KEY-----\n", false},
        {"an empty block", "-----BEGIN PUBLIC KEY-----\n-----END PUBLIC KEY-----\n", false},
        {"nothing", "", false},
    };
    for (const auto& c : cases) {
        Bytes der;
        EXPECT_EQ(DecodePemPublicKey(c.pem, der), c.accepted) << c.what;
    }
    Bytes der;
    ASSERT_TRUE(DecodePemPublicKey("-----BEGIN PUBLIC KEY-----\nTWFu TWE=\n-----END PUBLIC KEY-----", der));
    EXPECT_EQ(std::string(der.begin(), der.end()), "ManMa");
}

}  // namespace
}  // namespace vormlift
