// The launcher's paths on Windows: UTF-8 inside, UTF-16 at the system, long paths in the "\\?\" form,
// and the manifest's names converted from their code page. Run with a C.UTF-8 locale, so that Wine's
// ANSI code page is 1252, which has no Chinese characters at all.
#include "platform/win32/path_text.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/current_process.h"
#include "platform/exclusive_file_lock.h"
#include "platform/file.h"
#include "platform/file_operations.h"
#include "platform/file_reading.h"
#include "platform/file_tree.h"
#include "platform/own_file.h"
#include "platform/stdio_file.h"
#include "platform/win32/code_page_text.h"
#include "support/temp_dir.h"
#include "util/paths.h"

namespace {

// 数据\昞\文件.txt in GBK: the second byte of 昞 has the value of a backslash.
const std::string kGbkName = "\xca\xfd\xbe\xdd\\\x95\x5c\\\xce\xc4\xbc\xfe.txt";

TEST(PathText, EveryUtf16StringComesBackFromTheRoundTrip) {
    const std::wstring cases[] = {
        L"",
        L"C:\\plain\\ascii.txt",
        L"C:\\\u6e38\u620f\u76ee\u5f55\\kw.exe",
        L"\U0001F600 astral",  // a surrogate pair: one four-byte sequence
        std::wstring(1, static_cast<wchar_t>(0xD800)) + L"lone high",
        L"lone low" + std::wstring(1, static_cast<wchar_t>(0xDC00)),
        std::wstring{static_cast<wchar_t>(0xDC00), static_cast<wchar_t>(0xD800)},  // a pair reversed
    };
    for (const std::wstring& text : cases) {
        EXPECT_EQ(PathTextToUtf16(PathTextFromUtf16(text)), text);
    }
    EXPECT_EQ(PathTextFromUtf16(L"\u6e38\u620f"), u8"游戏");
    EXPECT_EQ(PathTextFromUtf16(L"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(PathText, BytesThatStartNoSequenceBecomeTheReplacementCharacter) {
    struct Case {
        std::string text;
        std::wstring wide;
    };
    const Case cases[] = {
        {"a\x80z", L"a\uFFFDz"},                            // a stray continuation byte
        {"\xC0\xAF", L"\uFFFD\uFFFD"},                      // an overlong "/" is no separator
        {"\xE6\xB8", L"\uFFFD\uFFFD"},                      // cut short
        {"\xF5\x80\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
        {u8"游", L"\u6e38"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathTextToUtf16(c.text), c.wide) << c.text;
    }
}

TEST(PathText, OnlyALongPathTakesTheLongFormNormalisedAsTheSystemWould) {
    EXPECT_EQ(Win32Path(u8"C:\\short\\游戏.txt"), L"C:\\short\\\u6e38\u620f.txt");
    const std::string name(250, 'n');
    EXPECT_EQ(Win32Path("C:\\a/./b\\..\\" + name + "\\x.txt"),
              L"\\\\?\\C:\\a\\" + std::wstring(name.begin(), name.end()) + L"\\x.txt");
    EXPECT_EQ(Win32Path("\\\\server\\share\\" + name),
              L"\\\\?\\UNC\\server\\share\\" + std::wstring(name.begin(), name.end()));
    const std::string already = "\\\\?\\C:\\" + name;
    EXPECT_EQ(Win32Path(already), std::wstring(already.begin(), already.end()));
}

TEST(ManifestCodePage, AGbkNameIsReadInCodePage936WhateverTheSystemsCodePage) {
    EXPECT_EQ(GetACP(), 1252u) << "run this test with LC_ALL=C.UTF-8";
    EXPECT_EQ(CodePageTextToPath(kGbkName, 936), u8"数据\\昞\\文件.txt");
    EXPECT_TRUE(IsLeadByteOf(936, 0x95));
    EXPECT_FALSE(IsLeadByteOf(936, 0x5C));
    EXPECT_FALSE(IsLeadByteOf(1252, 0x95));
    EXPECT_FALSE(IsLeadByteOf(65001, 0xE6));  // UTF-8 needs no stepping over
    EXPECT_EQ(CodePageTextToPath("", 936), "");
    // On this system the same bytes are Latin letters: the build setting is what makes them Chinese.
    EXPECT_NE(CodePageTextToPath(kGbkName, CP_ACP), u8"数据\\昞\\文件.txt");
}

// The launcher's file operations where a user may install it: under a Chinese name on a system whose
// code page has no Chinese characters, and deeper than the classic 260-character limit.
class InstallDirectoryTest : public TempDirTest {
  protected:
    static std::string Narrow(const std::wstring& wide) { return PathTextFromUtf16(wide); }
    std::string Base() const { return Narrow(dir.path().wstring()) + "\\"; }

    // Every operation of the update run on one launcher directory `base` (with its trailing separator).
    void ExerciseIn(const std::string& base) {
        const std::string data = base + "data\\";
        ASSERT_EQ(EnsureDirectories(data + "unpack_tmp\\x"), 0);
        ASSERT_TRUE(FileExists(data + "unpack_tmp"));

        ExclusiveFileLock lock;
        EXPECT_EQ(lock.TryLock(data + "update.lock"), ExclusiveFileLock::Result::kLocked);

        {
            StdioFile stream = OpenStdioFile(data + "main.htm", "wb");
            ASSERT_TRUE(stream);
            std::fputs("manifest", stream.get());
        }
        {
            ReadOnlyFile manifest((data + "main.htm").c_str());
            uint32_t size = 0;
            ASSERT_TRUE(manifest.Size(size));
            EXPECT_EQ(size, 8u);
        }
        for (const OwnFileAccess access :
             {OwnFileAccess::kCreate, OwnFileAccess::kAppend, OwnFileAccess::kRead}) {
            std::FILE* stream = OpenOwnFile(data + "install.journal", access);
            ASSERT_NE(stream, nullptr);
            if (access != OwnFileAccess::kRead) {
                std::fputs("journal", stream);
            }
            std::fclose(stream);
        }
        std::uint64_t journalSize = 0;
        ASSERT_TRUE(OwnFileSize(data + "install.journal", journalSize));
        EXPECT_EQ(journalSize, 14u);

        File download;
        ASSERT_TRUE(download.Open(data + "unpack_tmp\\payload", File::Mode::kCreateExclusive, nullptr));
        download.Write("payload", 7);
        download.Close();
        FileStatus status;
        ASSERT_TRUE(GetFileStatus(data + "unpack_tmp\\payload", status));
        EXPECT_EQ(status.size, 7u);
        EXPECT_EQ(status.fullName, data + "unpack_tmp\\payload");
        status.attributes = FILE_ATTRIBUTE_READONLY;
        SetFileStatus(data + "unpack_tmp\\payload", status);

        std::string drive, directory;
        ASSERT_TRUE(SplitPath(data + "unpack_tmp\\payload", drive, directory));
        EXPECT_EQ(drive + directory, data + "unpack_tmp\\");

        const std::string target = base + u8"子目录\\文件.txt";
        ASSERT_EQ(EnsureDirectories(target), 0);
        ASSERT_TRUE(InstallFileAtomically(data + "unpack_tmp\\payload", target + ".new", target));
        EXPECT_TRUE(IsSameFile(target, base + u8"子目录\\.\\文件.txt"));
        EXPECT_FALSE(FileExists(target + ".new"));

        EXPECT_TRUE(RemoveTree(data + "unpack_tmp\\"));
        EXPECT_FALSE(FileExists(data + "unpack_tmp"));
        lock.Release();
        EXPECT_TRUE(RemoveFile(data + "update.lock"));
        EXPECT_TRUE(RemoveFile(data + "main.htm"));
        EXPECT_TRUE(RemoveFile(data + "install.journal"));
        EXPECT_TRUE(ApplyFileAttributes(target, FILE_ATTRIBUTE_NORMAL));
        EXPECT_TRUE(RemoveFile(target));
        for (const std::string& level : {base + u8"子目录", data}) {
            EXPECT_TRUE(RemoveDirectoryW(Win32Path(level).c_str())) << level;
        }
    }
};

TEST_F(InstallDirectoryTest, AChineseNameOnASystemWithoutChineseCharacters) {
    const std::string base = Base() + u8"游戏目录\\";
    ASSERT_EQ(EnsureDirectories(base), 0);
    // The directory bears the Chinese name itself, not question marks of the code page.
    ASSERT_TRUE(std::filesystem::is_directory(dir.path() / L"\u6e38\u620f\u76ee\u5f55"));
    ExerciseIn(base);
}

TEST_F(InstallDirectoryTest, ADirectoryPathOfMoreThan300Characters) {
    std::string base = Base();
    std::vector<std::string> levels;
    while (base.size() <= 300) {
        base += std::string(60, 'd') + "\\";
        levels.push_back(base);
    }
    ASSERT_EQ(EnsureDirectories(base), 0);
    ASSERT_TRUE(FileExists(base));
    ExerciseIn(base);
    // The tree is deeper than the test support's clean-up reaches.
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        EXPECT_TRUE(RemoveDirectoryW(Win32Path(*level).c_str())) << *level;
    }
}

}  // namespace
