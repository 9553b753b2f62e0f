/*
 * Runs the extraction of an archive's first entry against archives built in a temporary directory,
 * and checks the return code, the output path and what is on disk. The tests tell two kinds of
 * failure apart: one before the output file exists leaves the caller's text in the output path and
 * the directory untouched, one after it leaves the path set and a file behind. Among the later
 * failures, a CRC mismatch comes after the entry's time and attributes are applied, a full disk
 * before. Extract resets the output path before each call, so repeated calls in one test stay
 * independent.
 */
#include "zip/first_entry_extraction.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <vector>

#include "support/file_size_limit.h"
#include "support/hostile_paths.h"
#include "support/temp_dir.h"
#include "zip/zip_exception.h"
#include "zip/zip_fixture.h"
#include "zip/zip_reader.h"

namespace fs = std::filesystem;

namespace {

// Stands in the output path before each call. It can't be mistaken for a path beside the archive,
// so finding it afterwards shows that the extraction did not set the path.
const std::string kCallerText = "http://update.invalid/files/app.zip";

// Makes a directory the current one for the length of a test.
class CurrentDirectory {
  public:
    // The initializer reads the old directory before the body changes it; the destructor goes back
    // even when a failed ASSERT leaves the test early.
    explicit CurrentDirectory(const fs::path& directory) : m_previous(fs::current_path()) {
        fs::current_path(directory);
    }
    ~CurrentDirectory() { fs::current_path(m_previous); }

  private:
    fs::path m_previous;
};

// Lists files and directories by name, with forward slashes on every platform. Two equal sets say
// nothing about contents, so a test that cares about a file's bytes has to read them as well.
std::set<std::string> TreeOf(const fs::path& root) {
    std::set<std::string> paths;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        paths.insert(item.path().lexically_relative(root).generic_string());
    }
    return paths;
}

// The file's last-write time in local time, as "YYYY-MM-DD hh:mm:ss".
std::string LocalModificationTime(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    // A DOS time in a zip entry has no time zone and is taken as local time, so the comparison is
    // made in local time too and holds in whatever zone the test runs.
    const std::time_t time = info.st_mtime;
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::localtime(&time));
    return text;
}

bool OwnerMayWrite(const std::string& path) {
    return (fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none;
}

ZipFixture OneEntry(const ZipFixtureEntry& entry) {
    ZipFixture fixture;
    fixture.entries.push_back(entry);
    return fixture;
}

// The archive sits where the file refresh puts it: data/data_tmp.dat, with a subdirectory beside it.
class ExtractionTest : public TempDirTest {
  protected:
    // With data/sub in place, an entry such as "sub/inner.txt" can be unpacked, while
    // "missing/file.txt" has no directory to go to.
    void SetUp() override { fs::create_directories(dir.path() / "data" / "sub"); }

    std::string WriteArchive(const std::string& bytes) {
        dir.WriteFile("data/data_tmp.dat", bytes);
        return dir.Path("data/data_tmp.dat");
    }

    // Without the reset, a case that fails early would show the path left by the case before it.
    // An empty expectedSize means that the caller has no size to compare.
    int Extract(const std::string& archivePath, std::optional<std::uint64_t> expectedSize = std::nullopt) {
        outputPath = kCallerText;
        return ExtractFirstEntry(archivePath, outputPath, expectedSize);
    }

    std::string outputPath;
};

// The manifest's size for the file: an entry that records another size (a bomb of zeros whose file is
// small, say) creates nothing; the right size unpacks as ever.
TEST_F(ExtractionTest, AnEntryOfAnotherSizeThanExpectedCreatesNothing) {
    const std::string zeros(4 * 1024 * 1024, '\0');
    const std::string archive = WriteArchive(OneEntry(MakeEntry("payload.bin", zeros)).Build());
    // Zero is among the wrong sizes because it must count as a real expectation, unlike an empty
    // optional. The two values next to the true size rule out a comparison that only sets an upper
    // or a lower limit.
    for (std::uint64_t expected : {std::uint64_t{0}, std::uint64_t{100}, std::uint64_t{zeros.size() - 1},
                                   std::uint64_t{zeros.size() + 1}}) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(Extract(archive, expected), 1);
        EXPECT_EQ(outputPath, kCallerText);
        EXPECT_FALSE(dir.Exists("data/payload.bin"));
    }
    // Succeeds with the same archive, which shows that the refusals above came from the size and
    // not from the archive.
    ASSERT_EQ(Extract(archive, zeros.size()), 0);
    EXPECT_EQ(fs::file_size(dir.path() / "data" / "payload.bin"), zeros.size());
}

TEST_F(ExtractionTest, UnpacksTheFirstEntryBesideTheArchiveWithItsTime) {
    // 30,000 bytes take more than one copy piece: two of 10,240 and a rest of 9,520.
    const std::string content = MixedContent(30000);
    ZipFixtureEntry entry = MakeEntry("payload.bin", content);
    // The second is even because DOS times count in steps of two seconds; an odd one would come
    // back one lower.
    entry.dosDateTime = DosDateTime(2019, 6, 15, 10, 20, 30);
    ZipFixture fixture = OneEntry(entry);
    fixture.entries.push_back(MakeEntry("second.bin", "second"));
    fixture.entries.push_back(MakeEntry("third.bin", "third", 0));

    ASSERT_EQ(Extract(WriteArchive(fixture.Build())), 0);
    // Paths are compared as fs::path, element by element, so a different separator on Windows
    // makes no difference.
    EXPECT_EQ(fs::path(outputPath), dir.path() / "data" / "payload.bin");
    EXPECT_EQ(dir.ReadFile("data/payload.bin"), content);
    EXPECT_EQ(LocalModificationTime(outputPath), "2019-06-15 10:20:30");
    EXPECT_FALSE(dir.Exists("data/second.bin"));
    EXPECT_FALSE(dir.Exists("data/third.bin"));
}

// However the archive's path is given, the output path comes back absolute, beside the archive.
TEST_F(ExtractionTest, OutputPathIsAbsoluteAndBesideTheArchive) {
    struct Case {
        const char* name;
        const char* entryName;
        const char* content;
        const char* currentDir;   // under the test's directory; null: left as it is
        const char* archivePath;  // as handed over; null: the archive's absolute path
        const char* output;       // under the test's directory
    };
    const Case cases[] = {
        {"relative archive path", "payload.bin", "relative", ".", "data/data_tmp.dat", "data/payload.bin"},
        {"archive path without a directory", "payload.bin", "here", "data", "data_tmp.dat",
         "data/payload.bin"},
        {"entry into an existing subdirectory", "sub/inner.txt", "inner", nullptr, nullptr,
         "data/sub/inner.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string archive = WriteArchive(OneEntry(MakeEntry(c.entryName, c.content)).Build());
        // Holds a guard only in the cases that change the directory. It is destroyed at the end of
        // each round, so the next case starts from the original directory.
        std::optional<CurrentDirectory> current;
        if (c.currentDir != nullptr) {
            current.emplace(dir.path() / c.currentDir);
        }
        EXPECT_EQ(Extract(c.archivePath != nullptr ? c.archivePath : archive), 0);
        EXPECT_EQ(fs::path(outputPath), dir.path() / fs::path(c.output));
        EXPECT_EQ(dir.ReadFile(c.output), c.content);
    }
}

// A caller that must not replace a file learns the path before anything is unpacked; names the
// extraction refuses have none.
TEST_F(ExtractionTest, TheOutputPathIsKnownBeforeUnpacking) {
    const std::string archive = WriteArchive(OneEntry(MakeEntry("sub/inner.txt", "inner")).Build());
    std::string path;
    ASSERT_TRUE(FirstEntryOutputPath(archive, path));
    EXPECT_EQ(fs::path(path), dir.path() / "data" / "sub" / "inner.txt");
    // Asking for the path must leave the disk alone; the file appears with the Extract below.
    EXPECT_FALSE(dir.Exists("data/sub/inner.txt"));
    ASSERT_EQ(Extract(archive), 0);
    // equivalent compares the files themselves and not the spelling of their paths, and it needs
    // the file to exist, so it has to follow the extraction.
    EXPECT_TRUE(fs::equivalent(outputPath, path));

    // One name for each kind of refusal: parent, root, drive, directory, empty, device and
    // trailing dot. The full list is in the test of failures before the file exists.
    for (const char* name :
         {"../escaped.txt", "/escaped.txt", "C:escaped.txt", "newdir/", "", "COM1", "x.txt."}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(FirstEntryOutputPath(WriteArchive(OneEntry(MakeEntry(name, "x")).Build()), path));
    }
    EXPECT_FALSE(FirstEntryOutputPath(WriteArchive(std::string(5000, 'z')), path));
    EXPECT_FALSE(FirstEntryOutputPath(dir.Path("data/missing.zip"), path));
}

// The old file is 50,000 bytes and the new content 5, so a file opened without truncation would
// keep 49,995 old bytes at its end.
TEST_F(ExtractionTest, TruncatesAnExistingFile) {
    dir.WriteFile("data/payload.bin", std::string(50000, 'o'));
    ASSERT_EQ(Extract(WriteArchive(OneEntry(MakeEntry("payload.bin", "short")).Build())), 0);
    EXPECT_EQ(dir.ReadFile("data/payload.bin"), "short");
}

TEST_F(ExtractionTest, EntriesOfBoundarySizes) {
    for (std::uint16_t method : {0, 8}) {
        // The sizes lie around the copy piece of 10,240 bytes: nothing, a single byte, exactly one
        // piece, exactly two, and two with one byte over. With exact multiples no short piece
        // marks the end of the data.
        for (std::size_t size : {0, 1, 10240, 2 * 10240, 2 * 10240 + 1}) {
            const std::string content = MixedContent(size);
            ASSERT_EQ(Extract(WriteArchive(OneEntry(MakeEntry("payload.bin", content, method)).Build())), 0)
                << "method " << method << ", size " << size;
            EXPECT_EQ(dir.ReadFile("data/payload.bin"), content) << "method " << method << ", size " << size;
        }
    }
}

TEST_F(ExtractionTest, ReadOnlyEntryEndsAsAPlainWritableFile) {
    ZipFixtureEntry entry = MakeEntry("payload.bin", "locked");
    entry.versionMadeBy = 0x0014;     // made on MS-DOS: the low byte holds its attributes
    entry.externalAttributes = 0x21;  // read-only, archive
    ASSERT_EQ(Extract(WriteArchive(OneEntry(entry).Build())), 0);
    // After a success the entry's read-only attribute does not stay on the file; after a CRC
    // mismatch, as the next test shows, it does.
    EXPECT_TRUE(OwnerMayWrite(outputPath));
    EXPECT_EQ(dir.ReadFile("data/payload.bin"), "locked");
}

TEST_F(ExtractionTest, CrcMismatchLeavesTheFileWithTheEntrysTimeAndAttributes) {
    const std::string content = MixedContent(25000);
    ZipFixtureEntry entry = MakeEntry("payload.bin", content);
    // Flips one bit of the CRC in both headers. They still agree with each other, so the header
    // comparison passes and the mismatch shows only once all the data has been unpacked.
    SetSizes(entry, Crc32(content) ^ 1, entry.compressedSize, entry.uncompressedSize);
    entry.dosDateTime = DosDateTime(2001, 2, 3, 4, 5, 6);
    entry.externalAttributes = 0x01;
    EXPECT_EQ(Extract(WriteArchive(OneEntry(entry).Build())), 1);
    EXPECT_EQ(fs::path(outputPath), dir.path() / "data" / "payload.bin");
    // The data itself is undamaged and is written in full; only the return code tells the caller
    // that the check failed.
    EXPECT_EQ(dir.ReadFile("data/payload.bin"), content);
    EXPECT_EQ(LocalModificationTime(outputPath), "2001-02-03 04:05:06");
    EXPECT_FALSE(OwnerMayWrite(outputPath));  // not cleared after the failure
}

TEST_F(ExtractionTest, FailureBeforeTheFileExistsLeavesEverythingAsItWas) {
    // Makes a sound archive whose entry has the given name, so that the name alone can be the
    // reason for the refusal.
    auto named = [](const std::string& name) { return OneEntry(MakeEntry(name, "escape")).Build(); };
    struct Case {
        const char* what;
        std::string bytes;
    };
    ZipFixture multiDisk = OneEntry(MakeEntry("payload.bin", "x"));
    multiDisk.thisDisk = 1;
    ZipFixture noEntries;
    noEntries.stub = "stub";
    // The list is the same on every platform, so names that only Windows treats specially have to
    // be refused elsewhere too. "sub/../data_tmp.dat" stays inside data but leads back to the
    // archive, which would be overwritten while it is being read.
    std::vector<Case> cases = {
        {"not a zip archive", std::string(5000, 'z')},
        {"multi-disk archive", multiDisk.Build()},
        {"no entries", noEntries.Build()},
        {"leading slash", named("/escaped.txt")},
        {"leading backslash", named("\\escaped.txt")},
        {"drive", named("C:escaped.txt")},
        {"drive and root", named("C:\\escaped.txt")},
        {"parent", named("../escaped.txt")},
        {"parent after a directory", named("sub/../../escaped.txt")},
        {"parent with backslashes", named("sub\\..\\..\\escaped.txt")},
        {"parent alone", named("..")},
        {"parent at the end", named("sub/..")},
        {"existing directory", named("sub/")},
        {"directory with a backslash", named("newdir\\")},
        {"directory that does not exist", named("newdir/")},
        {"file in a directory that does not exist", named("missing/file.txt")},
        {"the archive itself", named("data_tmp.dat")},
        {"the archive through a directory", named("sub/../data_tmp.dat")},
        {"empty name", named("")},
        // names Windows cannot hold or reads as another file: judged before anything is opened
        {"device", named("COM1")},
        {"device with an extension", named("nul.txt")},
        {"trailing blank", named("payload.bin ")},
        {"trailing dot", named("payload.bin.")},
        {"trailing dot in a directory", named("sub./payload.bin")},
        {"stream", named("data_tmp.dat:x")},
        {"short-name shape", named("DATA_T~1.DAT")},
        {"question mark", named("a?b")},
        {"control character", named("a\x01")},
    };
    // The archive lies in data/: the shared table's spellings reach the test's directory and beyond.
    const std::vector<std::string> hostile = HostilePaths(dir.path().string(), "escaped.txt");
    for (const std::string& name : hostile) {
        // The case keeps a pointer into the string in hostile. The loop therefore takes names by
        // reference, and hostile must stay unchanged until the cases have run.
        cases.push_back({name.c_str(), named(name)});
    }
    for (const Case& c : cases) {
        const std::string archive = WriteArchive(c.bytes);
        // Taken after the archive is written, so the archive belongs to the expected state.
        const std::set<std::string> before = TreeOf(dir.path());
        EXPECT_EQ(Extract(archive), 1) << c.what;
        EXPECT_EQ(outputPath, kCallerText) << c.what;
        EXPECT_EQ(TreeOf(dir.path()), before) << c.what;
        // The tree holds names only; reading the bytes back shows that the archive was neither
        // truncated nor overwritten.
        EXPECT_EQ(dir.ReadFile("data/data_tmp.dat"), c.bytes) << c.what;
    }
    EXPECT_EQ(Extract(dir.Path("data/missing.zip")), 1);
    EXPECT_EQ(outputPath, kCallerText);
}

TEST_F(ExtractionTest, EntryNamedLikeAHardLinkToTheArchiveIsRefused) {
    const std::string bytes = OneEntry(MakeEntry("alias.dat", "overwrite")).Build();
    const std::string archive = WriteArchive(bytes);
    // The link is a second name for the same file. Comparing paths would not reveal that, and
    // opening alias.dat for writing would empty the archive before its entry is read.
    fs::create_hard_link(archive, dir.path() / "data" / "alias.dat");
    EXPECT_EQ(Extract(archive), 1);
    EXPECT_EQ(outputPath, kCallerText);
    EXPECT_EQ(dir.ReadFile("data/data_tmp.dat"), bytes);
}

TEST_F(ExtractionTest, FailureAfterTheFileExistsLeavesItNamed) {
    const std::string content = MixedContent(30000);
    struct Case {
        const char* what;
        ZipFixtureEntry entry;
        std::size_t size;  // of the file left behind
    };
    // MakeEntry deflates for method 8 alone, so this data is the plain content under a method
    // number that the extraction does not support.
    ZipFixtureEntry method12 = MakeEntry("payload.bin", content, 12);
    ZipFixtureEntry localMismatch = MakeEntry("payload.bin", content);
    // Changes the local header only, so it disagrees with the central directory.
    localMismatch.local.crc ^= 1;
    ZipFixtureEntry corrupt = MakeEntry("payload.bin", content);
    // Overwrites 16 bytes in the middle of the deflate stream without changing its length, so the
    // recorded sizes stay true.
    corrupt.data.replace(corrupt.data.size() / 2, 16, std::string(16, '\xFF'));
    ZipFixtureEntry storedShort = MakeEntry("payload.bin", content, 0);
    storedShort.data.resize(100);
    // The compressed size matches the 100 bytes present while the uncompressed size stays 30,000,
    // a contradiction for a stored entry.
    SetSizes(storedShort, storedShort.crc, 100, storedShort.uncompressedSize);
    ZipFixtureEntry endsEarly = MakeEntry("payload.bin", content);
    // The headers promise 35,000 bytes but the stream ends properly after 30,000, and all of those
    // are left in the file.
    SetSizes(endsEarly, endsEarly.crc, endsEarly.compressedSize, endsEarly.uncompressedSize + 5000);
    const Case cases[] = {
        {"method 12", method12, 0},
        {"local header mismatch", localMismatch, 0},
        {"stored data shorter than recorded", storedShort, 0},
        {"deflate stream ends before the recorded size", endsEarly, content.size()},
    };
    // A size of 0 means that the fault is found after the file is created and before any data is
    // written to it.
    for (const Case& c : cases) {
        EXPECT_EQ(Extract(WriteArchive(OneEntry(c.entry).Build())), 1) << c.what;
        EXPECT_EQ(fs::path(outputPath), dir.path() / "data" / "payload.bin") << c.what;
        EXPECT_EQ(dir.ReadFile("data/payload.bin").size(), c.size) << c.what;
    }
    // Kept out of the table because the number of bytes unpacked before the damage is noticed is
    // not fixed; it can only be said to be less than the whole.
    EXPECT_EQ(Extract(WriteArchive(OneEntry(corrupt).Build())), 1);
    EXPECT_EQ(fs::path(outputPath), dir.path() / "data" / "payload.bin");
    EXPECT_LT(dir.ReadFile("data/payload.bin").size(), content.size());
}

// Whichever write finds the disk full, the last one included, the extraction fails before the file
// is given the entry's time and attributes, and the file holds exactly what fitted.
TEST_F(ExtractionTest, FullDiskEndsWithWhatFittedAndNoEntryStatus) {
    struct Case {
        const char* what;
        std::size_t size;  // of the entry
        std::uint64_t room;
    };
    // The rooms run from nothing to one byte less than the entry. In the last two cases everything
    // but the final byte fits, so the failure can surface as late as the last write of buffered
    // bytes.
    const Case cases[] = {
        {"no room at all", 600000, 0},
        {"room for a few bytes", 600000, 1},
        {"room for one copy piece", 600000, 10240},
        {"room for 64 KiB", 600000, 65536},
        {"room for 256 KiB", 600000, 262144},
        {"room for half the entry", 600000, 300000},
        {"one byte short", 600000, 599999},
        {"a small entry, one byte short", 30000, 29999},
    };
    for (std::uint16_t method : {0, 8}) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + ", method " + std::to_string(method);
            const std::string content = MixedContent(c.size);
            ZipFixtureEntry entry = MakeEntry("payload.bin", content, method);
            entry.dosDateTime = DosDateTime(2001, 2, 3, 4, 5, 6);
            entry.externalAttributes = 0x01;
            const std::string archive = WriteArchive(OneEntry(entry).Build());
            int result = -1;
            {
                // Set after the archive is written, since the limit applies to that file too, and
                // ended with the block, before the results are checked.
                FileSizeLimit limit(c.room);
                if (!limit.Active()) {
                    GTEST_SKIP() << "no limit on the size of written files here";
                }
                result = Extract(archive);
            }
            EXPECT_EQ(result, 1) << what;
            EXPECT_EQ(fs::path(outputPath), dir.path() / "data" / "payload.bin") << what;
            // Compared inside EXPECT_TRUE so that a failure does not print hundreds of thousands
            // of bytes. With a room of 0 the file exists and is empty.
            EXPECT_TRUE(dir.ReadFile("data/payload.bin") == content.substr(0, c.room)) << what;
            EXPECT_NE(LocalModificationTime(outputPath), "2001-02-03 04:05:06") << what;
            // The entry asks for read-only, so a writable file shows that its attributes were not
            // applied.
            EXPECT_TRUE(OwnerMayWrite(outputPath)) << what;
        }
    }
    // With room for all of it, the same entry unpacks.
    const std::string content = MixedContent(600000);
    const std::string archive = WriteArchive(OneEntry(MakeEntry("payload.bin", content)).Build());
    // The limit equals the content's length, so a file that fits exactly must not count as a full
    // disk. Where limits are not available, the loop above has already skipped the test.
    FileSizeLimit limit(content.size());
    EXPECT_EQ(Extract(archive), 0);
    EXPECT_TRUE(dir.ReadFile("data/payload.bin") == content);
}

// Damaged data ends the copy with the reader's exception: the file holds every byte the reader handed
// out before it. The deflate stream is 400,000 bytes in stored blocks, then a block of the reserved type.
TEST_F(ExtractionTest, DamagedDataLeavesWhatWasHandedOutBeforeIt) {
    const std::string content = MixedContent(600000);
    std::string stream;
    for (std::size_t at = 0; at < 400000; at += 50000) {
        // A stored block gives its length low byte first, then the complement: 50,000 is 0xC350,
        // written 50 C3, and its complement 0x3CAF is written AF 3C. Stored blocks end on a byte
        // boundary, so the next header starts with a whole byte.
        const char header[] = {0x00, '\x50', '\xC3', '\xAF', '\x3C'};  // not final, stored, 50,000 bytes
        stream.append(header, sizeof header);
        stream.append(content, at, 50000);
    }
    stream += '\x07';  // final, reserved type
    ZipFixtureEntry entry = MakeEntry("payload.bin", content);
    entry.data = stream;
    // The compressed size is the stream's true length, eight blocks of 50,005 bytes and one byte
    // more, or 400,041. The headers thus agree, and the error has to come from the stream itself.
    SetSizes(entry, entry.crc, static_cast<std::uint32_t>(stream.size()), entry.uncompressedSize);
    const std::string archive = WriteArchive(OneEntry(entry).Build());

    // Reads the entry directly to learn what the reader delivers before it throws, which gives the
    // extraction an exact length to match. Bytes of the call that throws are not counted, because
    // append runs only after a call returns.
    std::string handedOut;
    {
        CZipReader reader(archive);
        reader.OpenCurrentEntry();
        std::vector<char> piece(10240);
        try {
            for (;;) {
                const std::uint32_t n = reader.ReadCurrentEntry(piece.data(), 10240);
                handedOut.append(piece.data(), n);
                if (n != 10240) {
                    break;
                }
            }
        } catch (const CZipException&) {
        }
    }
    // Without these limits the comparison below could pass on two empty files, or on a stream that
    // was never found damaged.
    ASSERT_GT(handedOut.size(), 300000u);
    ASSERT_LT(handedOut.size(), content.size());

    EXPECT_EQ(Extract(archive), 1);
    EXPECT_EQ(fs::path(outputPath), dir.path() / "data" / "payload.bin");
    EXPECT_TRUE(dir.ReadFile("data/payload.bin") == handedOut);
}

TEST_F(ExtractionTest, OutputIsBoundedByTheRecordedSize) {
    // 8 MiB of zeros deflate to some 8 KiB; the entry claims 4,096 bytes.
    const std::string zeros(8 << 20, '\0');
    const std::string prefix(4096, '\0');
    for (bool prefixCrc : {true, false}) {
        ZipFixtureEntry entry = MakeEntry("payload.bin", zeros);
        // Both headers claim 4,096 bytes while the compressed size stays true. The CRC of the
        // first 4,096 zeros makes the entry consistent and the extraction succeeds; the CRC of all
        // 8 MiB makes it fail, with the file no longer for that.
        SetSizes(entry, prefixCrc ? Crc32(prefix) : Crc32(zeros), entry.compressedSize, 4096);
        EXPECT_EQ(Extract(WriteArchive(OneEntry(entry).Build())), prefixCrc ? 0 : 1);
        EXPECT_EQ(fs::file_size(dir.path() / "data" / "payload.bin"), 4096u);
    }
}

// Whatever single byte is damaged, the extraction ends; when it reports success the file holds exactly
// the entry's data, and nothing appears outside the archive's directory.
TEST_F(ExtractionTest, DamageAnywhereIsDetectedOrHarmless) {
    // The content is short because the loops below run one extraction for each byte of the archive
    // and each mask.
    const std::string content = MixedContent(300);
    ZipFixture fixture = OneEntry(MakeEntry("payload.bin", content));
    fixture.entries.push_back(MakeEntry("second.bin", "second entry"));
    fixture.comment = "comment";
    const std::string original = fixture.Build();
    // 0x01 flips the lowest bit, which makes a small change to a number or letter; 0xFF flips all
    // eight.
    for (unsigned char mask : {0x01, 0xFF}) {
        for (std::size_t i = 0; i < original.size(); ++i) {
            const fs::path caseDir = dir.path() / "case";
            // Starts each round with an empty directory; a file left by the round before would be
            // counted as added by this one.
            fs::remove_all(caseDir);
            fs::create_directories(caseDir);
            std::string damaged = original;
            damaged[i] = static_cast<char>(damaged[i] ^ mask);
            dir.WriteFile("case/a.zip", damaged);
            outputPath = kCallerText;
            const int result = ExtractFirstEntry((caseDir / "a.zip").string(), outputPath);
            ASSERT_TRUE(result == 0 || result == 1);
            // The damaged byte may lie in the entry's name, so the file is looked up by the
            // returned path and not as payload.bin.
            if (result == 0) {
                // The launcher's paths are UTF-8 (Windows reads a narrow name in its ANSI code page).
                std::ifstream in(fs::u8path(outputPath), std::ios::binary);
                std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                EXPECT_EQ(read, content) << "byte " << i << " ^ " << int{mask};
            }
            if (outputPath != kCallerText) {
                EXPECT_EQ(fs::path(outputPath).parent_path(), caseDir) << "byte " << i << " ^ " << int{mask};
            }
            // Besides the archive, at most the one file that the output path names, directly in "case".
            std::set<std::string> added = TreeOf(dir.path());
            // erase returns how many elements it removed, so 1 shows that the known path is still
            // there and at the same time takes it out of the set.
            for (const char* known : {"case", "case/a.zip", "data", "data/sub"}) {
                EXPECT_EQ(added.erase(known), 1u) << known << ", byte " << i << " ^ " << int{mask};
            }
            // Ties the output path to the disk: a path that was set must have its file, and a path
            // left alone must mean that no file was created, whatever the return code.
            EXPECT_EQ(added.size(), outputPath != kCallerText ? 1u : 0u)
                << "byte " << i << " ^ " << int{mask};
            for (const std::string& path : added) {
                EXPECT_EQ(fs::path(path).parent_path(), fs::path("case")) << path;
            }
        }
    }
}

TEST_F(ExtractionTest, UnpacksAnArchiveMadeByAnotherTool) {
#ifndef LORVANE_PYTHON
    GTEST_SKIP() << "python3 runs on the build machine only";
#else
    const std::string archive = dir.Path("data/data_tmp.dat");
    // An archive from another writer guards against an error that the fixture and the reader might
    // share. The repeated text comes to 45,000 bytes, the time again has an even second, and the
    // second entry must not be unpacked.
    const std::string script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.writestr(zipfile.ZipInfo('made.txt', (2022, 7, 8, 9, 10, 12)), 'made by python ' * 3000, "
        "zipfile.ZIP_DEFLATED)\n"
        "    z.writestr('other.txt', 'other')\n"
        "    z.comment = b'generated'\n";
    dir.WriteFile("make.py", script);
    const std::string command = std::string(LORVANE_PYTHON) + " " + dir.Path("make.py") + " " + archive;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_EQ(Extract(archive), 0);
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        expected += "made by python ";
    }
    EXPECT_EQ(dir.ReadFile("data/made.txt"), expected);
    EXPECT_EQ(LocalModificationTime(outputPath), "2022-07-08 09:10:12");
    EXPECT_FALSE(dir.Exists("data/other.txt"));
#endif
}

}  // namespace
