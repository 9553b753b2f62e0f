// The manifest's names in a launcher built without LORVANE_MANIFEST_CODE_PAGE: read in the system's ANSI
// code page. Run with a Chinese locale, so code page 936.
#include <windows.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/manifest_text.h"
#include "support/temp_dir.h"
#include "update/manifest/manifest_path.h"
#include "util/code_page.h"
#include "util/paths.h"

namespace {

// 数据\昞\文件.txt in GBK: the second byte of 昞 has the value of a backslash.
const std::string kGbkPath = "\xca\xfd\xbe\xdd\\\x95\x5c\\\xce\xc4\xbc\xfe.txt";

TEST(ManifestCodePage, WithoutTheSettingTheSystemsCodePageReadsTheManifest) {
    ASSERT_EQ(GetACP(), 936u) << "run this test with LC_ALL=zh_CN.UTF-8";
    EXPECT_TRUE(IsManifestLeadByte(0x81));
    EXPECT_TRUE(IsManifestLeadByte(0xFE));
    EXPECT_FALSE(IsManifestLeadByte(0x5C));
    EXPECT_FALSE(IsManifestLeadByte(0x80));
    // The separator search steps over the double-byte characters: after the first separator (4) the
    // next one is at 7, not the trail byte at 6.
    EXPECT_EQ(FindChar(kGbkPath, '\\', ManifestLeadByteRule(), 5), 7);
}

TEST(ManifestCodePage, ANameBecomesTheUnicodePathItStandsFor) {
    EXPECT_EQ(ManifestNameToPath(kGbkPath), u8"数据\\昞\\文件.txt");
    EXPECT_EQ(ManifestNameToPath(""), "");
    EXPECT_EQ(ManifestNameToPath("plain"), "plain");
    std::string local;
    ASSERT_TRUE(LocalRelativePath("\xca\xfd\xbe\xdd/\x95\x5c\\\xce\xc4\xbc\xfe.txt", local));
    EXPECT_EQ(local, u8"数据/昞\\文件.txt");
    // The trail byte is no separator, so "x\x95\x5c.." is one name, not a parent reference; the byte-wise
    // check refuses it all the same, and a real parent reference stays refused after the conversion.
    EXPECT_FALSE(LocalRelativePath("x\\\x95\x5c..\\y", local));
    EXPECT_FALSE(LocalRelativePath("\xca\xfd\\..\\y", local));
}

class DirectoriesTest : public TempDirTest {};

TEST_F(DirectoriesTest, EnsureDirectoriesKeepsADoubleByteCharacterWhole) {
    std::string local;
    ASSERT_TRUE(LocalRelativePath(kGbkPath, local));
    std::string base = dir.path().string() + "\\";
    EXPECT_EQ(EnsureDirectories(base + ToNativeSeparators(local)), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / L"\u6570\u636e" / L"\u661e"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / L"\u6570\u636e" / L"\u661e" / L"\u6587\u4ef6.txt"));
    // Had the 0x5C byte split the name, a directory of the lead byte alone would have appeared.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / L"\u6570\u636e"),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
