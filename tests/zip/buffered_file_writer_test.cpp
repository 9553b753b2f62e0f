/*
 * Checks that bytes given to a buffered writer reach an open file complete, in order and in writes
 * of the buffer's size, and that a failed write is reported. The fixture opens out.bin before each
 * test, and the looping tests open the same path again for every case. Where the destructor's part
 * matters, the writer lives in an inner block, so that it is gone before the file is closed and
 * read back.
 */
#include "zip/buffered_file_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"
#include "zip/zip_fixture.h"

namespace fs = std::filesystem;

namespace {

class BufferedFileWriterTest : public TempDirTest {
  protected:
    void SetUp() override {
        path = dir.Path("out.bin");
        ASSERT_TRUE(file.Open(path, File::Mode::kCreateExclusive, nullptr));
    }

    std::uint64_t SizeOnDisk() const { return fs::file_size(path); }

    std::string path;
    File file;
};

TEST_F(BufferedFileWriterTest, FileHoldsEveryPieceInOrder) {
    struct Case {
        const char* what;
        std::size_t capacity;
        std::vector<std::size_t> pieces;
    };
    // Content lengths follow from the pieces: 13 times 10,240 is 133,120 bytes, which is two
    // buffers of 65,536 and a rest of 2,048 that a flush or the destructor must still write.
    const Case cases[] = {
        {"nothing written", 16, {}},
        {"pieces smaller than the buffer, across its end", 4, {1, 1, 1, 1, 1, 3, 2}},
        {"pieces of the buffer's size", 4, {4, 4}},
        {"a piece over two buffers and a half", 4, {10}},
        {"empty pieces between others", 4, {0, 3, 0, 2, 0}},
        {"copy pieces into a larger buffer", 65536, std::vector<std::size_t>(13, 10240)},
    };
    for (const bool flushFirst : {true, false}) {
        for (const Case& c : cases) {
            const std::string what =
                std::string(c.what) + (flushFirst ? ", flushed" : ", left to the destructor");
            ASSERT_TRUE(file.Open(path, File::Mode::kCreateExclusive, nullptr)) << what;
            std::size_t total = 0;
            for (std::size_t piece : c.pieces) {
                total += piece;
            }
            const std::string content = MixedContent(total);
            {
                // The block ends before file.Close(), because the destructor needs an open file
                // for the bytes still in the buffer.
                BufferedFileWriter writer(file, c.capacity);
                std::size_t at = 0;
                for (std::size_t piece : c.pieces) {
                    // For the last empty piece, at is already 5, the length of the content; the
                    // pointer is then one past the last byte, which is valid for a write of
                    // nothing.
                    writer.Write(content.data() + at, piece);
                    at += piece;
                }
                if (flushFirst) {
                    writer.Flush();
                }
            }
            file.Close();
            EXPECT_EQ(dir.ReadFile("out.bin"), content) << what;
        }
    }
}

TEST_F(BufferedFileWriterTest, BytesReachTheFileInWritesOfTheBuffersSize) {
    BufferedFileWriter writer(file, 8);
    writer.Write("1234567", 7);
    EXPECT_EQ(SizeOnDisk(), 0u);
    // 7 + 2 is 9 bytes: eight fill the buffer and go out, the ninth waits for the Flush.
    writer.Write("89", 2);
    EXPECT_EQ(SizeOnDisk(), 8u);
    writer.Flush();
    EXPECT_EQ(SizeOnDisk(), 9u);
    // Nothing is pending now; a writer that failed to reset its fill count would add the "9"
    // again.
    writer.Flush();
    EXPECT_EQ(SizeOnDisk(), 9u);
    file.Close();
    EXPECT_EQ(dir.ReadFile("out.bin"), "123456789");
}

// The file ends with what fitted; the bytes of the failed write are not offered again, neither by a
// later Flush nor by the destructor, once there would be room for them.
TEST_F(BufferedFileWriterTest, FullDiskRaisesOnceAndLeavesWhatFitted) {
    struct Case {
        const char* what;
        std::size_t written;  // with a buffer of 100 bytes and room for 250
        bool raisedByWrite;
    };
    // Two full buffers put 200 bytes on disk and leave room for 50. With 300 the third buffer
    // fills inside Write and fails there; with 280 or 251, the 80 or 51 bytes left wait for Flush.
    const Case cases[] = {
        {"the buffer filled by a write", 300, true},
        {"the rest written by the final flush", 280, false},
        {"the final flush one byte over", 251, false},
    };
    const std::string content = MixedContent(300);
    for (const Case& c : cases) {
        ASSERT_TRUE(file.Open(path, File::Mode::kCreateExclusive, nullptr)) << c.what;
        FileSizeLimit limit(250);
        if (!limit.Active()) {
            GTEST_SKIP() << "no limit on the size of written files here";
        }
        {
            BufferedFileWriter writer(file, 100);
            FileErrorCause cause = FileErrorCause::kNone;
            try {
                writer.Write(content.data(), c.written);
                EXPECT_FALSE(c.raisedByWrite) << c.what;
                writer.Flush();
            } catch (const FileException& error) {
                cause = error.Cause();
            }
            EXPECT_EQ(cause, FileErrorCause::kDiskFull) << c.what;
            // From here a writer that still held its 80 bytes in the second case would succeed in
            // appending them, and the file would no longer end at 250.
            limit.Lift();
            writer.Flush();
        }
        file.Close();
        EXPECT_EQ(dir.ReadFile("out.bin"), content.substr(0, 250)) << c.what;
    }
}

TEST_F(BufferedFileWriterTest, WriteToAClosedFileRaises) {
    BufferedFileWriter writer(file, 4);
    writer.Write("ab", 2);
    file.Close();
    EXPECT_THROW(writer.Flush(), FileException);
    // Four bytes fill the buffer of 4, so this Write has to go to the file itself and raises
    // without a Flush.
    EXPECT_THROW(writer.Write("abcd", 4), FileException);
    EXPECT_EQ(dir.ReadFile("out.bin"), "");
}

}  // namespace
