#include "app/command_line.h"

#include <gtest/gtest.h>

namespace {

struct LaunchArgumentCase {
    std::vector<std::string> args;
    std::string prefixes;
    std::string expected;
};

TEST(FindLaunchArgument, TakesTheFirstArgumentThatIsNotAnOption) {
    const LaunchArgumentCase cases[] = {
        {{}, "-/", ""},
        {{"/x", "readme.txt", "other.txt"}, "-/", "readme.txt"},
        {{"-readme.txt"}, "-/", ""},
        {{"/"}, "-/", ""},
        {{"my document.txt"}, "-/", "my document.txt"},  // the splitter already removed the quotes
        {{"-p", "/Embedding", "a"}, "-/", "a"},
        // On POSIX a leading slash is an absolute path, not an option.
        {{"/home/u/doc.txt"}, "-", "/home/u/doc.txt"},
        {{"-x", "/home/u/doc.txt", "b"}, "-", "/home/u/doc.txt"},
        {{"-"}, "-", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindLaunchArgument(c.args, c.prefixes), c.expected)
            << "first argument: " << (c.args.empty() ? "(none)" : c.args[0]);
    }
}

TEST(HasOption, FindsTheRepairOptionBehindAnOptionPrefixAndNeverInTheLaunchArgument) {
    const struct {
        std::vector<std::string> args;
        std::string prefixes;
        bool expected;
    } cases[] = {
        {{}, "-/", false},
        {{"--repair"}, "-", true},
        {{"-repair"}, "-", true},
        {{"doc.txt", "--repair"}, "-", true},
        {{"/repair"}, "-/", true},
        {{"/repair"}, "-", false},  // POSIX: an absolute path, the launch argument
        {{"repair"}, "-/", false},  // the launch argument
        {{"---repair"}, "-", false},
        {{"--repairs"}, "-", false},
        {{"--rep"}, "-", false},
        {{"--"}, "-", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasOption(c.args, kRepairOption, c.prefixes), c.expected)
            << (c.args.empty() ? "(none)" : c.args.back()) << " with " << c.prefixes;
    }
    // Asking for a repair does not make "repair" the launch argument, nor the option hide the one there.
    EXPECT_EQ(FindLaunchArgument({"--repair", "doc.txt"}, "-"), "doc.txt");
}

}  // namespace
