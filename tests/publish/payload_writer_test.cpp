/*
 * Writes payloads into a temporary directory and reads them back by other means. Zip archives go
 * through the launcher's own ExtractFirstEntry and then through Python's zipfile, so an error
 * shared by the writer and the extraction would still show. Plain copies are compared byte for
 * byte, and digests are computed again from the source file.
 */
#include "site/payload_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "util/md5_digest.h"
#include "zip/first_entry_extraction.h"

namespace {

using PayloadWriterTest = TempDirTest;

// Gives the same bytes on every run, so a failure can be repeated. The compressible kind holds
// each letter for 7 bytes and cycles through 13 of them, repeating after 91 bytes; the other kind
// is noise that deflate can hardly shrink.
std::string Pattern(size_t length, bool compressible) {
    std::string bytes(length, '\0');
    uint32_t state = 2024;
    for (size_t i = 0; i < length; ++i) {
        state = state * 1103515245u + 12345u;
        // The top byte of the state is used because the low bits of such a generator repeat after
        // very few steps.
        bytes[i] = compressible ? static_cast<char>('a' + (i / 7) % 13) : static_cast<char>(state >> 24);
    }
    return bytes;
}

std::string DigestOf(const std::string& path) {
    CMd5Digest md5;
    // Starts as an empty string, so there is a terminated text to return even if nothing is
    // written to it.
    char text[52] = "";
    md5.DigestFile(path.c_str(), text);
    return text;
}

// A second, independent reader: Python's zipfile checks every CRC and counts the entries. One
// interpreter for all archives, since starting one is slow.
std::string PythonZipListing(const std::vector<std::string>& archives) {
    std::string command =
        std::string(LORVANE_TEST_PYTHON) +
        " -c \"import sys, zipfile\n"
        "for a in sys.argv[1:]:\n"
        "    z = zipfile.ZipFile(a); print('bad' if z.testzip() else 'ok', len(z.namelist()))\"";
    for (const std::string& archive : archives) {
        // The quotes keep a path with blanks as one argument for the shell that popen starts.
        command += " '" + archive + "'";
    }
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "no python";
    }
    std::string output;
    char buffer[256];
    size_t got;
    // Reads until the script closes its output; pclose then waits for it to finish.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    pclose(pipe);
    return output;
}

TEST_F(PayloadWriterTest, EveryArchiveIsReadBackByTheLaunchersExtraction) {
    const struct {
        std::string entryName;
        std::string content;
    } cases[] = {
        {"empty.txt", ""},
        {"hello.txt", "hello, world\n"},
        {"two_pieces.bin", Pattern(2 * 10240, false)},  // exactly two of the extraction's copy pieces
        {"noise.bin", Pattern(300000, false)},          // larger than deflate's output and input blocks
        {"text.log", Pattern(1 << 20, true)},
        {"\xe6\x95\xb0\xe6\x8d\xae.bin", "non-ASCII entry name"},  // UTF-8
    };
    int index = 0;
    std::vector<std::string> archives;
    std::string allFine;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entryName);
        std::string source = "src/" + std::to_string(index) + ".in";
        // Every archive gets a directory of its own, because the extraction writes its file beside
        // the archive. The source is named after the index, so the unpacked name can come only
        // from the entry name passed in.
        std::string archive = "pkg" + std::to_string(index) + "/payload.zip";
        ++index;
        dir.WriteFile(source, c.content);
        // The writer does not create missing directories; FailuresSayWhichFile relies on that.
        std::filesystem::create_directories((dir.path() / archive).parent_path());

        PayloadResult result;
        std::string error;
        ASSERT_TRUE(
            WriteZipPayload(dir.Path(source), dir.Path(archive), c.entryName, 1700000000, result, error))
            << error;
        // The digest is that of the unpacked content, not of the archive.
        EXPECT_EQ(result.digest, DigestOf(dir.Path(source)));
        EXPECT_EQ(result.sourceBytes, c.content.size());
        EXPECT_EQ(result.payloadBytes, std::filesystem::file_size(dir.Path(archive)));

        // A value that no extraction would give, so the comparison below fails if the path is not
        // set.
        std::string unpacked = "untouched";
        EXPECT_EQ(ExtractFirstEntry(dir.Path(archive), unpacked), 0);
        std::filesystem::path expected = dir.path() / archive;
        expected.replace_filename(c.entryName);
        EXPECT_EQ(std::filesystem::path(unpacked), expected);
        EXPECT_EQ(dir.ReadFile(expected.lexically_relative(dir.path()).string()), c.content);
        archives.push_back(dir.Path(archive));
        allFine += "ok 1\n";
    }
    // One "ok 1" per archive, in order: the checksums hold and there is exactly one entry.
    EXPECT_EQ(PythonZipListing(archives), allFine);
}

TEST_F(PayloadWriterTest, PlainCopyKeepsTheBytesAndDigestsThem) {
    std::string content = Pattern(70000, false);
    dir.WriteFile("in.bin", content);
    PayloadResult result;
    std::string error;
    ASSERT_TRUE(WritePlainPayload(dir.Path("in.bin"), dir.Path("out.bin"), result, error)) << error;
    EXPECT_EQ(dir.ReadFile("out.bin"), content);
    EXPECT_EQ(result.digest, DigestOf(dir.Path("in.bin")));
    EXPECT_EQ(result.sourceBytes, content.size());
}

TEST_F(PayloadWriterTest, FailuresSayWhichFile) {
    dir.WriteFile("in.bin", "x");
    PayloadResult result;
    std::string error;
    EXPECT_FALSE(WritePlainPayload(dir.Path("missing"), dir.Path("out"), result, error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    EXPECT_FALSE(
        WriteZipPayload(dir.Path("in.bin"), dir.Path("no/such/dir/out.zip"), "in.bin", 0, result, error));
    // The error string is reused, but the first message cannot satisfy this search, since it
    // concerned other paths.
    EXPECT_NE(error.find("no/such/dir/out.zip"), std::string::npos) << error;
}

}  // namespace
