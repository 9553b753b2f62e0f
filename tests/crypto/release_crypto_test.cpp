// Known answers: SHA-256 from FIPS 180-2's examples, Ed25519 from RFC 8032 section 7.1.
#include <string>

#include <gtest/gtest.h>

#include "crypto/ed25519_scalar.h"
#include "crypto/release_crypto.h"
#include "crypto/release_signing.h"
#include "support/signature_malleation.h"
#include "support/temp_dir.h"

namespace {

// Turns hexadecimal text into raw bytes, two digits per byte: "72" gives the single byte 0x72, and
// empty text gives an empty string. An odd last digit is dropped, and std::stoi throws when a pair
// does not begin with a number.
std::string Bytes(const std::string& hex) {
    std::string bytes;
    // The bound is written as i + 1 < size because size() - 1 would wrap around to a huge value
    // for empty text.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// The fields hold hexadecimal text, so they must go through Bytes before use: 32 bytes of secret,
// 32 of public key and 64 of signature once decoded.
struct Rfc8032Vector {
    const char* secret;
    const char* publicKey;
    const char* message;
    const char* signature;
};
const Rfc8032Vector kVectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f"
     "0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2ea"
     "eb4302aeeb00d291612bb0c00"},
};

// The 56-byte example matters for padding: the end marker and the 8-byte length no longer fit in
// its 64-byte block, so the digest needs a second one.
TEST(ReleaseCrypto, Sha256OfFilesMatchesTheStandardsExamples) {
    TempDir dir;
    const std::pair<std::string, std::string> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        // Larger than one read of the file.
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    auto crypto = CreateReleaseCrypto();
    for (const auto& [bytes, expected] : cases) {
        // Cut to 20 characters so that a failure in the million-byte case does not print the whole
        // input.
        SCOPED_TRACE(bytes.substr(0, 20));
        dir.WriteFile("f", bytes);
        std::string digest;
        ASSERT_TRUE(crypto->DigestFileSha256(dir.Path("f"), digest));
        EXPECT_EQ(digest, expected);
    }
    // A failed digest must leave the output string as it was, which a preset value makes visible.
    std::string untouched = "untouched";
    EXPECT_FALSE(crypto->DigestFileSha256(dir.Path("missing"), untouched));
    EXPECT_EQ(untouched, "untouched");
}

// The two functions give different forms: the file digest is hexadecimal text, the in-memory one
// 32 raw bytes. Decoding the text makes them comparable, including for empty input.
TEST(ReleaseCrypto, Sha256OfBytesMatchesTheFileDigest) {
    TempDir dir;
    auto crypto = CreateReleaseCrypto();
    for (const std::string& bytes : {std::string(), std::string("abc"), std::string(200000, 'q')}) {
        dir.WriteFile("f", bytes);
        std::string text;
        ASSERT_TRUE(crypto->DigestFileSha256(dir.Path("f"), text));
        const std::string raw = crypto->Sha256(bytes.data(), bytes.size());
        EXPECT_EQ(raw, Bytes(text));
    }
}

TEST(ReleaseCrypto, MessagesBeyondTheLibrarysTokenLengthAreRefusedNotPassedOn) {
    // The library would abort the process on such a token.
    auto crypto = CreateReleaseCrypto();
    const Rfc8032Vector& v = kVectors[0];
    const Ed25519KeyPair pair{Bytes(v.secret), Bytes(v.publicKey)};
    // Exactly the limit must still sign and verify; one byte more must be refused. Testing both
    // sides catches a bound that is off by one.
    const std::string longest(kLongestSignedMessage, 'm');
    std::string signature;
    ASSERT_TRUE(SignEd25519(pair, longest, signature));
    EXPECT_TRUE(crypto->VerifySignature(pair.publicKey, longest.data(), longest.size(), signature));
    const std::string tooLong(kLongestSignedMessage + 1, 'm');
    std::string untouched = "untouched";
    EXPECT_FALSE(SignEd25519(pair, tooLong, untouched));
    EXPECT_EQ(untouched, "untouched");
    // The signature belongs to the shorter message, so false is the right answer by content too.
    // That the call returns at all is the other half of the check, since an abort would end the
    // test program.
    EXPECT_FALSE(crypto->VerifySignature(pair.publicKey, tooLong.data(), tooLong.size(), signature));
}

// Ed25519 signing is deterministic, so the signature can be compared byte for byte with the
// expected one instead of only being verified.
TEST(ReleaseCrypto, Ed25519SignsAndVerifiesTheRfcVectors) {
    auto crypto = CreateReleaseCrypto();
    for (const Rfc8032Vector& v : kVectors) {
        SCOPED_TRACE(v.publicKey);
        const Ed25519KeyPair pair{Bytes(v.secret), Bytes(v.publicKey)};
        const std::string message = Bytes(v.message);
        std::string signature;
        ASSERT_TRUE(SignEd25519(pair, message, signature));
        EXPECT_EQ(signature, Bytes(v.signature));
        EXPECT_TRUE(crypto->VerifySignature(pair.publicKey, message.data(), message.size(), signature));
    }
}

TEST(ReleaseCrypto, VerificationRefusesEveryChange) {
    auto crypto = CreateReleaseCrypto();
    // This vector has a one-byte message, which lets the zero-length check below present a message
    // that really differs.
    const Rfc8032Vector& v = kVectors[1];
    const std::string key = Bytes(v.publicKey);
    const std::string message = Bytes(v.message);
    const std::string signature = Bytes(v.signature);
    for (size_t i = 0; i < signature.size(); ++i) {
        std::string changed = signature;
        // Flips the lowest bit of one byte, so the first turns from 0x92 into 0x93. Indexes 0 to
        // 31 change the point R, 32 to 63 the scalar S.
        changed[i] = static_cast<char>(changed[i] ^ 0x01);
        EXPECT_FALSE(crypto->VerifySignature(key, message.data(), message.size(), changed)) << i;
    }
    std::string otherKey = key;
    otherKey[0] = static_cast<char>(otherKey[0] ^ 0x01);
    EXPECT_FALSE(crypto->VerifySignature(otherKey, message.data(), message.size(), signature));
    // "s" is 0x73, one bit away from the signed byte 0x72.
    EXPECT_FALSE(crypto->VerifySignature(key, "s", 1, signature));
    EXPECT_FALSE(crypto->VerifySignature(key, message.data(), 0, signature));
    // Wrong lengths must be refused as well: a 31-byte key, then signatures of 63 and 65 bytes.
    EXPECT_FALSE(crypto->VerifySignature(key.substr(1), message.data(), message.size(), signature));
    EXPECT_FALSE(crypto->VerifySignature(key, message.data(), message.size(), signature.substr(1)));
    EXPECT_FALSE(crypto->VerifySignature(key, message.data(), message.size(), signature + "x"));
}

TEST(ReleaseCrypto, OnlyTheCanonicalEncodingOfSVerifies) {
    // S + L is the same signature to the group arithmetic; taking it would let anyone make a second
    // valid signature line for a signed manifest.
    auto crypto = CreateReleaseCrypto();
    for (const Rfc8032Vector& v : kVectors) {
        SCOPED_TRACE(v.publicKey);
        const std::string key = Bytes(v.publicKey);
        const std::string message = Bytes(v.message);
        // The sum still fits in S's 32 bytes: the top bytes 0x0b and 0x00 become 0x1b and 0x10.
        // Only a range check on S can therefore tell the two forms apart.
        const std::string malleated = WithSPlusGroupOrder(Bytes(v.signature));
        EXPECT_FALSE(crypto->VerifySignature(key, message.data(), message.size(), malleated));
    }
}

TEST(Ed25519Scalar, OnlyValuesBelowTheGroupOrderAreCanonical) {
    // L = 2^252 + 27742317777372353535851937790883648493, little-endian.
    std::string order(32, '\0');
    const std::string low = Bytes("edd3f55c1a631258d69cf7a2def9de14");
    order.replace(0, low.size(), low);
    // Byte 31 starts at bit 248, so 0x10 there is 2^252; the 16 bytes copied above hold the rest
    // of L.
    order[31] = 0x10;
    // Changes only the lowest byte, with no borrow, as plus does with no carry. That is enough
    // here because L's lowest byte is 0xed: one less is 0xec, one more 0xee.
    auto minus = [](std::string value, unsigned char amount) {
        value[0] = static_cast<char>(static_cast<unsigned char>(value[0]) - amount);
        return value;
    };
    auto plus = [](std::string value, unsigned char amount) {
        value[0] = static_cast<char>(static_cast<unsigned char>(value[0]) + amount);
        return value;
    };
    std::string topByteHigher = order;
    topByteHigher[31] = 0x11;
    std::string justBelowInTheMiddle = order;
    // L has 0x14 at this index, so 0x13 makes the value smaller although byte 0 rises from 0xed to
    // 0xff. A comparison that let the low byte decide would get this wrong.
    justBelowInTheMiddle[15] = 0x13;
    justBelowInTheMiddle[0] = static_cast<char>(0xff);
    const struct {
        const char* name;
        std::string scalar;
        bool canonical;
    } cases[] = {
        {"zero", std::string(32, '\0'), true},
        {"L - 1", minus(order, 1), true},
        {"L", order, false},
        {"L + 1", plus(order, 1), false},
        {"a higher top byte", topByteHigher, false},
        {"lower in the middle, higher below", justBelowInTheMiddle, true},
        {"all ones", std::string(32, '\xff'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsCanonicalScalar(reinterpret_cast<const unsigned char*>(c.scalar.data())), c.canonical);
    }
}

TEST(ReleaseCrypto, KeysTheLibraryWouldAbortOnVerifyNothing) {
    // Encodings whose y is below 2^192 make the library abort the process rather than fail.
    auto crypto = CreateReleaseCrypto();
    const Rfc8032Vector& v = kVectors[1];
    const std::string message = Bytes(v.message);
    const std::string signature = Bytes(v.signature);
    std::string smallY(32, '\0');
    // Byte 23 is the highest one below 2^192, so this y is nonzero but still too small.
    smallY[23] = '\x7f';
    std::string signedSmallY = smallY;
    // The top bit of byte 31 carries the sign of x and is no part of y. A range check that counted
    // it would take this key for a large one.
    signedSmallY[31] = '\x80';
    const std::string keys[] = {
        std::string(32, '\0'),                                                      // y = 0
        Bytes("0100000000000000000000000000000000000000000000000000000000000000"),  // the neutral point
        Bytes("0200000000000000000000000000000000000000000000000000000000000000"),
        smallY,
        signedSmallY,
    };
    for (const std::string& key : keys) {
        EXPECT_FALSE(crypto->VerifySignature(key, message.data(), message.size(), signature));
    }
    // The lowest y the library takes (one bit in the top eight bytes) reaches it and fails as any
    // wrong key does.
    std::string lowestTaken(32, '\0');
    // Byte 24 starts at bit 192, so this y is exactly 2^192.
    lowestTaken[24] = '\x01';
    EXPECT_FALSE(crypto->VerifySignature(lowestTaken, message.data(), message.size(), signature));
}

TEST(ReleaseCrypto, NewKeysSignWhatTheirPublicKeyVerifies) {
    auto crypto = CreateReleaseCrypto();
    Ed25519KeyPair first;
    Ed25519KeyPair second;
    ASSERT_TRUE(GenerateEd25519KeyPair(first));
    ASSERT_TRUE(GenerateEd25519KeyPair(second));
    // Two calls must not yield the same secret, as a generator with fixed output would.
    EXPECT_NE(first.secret, second.secret);
    const std::string message = "a manifest";
    std::string signature;
    ASSERT_TRUE(SignEd25519(first, message, signature));
    EXPECT_TRUE(crypto->VerifySignature(first.publicKey, message.data(), message.size(), signature));
    // The second key is well formed, so this refusal comes from the mismatch between key and
    // signature, not from the key's encoding.
    EXPECT_FALSE(crypto->VerifySignature(second.publicKey, message.data(), message.size(), signature));
}

}  // namespace
