// The ANSI code page as the Windows back end meets it; run with a Chinese locale, so code page 936.
#include <windows.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/system_code_page.h"
#include "platform/system_text.h"
#include "support/temp_dir.h"
#include "util/code_page.h"
#include "util/paths.h"

namespace {

// 数据\昞\文件.txt in GBK: the second byte of 昞 has the value of a backslash.
const std::string kGbkPath = "\xca\xfd\xbe\xdd\\\x95\x5c\\\xce\xc4\xbc\xfe.txt";

TEST(AnsiCodePage, TheSystemCodePageIsGbk) {
    ASSERT_EQ(GetACP(), 936u) << "run this test with LC_ALL=zh_CN.UTF-8";
    EXPECT_TRUE(IsSystemLeadByte(0x81));
    EXPECT_TRUE(IsSystemLeadByte(0xFE));
    EXPECT_FALSE(IsSystemLeadByte(0x5C));
    EXPECT_FALSE(IsSystemLeadByte(0x80));
    // The separator search steps over the double-byte characters: after the first separator (4) the
    // next one is at 7, not the trail byte at 6.
    EXPECT_EQ(FindChar(kGbkPath, '\\', SystemLeadByteRule(), 5), 7);
}

TEST(AnsiCodePage, SystemTextBecomesUtf8) {
    EXPECT_EQ(SystemTextToUtf8(kGbkPath), u8"数据\\昞\\文件.txt");
    EXPECT_EQ(SystemTextToUtf8(""), "");
    EXPECT_EQ(SystemTextToUtf8("plain"), "plain");
}

class DirectoriesTest : public TempDirTest {};

TEST_F(DirectoriesTest, EnsureDirectoriesKeepsADoubleByteCharacterWhole) {
    std::string base = dir.path().string() + "\\";
    EXPECT_EQ(EnsureDirectories(base + kGbkPath), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / L"\u6570\u636e" / L"\u661e"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / L"\u6570\u636e" / L"\u661e" / L"\u6587\u4ef6.txt"));
    // Had the 0x5C byte split the name, a directory of the lead byte alone would have appeared.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / L"\u6570\u636e"),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
