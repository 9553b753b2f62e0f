// The catalogue of the launcher's texts: the language a run shows, the placeholders filled in, and
// the default build's words, which must stay those the launcher has always shown.
#include "app/texts.h"

#include <gtest/gtest.h>

#include <string>

#include "app/status_texts.h"
#include "lorvane_config.h"

namespace {

TEST(Texts, FillTextReplacesEachPlaceholderOnce) {
    const struct {
        std::string text;
        std::string filled;
    } cases[] = {
        {"{path} ....", "a/b.txt ...."},      {"{received} / {total} ({received})", "5 / 9 (5)"},
        {"no placeholder", "no placeholder"}, {"{unknown} and {", "{unknown} and {"},
        {"{path}{path}", "a/b.txta/b.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FillText(c.text, {{"path", "a/b.txt"}, {"received", "5"}, {"total", "9"}}), c.filled)
            << c.text;
    }
    // A value is never read for placeholders of its own: a path may hold braces.
    EXPECT_EQ(FillText("file {path}, {total}", {{"path", "{total}"}, {"total", "3"}}), "file {total}, 3");
}

TEST(Texts, TheUsersLanguagePicksTheCatalogueRow) {
    const char* const languages[] = {"zh-CN", "en", "de", "pt-BR"};
    const TextCatalogue catalogue = {languages, 4, nullptr, 0, true};
    const struct {
        const char* user;
        size_t row;
    } cases[] = {
        {"en_US.UTF-8", 1},
        {"zh_CN.UTF-8", 0},
        {"zh_TW.UTF-8", 0},
        {"de_DE@euro", 2},
        {"de", 2},
        {"pt_BR.UTF-8", 3},
        {"pt_PT", 3},
        {"EN", 1},
        {"en-GB", 1},
        {"C", 0},
        {"C.UTF-8", 0},
        {"POSIX", 0},
        {"", 0},
        {"fr_FR.UTF-8", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchLanguage(catalogue, c.user), c.row) << "'" << c.user << "'";
    }
    const TextCatalogue englishFirst = {languages, 4, nullptr, 1, true};
    EXPECT_EQ(MatchLanguage(englishFirst, "fr_FR"), 1u);
}

// The default build (zh-CN, the settings' defaults) says what the launcher has always said.
TEST(Texts, TheDefaultBuildShowsTodaysTexts) {
    const std::string site = LORVANE_MAKER_SITE;
    const struct {
        TextKey key;
        std::string text;
    } cases[] = {
        {TextKey::kStart, "启动 Tavelin....正在检查文件,请等待...."},
        {TextKey::kEnd, "检查结束,启动程序."},
        {TextKey::kMissingProgram, "执行文件未找到,请从官网下载最新版本软件,谢谢 \r\n官网 " + site},
        {TextKey::kUnstartableProgram, "执行文件无法启动,请从官网下载最新版本软件,谢谢 \r\n官网 " + site},
        {TextKey::kAboutTitle, "关于 Tavelin"},
        {TextKey::kAboutVersion, "Tavelin 1.1版"},
        {TextKey::kAboutCopyright, "Copyright (C) 2026"},
        {TextKey::kAboutMenu, "关于 Zelt(&A)..."},
        {TextKey::kAboutOk, "确定"},
        {TextKey::kWindowTitle, "Lorvane v1.2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text(c.key), c.text) << kTextKeyNames[static_cast<size_t>(c.key)];
    }

    FileReport file;
    file.path = "data/readme.txt";
    const struct {
        FileStep step;
        std::string text;
    } steps[] = {
        {FileStep::kChecking, ""},  {FileStep::kDownloading, "更新文件:data/readme.txt ...."},
        {FileStep::kUnpacking, ""}, {FileStep::kInstalling, ""},
        {FileStep::kDone, ""},      {FileStep::kFailed, ""},
    };
    for (const auto& step : steps) {
        file.step = step.step;
        EXPECT_EQ(FileStatusText(file), step.text) << static_cast<int>(step.step);
    }

    const struct {
        TransferReport report;
        std::string text;
    } transfers[] = {
        {{true, 0, 1000}, "更新数据: 0 / 1000 字节"},
        {{true, 600, 1000}, "更新数据: 0 / 1000 字节"},  // a continued download's start says 0 as well
        {{false, 333, 1000}, "更新数据: 333 / 1000 字节(33%)"},
        {{false, 1000, 1000}, "更新数据: 1000 / 1000 字节(100%)"},
        {{false, 15360, 1}, "更新数据: 15360 / 1 字节(1536000%)"},  // without a length the whole is 1
        {{false, 21504000, 2000000000}, "更新数据: 21504000 / 2000000000 字节(1%)"},  // no overflow
    };
    for (const auto& transfer : transfers) {
        EXPECT_EQ(TransferStatusText(transfer.report), transfer.text);
    }
}

}  // namespace
