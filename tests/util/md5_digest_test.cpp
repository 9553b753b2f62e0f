/*
 * Checks the MD5 digest both through whole files and through the Begin, Add, Finish sequence on a
 * context. File digests are compared with published vectors and, for generated contents, with an
 * independent reference implementation. DigestFile returns 0 and appends hexadecimal text to the
 * caller's buffer, or returns -1 and leaves the buffer as it was. The context tests show that the
 * split into Add calls does not matter and that Finish leaves only zero bytes.
 */
#include "util/md5_digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "support/reference_md5.h"
#include "support/temp_dir.h"

namespace {

using DigestFileTest = TempDirTest;

std::string DigestText(const std::string& path) {
    CMd5Digest md5;
    // The buffer must start as an empty string because DigestFile appends to what it finds. The
    // digest takes 32 characters and a terminator.
    char out[52] = {};
    EXPECT_EQ(md5.DigestFile(path.c_str(), out), 0) << path;
    return out;
}

// Bytes that differ from block to block, so that a misplaced block changes the digest.
std::string Pattern(size_t length) {
    // The fixed seed makes the bytes the same on each run. The top byte of the state is used
    // because the low bits of such a generator repeat after a short period.
    std::string bytes(length, '\0');
    uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

TEST_F(DigestFileTest, DigestFileGivesTheVectorsOfRfc1321) {
    const struct {
        const char* message;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890"
         "1234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        dir.WriteFile("message", c.message);
        EXPECT_EQ(DigestText(dir.Path("message")), c.digest) << '"' << c.message << '"';
    }
}

TEST_F(DigestFileTest, DigestFileAgreesWithMd5sumAroundBlockAndReadBoundaries) {
    // Padding needs one byte plus an 8-byte length: 55 bytes fill a block exactly (55 + 9 = 64),
    // while 56 need a second one. The same step recurs at 119 and 120.
    for (size_t length : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 1023, 1024, 1025, 2049}) {
        std::string name = "file" + std::to_string(length);
        dir.WriteFile(name, Pattern(length));
        std::string expected = ReferenceMd5(dir.Path(name));
        ASSERT_EQ(expected.size(), 32u) << "the reference implementation gave no digest";
        EXPECT_EQ(DigestText(dir.Path(name)), expected) << length << " bytes";
    }
}

TEST_F(DigestFileTest, DigestFileAgreesWithMd5sumOnSeveralMegabytes) {
    dir.WriteFile("big", Pattern(5 * 1024 * 1024 + 333));
    std::string expected = ReferenceMd5(dir.Path("big"));
    ASSERT_EQ(expected.size(), 32u) << "the reference implementation gave no digest";
    EXPECT_EQ(DigestText(dir.Path("big")), expected);
}

TEST_F(DigestFileTest, DigestFileAppendsBehindTheCallersText) {
    dir.WriteFile("abc", "abc");
    CMd5Digest md5;
    char out[52] = "md5=";
    ASSERT_EQ(md5.DigestFile(dir.Path("abc").c_str(), out), 0);
    EXPECT_STREQ(out, "md5=900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(DigestFileTest, MissingFileGivesMinusOneAndLeavesTheTextAlone) {
    CMd5Digest md5;
    char out[52];
    // Filling the whole array lets the comparison notice a write behind the terminator too, not
    // just a change to "kept".
    std::memset(out, 'x', sizeof out);
    std::strcpy(out, "kept");
    char before[sizeof out];
    std::memcpy(before, out, sizeof out);

    EXPECT_EQ(md5.DigestFile(dir.Path("missing").c_str(), out), -1);
    EXPECT_EQ(std::memcmp(out, before, sizeof out), 0);
    // A directory cannot be digested either; it must not pass as an empty file.
    EXPECT_EQ(md5.DigestFile(dir.Path("").c_str(), out), -1);
    EXPECT_EQ(std::memcmp(out, before, sizeof out), 0);
}

TEST(Md5Digest, PiecewiseAdditionGivesTheSameDigestAsOneAddition) {
    const std::string message = Pattern(1000);
    const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
    CMd5Digest md5;
    CMd5Digest::Context context;
    unsigned char whole[16];
    md5.Begin(context);
    md5.Add(context, bytes, message.size());
    md5.Finish(context, whole);

    // The context is reused after Finish, so Begin has to reset it fully. Pieces of 63 and 65
    // shift against the 64-byte blocks at each call, and 999 leaves a last piece of one byte.
    for (size_t piece : {1, 3, 55, 63, 64, 65, 200, 999}) {
        md5.Begin(context);
        for (size_t at = 0; at < message.size(); at += piece) {
            md5.Add(context, bytes + at, std::min(piece, message.size() - at));
        }
        unsigned char split[16];
        md5.Finish(context, split);
        EXPECT_EQ(std::memcmp(split, whole, 16), 0) << "pieces of " << piece;
    }
}

TEST(Md5Digest, FinishWipesTheContext) {
    CMd5Digest md5;
    CMd5Digest::Context context;
    md5.Begin(context);
    md5.Add(context, reinterpret_cast<const unsigned char*>("secret"), 6);
    unsigned char digest[16];
    md5.Finish(context, digest);
    // The check covers the whole object, so a member added to the context must be wiped as well.
    const auto* raw = reinterpret_cast<const unsigned char*>(&context);
    for (size_t i = 0; i < sizeof context; ++i) {
        ASSERT_EQ(raw[i], 0) << "byte " << i;
    }
}

}  // namespace
