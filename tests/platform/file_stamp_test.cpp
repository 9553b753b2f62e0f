// StampFile (platform/file_identity.h) as the quick check relies on it: each field moves with the
// ordinary changes that leave the others as they were, and only a regular file is stamped. Shared by
// both back ends (on Windows under Wine).
#include "platform/file_identity.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class FileStampTest : public TempDirTest {
  protected:
    FileStamp Stamp(const std::string& relative) {
        FileStamp stamp;
        EXPECT_TRUE(StampFile(dir.Path(relative), stamp)) << relative;
        return stamp;
    }
    void Overwrite(const std::string& relative, const std::string& bytes) {
        std::fstream file(dir.path() / relative, std::ios::in | std::ios::out | std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
};

TEST_F(FileStampTest, GivesTheSizeTheTimesAndTheIdentity) {
    dir.WriteFile("file", "12345");
    const auto time = fs::file_time_type::clock::now() - std::chrono::hours(5);
    fs::last_write_time(dir.path() / "file", time);
    const FileStamp stamp = Stamp("file");
    EXPECT_EQ(stamp.size, 5u);
    FileIdentity identity;
    ASSERT_TRUE(IdentifyFile(dir.Path("file"), identity));
    EXPECT_TRUE(stamp.identity == identity);
    // The modification time is the one set, to the second at least, in nanoseconds since 1970.
    const auto set = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch() - std::chrono::hours(5));
    EXPECT_NEAR(static_cast<double>(stamp.modified / 1000000000), static_cast<double>(set.count()), 5.0);
    EXPECT_GT(stamp.changed, stamp.modified);
}

// A write that keeps the size and has its time set back still moves the change time.
TEST_F(FileStampTest, TheChangeTimeMovesWhenTheModificationTimeIsSetBack) {
    dir.WriteFile("file", "12345");
    const fs::path path = dir.path() / "file";
    // Set once before, as the C library may set whole seconds only (MinGW's does).
    const auto time = fs::last_write_time(path) - std::chrono::hours(1);
    fs::last_write_time(path, time);
    const FileStamp before = Stamp("file");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Overwrite("file", "54321");
    fs::last_write_time(path, time);
    const FileStamp after = Stamp("file");
    EXPECT_EQ(after.size, before.size);
    EXPECT_EQ(after.modified, before.modified);
    EXPECT_TRUE(after.identity == before.identity);
    EXPECT_NE(after.changed, before.changed);
}

TEST_F(FileStampTest, AFileRenamedInPlaceHasAnotherIdentity) {
    dir.WriteFile("file", "12345");
    dir.WriteFile("other", "54321");
    const FileStamp before = Stamp("file");
    fs::rename(dir.path() / "other", dir.path() / "file");
    EXPECT_FALSE(Stamp("file").identity == before.identity);
}

TEST_F(FileStampTest, OnlyARegularFileIsStamped) {
    fs::create_directory(dir.path() / "directory");
    FileStamp stamp;
    EXPECT_FALSE(StampFile(dir.Path("directory"), stamp));
    EXPECT_FALSE(StampFile(dir.Path("missing"), stamp));
#ifndef _WIN32
    dir.WriteFile("file", "x");
    fs::create_symlink(dir.path() / "file", dir.path() / "link");
    EXPECT_FALSE(StampFile(dir.Path("link"), stamp));
#endif
}

}  // namespace
