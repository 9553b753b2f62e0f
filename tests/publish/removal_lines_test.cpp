/*
 * Checks how paths that earlier releases had and the new one lacks become "//lorvane-remove"
 * lines. A dropped path gets one line for each distinct digest it ever had, with backslashes in
 * the path, and a path still in the release gets none. A line over 255 bytes makes the whole call
 * fail.
 */
#include "site/removal_lines.h"

#include <gtest/gtest.h>

namespace {

const std::string kA(32, 'a');
const std::string kB(32, 'b');
const std::string kC(32, 'c');

TEST(RemovalLines, EveryDigestOfEveryDroppedPathAndNothingCurrent) {
    PublishHistory history;
    history.releases.push_back({1, {{"app", kA, kA}, {"plugins/old.dll", kA, kA}, {"readme.txt", kA, kA}}});
    history.releases.push_back(
        {2, {{"app", kB, kB}, {"plugins/old.dll", kB, kB + ".zip"}, {"back", kC, kC}}});
    // plugins/old.dll has digest b in releases 2 and 3, zipped and then plain; that gives one
    // line, since the payload form plays no part.
    history.releases.push_back({3, {{"app", kC, kC}, {"plugins/old.dll", kB, kB}, {"README.txt", kA, kA}}});
    std::vector<std::string> lines;
    std::vector<std::string> errors;
    // The release being built: "back" returns, the plug-in is dropped, readme.txt is now README.txt.
    EXPECT_TRUE(ComposeRemovalLines(history, {"app", "back", "README.txt"}, lines, errors));
    EXPECT_EQ(lines, std::vector<std::string>({
                         "//lorvane-remove " + kA + " plugins\\old.dll",
                         "//lorvane-remove " + kB + " plugins\\old.dll",
                         "//lorvane-remove " + kA + " readme.txt",
                     }));
    EXPECT_TRUE(errors.empty());

    lines.clear();
    EXPECT_TRUE(ComposeRemovalLines(PublishHistory(), {"app"}, lines, errors));
    EXPECT_TRUE(lines.empty());
}

TEST(RemovalLines, ALineTheLauncherCouldNotReadIsRefused) {
    // Longer than any path a manifest entry can carry: only a history written by hand holds one.
    const std::string fits(255 - 50, 'f');
    // The fixed part is 50 bytes: 17 for "//lorvane-remove " with its blank, 32 for the digest and
    // 1 for the blank after it. Paths of 205 and 206 bytes thus give lines of 255 and 256.
    const std::string tooLong(256 - 50, 'l');
    PublishHistory history;
    history.releases.push_back({1, {{fits, kA, kA}, {tooLong, kA, kA}}});
    std::vector<std::string> lines;
    std::vector<std::string> errors;
    EXPECT_FALSE(ComposeRemovalLines(history, {}, lines, errors));
    // Both lines are composed despite the refusal, so a caller has to go by the return value and
    // not by the lines.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 255u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], tooLong + ": its removal line would be 256 bytes; the launcher reads at most 255");
}

}  // namespace
