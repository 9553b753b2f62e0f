// The settings every front end hands the run: this build's branding, server and main program, and the
// launch argument start-up stored.
#include "app/run_sequence_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "app/command_line.h"
#include "lorvane_config.h"

namespace {

TEST(RunSequenceSettings, CarryTheDefaultBrandingsTextsAndTheCompiledInProgramAndRequest) {
    const RunSequenceSettings settings = BuildRunSequenceSettings();
    EXPECT_EQ(settings.startText, "启动 Tavelin....正在检查文件,请等待....");
    EXPECT_EQ(settings.endText, "检查结束,启动程序.");
    EXPECT_EQ(settings.missingProgramText,
              std::string("执行文件未找到,请从官网下载最新版本软件,谢谢 \r\n官网 ") + LORVANE_MAKER_SITE);
    EXPECT_EQ(settings.mainProgram, LORVANE_MAIN_PROGRAM);
    EXPECT_EQ(settings.manifestUrl, std::string(LORVANE_UPDATE_SCHEME) + "://" + LORVANE_UPDATE_HOST +
                                        "/tv/main.asp?flag=u&Ver=201");
    EXPECT_EQ(settings.manifestUrl, UpdateRequestUrl());
}

// Start-up stores the argument before the worker builds its settings; each build reads it afresh.
TEST(RunSequenceSettings, TakeTheLaunchArgumentStoredWhenTheyAreBuilt) {
    g_strLaunchArg.clear();
    EXPECT_EQ(BuildRunSequenceSettings().launchArgument, "");
    g_strLaunchArg = "/home/user/my doc.txt";
    EXPECT_EQ(BuildRunSequenceSettings().launchArgument, "/home/user/my doc.txt");
    g_strLaunchArg.clear();
}

// --repair reaches the update run; without it the run keeps the build's quick check.
TEST(RunSequenceSettings, HandTheRepairOptionToTheUpdate) {
    g_bRepair = false;
    EXPECT_FALSE(BuildRunSequenceSettings().update.repair);
    EXPECT_EQ(BuildRunSequenceSettings().update.quickCheck, kQuickCheckBuiltIn);
    g_bRepair = true;
    EXPECT_TRUE(BuildRunSequenceSettings().update.repair);
    g_bRepair = false;
}

}  // namespace
