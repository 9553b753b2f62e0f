/*
 * Tests the zip reader against archives written to a temporary folder, covering opening, header
 * checks, reading, closing and the conversion of DOS times. A typical test takes a well-formed
 * fixture, bends one part of it, writes the bytes to disk and opens the resulting path. The
 * helpers run the open, read and close sequence and turn a thrown CZipException into a number that
 * a case table can hold. The stage matters: a bad directory shows in the constructor, a bad local
 * header or method on opening the entry, and a wrong CRC only on closing.
 */
#include "zip/zip_reader.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <vector>

#include "support/temp_dir.h"
#include "zip/zip_exception.h"
#include "zip/zip_fixture.h"

namespace {

// The sizes in the piece tests sit around this value (10,239, 10,240, 10,241), so changing it
// means choosing them anew.
constexpr std::uint32_t kPiece = 10240;

// The cause of the CZipException that `action` raises; 0 when it raises nothing.
int CauseOf(const std::function<void()>& action) {
    // Exceptions of unrelated types are not caught here; they leave the helper and fail the test.
    // The value 0 is free to mean success only as long as no cause uses it.
    try {
        action();
    } catch (const CZipException& error) {
        return error.Cause();
    }
    return 0;
}

// Reads the open entry in 10,240-byte pieces until one comes back short; returns the piece sizes.
std::vector<std::uint32_t> ReadPieces(CZipReader& reader, std::string& content) {
    // Content whose length is a multiple of the piece size ends with an empty piece: 20,480 bytes
    // give 10,240, 10,240 and 0. The final 0 is recorded as well, and the tests count on it.
    std::vector<std::uint32_t> pieces;
    std::vector<char> buffer(kPiece);
    for (;;) {
        const std::uint32_t n = reader.ReadCurrentEntry(buffer.data(), kPiece);
        pieces.push_back(n);
        // Appending comes before the test for a short piece, otherwise the tail of the content
        // would be lost.
        content.append(buffer.data(), n);
        if (n != kPiece) {
            return pieces;
        }
    }
}

std::tm LocalTime(std::time_t time) {
    // std::localtime returns a pointer to storage that a later call may overwrite, so the value is
    // copied out at once.
    return *std::localtime(&time);
}

// Closing is part of the sequence because the CRC is compared there. If any step throws, the
// content read so far is dropped and the caller's string keeps its old value.
std::string ReadWhole(CZipReader& reader) {
    std::string content;
    reader.OpenCurrentEntry();
    ReadPieces(reader, content);
    reader.CloseCurrentEntry();
    return content;
}

ZipFixture OneEntry(const ZipFixtureEntry& entry) {
    ZipFixture fixture;
    fixture.entries.push_back(entry);
    return fixture;
}

class ZipReaderTest : public TempDirTest {
  protected:
    // The file name is fixed, so a further call within a test goes to the same path. The loops
    // declare their reader inside the iteration, which destroys it before the next archive is
    // written.
    std::string Write(const std::string& bytes) {
        dir.WriteFile("archive.zip", bytes);
        return dir.Path("archive.zip");
    }
};

TEST_F(ZipReaderTest, RefusesWhatIsNotAOneDiskArchive) {
    const std::string content = "first entry";
    // Builds a new fixture on each call, so what one case bends does not reach the next.
    auto valid = [&] { return OneEntry(MakeEntry("a.txt", content)); };
    struct Case {
        const char* what;
        std::function<std::string()> bytes;
    };
    const Case cases[] = {
        {"empty file", [] { return std::string(); }},
        {"four bytes", [] { return std::string("PK\x05\x06", 4); }},
        {"end record alone at offset 0", [] { return ZipFixture().Build(); }},
        {"plain text", [] { return std::string(3000, 'x'); }},
        {"end record beyond 65,535 bytes from the end",
         [&] {
             ZipFixture f = valid();
             // The end record takes 22 bytes before its comment, so it starts 22 + 65,514 = 65,536
             // bytes from the end, one more than the reach of the search.
             f.comment = std::string(65514, 'c');
             return f.Build();
         }},
        {"this disk 1",
         [&] {
             ZipFixture f = valid();
             f.thisDisk = 1;
             return f.Build();
         }},
        {"directory on disk 1",
         [&] {
             ZipFixture f = valid();
             f.directoryDisk = 1;
             return f.Build();
         }},
        {"entry counts differ",
         [&] {
             ZipFixture f = valid();
             // The count for this disk keeps its default of 1, so the two counts in the end record
             // disagree.
             f.totalEntries = 2;
             return f.Build();
         }},
        {"directory ends beyond the end record",
         [&] {
             ZipFixture f = valid();
             f.directorySize = 1000;
             return f.Build();
         }},
        {"directory offset and size wrap around 32 bits",
         [&] {
             ZipFixture f = valid();
             // 0xFFFFFFF0 + 0x20 is 0x100000010, which 32-bit arithmetic cuts to 0x10. That sum
             // would look as if the directory ended before the end record, so the check has to
             // hold without wrapping.
             f.directoryOffset = 0xFFFFFFF0u;
             f.directorySize = 0x20;
             return f.Build();
         }},
        {"wrong central header signature",
         [&] {
             ZipFixture f = valid();
             f.entries[0].signature = 0x02014B51;
             return f.Build();
         }},
        {"no entries after a stub",
         [] {
             ZipFixture f;
             // Moves the end record from offset 0 to 7. Together with the case of the lone end
             // record this shows that an archive without entries is refused at either position.
             f.stub = "MZ stub";
             return f.Build();
         }},
        {"end signature in the comment is taken and its fields decide",
         [&] {
             ZipFixture f = valid();
             // Four signature bytes and 18 zeros make a complete 22-byte end record of their own,
             // nearer the end of the file than the real one. It states zero entries, so taking it
             // leads to refusal; a search that went on to the real record would accept the archive
             // and fail this case.
             f.comment = std::string("PK\x05\x06", 4) + std::string(18, '\0');
             return f.Build();
         }},
    };
    for (const Case& c : cases) {
        const std::string path = Write(c.bytes());
        // Only the constructor runs inside the lambda, so the refusal has to come from opening the
        // archive, before any entry is touched.
        EXPECT_EQ(CauseOf([&] { CZipReader reader(path); }), CZipException::kBadArchive) << c.what;
    }
}

TEST_F(ZipReaderTest, ExceptionNamesTheOpenArchive) {
    const std::string path = Write(std::string(100, 'x'));
    try {
        CZipReader reader(path);
        FAIL() << "a text file was accepted";
    } catch (const CZipException& error) {
        // Compared as paths, element by element, so that a doubled separator makes no difference.
        EXPECT_EQ(std::filesystem::path(error.FileName()), std::filesystem::path(path));
        EXPECT_EQ(error.OriginFlag(), 0);
    }
}

// A file that cannot be opened is reported as a FileException with the system's error code, apart
// from the CZipException used for bad content.
TEST_F(ZipReaderTest, FileErrorsPassThrough) {
    try {
        CZipReader reader(dir.Path("missing.zip"));
        FAIL() << "a missing archive was opened";
    } catch (const FileException& error) {
        EXPECT_EQ(error.Cause(), FileErrorCause::kFileNotFound);
        EXPECT_NE(error.SystemError(), 0);
        EXPECT_EQ(error.FileName(), dir.Path("missing.zip"));
    }
    // Just the exception type is pinned here, while the missing file above also fixes the cause
    // and the name.
    EXPECT_THROW(CZipReader reader(dir.path().string()), FileException);
}

TEST_F(ZipReaderTest, FindsTheEndRecordBehindCommentsAndStubs) {
    // 1,008 puts the end signature across the first two search windows; 65,513 is the longest comment
    // that leaves the record within reach.
    struct Case {
        std::size_t comment;
        std::size_t stub;
    };
    // With the 22 bytes of the end record, comments of 1,005 to 1,010 bytes start it 1,027 to
    // 1,032 bytes before the end of the file. The four signature bytes thus slide over the window
    // edge one byte at a time.
    const Case cases[] = {{0, 0},    {5, 0},      {1005, 0},  {1006, 0},      {1007, 0},
                          {1008, 0}, {1009, 0},   {1010, 0},  {2040, 0},      {0, 1},
                          {0, 4096}, {1008, 100}, {65513, 0}, {65513, 70000}, {0, 70000}};
    const std::string content = MixedContent(5000);
    for (const Case& c : cases) {
        ZipFixture fixture = OneEntry(MakeEntry("dir/entry.bin", content));
        // With a second entry in the archive, the name check below also proves that a new reader
        // stands on the first one.
        fixture.entries.push_back(MakeEntry("second.bin", "second"));
        fixture.comment = std::string(c.comment, 'c');
        fixture.stub = std::string(c.stub, 's');
        const std::string path = Write(fixture.Build());
        CZipReader reader(path);
        char name[32] = {};
        reader.GetCurrentEntryInfo(nullptr, name, sizeof name);
        EXPECT_STREQ(name, "dir/entry.bin") << "comment " << c.comment << ", stub " << c.stub;
        // The name comes from the central directory, whereas the content needs the local header
        // too. Checking both shows that each is found when a stub shifts the archive within the
        // file.
        EXPECT_EQ(ReadWhole(reader), content) << "comment " << c.comment << ", stub " << c.stub;
    }
}

TEST_F(ZipReaderTest, ReportsTheCentralHeaderFields) {
    ZipFixtureEntry entry = MakeEntry("name.txt", "hello, world", 8);
    // The two bytes differ, so reading them in the wrong order would show.
    entry.versionMadeBy = 0x0314;
    entry.versionNeeded = 20;
    entry.flags = 0x0002;
    entry.local.flags = 0x0002;
    entry.dosDateTime = DosDateTime(2021, 3, 4, 5, 6, 8);
    // Name, extra field and comment are 8, 5 and 3 bytes long, all different, so that mixed-up
    // length fields cannot pass.
    entry.extra = "EXTRA";
    entry.comment = "cmt";
    entry.internalAttributes = 1;
    entry.externalAttributes = 0x81A40021;
    const std::string path = Write(OneEntry(entry).Build());
    CZipReader reader(path);
    ZipEntryInfo info{};
    reader.GetCurrentEntryInfo(&info, nullptr, 0);
    EXPECT_EQ(info.m_versionMadeBy, 0x0314u);
    EXPECT_EQ(info.m_versionNeeded, 20u);
    EXPECT_EQ(info.m_flags, 0x0002u);
    EXPECT_EQ(info.m_compressionMethod, 8u);
    EXPECT_EQ(info.m_dosDateTime, entry.dosDateTime);
    EXPECT_EQ(info.m_crc32, Crc32("hello, world"));
    EXPECT_EQ(info.m_compressedSize, entry.data.size());
    EXPECT_EQ(info.m_uncompressedSize, 12u);
    EXPECT_EQ(info.m_fileNameLength, 8u);
    EXPECT_EQ(info.m_extraFieldLength, 5u);
    EXPECT_EQ(info.m_commentLength, 3u);
    EXPECT_EQ(info.m_diskNumberStart, 0u);
    EXPECT_EQ(info.m_internalAttributes, 1u);
    EXPECT_EQ(info.m_externalAttributes, 0x81A40021u);
    // tm counts years from 1900 and months from 0, so 121 and 2 stand for March 2021. The second
    // is even because DOS times are kept in steps of two seconds.
    const std::tm local = LocalTime(info.m_modificationTime);
    EXPECT_EQ(local.tm_year, 121);
    EXPECT_EQ(local.tm_mon, 2);
    EXPECT_EQ(local.tm_mday, 4);
    EXPECT_EQ(local.tm_hour, 5);
    EXPECT_EQ(local.tm_min, 6);
    EXPECT_EQ(local.tm_sec, 8);
}

TEST_F(ZipReaderTest, CopiesTheNameIntoBuffersOfEverySize) {
    struct Case {
        std::string name;
        std::uint32_t size;
        std::string expected;  // the first 16 bytes of the buffer afterwards
    };
    // The filler reveals which bytes were written: whatever lies past the given size must still be
    // '#' afterwards.
    const std::string hash(16, '#');
    // A terminator is written only if there is room after the name, and it is a single zero: the
    // 12-byte name with size 16 leaves bytes 13 to 15 untouched, unlike the padding of strncpy.
    // With size 0 nothing is written, even for an empty name.
    const Case cases[] = {
        {"dir/name.txt", 12, "dir/name.txt####"},                    // exact length: no terminator
        {"dir/name.txt", 13, std::string("dir/name.txt\0###", 16)},  // one more: terminated
        {"dir/name.txt", 16, std::string("dir/name.txt\0###", 16)},
        {"dir/name.txt", 5, "dir/n###########"},
        {"dir/name.txt", 0, hash},
        {"", 5, std::string("\0###############", 16)},
        {"", 0, hash},
    };
    for (const Case& c : cases) {
        const std::string path = Write(OneEntry(MakeEntry(c.name, "x")).Build());
        CZipReader reader(path);
        std::string buffer = hash;
        reader.GetCurrentEntryInfo(nullptr, buffer.data(), c.size);
        EXPECT_EQ(buffer, c.expected) << '"' << c.name << "\" into " << c.size;
    }
}

TEST_F(ZipReaderTest, ChecksTheLocalHeaderAgainstTheCentralOne) {
    const std::string content = MixedContent(3000);
    struct Case {
        const char* what;
        std::function<void(ZipFixtureEntry&)> bend;
        int cause;  // 0: the entry reads back whole
    };
    // The extra fields may differ in length between the headers, so the data has to be located by
    // the local header's own lengths; 300 extra bytes there move it by as much. In the last case,
    // 0xFFFFFFF0 plus the 30 fixed bytes of a local header would wrap to 14 in 32 bits and point
    // back into the file.
    const Case cases[] = {
        {"well formed", [](ZipFixtureEntry&) {}, 0},
        {"data descriptor flag with zero CRC and sizes",
         [](ZipFixtureEntry& e) {
             // Bit 3 says that the CRC and sizes follow the data, so the zeros in the local header
             // must not count as a mismatch with the central one.
             e.flags = e.local.flags = 0x0008;
             e.local.crc = e.local.compressedSize = e.local.uncompressedSize = 0;
         },
         0},
        {"longer local extra field", [](ZipFixtureEntry& e) { e.local.extra = std::string(300, 'e'); }, 0},
        {"longer central extra field", [](ZipFixtureEntry& e) { e.extra = std::string(40, 'e'); }, 0},
        {"CRC differs", [](ZipFixtureEntry& e) { e.local.crc ^= 1; }, CZipException::kBadArchive},
        {"compressed size differs", [](ZipFixtureEntry& e) { e.local.compressedSize += 1; },
         CZipException::kBadArchive},
        {"uncompressed size differs", [](ZipFixtureEntry& e) { e.local.uncompressedSize -= 1; },
         CZipException::kBadArchive},
        {"method differs", [](ZipFixtureEntry& e) { e.local.method = 0; }, CZipException::kBadArchive},
        {"name length differs despite the data descriptor flag",
         [](ZipFixtureEntry& e) {
             // The flag excuses the CRC and the sizes, not the length of the name.
             e.flags = e.local.flags = 0x0008;
             e.local.name += "x";
         },
         CZipException::kBadArchive},
        {"local signature wrong", [](ZipFixtureEntry& e) { e.local.signature = 0x04034B51; },
         CZipException::kBadArchive},
        {"local header offset beyond the end of the file",
         [](ZipFixtureEntry& e) { e.localHeaderOffset = 1000000; }, CZipException::kBadArchive},
        {"local header offset near 4 GiB", [](ZipFixtureEntry& e) { e.localHeaderOffset = 0xFFFFFFF0u; },
         CZipException::kBadArchive},
    };
    for (const Case& c : cases) {
        ZipFixtureEntry entry = MakeEntry("entry.bin", content);
        c.bend(entry);
        const std::string path = Write(OneEntry(entry).Build());
        // Constructed outside CauseOf: these archives must open, and the fault may surface only
        // once the entry itself is opened.
        CZipReader reader(path);
        std::string read;
        EXPECT_EQ(CauseOf([&] { read = ReadWhole(reader); }), c.cause) << c.what;
        // On failure the assignment to read does not happen, so there is content to compare only
        // in the cases that succeed.
        if (c.cause == 0) {
            EXPECT_EQ(read, content) << c.what;
        }
    }
}

TEST_F(ZipReaderTest, RefusesUnsupportedMethodsWhenTheEntryIsOpened) {
    for (std::uint16_t method : {1, 6, 9, 12, 14, 99}) {
        // MakeEntry writes the method into both headers, so they agree and the refusal is due to
        // the method alone.
        const std::string path = Write(OneEntry(MakeEntry("e.bin", "content", method)).Build());
        CZipReader reader(path);  // opening the archive does not look at the method
        EXPECT_EQ(CauseOf([&] { reader.OpenCurrentEntry(); }), CZipException::kBadArchive) << method;
    }
}

TEST_F(ZipReaderTest, ReadsInPiecesUpToTheRecordedSize) {
    for (std::uint16_t method : {0, 8}) {
        for (std::size_t size : {0, 1, 10239, 10240, 10241, 20480, 50000}) {
            const std::string content = MixedContent(size);
            const std::string path = Write(OneEntry(MakeEntry("e.bin", content, method)).Build());
            CZipReader reader(path);
            reader.OpenCurrentEntry();
            std::string read;
            const std::vector<std::uint32_t> pieces = ReadPieces(reader, read);
            EXPECT_EQ(read, content) << "method " << method << ", size " << size;
            // 10,240 bytes give 10,240 / 10,240 + 1 = 2 pieces, the last one empty; 50,000 bytes
            // give 5, the last of 9,040.
            EXPECT_EQ(pieces.size(), size / kPiece + 1) << "method " << method << ", size " << size;
            EXPECT_EQ(pieces.back(), size % kPiece) << "method " << method << ", size " << size;
            // The entry is still open and fully read, so closing the archive also compares its
            // CRC, which has to match here.
            EXPECT_NO_THROW(reader.CloseArchive());
        }
    }
}

TEST_F(ZipReaderTest, ReadOfNothingReadsNothing) {
    const std::string content = MixedContent(100);
    const std::string path = Write(OneEntry(MakeEntry("e.bin", content)).Build());
    CZipReader reader(path);
    char byte = 0;
    // The constructor selects an entry but does not open it, so reading at this point has no
    // current entry.
    EXPECT_EQ(CauseOf([&] { reader.ReadCurrentEntry(&byte, 1); }), CZipException::kNoCurrentEntry);
    reader.OpenCurrentEntry();
    // Neither a zero length nor a null buffer may use up data: the full 100 bytes must still come
    // out below.
    EXPECT_EQ(reader.ReadCurrentEntry(&byte, 0), 0u);
    EXPECT_EQ(reader.ReadCurrentEntry(nullptr, 10), 0u);
    std::string read;
    ReadPieces(reader, read);
    EXPECT_EQ(read, content);
    reader.CloseCurrentEntry();
    EXPECT_EQ(CauseOf([&] { reader.ReadCurrentEntry(&byte, 1); }), CZipException::kNoCurrentEntry);
}

TEST_F(ZipReaderTest, ComparesTheCrcOnlyOfAWholeEntry) {
    const std::string content = MixedContent(30000);
    ZipFixtureEntry entry = MakeEntry("e.bin", content);
    // XOR with a nonzero value is certain to give a different CRC. It goes into both headers, so
    // the comparison between them passes and only the content disagrees.
    SetSizes(entry, Crc32(content) ^ 0x5A5A, entry.compressedSize, entry.uncompressedSize);
    const std::string path = Write(OneEntry(entry).Build());

    CZipReader early(path);
    early.OpenCurrentEntry();
    std::vector<char> buffer(kPiece);
    // Reads 10,240 of 30,000 bytes. A CRC over part of the content says nothing, so closing has to
    // stay quiet.
    EXPECT_EQ(early.ReadCurrentEntry(buffer.data(), kPiece), kPiece);
    EXPECT_NO_THROW(early.CloseArchive());

    CZipReader whole(path);
    EXPECT_EQ(CauseOf([&] { ReadWhole(whole); }), CZipException::kCrcMismatch);

    CZipReader closingArchive(path);
    closingArchive.OpenCurrentEntry();
    std::string read;
    // Reading to the end raises nothing and yields the right bytes; the mismatch is reported by
    // closing, here through CloseArchive with the entry still open.
    ReadPieces(closingArchive, read);
    EXPECT_EQ(read, content);
    EXPECT_EQ(CauseOf([&] { closingArchive.CloseArchive(); }), CZipException::kCrcMismatch);
}

TEST_F(ZipReaderTest, StopsAtTheRecordedSizeOfDataThatInflatesFurther) {
    const std::string content = MixedContent(100000);
    const std::string prefix = content.substr(0, 1000);
    for (bool prefixCrc : {true, false}) {
        ZipFixtureEntry entry = MakeEntry("e.bin", content);
        // The data inflates to 100,000 bytes but 1,000 are recorded. Reading has to stop there,
        // and the CRC covers just those bytes: that of the prefix passes, that of the full content
        // fails.
        SetSizes(entry, prefixCrc ? Crc32(prefix) : Crc32(content), entry.compressedSize, 1000);
        const std::string path = Write(OneEntry(entry).Build());
        CZipReader reader(path);
        reader.OpenCurrentEntry();
        std::string read;
        EXPECT_EQ(ReadPieces(reader, read), std::vector<std::uint32_t>{1000});
        EXPECT_EQ(read, prefix);
        EXPECT_EQ(CauseOf([&] { reader.CloseCurrentEntry(); }), prefixCrc ? 0 : CZipException::kCrcMismatch);
    }
}

TEST_F(ZipReaderTest, DamagedDataEndsInAnErrorNotAWait) {
    const std::string content = MixedContent(40000);
    struct Case {
        const char* what;
        std::function<void(ZipFixtureEntry&)> bend;
        int cause;
    };
    // The first case fills the data with 0xFF: a deflate stream starts with a final-block bit and
    // two type bits, and type 3 is reserved, so inflating fails at the first block. The sizes stay
    // as they were, which lets the header checks pass.
    const Case cases[] = {
        {"invalid deflate block type",
         [](ZipFixtureEntry& e) { e.data = std::string(e.data.size(), '\xFF'); }, CZipException::kDataError},
        {"deflate stream cut short",
         [](ZipFixtureEntry& e) {
             e.data.resize(e.data.size() / 2);
             // Both headers get the halved size, so they agree and the fault lies in the stream:
             // the input runs out while output is still due.
             SetSizes(e, e.crc, static_cast<std::uint32_t>(e.data.size()), e.uncompressedSize);
         },
         CZipException::kBufferError},
        {"stored data shorter than its recorded size",
         [&](ZipFixtureEntry& e) {
             e = MakeEntry("e.bin", content, 0);
             e.data.resize(1000);
             SetSizes(e, e.crc, 1000, e.uncompressedSize);
         },
         CZipException::kBadArchive},
        {"stored data beyond the end of the file",
         [&](ZipFixtureEntry& e) {
             e = MakeEntry("e.bin", content, 0);
             SetSizes(e, e.crc, 1000000, 1000000);
         },
         CZipException::kBadArchive},
        {"deflated data beyond the end of the file",
         [](ZipFixtureEntry& e) {
             // Only the central sizes change. Without the flag, their difference from the local
             // ones would itself give kBadArchive, and the case would prove nothing about the
             // data.
             e.flags = e.local.flags = 0x0008;
             e.compressedSize = 0x7FFFFFFF;
             e.uncompressedSize = 0x7FFFFFFF;
         },
         CZipException::kBadArchive},
    };
    for (const Case& c : cases) {
        ZipFixtureEntry entry = MakeEntry("e.bin", content);
        c.bend(entry);
        ZipFixture fixture = OneEntry(entry);
        const std::string path = Write(fixture.Build());
        CZipReader reader(path);
        EXPECT_EQ(CauseOf([&] { ReadWhole(reader); }), c.cause) << c.what;
    }
}

TEST_F(ZipReaderTest, CloseArchiveTwiceDoesNothingTheSecondTime) {
    const std::string path = Write(OneEntry(MakeEntry("e.bin", "content")).Build());
    CZipReader reader(path);
    reader.OpenCurrentEntry();
    EXPECT_NO_THROW(reader.CloseArchive());
    EXPECT_NO_THROW(reader.CloseArchive());
    // After closing, use of the reader is reported as a file error, not as a missing entry.
    EXPECT_THROW(reader.GetCurrentEntryInfo(nullptr, nullptr, 0), FileException);
}

TEST(DosDateTimeToTime, NormalisesLikeMktime) {
    struct Case {
        std::uint32_t dos;
        int year, month, day, hour, minute, second;  // local time expected
    };
    // Month 0 is December 1979 and day 0 of it the last day of November, hence 30 November. 62
    // seconds, the most that the five-bit field of two-second steps can hold, carry into the
    // minute. 29 February 2023 becomes 1 March. The year 2099 lies beyond signed 32-bit time but
    // within the unsigned range.
    const Case cases[] = {
        {DosDateTime(1980, 0, 0, 0, 0, 0), 1979, 11, 30, 0, 0, 0},
        {DosDateTime(1980, 1, 1, 0, 0, 62), 1980, 1, 1, 0, 1, 2},
        {DosDateTime(2024, 2, 29, 13, 45, 58), 2024, 2, 29, 13, 45, 58},
        {DosDateTime(2023, 2, 29, 23, 59, 58), 2023, 3, 1, 23, 59, 58},
        {DosDateTime(2099, 12, 31, 23, 59, 58), 2099, 12, 31, 23, 59, 58},
    };
    for (const Case& c : cases) {
        const std::tm local = LocalTime(DosDateTimeToTime(c.dos));
        EXPECT_EQ(local.tm_year + 1900, c.year) << std::hex << c.dos;
        EXPECT_EQ(local.tm_mon + 1, c.month) << std::hex << c.dos;
        EXPECT_EQ(local.tm_mday, c.day) << std::hex << c.dos;
        EXPECT_EQ(local.tm_hour, c.hour) << std::hex << c.dos;
        EXPECT_EQ(local.tm_min, c.minute) << std::hex << c.dos;
        EXPECT_EQ(local.tm_sec, c.second) << std::hex << c.dos;
    }
}

TEST(DosDateTimeToTime, GivesNoTimeBeyond32Bits) {
    // 2107 is the last year a DOS date can hold, while unsigned 32-bit seconds since 1970 run out
    // in 2106, so the result is 0 and not a wrapped time.
    EXPECT_EQ(DosDateTimeToTime(DosDateTime(2107, 12, 31, 23, 59, 58)), 0u);
}

}  // namespace
